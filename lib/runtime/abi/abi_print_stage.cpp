// Multi-argument print: each argument becomes text when it is evaluated
// (under the OFMT of that moment) and the line is joined with the OFS in
// force at its end, so a function called by an argument may print itself.
#include <stdexcept>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_output.hpp"
#include "runtime/abi/ombrix_rt.h"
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

// The staged line joined with the OFS in force now: the stage's own text
// when that is the separator written into it, else joined again.
std::string_view stagedLine(AbiState& s, AbiPrintStage& st) {
  if (st.items.size() <= 1 || s.gOmbrixOFS.sameWords(st.ofs)) return st.text.view();
  std::string_view ofs = s.gOmbrixOFS.view();
  if (ofs == st.ofs.view()) return st.text.view();
  std::string& join = s.gOmbrixPrintStage.join;
  join.clear();
  for (size_t i = 0; i < st.items.size(); i++) {
    if (i) join.append(ofs);
    join.append(st.text.view().substr(st.items[i].first, st.items[i].second - st.items[i].first));
  }
  return join;
}

}  // namespace

Str ombrixPrintStagePop(AbiState& s) {
  AbiPrintStage& st = topStage(s);
  Str line(stagedLine(s, st));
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
    st.items.clear();
    st.ofs = s.gOmbrixOFS;
    ps.depth++;
  });
}

// The item's text under the OFMT of this moment, written after the
// separator; a value with its text is copied from it, without a Str made.
void ombrix_print_arg(int h) {
  abiGuardVoid([&](AbiState& s) {
    AbiPrintStage& st = topStage(s);
    const AwkValue& v = abiValueAt(s, h);
    if (!st.items.empty()) st.text.append(st.ofs.view());
    size_t start = st.text.size();
    if (v.flags & flagStrValid) {
      st.text.append(v.strVal.view());
    } else {
      Str t = toStrConvfmtSlow(v, s.gOmbrixOFMT.view());
      st.text.append(t.view());
    }
    st.items.emplace_back(start, st.text.size());
  });
}

void ombrix_print_end(void) {
  abiGuardVoid([](AbiState& s) {
    std::string_view line = stagedLine(s, topStage(s));
    s.gOmbrixPrintStage.depth--;
    ombrixEmitThreadOutput(s, line, true);
  });
}

}  // extern "C"
