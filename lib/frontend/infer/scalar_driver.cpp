// The scalar inference driver: the posix/kelso pipeline, or the dorrik
// phases in order, and the dorrik publication of representations.
#include "frontend/infer/scalar_driver.hpp"

#include <unordered_map>

#include "frontend/arrays/slotclean.hpp"
#include "frontend/infer/scalar_bind.hpp"
#include "frontend/infer/scalar_expr.hpp"
#include "frontend/infer/scalar_passes.hpp"
#include "frontend/infer/scalar_posix.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

// Runs scalar type inference over a program and turns the results into the representation tables
// of AnalysisResult. Outside the dorrik family a single context is inferred and lowered. In the
// dorrik family a first ScalarCtx is inferred and then settled with deferral off, and a second,
// bounded context is run after it; publication takes its types from the first and lets the second
// decide which integers are native. The tables are cleared before anything else, because the later
// steps add to them. Declared parameter types are applied after the inferred ones and so override
// them.
ReprKind declaredRepr(const TypeExpr* t) { return ReprKind(declaredScalarTy(t, false)); }

// The size test is what lets walkDictReprs read params[0] and params[1] unchecked.
bool isDictType(const TypeExpr* t) { return t && t->name == "Dict" && t->params.size() >= 2; }

// Gives -1 for a missing name, so a caller must test the sign before using the result as an index.
int64_t indexOfName(const StrList& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int64_t(i);
  return -1;
}

// Top-level generic definitions by name. The pointers are borrowed from the program's items, so
// the table must not outlive the tree.
struct TypeArgCheck {
  std::unordered_map<std::string, Node*> fnDefs;
  std::unordered_map<std::string, Node*> stDefs;
};

bool diagnosticAt(const Node* program, int64_t line, int64_t col) {
  for (const auto& d : program->diagnostics())
    if (d.line == line && d.col == col) return true;
  return false;
}

// Binds the definition's type parameters to the call's type arguments, substitutes them into each
// member type and compares that with the argument's inferred type. If parameter x has type T and
// the call gives T as str with the argument 3, x becomes str, 3 types as tyInt, a conflict is
// recorded and the argument is rewritten to str(3).
void checkTypeArgCall(ScalarCtx& ctx, Node* program, TypeArgCheck& tc, Node* n,
                      const ScopeCtx& sc) {
  if (n->kind() != nkCall || n->callTypeArgs().empty()) return;
  Node* def = nullptr;
  auto f = tc.fnDefs.find(n->callName());
  // A function hides a struct of the same name.
  if (f != tc.fnDefs.end()) {
    def = f->second;
  } else {
    auto s = tc.stDefs.find(n->callName());
    if (s == tc.stDefs.end()) return;
    def = s->second;
  }
  const bool isFn = def->kind() == nkFunctionDef;
  const StrList& members = isFn ? def->fnParams() : def->structFields();
  const TypeList& types = isFn ? def->fnParamTypes() : def->structFieldTypes();
  const TypeList& targs = n->callTypeArgs();
  // A count mismatch is passed over silently; it also keeps the typeParams[i] access below in
  // range.
  if (targs.size() != def->typeParams.size()) return;
  TypeBindings bind;
  for (size_t i = 0; i < targs.size(); ++i) bind[def->typeParams[i].name] = targs[i];
  NodeList& args = n->callArgs();
  const StrList& names = n->callArgNames();
  for (size_t i = 0; i < args.size(); ++i) {
    // A named argument is matched by member name: with members x and y, an argument named y
    // written first has i = 0 but pos = 1. An unnamed one keeps its own index.
    int64_t pos = int64_t(i);
    if (!names.empty() && i < names.size() && !names[i].empty())
      pos = indexOfName(members, names[i]);
    // Unknown names, surplus arguments and members without a type have nothing to be compared
    // with.
    if (pos < 0 || size_t(pos) >= types.size() || !types[size_t(pos)]) continue;
    TypeExprRef member = substituteTypeParams(types[size_t(pos)].get(), bind);
    if (!member) continue;
    ScalarTy declared = annotationScalarTy(member.get());
    if (declared == tyBoxed) continue;
    Node* written = args[i].get();
    // The type is taken from the value beneath one coercion, while the rewrite further down keeps
    // the coercion node itself.
    const Node* arg =
        written && written->kind() == nkCoerce ? written->coerceExpr().get() : written;
    if (!arg) continue;
    ScalarTy at = exprScalarTy(ctx, arg, sc);
    // These types do not show at compile time that the value is wrong, so no conflict is claimed.
    if (at == tyUnknown || at == tyConv || at == tyBoxed) continue;
    const bool incompatible = ((at == tyInt || at == tyFloat) && declared == tyStr) ||
                              (at == tyStr && (declared == tyInt || declared == tyFloat));
    if (!incompatible) continue;
    // A position that already carries a program diagnostic gets no second message, but the rewrite
    // below still takes place.
    if (!diagnosticAt(program, arg->line, arg->col))
      ctx.a->inferenceConflicts.push_back(
          Diagnostic{"type error: explicit type argument '" + typeExprText(member) +
                         "' in call to '" + n->callName() + "' is incompatible with " +
                         std::string(tyDisplayName(at)) + " argument",
                     arg->line, arg->col});
    if (declared == tyStr && !(written->kind() == nkCall && written->callName() == "str")) {
      // The reference keeps the old argument alive while its slot is overwritten; the new call
      // then holds it as its only argument.
      NodeRef keep = args[i];
      args[i] = newCall("str", NodeList{keep}, true, written->line, written->col, {}, 64,
                        written->srcFile);
    }
  }
}

// Uses an explicit work list, so deep nesting costs no native stack.
void walkDictReprs(ScalarCtx& ctx, Node* root) {
  std::vector<Node*> work{root};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    if ((n->kind() == nkLet || n->kind() == nkLocal || n->kind() == nkStatic) &&
        isDictType(n->declType().get())) {
      // The empty function name is the global scope; it fits because the walk does not descend
      // into function definitions.
      const std::string key = fnVarKey("", n->declName());
      ctx.a->dictKeyRepr.put(key, declaredRepr(n->declType()->params[0].get()));
      ctx.a->dictValueRepr.put(key, declaredRepr(n->declType()->params[1].get()));
    }
    forEachChild(n, [&work](Node* c) {
      if (c && c->kind() != nkFunctionDef) work.push_back(c);
    });
  }
}

// The type must not be null. Any name outside these lists, str included, gives rvBoxed, which
// publishScalarRepr takes as an order to erase the entry.
ReprKind paramDeclRepr(const TypeExpr* t) {
  static constexpr std::string_view kInts[] = {"i8",  "u8",  "byte", "i16", "u16",
                                               "i32", "u32", "i64",  "int"};
  for (std::string_view s : kInts)
    if (t->name == s) return rvInt64;
  if (t->name == "float" || t->name == "f32" || t->name == "f64") return rvFloat64;
  return rvBoxed;
}

// Builds the whole text first and writes it once. A local x of f typed as integer gives "intarr:
// scalar f.x : tyInt".
void debugDump(const ScalarCtx& ctx) {
  std::string out;
  for (const auto& [key, t] : ctx.scalarTy) {
    VarRef r = keyRef(key);
    out += "intarr: scalar " + (r.fn.empty() ? std::string("<global>") : r.fn) + "." + r.name +
           " : " + std::string(tyEnumName(t)) + "\n";
  }
  for (const auto& [name, t] : ctx.returnTy)
    out += "intarr: return " + name + " : " + std::string(tyEnumName(t)) + "\n";
  writeStderrQuiet(out);
}

// Whether anything can bind a scalar or name an array: without such a node
// the posix and kelso pipeline publishes nothing, and is not run.
bool hasBindingSites(Node* program) {
  bool found = false;
  walkPreOrder(program, [&found](Node* n) {
    switch (n->kind()) {
      case nkAssign:
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
      case nkGetline:
      case nkGetval:
      case nkLet:
      case nkLocal:
      case nkStatic:
      case nkForIn:
      case nkSelect:
      case nkCall:
      case nkFunctionDef:
      case nkIndex:
      case nkIn:
      case nkDelete:
        found = true;
        break;
      default:
        break;
    }
    return !found;
  });
  return found;
}

// A table filled by this driver belongs here too, or a second run on the same record would keep
// keys of the first.
void resetPublished(AnalysisResult& res) {
  res.scalarRepr.clear();
  res.arrayElemRepr.clear();
  res.dictKeyRepr.clear();
  res.dictValueRepr.clear();
  res.scalarUnsafeMagnitude.clear();
  res.inferredIntFuncs.clear();
  res.convBindings.clear();
  res.inferredIntParams.clear();
  res.nativeMapsEnabled = false;
  res.limbArrayIdiom = false;
  res.inferenceConflicts.clear();
}

}  // namespace

void checkExplicitTypeArgs(ScalarCtx& ctx, Node* program) {
  TypeArgCheck tc;
  // Only top-level items with type parameters are entered; of two definitions with one name, the
  // later wins.
  for (const NodeRef& item : program->items()) {
    if (!item || item->typeParams.empty()) continue;
    if (item->kind() == nkFunctionDef) tc.fnDefs[item->fnName()] = item.get();
    if (item->kind() == nkStructDef) tc.stDefs[item->structName()] = item.get();
  }
  if (tc.fnDefs.empty() && tc.stDefs.empty()) return;
  walkWithScope(program, initScopeCtx(),
                [&](Node* n, const ScopeCtx& sc) { checkTypeArgCall(ctx, program, tc, n, sc); });
}

void collectDictReprs(ScalarCtx& ctx, Node* program) {
  if (program) walkDictReprs(ctx, program);
}

void publishScalarRepr(const ScalarCtx& ctx, AnalysisResult& res, const ScalarCtx* bounded) {
  for (const auto& [key, t] : ctx.scalarTy) {
    // Conflicted bindings and arrays get no entry from this loop.
    if (ctx.conflicted.contains(key) || isArrayVar(res, keyRef(key))) continue;
    if (t == tyInt) {
      // Without a bounded run each tyInt is native. With one, a product of two integer variables
      // is tyInt in ctx but tyFloat in bounded, so its binding is published as rvFloat64.
      const bool provedBounded =
          !bounded || (bounded->tyOf(keyRef(key)) == tyInt && !bounded->conflicted.contains(key) &&
                       !ctx.unsafeMagnitude.contains(key));
      res.scalarRepr.put(key, provedBounded ? rvInt64 : rvFloat64);
    } else if (t == tyFloat || t == tyStr) {
      // The cast relies on ReprKind numbering floats and strings as ScalarTy does; the two enums
      // must stay aligned.
      res.scalarRepr.put(key, ReprKind(t));
    } else if (t == tyConv) {
      res.convBindings.insert(key);
    }
  }
  // This must follow the loop above: a declared parameter type replaces or erases what was
  // inferred for the same key.
  for (const auto& [fname, f] : res.functions)
    for (size_t i = 0; i < f.params.size(); ++i) {
      if (i >= f.paramTypes.size() || !f.paramTypes[i]) continue;
      const std::string key = fnVarKey(fname, f.params[i]);
      ReprKind k = paramDeclRepr(f.paramTypes[i].get());
      if (k == rvBoxed)
        res.scalarRepr.erase(key);
      else
        res.scalarRepr.put(key, k);
    }
}

void publishArrayElemRepr(const ScalarCtx& ctx, Node* program, AnalysisResult& res) {
  NameSet sawInt, sawNonInt;
  collectElementWrites(ctx, program, sawInt, sawNonInt);
  shareElementWrites(ctx, program, sawInt, sawNonInt);
  NameSet cands;
  for (const auto& [name, v] : res.globals)
    if (v.kind == vkArray && v.valueNumericEligible) cands.insert(fnVarKey("", name));
  for (const auto& [fname, f] : res.functions)
    for (const auto& [name, v] : f.locals)
      if (v.kind == vkArray && v.valueNumericEligible) cands.insert(fnVarKey(fname, name));
  for (const std::string& k : sawInt) cands.insert(k);
  for (const std::string& k : sawNonInt) cands.insert(k);
  for (const std::string& key : cands) {
    if (!isNumericArrayVar(res, keyRef(key))) continue;
    const bool i = sawInt.contains(key), n = sawNonInt.contains(key);
    // An eligible array with no recorded element write stays unpublished.
    if (!i && !n) continue;
    // Integer writes alone give rvInt64; one non-integer write is enough for rvFloat64.
    res.arrayElemRepr.put(key, i && !n ? rvInt64 : rvFloat64);
  }
}

void inferScalarTypes(Node* program, AnalysisResult& res, Dialect dialect,
                      const std::unordered_set<const Node*>* cleanReads) {
  resetPublished(res);
  if (!program) return;
  if (!isDorrikFamily(dialect)) {
    if (!hasBindingSites(program)) return;
    ScalarCtx bounded(res);
    inferPosixScalarsInto(bounded, program, res);
    lowerPosixIntsWith(bounded, program, res);
    unifyArrayClassReprs(program, res);
    return;
  }
  res.nativeMapsEnabled = true;
  // A null cleanReads means the analysis has to be run here; an empty set is a valid answer and is
  // not recomputed.
  res.limbArrayIdiom = cleanReads ? !cleanReads->empty() : !analyzeSlotclean(program, res).empty();
  ScalarCtx ctx(res);
  // The switch hides the idiom from inference only; the flag in res stays as found.
  ctx.limbIdiom = intInferOff() ? false : res.limbArrayIdiom;
  collectDictReprs(ctx, program);
  inferReturnTypes(ctx, program);
  runScalarInference(ctx, program);
  // From here deferred() answers tyFloat instead of tyUnknown, so this second application of the
  // rules settles what was still waiting. The old copy edges are dropped so that propagation works
  // on edges recorded from now on.
  ctx.noDefer = true;
  ctx.copyEdges.clear();
  applyBindingRules(ctx, program);
  propagateCopyEdges(ctx);
  // Runs on settled types, and before the bounded run, which therefore sees the rewritten
  // arguments.
  checkExplicitTypeArgs(ctx, program);
  if (scalarInferDebug()) debugDump(ctx);
  for (const std::string& k : ctx.unsafeMagnitude) res.scalarUnsafeMagnitude.insert(k);
  // Undeclared integers are native only where bounded integers prove them:
  // an untyped `fact(25)` prints its float result, as in every AWK.
  ScalarCtx bounded(res);
  // The bounded context starts with empty type tables; the idiom flag is the one setting copied
  // from ctx.
  bounded.limbIdiom = ctx.limbIdiom;
  runBoundedInference(bounded, program);
  publishInferredInts(bounded, program, res);
  publishScalarRepr(ctx, res, &bounded);
  publishArrayElemRepr(ctx, program, res);
  unifyArrayClassReprs(program, res);
}

}  // namespace ombrix
