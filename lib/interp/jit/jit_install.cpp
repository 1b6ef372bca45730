// Installation of the JIT into an interpreted main run, its exit
// procedure, the depth budget of function units and the cell rules shared
// by the hooks.
#include <pthread.h>

#include <bit>
#include <cmath>
#include <cstdlib>

#include "interp/exec/interp.hpp"
#include "interp/exec/vm_services.hpp"
#include "interp/jit/jit.hpp"
#include "interp/jit/jit_plans.hpp"
#include "interp/jit/jit_runtime.hpp"
#include "interp/vm/vm_chunk.hpp"
#include "interp/vm/vm_hooks.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/stack_guard.hpp"

namespace ombrix {

namespace {

// The runtime entries units call, kept in the program (and so exported)
// although nothing else in it calls them.
[[gnu::used]] int (*const kUnitEntries[])(void) = {ombrix_sig_has_pending};

// The run's state, for the exit procedure (only the main run installs it).
JitState* gState = nullptr;

void jitExitCleanup() {
  if (JitState* s = gState) {
    // The interpreter's notes are not touched once the exit has begun.
    if (s->in)
      for (const Node*& n : s->in->plainFunctions) jitForgetChildNote(&n);
    // A unit still compiling can no longer be used: every compiler is
    // killed first, so that they die together while the others are seen to.
    auto each = [s](void (*f)(PendingCompile&) noexcept) {
      for (auto& p : s->actions.rows)
        if (p->pending) f(*p->pending);
      for (auto& p : s->loops.rows)
        if (p->pending) f(*p->pending);
      for (auto& p : s->funcs.rows)
        if (p->pending) f(*p->pending);
    };
    each(killPendingCompile);
    // The directory's removal, slow on a busy file system, overlaps the
    // compilers' deaths; a file one of them made meanwhile keeps it until
    // the reap.
    removeEmptyJitTempDir();
    each(reapKilledCompile);
  }
  removeJitTempDir();
}

// Bytes per unit frame the budget reckons with: an unoptimised frame with
// its statement-expression temporaries stays well below.
constexpr uintptr_t kFrameBytes = 1024;
constexpr uintptr_t kStackMargin = 256 * 1024;

thread_local uintptr_t tThreadLow = 0;

uintptr_t threadStackLow() noexcept {
  if (tThreadLow) return tThreadLow;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) tThreadLow = reinterpret_cast<uintptr_t>(low);
  pthread_attr_destroy(&attr);
  return tThreadLow;
}

}  // namespace

int jitDepthBudget() noexcept {
  uintptr_t low = guardedStackLow();
  if (low == 0) low = threadStackLow();
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (low == 0 || here <= low + kStackMargin) return low == 0 ? 10000 : 0;
  uintptr_t n = (here - low - kStackMargin) / kFrameBytes;
  return n > 1000000000 ? 1000000000 : int(n);
}

bool jitPureNumber(const Cell& c) noexcept {
  if (c.kind != ckScalar || c.isNativeInt || c.isNativeFloat || c.isNativeStr || c.nativeFloatSet ||
      !c.nativeType.empty())
    return false;
  if (c.scalarBox) {
    const AwkValue& v = c.scalarBox->value;
    return v.extKind == vekScalar && !v.extRef &&
           (v.flags & (flagNumValid | flagStrValid)) == flagNumValid;
  }
  if (wordIsDouble(c.word)) return true;
  unsigned t = wordTag(c.word);
  return t == 0 || t == 1;
}

bool jitCellFits(const Cell& c, bool written) noexcept {
  // A frozen cell refuses the store: the tier below raises the error.
  if (written) return !c.frozen && jitPureNumber(c);
  if (c.kind == ckUnset) return true;
  if (c.kind != ckScalar || c.isNativeStr) return false;
  return cellIsNumeric(&c);
}

bool jitIntCellFits(const Cell& c) noexcept {
  return c.kind == ckScalar && c.isNativeInt && !c.isNativeStr && !c.isNativeFloat &&
         c.nativeInt > -(int64_t(1) << 53) && c.nativeInt < (int64_t(1) << 53);
}

double jitCellValue(const Cell& c) {
  if (c.kind == ckUnset) return 0.0;
  if (c.isNativeInt) return double(c.nativeInt);
  return cellGetNum(c);
}

bool jitIntResultFits(double x) noexcept {
  return x == std::trunc(x) && x > -9007199254740992.0 && x < 9007199254740992.0;
}

void jitStoreIntBack(Cell& c, double before, double after) {
  if (std::bit_cast<uint64_t>(before) == std::bit_cast<uint64_t>(after)) return;
  const int64_t n = int64_t(after);
  c.nativeInt = n;
  c.word = (n >= kSmallIntMin && n <= kSmallIntMax) ? wordOfSmallInt(n)
                                                    : std::bit_cast<uint64_t>(double(n));
  c.frozen = false;
}

bool jitNimIntSlotFits(const Cell& c) noexcept {
  if (c.kind == ckUnset || jitIntCellFits(c)) return true;
  if (!jitPureNumber(c)) return false;
  const double x = cellGetNum(c);
  return jitIntResultFits(x);
}

bool jitNimSlotFits(const Cell& c, bool written) noexcept {
  // A native float is a number with no text: it takes the unit's result as
  // a native float again.
  if (isPoolFloatShape(c)) return true;
  if (c.kind == ckUnset) return true;
  if (written && (c.isNativeInt || c.isNativeFloat || c.isNativeStr || c.nativeFloatSet ||
                  !c.nativeType.empty()))
    return false;
  return jitCellFits(c, false);
}

bool jitNimSlotsFit(const std::vector<CellRef>& cells, const std::vector<bool>& written,
                    const std::vector<bool>& intSlot) noexcept {
  for (size_t i = 0; i < cells.size(); ++i) {
    // The unit stores without asking: a slot it may store into that is
    // frozen (by `freeze` at run time, or declared so) leaves the run to the
    // tier below, which raises the frozen error where the store happens.
    if (written[i] && cells[i]->frozen) return false;
    if (intSlot[i] ? !jitNimIntSlotFits(*cells[i]) : !jitNimSlotFits(*cells[i], written[i]))
      return false;
  }
  return true;
}

bool jitNimSlotsCommit(const std::vector<CellRef>& cells, const std::vector<bool>& written,
                       const std::vector<bool>& intSlot, const std::vector<double>& before,
                       const std::vector<double>& after) {
  const size_t n = cells.size();
  for (size_t i = 0; i < n; ++i)
    if (intSlot[i] && written[i] && after[n + i] != 0.0 && !jitIntResultFits(after[i]))
      return false;
  for (size_t i = 0; i < n; ++i) {
    if (!written[i] || after[n + i] == 0.0) continue;
    Cell& c = *cells[i];
    if (intSlot[i] && c.kind == ckScalar && c.isNativeInt) {
      jitStoreIntBack(c, before[i], after[i]);
      continue;
    }
    if (intSlot[i] && c.kind == ckUnset) {
      // The interpreter reads a native-integer variable by its integer: a
      // first store makes the cell one, as the interpreter's own store does.
      promoteToScalar(c);
      c.isNativeInt = true;
      c.nativeType = Str("i64");
      jitStoreIntBack(c, std::nan(""), after[i]);
      continue;
    }
    if (isPoolFloatShape(c)) {
      storePoolFloat(c, after[i]);
      continue;
    }
    if (c.kind == ckUnset) promoteToScalar(c);
    cellSetNum(c, after[i]);
  }
  return true;
}

void jitNimSlotsLoad(const std::vector<CellRef>& cells, const std::vector<bool>& intSlot,
                     std::vector<double>& vals) {
  const size_t n = cells.size();
  vals.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const Cell& c = *cells[i];
    vals[i] = jitCellValue(c);
    vals[n + i] = jitSlotPure(c, intSlot[i]) ? 1.0 : 0.0;
  }
}

bool jitSlotPure(const Cell& c, bool intSlot) noexcept {
  return (intSlot && c.kind == ckScalar && c.isNativeInt) || jitPureNumber(c) ||
         isPoolFloatShape(c);
}

std::vector<std::string> jitNativeIntNames(const VmChunk& chunk) {
  std::vector<std::string> names;
  for (size_t i = 0; i < chunk.varNames.size() && i < chunk.varNative.size(); ++i)
    if (chunk.varNative[i] == kSlotNativeInt) names.push_back(chunk.varNames[i]);
  return names;
}

void jitStoreBack(Cell& c, double before, double after) {
  if (std::bit_cast<uint64_t>(before) == std::bit_cast<uint64_t>(after)) return;
  cellSetNum(c, after);
}

bool jitPollSignals(const Interp& in) noexcept { return in.hasSignalHandlers; }

std::string jitUnitBase(const char* prefix) {
  return std::string(prefix) + std::to_string(nextJitUnitNumber());
}

void installJit(Interp& in, VmHookState& state, const NodeRef& program) {
  loadJitSettings();
  jitTraceVerbose("[JIT] installJit called");
  Ref<JitState> js(new JitState());
  js->program = program;
  js->in = &in;
  js->vm = &state;
  setHookClosure(state.tier2Hook, actionJitHook, js);
  setHookClosure(state.tier2LoopHook, loopJitHook, js);
  installHook(state.eagerLoopHook, eagerLoopJitHook, js);
  setFuncHookClosure(state.tier2FuncHook, funcJitHook, js);
  // Waited-for units decide at the first offer, and so are offered the first
  // record.
  state.eagerActions = jitSettings().eager;
  if (!gState) std::atexit(jitExitCleanup);
  gState = js.get();
  // The state lives as long as the process: the exit procedure reads it.
  js->retain();
}

}  // namespace ombrix
