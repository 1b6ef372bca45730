// Multi-argument print: each argument becomes text when it is evaluated
// (under the OFMT of that moment) and the line is joined with the OFS in
// force at its end, so a function called by an argument may print itself.
#include <stdexcept>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_output.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace ombrix {

namespace {

std::vector<Str>& topStage(AbiState& s) {
  if (s.gOmbrixPrintStage.empty()) throw std::out_of_range("no print is being staged");
  return s.gOmbrixPrintStage.back();
}

}  // namespace

Str ombrixPrintStagePop(AbiState& s) {
  std::vector<Str>& items = topStage(s);
  Str line;
  if (items.size() == 1) {
    line = std::move(items[0]);
  } else if (!items.empty()) {
    std::string_view ofs = s.gOmbrixOFS.view();
    size_t n = ofs.size() * (items.size() - 1);
    for (const Str& t : items) n += t.size();
    line.reserve(n);
    for (size_t i = 0; i < items.size(); i++) {
      if (i) line.append(ofs);
      line.append(items[i].view());
    }
  }
  s.gOmbrixPrintStage.pop_back();
  return line;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_print_begin(void) {
  abiGuardVoid([](AbiState& s) { s.gOmbrixPrintStage.emplace_back(); });
}

void ombrix_print_arg(int h) {
  abiGuardVoid([&](AbiState& s) {
    std::vector<Str>& items = topStage(s);
    items.push_back(ombrixConv(abiValueAt(s, h), s.gOmbrixOFMT.view()));
  });
}

void ombrix_print_end(void) {
  abiGuardVoid([](AbiState& s) {
    Str line = ombrixPrintStagePop(s);
    ombrixEmitThreadOutput(s, line, true);
  });
}

}  // extern "C"
