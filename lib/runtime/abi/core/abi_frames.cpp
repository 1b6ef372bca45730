// Call frames: each user-function call depth owns the value handles, arena
// texts, region memory and temporary arrays made while it is current, and
// its pop (or a value reset) gives them back by truncation. Arguments in the
// four modes, reference codes and the return slot live here too.
#include <climits>
#include <stdexcept>
#include <vector>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_pool2d.hpp"
#include "runtime/abi/core/abi_regions.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/collections.hpp"
#include "runtime/system/region.hpp"

namespace ombrix {

namespace {

// Entry 0 of the value table is the empty value and stays.
void cutValues(AbiState& s, size_t len) {
  if (len < 1) len = 1;
  if (s.ombrixVals.size() > len) s.ombrixVals.resize(len);
}

// A value reset that has something to give back, or a failure to report.
[[gnu::noinline]] void resetValuesSlow() noexcept {
  abiReportPending();
  abiGuardVoid([](AbiState& s) {
    int64_t chunk = 0, used = 0;
    if (s.ombrixFrameDepth == 0) {
      cutValues(s, 1);
      s.ombrixArena.clear();
    } else {
      CallFrame& f = abiCurrentFrame(s);
      cutValues(s, f.valsLen);
      s.ombrixArena.cutBack(f.arena);
      chunk = f.savedChunk;
      used = f.savedUsed;
    }
    if (regionDepth() > 0) regionResetTransient(chunk, used);
    // Back at the floor: the next reset has nothing to do until something grows.
    tAbiResetDue = false;
  });
}

// Moves a value out of its entry, which then reads as an uninitialised
// variable ("" and 0; a bare all-zero value would print as 0).
AwkValue moveOut(AwkValue& v) noexcept {
  AwkValue r = std::move(v);
  v = newAwkValueUninit();
  return r;
}

// The value of a handle, moved out; entry 0 is shared by every caller and
// is copied instead.
AwkValue takeValue(AbiState& s, int h) {
  AwkValue& v = abiValueAt(s, h);
  if (h == 0) return v;
  return moveOut(v);
}

// The caller's frame: the one below the current frame, if any.
CallFrame* callerFrame(AbiState& s) {
  if (s.ombrixFrameDepth < 2) return nullptr;
  if (size_t(s.ombrixFrameDepth) > s.ombrixFrames.size())
    abiRangeFailure("call frame", s.ombrixFrameDepth);
  return &s.ombrixFrames[size_t(s.ombrixFrameDepth) - 2];
}

// Reference codes: a global slot g is g + 1, or kIntGlobalCode0 + g + 1
// for a declared integer's; a local slot l of the caller is -l - 1; a
// value handle h bound as a temporary is kValueCode0 - h. 0 names nothing.
constexpr int kLocalCodeSlots = 1 << 30;
constexpr int kValueCode0 = -kLocalCodeSlots - 1;
constexpr int kIntGlobalCode0 = kLocalCodeSlots;

bool isValueCode(int code) { return code <= kValueCode0; }

// The variable a code names, with a reference parameter of the caller
// followed to the variable it is bound to; false for none.
bool refTargetOf(AbiState& s, int code, RefTarget& t) {
  if (code > kIntGlobalCode0) {
    int g = code - kIntGlobalCode0 - 1;
    abiGlobal(s, g);  // range check
    t = {-1, g, true};
    // A narrow global's stores are fitted to its width; a full-width one
    // keeps the store's integer, as the variable does.
    if (size_t(g) < s.gOmbrixIntCells.size() && s.gOmbrixIntCells[size_t(g)].type > 0)
      t.intType = int8_t(s.gOmbrixIntCells[size_t(g)].type);
    return true;
  }
  if (code > 0) {
    abiGlobal(s, code - 1);  // range check
    t = {-1, code - 1};
    return true;
  }
  if (code == 0 || isValueCode(code)) return false;
  CallFrame* f = callerFrame(s);
  if (!f) return false;
  int slot = ~code;  // -code - 1 without overflow
  if (size_t(slot) >= f->locals.size()) abiRangeFailure("caller local slot", slot);
  if (const RefTarget* bound = f->boundRef(slot)) {
    t = *bound;
  } else {
    t = {s.ombrixFrameDepth - 1, slot};
    if (int8_t w = f->intTypeAt(slot); w != CallFrame::kNoIntCell) {
      t.intCell = true;
      t.intType = w;
    }
  }
  return true;
}

// The variable a code of the running frame names, a reference parameter
// followed to the variable it is bound to; false for a value or nothing.
bool ownRefTarget(AbiState& s, int code, RefTarget& t) {
  if (code > 0) {
    t = {-1, code - 1};
    return true;
  }
  if (code == 0 || isValueCode(code) || s.ombrixFrameDepth <= 0) return false;
  int slot = ~code;
  if (const RefTarget* bound = abiCurrentFrame(s).boundRef(slot))
    t = *bound;
  else
    t = {s.ombrixFrameDepth, slot};
  return true;
}

bool isFrozenSlot(const AbiState& s, const RefTarget& t) {
  for (const RefTarget& f : s.frozenSlots)
    if (f.depth == t.depth && f.slot == t.slot) return true;
  return false;
}

// A frame's locals go with it, and so does their frozen state.
void dropFrozenSlots(AbiState& s, int depth) {
  std::erase_if(s.frozenSlots, [&](const RefTarget& t) { return t.depth >= depth; });
}

// Binds slot of the current frame to what the code names: the variable
// itself, so stores by any path are seen while the call runs; a value
// code fills the slot with that value instead. Returns the bound variable
// or the slot.
AwkValue& bindRef(AbiState& s, int slot, int code, bool& bound) {
  CallFrame& f = abiCurrentFrame(s);
  if (slot < 0 || size_t(slot) >= f.locals.size()) abiRangeFailure("local slot", slot);
  AwkValue& own = f.locals[size_t(slot)];
  RefTarget t;
  bound = refTargetOf(s, code, t);
  if (!bound) {
    own = isValueCode(code) ? cowShareValue(takeValue(s, kValueCode0 - code)) : abiEmptyValue();
    return own;
  }
  own = abiEmptyValue();
  if (f.refs.size() < f.locals.size()) f.refs.resize(f.locals.size());
  f.refs[size_t(slot)] = t;
  return abiRefTargetValue(s, t);
}

// Temporary arrays given back by a frame: their handles hold nothing and
// wait for the next allocation. A pooled two-part store stays with its
// handle, emptied and on, as a new store of the next (empty) array would be.
void releaseTempArrays(AbiState& s, size_t from) {
  if (s.ombrixTempArrays.size() <= from) return;
  for (size_t i = from; i < s.ombrixTempArrays.size(); i++) {
    int h = s.ombrixTempArrays[i];
    size_t u = size_t(h);
    resetPool2D(s, h);
    if (u < s.ombrixArrays.size()) s.ombrixArrays[u] = nullptr;
    if (u < s.ombrixNumArrays.size()) s.ombrixNumArrays[u] = nullptr;
    s.ombrixIntArrays.set(h, nullptr);
    s.ombrixFreeArrays.push_back(h);
  }
  s.ombrixTempArrays.resize(from);
}

// A handle for a new temporary array: a given-back one, else a new entry in
// each of the four tables; every table holds nothing at it yet.
int tempArrayHandle(AbiState& s) {
  int h;
  if (!s.ombrixFreeArrays.empty()) {
    h = s.ombrixFreeArrays.back();
    s.ombrixFreeArrays.pop_back();
  } else {
    size_t n = s.ombrixArrays.size();
    if (n >= size_t(INT_MAX)) abiRangeFailure("array handle", (long long)n);
    h = int(n);
    s.ombrixArrays.push_back(nullptr);
    if (s.ombrixNumArrays.size() < n + 1) s.ombrixNumArrays.resize(n + 1);
    if (s.ombrixPool2D.size() < n + 1) s.ombrixPool2D.resize(n + 1, nullptr);
  }
  if (s.ombrixIntArrays.len < int64_t(h) + 1) s.ombrixIntArrays.resize(int64_t(h) + 1);
  s.ombrixTempArrays.push_back(h);
  return h;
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
    regionPosition(f.savedChunk, f.savedUsed);
    f.locals.assign(size_t(n), abiEmptyValue());
    f.refs.clear();
    f.intTypes.clear();
    s.ombrixFrameDepth++;
    tAbiResetDue = true;
  });
}

// exit from inside user functions jumps back to main: main records the
// depths before its setjmp and unwinds to them, so END runs on its own frame.
int ombrix_call_depth(void) { return int(abi().ombrixFrameDepth); }

void ombrix_call_unwind(int depth) {
  for (int d = int(abi().ombrixFrameDepth); d > depth && d > 0; --d) ombrix_call_pop();
}

void ombrix_call_pop(void) {
  abiReportPending();
  abiGuardVoid([](AbiState& s) {
    CallFrame& f = abiCurrentFrame(s);
    size_t depth = size_t(s.ombrixFrameDepth);
    if (regionDepth() > 0) {
      // The frame's regions go first: they reset slots among its locals.
      ombrixRegionLeaveFrame(s, int64_t(depth));
      regionResetTransient(f.savedChunk, f.savedUsed);
    }
    cutValues(s, f.valsLen);
    s.ombrixArena.cutBack(f.arena);
    releaseTempArrays(s, f.tempArraysLen);
    if (!s.ombrixIterBuf.empty()) abiDropIterSnapshots(s, depth);
    if (!s.ombrixDictIters.empty()) abiDropDictIters(s, depth);
    if (s.gOmbrixPrintStage.size() > f.printStageLen) s.gOmbrixPrintStage.resize(f.printStageLen);
    f.locals.clear();
    f.refs.clear();
    f.intTypes.clear();
    if (!s.frozenSlots.empty()) dropFrozenSlots(s, int(depth));
    s.ombrixFrameDepth--;
    tAbiResetDue = true;
  });
  abiReportPending();
}

// A self tail call: the arguments' values leave the frame, which is
// popped whole (values, arena, temporaries, snapshots, regions) and pushed
// again with n slots, so a chain of any length keeps one frame; the values
// come back as fresh handles in `handles`, for the prologue to bind.
void ombrix_call_tail(int n, int argc, int* handles) {
  ombrix_call_tail_keep(n, argc, handles, 0, nullptr);
}

// The same when array arguments are passed on: a temporary array of the
// frame that one of them names (a fresh local array, or one made for the
// previous turn) goes to the renewed frame instead of being given back.
void ombrix_call_tail_keep(int n, int argc, int* handles, int nkeep, const int* keep) {
  ombrix_call_tail_refs(n, argc, handles, nkeep, keep, 0, nullptr);
}

// The same when reference parameters are passed on as themselves: each
// slot of `refSlots` keeps what it is bound to (the caller's variable), or
// its own value (a temporary a value was bound to), in the renewed frame.
void ombrix_call_tail_refs(int n, int argc, int* handles, int nkeep, const int* keep, int nrefs,
                           const int* refSlots) {
  thread_local std::vector<AwkValue> carried;
  thread_local std::vector<int> kept;
  carried.clear();
  kept.clear();
  AbiState& st = abi();
  std::vector<RefTarget>& carriedRefs = st.tailCarriedRefs;
  std::vector<AwkValue>& carriedOwn = st.tailCarriedOwn;
  carriedRefs.clear();
  carriedOwn.clear();
  abiReportPending();
  bool ok = abiGuard(false, [&](AbiState& s) {
    if (argc < 0 || argc > n) abiRangeFailure("tail call argument count", argc);
    if (nkeep < 0) abiRangeFailure("tail call array count", nkeep);
    if (nrefs < 0) abiRangeFailure("tail call reference count", nrefs);
    CallFrame& f = abiCurrentFrame(s);
    for (int i = 0; i < nrefs; ++i) {
      int slot = refSlots[i];
      if (slot < 0 || slot >= n || size_t(slot) >= f.locals.size())
        abiRangeFailure("local slot", slot);
      const RefTarget* t = f.boundRef(slot);
      carriedRefs.push_back(t ? *t : RefTarget{});
      carriedOwn.push_back(t ? AwkValue() : moveOut(f.locals[size_t(slot)]));
    }
    for (int i = 0; i < argc; ++i) carried.push_back(cowShareValue(takeValue(s, handles[i])));
    std::vector<int>& temps = s.ombrixTempArrays;
    for (int k = 0; k < nkeep; ++k)
      for (size_t i = f.tempArraysLen; i < temps.size(); ++i)
        if (temps[i] == keep[k]) {
          kept.push_back(temps[i]);
          temps.erase(temps.begin() + std::ptrdiff_t(i));
          break;
        }
    return true;
  });
  if (!ok) return;
  ombrix_call_pop();
  ombrix_call_push(n);
  abiGuardVoid([&](AbiState& s) {
    for (int i = 0; i < argc; ++i) handles[i] = abiPushValue(s, std::move(carried[size_t(i)]));
    s.ombrixTempArrays.insert(s.ombrixTempArrays.end(), kept.begin(), kept.end());
    CallFrame& f = abiCurrentFrame(s);
    for (int i = 0; i < nrefs; ++i) {
      size_t slot = size_t(refSlots[i]);
      if (carriedRefs[size_t(i)].depth != 0) {
        if (f.refs.size() < f.locals.size()) f.refs.resize(f.locals.size());
        f.refs[slot] = carriedRefs[size_t(i)];
      } else {
        f.locals[slot] = std::move(carriedOwn[size_t(i)]);
      }
    }
  });
  carried.clear();
  kept.clear();
  carriedRefs.clear();
  carriedOwn.clear();
}

void ombrix_v_reset(void) {
  // Every statement passes here; most made nothing to give back.
  if (__builtin_expect(!tAbiResetDue && regionDepth() == 0, 1)) return;
  resetValuesSlow();
}

void ombrix_arg_set(int slot, int h) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue& dst = abiLocal(s, slot);
    dst = cowShareValue(takeValue(s, h));
  });
}

void ombrix_arg_set_capture(int slot, int h) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue& dst = abiLocal(s, slot);
    dst = cowAliasValue(abiValueAt(s, h));
  });
}

int ombrix_ref_global(int g) {
  return abiGuard(0, [&](AbiState& s) {
    if (g >= kIntGlobalCode0) throw std::overflow_error("global slot reference overflows");
    // A negative slot would read as a reference to a local.
    if (g < 0) abiRangeFailure("global slot", g);
    (void)s;
    return g + 1;
  });
}

int ombrix_ref_global_int(int g) {
  return abiGuard(0, [&](AbiState& s) {
    if (g >= kIntGlobalCode0 - 1) throw std::overflow_error("global slot reference overflows");
    if (g < 0) abiRangeFailure("global slot", g);
    (void)s;
    return kIntGlobalCode0 + g + 1;
  });
}

int ombrix_ref_local(int l) {
  return abiGuard(0, [&](AbiState& s) {
    if (l >= kLocalCodeSlots) throw std::overflow_error("local slot reference overflows");
    if (l < 0) abiRangeFailure("local slot", l);
    (void)s;
    return -l - 1;
  });
}

int ombrix_ref_value(int h) {
  return abiGuard(0, [&](AbiState& s) {
    abiValueAt(s, h);  // range check
    if (h >= kLocalCodeSlots) throw std::overflow_error("value handle reference overflows");
    return kValueCode0 - h;
  });
}

void ombrix_arg_set_ref(int slot, int code) {
  abiGuardVoid([&](AbiState& s) {
    bool bound;
    bindRef(s, slot, code, bound);
  });
}

// An alias also takes the variable's collection out of copy-on-write
// sharing, so copies made of it later see stores through the alias.
void ombrix_arg_set_alias(int slot, int code) {
  abiGuardVoid([&](AbiState& s) {
    bool bound;
    AwkValue& v = bindRef(s, slot, code, bound);
    if (bound)
      (void)cowAliasValue(v);
    else
      v = cowAliasValue(v);
  });
}

void ombrix_freeze_slot(int code) {
  abiGuardVoid([&](AbiState& s) {
    RefTarget t;
    if (ownRefTarget(s, code, t) && !isFrozenSlot(s, t)) s.frozenSlots.push_back(t);
  });
}

int ombrix_slot_frozen(int code) {
  return abiGuard(0, [&](AbiState& s) {
    RefTarget t;
    return !s.frozenSlots.empty() && ownRefTarget(s, code, t) && isFrozenSlot(s, t) ? 1 : 0;
  });
}

void ombrix_ref_writeback(int code, int h) {
  abiGuardVoid([&](AbiState& s) {
    RefTarget t;
    if (!refTargetOf(s, code, t)) return;
    AwkValue v = abiValueAt(s, h);
    abiRefTargetValue(s, t) = std::move(v);
  });
}

int ombrix_alloc_temp_arr(void) {
  return abiGuard(0, [](AbiState& s) {
    int h = tempArrayHandle(s);
    s.ombrixArrays[size_t(h)] = newAwkArray();
    return h;
  });
}

int ombrix_alloc_temp_num_arr(void) {
  return abiGuard(0, [](AbiState& s) {
    int h = tempArrayHandle(s);
    s.ombrixNumArrays[size_t(h)] = newAwkNumArray();
    return h;
  });
}

int ombrix_alloc_temp_int_arr(int narrow) {
  return abiGuard(0, [&](AbiState& s) {
    int h = tempArrayHandle(s);
    Ref<AwkIntArray> a = newAwkIntArray(narrow != 0);
    s.ombrixIntArrays.set(h, a.get());
    return h;
  });
}

void ombrix_ret_set(int h) {
  abiGuardVoid([&](AbiState& s) {
    size_t base = 0;
    if (s.ombrixFrameDepth > 0) base = abiCurrentFrame(s).valsLen;
    AwkValue& v = abiValueAt(s, h);
    // A temporary of this call moves; a caller's value is copied.
    if (s.ombrixFrameDepth > 0 && size_t(h) >= base && h != 0)
      s.ombrixRetVal = moveOut(v);
    else
      s.ombrixRetVal = v;
    // The function's own locals return through ombrix_ret_set_local: a bound
    // collection here is a global's, a caller's variable's or an element,
    // which outlives the call, so the result is a share of its own.
    if (s.ombrixRetVal.extKind == vekCollection)
      s.ombrixRetVal = cowReturnValue(std::move(s.ombrixRetVal));
  });
}

void ombrix_ret_set_local(int slot) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue& v = abiLocal(s, slot);
    // A bound reference parameter is the caller's variable: it keeps its value.
    if (abiCurrentFrame(s).boundRef(slot)) {
      s.ombrixRetVal = v;
      return;
    }
    // The binding ends with the frame: the caller's binding takes the
    // collection alone.
    s.ombrixRetVal = moveOut(v);
    if (s.ombrixRetVal.extKind == vekCollection) cowUnbindValue(s.ombrixRetVal);
  });
}

int ombrix_v_ret(void) {
  return abiGuard(0, [](AbiState& s) { return abiPushValue(s, moveOut(s.ombrixRetVal)); });
}

}  // extern "C"
