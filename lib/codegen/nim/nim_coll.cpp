// Collections, structs and function values: literals, elements of a
// variable that holds a collection, the collection, Option and Result
// built-ins the runtime serves by name, struct constructors and field
// access, lambdas and calls of function values. Everything is boxed and
// the runtime's: the interpreter's collection module does the work.
#include "codegen/nim/nim_coll.hpp"

#include <map>
#include <set>

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_structs.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/int_type_names.hpp"
#include "frontend/tree/lambda_callers.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "runtime/abi/nim/abi_nim_coll.hpp"
#include "runtime/collections/collections.hpp"

namespace ombrix {

std::string genCoerceElem(CodegenCtx& ctx, const Node* e) {
  const Node* inner = e->coerceExpr().get();
  const std::string& t = e->coerceTargetType();
  std::string v = genBoxedExpr(ctx, inner);
  TypeMode mode = e->coerceMode();
  if (mode != TypeMode::warn && mode != TypeMode::fail)
    return "ombrixCoerceElem(" + v + ", " + nimStrLit(t) + ", 0, \"\")";
  const Node* at = inner && inner->line >= 1 ? inner : e;
  return "ombrixCoerceElem(" + v + ", " + nimStrLit(t) + ", " +
         (mode == TypeMode::warn ? "1" : "2") + ", " +
         nimStrLit(" at line " + std::to_string(at->line) + ", column " + std::to_string(at->col)) +
         ")";
}

bool isWideIntCoerce(const Node* e) {
  return e && e->kind() == nkCoerce && e->coerceExpr() && isFullWideName(e->coerceTargetType());
}

std::string genLitPart(CodegenCtx& ctx, const Node* e) {
  return isWideIntCoerce(e) ? genCoerceElem(ctx, e) : genBoxedExpr(ctx, e);
}

namespace {

// The values in order, each bound once: a variable a later operand may
// change is taken as it is now.
std::string valueSeqLiteral(CodegenCtx& ctx, const std::vector<const Node*>& items,
                            std::string& pre, bool literalParts = false) {
  if (items.empty()) return "newSeq[AwkValue]()";
  std::string list = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    std::string t = freshTemp(ctx, "elem");
    pre += "let " + t + " = awkOwn(" +
           (literalParts ? genLitPart(ctx, items[i]) : genBoxedExpr(ctx, items[i])) + "); ";
    list += (i > 0 ? ", " : "") + t;
  }
  return list + "]";
}

std::vector<const Node*> nodesOf(const NodeList& l) {
  std::vector<const Node*> v;
  v.reserve(l.size());
  for (const NodeRef& n : l) v.push_back(n.get());
  return v;
}

std::string wrapPre(const std::string& pre, const std::string& code) {
  return pre.empty() ? code : "(" + pre + code + ")";
}

}  // namespace

bool holdsCollectionName(CodegenCtx& ctx, const std::string& name) {
  if (isArrayName(ctx, name)) return false;
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) return !it->second.isArray;
  if (!ctx.analysis.lexicalLets.empty() && ctx.analysis.lexicalLets.contains(name)) return true;
  const VarInfo* g = ctx.analysis.globals.find(name);
  return g && g->kind != vkArray;
}

std::string genCollectionLit(CodegenCtx& ctx, const Node* n) {
  std::string pre;
  if (n->collKind() == ckDict) {
    const NodeList& keys = n->collKeys();
    const NodeList& vals = n->collValues();
    size_t m = keys.size() < vals.size() ? keys.size() : vals.size();
    if (m == 0) return "awkDictLit(newSeq[AwkValue](), newSeq[AwkValue]())";
    // Each key runs before its value, pair by pair.
    std::string ks = "[", vs = "[";
    for (size_t i = 0; i < m; ++i) {
      std::string k = freshTemp(ctx, "key");
      std::string v = freshTemp(ctx, "val");
      pre += "let " + k + " = awkOwn(" + genLitPart(ctx, keys[i].get()) + "); ";
      pre += "let " + v + " = awkOwn(" + genLitPart(ctx, vals[i].get()) + "); ";
      ks += (i > 0 ? ", " : "") + k;
      vs += (i > 0 ? ", " : "") + v;
    }
    return "(" + pre + "awkDictLit(" + ks + "], " + vs + "]))";
  }
  std::string list = valueSeqLiteral(ctx, nodesOf(n->collElements()), pre, true);
  return wrapPre(pre, "awkCollLit(" + std::to_string(int(n->collKind())) + ", " + list + ")");
}

std::string genSubscriptValues(CodegenCtx& ctx, const NodeList& indices, std::string& pre) {
  return valueSeqLiteral(ctx, nodesOf(indices), pre);
}

std::string paramArrayCheck(const CodegenCtx& ctx, const std::string& base) {
  return ctx.lambdaParamIdents.contains(base) ? "awkParamAsArray(" + base + "); " : "";
}

namespace {

// op(base, [keys]): the base bound first, then the subscripts in order.
std::string collElemCall(CodegenCtx& ctx, const char* op, const NodeList& indices,
                         const std::string& base) {
  std::string b = freshTemp(ctx, "coll");
  std::string pre = paramArrayCheck(ctx, base) + "let " + b + " = " + base + "; ";
  std::string keys = genSubscriptValues(ctx, indices, pre);
  return "(" + pre + op + "(" + b + ", " + keys + "))";
}

}  // namespace

std::string genCollElemRead(CodegenCtx& ctx, const Node* index, const std::string& base) {
  return collElemCall(ctx, "awkElem", index->idxIndices(), base);
}

std::string genCollElemHas(CodegenCtx& ctx, const Node* in, const std::string& base) {
  return collElemCall(ctx, "awkHasElem", in->inIndices(), base);
}

namespace {

// "f64" or "float": the float element types a double holds as it is.
bool isWideFloatName(std::string_view t) { return t == "f64" || t == "float"; }

// set_path(l, i, v) on a List declared with wide number elements, at a
// position held as an integer, with a value of the element's kind: the
// native store, whose value is the value stored. The runtime takes the
// general store (which appends at the end and refuses other positions) for
// anything but a position within a native List of that kind.
std::string genTypedListStore(CodegenCtx& ctx, const Node* call) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if ((name != "set_path" && name != "SetPath") || args.size() != 3 || !args[0] || !args[1] ||
      !args[2] || args[0]->kind() != nkVar || ctx.fieldJit.jitArrSlot.contains(args[0]->varName()))
    return "";
  const std::string t = listElemTypeOf(ctx, args[0]->varName(), true);
  const bool ints = isFullWideName(t);
  if (!ints && !isWideFloatName(t)) return "";
  auto intText = [&](const Node* e) {
    if (std::string lit = nimIntLiteral(e); !lit.empty()) return lit;
    GenResult j = genExpr(ctx, e);
    return j.isInt ? j.code : std::string();
  };
  std::string key = intText(args[1].get());
  if (key.empty()) return "";
  std::string val;
  if (ints) {
    val = intText(args[2].get());
  } else if (GenResult j = genExpr(ctx, args[2].get()); j.isFloat) {
    val = j.code;
  }
  if (val.empty()) return "";
  return std::string(ints ? "awkListSetIntV(" : "awkListSetFloatV(") +
         boxedVarPlace(ctx, call, args[0]->varName()) + ", " + key + ", " + val + ")";
}

}  // namespace

CallText genCollBuiltin(CodegenCtx& ctx, const Node* call, bool& served) {
  served = false;
  const std::string& name = call->callName();
  if (name == "__intent_copy" && call->callArgs().size() == 1) {
    served = true;
    return CallText{"awkIntentCopy(" + genBoxedExpr(ctx, call->callArgs()[0].get()) + ", " +
                        (bindsCollections(ctx) ? "true" : "false") + ")",
                    'v'};
  }
  int arity = nimCollOpArity(name);
  if (arity == -1) return {};
  const NodeList& args = call->callArgs();
  if (name == "find" && args.size() == 3) {
    // A bytes value is searched from the start, which runs after the
    // needle; anything else takes its callable, the start never run.
    served = true;
    std::string h = freshTemp(ctx, "hay");
    std::string nd = freshTemp(ctx, "needle");
    return CallText{"(let " + h + " = " + genBoxedExpr(ctx, args[0].get()) + "; let " + nd + " = " +
                        genBoxedExpr(ctx, args[1].get()) + "; (if isBytes(" + h +
                        "): awkNative(\"_bytes_find_from\", [" + h + ", " + nd + ", newAwkValue(" +
                        genFloatExpr(ctx, args[2].get()) + ")]) else: awkCollOp(\"find\", [" + h +
                        ", " + nd + "])))",
                    'v'};
  }
  size_t want = arity >= 0 ? size_t(arity) : 0;
  if (arity >= 0 && args.size() != want)
    throw CodegenError(name + "() expects " + std::to_string(want) + " argument(s), got " +
                       std::to_string(args.size()) + " at line " + std::to_string(call->line));
  if (arity < 0 && args.size() < 2)
    throw CodegenError(name + "() expects 2 or more argument(s), got " +
                       std::to_string(args.size()) + " at line " + std::to_string(call->line));
  for (const NodeRef& a : args)
    if (a && a->kind() == nkVar && isArrayName(ctx, a->varName()))
      refuseNode(call, "an array passed to " + name + "()");
  served = true;
  if (std::string st = genTypedListStore(ctx, call); !st.empty()) return CallText{st, 'v'};
  std::string pre;
  std::string list;
  if (nimCollOpIsPath(name)) {
    // The keys run first, then the root, then the value a store writes.
    bool store = name == "set_path" || name == "SetPath" || name == "__intent_set_path" ||
                 name == "ValueSetPath";
    size_t keysEnd = store ? args.size() - 1 : args.size();
    std::vector<std::string> temps(args.size());
    auto bind = [&](size_t i) {
      temps[i] = freshTemp(ctx, "parg");
      pre += "let " + temps[i] + " = awkOwn(" + genBoxedExpr(ctx, args[i].get()) + "); ";
    };
    for (size_t i = 1; i < keysEnd; ++i) bind(i);
    bind(0);
    if (store) bind(args.size() - 1);
    list = "[";
    for (size_t i = 0; i < temps.size(); ++i) list += (i > 0 ? ", " : "") + temps[i];
    list += "]";
  } else {
    list = valueSeqLiteral(ctx, nodesOf(args), pre);
  }
  return CallText{wrapPre(pre, "awkCollOp(" + nimStrLit(name) + ", " + list + ")"), 'v'};
}

std::string genStructCtor(CodegenCtx& ctx, const Node* call) {
  for (const std::string& nm : call->callArgNames())
    if (!nm.empty()) refuseNode(call, "a constructor call with named arguments");
  std::string pre;
  const NodeList& args = call->callArgs();
  auto def = ctx.structDefs.find(call->callName());
  std::string list = args.empty() ? "newSeq[AwkValue]()" : "[";
  for (size_t i = 0; i < args.size(); ++i) {
    // An int field takes a wide literal's digits, which its double rounds.
    std::string w;
    if (def != ctx.structDefs.end() && i < def->second.size() &&
        structFieldKind(ctx, call->callName(), def->second[i]).kind == "int")
      w = wideLiteralValue(args[i].get());
    std::string t = freshTemp(ctx, "elem");
    // (The conversion the checks put around an int or i64 argument keeps a
    // wide integer text whole, as a store into the field does.)
    pre += "let " + t + " = awkOwn(" + (w.empty() ? genLitPart(ctx, args[i].get()) : w) + "); ";
    list += (i > 0 ? ", " : "") + t;
  }
  if (!args.empty()) list += "]";
  return wrapPre(pre, "awkMakeStruct(" + nimStrLit(call->callName()) + ", " + list + ")");
}

namespace {

// A struct's field read boxed: by its slot where every struct has it at
// the same one, else by name.
std::string structFieldReadText(const CodegenCtx& ctx, const std::string& obj,
                                const std::string& field) {
  int64_t ord = fieldOrdinal(ctx, field);
  if (ord < 0) return "awkField(" + obj + ", " + nimStrLit(field) + ")";
  return "awkFieldOrd(" + obj + ", " + nimStrLit(field) + ", " + std::to_string(ord) + ")";
}

}  // namespace

std::string genFieldAccess(CodegenCtx& ctx, const Node* n) {
  return structFieldReadText(ctx, genBoxedExpr(ctx, n->faTarget().get()), n->faField());
}

namespace {

// The names `let` declares in a body, not looking into nested lambdas.
void letNamesOf(const Node* n, std::set<std::string>& out) {
  if (!n || n->kind() == nkLambda) return;
  if (n->kind() == nkLet) out.insert(n->declName());
  forEachChild(n, [&](const Node* c) { letNamesOf(c, out); });
}

struct CaptureWalk {
  CodegenCtx& ctx;
  std::vector<std::string> caps;
  std::set<std::string> seen;

  void note(const std::string& name, const std::set<std::string>& bound) {
    // A built-in variable is read live, never captured; so are a static's
    // hidden value and guard, which every call shares.
    if (bound.contains(name) || seen.contains(name) || isNimSpecialVar(name) ||
        name.starts_with("__ombrix_static_"))
      return;
    // A global array named whole (length(a), split(s, a), f(a)) is the
    // program's own, reached directly like a subscripted one.
    if (!ctx.fnLocals.contains(name) && !ctx.lambdaLets.contains(name) && isArrayName(ctx, name))
      return;
    seen.insert(name);
    caps.push_back(name);
  }
  // A name used as an array (subscript, `in`, for-in, delete) is captured
  // only where the enclosing code binds it; otherwise it is the program's
  // global array, reached directly.
  void noteArrayUse(const std::string& name, const StrList& nsScope,
                    const std::set<std::string>& bound) {
    if (nsScope.empty() && (ctx.fnLocals.contains(name) || ctx.lambdaLets.contains(name)))
      note(name, bound);
  }
};

// Adds the free names of a subtree to env, in first-occurrence order,
// depth first.
void collectFreeVars(const Node* n, CaptureWalk& env, const std::set<std::string>& bound) {
  if (!n) return;
  switch (n->kind()) {
    case nkVar:
      env.note(n->varName(), bound);
      break;
    case nkCall:
      if (!n->callIsBuiltin() && !n->callFromMethodSugar() &&
          !env.ctx.analysis.functions.find(n->callName()) &&
          !env.ctx.structDefs.contains(n->callName()))
        env.note(n->callName(), bound);
      break;
    case nkLambda: {
      for (const NodeRef& d : n->lamDefaults()) collectFreeVars(d.get(), env, bound);
      std::set<std::string> inner = bound;
      for (const std::string& p : n->lamParams()) inner.insert(p);
      letNamesOf(n->lamBody().get(), inner);
      collectFreeVars(n->lamBody().get(), env, inner);
      return;
    }
    default:
      if (ArrayUse u = arrayUseOf(n); u.name) env.noteArrayUse(*u.name, *u.nsScope, bound);
      break;
  }
  forEachChild(n, [&](const Node* c) { collectFreeVars(c, env, bound); });
}

// The names the lambda's body reads from around it: neither its
// parameters nor the lets it declares.
std::vector<std::string> lambdaCaptures(CodegenCtx& ctx, const Node* n) {
  std::set<std::string> bound(n->lamParams().begin(), n->lamParams().end());
  letNamesOf(n->lamBody().get(), bound);
  CaptureWalk env{ctx, {}, {}};
  collectFreeVars(n->lamBody().get(), env, bound);
  return std::move(env.caps);
}

// The generator's per-function state, replaced while a lambda's body is
// lowered and given back afterwards.
struct LambdaScope {
  CodegenCtx& ctx;
  std::string curFunc, tailLabel, tailDropFlag, tailDropResult;
  std::map<std::string, NimLocal> fnLocals;
  std::vector<NimLoopFrame> loops;
  std::vector<std::string> fnParamOrder;
  std::set<std::string> lambdaLets, lambdaParamIdents;
  bool inLambda;
  int64_t curTailGroup, arenaDepth;

  explicit LambdaScope(CodegenCtx& c)
      : ctx(c),
        curFunc(std::move(c.curFunc)),
        tailLabel(std::move(c.tailLabel)),
        tailDropFlag(std::move(c.tailDropFlag)),
        tailDropResult(std::move(c.tailDropResult)),
        fnLocals(std::move(c.fnLocals)),
        loops(std::move(c.loops)),
        fnParamOrder(std::move(c.fnParamOrder)),
        lambdaLets(std::move(c.lambdaLets)),
        lambdaParamIdents(std::move(c.lambdaParamIdents)),
        inLambda(c.inLambda),
        curTailGroup(c.curTailGroup),
        arenaDepth(c.arenaDepth) {
    c.curTailGroup = -1;
    c.arenaDepth = 0;
    c.curFunc.clear();
    c.tailLabel.clear();
    c.tailDropFlag.clear();
    c.tailDropResult.clear();
    c.fnLocals.clear();
    c.loops.clear();
    c.fnParamOrder.clear();
    c.lambdaLets.clear();
    c.lambdaParamIdents.clear();
    c.inLambda = true;
  }
  ~LambdaScope() {
    ctx.curFunc = std::move(curFunc);
    ctx.tailLabel = std::move(tailLabel);
    ctx.tailDropFlag = std::move(tailDropFlag);
    ctx.tailDropResult = std::move(tailDropResult);
    ctx.fnLocals = std::move(fnLocals);
    ctx.loops = std::move(loops);
    ctx.fnParamOrder = std::move(fnParamOrder);
    ctx.lambdaLets = std::move(lambdaLets);
    ctx.lambdaParamIdents = std::move(lambdaParamIdents);
    ctx.inLambda = inLambda;
    ctx.curTailGroup = curTailGroup;
    ctx.arenaDepth = arenaDepth;
  }
  LambdaScope(const LambdaScope&) = delete;
  LambdaScope& operator=(const LambdaScope&) = delete;
};

// The parameters of a function value's entry procedure.
constexpr const char* kFnValueParams =
    "(ombrixArgs: ptr UncheckedArray[AwkValue], ombrixArgc: clong, "
    "ombrixCaps: ptr UncheckedArray[AwkValue], ombrixCapc: clong, "
    "ombrixGiven: ptr UncheckedArray[uint8], ombrixDst: ptr AwkValue) {.cdecl.}";

// The names a function value's named arguments bind, each ended by a comma.
std::string paramNamesLit(const StrList& params) {
  std::string text;
  for (const std::string& p : params) text += p + ",";
  return nimStrLit(text);
}

// An argument under a numeric parameter type: its number under the type.
std::string typedArgText(const TypeExpr* t, const std::string& boxed) {
  return "newAwkValue(awkCoerce(" + nimStrLit(t->name) + ", toNum(" + boxed + ")))";
}

// A name the program declares as a function or a struct.
bool declaredCallee(const CodegenCtx& ctx, const std::string& name) {
  return ctx.analysis.functions.find(name) || ctx.structDefs.contains(name);
}

bool mayCallValue(const CodegenCtx& ctx, const Node* n) {
  return ombrix::mayCallValue(n, [&ctx](const std::string& c) { return declaredCallee(ctx, c); });
}

bool frameCallsValues(const CodegenCtx& ctx, const Node* body) {
  return ombrix::frameCallsValues(body,
                                  [&ctx](const std::string& c) { return declaredCallee(ctx, c); });
}

// Restores the locals of the lambda being lowered on every exit.
struct CallerScope {
  CodegenCtx& ctx;
  std::map<std::string, NimLocal> own;
  explicit CallerScope(CodegenCtx& c) : ctx(c) { own.swap(ctx.fnLocals); }
  ~CallerScope() { own.swap(ctx.fnLocals); }
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;
};

// A default runs at each call that leaves its parameter out, in the
// caller's scope. Where no caller can bind a name it reads, that is the
// global, read by the lambda's own procedure; the rest is refused.
void checkLambdaDefault(const CodegenCtx& ctx, const Node* lam, const Node* d) {
  walkPreOrder(d, [&](const Node* n) {
    if (n->kind() == nkLambda) refuseNode(lam, "a lambda default that makes a function value");
    if (mayCallValue(ctx, n)) refuseNode(lam, "a lambda default that calls a function value");
    // The length of a name not yet an array makes it a scalar there.
    if (n->kind() == nkCall && n->callIsBuiltin() && n->callName() == "length" &&
        n->callArgs().size() == 1 && n->callArgs()[0]->kind() == nkVar) {
      const std::string& v = n->callArgs()[0]->varName();
      const VarInfo* g = ctx.analysis.globals.find(v);
      if (v != "ARGV" && v != "ENVIRON" && g && (g->kind == vkArray || g->kind == vkConflict))
        refuseNode(lam, "a lambda default that takes the length of an array");
    }
    const std::string* name = n->kind() == nkVar ? &n->varName() : nullptr;
    ArrayUse u = arrayUseOf(n);
    if (u.name) name = u.name;
    if (name && (ctx.callerBoundNames.contains(*name) || ctx.analysis.lexicalLets.contains(*name)))
      refuseNode(lam, "a lambda default that reads a variable its callers may bind");
    return true;
  });
}

}  // namespace

void collectCallerBoundNames(CodegenCtx& ctx, const Node* program) {
  if (!containsNodeKind(program, {nkLambda})) return;
  std::set<std::string>& out = ctx.callerBoundNames;
  // A default in a function reads the global of a name the analysis gave
  // the function's local: the module declares it, for a -v value to reach.
  auto declareGlobal = [&](const std::string& name, const StrList& nsScope, VarKind kind) {
    if (!nsScope.empty() || ctx.analysis.globals.find(name) || isNimSpecialVar(name) ||
        ctx.analysis.functions.find(name) || ctx.analysis.lexicalLets.contains(name))
      return;
    VarInfo v;
    v.kind = kind;
    ctx.analysis.globals.put(name, v);
  };
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkLambda)
      for (const NodeRef& d : n->lamDefaults())
        if (d)
          walkPreOrder(d.get(), [&](const Node* m) {
            if (ArrayUse u = arrayUseOf(m); u.name) declareGlobal(*u.name, *u.nsScope, vkArray);
            if (m->kind() == nkVar) declareGlobal(m->varName(), m->varNsScope(), vkScalar);
            return true;
          });
    if (n->kind() == nkFunctionDef && n->fnBody() && frameCallsValues(ctx, n->fnBody().get())) {
      out.insert(n->fnParams().begin(), n->fnParams().end());
    } else if (n->kind() == nkLambda && frameCallsValues(ctx, n->lamBody().get())) {
      // Every name the body reads may be a capture, a parameter of its frame.
      out.insert(n->lamParams().begin(), n->lamParams().end());
      walkPreOrder(n->lamBody().get(), [&](const Node* m) {
        if (m->kind() == nkVar) out.insert(m->varName());
        if (ArrayUse u = arrayUseOf(m); u.name) out.insert(*u.name);
        return true;
      });
    }
    return true;
  });
}

std::string arrayValueFailure() {
  return "(ombrixFailAfterOutput(" + nimStrLit("can't read array value in scalar context") +
         "); ombrixUninit())";
}

std::string genLambdaExpr(CodegenCtx& ctx, const Node* n) {
  const StrList& params = n->lamParams();
  const TypeList& types = n->lamParamTypes();
  for (const NodeRef& d : n->lamDefaults())
    if (d) checkLambdaDefault(ctx, n, d.get());
  std::set<std::string> lets;
  letNamesOf(n->lamBody().get(), lets);
  const std::vector<std::string> caps = lambdaCaptures(ctx, n);
  // Only an array of the enclosing code is left among them: it has no value
  // to copy, and evaluating the lambda stops the run, as interpreted.
  for (const std::string& c : caps)
    if (isArrayName(ctx, c)) return arrayValueFailure();
  // The captured values, read where the lambda expression runs.
  std::string pre;
  std::string capList = "[";
  for (size_t i = 0; i < caps.size(); ++i) {
    const std::string& c = caps[i];
    NodeRef v = varNodeAt(c, n->line);
    std::string t = freshTemp(ctx, "cap");
    pre += "let " + t + " = " + genBoxedExpr(ctx, v.get()) + "; ";
    capList += (i > 0 ? ", " : "") + t;
  }
  capList = caps.empty() ? "newSeq[AwkValue]()" : capList + "]";

  int64_t num = ++ctx.lambdaCounter;
  std::string hidden = "__ombrix_lambda_" + std::to_string(num);
  std::string body =
      uniqueNimIdent(ctx, "g", "\x1elambda" + hidden, "ombrixLambda" + std::to_string(num));
  std::string entry = body + "C";
  std::string head = "proc " + body +
                     "(ombrixArgs: ptr UncheckedArray[AwkValue], ombrixArgc: clong, "
                     "ombrixCaps: ptr UncheckedArray[AwkValue], "
                     "ombrixGiven: ptr UncheckedArray[uint8]): AwkValue {.nimcall.}";
  std::string entryHead = "proc " + entry + kFnValueParams;
  Lines lines;
  {
    LambdaScope scope(ctx);
    ctx.curFunc = hidden;
    ctx.lambdaLets = lets;
    std::string owner = "f\x1f" + hidden;
    lines.push_back(head + " =");
    lines.push_back(indentStr(1) + "ombrixStackCheck()");
    lines.push_back(indentStr(1) + "result = ombrixUninit()");
    // Parameters and captures alike are locals of the body, bound by value.
    auto bindLocal = [&](const std::string& name, auto initText, bool shared = true) {
      std::string id = uniqueNimIdent(ctx, owner, name, "l_" + name);
      lines.push_back(indentStr(1) + "var " + id +
                      " {.used.} = " + (shared ? "cowShareValue(" + initText() + ")" : initText()));
      NimLocal& local = ctx.fnLocals[name] = NimLocal{};
      local.ident = id;
      if (ctx.frozenVars.contains(name)) lines.push_back(indentStr(1) + frozenFlagDecl(id));
      return id;
    };
    for (size_t k = 0; k < params.size(); ++k) {
      // A name given twice is its first parameter, as in the interpreter:
      // a later slot takes its argument and drops it.
      if (std::find(params.begin(), params.begin() + long(k), params[k]) !=
          params.begin() + long(k)) {
        ctx.fnParamOrder.push_back(params[k]);
        continue;
      }
      std::string id = bindLocal(params[k], [&] {
        const Node* d = k < n->lamDefaults().size() ? n->lamDefaults()[k].get() : nullptr;
        std::string dflt = "newAwkValue(\"\")";
        if (d) {
          // The lambda's parameters are not in its caller's scope.
          CallerScope caller(ctx);
          dflt = genBoxedExpr(ctx, d);
        }
        std::string ks = std::to_string(k);
        std::string v = "(if lambdaGiven(ombrixArgc, ombrixGiven, " + ks + "): ombrixArgs[" + ks +
                        "] else: " + dflt + ")";
        // A numeric type takes the number under it; any other binds as given.
        const TypeExpr* t = k < types.size() ? types[k].get() : nullptr;
        return isNumericType(t) ? typedArgText(t, v) : v;
      });
      ctx.lambdaParamIdents.insert(id);
      ctx.fnParamOrder.push_back(params[k]);
    }
    // A captured collection is the one the enclosing code holds: it leaves
    // copy-on-write sharing, so the body's stores and deletes reach it.
    for (size_t j = 0; j < caps.size(); ++j) {
      std::string id = bindLocal(
          caps[j], [&] { return "ombrixCaps[" + std::to_string(j) + "]"; }, false);
      lines.push_back(indentStr(1) + "cowAliasValue(" + id + ")");
    }
    Lines b = genStmtOrDiscard(ctx, n->lamBody().get(), 1, false);
    lines.insert(lines.end(), b.begin(), b.end());
  }
  lines.push_back("");
  lines.push_back(entryHead + " =");
  lines.push_back(indentStr(1) + "ombrixDst[] = " + body +
                  "(ombrixArgs, ombrixArgc, ombrixCaps, ombrixGiven)");
  ctx.lambdaProcSigs.push_back(head);
  ctx.lambdaProcSigs.push_back(entryHead);
  ctx.lambdaProcDefs.push_back(joinLines(lines));
  return wrapPre(pre, "awkClosure(" + entry + ", " + capList + ", " + paramNamesLit(params) + ")");
}

std::string genFunctionValue(CodegenCtx& ctx, const Node* n) {
  const std::string& name = n->varName();
  auto def = ctx.fnDefs.find(name);
  const Node* fn = def == ctx.fnDefs.end() ? nullptr : def->second;
  const FuncInfo* fi = ctx.analysis.functions.find(name);
  // Only a plain function over plain values has an entry procedure here.
  const std::string interpOnly = "using a named function ('" + name +
                                 "') as a first-class value is interp-only for now; run with "
                                 "--interp";
  if (!fn || !fi || fi->isExtern || ctx.voidFuncs.contains(name)) throw CodegenError(interpOnly);
  StrList params(fn->fnParams().begin(), fn->fnParams().end());
  auto known = ctx.fnValueProcs.find(name);
  if (known == ctx.fnValueProcs.end()) {
    // The function's own procedure over the arguments the value's call
    // binds: one left out is the empty text, a numeric parameter takes the
    // number under its type first, as the interpreter's calls of a value do.
    std::string call = functionIdent(ctx, name) + "(";
    for (size_t i = 0; i < params.size(); ++i) {
      const ParamMode m = i < fn->fnParamModes().size() ? fn->fnParamModes()[i] : pmDefault;
      const VarInfo* local = fi->locals.find(params[i]);
      if ((local && local->kind == vkArray) || (m != pmDefault && m != pmCopy))
        throw CodegenError(interpOnly);
      const std::string is = std::to_string(i);
      std::string v = "(if lambdaGiven(ombrixArgc, ombrixGiven, " + is + "): ombrixArgs[" + is +
                      "] else: newAwkValue(\"\"))";
      const TypeExpr* t = i < fn->fnParamTypes().size() ? fn->fnParamTypes()[i].get() : nullptr;
      call += (i > 0 ? ", " : "") + (isNumericType(t) ? typedArgText(t, v) : v);
    }
    call += ")";
    std::string proc = uniqueNimIdent(ctx, "g",
                                      "\x1e"
                                      "fnvalue" +
                                          name,
                                      "ombrixFnValue_" + name);
    std::string head = "proc " + proc + kFnValueParams;
    ctx.lambdaProcSigs.push_back(head);
    ctx.lambdaProcDefs.push_back(head + " =\n" + indentStr(1) + "ombrixDst[] = " + call);
    known = ctx.fnValueProcs.emplace(name, proc).first;
  }
  return "awkClosure(" + known->second + ", newSeq[AwkValue](), " + paramNamesLit(params) + ")";
}

std::string notCallableMessage(const Node* at) {
  const std::string line = std::to_string(at->line);
  return at->kind() == nkCall
             ? "call to undefined function '" + at->callName() + "' at line " + line
             : "attempt to invoke a non-callable value (line " + line + ")";
}

namespace {

// The names of a call's arguments as the runtime's named invocation takes
// them: one string, each name (empty for a positional one) ended by a comma.
std::string argNamesListText(const StrList& names, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i < names.size() ? names[i] : "") + ",";
  return nimStrLit(text);
}

}  // namespace

std::string genInvokeValue(CodegenCtx& ctx, const Node* callee, const NodeList& args,
                           const StrList& names, const Node* at) {
  std::string pre;
  std::string f = freshTemp(ctx, "fn");
  // The callee is checked before the arguments run: f.(...) of another
  // value fails as an invocation, f(...) as a call of no function.
  pre = "let " + f + " = " + genBoxedExpr(ctx, callee) + "; awkCheckCallable(" + f + ", " +
        nimStrLit(notCallableMessage(at)) + "); ";
  std::string list = valueSeqLiteral(ctx, nodesOf(args), pre);
  bool named = false;
  for (const std::string& nm : names) named = named || !nm.empty();
  if (!named) return "(" + pre + "awkInvoke(" + f + ", " + list + "))";
  return "(" + pre + "awkInvokeNamed(" + f + ", " + list + ", " +
         argNamesListText(names, args.size()) + "))";
}

namespace {

constexpr std::string_view kOperatorImplPrefix = "__trait_dispatch_";

// The procedure of the function that implements the operator for structs.
std::string traitDispatchProcIdent(CodegenCtx& ctx, std::string_view op) {
  return functionIdent(ctx, std::string(kOperatorImplPrefix) + std::string(op));
}

}  // namespace

bool implementsOperators(const Node* program) {
  static constexpr std::string_view kOperators[] = {"add", "sub", "mul",  "div",  "mod", "eq",
                                                    "cmp", "neg", "lnot", "band", "bor"};
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkFunctionDef || !item->fnName().starts_with(kOperatorImplPrefix)) continue;
    std::string_view op = std::string_view(item->fnName()).substr(kOperatorImplPrefix.size());
    for (std::string_view o : kOperators)
      if (o == op) return true;
  }
  return false;
}

void noteOperatorImpls(CodegenCtx& ctx, const Node* program) {
  // Which operand is a struct is known only at run time, where each operator
  // that may dispatch looks at its left operand.
  ctx.hasOperatorImpls = implementsOperators(program);
}

bool hasOperatorImpl(const CodegenCtx& ctx, std::string_view op) {
  return ctx.hasOperatorImpls &&
         ctx.analysis.functions.find(std::string(kOperatorImplPrefix) + std::string(op));
}

std::string operatorImplCall(CodegenCtx& ctx, std::string_view op,
                             const std::vector<std::string>& args, const Node* at) {
  std::string name = std::string(kOperatorImplPrefix) + std::string(op);
  const FuncInfo* fi = ctx.analysis.functions.find(name);
  if (!fi) refuseNode(at, "an operator a struct overloads");
  std::string pre;
  std::string code = traitDispatchProcIdent(ctx, op) + "(";
  for (size_t i = 0; i < fi->params.size(); ++i) {
    const VarInfo* local = fi->locals.find(fi->params[i]);
    if (local && local->kind == vkArray)
      refuseNode(at, "an operator implementation whose parameter is no plain value");
    std::string a = i < args.size() ? args[i] : std::string("ombrixUninit()");
    if (bindsCallerVar(i < fi->paramModes.size() ? fi->paramModes[i] : pmDefault)) {
      // An operand is a value, no variable: a reference parameter binds a
      // variable of the call's own holding it, as the interpreter's does.
      std::string t = freshTemp(ctx, "opref");
      pre += "var " + t + " = cowShareValue(" + a + "); ";
      a = t;
      if (ctx.inoutFlags) {
        pre += "var " + frozenFlagOf(t) + " = false; ";
        a += ", " + frozenFlagOf(t);
      }
      if (ctx.refWidthParams.contains({name, i})) a += ", -2";
    }
    code += (i > 0 ? ", " : "") + a;
  }
  code += ")";
  if (ctx.voidFuncs.contains(name)) return "(" + pre + code + "; ombrixUninit())";
  return pre.empty() ? code : "(" + pre + code + ")";
}

}  // namespace ombrix

namespace ombrix {

namespace {

void recordCollType(CodegenCtx& ctx, std::string_view scope, std::string_view name,
                    const TypeExpr* t) {
  if (!t) return;
  std::string key = fnVarKey(scope, name);
  if (t->name == "Dict" && t->params.size() > 1 && t->params[0] && t->params[1]) {
    std::pair<std::string, std::string> v{t->params[0]->name, t->params[1]->name};
    auto [it, fresh] = ctx.dictTypes.emplace(key, v);
    if (!fresh && it->second != v) it->second = {};
  }
  if (t->name == "List" && !t->params.empty() && t->params[0]) {
    auto [it, fresh] = ctx.listTypes.emplace(key, t->params[0]->name);
    if (!fresh && it->second != t->params[0]->name) it->second.clear();
  }
}

void collectCollTypesIn(CodegenCtx& ctx, const Node* n, std::string_view scope) {
  if (!n) return;
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      recordCollType(ctx, scope, n->declName(), n->declType().get());
      break;
    case nkFunctionDef: {
      // A parameter binds what it is given: its declared types type nothing.
      for (const std::string& p : n->fnParams()) {
        ctx.dictTypes[fnVarKey(n->fnName(), p)] = {};
        ctx.listTypes[fnVarKey(n->fnName(), p)].clear();
      }
      collectCollTypesIn(ctx, n->fnBody().get(), n->fnName());
      return;
    }
    case nkLambda:
      // Its parameters may shadow any name: nothing inside is typed.
      return;
    default:
      break;
  }
  forEachChild(n, [&](const Node* c) { collectCollTypesIn(ctx, c, scope); });
}

// The value of an integer literal (its sign included) as it stands.
bool intLiteralValue(const Node* e, int64_t& v) {
  std::string lit = nimIntLiteral(e);
  if (lit.empty()) return false;
  if (lit == "low(int64)") {
    v = INT64_MIN;
    return true;
  }
  v = std::stoll(lit.substr(0, lit.size() - 4));
  return true;
}

// An integer literal the type holds as it is (so no mode sees a change).
bool intLiteralFits(const Node* e, std::string_view t, int64_t& v) {
  if (!intLiteralValue(e, v)) return false;
  // A literal is a number: past 2^53 it is the double nearest it, which
  // only some integers are.
  const double d = double(v);
  if (!(d < 9223372036854775808.0) || int64_t(d) != v) return false;
  if (isFullWideName(t)) return true;
  if (t == "i8") return v >= -128 && v <= 127;
  if (t == "i16") return v >= -32768 && v <= 32767;
  if (t == "i32") return v >= INT32_MIN && v <= INT32_MAX;
  if (t == "u8" || t == "byte") return v >= 0 && v <= 255;
  if (t == "u16") return v >= 0 && v <= 65535;
  if (t == "u32") return v >= 0 && v <= int64_t(UINT32_MAX);
  return false;
}

std::string joinTexts(const std::vector<std::string>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
  return s;
}

// The key of a typed Dict's element as its native key text: an integer for
// integer keys (a key that may be no integer takes the general way, which
// converts it under the Dict's mode), a string for string keys.
std::string nativeDictKey(CodegenCtx& ctx, const Node* s, bool intKeys) {
  if (intKeys) return nimDictIntKey(ctx, s);
  if (s->kind() == nkString) return nimStrLit(s->strVal());
  GenResult j = genExpr(ctx, s);
  return j.isStr || j.isInt ? toConvText(j, "awkCONVFMT") : "";
}

struct DictShape {
  bool ok = false;
  bool intKeys = false;
  std::string kind;
  std::string valueType;
};

DictShape dictShapeOf(CodegenCtx& ctx, const Node* index) {
  DictShape d;
  if (!index || index->kind() != nkIndex || index->idxIndices().size() != 1 ||
      !index->idxIndices()[0] || !holdsCollectionName(ctx, index->idxArr()))
    return d;
  auto [k, v] = dictTypesOf(ctx, index->idxArr());
  d.kind = nimElemKind(v);
  d.valueType = v;
  d.intKeys = nativeMapKeyIsInt(k);
  d.ok = !d.kind.empty() && (d.intKeys || k == "str");
  return d;
}

}  // namespace

void collectNativeCollTypes(CodegenCtx& ctx, const Node* program) {
  ctx.dictTypes.clear();
  ctx.listTypes.clear();
  collectCollTypesIn(ctx, program, "");
  ctx.hasIntDicts = false;
  if (ctx.analysis.nativeMapsEnabled)
    for (const auto& [key, types] : ctx.dictTypes)
      ctx.hasIntDicts = ctx.hasIntDicts || nimElemKind(types.second) == "int";
  // So do those of a List, read by get_path.
  if (ctx.analysis.nativeMapsEnabled)
    for (const auto& [key, type] : ctx.listTypes)
      ctx.hasIntDicts = ctx.hasIntDicts || intTypeName(type);
}

std::pair<std::string, std::string> dictTypesOf(const CodegenCtx& ctx, const std::string& name,
                                                bool ownScope) {
  if (!ctx.analysis.nativeMapsEnabled) return {};
  if (auto it = ctx.dictTypes.find(fnVarKey(ctx.curFunc, name)); it != ctx.dictTypes.end())
    return it->second;
  if (!ctx.curFunc.empty() && !ownScope)
    if (auto it = ctx.dictTypes.find(fnVarKey("", name)); it != ctx.dictTypes.end())
      return it->second;
  return {};
}

std::string listElemTypeOf(const CodegenCtx& ctx, const std::string& name, bool ownScope) {
  if (!ctx.analysis.nativeMapsEnabled) return "";
  if (auto it = ctx.listTypes.find(fnVarKey(ctx.curFunc, name)); it != ctx.listTypes.end())
    return it->second;
  if (!ctx.curFunc.empty() && !ownScope)
    if (auto it = ctx.listTypes.find(fnVarKey("", name)); it != ctx.listTypes.end())
      return it->second;
  return "";
}

std::string nimElemKind(std::string_view t) {
  switch (nativeMapValueKind(t)) {
    case nmvkInt:
      return "int";
    case nmvkFloat:
      return "float";
    case nmvkString:
      return "string";
    default:
      return "";
  }
}

std::string genNativeMapValue(CodegenCtx&, const Node* elem, const std::string& type) {
  std::string k = nimElemKind(type);
  int64_t v = 0;
  if (k == "int" && intLiteralFits(elem, type, v))
    return "NativeMapValue(kind: nmvkInt, intValue: " + nimIntLiteral(elem) + ")";
  if (k == "float" && type != "f32")
    if (NumericLiteral lit = numericLiteralValue(elem); lit.found)
      return "NativeMapValue(kind: nmvkFloat, floatValue: " + nimFloatLiteral(lit.value) + ")";
  if (k == "string" && elem && elem->kind() == nkString)
    return "NativeMapValue(kind: nmvkString, stringValue: " + nimStrLit(elem->strVal()) + ")";
  return "";
}

std::string genTypedCollectionLit(CodegenCtx& ctx, const Node* init, const TypeExpr* type) {
  if (!init || !type || init->kind() != nkCollectionLit || !ctx.analysis.nativeMapsEnabled)
    return "";
  const bool isDict = type->name == "Dict";
  const TypeExpr* et = (isDict ? (type->params.size() > 1 ? type->params[1] : nullptr)
                               : (type->params.empty() ? nullptr : type->params[0]))
                           .get();
  const std::string elem = et ? et->name : "";
  const std::string kind = nimElemKind(elem);
  if (kind.empty()) return "";
  // The declaration's tagging sets the mode; the storage needs none.
  const std::string tl = nimStrLit(elem), ml = nimStrLit("");
  std::vector<std::string> items;
  if (type->name == "List" && init->collKind() == ckList && kind != "string") {
    for (const NodeRef& e : init->collElements()) {
      std::string v = genNativeMapValue(ctx, e.get(), elem);
      if (v.empty()) return "";
      if (kind == "int") {
        items.push_back(nimIntLiteral(e.get()));
      } else if (kind == "float") {
        items.push_back(nimFloatLiteral(numericLiteralValue(e.get()).value));
      } else {
        return "";
      }
    }
    return std::string(kind == "int" ? "newTypedIntListCollection("
                                     : "newTypedFloatListCollection(") +
           tl + ", " + ml + ", " + (kind == "int" ? "newSeq[int64]()" : "newSeq[float64]()") +
           (items.empty() ? "" : " & @[" + joinTexts(items) + "]") + ")";
  }
  // A List of str and a Set of any native kind keep boxed elements: built
  // from the typed elements in one pass.
  if ((type->name == "List" && init->collKind() == ckList) ||
      (type->name == "Set" && init->collKind() == ckSet)) {
    for (const NodeRef& e : init->collElements()) {
      std::string v = genNativeMapValue(ctx, e.get(), elem);
      if (v.empty()) return "";
      items.push_back(v);
    }
    return std::string("newTypedSequenceCollection(") +
           (type->name == "List" ? "ckList" : "ckSet") + ", " + tl + ", " + ml +
           ", newSeq[NativeMapValue]()" + (items.empty() ? "" : " & @[" + joinTexts(items) + "]") +
           ")";
  }
  if (!isDict || init->collKind() != ckDict || !type->params[0]) return "";
  const std::string& kt = type->params[0]->name;
  const bool intKeys = nativeMapKeyIsInt(kt);
  if (!intKeys && kt != "str") return "";
  const NodeList& keys = init->collKeys();
  const NodeList& vals = init->collValues();
  if (keys.size() != vals.size()) return "";
  std::vector<std::string> ks;
  for (size_t i = 0; i < keys.size(); ++i) {
    const Node* k = keys[i].get();
    if (intKeys) {
      // A key converts to the key type as a value does to its type.
      int64_t v = 0;
      if (!intLiteralFits(k, kt, v)) return "";
      ks.push_back(nimIntLiteral(k));
    } else {
      if (!k || k->kind() != nkString) return "";
      ks.push_back(nimStrLit(k->strVal()));
    }
    std::string v = genNativeMapValue(ctx, vals[i].get(), elem);
    if (v.empty()) return "";
    items.push_back(v);
  }
  std::string keySeq = intKeys ? "newSeq[int64]()" : "newSeq[string]()";
  if (!ks.empty()) keySeq += " & @[" + joinTexts(ks) + "]";
  std::string valSeq = "newSeq[NativeMapValue]()";
  if (!items.empty()) valSeq += " & @[" + joinTexts(items) + "]";
  return std::string(intKeys ? "newTypedDictIntCollection(" : "newTypedDictStringCollection(") +
         tl + ", " + ml + ", " + keySeq + ", " + valSeq + ")";
}

std::string genTypedListNumRead(CodegenCtx& ctx, const Node* call) {
  if (!call || call->kind() != nkCall || !call->callIsBuiltin() || call->desugared ||
      (call->callName() != "get_path" && call->callName() != "GetPath") ||
      call->callArgs().size() != 2)
    return "";
  const Node* v = call->callArgs()[0].get();
  const Node* k = call->callArgs()[1].get();
  if (!v || !k || v->kind() != nkVar || !holdsCollectionName(ctx, v->varName()) ||
      ctx.fieldJit.jitArrSlot.contains(v->varName()))
    return "";
  const std::string kind = nimElemKind(listElemTypeOf(ctx, v->varName(), true));
  if (kind != "int" && kind != "float") return "";
  std::string key = nimIntLiteral(k);
  if (key.empty()) {
    GenResult j = genExpr(ctx, k);
    if (!j.isInt) return "";
    key = j.code;
  }
  return "awkListGetFloat(" + boxedVarPlace(ctx, call, v->varName()) + ", " + key + ")";
}

std::string genTypedListPush(CodegenCtx& ctx, const Node* list, const Node* valueNode,
                             const GenResult& value, const std::string& listText) {
  if (!list || list->kind() != nkVar) return "";
  const std::string t = listElemTypeOf(ctx, list->varName(), true);
  // Narrow and f32 elements convert each append under the List's mode, and
  // an int64 onto a float List would lose digits past 2^53: the general
  // append does those.
  if (isFullWideName(t)) {
    // An integer literal is appended as the integer it writes.
    if (value.isInt) return "awkListPushInt(" + listText + ", " + value.code + ")";
    if (std::string lit = nimIntLiteral(valueNode); !lit.empty())
      return "awkListPushInt(" + listText + ", " + lit + ")";
  }
  if (isWideFloatName(t) && value.isFloat)
    return "awkListPushFloat(" + listText + ", " + value.code + ")";
  return "";
}

NativeDictRead genNativeDictRead(CodegenCtx& ctx, const Node* index, const std::string& base) {
  DictShape d = dictShapeOf(ctx, index);
  if (!d.ok) return {};
  std::string key = nativeDictKey(ctx, index->idxIndices()[0].get(), d.intKeys);
  if (key.empty()) return {};
  static const char* const kReaders[2][3] = {
      {"getDictStringIntV(", "getDictStringFloatV(", "getDictStringStringV("},
      {"getDictIntNativeV(", "getDictIntFloatNativeV(", "getDictIntStringV("}};
  int col = d.kind == "int" ? 0 : d.kind == "float" ? 1 : 2;
  return {std::string(kReaders[d.intKeys][col]) + base + ", " + key + ")", d.kind};
}

NativeDictRead genNativeDictNumRead(CodegenCtx& ctx, const Node* index, const std::string& base) {
  DictShape d = dictShapeOf(ctx, index);
  if (!d.ok || d.kind == "string") return {};
  std::string key = nativeDictKey(ctx, index->idxIndices()[0].get(), d.intKeys);
  if (key.empty()) return {};
  return {std::string(d.intKeys ? "getDictIntFloatNativeV(" : "getDictStringFloatV(") + base +
              ", " + key + ")",
          "float"};
}

std::string genNativeDictValueRead(CodegenCtx& ctx, const Node* index, const std::string& base) {
  DictShape d = dictShapeOf(ctx, index);
  if (!d.ok) return "";
  std::string key = nativeDictKey(ctx, index->idxIndices()[0].get(), d.intKeys);
  if (key.empty()) return "";
  return std::string(d.intKeys ? "getDictIntValueV(" : "getDictStringValueV(") + base + ", " + key +
         ")";
}

std::string genNativeDictStore(CodegenCtx& ctx, const std::string& base, const Node* target,
                               const Node* value, bool needValue) {
  DictShape d = dictShapeOf(ctx, target);
  if (!d.ok || !value) return "";
  // Narrow element types convert every store under the Dict's mode: the
  // general store does that.
  if (!isFullWideName(d.valueType) && !isWideFloatName(d.valueType) && d.valueType != "str")
    return "";
  std::string key = nativeDictKey(ctx, target->idxIndices()[0].get(), d.intKeys);
  if (key.empty()) return "";
  GenResult g = genExpr(ctx, value);
  std::string setter, val;
  const std::string kf = d.intKeys ? "Int" : "String";
  if (d.kind == "int" && (g.isInt || !nimIntLiteral(value).empty())) {
    setter = "setDict" + kf + "IntNativeV(";
    val = g.isInt ? g.code : nimIntLiteral(value);
  } else if (d.kind != "string" && (g.isInt || g.isFloat)) {
    setter = d.intKeys ? "setDictIntFloatNativeV(" : "setDictStringFloatV(";
    val = toFloatText(g);
  } else if (d.kind == "string" && (g.isStr || g.isInt || g.isFloat)) {
    setter = d.intKeys ? "setDictIntStringV(" : "setDictStringStringV(";
    val = toConvText(g, "awkCONVFMT");
  } else {
    return "";
  }
  // The key runs before the value, as the general store takes them.
  std::string k = freshTemp(ctx, "dwk");
  std::string res = !needValue  ? "ombrixUninit()"
                    : d.intKeys ? "getDictIntValueV(" + base + ", " + k + ")"
                                : "getDictStringValueV(" + base + ", " + k + ")";
  return "(let " + k + ": " + (d.intKeys ? "int64" : "string") + " = " + key + "; " + setter +
         base + ", " + k + ", " + val + "); " + res + ")";
}

}  // namespace ombrix
