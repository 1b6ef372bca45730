// Element-write evidence, the inference passes and the publication of the
// integer functions and parameters they proved. Every loop has a fixed
// bound; a pass walks the whole program.
#include "frontend/infer/scalar_passes.hpp"

#include <unordered_map>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/infer/scalar_bind.hpp"
#include "frontend/infer/scalar_expr.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

std::string debugLabel(const VarRef& r) {
  return (r.fn.empty() ? "<global>" : r.fn) + "." + r.name;
}

// Null stands for a built-in, an unknown name and an extern function alike. Callers skip the call
// on null, so arguments passed to such functions neither type a parameter nor join two arrays.
const FuncInfo* userCallee(const AnalysisResult& res, const Node* call) {
  if (call->callIsBuiltin()) return nullptr;
  const FuncInfo* f = res.functions.find(call->callName());
  return f && !f->isExtern ? f : nullptr;
}

// The parameter an argument binds: by name, else by position. A duplicated
// parameter name is bound by its first position only, as calls bind it.
std::string paramNameAt(const Node* call, const FuncInfo& f, size_t i) {
  const StrList& names = call->callArgNames();
  if (i < names.size() && !names[i].empty()) return names[i];
  // A surplus argument has no parameter to bind. The empty string tells the caller to pass over
  // this argument and go on with the next.
  if (i >= f.params.size()) return std::string();
  for (size_t j = 0; j < i; ++j)
    if (f.params[j] == f.params[i]) return std::string();
  return f.params[i];
}

// Union-find over array bindings joined through calls.
struct ArrayClasses {
  // The value in ids is the binding's index in both keys and parent, which grow together. Indices
  // follow first sight in the walk, so code that iterates over keys does so in program order,
  // whatever the order of the hash map.
  std::unordered_map<std::string, size_t> ids;
  std::vector<std::string> keys;
  std::vector<size_t> parent;

  size_t id(const std::string& key) {
    auto [it, fresh] = ids.emplace(key, keys.size());
    if (fresh) {
      keys.push_back(key);
      parent.push_back(it->second);
    }
    return it->second;
  }
  size_t root(size_t i) {
    size_t r = i;
    while (parent[r] != r) r = parent[r];
    // Second walk of the path, which hangs each entry directly under the root. With parents 0 -> 1
    // -> 2, root(0) returns 2 and leaves 0 and 1 both pointing at 2. The old parent must be read
    // before it is overwritten, or the rest of the path is lost.
    while (parent[i] != r) {
      size_t next = parent[i];
      parent[i] = r;
      i = next;
    }
    return r;
  }
};

// Walks the calls and joins each array variable passed by name with the parameter it binds. For
// g(x) and g(y) with parameter a, x and y both end up under a, so all three form one class. An
// array that is not passed this way gets no entry at all.
ArrayClasses buildArrayClasses(const AnalysisResult& res, Node* program) {
  ArrayClasses cl;
  if (res.functions.empty()) return cl;  // no call can pass an array
  walkWithScope(program, initScopeCtx(), [&](Node* n, const ScopeCtx& sc) {
    if (n->kind() != nkCall) return;
    const FuncInfo* f = userCallee(res, n);
    if (!f) return;
    const NodeList& args = n->callArgs();
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      if (!a || a->kind() != nkVar) continue;
      std::string p = paramNameAt(n, *f, i);
      if (p.empty()) continue;
      VarRef caller = resolveVarRef(sc, a->varName());
      VarRef param{n->callName(), p};
      if (!isArrayVar(res, caller) || !isArrayVar(res, param)) continue;
      // Roots are linked, not the entries themselves. Relinking the caller's own entry would cut
      // it off from a class it had joined through an earlier call.
      size_t rc = cl.root(cl.id(fnVarKey(caller)));
      size_t rp = cl.root(cl.id(fnVarKey(param)));
      if (rc != rp) cl.parent[rc] = rp;
    }
  });
  return cl;
}

}  // namespace

// Sorts element writes into the two sets by the types ctx holds now, so an inference pass must
// have run before. One array may land in both sets; callers treat it as an integer array only if
// it is in sawInt and not in sawNonInt.
void collectElementWrites(const ScalarCtx& ctx, Node* program, NameSet& sawInt,
                          NameSet& sawNonInt) {
  walkWithScope(program, initScopeCtx(), [&](Node* n, const ScopeCtx& sc) {
    switch (n->kind()) {
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        // Stepping an element by one counts as integer evidence without a look at any type. Steps
        // of plain variables say nothing about arrays.
        if (n->incrTarget() && n->incrTarget()->kind() == nkIndex)
          sawInt.insert(fnVarKey(resolveVarRef(sc, n->incrTarget()->idxArr())));
        return;
      case nkAssign:
        break;
      default:
        return;
    }
    const Node* tgt = n->asgnTarget().get();
    if (!tgt || tgt->kind() != nkIndex) return;
    const VarRef arr = resolveVarRef(sc, tgt->idxArr());
    const Node* value = n->asgnValue().get();
    bool isInt = false;
    // Serves the debug line only. It is set by plain assignment alone, so a rejected compound
    // write is reported as tyFloat whatever its right side was.
    ScalarTy shown = tyFloat;
    switch (n->asgnOp()) {
      case aoAdd:
      case aoSub:
      case aoMul:
      case aoMod:
        // An integer right side is not enough for a compound write: a literal zero modulus is
        // refused, and compoundStaysInt must accept the whole operation. Operators not listed
        // here, such as division, fall to the default and count as non-integer.
        isInt = exprScalarTy(ctx, value, sc) == tyInt &&
                !(n->asgnOp() == aoMod && isZeroIntLiteral(value)) && compoundStaysInt(ctx, n);
        break;
      case aoAssign:
        shown = exprScalarTy(ctx, value, sc);
        // Only a proven integer passes. A value still of tyUnknown counts as a non-integer write.
        isInt = shown == tyInt;
        break;
      default:
        break;
    }
    if (isInt) {
      sawInt.insert(fnVarKey(arr));
      return;
    }
    sawNonInt.insert(fnVarKey(arr));
    if (scalarInferDebug())
      writeStderrQuiet("intarr: non-int element write to " + debugLabel(arr) + " at line " +
                       std::to_string(n->line) + " (type " + std::string(tyEnumName(shown)) +
                       ")\n");
  });
}

// Evidence always flows through the classes: an array and a parameter that
// receives it are one storage, so no switch may let them differ.
void shareElementWrites(const ScalarCtx& ctx, Node* program, NameSet& sawInt, NameSet& sawNonInt) {
  ArrayClasses cl = buildArrayClasses(*ctx.a, program);
  if (cl.keys.empty()) return;
  // Flags are gathered at the roots first and handed out in a second loop. A single loop would
  // miss evidence from members that come later in keys. If only the parameter has a non-integer
  // write, the caller's array is marked as well.
  std::vector<uint8_t> intRoot(cl.keys.size()), nonIntRoot(cl.keys.size());
  for (size_t i = 0; i < cl.keys.size(); ++i) {
    size_t r = cl.root(i);
    if (sawInt.contains(cl.keys[i])) intRoot[r] = 1;
    if (sawNonInt.contains(cl.keys[i])) nonIntRoot[r] = 1;
  }
  for (size_t i = 0; i < cl.keys.size(); ++i) {
    size_t r = cl.root(i);
    if (intRoot[r]) sawInt.insert(cl.keys[i]);
    if (nonIntRoot[r]) sawNonInt.insert(cl.keys[i]);
  }
}

std::vector<std::vector<std::string>> arrayArgClasses(const AnalysisResult& res, Node* program) {
  ArrayClasses cl = buildArrayClasses(res, program);
  std::vector<std::vector<std::string>> out;
  std::unordered_map<size_t, size_t> slot;
  for (size_t i = 0; i < cl.keys.size(); ++i) {
    size_t r = cl.root(i);
    // The first member met of a class opens its slot, numbered by out.size() before the list is
    // added; later members find that slot by their root.
    auto [it, fresh] = slot.emplace(r, out.size());
    if (fresh) out.emplace_back();
    out[it->second].push_back(cl.keys[i]);
  }
  return out;
}

// ---- passes ---------------------------------------------------------------------

void propagateArgTypes(ScalarCtx& ctx, Node* program) {
  struct ArgSite {
    ScalarTy ty = tyUnknown;
    int64_t line = 0;
    int64_t col = 0;
  };
  // Only calls of user functions type parameters.
  if (ctx.a->functions.empty()) return;
  OrderedTable<ArgSite> argTy;
  walkWithScope(program, initScopeCtx(), [&](Node* n, const ScopeCtx& sc) {
    if (n->kind() != nkCall) return;
    const FuncInfo* f = userCallee(*ctx.a, n);
    if (!f) return;
    const NodeList& args = n->callArgs();
    for (size_t i = 0; i < args.size(); ++i) {
      std::string p = paramNameAt(n, *f, i);
      if (p.empty()) continue;
      const Node* a = args[i].get();
      ScalarTy t = isHugeIntLiteral(a) ? tyBoxed : exprScalarTy(ctx, a, sc);
      ArgSite& s = argTy[fnVarKey(n->callName(), p)];
      // Keeps the position of the first argument with a known type. Later arguments may widen the
      // type but do not move the site.
      if (s.ty == tyUnknown && t != tyUnknown && a) {
        s.line = a->line;
        s.col = a->col;
      }
      s.ty = joinScalarTy(s.ty, t);
    }
  });
  for (const auto& [key, s] : argTy) {
    if (s.ty == tyUnknown) continue;
    ScalarTy cur = tyUnknown;
    if (const ScalarTy* c = ctx.scalarTy.find(key)) cur = *c;
    // An untyped parameter takes the arguments' type as it is; one that already has a type can
    // only be joined with it, so earlier evidence is not discarded.
    ScalarTy nt = cur == tyUnknown ? s.ty : joinScalarTy(cur, s.ty);
    if (nt != cur) ctx.scalarTy.put(key, nt);
    // A parameter typed by its arguments is frozen where the first of them
    // stands, so a conflict names that site.
    bool inserted;
    ctx.frozenAt.findOrInsert(key, FrozenSite{s.ty, s.line, s.col}, inserted);
  }
}

namespace {

// Leaves returnTy and intArrays alone: the next round rebuilds its bindings from what earlier
// rounds learned about returns and array candidates. Conflicts go too, so only those of the last
// rebuild remain.
void clearBindings(ScalarCtx& ctx) {
  ctx.scalarTy.clear();
  ctx.frozenAt.clear();
  ctx.conflicted.clear();
  ctx.softTy.clear();
  ctx.a->inferenceConflicts.clear();
  ctx.copyEdges.clear();
}

// The inner passes: binding rules and copy edges until the types settle.
void settleBindings(ScalarCtx& ctx, Node* program) {
  for (int inner = 0; inner < 6; ++inner) {
    OrderedTable<ScalarTy> before = ctx.scalarTy;
    // Types carry over from round to round, but the edges are recorded afresh by the binding
    // rules, so old ones must go first.
    ctx.copyEdges.clear();
    applyBindingRules(ctx, program);
    propagateCopyEdges(ctx);
    if (ctx.scalarTy == before) break;
  }
}

// The passes stopped while return types were still widening, so bindings
// typed through a call may be narrower than what the call returns. A
// bounded run publishes natives from them: one more pass in which no
// inferred return type is trusted keeps what it publishes sound (the pass
// limit, and OMBRIX_POOLARR_OFF, then cost optimisations, not results).
void distrustReturnTypes(ScalarCtx& ctx, Node* program) {
  NameSet declared;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef && item->fnRetType() &&
        isNumericType(item->fnRetType().get()))
      declared.insert(item->fnName());
  // Only a numeric return annotation is still believed here. All other return types become tyBoxed
  // before the bindings are rebuilt, since those bindings read them.
  for (auto& [name, t] : ctx.returnTy)
    if (!declared.contains(name)) t = tyBoxed;
  clearBindings(ctx);
  applyBindingRules(ctx, program);
  propagateArgTypes(ctx, program);
  propagateCopyEdges(ctx);
  settleBindings(ctx, program);
}

}  // namespace

// Bindings and return types depend on each other, so each round rebuilds the bindings under the
// current return types and then infers the returns again. Unchanged return types mean the bindings
// already agree with them, and the pass is done.
void scalarInferencePass(ScalarCtx& ctx, Node* program) {
  const bool poolOff = envSwitchOn("OMBRIX_POOLARR_OFF");
  const bool off = intInferOff();
  // The limit counts repeats: 3 allows rounds 0 to 3, four in all, and 0 stops after the first.
  const int outerLimit = poolOff ? 0 : 3;
  for (int outer = 0;; ++outer) {
    clearBindings(ctx);
    if (!off && (ctx.limbIdiom || !poolOff)) {
      // The bindings were just cleared, so this early call seeds parameters before any binding
      // rule runs. The flag must be off again for the regular passes below.
      ctx.unknownBottom = true;
      propagateArgTypes(ctx, program);
      ctx.unknownBottom = false;
    }
    applyBindingRules(ctx, program);
    propagateArgTypes(ctx, program);
    propagateCopyEdges(ctx);
    if (off) return;
    // Nothing bound and no function to type: another pass binds nothing.
    if (ctx.scalarTy.empty() && ctx.a->functions.empty()) return;
    settleBindings(ctx, program);
    if (poolOff && !ctx.boundedInt) return;
    OrderedTable<ScalarTy> before = ctx.returnTy;
    inferReturnTypes(ctx, program);
    if (ctx.returnTy == before) return;
    if (outer + 1 > outerLimit) {
      if (ctx.boundedInt) distrustReturnTypes(ctx, program);
      return;
    }
  }
}

// Starts by assuming that every eligible array holds integers, then drops candidates the element
// writes do not support. A drop can change types elsewhere, so inference runs again until a round
// drops nothing.
void runScalarInference(ScalarCtx& ctx, Node* program) {
  if (intInferOff()) {
    scalarInferencePass(ctx, program);
    return;
  }
  const AnalysisResult& res = *ctx.a;
  ctx.intArrays.clear();
  for (const auto& [name, v] : res.globals)
    if (v.kind == vkArray && v.valueNumericEligible) ctx.intArrays.insert(fnVarKey("", name));
  for (const auto& [fname, f] : res.functions)
    for (const auto& [name, v] : f.locals)
      if (v.kind == vkArray && v.valueNumericEligible) ctx.intArrays.insert(fnVarKey(fname, name));
  // Each round that goes on has dropped at least one candidate. Four candidates therefore need at
  // most five passes, within the limit of 7.
  const size_t limit = ctx.intArrays.size() + 3;
  for (size_t count = 1;; ++count) {
    scalarInferencePass(ctx, program);
    if (ctx.intArrays.empty()) return;  // no candidate to recount
    NameSet sawInt, sawNonInt;
    collectElementWrites(ctx, program, sawInt, sawNonInt);
    shareElementWrites(ctx, program, sawInt, sawNonInt);
    NameSet kept;
    for (const std::string& k : ctx.intArrays)
      if (sawInt.contains(k) && !sawNonInt.contains(k)) kept.insert(k);
    // kept is a subset of intArrays, so equal sizes mean equal sets, and the types in ctx were
    // computed under exactly these candidates.
    if (kept.size() == ctx.intArrays.size()) return;
    ctx.intArrays = std::move(kept);
    if (count > limit) {
      scalarInferencePass(ctx, program);
      return;
    }
  }
}

// ---- inferred integer functions and parameters --------------------------------

namespace {

// A parameter bearing one of these names is not published as an integer, whatever type was
// inferred for it.
constexpr std::string_view kSpecialNames[] = {"NR",     "NF",      "FNR",  "RSTART",  "RLENGTH",
                                              "ARGC",   "FS",      "OFS",  "ORS",     "RS",
                                              "SUBSEP", "CONVFMT", "OFMT", "FILENAME"};

bool isSpecialName(std::string_view n) {
  for (std::string_view s : kSpecialNames)
    if (s == n) return true;
  return false;
}

// An empty list counts as all default.
bool allDefault(const std::vector<ParamMode>& modes) {
  for (ParamMode m : modes)
    if (m != pmDefault) return false;
  return true;
}

}  // namespace

// Reads a finished run and records its proofs in res. Functions and parameters are judged
// separately: a function may have integer parameters published though its result is not.
void publishInferredInts(const ScalarCtx& ctx, Node* program, AnalysisResult& res) {
  // The parameter loop below works from res.functions and has no syntax node at hand, so the
  // functions with type parameters are noted by name here.
  NameSet generic;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef && !item->typeParams.empty())
      generic.insert(item->fnName());
  if (intInferOff()) return;
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef || !item->typeParams.empty()) continue;
    const FuncInfo* f = res.functions.find(item->fnName());
    if (!f || f->isExtern || !f->returnPure) continue;
    if (item->fnRetType() || res.intFuncs.contains(item->fnName())) continue;
    const ScalarTy* rt = ctx.returnTy.find(item->fnName());
    if (!rt || *rt != tyInt) continue;
    // An integer type for the returned values is not enough: a body that may run off its end has a
    // path that returns none of them.
    if (!alwaysTerminates(item->fnBody().get())) continue;
    if (!item->fnLocalIntents().empty() || !allDefault(f->paramModes) ||
        !allDefault(item->fnParamModes()))
      continue;
    res.inferredIntFuncs.insert(item->fnName());
  }
  for (const auto& [fname, f] : res.functions) {
    if (f.isExtern || generic.contains(fname) || !allDefault(f.paramModes)) continue;
    // Zero-based positions: for f(s, n) with only n proved, the set is {1}. A function with no
    // proved parameter gets no entry.
    std::set<int64_t> idx;
    for (size_t i = 0; i < f.params.size(); ++i) {
      const std::string& p = f.params[i];
      // A declared type takes precedence over inference. paramTypes may be shorter than params,
      // hence the bounds test.
      if (i < f.paramTypes.size() && f.paramTypes[i]) continue;
      if (isSpecialName(p)) continue;
      // A duplicate parameter name binds the first position only.
      bool dup = false;
      for (size_t j = 0; j < i; ++j) dup = dup || f.params[j] == p;
      if (dup) continue;
      const VarInfo* v = f.locals.find(p);
      if (!v || v->kind == vkArray || v->kind == vkConflict || !v->numericEligible) continue;
      const std::string key = fnVarKey(fname, p);
      // A conflict rules the parameter out even if the table still shows an integer.
      if (ctx.conflicted.contains(key)) continue;
      const ScalarTy* t = ctx.scalarTy.find(key);
      if (t && *t == tyInt) idx.insert(int64_t(i));
    }
    if (!idx.empty()) res.inferredIntParams.put(fname, std::move(idx));
  }
}

}  // namespace ombrix
