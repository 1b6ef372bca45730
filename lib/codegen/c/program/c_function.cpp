// User functions: one C function each, boxed (value handles and a runtime
// call frame) or native (plain C numbers), with one epilogue behind
// _awk_epi that every return passes, and the prototypes that let them call
// each other in any order. Native functions that call each other in tail
// position share one C function and jump between their entries.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/loops/c_tail_group.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

namespace {

// A call statement of fn itself in tail position.
bool isSelfTailCallStmt(const Node* n, std::string_view fn) {
  const Node* c = tailCallStmtCall(n);
  return c && c->callName() == fn;
}

bool hasSelfTailReturn(const Node* s, std::string_view fn) {
  if (!s) return false;
  switch (s->kind()) {
    case nkReturn: {
      const Node* v = s->retVal().get();
      return v && v->kind() == nkCall && !v->callIsBuiltin() && v->callName() == fn;
    }
    case nkExprStmt:
      return isSelfTailCallStmt(s, fn);
    case nkIf:
      if (hasSelfTailReturn(s->ifThen().get(), fn)) return true;
      return s->ifElse() && hasSelfTailReturn(s->ifElse().get(), fn);
    case nkBlock:
      for (const NodeRef& c : s->blkStmts())
        if (hasSelfTailReturn(c.get(), fn)) return true;
      return false;
    default:
      return false;
  }
}

// Every self tail call of fn passes its parameter at `pos` on as itself.
bool selfTailCallsPassOn(const Node* fn, std::string_view name, size_t pos) {
  bool same = true;
  const std::string& p = fn->fnParams()[pos];
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    const Node* c = n->kind() == nkReturn ? n->retVal().get() : tailCallStmtCall(n);
    if (c && c->kind() == nkCall && !c->callIsBuiltin() && c->callName() == name) {
      const NodeList& args = c->callArgs();
      const Node* a = pos < args.size() ? args[pos].get() : nullptr;
      same = same && a && a->kind() == nkVar && a->varName() == p;
    }
    return same;
  });
  return same;
}

// An array parameter takes the id passed on; one that the body reads
// through a pointer loaded once on entry must stay the same array.
bool isTailLoopFunc(const std::string& name, const Node* fn, const AnalysisResult& analysis,
                    const SlotMap& localSlots, const NameSet& hoisted) {
  const StrList& params = fn->fnParams();
  if (!isNativeFunc(name) || params.empty()) return false;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    if (isArrayParam(name, p, analysis)) {
      if (hoisted.contains(p) && !selfTailCallsPassOn(fn, name, i)) return false;
      continue;
    }
    if (!isNativeNumLocal(p, name, analysis, localSlots)) return false;
  }
  return hasSelfTailReturn(fn->fnBody().get(), name);
}

// The call a `return` hands its value to, through a declared result's
// conversion (the same conversion ends the chain).
const Node* returnedCall(const Node* v) {
  if (v && v->kind() == nkCoerce) v = v->coerceExpr().get();
  return v && v->kind() == nkCall && !v->callIsBuiltin() ? v : nullptr;
}

// The user call in tail position at n: a returned one, or a call statement's.
const Node* tailPositionCall(const Node* n) {
  return n->kind() == nkReturn ? returnedCall(n->retVal().get()) : tailCallStmtCall(n);
}

// Every self tail call of fn (through a result's conversion too) passes
// its parameter at `pos` on as itself, in the same place.
bool selfTailCallsKeep(const Node* fn, std::string_view name, size_t pos) {
  const std::string& p = fn->fnParams()[pos];
  bool same = true;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    const Node* c = tailPositionCall(n);
    if (c && c->callName() == name) {
      const NodeList& args = c->callArgs();
      const Node* a = pos < args.size() ? args[pos].get() : nullptr;
      same = same && c->callArgNames().empty() && a && a->kind() == nkVar && a->varName() == p;
    }
    return same;
  });
  return same;
}

// A boxed function whose `return f(...)` calls itself keeps one frame:
// the call re-binds the parameters and jumps back to the prologue; an
// array parameter takes the id passed on. A reference parameter that every
// such call passes on as itself keeps its binding (the caller's variable,
// or the temporary a value was bound to); any other reference or struct
// parameter keeps ordinary calls.
bool isBoxedTailLoopFunc(const std::string& name, const Node* fn, const AnalysisResult& analysis,
                         bool tracing) {
  const StrList& params = fn->fnParams();
  if (isNativeFunc(name) || params.empty() || tracing) return false;
  for (size_t i = 0; i < params.size(); ++i) {
    ParamMode m = paramModeAt(fn, i);
    if (cemitState().structLocals.contains(params[i])) return false;
    if (bindsCallerVar(m) &&
        (isArrayParam(name, params[i], analysis) || !selfTailCallsKeep(fn, name, i)))
      return false;
  }
  bool found = false;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    const Node* c = tailPositionCall(n);
    found = found || (c && c->callName() == name);
    return true;
  });
  return found;
}

// Every parameter binds natively: a declared numeric one through its
// type's coercion, a declared integer or bool one by value in a C long long
// (int64 arithmetic with the interpreter's traps), and any other type (str,
// enums, structs, any, collections, Option, traits ...) holds the value it
// is given, as the interpreter's does. One stored into outside dorrik is
// held as a value (bool as its argument's truth); any other declared
// integer or bool parameter the analyses keep out of int64 stays with the
// interpreter.
void refuseUnsupportedParamTypes(const std::string& name, const Node* fn,
                                 const AnalysisResult& analysis) {
  const TypeList& types = fn->fnParamTypes();
  for (size_t i = 0; i < types.size(); ++i) {
    const TypeExpr* t = types[i].get();
    if (!t || !isIntOrBoolType(t)) continue;
    if (isIntParam(name, i, analysis) || isAwkIntParam(name, fn, i)) continue;
    throw CEmitUnsupported("typed parameters are not supported in --emit-c yet: " +
                           shownName(name));
  }
}

// Under dorrik each context takes the interpreter's form: doubles where it
// reads a number, the exact int64 with its overflow error where it takes a
// value. (Outside dorrik a declared integer parameter types no arithmetic:
// it computes in doubles, as interpreted.)
void refuseIntParamCompoundStores(const std::string& name, const Node* fn,
                                  const AnalysisResult& analysis, const SlotMap& localSlots) {
  if (!isDorrikFamily(cemitState().dialect)) return;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    // A compound store of a value that may be no integer converts it as
    // the interpreter's integer operators do, which compiled code does not
    // yet; a plain one saturates as the interpreter's store does.
    if (n->kind() == nkAssign) {
      const Node* t = n->asgnTarget().get();
      const Node* v = n->asgnValue().get();
      if (n->asgnOp() != aoAssign && t && t->kind() == nkVar &&
          isIntParamVar(name, t->varName(), analysis, localSlots) && v && cIntLiteral(v).empty() &&
          !isNativeIntExpr(v, name, analysis, localSlots))
        throw CEmitUnsupported(
            "a store of a value that may be no integer into a declared integer "
            "parameter of " +
            shownName(name) + " is interp-only for now; run with --interp");
    }
    return true;
  });
}

// True when `from` can come back to `to` through tail calls alone
// (`return g(...)`, each callee's own in turn).
bool tailCallsReach(const std::string& from, const std::string& to, const FuncDefMap& defs) {
  std::vector<std::string> work{from};
  NameSet seen;
  while (!work.empty()) {
    std::string f = std::move(work.back());
    work.pop_back();
    if (f == to) return true;
    if (seen.contains(f)) continue;
    seen.insert(f);
    const NodeRef* d = defs.find(f);
    if (!d || !*d) continue;
    walkPreOrder((*d)->fnBody().get(), [&](const Node* n) {
      if (n->kind() == nkLambda) return false;
      const Node* c = tailPositionCall(n);
      if (c && defs.contains(c->callName())) work.push_back(c->callName());
      return true;
    });
  }
  return false;
}

std::string recursiveTailCallsMessage(const std::string& name) {
  return "recursive tail calls run in constant stack only under --interp: " + shownName(name);
}

// The interpreter runs `return g(...)` in constant stack; where g can come
// back here through tail calls alone, a compiled call chain would grow the
// stack without end, but for the calls of `jumps` (the function itself when
// it loops on its self tail calls, or its tail-call group), which become
// jumps. A way back through an ordinary call grows the interpreter's stack
// as well, by one call each time round: compiled code grows by a few C
// frames, which ends in the same depth error if it never stops. A call
// statement in tail position is a tail call too; it jumps only when it
// calls the function itself and selfLoops holds.
void refuseRecursiveTailCalls(const std::string& name, const Node* fn,
                              const std::vector<std::string>& jumps, const FuncDefMap& defs,
                              bool selfLoops) {
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    if (const Node* c = tailCallStmtCall(n)) {
      if (!defs.contains(c->callName()) || (selfLoops && c->callName() == name)) return true;
      if (tailCallsReach(c->callName(), name, defs))
        throw CEmitUnsupported(recursiveTailCallsMessage(name));
      return true;
    }
    if (n->kind() != nkReturn || !n->retVal()) return true;
    const Node* v = returnedCall(n->retVal().get());
    if (!v || !defs.contains(v->callName())) return true;
    if (tailGroupIndex(jumps, v->callName()) >= 0) return true;
    if (tailCallsReach(v->callName(), name, defs))
      throw CEmitUnsupported(recursiveTailCallsMessage(name));
    return true;
  });
}

// A body that ends without `return` gives an integer or bool result's 0
// and any other declared result's unset value, which a native double
// function has no way to return.
void refuseResultWithoutReturn(const std::string& name, const Node* fn, bool native) {
  const TypeExpr* rt = fn->fnRetType().get();
  if (native && rt && !rt->name.empty() && rt->name != "str" && !isIntOrBoolType(rt)) {
    const Node* body = fn->fnBody().get();
    const Node* last = body && body->kind() == nkBlock && !body->blkStmts().empty()
                           ? body->blkStmts().back().get()
                           : body;
    if (!last || last->kind() != nkReturn)
      throw CEmitUnsupported(
          "a declared result without a final return is not supported in --emit-c yet: " +
          shownName(name));
  }
}

bool hasRefParam(const Node* fn) {
  for (size_t i = 0; i < fn->fnParams().size(); ++i)
    if (bindsCallerVar(paramModeAt(fn, i))) return true;
  return false;
}

SlotMap paramSlots(const Node* fn) {
  const StrList& params = fn->fnParams();
  SlotMap localSlots;
  // A name given twice is the first of its parameters, as the interpreter
  // binds it; a later one takes its argument and is never read.
  for (size_t i = 0; i < params.size(); ++i)
    if (!localSlots.contains(params[i])) localSlots.put(params[i], static_cast<int>(i));
  return localSlots;
}

// The group function: one entry label per member, each member's body in a
// block of its own that binds its parameters from the group's carriers, so
// that a tail call between members assigns the callee's carriers and jumps
// to its label. One stack check and one epilogue serve every member.
// A function's statements into body, in the emitter state its caller set.
void emitFunctionBody(CEmitCtx& ctx, const Node* fn, const std::string& name,
                      const SlotMap& localSlots, CLines& body, int& temps, int& nextLocal) {
  LowerCtx cx;
  cx.lines = &body;
  cx.indent = "  ";
  cx.bodyCtx = bcRecord;
  cx.tempCounter = &temps;
  cx.varSlots = &ctx.varSlots;
  cx.arrSlots = &ctx.arrSlots;
  cx.nextLocalSlot = &nextLocal;
  cx.localSlots = localSlots;
  cx.userFuncDefs = &ctx.userFuncDefs;
  cx.fnName = name;
  cx.analysis = &ctx.analysis;
  declareParamFrozenFlags(fn, cx);
  emitActionStmts(fn->fnBody().get(), cx);
}

std::string groupSignature(const CEmitCtx& ctx, const TailGroup& g) {
  const AnalysisResult& an = ctx.analysis;
  bool native = isNativeFunc(g.members.front());
  std::string s = "static ";
  s += !native ? "int " : isNativeIntFunc(g.members.front(), an) ? "long long " : "double ";
  s += g.cName + "(int _awk_tg_entry";
  for (size_t m = 0; m < g.members.size(); ++m) {
    const Node* fn = ctx.userFuncDefs.find(g.members[m])->get();
    for (size_t i = 0; i < fn->fnParams().size(); ++i)
      s += std::string(!native                           ? ", int "
                       : isIntParam(g.members[m], i, an) ? ", long long "
                                                         : ", double ") +
           tailGroupParam(int(m), i);
  }
  return s + ")";
}

// A native member's block binds its C numbers and falls off its end with
// 0; a boxed one's is entered from a call after its frame is pushed, and
// from a tail call after ombrix_call_tail renewed the frame.
std::string emitTailGroupFunction(CEmitCtx& ctx, const TailGroup& g) {
  const AnalysisResult& analysis = ctx.analysis;
  CEmitState& st = cemitState();
  const bool native = isNativeFunc(g.members.front());
  const bool nativeInt = native && isNativeIntFunc(g.members.front(), analysis);
  std::string zero = nativeInt ? "0" : "0.0";
  int temps = 0;
  std::string blocks, frameSizes;
  for (size_t m = 0; m < g.members.size(); ++m) {
    const std::string& name = g.members[m];
    const Node* fn = ctx.userFuncDefs.find(name)->get();
    const StrList& params = fn->fnParams();
    SlotMap localSlots = paramSlots(fn);
    refuseUnsupportedParamTypes(name, fn, analysis);
    refuseResultWithoutReturn(name, fn, native);
    refuseIntParamCompoundStores(name, fn, analysis, localSlots);
    NameSet reads =
        rawReadArraysOf(fn->fnBody().get(), name, analysis, localSlots, ctx.userFuncDefs);
    NameSet writes = rawWriteArraysOf(fn->fnBody().get(), name, ctx.userFuncDefs, analysis,
                                      localSlots, ctx.varSlots, ctx.arrSlots);
    // A recursion guard counts calls, which the jumps would skip; struct
    // parameters are not carried either.
    if ((!reads.empty() || !writes.empty()) && callsSelf(fn->fnBody().get(), name))
      throw CEmitUnsupported(recursiveTailCallsMessage(name));
    StateRestore structs(st.structLocals, scalarReplacedStructs(fn, name, localSlots));
    for (const std::string& p : params)
      if (st.structLocals.contains(p)) throw CEmitUnsupported(recursiveTailCallsMessage(name));
    refuseRecursiveTailCalls(name, fn, g.members, ctx.userFuncDefs, false);
    CLines body;
    int nextLocal = static_cast<int>(params.size());
    {
      StateRestore rd(st.bodyRawReads, reads);
      StateRestore wr(st.bodyRawWrites, writes);
      StateRestore nonNeg(st.nonNegVars, OrderedTable<int>{});
      StateRestore consts(st.knownConsts, OrderedTable<int64_t>{});
      StateRestore tail(st.tailCallFn, std::string());
      StateRestore tco(st.tcoActive, false);
      StateRestore group(st.tailGroup, g.members);
      // One counter for the whole group: labels are the C function's.
      emitFunctionBody(ctx, fn, name, localSlots, body, temps, nextLocal);
    }
    std::string hoisted =
        cgenHoistedArrays(name, analysis, false, reads, writes, localSlots, ctx.arrSlots);
    if (native) {
      blocks += tailGroupLabel(int(m)) + ": {\n";
      for (size_t i = 0; i < params.size(); ++i)
        blocks += std::string(isIntParam(name, i, analysis) ? "  long long _a" : "  double _a") +
                  std::to_string(i) + " = " + tailGroupParam(int(m), i) + ";\n";
      blocks += cgenNativeParamLocals(name, fn, analysis, localSlots);
      blocks += cgenScalarStructDecls(localSlots);
      blocks += hoisted;
      for (const std::string& l : body) blocks += l + "\n";
      blocks += "  __awk_natret = " + zero + ";\n  goto _awk_epi;\n}\n";
      continue;
    }
    frameSizes += (m ? ", " : "") + tailGroupSlots(int(m)) + " = " + std::to_string(nextLocal);
    std::string prologue =
        cgenBoxedParamPrologue(name, fn, static_cast<size_t>(nextLocal), analysis, localSlots);
    size_t pushed = prologue.find('\n') + 1;
    blocks += tailGroupLabel(int(m)) + "_in: OMBRIX_MAYBE_UNUSED;\n" + prologue.substr(0, pushed);
    blocks += tailGroupLabel(int(m)) + ": {\n";
    for (size_t i = 0; i < params.size(); ++i)
      blocks += "  int _a" + std::to_string(i) + " = " + tailGroupParam(int(m), i) + ";\n";
    blocks += prologue.substr(pushed);
    blocks += cgenScalarStructDecls(localSlots);
    blocks += hoisted;
    for (const std::string& l : body) blocks += l + "\n";
    blocks += isIntOrBoolType(fn->fnRetType().get()) ? "  ombrix_ret_set(ombrix_v_int(0LL));\n"
                                                     : "  ombrix_ret_set(ombrix_v_uninit());\n";
    blocks += "  goto _awk_epi;\n}\n";
  }
  std::string s = groupSignature(ctx, g) + " {\n";
  s += kStackCheck;
  if (native) {
    s += kWasmDepthEnter;
    s += std::string("  ") + (nativeInt ? "long long" : "double") + " __awk_natret = " + zero +
         ";\n";
  } else {
    s += "  enum { " + frameSizes + " };\n";
  }
  std::string entry = native ? "" : "_in";
  s += "  switch (_awk_tg_entry) {\n";
  for (size_t m = 1; m < g.members.size(); ++m)
    s += "    case " + std::to_string(m) + ": goto " + tailGroupLabel(int(m)) + entry + ";\n";
  s += "    default: break;\n  }\n";
  s += blocks;
  s += "_awk_epi: OMBRIX_MAYBE_UNUSED;\n";
  if (native) {
    s += kWasmDepthLeave;
    s += "  return __awk_natret;\n}\n";
  } else {
    s += "  ombrix_call_pop();\n  return ombrix_v_ret();\n}\n";
  }
  return s;
}

// A member's own C function enters the group at its label; the leader's
// text carries the group function.
std::string emitTailGroupMember(CEmitCtx& ctx, const TailGroup& g, const std::string& name,
                                const Node* fn) {
  std::string s = name == g.members.front() ? emitTailGroupFunction(ctx, g) + "\n" : "";
  int self = tailGroupIndex(g.members, name);
  s += cgenFuncSignature(name, fn, ctx.analysis) + " {\n  return " + g.cName + "(" +
       std::to_string(self);
  for (size_t m = 0; m < g.members.size(); ++m) {
    const Node* f = ctx.userFuncDefs.find(g.members[m])->get();
    for (size_t i = 0; i < f->fnParams().size(); ++i)
      s += int(m) == self ? ", _a" + std::to_string(i) : std::string(", 0");
  }
  return s + ");\n}\n";
}

}  // namespace

std::string cgenFuncSignature(const std::string& name, const Node* fn,
                              const AnalysisResult& analysis) {
  bool native = isNativeFunc(name);
  bool nativeInt = native && isNativeIntFunc(name, analysis);
  std::string s = analysis.inlineFuncs.contains(name) ? "static inline " : "";
  s += nativeInt ? "long long " : native ? "double " : "int ";
  s += userFuncCName(name, fn->srcFile, fn->exported());
  s += '(';
  const StrList& params = fn->fnParams();
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) s += ", ";
    std::string pos = std::to_string(i);
    if (!native || isArrayParam(name, params[i], analysis))
      s += "int _a" + pos;
    else if (isIntParam(name, i, analysis))
      s += "long long _a" + pos;
    else
      s += "double _a" + pos;
  }
  s += ')';
  return s;
}

std::string cgenEmitFunction(CEmitCtx& ctx, const std::string& name, const Node* fn) {
  if (const TailGroup* g = cgenTailGroupOf(ctx, name))
    return emitTailGroupMember(ctx, *g, name, fn);
  const AnalysisResult& analysis = ctx.analysis;
  const StrList& params = fn->fnParams();
  SlotMap localSlots = paramSlots(fn);
  bool native = isNativeFunc(name);
  bool nativeInt = native && isNativeIntFunc(name, analysis);
  refuseUnsupportedParamTypes(name, fn, analysis);
  bool intResult = isIntOrBoolType(fn->fnRetType().get());
  refuseResultWithoutReturn(name, fn, native);
  refuseIntParamCompoundStores(name, fn, analysis, localSlots);
  bool tracing = ctx.traceProbes && !ctx.reactor;
  NameSet reads = rawReadArraysOf(fn->fnBody().get(), name, analysis, localSlots, ctx.userFuncDefs);
  NameSet writes = rawWriteArraysOf(fn->fnBody().get(), name, ctx.userFuncDefs, analysis,
                                    localSlots, ctx.varSlots, ctx.arrSlots);
  bool guard = (!reads.empty() || !writes.empty()) && callsSelf(fn->fnBody().get(), name);

  CEmitState& st = cemitState();
  StateRestore structs(st.structLocals, scalarReplacedStructs(fn, name, localSlots));
  NameSet hoistedArrays = reads;
  for (const std::string& w : writes) hoistedArrays.insert(w);
  bool tailLoop = native ? isTailLoopFunc(name, fn, analysis, localSlots, hoistedArrays)
                         : !guard && isBoxedTailLoopFunc(name, fn, analysis, tracing);
  refuseRecursiveTailCalls(name, fn,
                           tailLoop ? std::vector<std::string>{name} : std::vector<std::string>{},
                           ctx.userFuncDefs, tailLoop);
  // A boxed function's self tail calls renew a frame of runtime values per
  // turn: the interpreter runs such recursion several times faster.
  if (!native && tailLoop && cemitForDefaultRun())
    throw CEmitUnsupported("a boxed function's self tail calls run faster interpreted: " +
                           shownName(name));
  if (guard) ctx.recGuardFuncs.push_back(name);
  CLines body;
  int nextLocal = static_cast<int>(params.size());
  int temps = 0;
  {
    StateRestore rd(st.bodyRawReads, reads);
    StateRestore wr(st.bodyRawWrites, writes);
    StateRestore nonNeg(st.nonNegVars, OrderedTable<int>{});
    StateRestore consts(st.knownConsts, OrderedTable<int64_t>{});
    StateRestore tail(st.tailCallFn, tailLoop ? name : std::string());
    StateRestore tco(st.tcoActive, tailLoop);
    emitFunctionBody(ctx, fn, name, localSlots, body, temps, nextLocal);
  }

  std::string file = fn->srcFile.empty() ? "<input>" : fn->srcFile;
  std::string traceArgs =
      cStrLit(shownName(name)) + ", " + cStrLit(file) + ", " + std::to_string(fn->line);
  std::string s = cgenFuncSignature(name, fn, analysis) + " {\n";
  // Recursion too deep for the stack ends as the interpreter's does, with
  // the output written.
  s += kStackCheck;
  if (tracing) s += "  ombrix_trace_func_entry(" + traceArgs + ");\n";
  if (fn->fnCapabilityScoped())
    s += "  ombrix_cap_push(" + cgenCapSet(fn->fnCapabilities()) + ");\n";
  std::string hoisted =
      cgenHoistedArrays(name, analysis, guard, reads, writes, localSlots, ctx.arrSlots);
  std::string hoistedEnd =
      cgenHoistedArraysEnd(name, analysis, guard, reads, writes, localSlots, ctx.arrSlots);
  std::string depthDown = guard ? "  --" + recDepthVar(name) + ";\n" : "";
  // Once a self call statement has looped, the result is the one of falling
  // off the end, which the later turns' returns must not replace.
  bool dropsResult = false;
  if (tailLoop)
    walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
      if (n->kind() == nkLambda) return false;
      dropsResult = dropsResult || isSelfTailCallStmt(n, name);
      return !dropsResult;
    });
  std::string dropFlag = dropsResult ? std::string("  int ") + kTailDropsResult + " = 0;\n" : "";
  auto dropCheck = [&](const std::string& fallOff) {
    return dropsResult ? std::string("  if (") + kTailDropsResult + ") " + fallOff + "\n" : "";
  };
  if (native) {
    std::string zero = nativeInt ? "0" : "0.0";
    s += kWasmDepthEnter;
    s += cgenNativeParamLocals(name, fn, analysis, localSlots);
    s += cgenScalarStructDecls(localSlots);
    s += hoisted;
    s += std::string("  ") + (nativeInt ? "long long" : "double") + " __awk_natret = " + zero +
         ";\n";
    s += dropFlag;
    // A self tail call reassigns the parameter locals and jumps back here.
    if (tailLoop) s += "_awk_tail_top:;\n";
    for (const std::string& l : body) s += l + "\n";
    s += "  __awk_natret = " + zero + ";\n";
    s += "_awk_epi: OMBRIX_MAYBE_UNUSED;\n" + dropCheck("__awk_natret = " + zero + ";") + depthDown;
    s += kWasmDepthLeave;
    if (fn->fnCapabilityScoped()) s += "  ombrix_cap_pop();\n";
    if (tracing) s += "  ombrix_trace_func_return(" + traceArgs + ");\n";
    s += "  return __awk_natret;\n}\n" + hoistedEnd;
    return s;
  }
  // One frame slot per parameter, and one per let the body declares.
  const bool bindRefsOnce = tailLoop && hasRefParam(fn);
  std::string prologue = cgenBoxedParamPrologue(name, fn, static_cast<size_t>(nextLocal), analysis,
                                                localSlots, bindRefsOnce);
  if (tailLoop) {
    // A self tail call renews the frame (ombrix_call_tail) and comes back
    // here to bind the new arguments.
    size_t pushed = prologue.find('\n') + 1;
    prologue.insert(
        pushed, "  enum { __awk_nslots = " + std::to_string(nextLocal) + " };\n_awk_tail_top:;\n");
    if (bindRefsOnce) prologue = "  int __awk_tail_turn = 0;\n" + prologue;
    prologue = dropFlag + prologue;
  }
  s += prologue;
  s += cgenScalarStructDecls(localSlots);
  s += hoisted;
  for (const std::string& l : body) s += l + "\n";
  const TypeExpr* rt = fn->fnRetType().get();
  // A u64 result, like an integer one, is 0 when the body gives none.
  bool u64Result = rt && rt->params.empty() && (rt->name == "u64" || rt->name == "uint");
  std::string fallOff = intResult || u64Result ? "ombrix_ret_set(ombrix_v_int(0LL));"
                                               : "ombrix_ret_set(ombrix_v_uninit());";
  s += "  " + fallOff + "\n";
  s += "_awk_epi: OMBRIX_MAYBE_UNUSED;\n" + dropCheck(fallOff) + depthDown;
  if (fn->fnCapabilityScoped()) s += "  ombrix_cap_pop();\n";
  if (tracing) s += "  ombrix_trace_func_return(" + traceArgs + ");\n";
  s += "  ombrix_call_pop();\n";
  s += "  return ombrix_v_ret();\n}\n" + hoistedEnd;
  return s;
}

std::string cgenPrototypes(const CEmitCtx& ctx) {
  std::string s;
  for (const TailGroup& g : ctx.tailGroups) s += groupSignature(ctx, g) + ";\n";
  for (const auto& [name, fn] : ctx.funcDefOrder)
    s += cgenFuncSignature(name, fn.get(), ctx.analysis) + ";\n";
  for (const std::string& l : cemitState().closureProtos) s += l + "\n";
  if (!s.empty()) s += "\n";
  return s;
}

}  // namespace ombrix
