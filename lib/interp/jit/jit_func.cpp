// Function units: the shape analysis of a hot user function, the build of
// its unit, and the tier-2 function hook that marshals each call into it.
// A call runs on copies (globals by value, arrays in the plan's buffers)
// and is committed only when the unit finished; anything else gives the
// call back to tier 1 with the program's state untouched.
#include <algorithm>
#include <bit>
#include <cmath>

#include "frontend/tree/ast_queries.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/vm_services.hpp"
#include "interp/jit/jit.hpp"
#include "interp/jit/jit_emit.hpp"
#include "interp/jit/jit_plans.hpp"
#include "interp/jit/jit_runtime.hpp"
#include "interp/vm/vm_hooks.hpp"

namespace ombrix {

namespace {

// globalWrites runs parallel to globalNames, and the positions in these lists are the indexes
// runFunctionUnit uses to fill the unit's array and global slots.
struct FuncShape {
  std::vector<std::string> arrayNames, globalNames;
  std::vector<bool> globalWrites;
};

// One pass over the body that collects globals and refuses what a unit cannot express. Once ok is
// false it stays false and later walks return at once. fn and shape.arrayNames must be set before
// walk, since isParam and isArray read them.
struct ShapeWalk {
  FuncShape shape;
  const Node* fn = nullptr;
  bool ok = true;
  bool selfRecursive = false;
  // The argument count of each self call, which analyzeFunctionShape compares with the parameter
  // count.
  std::vector<size_t> selfArgCounts;

  bool isParam(const std::string& n) const {
    return std::find(fn->fnParams().begin(), fn->fnParams().end(), n) != fn->fnParams().end();
  }
  bool isArray(const std::string& n) const {
    return std::find(shape.arrayNames.begin(), shape.arrayNames.end(), n) != shape.arrayNames.end();
  }
  void addGlobal(const std::string& name, bool written) {
    static const char* const kSpecial[] = {"NF",   "NR",     "FNR",     "ARGC",
                                           "ARGV", "RSTART", "RLENGTH", "ENVIRON"};
    // A special variable refuses the whole function, even when it is merely read.
    for (const char* s : kSpecial)
      if (name == s) {
        ok = false;
        return;
      }
    // A name is listed once and its written flag is never taken back: for x = x + 1 the target
    // enters x as written, and the later read leaves that as it is.
    for (size_t i = 0; i < shape.globalNames.size(); ++i)
      if (shape.globalNames[i] == name) {
        if (written) shape.globalWrites[i] = true;
        return;
      }
    shape.globalNames.push_back(name);
    shape.globalWrites.push_back(written);
  }
  // Marks a plain global as written. Parameters need no mark, and an indexed target is checked by
  // the walk that follows.
  void target(const Node* t, bool written) {
    if (t && t->kind() == nkVar && !isParam(t->varName())) addGlobal(t->varName(), written);
  }

  void walk(const Node* n) {
    if (!ok || !n) return;
    switch (n->kind()) {
      case nkBlock:
        if (n->blkArena()) {
          ok = false;
          return;
        }
        for (const NodeRef& s : n->blkStmts()) walk(s.get());
        return;
      case nkExprStmt:
        walk(n->esExpr().get());
        return;
      case nkReturn:
        walk(n->retVal().get());
        return;
      case nkIf:
        walk(n->ifCond().get());
        walk(n->ifThen().get());
        walk(n->ifElse().get());
        return;
      case nkWhile:
        walk(n->whCond().get());
        walk(n->whBody().get());
        return;
      case nkDoWhile:
        walk(n->dwCond().get());
        walk(n->dwBody().get());
        return;
      case nkForC:
        walk(n->fcInit().get());
        walk(n->fcCond().get());
        walk(n->fcPost().get());
        walk(n->fcBody().get());
        return;
      case nkBreak:
      case nkContinue:
      case nkNumber:
        return;
      // An array name is refused as a value; it may appear under an index or as the matching
      // argument of a self call.
      case nkVar:
        if (isArray(n->varName()) || n->varIsBuiltinScalar() || n->varIsIntParam())
          ok = false;
        else if (!isParam(n->varName()))
          addGlobal(n->varName(), false);
        return;
      case nkIndex:
        // Just array parameters with a single subscript pass, so an indexed global array refuses
        // the function.
        if (!isArray(n->idxArr()) || n->idxIndices().size() != 1) {
          ok = false;
          return;
        }
        walk(n->idxIndices()[0].get());
        return;
      // The operator is not checked here: the emitter can still refuse by throwing
      // CEmitJitUnsupported, which planFunctionUnit catches.
      case nkBinary:
        walk(n->binL().get());
        walk(n->binR().get());
        return;
      case nkUnary:
        walk(n->unOperand().get());
        return;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (n->incrIsIntTarget()) ok = false;
        target(n->incrTarget().get(), true);
        walk(n->incrTarget().get());
        return;
      case nkAssign:
        if (n->asgnIsIntTarget() || n->asgnDeclType()) ok = false;
        target(n->asgnTarget().get(), true);
        walk(n->asgnTarget().get());
        walk(n->asgnValue().get());
        return;
      case nkTernary:
        walk(n->ternCond().get());
        walk(n->ternThen().get());
        walk(n->ternElse().get());
        return;
      case nkCall:
        call(n);
        return;
      default:
        ok = false;
        return;
    }
  }

  // Accepts a call of the function itself or of one of the listed math built-ins; a call to
  // another user function refuses the shape.
  void call(const Node* n) {
    if (!n->callArgNames().empty()) {
      ok = false;
      return;
    }
    const NodeList& args = n->callArgs();
    if (!n->callIsBuiltin() && n->callName() == fn->fnName()) {
      selfRecursive = true;
      selfArgCounts.push_back(args.size());
      for (size_t j = 0; j < args.size(); ++j) {
        // An array parameter must be handed on unchanged in its own position, since the buffers
        // are packed once per entry for fixed positions. Within f(a, n), f(a, n - 1) passes, while
        // f(b, n - 1) does not.
        if (j < fn->fnParams().size() && isArray(fn->fnParams()[j])) {
          if (!args[j] || args[j]->kind() != nkVar || args[j]->varName() != fn->fnParams()[j])
            ok = false;
        } else {
          walk(args[j].get());
        }
      }
      return;
    }
    static const char* const kMath[] = {"sin", "cos", "atan2", "exp", "log", "sqrt", "int"};
    bool allowed = false;
    for (const char* m : kMath)
      if (n->callIsBuiltin() && n->callName() == m) allowed = true;
    if (!allowed) {
      ok = false;
      return;
    }
    for (const NodeRef& a : args) walk(a.get());
  }
};

// Whether some return can hand back a variable or element as it stands.
bool returnsBareValue(const Node* n) {
  if (!n) return false;
  // A unit returns a double, which cannot tell an unset value from 0. A bare variable, element or
  // user call could carry that difference out, through either arm of a conditional too; return x +
  // 0 is a number anyway and does not count.
  auto bare = [](auto& self, const Node* e) -> bool {
    if (!e) return false;
    if (e->kind() == nkVar || e->kind() == nkIndex) return true;
    if (e->kind() == nkTernary)
      return self(self, e->ternThen().get()) || self(self, e->ternElse().get());
    if (e->kind() == nkCall && !e->callIsBuiltin()) return true;
    return false;
  };
  switch (n->kind()) {
    case nkReturn:
      return bare(bare, n->retVal().get());
    case nkBlock:
      for (const NodeRef& s : n->blkStmts())
        if (returnsBareValue(s.get())) return true;
      return false;
    case nkIf:
      return returnsBareValue(n->ifThen().get()) || returnsBareValue(n->ifElse().get());
    case nkWhile:
      return returnsBareValue(n->whBody().get());
    case nkDoWhile:
      return returnsBareValue(n->dwBody().get());
    case nkForC:
      return returnsBareValue(n->fcBody().get());
    default:
      return false;
  }
}

// Returns nothing when the function must stay with the interpreter. returnsBare is written only
// once the walk and the array check have passed, so a caller should read it just with a shape in
// hand.
std::optional<FuncShape> analyzeFunctionShape(Interp& in, const Node* fn, bool& returnsBare) {
  if (!fn || fn->kind() != nkFunctionDef) return std::nullopt;
  // Declared modes and types change what a call binds and returns.
  for (ParamMode m : fn->fnParamModes())
    if (m != pmDefault) return std::nullopt;
  for (const auto& t : fn->fnParamTypes())
    if (t) return std::nullopt;
  if (fn->fnRetType() || fn->fnCapabilityScoped()) return std::nullopt;
  if (in.intFuncs.contains(fn->fnName()) || in.intParams.contains(fn->fnName()))
    return std::nullopt;
  ShapeWalk w;
  w.fn = fn;
  // Array parameters are looked up by function name, a separator character and parameter name.
  // This has to happen before the walk, which judges each name by the list.
  for (const std::string& p : fn->fnParams())
    if (in.arrayParams.contains(fn->fnName() + '\x1f' + p)) w.shape.arrayNames.push_back(p);
  w.walk(fn->fnBody().get());
  if (!w.ok) return std::nullopt;
  // Each entry packs every array and stores it back, so arrays are taken on only for a function
  // that calls itself.
  if (!w.shape.arrayNames.empty() && !w.selfRecursive) return std::nullopt;
  returnsBare = returnsBareValue(fn->fnBody().get());
  if (returnsBare) {
    // An element read creates it as 0 inside the unit; a self call given
    // fewer arguments starts its locals as 0: neither is the value the
    // interpreter would return.
    for (size_t n : w.selfArgCounts)
      if (n < fn->fnParams().size()) return std::nullopt;
    if (!w.shape.arrayNames.empty()) return std::nullopt;
  }
  return w.shape;
}

// Needs p.pending to be set and uses it up either way. After a failed load the plan is neither
// pending nor compiled, which the hook takes as final.
bool loadFunctionUnit(FuncJitPlan& p) {
  void* lib = nullptr;
  void* e = loadJitUnit(*p.pending, "ombrixJitFn", lib);
  p.pending.reset();
  if (!e) return false;
  jitTraceVerbose("[JIT] loaded ombrixJitFn for " + shownFunctionName(*p.fn));
  p.entry = reinterpret_cast<JitFnEntry>(e);
  p.lib = lib;
  p.compiled = true;
  return true;
}

// Decides and emits the unit; false when the function stays on tier 1.
bool planFunctionUnit(Interp& in, FuncJitPlan& p, Node* fn) {
  bool bare = false;
  std::optional<FuncShape> shape = analyzeFunctionShape(in, fn, bare);
  // Needs both a usable shape and C units switched on in the settings.
  if (!shape || !jitSettings().cUnits) return false;
  try {
    p.unitText = emitJitFunctionExtC(fn, AnalysisResult(), shape->arrayNames, shape->globalNames,
                                     kJitIncludePrelude, jitPollSignals(in));
  } catch (const CEmitJitUnsupported& e) {
    jitTraceDebug(std::string("[JIT] function ineligible: ") + e.what());
    return false;
  } catch (const std::exception&) {
    return false;
  }
  p.arrayNames = shape->arrayNames;
  p.globalNames = shape->globalNames;
  p.globalWrites = shape->globalWrites;
  p.returnsBare = bare;
  // Sized once here and refilled by runFunctionUnit on each call, which saves an allocation per
  // call.
  p.args.assign(fn->fnParams().size(), 0.0);
  for (const std::string& a : p.arrayNames) {
    // The search cannot miss, because arrayNames was built from these same parameters.
    auto it = std::find(fn->fnParams().begin(), fn->fnParams().end(), a);
    p.arrayParamPos.push_back(int(it - fn->fnParams().begin()));
  }
  p.arrayD.resize(p.arrayNames.size());
  p.arrayPresence.resize(p.arrayNames.size());
  // Set last, so a plan refused above never reaches launchFunctionUnit.
  p.warming = true;
  return true;
}

// warming is cleared first, so the compile is tried once whatever comes of it. When it does not
// start, pending stays empty and the hook settles the function.
void launchFunctionUnit(FuncJitPlan& p, Node* fn) {
  p.warming = false;
  PendingCompile pc;
  std::string base = jitUnitBase("jit_fn_");
  const bool started = startJitCompile(p.unitText, base, pc, false);
  // Swapping with an empty string releases the text's memory, which clear() need not do.
  std::string().swap(p.unitText);
  if (!started) return;
  jitTraceVerbose(std::string("[JIT-C] Invoking ") + kJitCompilers[pc.compiler] + " for function " +
                  shownFunctionName(*fn) + ": " + pc.cPath + " -> " + pc.soPath);
  p.pending = std::move(pc);
  // In eager mode the unit is loaded before this returns, so the call that launched it can already
  // run it.
  if (jitSettings().eager) loadFunctionUnit(p);
}

// Packs array i from the interpreter's array; false gives the call up.
bool packArray(FuncJitPlan& p, size_t i, AwkArray& a, int64_t& len, int64_t& present) {
  int64_t count = 0, arrPresent = 0;
  if (!a.packDenseForJit(p.arrayD[i], p.arrayPresence[i], len, count, arrPresent)) return false;
  present = count;
  // Values and presence flags are brought to one size because the unit gets a single capacity for
  // both.
  if (p.arrayPresence[i].size() < p.arrayD[i].size()) p.arrayPresence[i].resize(p.arrayD[i].size());
  if (p.arrayD[i].size() < p.arrayPresence[i].size()) p.arrayD[i].resize(p.arrayPresence[i].size());
  // Elements a read creates hold 0 in the unit.
  for (size_t j = size_t(len); j < p.arrayD[i].size(); ++j) {
    p.arrayD[i][j] = 0.0;
    p.arrayPresence[i][j] = 0;
  }
  // Lengths travel to the unit as int; this limit stays below 2147483647.
  return len <= 2000000000;
}

// Checks and copies the arguments, runs the unit, then commits. A return that leaves out untouched
// hands the call back, and up to the commit no interpreter value has been written.
void runFunctionUnit(FuncJitPlan& p, Interp& in, Node* fn, Tier2Value& out, Frame& frame) {
  // After a run that went too deep at call depth 12, calls deeper than 12 are turned away here;
  // the first one at 12 or less lifts the suspension.
  if (p.suspendAbove >= 0) {
    if (in.callDepth > p.suspendAbove) return;
    p.suspendAbove = -1;
  }
  const size_t nArr = p.arrayNames.size(), nParams = fn->fnParams().size();
  std::vector<AwkArray*> arrs(nArr, nullptr);
  for (size_t i = 0; i < nArr; ++i) {
    CellRef c = poolCellRef(in, frame.poolRow, p.arrayParamPos[i]);
    if (!c || c->kind != ckArray || !c->arr) return;
    arrs[i] = c->arr.get();
    // One array passed for two parameters would be packed into two separate buffers, and storing
    // the second would overwrite the first one's changes.
    for (size_t j = 0; j < i; ++j)
      if (arrs[j] == arrs[i]) return;
  }
  bool anyUnset = false;
  for (size_t i = 0; i < nParams; ++i) {
    CellRef c = poolCellRef(in, frame.poolRow, int64_t(i));
    if (!c) return;
    if (c->kind == ckArray || c->kind == ckIntArray) {
      if (std::find(p.arrayParamPos.begin(), p.arrayParamPos.end(), int(i)) ==
          p.arrayParamPos.end())
        return;
      // Keeps the argument positions aligned; the array's contents travel in its own buffers.
      p.args[i] = 0.0;
    } else if (c->kind == ckUnset) {
      p.args[i] = 0.0;
      anyUnset = true;
    } else {
      double x;
      // A double cannot carry a string, so an argument that is not a pure number gives the call
      // up.
      if (!jitPureNumber(*c) || !cellExactInt(c.get(), x)) return;
      p.args[i] = x;
    }
  }
  const size_t nGlob = p.globalNames.size();
  std::vector<double> vals(nGlob), orig(nGlob);
  std::vector<double*> gptr(nGlob);
  std::vector<CellRef> gcells(nGlob);
  for (size_t k = 0; k < nGlob; ++k) {
    CellRef c = globalOrLetCellRef(in, p.globalNames[k]);
    if (!c) return;
    if (c->kind == ckUnset) {
      // The store-back compares plain numbers, where an unset cell would look like a 0, so an
      // unset global the unit may write is refused.
      if (p.globalWrites[k]) return;
      vals[k] = 0.0;
      anyUnset = true;
    } else {
      double x;
      if (c->kind != ckScalar || !jitCellFits(*c, p.globalWrites[k]) || !cellExactInt(c.get(), x))
        return;
      vals[k] = x;
    }
    gcells[k] = std::move(c);
  }
  // An unset value was copied as 0, and a bare return could hand out that 0 in its place.
  if (anyUnset && p.returnsBare) return;
  // Serves twice: each retry starts from it, and the store-back receives it as the old value.
  orig = vals;
  for (size_t k = 0; k < nGlob; ++k) gptr[k] = &vals[k];
  std::vector<int> kinds(nArr, 0), lens(nArr), caps(nArr), needs(nArr), grows(nArr);
  std::vector<int64_t> origLens(nArr), present(nArr);
  std::vector<double*> dptr(nArr);
  std::vector<long long*> iptr(nArr, nullptr);
  std::vector<unsigned char*> pptr(nArr);
  // Runs again after buffers were enlarged. Globals are reset and arrays repacked each time, so
  // nothing from an unfinished run is carried over.
  while (true) {
    vals = orig;
    for (size_t i = 0; i < nArr; ++i) {
      int64_t len = 0;
      if (!packArray(p, i, *arrs[i], len, present[i])) return;
      origLens[i] = len;
      lens[i] = int(len);
      caps[i] = int(p.arrayD[i].size());
      needs[i] = 0;
      grows[i] = 0;
      dptr[i] = p.arrayD[i].empty() ? nullptr : p.arrayD[i].data();
      pptr[i] = p.arrayPresence[i].empty() ? nullptr : p.arrayPresence[i].data();
    }
    // The unit reports its outcome in the first element and receives its depth budget in the
    // third.
    int status[3] = {0, 0, jitDepthBudget()};
    double r = p.entry(
        nParams ? p.args.data() : nullptr, int(nParams), nArr ? dptr.data() : nullptr,
        nArr ? iptr.data() : nullptr, nArr ? pptr.data() : nullptr, nArr ? kinds.data() : nullptr,
        nArr ? lens.data() : nullptr, nArr ? caps.data() : nullptr, nArr ? needs.data() : nullptr,
        nArr ? grows.data() : nullptr, nGlob ? gptr.data() : nullptr, int(nGlob), status);
    // The commit: written globals first, then the arrays, and last the result. Globals the unit
    // merely reads are left alone.
    if (status[0] == 0) {
      for (size_t k = 0; k < nGlob; ++k)
        if (p.globalWrites[k]) jitStoreBack(*gcells[k], orig[k], vals[k]);
      for (size_t i = 0; i < nArr; ++i)
        arrs[i]->storeJitDenseKinds(p.arrayD[i].data(), p.arrayPresence[i].data(), lens[i],
                                    grows[i]);
      out.value = newAwkValueNum(r);
      out.present = true;
      return;
    }
    if (status[0] == kJitFnTooDeep) {
      // Remembers this depth so that nested calls do not run into the same limit again.
      p.suspendAbove = in.callDepth;
      out.plainNested = true;
      return;
    }
    // Any other outcome gives up, as does a request for room when there is no array to enlarge.
    if (status[0] != kJitFnNeedsRoom || nArr == 0) return;
    bool grew = false;
    for (size_t i = 0; i < nArr; ++i) {
      if (needs[i] <= caps[i]) continue;
      // The array's own density bound: a touch far past its elements stays
      // with the interpreter, which keeps such keys in its hash part.
      int64_t bound = std::max<int64_t>(4096, 16 * (present[i] + 1));
      if (needs[i] > bound) return;
      // At least what was asked for, otherwise doubled up to the bound. With 100 elements present,
      // capacity 1000 and need 1500, the bound is 4096 (16 * 101 is less) and the new capacity is
      // 2000.
      int64_t cap = std::max<int64_t>(needs[i], std::min<int64_t>(2 * int64_t(caps[i]), bound));
      p.arrayD[i].resize(size_t(cap), 0.0);
      p.arrayPresence[i].resize(size_t(cap), 0);
      grew = true;
    }
    // Without a larger buffer another run would stop at the same place, so the loop must end here.
    if (!grew) return;
  }
}

// Calls offered after the function became hot before its compile starts.
constexpr int64_t kFuncWarmOffers = 1000;

}  // namespace

// Takes one offered call through the plan's stages: plan once, warm up, compile in a child
// process, load, run. Each return before runFunctionUnit leaves the call to the interpreter, and
// the next offer resumes from the state kept in the plan.
void funcJitHook(RtObject* env, Interp& in, Node* fn, Tier2Value& out, Frame& frame) {
  JitState& st = *static_cast<JitState*>(env);
  if (&in != st.in || !fn) return;
  FuncJitPlan& p = st.funcs.of(fn);
  if (!p.attempted) {
    // Set before planning, so a refused function is not analysed again.
    p.attempted = true;
    p.fn = NodeRef(fn);
    planFunctionUnit(in, p, fn);
  }
  // The slot may hold another function's note, which is why the later clean-ups compare it with fn
  // first.
  const Node** note = &in.plainFunctions[Interp::plainFunctionSlot(fn)];
  if (p.warming && !jitSettings().eager) {
    // Until the function has stayed hot about as long as a compile takes,
    // it runs by the interpreter's short routes (a call the hook sees runs
    // the slow way round): a function whose calls end sooner costs no
    // compile. The wake-up timer brings the next call back here.
    const int64_t now = jitNowNanos();
    if (!p.noteFailed) {
      if (p.warmStart == 0) p.warmStart = now;
      const int64_t left = p.warmStart + jitWarmNanos() - now;
      if (left > 0) {
        *note = fn;
        if (jitNoteUntilChildExit(note) && jitArmWakeup(left)) return;
        jitForgetChildNote(note);
        *note = nullptr;
        p.noteFailed = true;
      }
    }
    // Without the timer the calls come through the hook: they are counted.
    if (p.noteFailed && ++p.offers < kFuncWarmOffers) return;
    // The warm-up is over: the note is withdrawn before the compile starts, and the pending stage
    // below sets its own.
    jitForgetChildNote(note);
    if (*note == fn) *note = nullptr;
  }
  if (p.warming) launchFunctionUnit(p, fn);
  if (p.pending) {
    if (!jitSettings().eager && !p.noteFailed) {
      // Noted before the poll: a child ending in between still clears it.
      *note = fn;
      if (!jitNoteUntilChildExit(note)) {
        *note = nullptr;
        p.noteFailed = true;
      }
    }
    // The counter runs on from the warm-up: after 1000 offers there, the first poll comes at 1024
    // and the next at 1280.
    if (p.noteFailed) {
      // The calls keep coming through the hook: one poll per 256 of them.
      if ((++p.offers & 255) != 0 || !pollJitCompile(*p.pending)) return;
    } else if (!jitSettings().eager && !pollJitCompile(*p.pending)) {
      return;
    }
    // The unit is about to load, so the note must go for later calls to reach this hook.
    if (!p.noteFailed) {
      jitForgetChildNote(note);
      if (*note == fn) *note = nullptr;
    }
    loadFunctionUnit(p);
  }
  // Nothing compiled and nothing pending means that planning, starting or loading failed, so there
  // is nothing left to wait for.
  if (!p.compiled) {
    if (!p.pending) settleTier2(*st.vm, fn);
    return;
  }
  runFunctionUnit(p, in, fn, out, frame);
}

}  // namespace ombrix
