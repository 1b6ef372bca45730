// The loop tier-2 hook and native loop calls. A promoted loop is decided
// once: a loop unit is emitted and compiled in the background while the VM
// runs the loop in slices; once loaded, each run of the loop is one
// transaction over copies of its variables and arrays, committed only when
// the unit finished, and run on the VM from the same state otherwise.
#include <bit>
#include <cmath>

#include "codegen/nim/nim_gen.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/vm_services.hpp"
#include "interp/jit/jit_eligible.hpp"
#include "interp/jit/jit_emit.hpp"
#include "interp/jit/jit_nim.hpp"
#include "interp/jit/jit_plans.hpp"
#include "interp/jit/jit_runtime.hpp"
#include "interp/vm/vm_compile.hpp"
#include "interp/vm/vm_hooks.hpp"
#include "interp/vm/vm_run.hpp"

namespace ombrix {

namespace {

// A loop whose first this many runs took under kBriefRunNanos each on
// average is left to the VM.
constexpr int64_t kBriefRuns = 64;
constexpr int64_t kBriefRunNanos = 20000;

bool fullVmRun(Interp& in, VmChunk& chunk, SliceBudget* budget) {
  ExecFlow flow;
  if (!runChunkToValue(in, chunk, budget, nullptr, nullptr, flow)) return false;
  if (flow.kind != ckNone) setLoopReturnFlow(in, std::move(flow));
  return budget ? !budget->stopped : true;
}

bool vmSlice(Interp& in, VmChunk& chunk) {
  SliceBudget b;
  b.limit = jitSettings().loopSlice;
  return fullVmRun(in, chunk, &b);
}

long findName(const std::vector<std::string>& v, const std::string& s) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == s) return long(i);
  return -1;
}

int64_t preallocBound(const LoopJitPlan& p, int64_t length) {
  long b = findName(p.varNames, p.arrPreallocBound);
  if (b < 0) return -1;
  double v = p.vals[size_t(b)];
  if (!std::isfinite(v) || v < 0 || v != std::trunc(v) || v >= 2147483647.0) return -1;
  int64_t target = int64_t(v) + (p.arrPreallocInclusive ? 1 : 0);
  if (target <= length) return -1;
  long iv = findName(p.varNames, p.arrPreallocVar);
  if (iv < 0) return -1;
  double s = p.vals[size_t(iv)];
  if (!std::isfinite(s) || s < 0 || s != std::trunc(s) || s > double(target)) return -1;
  int64_t gap = int64_t(s) - length;
  if (gap < 0) gap = 0;
  return target - length < 2 * gap ? -1 : target;
}

bool bindLoopCells(LoopJitPlan& p, Interp& in) {
  Node* fn = p.fnScoped && !in.frames.empty() ? in.frames.back().fn : nullptr;
  p.cells.resize(p.varNames.size());
  for (size_t i = 0; i < p.varNames.size(); ++i) {
    if (fn && isIntParamOf(fn, p.varNames[i])) return false;
    CellRef c = lookupCell(in, p.varNames[i]);
    if (!c || (c->kind != ckUnset && c->kind != ckScalar)) return false;
    for (size_t j = 0; j < i; ++j)
      if (p.cells[j].get() == c.get()) return false;
    p.cells[i] = std::move(c);
  }
  p.arrCells.resize(p.arrNames.size());
  for (size_t i = 0; i < p.arrNames.size(); ++i) {
    CellRef c = lookupCell(in, p.arrNames[i]);
    if (!c || (c->kind != ckUnset && c->kind != ckArray && c->kind != ckIntArray)) return false;
    if (c->kind == ckUnset) {
      if (!in.lengthFirstArrays.empty() && in.lengthFirstArrays.contains(p.arrNames[i]))
        return false;
      promoteToArray(*c);
    }
    if (c->kind == ckIntArray ? !c->intArr : (c->kind != ckArray || !c->arr)) return false;
    p.arrCells[i] = std::move(c);
  }
  return true;
}

// A variable standing alone as a subscript names the element of its number
// only when it holds no text.
bool jitKeyFits(const Cell& c) {
  if (jitPureNumber(c)) return true;
  return c.kind == ckScalar && (c.isNativeInt || c.isNativeFloat) && !c.isNativeStr &&
         c.nativeType.empty();
}

std::vector<bool> subscriptSlots(const Node* loop, const std::vector<std::string>& names) {
  std::vector<bool> key(names.size(), false);
  walkPreOrder(loop, [&](const Node* n) {
    if (n->kind() == nkIndex && n->idxIndices().size() == 1 && n->idxIndices()[0] &&
        n->idxIndices()[0]->kind() == nkVar) {
      const long i = findName(names, n->idxIndices()[0]->varName());
      if (i >= 0) key[size_t(i)] = true;
    }
    return true;
  });
  return key;
}

// How an array bound to a cell crosses into a C unit.
uint8_t cellArrKind(const Cell& c) {
  if (c.kind != ckIntArray) return jakAwk;
  return c.intArr->narrowU8() ? jakByte : jakInt;
}

// An integer array's lanes into a buffer of at least `cap` slots, zero past
// the length: false when it keeps keys outside its dense part or a lane
// a float64 cannot hold exactly.
bool packIntLanes(AwkIntArray& a, std::vector<double>& buf, int64_t cap) {
  const int64_t n = a.denseLen();
  if (a.len() != n || a.denseStranded()) return false;
  buf.assign(size_t(std::max(n, cap)), 0.0);
  constexpr int64_t kMax = (int64_t(1) << 53) - 1;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t v = a.denseAt(size_t(i));
    if (v > kMax || v < -kMax) return false;
    buf[size_t(i)] = double(v);
  }
  return true;
}

std::string jitJoinNames(const std::vector<std::string>& names) {
  std::string t;
  for (size_t i = 0; i < names.size(); ++i) t += (i ? "," : "") + names[i];
  return t;
}

bool runNimLoopUnit(LoopJitPlan& p);

bool runLoopNative(LoopJitPlan& p, Interp& in) {
  const int line = int(p.node->line);
  if (!bindLoopCells(p, in)) {
    jitTraceVerbose("[JIT-C] declining native loop line=" + std::to_string(line) +
                    ": a marshalled name is not bindable as a float64 slot here");
    return false;
  }
  if (p.nimUnit) {
    // A Nim unit looks every subscript up by its number: one the loop only
    // reads must hold no text (one it stores into is a number from then on).
    for (size_t i = 0; i < p.cells.size(); ++i)
      if (p.keySlot[i] && !p.written[i] && !p.intSlot[i] && !jitKeyFits(*p.cells[i])) {
        jitTraceVerbose("[JIT-C] declining native loop: a subscript variable holds text");
        return false;
      }
    if (!runNimLoopUnit(p)) return false;
    if (jitVerbose())
      jitTrace("[JIT-C] loop native call committed line=" + std::to_string(line) + " scope=" +
               (p.fnScoped ? "function" : "top") + " arrays=" + std::to_string(p.arrNames.size()) +
               (p.arrNames.empty() ? "" : " names=" + jitJoinNames(p.arrNames)));
    return true;
  }
  // As a Nim unit's, the slots carry stored flags: an unset variable the
  // unit never stores into stays unset.
  if (!jitNimSlotsFit(p.cells, p.written, p.intSlot)) {
    jitTraceVerbose("[JIT-C] declining native loop: a marshalled variable is not numeric");
    return false;
  }
  jitNimSlotsLoad(p.cells, p.intSlot, p.vals);
  p.before = p.vals;
  const size_t nArr = p.arrNames.size();
  if (nArr) {
    p.arrBufArr.clear();
    p.arrBufInt.clear();
    p.arrBufOf.assign(nArr, 0);
    for (size_t i = 0; i < nArr; ++i) {
      // The unit was built for the arrays as they were: one that has
      // changed its representation since stays on tier 1.
      const Cell& c = *p.arrCells[i];
      if (cellArrKind(c) != p.arrKindsC[i]) return false;
      AwkArray* a = c.kind == ckArray ? c.arr.get() : nullptr;
      AwkIntArray* ia = c.kind == ckIntArray ? c.intArr.get() : nullptr;
      size_t b = 0;
      while (b < p.arrBufArr.size() && (p.arrBufArr[b] != a || p.arrBufInt[b] != ia)) ++b;
      // An integer array's length lives in its name's words: two names of
      // one would disagree.
      if (ia && b < p.arrBufArr.size()) return false;
      if (b == p.arrBufArr.size()) {
        p.arrBufArr.push_back(a);
        p.arrBufInt.push_back(ia);
      }
      p.arrBufOf[i] = int(b);
    }
    p.arrBufs.resize(p.arrBufArr.size());
    p.arrCapHint.resize(p.arrBufArr.size(), 0);
    p.arrBufWrites.assign(p.arrBufArr.size(), false);
    for (size_t i = 0; i < nArr; ++i)
      if (p.arrWrites[i]) p.arrBufWrites[size_t(p.arrBufOf[i])] = true;
  }
  const long pre = p.arrPreallocArr.empty() ? -1 : findName(p.arrNames, p.arrPreallocArr);
  int r = 0;
  while (true) {
    for (size_t b = 0; b < p.arrBufArr.size(); ++b) {
      int64_t bound = -1;
      if (AwkIntArray* ia = p.arrBufInt[b]) {
        if (pre >= 0 && size_t(p.arrBufOf[size_t(pre)]) == b)
          bound = preallocBound(p, ia->denseLen());
        if (!packIntLanes(*ia, p.arrBufs[b], std::max(bound, p.arrCapHint[b]))) {
          jitTraceVerbose(
              "[JIT-C] declining native loop: a marshalled integer array holds keys or lanes a "
              "unit cannot");
          return false;
        }
      } else {
        AwkArray& a = *p.arrBufArr[b];
        if (pre >= 0 && size_t(p.arrBufOf[size_t(pre)]) == b)
          bound = preallocBound(p, a.packedLen());
        if (!a.denseEligibleForJit()) return false;
        if (!a.loadDenseForJit(p.arrBufs[b], bound)) {
          jitTraceVerbose(
              "[JIT-C] declining native loop: a marshalled array holds a non-numeric element");
          return false;
        }
      }
      if (p.arrBufs[b].size() > 2147483647u) return false;
    }
    p.arrPtrs.resize(nArr);
    p.arrLens.assign(nArr + size_t(kJitIntArrWords) * nArr, 0);
    for (size_t i = 0; i < nArr; ++i) {
      const size_t b = size_t(p.arrBufOf[i]);
      std::vector<double>& buf = p.arrBufs[b];
      p.arrPtrs[i] = buf.empty() ? nullptr : buf.data();
      p.arrLens[i] = int(buf.size());
      int64_t len = 0;
      if (AwkIntArray* ia = p.arrBufInt[b]) {
        len = ia->denseLen();
        int* w = p.arrLens.data() + nArr + size_t(kJitIntArrWords) * i;
        w[kJitIntArrLen] = int(len);
        w[kJitIntArrGrowths] = int(std::min<int64_t>(ia->presentCount(), 1 << 30));
      } else {
        len = p.arrBufArr[b]->packedLen();
      }
      if (jitVerbose())
        jitTrace("[JIT-C] array snapshot name=" + p.arrNames[i] + " len=" + std::to_string(len) +
                 " capacity=" + std::to_string(p.arrLens[i]) +
                 (long(i) == pre && p.arrLens[i] > len ? " pre-sized bound=" + p.arrPreallocBound
                                                       : std::string()));
    }
    std::copy(p.before.begin(), p.before.end(), p.vals.begin());
    r = p.entry(p.vals.data(), nullptr, nArr ? p.arrPtrs.data() : nullptr,
                nArr ? p.arrLens.data() : nullptr, 1);
    if (r != kJitLoopNeedsRoom) break;
    // An integer array outgrew its buffer: the run starts again over
    // buffers grown geometrically (the unit's own density check bounds
    // what it asks for).
    bool grew = false;
    for (size_t i = 0; i < nArr; ++i) {
      const size_t b = size_t(p.arrBufOf[i]);
      if (!p.arrBufInt[b]) continue;
      const int64_t needs = p.arrLens[nArr + size_t(kJitIntArrWords) * i + kJitIntArrNeeds];
      const int64_t cap = int64_t(p.arrBufs[b].size());
      if (needs <= cap) continue;
      p.arrCapHint[b] = std::max(needs, std::max<int64_t>(2 * cap, 64));
      grew = true;
    }
    if (!grew) break;
    jitTraceVerbose("[JIT-C] integer array native run needs room; running again");
  }
  if (r != 0) {
    jitTraceVerbose("[JIT-C] array native run returned GREW; discarding and finishing on Tier 1");
    return false;
  }
  if (!jitNimSlotsCommit(p.cells, p.written, p.intSlot, p.before, p.vals)) {
    jitTraceVerbose("[JIT-C] declining native loop: a native-int slot is outside 2^53");
    return false;
  }
  for (size_t i = 0; i < nArr; ++i) {
    const size_t b = size_t(p.arrBufOf[i]);
    if (!p.arrBufWrites[b] || !p.arrBufInt[b]) continue;
    AwkIntArray& ia = *p.arrBufInt[b];
    const int* w = p.arrLens.data() + nArr + size_t(kJitIntArrWords) * i;
    const int64_t growths = w[kJitIntArrGrowths] - std::min<int64_t>(ia.presentCount(), 1 << 30);
    ia.storeJitLanes(p.arrBufs[b].data(), w[kJitIntArrLen], growths);
  }
  for (size_t b = 0; b < p.arrBufArr.size(); ++b)
    if (p.arrBufWrites[b] && p.arrBufArr[b])
      p.arrBufArr[b]->storeJitDense(int64_t(p.arrBufs[b].size()), p.arrBufs[b].data());
  if (jitVerbose()) {
    std::string names;
    for (size_t i = 0; i < p.arrNames.size(); ++i) {
      jitTrace("[JIT-C] array native call committed name=" + p.arrNames[i] +
               " extent=" + std::to_string(p.arrLens[i]) +
               (p.arrWrites[i] ? " writeback=yes" : " writeback=no"));
      names += (i ? "," : "") + p.arrNames[i];
    }
    jitTrace("[JIT-C] loop native call committed line=" + std::to_string(line) + " scope=" +
             (p.fnScoped ? "function" : "top") + " arrays=" + std::to_string(p.arrNames.size()) +
             (names.empty() ? "" : " names=" + names));
  }
  // Nothing of the binding outlives the call.
  p.cells.clear();
  p.arrCells.clear();
  p.arrBufArr.clear();
  p.arrBufInt.clear();
  return true;
}

bool nativeLoopCall(LoopJitPlan& p, Interp& in) {
  bool ok = runLoopNative(p, in);
  p.cells.clear();
  p.arrCells.clear();
  p.arrBufArr.clear();
  p.arrBufInt.clear();
  if (ok) {
    p.grewStreak = 0;
    return true;
  }
  if (!p.arrNames.empty() || p.fnScoped) {
    ++p.grewStreak;
    if (p.grewStreak >= (p.fnScoped ? 4 : 1)) p.arrGaveUp = true;
  }
  return false;
}

bool installLoaded(LoopJitPlan& p) {
  void* lib = nullptr;
  const std::string so = p.pending->soPath;
  void* e = loadJitUnit(*p.pending, "ombrixJitEntry", lib);
  p.pending.reset();
  if (!e) return false;
  jitTraceVerbose("[JIT] Successfully loaded ombrixJitEntry from " + so);
  p.entry = reinterpret_cast<JitLoopEntry>(e);
  p.lib = lib;
  p.compiled = true;
  return true;
}

bool runCompiled(LoopJitPlan& p, Interp& in, VmChunk& chunk) {
  if (!p.arrGaveUp && nativeLoopCall(p, in)) return true;
  return fullVmRun(in, chunk, nullptr);
}

// The fallback route's text for a loop the C route does not take. A Nim
// unit polls no signal, so a program with signal rules keeps its loops on
// the VM.
bool planNimLoopUnit(LoopJitPlan& p, Interp& in, VmChunk& chunk, Node* unit,
                     const std::vector<std::string>& arrNames) {
  if (jitPollSignals(in)) return false;
  p.unitText = jitNimUnitText(unit, chunk.varNames, {}, false, arrNames, jitNativeIntNames(chunk));
  return !p.unitText.empty();
}

// A Nim unit's run over its arrays: each packed with its kinds into
// buffers of the capacity the unit last needed; a run that needs more
// room is run again over buffers grown geometrically, within the
// interpreter's own density bound. False when nothing was committed.
bool runNimLoopUnit(LoopJitPlan& p) {
  const size_t nArr = p.arrNames.size();
  if (!jitNimSlotsFit(p.cells, p.written, p.intSlot)) {
    jitTraceVerbose("[JIT-C] declining native loop: a marshalled variable is not numeric");
    return false;
  }
  std::vector<AwkArray*> arrs(nArr);
  std::vector<AwkIntArray*> ints(nArr);
  for (size_t k = 0; k < nArr; ++k) {
    const Cell& c = *p.arrCells[k];
    arrs[k] = c.kind == ckArray ? c.arr.get() : nullptr;
    ints[k] = c.kind == ckIntArray ? c.intArr.get() : nullptr;
    // One array under two names would be two buffers that disagree.
    for (size_t j = 0; j < k; ++j)
      if (arrs[j] == arrs[k] && ints[j] == ints[k]) return false;
  }
  jitNimSlotsLoad(p.cells, p.intSlot, p.vals);
  p.before = p.vals;
  p.arrBufs.resize(nArr);
  p.arrKinds.resize(nArr);
  p.arrCapHint.resize(nArr, 0);
  p.arrPtrs.assign(2 * nArr, nullptr);
  p.arrLens.assign(nArr + size_t(kJitArrMetaWords) * nArr, 0);
  std::vector<int64_t> lens(nArr), lives(nArr), present(nArr);
  long pre = p.arrPreallocArr.empty() ? -1 : findName(p.arrNames, p.arrPreallocArr);
  while (true) {
    std::copy(p.before.begin(), p.before.end(), p.vals.begin());
    for (size_t k = 0; k < nArr; ++k) {
      int64_t cap = p.arrCapHint[k];
      int64_t len = 0, growths = 0, live = 0;
      int mode = 0;
      if (AwkIntArray* ia = ints[k]) {
        // Every slot below an integer array's length is an element; its
        // growth count is the interpreter's present count.
        if (pre == long(k)) cap = std::max(cap, preallocBound(p, ia->denseLen()));
        if (!packIntLanes(*ia, p.arrBufs[k], cap)) {
          jitTraceVerbose(
              "[JIT-C] declining native loop: a marshalled integer array holds keys or lanes a "
              "unit cannot");
          return false;
        }
        p.arrKinds[k].clear();
        len = live = ia->denseLen();
        growths = ia->presentCount();
        mode = ia->narrowU8() ? 2 : 1;
      } else {
        AwkArray& a = *arrs[k];
        if (pre == long(k)) cap = std::max(cap, preallocBound(p, a.packedLen()));
        if (!a.packKindsForJit(p.arrBufs[k], p.arrKinds[k], cap, len, growths, live)) {
          jitTraceVerbose(
              "[JIT-C] declining native loop: a marshalled array holds a non-numeric element");
          return false;
        }
      }
      if (p.arrBufs[k].size() > 200000000u) return false;
      lens[k] = len;
      lives[k] = live;
      present[k] = std::max(growths, live);
      p.arrPtrs[k] = p.arrBufs[k].empty() ? nullptr : p.arrBufs[k].data();
      p.arrPtrs[nArr + k] =
          p.arrKinds[k].empty() ? nullptr : reinterpret_cast<double*>(p.arrKinds[k].data());
      int* meta = p.arrLens.data() + nArr + size_t(kJitArrMetaWords) * k;
      p.arrLens[k] = int(p.arrBufs[k].size());
      meta[kJitArrMetaLen] = int(len);
      meta[kJitArrMetaGrowths] = int(std::min<int64_t>(growths, 1 << 30));
      meta[kJitArrMetaLive] = int(live);
      meta[kJitArrMetaOut] = 0;
      meta[kJitArrMetaMode] = mode;
      if (jitVerbose())
        jitTrace("[JIT-C] array snapshot name=" + p.arrNames[k] + " len=" + std::to_string(len) +
                 " capacity=" + std::to_string(p.arrLens[k]) +
                 (long(k) == pre && p.arrLens[k] > len ? " pre-sized bound=" + p.arrPreallocBound
                                                       : std::string()));
    }
    const int r = p.entry(p.vals.data(), nullptr, nArr ? p.arrPtrs.data() : nullptr,
                          nArr ? p.arrLens.data() : nullptr, 1);
    if (r == 0) break;
    if (r != kJitUnitNeedsRoom) {
      jitTraceVerbose("[JIT-C] array native run returned GREW; discarding and finishing on Tier 1");
      return false;
    }
    bool grew = false;
    for (size_t k = 0; k < nArr; ++k) {
      const int64_t cap = p.arrLens[k];
      const int* meta = p.arrLens.data() + nArr + size_t(kJitArrMetaWords) * k;
      const int64_t needs = meta[kJitArrMetaOut];
      if (needs <= cap) continue;
      // Doubling, up to the density bound of what the run had made of the
      // array: past it each run takes only what it needs.
      const int64_t count = std::max<int64_t>(present[k], meta[kJitArrMetaLive]);
      const int64_t bound = std::max<int64_t>(4096, 16 * (count + 1));
      p.arrCapHint[k] = std::max(needs, std::min(std::max<int64_t>(2 * cap, 16), bound));
      grew = true;
    }
    if (!grew) return false;
  }
  if (!jitNimSlotsCommit(p.cells, p.written, p.intSlot, p.before, p.vals)) {
    jitTraceVerbose("[JIT-C] declining native loop: a native-int slot is outside 2^53");
    return false;
  }
  for (size_t k = 0; k < nArr; ++k) {
    const int* meta = p.arrLens.data() + nArr + size_t(kJitArrMetaWords) * k;
    // Reads create elements too: an array is stored back when anything of
    // it changed, and then only the slots that changed.
    if (ints[k]) {
      // Reads of integer lanes create nothing: only stores change them.
      if (p.arrWrites[k])
        ints[k]->storeJitLanes(p.arrBufs[k].data(), meta[kJitArrMetaLen], meta[kJitArrMetaOut]);
    } else if (p.arrWrites[k] || meta[kJitArrMetaLen] != lens[k] ||
               meta[kJitArrMetaLive] != lives[k])
      arrs[k]->storeJitDenseKinds(p.arrBufs[k].data(), p.arrKinds[k].data(), meta[kJitArrMetaLen],
                                  meta[kJitArrMetaOut]);
    if (jitVerbose())
      jitTrace("[JIT-C] array native call committed name=" + p.arrNames[k] +
               " extent=" + std::to_string(meta[kJitArrMetaLen]) +
               (p.arrWrites[k] ? " writeback=yes" : " writeback=no"));
  }
  return true;
}

// The first offer: decide and emit. False when the loop stays on the VM
// for good; true leaves the unit's text in the plan, its compile to start
// once the loop has run long enough to repay it.
bool planLoopUnit(JitState& st, LoopJitPlan& p, Interp& in, VmChunk& chunk, Node* loop) {
  const bool inFunction = in.callDepth > 0;
  if (const Node* root = findJitNestRoot(in, st.program.get(), loop, inFunction);
      root && root != loop) {
    jitTraceDebug("[JIT DEBUG] Deferring inner loop at line " + std::to_string(loop->line) +
                  " to enclosing loop at line " + std::to_string(root->line));
    jitTraceDebug("[JIT] array nest coalesced at outer line " + std::to_string(root->line));
    return false;
  }
  bool eligible = jitEligible(chunk, false, false, inFunction, &in);
  jitTraceDebug(std::string("[JIT DEBUG] makeLoopJitHook loopNode.kind=") +
                std::string(nodeKindName(loop->kind())) + " line=" + std::to_string(loop->line) +
                " canJit=" + (eligible ? "true" : "false") + " varNames=" +
                jitNameList(chunk.varNames) + " callDepth=" + std::to_string(in.callDepth));
  std::vector<std::string> arrNames;
  if (!eligible) {
    auto a = loopArrayJit(chunk, loop, inFunction, &in);
    if (!a) return false;
    arrNames = *a;
  }
  // Native-integer parameters of the enclosing function stay with the
  // interpreter's integer rows.
  if (inFunction && !collectIntLocals(loop).names.empty()) return false;
  if (chunk.varNames.empty() || jitNamesSpecial(chunk.varNames) || jitNamesSpecial(arrNames))
    return false;
  if (!arrNames.empty() && loopHasInnerLoop(loop))
    jitTraceVerbose("[JIT] array nest coalesced at outer line " + std::to_string(loop->line));
  // A name the unit could never bind now (a collection, an array used as
  // a scalar) is known before any compile: the loop stays on the VM
  // unbuilt. The arrays' representations decide how the unit reaches them.
  p.varNames = chunk.varNames;
  p.fnScoped = inFunction;
  p.arrNames = arrNames;
  const bool bindable = bindLoopCells(p, in);
  p.arrKindsC.clear();
  if (bindable)
    for (const CellRef& c : p.arrCells) p.arrKindsC.push_back(cellArrKind(*c));
  p.cells.clear();
  p.arrCells.clear();
  if (!bindable) {
    jitTraceVerbose("[JIT-C] declining native loop line=" + std::to_string(loop->line) +
                    ": a marshalled name is not bindable as a float64 slot here");
    return false;
  }
  NodeRef unit = loopUnitNode(loop);
  p.nimUnit = !jitSettings().cUnits;
  if (!p.nimUnit) {
    try {
      p.unitText =
          emitJitEntryC(unit.get(), AnalysisResult(), chunk.varNames, arrNames, kJitIncludePrelude,
                        chunk.nativeHandled, jitPollSignals(in), p.arrKindsC, true);
    } catch (const CEmitJitUnsupported& e) {
      jitTraceVerbose(std::string("[JIT-C] emitJitEntryC unsupported (") + e.what() +
                      "), falling back to Nim c");
      p.nimUnit = true;
    } catch (const std::exception& e) {
      jitTraceVerbose(std::string("[JIT-C] emitter error (") + e.what() +
                      "), falling back to Nim c");
      p.nimUnit = true;
    }
  }
  if (p.nimUnit && !planNimLoopUnit(p, in, chunk, unit.get(), arrNames)) return false;
  p.written = chunkWrittenMask(chunk);
  p.keySlot = subscriptSlots(loop, p.varNames);
  p.intSlot.clear();
  for (uint8_t k : chunk.varNative) p.intSlot.push_back(k == kSlotNativeInt);
  p.intSlot.resize(p.varNames.size(), false);
  if (!arrNames.empty()) {
    PreallocPattern pp = detectPrealloc(loop, arrNames, p.varNames);
    p.arrPreallocArr = pp.arr;
    p.arrPreallocBound = pp.bound;
    p.arrPreallocVar = pp.var;
    p.arrPreallocInclusive = pp.inclusive;
    p.arrPreallocInitZero = pp.initZero;
    for (const std::string& a : arrNames) p.arrWrites.push_back(writesArray(loop, a));
  }
  p.warming = true;
  return true;
}

// Starts the compile of the planned text; false when none could start.
bool launchLoopUnit(LoopJitPlan& p) {
  p.warming = false;
  PendingCompile pc;
  const bool started = p.nimUnit ? startJitNimText(p.unitText, pc)
                                 : startJitCompile(p.unitText, jitUnitBase("jit_"), pc);
  std::string().swap(p.unitText);
  if (!started) return false;
  p.pending = std::move(pc);
  return true;
}

}  // namespace

bool loopJitHook(RtObject* env, Interp& in, VmChunk& chunk, Node* loop) {
  JitState& st = *static_cast<JitState*>(env);
  // Hatched workers run their own interpreters: the JIT's state is the
  // main run's alone.
  if (&in != st.in) return fullVmRun(in, chunk, nullptr);
  LoopJitPlan& p = st.loops.of(loop);
  if (!p.node) p.node = NodeRef(loop);
  // A loop with no unit to come goes back to the VM for good.
  auto settle = [&]() {
    settleTier2(*st.vm, loop);
    return fullVmRun(in, chunk, nullptr);
  };
  if (p.compiled) {
    if (p.arrGaveUp) return settle();
    return runCompiled(p, in, chunk);
  }
  if (p.pending) {
    if (!jitSettings().eager && !pollJitCompile(*p.pending)) return vmSlice(in, chunk);
    if (installLoaded(p)) return runCompiled(p, in, chunk);
    return settle();
  }
  if (p.warming) {
    // Until the loop has spent about a compile's time on the VM, it runs
    // there: a loop that ends sooner costs no compile.
    const int64_t t0 = jitNowNanos();
    const bool done = vmSlice(in, chunk);
    p.warmNanos += jitNowNanos() - t0;
    ++p.offers;
    // A loop that has just ended starts nothing: its next run may. One
    // whose runs are all brief stays on the VM's short path: a unit call
    // per run would cost more than it saves.
    if (done && p.offers >= kBriefRuns && p.warmNanos < p.offers * kBriefRunNanos) {
      p.warming = false;
      std::string().swap(p.unitText);
      settleTier2(*st.vm, loop);
    }
    const int64_t warm = p.nimUnit ? kJitNimWarmNanos : jitWarmNanos();
    if (!done && p.warmNanos >= warm && !launchLoopUnit(p)) settleTier2(*st.vm, loop);
    return done;
  }
  if (p.attempted) return settle();
  p.attempted = true;
  if (!planLoopUnit(st, p, in, chunk, loop)) return settle();
  if (jitSettings().eager) {
    if (launchLoopUnit(p) && installLoaded(p)) return runCompiled(p, in, chunk);
    return settle();
  }
  return loopJitHook(env, in, chunk, loop);
}

bool eagerLoopJitHook(RtObject* env, Node* loop) {
  JitState& st = *static_cast<JitState*>(env);
  if (!st.in) return false;
  // Asked at every offer of a loop not yet promoted: answered once.
  if (auto it = st.eagerAnswers.find(loop); it != st.eagerAnswers.end()) return it->second;
  VmChunkRef chunk = compileLoopChunk(*st.in, loop);
  bool ok = false;
  if (chunk && !chunk->loopReturns && chunk->arrNames.size() == 1) {
    const bool debug = jitSettings().debug;
    jitSettings().debug = false;  // its refusals are not news
    ok = jitEligible(*chunk, false, true, false, st.in) && collectLoopArrays(loop).ok;
    jitSettings().debug = debug;
  }
  st.eagerAnswers.emplace(loop, ok);
  return ok;
}

}  // namespace ombrix
