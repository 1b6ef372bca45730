// Call frames: each user-function call depth owns the value handles, arena
// texts and region memory made while it is current, and its pop (or a value
// reset) gives them all back by truncation.
#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/region.hpp"

namespace ombrix {

namespace {

// Entry 0 of the value table is the empty value and stays.
void cutValues(AbiState& s, size_t len) {
  if (len < 1) len = 1;
  if (s.ombrixVals.size() > len) s.ombrixVals.resize(len);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_call_push(int n) {
  abiReportPending();
  abiGuardVoid([&](AbiState& s) {
    if (n < 0) abiRangeFailure("local slot count", n);
    if (s.ombrixFrames.size() == size_t(s.ombrixFrameDepth)) s.ombrixFrames.emplace_back();
    CallFrame& f = s.ombrixFrames[size_t(s.ombrixFrameDepth)];
    f.valsLen = s.ombrixVals.size();
    f.arena = s.ombrixArena.mark();
    f.tempArraysLen = s.ombrixTempArrays.size();
    f.printStageLen = s.gOmbrixPrintStage.size();
    f.locals.assign(size_t(n), abiEmptyValue());
    s.ombrixFrameDepth++;
  });
}

void ombrix_call_pop(void) {
  abiReportPending();
  abiGuardVoid([](AbiState& s) {
    CallFrame& f = abiCurrentFrame(s);
    cutValues(s, f.valsLen);
    s.ombrixArena.cutBack(f.arena);
    f.locals.clear();
    s.ombrixFrameDepth--;
  });
  abiReportPending();
}

void ombrix_v_reset(void) {
  abiReportPending();
  abiGuardVoid([](AbiState& s) {
    if (s.ombrixFrameDepth == 0) {
      cutValues(s, 1);
      s.ombrixArena.clear();
      return;
    }
    CallFrame& f = abiCurrentFrame(s);
    cutValues(s, f.valsLen);
    s.ombrixArena.cutBack(f.arena);
  });
}

}  // extern "C"
