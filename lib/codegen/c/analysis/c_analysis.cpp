// The per-run reset of the emitter state, the whole-program refusal checks,
// the built-in variable checks and call-target resolution.
#include "codegen/c/analysis/c_analysis.hpp"

#include <algorithm>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "codegen/common/named_call_args.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/arrays/bounds_walk.hpp"
#include "frontend/arrays/int_arrays.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/lambda_callers.hpp"

namespace ombrix {

namespace {

bool hasThreadHatchBelow(const Node* n) {
  return anyNode(
      n, [](const Node* c) { return c->kind() == nkHatch && c->hatchCarrier() == "thread"; });
}

// A hatch of any carrier, or a built-in that starts one: only then can a
// value be a hatch handle, whose method calls are calls to the hatchling.
bool hasAnyHatchBelow(const Node* n) {
  return anyNode(n, [](const Node* c) {
    return c->kind() == nkHatch || (c->kind() == nkCall && c->callName().rfind("dk_hatch", 0) == 0);
  });
}

// The (function, array) pairs of arrays passed by name to user functions:
// the argument's pair in the caller's scope and the parameter's pair.
NameSet arrayArgPairs(const Node* program, const AnalysisResult& an) {
  NameSet out;
  forEachNamedCallArg(
      program, an,
      [&](const std::string& scope, const Node* call, const FuncInfo& callee, size_t i,
          const std::string& v) {
        bool param = !scope.empty() && isArrayParam(scope, v, an);
        if (!param && !isNumericGlobalArray(an, v) &&
            !(an.globals.find(v) && an.globals.find(v)->kind == vkArray))
          return;
        out.insert(fnArrKey(param ? scope : std::string(), v));
        if (i < callee.params.size() && isArrayParam(call->callName(), callee.params[i], an))
          out.insert(fnArrKey(call->callName(), callee.params[i]));
      });
  return out;
}

// Whether the program names ARGV anywhere: a run whose operands hold no
// name=value assignment can come to one only through it.
bool namesArgv(const Node* program) {
  return mentionsName(program, [](std::string_view name) { return name == "ARGV"; });
}

// Text the analyses cannot see may reach the program's scalars: -v
// assignments, and name=value operands, which the main input's walk takes.
// An integer lane would truncate such a value where the interpreter's array
// keeps it, so integer storage waits for programs free of both.
bool readsOutsideText(const CEmitCtx& ctx) {
  if (!ctx.cliAssigns.empty()) return true;
  if (cemitOperandsAssignFree() && !namesArgv(ctx.program.get())) return false;
  bool found = false;
  for (const NodeRef& it : ctx.program->items())
    if (it && it->kind() == nkRule &&
        !(it->rulePattern() && it->rulePattern()->kind() == nkPatBegin))
      found = true;
  walkPreOrder(ctx.program.get(), [&](const Node* c) {
    if (c->kind() == nkGetline && c->glMode() == gmSimple) found = true;
    return !found;
  });
  return found;
}

NameSet pairKeys(const std::vector<VarRef>& refs) {
  NameSet out;
  for (const VarRef& r : refs) out.insert(fnArrKey(r.fn, r.name));
  return out;
}

// Integer-array verdicts. Native integer storage is the dorrik dialects'
// with inference on, as the interpreter keeps it, for the global arrays the
// interpreter would make integer arrays; a -v name stays a plain variable.
void computeIntArrayVerdicts(CEmitCtx& ctx) {
  CEmitState& st = cemitState();
  Node* program = ctx.program.get();
  const AnalysisResult& an = ctx.analysis;
  std::vector<VarRef> reads = clearSafeWriteSet(program, an, false);
  std::vector<VarRef> writes = dropStrObserved(an, reads);
  st.rawReadArrays = pairKeys(reads);
  st.rawWriteArrays = pairKeys(writes);
  st.argAliasedArrays = arrayArgPairs(program, an);
  st.boundsFacts = proveBounds(program, an, true);
  std::vector<VarRef> u8;
  if (st.boundsFacts)
    for (const std::string& k : st.boundsFacts->u8Arrays) {
      size_t sep = k.find('\x1F');
      if (sep == std::string::npos) continue;
      u8.push_back(VarRef{k.substr(0, sep), k.substr(sep + 1)});
    }
  IntArrDecision decision;
  decideIntArrays(program, an, decision, writes, u8);
  st.uniformIntAliasArrays = pairKeys(decision.approved);
  st.uniformU8AliasArrays = pairKeys(decision.u8Narrow);
  st.intArrayGlobals.clear();
  if (!isDorrikFamily(st.dialect) || !cemitIntInferOn() || readsOutsideText(ctx)) return;
  for (const std::string& g : nativeIntArrayGlobals(an, writes, decision))
    st.intArrayGlobals.insert(g);
}

}  // namespace

namespace {

// The text special a store targets, or nullptr.
const char* textSpecialOf(const Node* t) {
  if (!t || t->kind() != nkVar || !textSpecialSetter(t->varName())) return nullptr;
  return t->varName().c_str();
}

// The text special that a store may leave a NUL byte in: an assignment of
// text that may hold one, or sub, gsub, getline or for-in into it. Compound
// operators store a number's text.
const char* nulSpecialStore(const Node* n) {
  switch (n->kind()) {
    case nkAssign:
      if (n->asgnOp() != aoAssign || !textMayHoldNul(n->asgnValue().get())) return nullptr;
      return textSpecialOf(n->asgnTarget().get());
    case nkCall:
      if (!n->callIsBuiltin() || (n->callName() != "sub" && n->callName() != "gsub") ||
          n->callArgs().size() != 3)
        return nullptr;
      return textSpecialOf(n->callArgs()[2].get());
    case nkGetline:
      return textSpecialOf(n->glTarget().get());
    case nkGetval:
      return textSpecialOf(n->gvTarget().get());
    case nkForIn:
      return textSpecialSetter(n->fiVar()) ? n->fiVar().c_str() : nullptr;
    default:
      return nullptr;
  }
}

// The text special (or FILENAME) a store may leave a number or an input
// text in, or nullptr.
const char* valueSpecialStore(const Node* n) {
  const Node* t = nullptr;
  switch (n->kind()) {
    case nkAssign:
      if (n->asgnOp() == aoAssign && surelyText(n->asgnValue().get())) return nullptr;
      t = n->asgnTarget().get();
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      t = n->incrTarget().get();
      break;
    case nkGetline:
      t = n->glTarget().get();
      break;
    case nkGetval:
      t = n->gvTarget().get();
      break;
    default:
      return nullptr;
  }
  if (!t || t->kind() != nkVar || textSpecialIndex(t->varName()) < 0) return nullptr;
  return t->varName().c_str();
}

}  // namespace

void cgenResetState(CEmitCtx& ctx) {
  CEmitState& st = cemitState();
  const Node* program = ctx.program.get();
  st.reactor = ctx.reactor;
  st.hasThreadHatch = hasThreadHatchBelow(program);
  st.hasAnyHatch = hasAnyHatchBelow(program);
  st.lambdaCallerBound = lambdaCallerBoundNames(program);
  st.actorNamespaces.clear();
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkNamespaceActor) continue;
    std::string path;
    for (const std::string& p : item->nsActorPath()) path += (path.empty() ? "" : ".") + p;
    st.actorNamespaces.insert(path);
  }
  st.nulSpecials.clear();
  st.valueSpecials.clear();
  st.capNarrowings.clear();
  walkPreOrder(program, [&](const Node* n) {
    if (const char* special = nulSpecialStore(n)) st.nulSpecials.insert(special);
    if (const char* special = valueSpecialStore(n)) st.valueSpecials.insert(special);
    return true;
  });
  // An escape in a -v value or an operand assignment can write a NUL byte.
  st.nativeGlobalsOff = readsOutsideText(ctx);
  for (const char* special : {"FS", "RS", "OFS", "ORS", "OFMT", "SUBSEP", "CONVFMT"})
    if (st.nativeGlobalsOff) st.nulSpecials.insert(special);
  if (ctx.fieldSep.find('\0') != std::string::npos) st.nulSpecials.insert("FS");
  st.unsetShownGlobals = globalsShowingUnset(program, ctx.analysis);
  st.unsetPassedParams.clear();
  st.unsetShownLocals =
      localsShowingUnset(program, ctx.analysis, st.unsetShownGlobals, st.unsetPassedParams);
  st.unsetIntGlobals = declaredIntsShowingUnset(program, ctx.analysis);
  // A function may run where NR or FNR keeps an operand's text: a local
  // given it keeps the text too, so it stays a value.
  st.counterTextLocals.clear();
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkFunctionDef || !it->fnBody()) continue;
    walkPreOrder(it->fnBody().get(), [&](const Node* n) {
      if (n->kind() != nkAssign || n->asgnOp() != aoAssign) return true;
      const Node* t = n->asgnTarget().get();
      const Node* v = n->asgnValue().get();
      while (v && v->kind() == nkAssign && v->asgnOp() == aoAssign) v = v->asgnValue().get();
      if (t && t->kind() == nkVar && v && v->kind() == nkVar &&
          (v->varName() == "NR" || v->varName() == "FNR"))
        st.counterTextLocals.insert(fnVarKey(it->fnName(), t->varName()));
      return true;
    });
  }
  st.refSlotIntGlobals.clear();
  st.lambdaNames.clear();
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkLambda) return true;
    for (const std::string& p : n->lamParams()) st.lambdaNames.insert(p);
    walkPreOrder(n, [&](const Node* c) {
      if (c->kind() == nkVar) st.lambdaNames.insert(c->varName());
      if (c->kind() == nkLet) st.lambdaNames.insert(c->declName());
      return true;
    });
    return false;
  });
  // A borrowed global is read where a reference reaches it, its slot.
  st.borrowedNames.clear();
  OrderedTable<const Node*> funcs;
  for (const NodeRef& it : program->items())
    if (it && it->kind() == nkFunctionDef) funcs.put(it->fnName(), it.get());
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return true;
    const Node* const* f = funcs.find(n->callName());
    if (!f) return true;
    const NodeList& args = n->callArgs();
    bool named = !n->callArgNames().empty();
    bool anyBorrow = false;
    for (size_t i = 0; i < (*f)->fnParams().size(); ++i)
      anyBorrow = anyBorrow || paramModeAt(*f, i) == pmBorrow;
    if (!anyBorrow) return true;
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i] && args[i]->kind() == nkVar && (named || paramModeAt(*f, i) == pmBorrow))
        st.borrowedNames.insert(args[i]->varName());
    return true;
  });
  st.exactKeyArrays.clear();
  walkPreOrder(program, [&](const Node* n) {
    auto exact = [](const Node* k) {
      if (k && k->kind() == nkUnary && (k->unOp() == uoNeg || k->unOp() == uoPos))
        k = k->unOperand().get();
      return k && isHugeExactInt(k);
    };
    auto note = [&](const std::string& arr, const NodeList& subs) {
      for (const NodeRef& k : subs)
        if (exact(k.get())) st.exactKeyArrays.insert(arr);
    };
    if (n->kind() == nkIndex) note(n->idxArr(), n->idxIndices());
    if (n->kind() == nkIn) note(n->inArr(), n->inIndices());
    if (n->kind() == nkDelete) note(n->delArr(), n->delIndices());
    return true;
  });
  st.mainGetline = false;
  walkPreOrder(program, [&](const Node* c) {
    if (c->kind() == nkGetline) st.mainGetline = true;
    return !st.mainGetline;
  });
  st.hasSignalRules = false;
  if (!st.reactor)
    for (const NodeRef& it : program->items())
      if (it && it->kind() == nkRule && it->rulePattern() &&
          it->rulePattern()->kind() == nkPatSignal)
        st.hasSignalRules = true;
  ctx.needsEnviron = usesEnviron(program);
  st.lambdaCounter = 0;
  st.lambdaProcSigs.clear();
  st.lambdaProcDefs.clear();
  st.closureProtos.clear();
  st.getlineScratchSlot = false;
  const std::string& path = program->srcFile;
  st.sourceName = path.empty() ? "source" : path.substr(path.rfind('/') + 1);
  computeIntArrayVerdicts(ctx);
  st.hoistedPointers.clear();
  st.pointerTempCounter = 0;
  st.dynlibExterns.clear();
  int n = 0;
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkExternDef || it->extKind() != xkDynlib) continue;
    std::string num = std::to_string(n++);
    // Loaded at the first call, as the interpreter loads it.
    if (it->extLibName().empty())
      st.dynlibExterns.put(it->extAwkName(), "(_awk_dl_fn_" + num + " != NULL ? _awk_dl_fn_" + num +
                                                 " : (_awk_dl_load_" + num + "(), _awk_dl_fn_" +
                                                 num + "))");
    else
      st.dynlibExterns.put(it->extAwkName(), "(_awk_dl_fn_" + num + " ? _awk_dl_fn_" + num +
                                                 " : _awk_dl_lazy_" + num + "())");
  }
  st.programRoot = ctx.program;
  cgenCollectDeclTypes(program);
  if (!st.reactor)
    for (const NodeRef& it : program->items())
      if (it && it->kind() == nkRule && it->ruleUseInit())
        throw CEmitUnsupported("use contained is not supported in --emit-c (no C sandbox client)");
}

bool programUsesArenas(const Node* program) {
  if (!program) return false;
  bool found = false;
  walkPreOrder(program, [&](const Node* c) {
    if (found) return false;
    if (c->kind() == nkBlock && c->blkArena()) found = true;
    return !found;
  });
  return found;
}

void cemitCheckLoopControl(const Node* n, int depth) {
  if (!n) return;
  auto each = [&](int d) { forEachChild(n, [&](const Node* c) { cemitCheckLoopControl(c, d); }); };
  switch (n->kind()) {
    case nkFunctionDef:
    case nkLambda:
      each(0);
      return;
    case nkWhile:
      cemitCheckLoopControl(n->whCond().get(), depth);
      cemitCheckLoopControl(n->whBody().get(), depth + 1);
      return;
    case nkDoWhile:
      cemitCheckLoopControl(n->dwBody().get(), depth + 1);
      cemitCheckLoopControl(n->dwCond().get(), depth);
      return;
    case nkForC:
      cemitCheckLoopControl(n->fcInit().get(), depth);
      cemitCheckLoopControl(n->fcCond().get(), depth);
      cemitCheckLoopControl(n->fcPost().get(), depth);
      cemitCheckLoopControl(n->fcBody().get(), depth + 1);
      return;
    case nkForIn:
      cemitCheckLoopControl(n->fiBody().get(), depth + 1);
      return;
    case nkBreak:
    case nkContinue:
      if (depth == 0)
        throw CEmitUnsupported(std::string(n->kind() == nkBreak ? "break" : "continue") +
                               " used outside a loop at line " + std::to_string(n->line));
      return;
    default:
      each(depth);
      return;
  }
}

void cemitCheckFuncRefValues(const Node* program) {
  walkPreOrder(program, [](const Node* c) {
    if (c->kind() == nkVar && c->varIsFuncRef())
      throw CEmitUnsupported("using a named function ('" + shownName(c->varName()) +
                             "') as a first-class value is interp-only for now; run with --interp");
    return true;
  });
}

void checkNotUnsupportedBuiltin(std::string_view name) {
  if (cemitState().dialect < dlCommon2024) return;
  if (name == "RT" || name == "FPAT" || name == "SYMTAB" || name == "FIELDWIDTHS")
    throw CEmitUnsupported("builtin variable not yet supported in --emit-c: " + std::string(name));
}

void checkNotWriteBuiltin(std::string_view name) {
  if (name == "NR" || name == "FNR" || name == "RSTART" || name == "RLENGTH" || name == "FILENAME")
    throw CEmitUnsupported("builtin variable is read-only in --emit-c: " + std::string(name));
  checkNotUnsupportedBuiltin(name);
}

namespace {

// The AWK scalars and arrays the runtime holds itself: they never get a
// slot of their own.
constexpr std::string_view specialScalarNames[] = {
    "NR",  "NF", "FNR",    "RSTART", "RLENGTH",  "FS",      "OFS",
    "ORS", "RS", "SUBSEP", "ARGC",   "FILENAME", "CONVFMT", "OFMT"};
constexpr std::string_view specialArrayNames[] = {"ARGV", "ENVIRON"};

}  // namespace

bool isSpecialScalarName(std::string_view n) {
  for (std::string_view k : specialScalarNames)
    if (n == k) return true;
  return false;
}

bool isSpecialArrayName(std::string_view n) {
  for (std::string_view k : specialArrayNames)
    if (n == k) return true;
  return false;
}

std::string privateFnSource(std::string_view name, std::string_view srcFile) {
  if (srcFile.empty()) return "";
  const std::vector<std::string>* files = cemitState().privateFuncFiles.find(name);
  if (!files) return std::string(srcFile);
  for (const std::string& f : *files)
    if (f == srcFile) return f;
  std::string other;
  int count = 0;
  for (const std::string& f : *files)
    if (f != srcFile) {
      other = f;
      ++count;
    }
  return count == 1 ? other : std::string(srcFile);
}

const Node* resolveCallTarget(std::string_view name, std::string_view srcFile,
                              const FuncDefMap& userFuncDefs) {
  std::string owner = privateFnSource(name, srcFile);
  if (!owner.empty()) {
    std::string key(name);
    key += '\x1F';
    key += owner;
    if (const NodeRef* d = cemitState().privateFuncDefs.find(key)) return d->get();
  }
  const NodeRef* d = userFuncDefs.find(name);
  return d ? d->get() : nullptr;
}

bool isArrayParam(std::string_view fn, std::string_view var, const AnalysisResult& analysis) {
  if (fn.empty()) return false;
  const FuncInfo* f = analysis.functions.find(fn);
  if (!f) return false;
  bool isParam = false;
  for (const std::string& p : f->params) isParam = isParam || p == var;
  if (!isParam) return false;
  const VarInfo* v = f->locals.find(var);
  return v && (v->kind == vkArray || v->kind == vkConflict);
}

}  // namespace ombrix
