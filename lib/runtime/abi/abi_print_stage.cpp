// Multi-argument print: each argument becomes text when it is evaluated
// (under the OFMT of that moment), and the separator before it is the OFS
// in force once the argument before it was evaluated, as the interpreter
// writes the line; staged, so a function called by an argument may print
// itself.
#include <stdexcept>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_input.hpp"
#include "runtime/abi/abi_output.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/text/printf.hpp"

namespace ombrix {

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void noStage() {
  throw std::out_of_range("no print is being staged");
}

[[gnu::always_inline]] inline AbiPrintStage& topStage(AbiState& s) {
  AbiPrintStack& ps = s.gOmbrixPrintStage;
  if (__builtin_expect(ps.empty(), 0)) noStage();
  return ps.stages[ps.depth - 1];
}

// A value's text under the OFMT of this moment.
void appendValueText(AbiState& s, AbiPrintStage& st, const AwkValue& v) {
  if (v.flags & flagStrValid) {
    st.text.append(v.strVal.view());
  } else {
    Str t = toStrConvfmtSlow(v, s.gOmbrixOFMT.view());
    st.text.append(t.view());
  }
}

// The next item: the separator taken when the item before it was, then what
// put writes; the separator after it is the OFS once it was evaluated.
template <class F>
[[gnu::always_inline]] inline void stageItem(AbiState& s, F&& put) {
  AbiPrintStage& st = topStage(s);
  if (st.items) st.text.append(st.ofs.view());
  put(st);
  st.items++;
  if (!s.gOmbrixOFS.sameWords(st.ofs)) st.ofs = s.gOmbrixOFS;
}

}  // namespace

Str ombrixPrintStagePop(AbiState& s) {
  AbiPrintStage& st = topStage(s);
  Str line(st.text.view());
  s.gOmbrixPrintStage.depth--;
  return line;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_print_begin(void) {
  abiGuardVoid([](AbiState& s) {
    AbiPrintStack& ps = s.gOmbrixPrintStage;
    if (ps.stages.size() == ps.depth) ps.stages.emplace_back();
    AbiPrintStage& st = ps.stages[ps.depth];
    st.text.clear();
    st.items = 0;
    st.ofs = s.gOmbrixOFS;
    ps.depth++;
  });
}

// The item's text under the OFMT of this moment, written after the
// separator taken when the item before it was; a value with its text is
// copied from it, without a Str made.
void ombrix_print_arg(int h) {
  abiGuardVoid([&](AbiState& s) {
    stageItem(s, [&](AbiPrintStage& st) { appendValueText(s, st, abiValueAt(s, h)); });
  });
}

// A field as the next item: its bytes when it holds the record's text, else
// its value under OFMT, as ombrix_print_arg gives it.
void ombrix_print_arg_field(int i) {
  abiGuardVoid([&](AbiState& s) {
    stageItem(s, [&](AbiPrintStage& st) {
      std::string_view span;
      if (i == 0)
        st.text.append(ombrixCurrentRecordText(s).view());
      else if (fieldSpan(s.gOmbrixRF, i, span))
        st.text.append(span);
      else
        appendValueText(s, st, ombrixFieldValue(s, i));
    });
  });
}

void ombrix_print_end(void) {
  abiGuardVoid([](AbiState& s) {
    std::string_view line = topStage(s).text.view();
    s.gOmbrixPrintStage.depth--;
    ombrixEmitThreadOutput(s, line, true);
  });
}

}  // extern "C"
