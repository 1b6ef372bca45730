// The posix and kelso pipeline of scalar inference. Native integers are
// published only from the bounded run, so that a program prints what the
// boxed interpreter prints: products, unbounded sums and anything that can
// be a negative zero stay floats.
#include "frontend/infer/scalar_posix.hpp"

#include "frontend/arrays/int_arrays.hpp"
#include "frontend/infer/scalar_bind.hpp"
#include "frontend/infer/scalar_expr.hpp"
#include "frontend/infer/scalar_passes.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

bool isVarKind(const VarInfo* v, VarKind k) { return v && v->kind == k; }

ReprKind annotatedRepr(const TypeExpr* t) {
  if (isIntOrBoolType(t)) return rvInt64;
  if (t->name == "float" || t->name == "f32" || t->name == "f64") return rvFloat64;
  return rvBoxed;
}

bool containsRef(const std::vector<VarRef>& refs, const std::string& key) {
  for (const VarRef& r : refs)
    if (fnVarKey(r) == key) return true;
  return false;
}

constexpr std::string_view kNeverLowered[] = {
    "NR",   "NF",   "FS",     "RS",     "FNR",     "OFS",     "ORS",     "ARGC",
    "ARGV", "OFMT", "RSTART", "SUBSEP", "RLENGTH", "CONVFMT", "ENVIRON", "FILENAME"};

bool neverLowered(std::string_view n) {
  for (std::string_view s : kNeverLowered)
    if (s == n) return true;
  return false;
}

bool mayLowerToInt(const VarRef& ref, const OrderedTable<TypeExprRef>& annotations,
                   const ScalarCtx& ctx, bool argvWritten) {
  const AnalysisResult& res = *ctx.a;
  const std::string key = fnVarKey(ref);
  if (neverLowered(ref.name) || ctx.unsafeMagnitude.contains(key) || annotations.contains(key) ||
      res.scalarRepr.contains(key))
    return false;
  const VarInfo* v = varInfoOf(res, ref);
  if (!v || v->kind == vkArray || v->kind == vkConflict || !v->numericEligible) return false;
  if (!ref.fn.empty()) return true;
  return !argvWritten && !res.needsUninitSentinel.contains(ref.name) &&
         !res.overrideGuardEligible.contains(ref.name);
}

// Variables assigned a value of no known type (NF, FNR, a variable the
// inference never typed): the store would convert an unknown value on the
// way into a native slot, so such a variable stays boxed.
// The value shapes whose type can be unknown once nothing is deferred: the
// scoped walk runs only when some plain assignment stores one.
bool mayBeUntyped(const Node* v) {
  if (!v) return false;
  switch (v->kind()) {
    case nkVar:
    case nkUnary:
    case nkCoerce:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkTernary:
      return true;
    case nkCall:
      return !v->callIsBuiltin();
    default:
      return false;
  }
}

NameSet untypedWriteTargets(const ScalarCtx& ctx, Node* program) {
  NameSet out;
  walkWithScope(program, initScopeCtx(), [&](Node* n, const ScopeCtx& sc) {
    if (n->kind() != nkAssign || n->asgnOp() != aoAssign) return;
    const Node* t = n->asgnTarget().get();
    if (!t || t->kind() != nkVar) return;
    if (exprScalarTy(ctx, n->asgnValue().get(), sc) == tyUnknown)
      out.insert(fnVarKey(resolveVarRef(sc, t->varName())));
  });
  return out;
}

bool isArgv(const Node* n) {
  return n && ((n->kind() == nkIndex && n->idxArr() == "ARGV") ||
               (n->kind() == nkVar && n->varName() == "ARGV"));
}

// Whether this node writes ARGV (and so may add operands as the run goes).
bool writesArgvAt(const Node* n) {
  switch (n->kind()) {
    case nkAssign:
      return isArgv(n->asgnTarget().get());
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return isArgv(n->incrTarget().get());
    case nkGetline:
      return isArgv(n->glTarget().get());
    case nkCall:
      for (const NodeRef& a : n->callArgs())
        if (isArgv(a.get())) return true;
      return false;
    default:
      return false;
  }
}

}  // namespace

ScalarTy declaredScalarTy(const TypeExpr* type, bool noStr) {
  if (!type) return tyUnknown;
  if (isIntOrBoolType(type)) return tyInt;
  if (type->name == "float" || type->name == "f32" || type->name == "f64") return tyFloat;
  if (type->name == "str" && !noStr) return tyStr;
  return tyUnknown;
}

void checkAnnotatedBindings(ScalarCtx& ctx, Node* program,
                            const OrderedTable<TypeExprRef>& annotations) {
  for (const auto& [key, type] : annotations) {
    ScalarTy t = annotationScalarTy(type.get());
    if (t == tyBoxed) continue;
    ctx.explicitBindings.put(key, ExplicitBinding{t, type->name, keyRef(key).name, 0, 0});
  }
  if (ctx.explicitBindings.empty()) return;
  walkWithScope(program, initScopeCtx(),
                [&ctx](Node* n, const ScopeCtx& sc) { recordAnnotationSite(ctx, n, sc); });
  for (const auto& [key, e] : ctx.explicitBindings) {
    ctx.scalarTy.put(key, e.ty);
    ctx.frozenAt.put(key, FrozenSite{e.ty, e.line, e.col});
  }
  walkWithScope(program, initScopeCtx(),
                [&ctx](Node* n, const ScopeCtx& sc) { checkAnnotatedWrite(ctx, n, sc); });
}

namespace {

void publishAnnotatedReprsWith(Node* program, AnalysisResult& res,
                               const OrderedTable<TypeExprRef>& annotations) {
  for (const auto& [key, type] : annotations) {
    if (!type) continue;
    ReprKind k = annotatedRepr(type.get());
    VarRef r = keyRef(key);
    if (k == rvBoxed || isArrayVar(res, r)) continue;
    if (isVarKind(varInfoOf(res, r), vkScalar)) res.scalarRepr.put(key, k);
  }
  bool annotatedArrays = false;
  for (const auto& [key, type] : annotations)
    annotatedArrays = annotatedArrays || (type && isArrayVar(res, keyRef(key)));
  std::vector<VarRef> safePairs;
  NameSet argPairs;
  if (annotatedArrays) {
    safePairs = dropStrObserved(res, clearSafeWriteSet(program, res, false));
    for (const auto& cls : arrayArgClasses(res, program))
      for (const std::string& k : cls) argPairs.insert(k);
  }
  for (const auto& [name, v] : res.globals)
    if (v.kind == vkArray && v.valueNumericEligible)
      res.arrayElemRepr.put(fnVarKey("", name), rvFloat64);
  for (const auto& [fname, f] : res.functions)
    for (const auto& [name, v] : f.locals)
      if (v.kind == vkArray && v.valueNumericEligible)
        res.arrayElemRepr.put(fnVarKey(fname, name), rvFloat64);
  for (const auto& [key, type] : annotations) {
    if (!type) continue;
    ReprKind k = annotatedRepr(type.get());
    if (k == rvBoxed || !isArrayVar(res, keyRef(key))) continue;
    if (containsRef(safePairs, key) && !argPairs.contains(key)) res.arrayElemRepr.put(key, k);
  }
}

}  // namespace

// Arrays of a node pool hold keys and counts: when the pool analysis proved
// a pool, an alias class whose every integer-written member the inference
// kept integer, with no annotation and no other write, is published int64.
// Members that are never written lose their float entry (boxed) rather than
// dissent. The pool result is the record's: the analyzer ran the analysis
// before inference, and a second run would repeat its debug lines.
void publishPooledIntArrays(const ScalarCtx& ctx, Node* program, AnalysisResult& res,
                            const OrderedTable<TypeExprRef>& annotations, const NameSet& sawInt,
                            const NameSet& sawNonInt) {
  if (envSwitchOn("OMBRIX_POOLARR_OFF") || res.poolProven.empty()) return;
  for (const std::vector<VarRef>& cls : intArrAliasClasses(program, res, true)) {
    bool qualifies = true, written = false;
    for (const VarRef& m : cls) {
      const std::string key = fnVarKey(m);
      const bool intWritten = sawInt.contains(key);
      if (annotations.contains(key) || sawNonInt.contains(key) || !isNumericArrayVar(res, m) ||
          (intWritten && !ctx.intArrays.contains(key))) {
        qualifies = false;
        break;
      }
      written = written || intWritten;
    }
    if (!qualifies || !written) continue;
    for (const VarRef& m : cls) {
      const std::string key = fnVarKey(m);
      if (sawInt.contains(key))
        res.arrayElemRepr.put(key, rvInt64);
      else
        res.arrayElemRepr.erase(key);
    }
  }
}

void publishAnnotatedReprs(Node* program, AnalysisResult& res) {
  if (program) publishAnnotatedReprsWith(program, res, collectAnnotations(program));
}

void inferPosixScalars(Node* program, AnalysisResult& res) {
  ScalarCtx ctx(res);
  inferPosixScalarsInto(ctx, program, res);
}

void inferPosixScalarsInto(ScalarCtx& ctx, Node* program, AnalysisResult& res) {
  OrderedTable<TypeExprRef> annotations = collectAnnotations(program);
  if (!annotations.empty()) {
    ScalarCtx check(res);
    checkAnnotatedBindings(check, program, annotations);
  }
  publishAnnotatedReprsWith(program, res, annotations);
  // Integer functions and parameters of these dialects are proved under
  // bounded integers: `n * fact(n - 1)` must keep growing as a float. The
  // run is silent, as the lowering's is: its conflicts are not reported in
  // these dialects.
  runBoundedInference(ctx, program);
  publishInferredInts(ctx, program, res);
  if (intInferOff()) {
    res.inferenceConflicts.clear();
    return;
  }
  NameSet sawInt, sawNonInt;
  collectElementWrites(ctx, program, sawInt, sawNonInt);
  shareElementWrites(ctx, program, sawInt, sawNonInt);
  for (const auto& [fname, f] : res.functions)
    for (const auto& [name, v] : f.locals) {
      if (v.kind != vkArray || !v.valueNumericEligible) continue;
      const std::string key = fnVarKey(fname, name);
      if (ctx.intArrays.contains(key) && sawInt.contains(key) && !sawNonInt.contains(key))
        res.arrayElemRepr.put(key, rvInt64);
    }
  publishPooledIntArrays(ctx, program, res, annotations, sawInt, sawNonInt);
  res.inferenceConflicts.clear();
}

bool mentionsNumberFormat(const Node* node) {
  if (!node) return false;
  bool found = false;
  walkPreOrder(node, [&found](const Node* n) {
    if (n->kind() == nkVar && (n->varName() == "CONVFMT" || n->varName() == "OFMT")) found = true;
    return !found;
  });
  return found;
}

namespace {

// One walk for the lowering's two program facts: whether ARGV is written,
// and whether a plain assignment stores a value that may be of no known
// type (only then are the targets of such stores looked for).
void scanForLowering(const Node* program, bool& argv, bool& untypedShape) {
  argv = untypedShape = false;
  if (!program) return;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign && mayBeUntyped(n->asgnValue().get()))
      untypedShape = true;
    argv = argv || writesArgvAt(n);
    return !(argv && untypedShape);
  });
}

}  // namespace

bool writesArgv(const Node* program) {
  if (!program) return false;
  bool found = false;
  walkPreOrder(program, [&found](const Node* n) {
    found = writesArgvAt(n);
    return !found;
  });
  return found;
}

void runBoundedInference(ScalarCtx& ctx, Node* program) {
  AnalysisResult& res = *ctx.a;
  const std::vector<Diagnostic> conflicts = res.inferenceConflicts;
  const size_t errors = res.errors.size();
  ctx.boundedInt = true;
  inferReturnTypes(ctx, program);
  runScalarInference(ctx, program);
  ctx.noDefer = true;
  ctx.copyEdges.clear();
  applyBindingRules(ctx, program);
  propagateCopyEdges(ctx);
  res.inferenceConflicts = conflicts;
  if (res.errors.size() > errors) res.errors.resize(errors);
}

void lowerPosixInts(Node* program, AnalysisResult& res) {
  if (envSwitchOn("OMBRIX_POSIX_LOWER_OFF") || intInferOff() || mentionsNumberFormat(program))
    return;
  ScalarCtx ctx(res);
  runBoundedInference(ctx, program);
  lowerPosixIntsWith(ctx, program, res);
}

void lowerPosixIntsWith(ScalarCtx& ctx, Node* program, AnalysisResult& res) {
  if (envSwitchOn("OMBRIX_POSIX_LOWER_OFF") || intInferOff() || mentionsNumberFormat(program))
    return;
  OrderedTable<TypeExprRef> annotations = collectAnnotations(program);
  bool argvWritten, untypedShape;
  scanForLowering(program, argvWritten, untypedShape);
  const NameSet untyped = untypedShape ? untypedWriteTargets(ctx, program) : NameSet();
  for (const auto& [key, t] : ctx.scalarTy) {
    if (t != tyInt || ctx.conflicted.contains(key) || untyped.contains(key)) continue;
    VarRef r = keyRef(key);
    if (isArrayVar(res, r) || !mayLowerToInt(r, annotations, ctx, argvWritten)) continue;
    res.scalarRepr.put(key, rvInt64);
  }
  NameSet sawInt, sawNonInt;
  collectElementWrites(ctx, program, sawInt, sawNonInt);
  shareElementWrites(ctx, program, sawInt, sawNonInt);
  const NameSet arrays = ctx.intArrays;
  for (const std::string& key : arrays) {
    if (annotations.contains(key) || !isNumericArrayVar(res, keyRef(key))) continue;
    const ReprKind* cur = res.arrayElemRepr.find(key);
    if (cur && *cur != rvFloat64) continue;
    if (sawInt.contains(key) && !sawNonInt.contains(key)) res.arrayElemRepr.put(key, rvInt64);
  }
}

void unifyArrayClassReprs(Node* program, AnalysisResult& res) {
  for (const auto& cls : arrayArgClasses(res, program)) {
    ReprKind k = rvInt64;
    for (const std::string& key : cls) {
      const ReprKind* r = res.arrayElemRepr.find(key);
      if (!r || *r == rvBoxed) {
        k = rvBoxed;
        break;
      }
      if (*r != rvInt64) k = rvFloat64;
    }
    for (const std::string& key : cls) {
      if (k == rvBoxed)
        res.arrayElemRepr.erase(key);
      else
        res.arrayElemRepr.put(key, k);
    }
  }
}

}  // namespace ombrix
