// User functions: one Nim procedure each, declared ahead so that any may
// call any. Scalars arrive by value (the body works on its own copy),
// arrays by reference; a parameter the caller left out is the
// uninitialised value or a fresh array; every procedure answers a boxed
// value, uninitialised when the body falls off its end.
#include <algorithm>
#include <cmath>

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_hoist.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_structs.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/graph_parts.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

namespace {

// The function's parameters, bound for the time its body is lowered.
class FunctionScope {
 public:
  FunctionScope(CodegenCtx& ctx, const std::string& name) : ctx_(ctx) {
    ctx_.curFunc = name;
    ctx_.curRetIntType.clear();
    ctx_.fnLocals.clear();
    ctx_.fnParamOrder.clear();
    ctx_.tailLabel.clear();
    ctx_.tailDropFlag.clear();
    ctx_.tailDropResult.clear();
    ctx_.curTailGroup = -1;
  }
  ~FunctionScope() {
    ctx_.curFunc.clear();
    ctx_.curRetIntType.clear();
    ctx_.fnLocals.clear();
    ctx_.fnParamOrder.clear();
    ctx_.tailLabel.clear();
    ctx_.tailDropFlag.clear();
    ctx_.tailDropResult.clear();
    ctx_.curTailGroup = -1;
  }
  FunctionScope(const FunctionScope&) = delete;
  FunctionScope& operator=(const FunctionScope&) = delete;

 private:
  CodegenCtx& ctx_;
};

// Recursion goes as deep as the interpreter's (a big stack), not bounded by
// the checked build's call-depth count: the procedures carry no stack trace.
const char* const kNoTracePush = "{.push stackTrace: off.}";
const char* const kNoTracePop = "{.pop.}";

std::vector<const Node*> functionsOf(const Node* program) {
  std::vector<const Node*> fns;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef) fns.push_back(item.get());
  return fns;
}

// A declared parameter type this back end binds: the integer widths below
// 64 bits and int/i64 (converted on entry), the other numeric types (the
// argument's number under the type), str, and every type that is no scalar
// (a struct, Option, Result, collection, bytes or generic parameter), whose
// argument binds as it is, and bool (an int64 local holding the argument's
// truth).
bool isBoundParamType(const TypeExpr* t) {
  if (!t->params.empty() || !isScalarTypeName(t->name)) return true;
  return isHeldIntTypeName(t->name) || isNumericType(t) || t->name == "str" || t->name == "bool";
}

// The parameter converts its argument on entry (a numeric type, or bool,
// which takes its truth).
bool convertsArgument(const TypeExpr* t) {
  return t->params.empty() && (isHeldIntTypeName(t->name) || isNumericType(t) || t->name == "bool");
}

bool isDeclaredIntParam(const Node* fn, size_t i) {
  const BoolList& ip = fn->fnIntParams();
  return fn->fnHasIntParams() && i < ip.size() && ip[i];
}

const TypeExpr* paramTypeAt(const Node* fn, size_t i) {
  const TypeList& types = fn->fnParamTypes();
  return i < types.size() ? types[i].get() : nullptr;
}

bool isElementTypedCollection(const TypeExpr* t) {
  return !t->params.empty() && (t->name == "List" || t->name == "Dict" || t->name == "Set");
}

void checkSupported(const Node* fn) {
  for (size_t i = 0; i < fn->fnParams().size(); ++i) {
    const TypeExpr* t = paramTypeAt(fn, i);
    if (t && !isBoundParamType(t)) refuseNode(fn, "a typed parameter");
    // An integer parameter the analyses typed without a declaration.
    if (isDeclaredIntParam(fn, i) && (!t || !(isHeldIntTypeName(t->name) || t->name == "bool")))
      refuseNode(fn, "a declared int64 parameter");
  }
  const auto& modes = fn->fnParamModes();
  for (size_t i = 0; i < modes.size(); ++i) {
    // An inout, alias or borrow parameter is the caller's boxed variable itself.
    // A collection type binds what it is given as it is: nothing converts.
    const TypeExpr* t = paramTypeAt(fn, i);
    if (bindsCallerVar(modes[i]) && t && !isElementTypedCollection(t))
      refuseNode(fn, modes[i] == pmInout ? "a typed inout parameter"
                                         : "a typed alias or borrow parameter");
  }
  // Integer results convert; every other type takes what is returned, as
  // the interpreter's calls do. u64 and its kin have no int64 form here.
  if (const TypeExpr* rt = fn->fnRetType().get())
    if (rt->params.empty() && isScalarTypeName(rt->name) && !isHeldIntTypeName(rt->name) &&
        !isNumericType(rt) && rt->name != "str" && rt->name != "bool")
      refuseNode(fn, "a declared return type");
  // A name given twice binds its first parameter; a later one takes its
  // argument and is never read, so it may be no more than a plain scalar.
  const StrList& ps = fn->fnParams();
  for (size_t i = 0; i < ps.size(); ++i)
    for (size_t j = i + 1; j < ps.size(); ++j)
      if (ps[i] == ps[j] && (paramTypeAt(fn, i) || paramTypeAt(fn, j) ||
                             (i < modes.size() && modes[i] != pmDefault) ||
                             (j < modes.size() && modes[j] != pmDefault)))
        refuseNode(fn, "a typed or moded parameter named twice");
}

// The body freezes the name (a `freeze` of it or a frozen let of it).
bool freezesName(const Node* body, const std::string& name) {
  bool found = false;
  walkPreOrder(body, [&](const Node* n) {
    found = (n->kind() == nkFreeze && n->freezeTarget() && n->freezeTarget()->kind() == nkVar &&
             n->freezeTarget()->varName() == name) ||
            (n->kind() == nkLet && n->declFrozen() && n->declName() == name);
    return !found;
  });
  return found;
}

// A later parameter of a name an earlier one has.
bool repeatsParam(const Node* fn, size_t i) {
  const StrList& ps = fn->fnParams();
  for (size_t j = 0; j < i; ++j)
    if (ps[j] == ps[i]) return true;
  return false;
}

bool hasRepeatedParam(const Node* fn) {
  for (size_t i = 0; i < fn->fnParams().size(); ++i)
    if (repeatsParam(fn, i)) return true;
  return false;
}

ParamMode paramModeAt(const Node* fn, size_t i) {
  const auto& modes = fn->fnParamModes();
  return i < modes.size() ? modes[i] : pmDefault;
}

// A parameter bound to the caller's variable (a Nim `var` parameter),
// which a tail call cannot rebind.
bool hasInoutParam(const Node* fn) {
  for (ParamMode m : fn->fnParamModes())
    if (bindsCallerVar(m)) return true;
  return false;
}

bool paramIsArray(const CodegenCtx& ctx, const std::string& fn, const std::string& p) {
  const FuncInfo* fi = ctx.analysis.functions.find(fn);
  if (!fi) return false;
  const VarInfo* v = fi->locals.find(p);
  return v && v->kind == vkArray;
}

// "proc fn_f(p_a: AwkValue, l_b: AwkArray): AwkValue"; binds the parameters.
// A self tail call rebinds the locals to values of the next pass: each must
// own what it holds, which a plain copy of the parameter need not (the
// compiler may make it a borrowed cursor, left dangling by the rebinding).
// With `slot` given, the locals take their values from the tail group's
// slots (`slot` and the position) instead of the procedure's parameters.
std::string signature(CodegenCtx& ctx, const Node* fn, bool rebound,
                      std::vector<std::string>& copies, const std::string& slot = "") {
  const std::string& name = fn->fnName();
  std::string owner = "f\x1f" + name;
  std::string sig = "proc " + functionIdent(ctx, name) + "(";
  bool first = true;
  const StrList& params = fn->fnParams();
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    if (repeatsParam(fn, i)) {
      // Its argument is taken (and evaluated) and never read.
      if (paramIsArray(ctx, name, p)) refuseNode(fn, "an array parameter named twice");
      sig += std::string(first ? "" : ", ") +
             uniqueNimIdent(ctx, owner, "\x1erep" + std::to_string(i) + p, "p_" + p + "Again") +
             ": AwkValue";
      first = false;
      continue;
    }
    bool isArr = paramIsArray(ctx, name, p);
    std::string local = uniqueNimIdent(ctx, owner, p, "l_" + p);
    std::string in = slot.empty() ? uniqueNimIdent(ctx, owner, "\x1ein" + p, "p_" + p)
                                  : slot + std::to_string(i);
    if (!first) sig += ", ";
    first = false;
    const ParamMode mode = paramModeAt(fn, i);
    // A borrowed array is the caller's, as every array parameter is.
    if (bindsCallerVar(mode) && !(mode == pmBorrow && isArr)) {
      // The caller's variable itself: every store shows there at once (a
      // borrow only reads it, seeing what the call changes in it).
      if (isArr) refuseNode(fn, "an inout or alias array parameter");
      sig += in + ": var AwkValue";
      if (ctx.inoutFlags) {
        // The caller's flag: a freeze here freezes its variable, and a
        // store here checks what froze it there.
        sig += ", " + frozenFlagOf(in) + ": var bool";
      } else if (ctx.frozenVars.contains(p)) {
        // Frozen here, the caller's variable would be frozen with it; a
        // freeze of the name elsewhere names another variable, and no
        // frozen variable is passed so: the flag stays down.
        if (freezesName(fn->fnBody().get(), p)) refuseNode(fn, "a frozen inout parameter");
        copies.push_back(frozenFlagDecl(in));
      }
      // Stores through an alias reach the collection the caller holds.
      if (mode == pmAlias) copies.push_back("cowAliasValue(" + in + ")");
      NimLocal ref;
      ref.ident = in;
      if (ctx.refWidthParams.contains({name, i})) {
        ref.refWidth = uniqueNimIdent(ctx, owner, "\x1ewidth" + p, "p_" + p + "Width");
        sig += ", " + ref.refWidth + ": int";
      }
      ctx.fnLocals[p] = ref;
      ctx.fnParamOrder.push_back(p);
      continue;
    }
    NimLocal l;
    l.ident = local;
    l.isArray = isArr;
    l.intArray = isArr && intArrayParamHeld(ctx, name, p);
    l.numArray = isArr && !l.intArray && numArrayParamHeld(ctx, name, p);
    if (const TypeExpr* t = paramTypeAt(fn, i); t && !isArr) {
      if (isDeclaredIntParam(fn, i))
        l.intType = t->name == "int" ? "i64" : heldIntWidthName(t->name);
      else if (convertsArgument(t))
        l.boundType = t->name;
    }
    // The caller hands a native signature's declared integer or bool
    // parameter its int64 and its declared float parameter its float64,
    // each converted as the parameter would; a float signature's parameter
    // its number.
    const std::string native =
        slot.empty() && !isArr && ctx.nativeSigFuncs.contains(name) ? nativeParamType(fn, i) : "";
    const bool nativeFloat = isNativeFloatTypeName(native);
    const bool nativeInt = !native.empty() && !nativeFloat;
    l.isFloat = !isArr && slot.empty() && ctx.floatSigFuncs.contains(name);
    sig += in + (nativeInt                  ? ": int64"
                 : nativeFloat || l.isFloat ? ": float64"
                 : l.intArray               ? ": AwkIntArray"
                 : l.numArray               ? ": AwkNumArray"
                 : isArr                    ? ": AwkArray"
                                            : ": AwkValue");
    if (nativeInt && !l.intType.empty()) {
      copies.push_back("var " + local + ": int64 = " + in);
    } else if (nativeInt) {
      // Outside dorrik the local is a plain variable holding that integer.
      copies.push_back("var " + local + " = newAwkValue(" + in + ")");
    } else if (nativeFloat) {
      copies.push_back("var " + local + " = newAwkValue(" +
                       (native == "f32" ? "awkCoerce(\"f32\", " + in + ")" : in) + ")");
    } else if (l.isFloat) {
      copies.push_back("var " + local + ": float64 = " + in);
    } else if (!l.intType.empty()) {
      copies.push_back("var " + local + ": int64 = " + paramBindText(l, in));
    } else if (!l.boundType.empty()) {
      copies.push_back("var " + local + " = " + paramBindText(l, in));
    } else if (mode == pmCopy && !isArr) {
      // The copy is then bound as a by-value parameter is, so a value
      // mutation sees it shared, as the interpreter's read of it does.
      std::string copy =
          "awkIntentCopy(" + in + ", " + (bindsCollections(ctx) ? "true" : "false") + ")";
      if (bindsCollections(ctx)) copy = "cowShareValue(" + copy + ")";
      copies.push_back("var " + local + " = " + copy);
    } else {
      std::string bound = rebound ? "ombrixOwn(" + in + ")" : in;
      // A collection passed by value is shared copy-on-write, as a variable
      // store binds it.
      if (!isArr && bindsCollections(ctx)) bound = "cowShareValue(" + bound + ")";
      copies.push_back("var " + local + " = " + bound);
    }
    if (!isArr && ctx.frozenVars.contains(p)) copies.push_back(frozenFlagDecl(local));
    ctx.fnLocals[p] = l;
    ctx.fnParamOrder.push_back(p);
  }
  if (ctx.voidFuncs.contains(name)) return sig + ")";
  if (slot.empty() && ctx.nativeResultFuncs.contains(name))
    sig += "): int64";
  else if (slot.empty() && ctx.floatSigFuncs.contains(name))
    sig += "): float64";
  else
    sig += "): AwkValue";
  if (ctx.analysis.inlineFuncs.contains(name)) sig += " {.inline.}";
  return sig;
}

}  // namespace

std::string paramBindText(const NimLocal& p, const std::string& boxed) {
  const std::string& t = !p.intType.empty() ? p.intType : p.boundType;
  if (t == "bool") {
    // The argument's truth: 1 or 0.
    std::string v = "(if toAwkBool(" + boxed + "): 1'i64 else: 0'i64)";
    return p.intType.empty() ? "newAwkValue(" + v + ")" : v;
  }
  if (isHeldIntTypeName(t)) {
    // The argument's integer: digits exactly (past int64 their unsigned
    // bits), a number truncated, narrower widths wrapped; a number past
    // int64 saturates before a narrower width wraps it, as interpreted.
    std::string v = "ombrixIntFromValue(" + boxed + ", " + std::to_string(intWidthCode(t)) +
                    ", 1, \"source\", 0)";
    return p.intType.empty() ? "newAwkValue(" + v + ")" : v;
  }
  if (t == "float" || t == "f64") return "newAwkValue(toNum(" + boxed + "))";
  if (t == "u64" || t == "uint") return "ombrixCoerceU64V(" + boxed + ")";
  if (!t.empty()) return "newAwkValue(awkCoerce(" + nimStrLit(t) + ", toNum(" + boxed + ")))";
  return boxed;
}

bool isNativeFloatTypeName(const std::string& t) {
  return t == "float" || t == "f64" || t == "f32";
}

std::string nativeParamType(const Node* def, size_t i) {
  const TypeExpr* t = paramTypeAt(def, i);
  if (!t || !t->params.empty() || paramModeAt(def, i) != pmDefault) return "";
  if (isNativeFloatTypeName(t->name)) return t->name;
  if (!isHeldIntTypeName(t->name) && t->name != "bool") return "";
  // A call that leaves one out passes its zero, as the interpreter binds it.
  return t->name == "int" ? "i64" : heldIntWidthName(t->name);
}

std::string nativeArgType(const CodegenCtx& ctx, const std::string& fn, size_t i) {
  if (!ctx.nativeSigFuncs.contains(fn)) return "";
  auto it = ctx.fnDefs.find(fn);
  if (it == ctx.fnDefs.end()) return "";
  const Node* def = it->second;
  if (i >= def->fnParams().size() || paramIsArray(ctx, fn, def->fnParams()[i])) return "";
  return nativeParamType(def, i);
}

std::vector<int64_t> argBinding(const Node* call, const StrList& params) {
  const StrList& names = call->callArgNames();
  const size_t argc = call->callArgs().size();
  std::vector<int64_t> argOf(params.size(), -1);
  size_t nextPos = 0;
  for (size_t i = 0; i < argc; ++i) {
    const std::string& nm = i < names.size() ? names[i] : std::string();
    if (nm.empty()) {
      while (nextPos < params.size() && argOf[nextPos] >= 0) ++nextPos;
      if (nextPos < params.size()) argOf[nextPos++] = int64_t(i);
      continue;
    }
    size_t p = 0;
    while (p < params.size() && params[p] != nm) ++p;
    // The checks reject both; a call that reaches here anyway says which.
    if (p == params.size())
      throw CodegenError("call to '" + shownName(call->callName()) +
                         "': call has no parameter named '" + nm + "'");
    if (argOf[p] >= 0)
      throw CodegenError("call to '" + shownName(call->callName()) + "': parameter '" + nm +
                         "' is bound more than once");
    argOf[p] = int64_t(i);
  }
  return argOf;
}

std::string leftOutValue(CodegenCtx& ctx, const std::string& name, size_t i) {
  auto it = ctx.fnDefs.find(name);
  return it != ctx.fnDefs.end() && ctx.leftOutColls.bindsEmptyDict(it->second, i, ctx.analysis)
             ? "awkDictLit(newSeq[AwkValue](), newSeq[AwkValue]())"
             : "ombrixUninit()";
}

bool paramTypeDeclared(const CodegenCtx& ctx, const std::string& fn, size_t i) {
  auto it = ctx.typedParams.find(fn);
  return it != ctx.typedParams.end() && i < it->second.size() && it->second[i];
}

bool isSelfTailCall(const CodegenCtx& ctx, const Node* ret) {
  const Node* v = ret ? ret->retVal().get() : nullptr;
  return v && v->kind() == nkCall && !v->callIsBuiltin() && v->nsPath().empty() &&
         v->callName() == ctx.curFunc && v->callArgs().size() <= ctx.fnParamOrder.size();
}

namespace {

bool callsItselfLast(const Node* fn) {
  bool found = false;
  const std::string& name = fn->fnName();
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkReturn && n->retVal() && n->retVal()->kind() == nkCall &&
        !n->retVal()->callIsBuiltin() && n->retVal()->callName() == name &&
        n->retVal()->callArgs().size() <= fn->fnParams().size())
      found = true;
    return !found;
  });
  return found;
}

// A self call statement in tail position, with no more arguments than
// parameters: the body loops on it.
bool loopsOnSelfCallStmt(const Node* fn) {
  bool found = false;
  const std::string& name = fn->fnName();
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    if (const Node* c = tailCallStmtCall(n))
      found = found || (c->nsPath().empty() && c->callName() == name &&
                        c->callArgs().size() <= fn->fnParams().size());
    return !found;
  });
  return found;
}

// A return of the function's own body (not a lambda's) gives a value.
bool returnsValue(const Node* fn) {
  bool valued = false;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    if (n->kind() == nkReturn && n->retVal()) valued = true;
    return !valued;
  });
  return valued;
}

// The call a `return` hands its value to when that call may be a jump: a
// plain call of a user function with no more arguments than parameters.
const Node* jumpableCall(const CodegenCtx& ctx, const Node* ret) {
  const Node* v = ret ? ret->retVal().get() : nullptr;
  if (!v || v->kind() != nkCall || v->callIsBuiltin() || !v->nsPath().empty()) return nullptr;
  const FuncInfo* fi = ctx.analysis.functions.find(v->callName());
  return fi && !fi->isExtern && v->callArgs().size() <= fi->params.size() ? v : nullptr;
}

// Per function, the functions its `return`s hand their values to by a
// jumpable call (lambdas are procedures of their own; a return inside an
// arena block leaves the region first, so it stays a call).
std::vector<std::vector<size_t>> tailEdges(const CodegenCtx& ctx,
                                           const std::vector<const Node*>& fns,
                                           const std::map<std::string, size_t>& index) {
  std::vector<std::vector<size_t>> out(fns.size());
  for (size_t f = 0; f < fns.size(); ++f) {
    if (!fns[f]->fnBody()) continue;
    walkPreOrder(fns[f]->fnBody().get(), [&](const Node* n) {
      if (n->kind() == nkLambda || (n->kind() == nkBlock && n->blkArena())) return false;
      if (n->kind() == nkReturn)
        if (const Node* c = jumpableCall(ctx, n))
          if (auto it = index.find(c->callName()); it != index.end()) out[f].push_back(it->second);
      return true;
    });
  }
  return out;
}

// One procedure holds the members when each takes its arguments by value
// (no array, inout or repeated parameter), runs under no capability scope
// and declares the same result: a jump then skips nothing a call would do.
// Under the trace switch every call reports itself, so none is a jump.
bool groupHoldable(const CodegenCtx& ctx, const std::vector<const Node*>& fns) {
  if (ctx.traceProbes) return false;
  const std::string result = typeExprText(fns.front()->fnRetType().get());
  for (const Node* fn : fns) {
    const std::string& name = fn->fnName();
    if (fn->fnCapabilityScoped() || ctx.voidFuncs.contains(name) || hasRepeatedParam(fn) ||
        typeExprText(fn->fnRetType().get()) != result)
      return false;
    for (size_t i = 0; i < fn->fnParams().size(); ++i) {
      const ParamMode m = paramModeAt(fn, i);
      if (paramIsArray(ctx, name, fn->fnParams()[i]) || (m != pmDefault && m != pmCopy))
        return false;
    }
  }
  return true;
}

void findTailGroups(CodegenCtx& ctx, const std::vector<const Node*>& fns) {
  std::map<std::string, size_t> index;
  for (size_t f = 0; f < fns.size(); ++f)
    if (fns[f]->fnBody()) index.emplace(fns[f]->fnName(), f);
  for (const std::vector<size_t>& comp : stronglyConnectedParts(tailEdges(ctx, fns, index))) {
    if (comp.size() < 2) continue;
    std::vector<const Node*> members;
    for (size_t f : comp) members.push_back(fns[f]);
    if (!groupHoldable(ctx, members)) continue;
    CodegenCtx::TailGroup g;
    const std::string n = std::to_string(ctx.tailGroups.size() + 1);
    g.ident = uniqueNimIdent(ctx, "g", "\x1etailgroup" + n, "ombrixTailGroup" + n);
    for (const Node* fn : members) {
      ctx.tailGroupOf[fn->fnName()] = ctx.tailGroups.size();
      g.members.push_back(fn->fnName());
      g.slots = std::max(g.slots, fn->fnParams().size());
    }
    ctx.tailGroups.push_back(std::move(g));
  }
}

std::string groupSignature(const CodegenCtx::TailGroup& g) {
  std::string sig = "proc " + g.ident + "(ombrixEntry: int";
  for (size_t k = 0; k < g.slots; ++k) sig += ", ombrixP" + std::to_string(k) + ": AwkValue";
  return sig + "): AwkValue";
}

}  // namespace

int64_t groupTailTarget(const CodegenCtx& ctx, const Node* ret) {
  if (ctx.curTailGroup < 0 || ctx.arenaDepth > 0) return -1;
  const Node* c = jumpableCall(ctx, ret);
  if (!c) return -1;
  auto it = ctx.tailGroupOf.find(c->callName());
  if (it == ctx.tailGroupOf.end() || int64_t(it->second) != ctx.curTailGroup) return -1;
  const auto& members = ctx.tailGroups[it->second].members;
  return int64_t(std::find(members.begin(), members.end(), c->callName()) - members.begin());
}

bool hasSelfTailCall(const Node* n, const std::string& name, bool inTail) {
  if (!n) return false;
  auto selfCall = [&](const Node* c) {
    return c && c->kind() == nkCall && !c->callIsBuiltin() && c->callName() == name;
  };
  switch (n->kind()) {
    case nkBlock: {
      if (n->blkArena()) return false;
      const NodeList& stmts = n->blkStmts();
      for (size_t i = 0; i < stmts.size(); ++i) {
        const Node* st = stmts[i].get();
        const bool ends = alwaysTerminates(st);
        if (hasSelfTailCall(st, name, inTail && (i + 1 == stmts.size() || ends))) return true;
        if (ends) return false;
      }
      return false;
    }
    case nkExprStmt:
      return inTail && selfCall(n->esExpr().get());
    case nkReturn:
      return inTail && selfCall(n->retVal().get());
    case nkIf:
      return hasSelfTailCall(n->ifThen().get(), name, inTail) ||
             hasSelfTailCall(n->ifElse().get(), name, inTail);
    default:
      return false;
  }
}

std::set<std::string> findVoidFuncs(const Node* program, const CodegenCtx& ctx) {
  std::set<std::string> cands;
  if (!program) return cands;
  const AnalysisResult& a = ctx.analysis;
  for (const NodeRef& item : program->items()) {
    const Node* fn = item.get();
    if (fn->kind() != nkFunctionDef || !fn->fnBody()) continue;
    const std::string& name = fn->fnName();
    if (name.rfind("__", 0) == 0) continue;
    const FuncInfo* fi = a.functions.find(name);
    if (!fi || fi->isExtern || fi->exported || fn->fnRetType()) continue;
    if (isPureFunc(a, name) || a.intFuncs.contains(name) || a.inferredIntFuncs.contains(name))
      continue;
    if (!fn->fnLocalIntents().empty()) continue;
    bool plainParams = true;
    for (ParamMode m : fn->fnParamModes()) plainParams = plainParams && m == pmDefault;
    if (!plainParams || hasSelfTailCall(fn->fnBody().get(), name, true)) continue;
    bool valued = false;
    walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
      if (n->kind() == nkReturn && n->retVal()) valued = true;
      return !valued;
    });
    if (!valued) cands.insert(name);
  }
  if (cands.empty()) return cands;
  // Every use of a candidate that is not a whole statement with positional
  // arguments makes it valued; a lambda, a dynamic call or a hatch may use
  // any function as a value.
  bool opaque = false;
  std::set<std::string> bad;
  auto walk = [&](auto& self, const Node* n) -> void {
    if (!n || opaque) return;
    switch (n->kind()) {
      case nkLambda:
      case nkInvoke:
      case nkHatch:
        opaque = true;
        return;
      case nkExprStmt: {
        const Node* c = n->esExpr().get();
        if (c && c->kind() == nkCall && !c->callIsBuiltin() && cands.contains(c->callName())) {
          if (!c->callArgNames().empty()) bad.insert(c->callName());
          for (const NodeRef& arg : c->callArgs()) self(self, arg.get());
          return;
        }
        break;
      }
      case nkCall:
        if (!n->callIsBuiltin() && cands.contains(n->callName())) bad.insert(n->callName());
        break;
      case nkVar:
        if (cands.contains(n->varName())) bad.insert(n->varName());
        break;
      default:
        break;
    }
    forEachChild(n, [&](const Node* c) { self(self, c); });
  };
  for (const NodeRef& item : program->items()) walk(walk, item.get());
  if (opaque) return {};
  for (const std::string& b : bad) cands.erase(b);
  return cands;
}

namespace {

std::string stringList(const std::vector<std::string>& items) {
  if (items.empty()) return "newSeq[string]()";
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + nimStrLit(items[i]);
  return s + "]";
}

// A narrowed grant names directories or variables registered in the
// generating process: the program registers the grant as written again,
// at its start, so relative directories are taken from where it runs.
void declareGrant(CodegenCtx& ctx, const Node* at, uint32_t caps, Lines& out) {
  if ((caps & ~capBitsMask) == 0 || ctx.grantIdents.contains(caps)) return;
  CapabilityNarrowing n;
  if (!capabilityNarrowingWritten(caps >> capNarrowingShift, n))
    refuseNode(at, "a function under a narrowed capability grant");
  std::string id = "ombrixGrant" + std::to_string(ctx.grantIdents.size() + 1);
  ctx.grantIdents[caps] = id;
  out.push_back("let " + id + " = capabilityNarrow(" + std::to_string(caps & capBitsMask) +
                "'u32, " + (n.envNarrowed ? "true" : "false") + ", " + stringList(n.envNames) +
                ", " + (n.dirsNarrowed ? "true" : "false") + ", " + stringList(n.dirs) + ")");
}

}  // namespace

std::string grantMaskText(CodegenCtx& ctx, const Node* at, uint32_t caps) {
  if ((caps & ~capBitsMask) == 0) return std::to_string(caps) + "'u32";
  auto it = ctx.grantIdents.find(caps);
  if (it == ctx.grantIdents.end()) refuseNode(at, "a function under a narrowed capability grant");
  return it->second;
}

// The functions whose declared integers cross the call as int64: plain
// parameters only, called only by name, no tail loop or group, no grant.
void collectNativeSigFuncs(CodegenCtx& ctx, const Node* program) {
  if (containsNodeKind(program, {nkHatch, nkInvoke}) || ctx.traceProbes) return;
  std::set<std::string> asValues;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkVar && n->varIsFuncRef()) asValues.insert(n->varName());
    return true;
  });
  std::map<std::string, int> defs;
  for (const Node* fn : functionsOf(program)) ++defs[fn->fnName()];
  for (const Node* fn : functionsOf(program)) {
    const std::string& name = fn->fnName();
    if (defs[name] != 1 || name.rfind("__", 0) == 0 || asValues.contains(name) ||
        ctx.tailGroupOf.contains(name) || ctx.structDefs.contains(name) ||
        ctx.voidFuncs.contains(name) || fn->fnCapabilityScoped() || !fn->fnLocalIntents().empty() ||
        hasRepeatedParam(fn) || callsItselfLast(fn) || ctx.u64ResultFits.contains(name))
      continue;
    const FuncInfo* fi = ctx.analysis.functions.find(name);
    if (!fi || fi->isExtern || fi->exported) continue;
    // Dorrik's declared integer result is the int64 itself (bool's stays a
    // value); elsewhere a result keeps its value's form.
    const TypeExpr* rt = fn->fnRetType().get();
    const bool intResult =
        ctx.dialect == dlDorrik && !retIntType(fn).empty() && !(rt && rt->name == "bool");
    bool plain = true, natives = intResult;
    for (size_t i = 0; i < fn->fnParams().size(); ++i) {
      plain =
          plain && paramModeAt(fn, i) == pmDefault && !ctx.frozenVars.contains(fn->fnParams()[i]);
      if (!nativeParamType(fn, i).empty() && !paramIsArray(ctx, name, fn->fnParams()[i]))
        natives = true;
    }
    if (!plain || !natives) continue;
    ctx.nativeSigFuncs.insert(name);
    if (intResult) ctx.nativeResultFuncs.insert(name);
  }
}

namespace {

// Whether the value of e may be a read of NR or FNR that keeps text.
bool mayGiveKeptCounter(const CodegenCtx& ctx, const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkVar:
      return ctx.keptCounters.contains(e->varName());
    case nkTernary:
      return mayGiveKeptCounter(ctx, e->ternThen().get()) ||
             mayGiveKeptCounter(ctx, e->ternElse().get());
    case nkAssign:
      return e->asgnOp() == aoAssign && mayGiveKeptCounter(ctx, e->asgnValue().get());
    default:
      return false;
  }
}

}  // namespace

namespace {

// A declared type whose values a float64 may not hold whole: the integer
// widths (int64 past 2^53, u64 past it too).
bool heldPastFloat(const TypeExpr* t) {
  return t && isNumericType(t) && t->name != "f64" && t->name != "float" && t->name != "f32";
}

// The names declared with such a type anywhere: lets, typed globals and
// parameters.
std::set<std::string> wideDeclaredNames(const Node* program) {
  std::set<std::string> names;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkLet && heldPastFloat(n->declType().get())) names.insert(n->declName());
    if (n->kind() == nkAssign && heldPastFloat(n->asgnDeclType().get()) && n->asgnTarget() &&
        n->asgnTarget()->kind() == nkVar)
      names.insert(n->asgnTarget()->varName());
    return true;
  });
  for (const Node* fn : functionsOf(program))
    for (size_t i = 0; i < fn->fnParams().size(); ++i)
      if (heldPastFloat(paramTypeAt(fn, i))) names.insert(fn->fnParams()[i]);
  return names;
}

}  // namespace

// The functions whose numbers cross the call as float64s: untyped plain
// parameters the analyses keep numbers, a numeric result on every way out
// (the body ends in a return, every return has a value), called only by
// name with no more arguments than parameters (one left out, only ever a
// number, is 0), and never given a declared integer, which a float64
// would round past 2^53 (the call then passes the value, as the C back
// end's does).
void collectFloatSigFuncs(CodegenCtx& ctx, const Node* program) {
  // Dorrik's integer arithmetic keeps exact digits and traps at 2^63.
  if (ctx.dialect == dlDorrik || containsNodeKind(program, {nkHatch, nkInvoke, nkLambda}) ||
      ctx.traceProbes)
    return;
  std::set<std::string> asValues, badCalls;
  std::map<std::string, const Node*> defs;
  std::map<std::string, int> count;
  for (const Node* fn : functionsOf(program)) {
    defs[fn->fnName()] = fn;
    ++count[fn->fnName()];
  }
  const std::set<std::string> wide = wideDeclaredNames(program);
  auto givesWide = [&wide](const NodeRef& arg) {
    return anyNode(arg.get(), [&](const Node* c) {
      return c->kind() == nkVar && wide.contains(c->varName());
    });
  };
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkVar && n->varIsFuncRef()) asValues.insert(n->varName());
    if (n->kind() == nkCall && !n->callIsBuiltin()) {
      auto it = defs.find(n->callName());
      if (it != defs.end() && (!n->nsPath().empty() || !n->callArgNames().empty() ||
                               n->callArgs().size() > it->second->fnParams().size()))
        badCalls.insert(n->callName());
      if (it != defs.end() && !wide.empty() && !badCalls.contains(n->callName()) &&
          std::any_of(n->callArgs().begin(), n->callArgs().end(), givesWide))
        badCalls.insert(n->callName());
    }
    return true;
  });
  for (const Node* fn : functionsOf(program)) {
    const std::string& name = fn->fnName();
    if (count[name] != 1 || name.rfind("__", 0) == 0 || asValues.contains(name) ||
        badCalls.contains(name) || ctx.nativeSigFuncs.contains(name) ||
        ctx.tailGroupOf.contains(name) || ctx.structDefs.contains(name) ||
        ctx.voidFuncs.contains(name) || ctx.intResultFns.contains(name) ||
        ctx.typedResults.contains(name) || fn->fnCapabilityScoped() ||
        !fn->fnLocalIntents().empty() || hasRepeatedParam(fn) ||
        ctx.nativeFloatRefused.contains("\x1f" + name) || !fn->fnBody() ||
        !alwaysTerminates(fn->fnBody().get()))
      continue;
    const FuncInfo* fi = ctx.analysis.functions.find(name);
    if (!fi || fi->isExtern || fi->exported || !isPureFunc(ctx.analysis, name)) continue;
    bool ok = true;
    for (size_t i = 0; i < fn->fnParams().size() && ok; ++i) {
      const std::string& p = fn->fnParams()[i];
      ok = paramModeAt(fn, i) == pmDefault && !paramTypeAt(fn, i) && !paramIsArray(ctx, name, p) &&
           isNumericLocal(ctx.analysis, name, p) && !ctx.frozenVars.contains(p) &&
           !ctx.analysis.lexicalLets.contains(p);
    }
    // A literal from 2^53 up keeps its digits only in a value, and so does
    // NR or FNR the text an operand gave, returned or kept in a local.
    walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
      if ((n->kind() == nkReturn && (!n->retVal() || mayGiveKeptCounter(ctx, n->retVal().get()))) ||
          (n->kind() == nkAssign && mayGiveKeptCounter(ctx, n)) ||
          (n->kind() == nkNumber && std::fabs(n->numVal()) >= 9007199254740992.0))
        ok = false;
      return ok;
    });
    if (ok) ctx.floatSigFuncs.insert(name);
  }
}

void genForwardDecls(CodegenCtx& ctx, const Node* program, Lines& out) {
  ctx.voidFuncs = findVoidFuncs(program, ctx);
  size_t before = out.size();
  for (const NodeRef& item : program->items()) {
    if (item->kind() == nkFunctionDef && item->fnCapabilityScoped())
      declareGrant(ctx, item.get(), item->fnCapabilities(), out);
    else if (item->kind() == nkRule && item->ruleCapabilityScoped())
      declareGrant(ctx, item.get(), item->ruleCapabilities(), out);
  }
  if (out.size() > before) out.push_back("");
  // Hatch expressions name the entry the workers' section ends with.
  if (containsNodeKind(program, {nkHatch})) {
    out.push_back(
        "proc ombrixHatchEntry(target: string, ombrixArgs: seq[AwkValue], isFn: bool): int "
        "{.nimcall.}");
    out.push_back("");
  }
  if (!functionsOf(program).empty()) out.push_back(kNoTracePush);
  for (const Node* fn : functionsOf(program)) {
    ctx.fnDefs.emplace(fn->fnName(), fn);
    if (std::string t = retIntType(fn); !t.empty()) ctx.intResultFns.emplace(fn->fnName(), t);
    checkSupported(fn);
    if (fn->fnRetType()) ctx.typedResults.insert(fn->fnName());
    if (const TypeExpr* rt = fn->fnRetType().get();
        rt && rt->params.empty() && (rt->name == "u64" || rt->name == "uint")) {
      const Node* body = fn->fnBody().get();
      ctx.u64ResultFits[fn->fnName()] = intSourceLoc(ctx, body ? body : fn) + ", " +
                                        (body && body->overflowMode == omWrap ? "true" : "false");
    }
    std::vector<bool>& typed = ctx.typedParams[fn->fnName()];
    for (size_t i = 0; i < fn->fnParams().size(); ++i)
      typed.push_back(paramTypeAt(fn, i) != nullptr);
  }
  findTailGroups(ctx, functionsOf(program));
  collectNativeSigFuncs(ctx, program);
  collectFloatSigFuncs(ctx, program);
  for (const Node* fn : functionsOf(program)) {
    FunctionScope scope(ctx, fn->fnName());
    std::vector<std::string> copies;
    out.push_back(signature(ctx, fn, false, copies));
  }
  for (const CodegenCtx::TailGroup& g : ctx.tailGroups) out.push_back(groupSignature(g));
  if (!functionsOf(program).empty()) {
    out.push_back(kNoTracePop);
    out.push_back("");
  }
}

namespace {

// The declared integer result the returns of fn convert to, or "".
// A member's own procedure enters the group at its state, its arguments
// in the first slots.
void genGroupEntry(CodegenCtx& ctx, const Node* fn, const CodegenCtx::TailGroup& g, Lines& out) {
  std::vector<std::string> copies;
  out.push_back(signature(ctx, fn, false, copies) + " =");
  const std::string& name = fn->fnName();
  const std::string owner = "f\x1f" + name;
  const StrList& params = fn->fnParams();
  size_t state = size_t(std::find(g.members.begin(), g.members.end(), name) - g.members.begin());
  std::string call = g.ident + "(" + std::to_string(state);
  for (size_t k = 0; k < g.slots; ++k)
    call += ", " + (k < params.size()
                        ? uniqueNimIdent(ctx, owner, "\x1ein" + params[k], "p_" + params[k])
                        : std::string("ombrixUninit()"));
  out.push_back(indentStr(1) + call + ")");
  out.push_back("");
}

// The group's procedure: a state per member, each binding its parameters
// from the slots and running its body; a `return` of a member's call (the
// member itself included) fills the slots, sets the state and goes round
// again, so a chain of such calls runs in constant stack.
void genTailGroup(CodegenCtx& ctx, size_t gi, Lines& out) {
  const CodegenCtx::TailGroup& g = ctx.tailGroups[gi];
  const std::map<std::string, const Node*>& defs = ctx.fnDefs;
  const std::string intResult = retIntType(defs.at(g.members.front()));
  const std::string noResult = intResult.empty() ? "ombrixUninit()" : "newAwkValue(0'i64)";
  out.push_back(groupSignature(g) + " =");
  out.push_back(indentStr(1) + "ombrixStackCheck()");
  out.push_back(indentStr(1) + "result = " + noResult);
  for (size_t k = 0; k < g.slots; ++k)
    out.push_back(indentStr(1) + "var ombrixA" + std::to_string(k) + " = ombrixP" +
                  std::to_string(k));
  out.push_back(indentStr(1) + "var ombrixState {.used.} = ombrixEntry");
  out.push_back(indentStr(1) + "while true:");
  out.push_back(indentStr(2) + "case ombrixState");
  for (size_t m = 0; m < g.members.size(); ++m) {
    const Node* fn = defs.at(g.members[m]);
    FunctionScope scope(ctx, fn->fnName());
    ctx.curTailGroup = int64_t(gi);
    ctx.curRetIntType = intResult;
    out.push_back(indentStr(2) + "of " + std::to_string(m) + ":");
    std::vector<std::string> copies;
    signature(ctx, fn, true, copies, "ombrixA");
    for (const std::string& c : copies) out.push_back(indentStr(3) + c);
    ctx.tailLabel = "ombrixTail" + std::to_string(++ctx.tmpCounter);
    out.push_back(indentStr(3) + "block " + ctx.tailLabel + ":");
    Lines body = genStmtOrDiscard(ctx, fn->fnBody().get(), 4, true);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(indentStr(4) + "return " + noResult);
  }
  out.push_back(indentStr(2) + "else:");
  out.push_back(indentStr(3) + "return " + noResult);
  out.push_back("");
}

// The body of one function under its header: the number-array views it
// fetches at entry, the trace and grant wrappers, and the body itself, in a
// loop that a call of itself in tail position runs again.
void genFunctionBody(CodegenCtx& ctx, const Node* fn, bool tailLoop, const std::string& noResult,
                     Lines& out) {
  // The views of the number arrays the body reaches element by element.
  NumHoistScope hoists(ctx, fn->fnBody().get(), out);
  // Under the trace switch each call reports its entry and every way out.
  // The runtime keeps the calls under way: a run that ends inside one (an
  // error the runtime reports at once) still writes its return line.
  size_t b = 1;
  if (ctx.traceProbes) {
    std::string traced =
        nimStrLit(shownName(fn->fnCloneOf().empty() ? fn->fnName() : fn->fnCloneOf())) + ", " +
        nimStrLit(fn->srcFile.empty() ? std::string("<input>") : fn->srcFile) + ", " +
        std::to_string(fn->line);
    out.push_back(indentStr(1) + "if ombrixTraceEnabled(): ombrix_trace_enter(" + traced + ")");
    out.push_back(indentStr(1) + "try:");
    b = 2;
  }
  // A module's function runs under the grant its `use` names.
  const bool scoped = fn->fnCapabilityScoped();
  if (scoped) {
    out.push_back(indentStr(b) + "capabilityPush(" + grantMaskText(ctx, fn, fn->fnCapabilities()) +
                  ")");
    out.push_back(indentStr(b) + "try:");
    ++b;
  }
  if (tailLoop) {
    // A call of itself in tail position runs the body again with the new
    // arguments: no stack grows however deep the recursion.
    ctx.tailLabel = "ombrixTail" + std::to_string(++ctx.tmpCounter);
    out.push_back(indentStr(b) + "while true:");
    out.push_back(indentStr(b + 1) + "block " + ctx.tailLabel + ":");
    Lines body = genStmtOrDiscard(ctx, fn->fnBody().get(), b + 2, true);
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(indentStr(b + 2) + "return " + noResult);
  } else {
    Lines body = genStmtOrDiscard(ctx, fn->fnBody().get(), b, false);
    out.insert(out.end(), body.begin(), body.end());
  }
  if (scoped) {
    out.push_back(indentStr(b - 1) + "finally:");
    out.push_back(indentStr(b) + "capabilityPop()");
  }
  if (ctx.traceProbes) {
    out.push_back(indentStr(1) + "finally:");
    out.push_back(indentStr(2) + "if ombrixTraceEnabled(): ombrix_trace_leave()");
  }
}

// One function's procedure: its header, result and parameter copies, the
// locals of the structs it holds field by field, then its body. A member of
// a tail group is an entry into the group's shared procedure instead.
void genFunctionDef(CodegenCtx& ctx, const Node* fn, Lines& out) {
  FunctionScope scope(ctx, fn->fnName());
  std::vector<std::string> copies;
  if (auto g = ctx.tailGroupOf.find(fn->fnName()); g != ctx.tailGroupOf.end()) {
    genGroupEntry(ctx, fn, ctx.tailGroups[g->second], out);
    return;
  }
  // An inout parameter cannot be rebound to another caller's variable.
  const bool stmtLoop = loopsOnSelfCallStmt(fn);
  const bool tailLoop =
      (callsItselfLast(fn) || stmtLoop) && !hasInoutParam(fn) && !hasRepeatedParam(fn);
  // Any other self call statement in tail position is a plain call: a deep
  // one takes a frame per call, as calls among several functions do.
  if (tailLoop && stmtLoop) ctx.stmtTailLoopFuncs.insert(fn->fnName());
  // Once such a statement has looped, the call's value is dropped: the
  // outer call gives what falling off the end gives, whatever a later
  // turn returns.
  const bool dropsResult = tailLoop && stmtLoop && returnsValue(fn);
  out.push_back(signature(ctx, fn, tailLoop, copies) + " =");
  // A declared integer result, bool's too (the int64 of what is returned,
  // never narrowed): 0 on every way out without a value.
  if (const TypeExpr* rt = fn->fnRetType().get();
      rt && rt->params.empty() && (isHeldIntTypeName(rt->name) || rt->name == "bool"))
    ctx.curRetIntType = rt->name == "int" || rt->name == "bool" ? "i64" : rt->name;
  // A u64 result is 0 without a value, as an integer one.
  const std::string noResult =
      ctx.floatSigFuncs.contains(fn->fnName())       ? "0.0"
      : ctx.nativeResultFuncs.contains(fn->fnName()) ? "0'i64"
      : ctx.curRetIntType.empty() && !ctx.u64ResultFits.contains(fn->fnName())
          ? "ombrixUninit()"
          : "newAwkValue(0'i64)";
  out.push_back(indentStr(1) + "ombrixStackCheck()");
  if (!ctx.voidFuncs.contains(fn->fnName())) out.push_back(indentStr(1) + "result = " + noResult);
  for (const std::string& c : copies) out.push_back(indentStr(1) + c);
  ScalarStructScope structs(ctx, findScalarStructLocals(ctx, fn->fnBody().get(), fn->fnParams()));
  for (const std::string& d : scalarStructDecls(ctx, 1)) out.push_back(d);
  if (dropsResult) {
    const std::string key = std::string("\x1e") + "dropped";
    ctx.tailDropFlag = uniqueNimIdent(ctx, "f\x1f" + fn->fnName(), key, "ombrixDropped");
    ctx.tailDropResult = noResult;
    out.push_back(indentStr(1) + "var " + ctx.tailDropFlag + " = false");
  }
  genFunctionBody(ctx, fn, tailLoop, noResult, out);
  out.push_back("");
}

}  // namespace

void genFunctionDefs(CodegenCtx& ctx, const Node* program, Lines& out) {
  if (ctx.hasSignals) {
    out.push_back("proc ombrixInstallSignals()");
    out.push_back("proc ombrixCheckSignals()");
    out.push_back("");
  }
  std::vector<const Node*> fns = functionsOf(program);
  if (!fns.empty()) out.push_back(kNoTracePush);
  for (const Node* fn : fns) {
    genFunctionDef(ctx, fn, out);
  }
  for (size_t g = 0; g < ctx.tailGroups.size(); ++g) genTailGroup(ctx, g, out);
  if (!fns.empty()) {
    out.push_back(kNoTracePop);
    out.push_back("");
  }
}

void collectRefWidths(CodegenCtx& ctx, const Node* program) {
  bool boolLets = false;
  for (const auto& [name, kind] : ctx.typedScalars) boolLets = boolLets || kind == 'b';
  if (ctx.intLets.empty() && ctx.intGlobals.empty() && !boolLets) {
    bool intParams = false;
    for (const NodeRef& item : program->items())
      intParams = intParams || (item->kind() == nkFunctionDef && item->fnHasIntParams());
    if (!intParams) return;
  }
  std::map<std::string, const Node*> fns;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef) fns.emplace(item->fnName(), item.get());
  // A name that may hold a declared integer where the call stands (more
  // than the lowering finds is harmless: such a parameter is lent none).
  auto lendsWidth = [&](const Node* fn, const std::string& v) {
    if (fn) {
      const StrList& ps = fn->fnParams();
      for (size_t j = 0; j < ps.size(); ++j)
        if (ps[j] == v)
          return isDeclaredIntParam(fn, j) || ctx.refWidthParams.contains({fn->fnName(), j});
    }
    auto typed = ctx.typedScalars.find(v);
    return ctx.intLets.contains(v) || ctx.intGlobals.contains(v) ||
           (typed != ctx.typedScalars.end() && typed->second == 'b');
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (const NodeRef& item : program->items()) {
      const Node* fn = item->kind() == nkFunctionDef ? item.get() : nullptr;
      walkPreOrder(item.get(), [&](const Node* n) {
        if (n->kind() != nkCall || n->callIsBuiltin() || !n->nsPath().empty()) return true;
        auto it = fns.find(n->callName());
        if (it == fns.end()) return true;
        const Node* callee = it->second;
        std::vector<int64_t> argOf;
        try {
          argOf = argBinding(n, callee->fnParams());
        } catch (const CodegenError&) {
          return true;  // refused where the call is lowered
        }
        for (size_t i = 0; i < argOf.size(); ++i) {
          if (argOf[i] < 0 || !bindsCallerVar(paramModeAt(callee, i))) continue;
          const Node* a = n->callArgs()[size_t(argOf[i])].get();
          if (a && a->kind() == nkVar && lendsWidth(fn, a->varName()) &&
              ctx.refWidthParams.emplace(callee->fnName(), i).second)
            grew = true;
        }
        return true;
      });
    }
  }
}

void collectInoutFlags(CodegenCtx& ctx, const Node* program) {
  std::map<std::string, const Node*> fns;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef) fns.emplace(item->fnName(), item.get());
  for (const auto& [name, fn] : fns) {
    const auto& modes = fn->fnParamModes();
    for (size_t i = 0; i < modes.size() && i < fn->fnParams().size(); ++i)
      if (bindsCallerVar(modes[i]) && freezesName(fn->fnBody().get(), fn->fnParams()[i]))
        ctx.inoutFlags = true;
  }
  // A variable frozen by name and given to a reference parameter: stores
  // through the parameter test its flag.
  if (!ctx.inoutFlags)
    walkPreOrder(program, [&](const Node* n) {
      if (n->kind() != nkCall || n->callIsBuiltin()) return true;
      auto it = fns.find(n->callName());
      if (it == fns.end()) return true;
      for (const NodeRef& a : n->callArgs())
        if (a && a->kind() == nkVar && ctx.frozenVars.contains(a->varName()))
          ctx.inoutFlags = ctx.inoutFlags || !it->second->fnParamModes().empty();
      return !ctx.inoutFlags;
    });
  if (!ctx.inoutFlags) return;
  for (const auto& [name, fn] : fns) {
    const auto& modes = fn->fnParamModes();
    for (size_t i = 0; i < modes.size() && i < fn->fnParams().size(); ++i)
      if (bindsCallerVar(modes[i])) ctx.frozenVars.insert(fn->fnParams()[i]);
  }
  // Each variable an inout parameter takes carries a flag of its own.
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return true;
    auto it = fns.find(n->callName());
    if (it == fns.end()) return true;
    const Node* fn = it->second;
    const auto& modes = fn->fnParamModes();
    const NodeList& args = n->callArgs();
    const StrList& names = n->callArgNames();
    size_t pos = 0;
    for (size_t a = 0; a < args.size(); ++a) {
      size_t i = pos;
      if (a < names.size() && !names[a].empty()) {
        const StrList& ps = fn->fnParams();
        i = size_t(std::find(ps.begin(), ps.end(), names[a]) - ps.begin());
      } else {
        ++pos;
      }
      if (i < modes.size() && bindsCallerVar(modes[i]) && args[a] && args[a]->kind() == nkVar)
        ctx.frozenVars.insert(args[a]->varName());
    }
    return true;
  });
}

}  // namespace ombrix
