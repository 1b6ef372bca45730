// Multi-argument print: the arguments are all evaluated first, then joined
// by the OFS and converted under the OFMT in force after the last one, as
// the interpreter writes the line. Each argument's text is written when it
// is evaluated, and the line joined once more only when an argument changed
// OFS or OFMT; staged, so a function called by an argument may print
// itself.
#include <stdexcept>
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_output.hpp"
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

// A value's text under the OFMT of this moment; a number's value is kept,
// should a later argument change OFMT.
void appendValueText(AbiState& s, AbiPrintStage& st, const AwkValue& v) {
  if (v.flags & flagStrValid) {
    st.text.append(v.strVal.view());
  } else {
    if (v.extKind == vekScalar && (v.flags & flagNumValid))
      st.nums.emplace_back(st.items, v.numVal);
    Str t = toStrConvfmtSlow(v, s.gOmbrixOFMT.view());
    st.text.append(t.view());
  }
}

// The next item: the separator of the print's start, then what put writes.
template <class F>
[[gnu::always_inline]] inline void stageItem(AbiState& s, F&& put) {
  AbiPrintStage& st = topStage(s);
  if (st.items) st.text.append(st.ofs.view());
  size_t start = st.text.size();
  put(st);
  st.spans.emplace_back(start, st.text.size());
  st.items++;
}

// The staged line, joined again when an argument changed OFS or OFMT.
[[gnu::noinline]] void rejoinStage(AbiState& s, AbiPrintStage& st) {
  std::string line = rejoinPrintItems(st.text.view(), st.spans, st.nums, s.gOmbrixOFS.view(),
                                      s.gOmbrixOFMT.view());
  st.text.clear();
  st.text.append(line);
}

[[gnu::always_inline]] inline AbiPrintStage& finishStage(AbiState& s) {
  AbiPrintStage& st = topStage(s);
  if (__builtin_expect(
          !st.ofs.sameText(s.gOmbrixOFS) || (!st.nums.empty() && !st.ofmt.sameText(s.gOmbrixOFMT)),
          0))
    rejoinStage(s, st);
  return st;
}

}  // namespace

Str ombrixPrintStagePop(AbiState& s) {
  AbiPrintStage& st = finishStage(s);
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
    st.ofmt = s.gOmbrixOFMT;
    st.spans.clear();
    st.nums.clear();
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
      if (i == 0 && !abiRecordIsNumber(s))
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
    std::string_view line = finishStage(s).text.view();
    s.gOmbrixPrintStage.depth--;
    ombrixEmitThreadOutput(s, line, true);
  });
}

}  // extern "C"
