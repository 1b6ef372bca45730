// Native statement and expression eligibility: a function body or a loop
// body takes the native form only when every statement in it computes with
// C numbers alone. The tests only answer; a block's lets go into a private
// copy of the local slots.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Answers whether a statement or expression can be computed with C numbers alone. isNativeStmt
// recurses through blocks, branches and loops and hands values to isNativeValueExpr, which in turn
// relies on isNativeLoopExpr for conditions, comparisons and logic. Assignments and increments
// take wider targets as statements than as values, so the two entry points are not
// interchangeable. The answers depend on the scope in LowerCtx and on the tables in cemitState(),
// such as structLocals and structFields, which have to be filled before the tests run. Scopes that
// declare lets are tested against a copied context, so the caller's slots stay as they were.
bool isNumericFieldKind(FieldReprKind k) { return k == frFloat || k == frInt; }

bool isNativeScalar(std::string_view n, const LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  return isIntLet(n, an, cx.localSlots) || isNativeNumLocal(n, cx.fnName, an, cx.localSlots) ||
         isNativeNumGlobal(n, an, *cx.varSlots);
}

// Only a field directly on a named struct local counts: p.x can pass, while p.q.x fails because
// its target is itself a field access.
bool isNumericStructField(const Node* e) {
  if (!e || e->kind() != nkFieldAccess) return false;
  const Node* t = e->faTarget().get();
  if (!t || t->kind() != nkVar) return false;
  const std::string* s = cemitState().structLocals.find(t->varName());
  return s && isNumericFieldKind(structFieldRepr(*s, e->faField()).kind);
}

bool isArrayParamHere(std::string_view v, const LowerCtx& cx) {
  return !cx.fnName.empty() && isArrayParam(cx.fnName, v, *cx.analysis);
}

// Takes exactly one index, and the index must itself be a native number. Elements with two keys
// are left to isKeyedElement.
bool isNumericElement(const Node* e, const LowerCtx& cx) {
  if (!e || e->kind() != nkIndex || e->idxIndices().size() != 1) return false;
  return isNumArrayVar(e->idxArr(), cx.fnName, *cx.analysis, cx.localSlots) &&
         isNativeNumExpr(e->idxIndices()[0].get(), cx);
}

bool isKeyedElement(const Node* e, const LowerCtx& cx) {
  if (!e || e->kind() != nkIndex) return false;
  const std::string& a = e->idxArr();
  if (a == "ARGV" || a == "ENVIRON") return false;
  // The name must have an array slot, or be a local that is an array parameter of the current
  // function; a plain scalar local fails here.
  if (!cx.arrSlots->contains(a) && !(cx.localSlots.contains(a) && isArrayParamHere(a, cx)))
    return false;
  const NodeList& idx = e->idxIndices();
  // isNativeKeyPair has to come first: idx[0] and idx[1] are read only once it has accepted the
  // index list.
  if (!isNativeKeyPair(idx, cx) || !isNativeValueExpr(idx[0].get(), cx)) return false;
  return idx[1]->kind() == nkString || isNativeValueExpr(idx[1].get(), cx);
}

bool namesArrayArg(const Node* a, const LowerCtx& cx) {
  if (!a || a->kind() != nkVar) return false;
  const std::string& v = a->varName();
  return cx.arrSlots->contains(v) || (cx.localSlots.contains(v) && isArrayParamHere(v, cx));
}

// A parameter the callee uses as an array must receive a bare array name, and other arguments must
// be native values. Without a resolved definition no parameter is known to be an array, so each
// argument is tested as a value and that result stands.
bool hasNativeArgs(const Node* call, const LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  const Node* def = resolveCallTarget(call->callName(), call->srcFile, *cx.userFuncDefs);
  const std::string& callee = call->callName();
  const AnalysisResult& an = *cx.analysis;
  bool named = !call->callArgNames().empty();
  bool ok = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const Node* a = args[i].get();
    // With named arguments the position says nothing about the parameter, so arrParam stays false
    // and the loop over the parameters below settles the array question.
    bool arrParam =
        def && !named && i < def->fnParams().size() && isArrayParam(callee, def->fnParams()[i], an);
    if (arrParam ? !namesArrayArg(a, cx) : !isNativeValueExpr(a, cx)) ok = false;
  }
  if (!ok || !def) return ok;
  const StrList& params = def->fnParams();
  // Rejects array parameters that no positional argument fills. For three parameters and two
  // arguments, j starts at 2 and the call fails if the third is an array. With named arguments j
  // starts at 0, so one array parameter anywhere rejects the call.
  for (size_t j = named ? 0 : args.size(); j < params.size(); ++j)
    if (isArrayParam(callee, params[j], an)) return false;
  return true;
}

// Array elements are accepted here but not by the increment case of isNativeValueExpr: a[i]++ may
// be native as a statement, yet not inside a larger expression.
bool isNativeIncrTarget(const Node* t, const LowerCtx& cx) {
  if (!t) return false;
  switch (t->kind()) {
    case nkVar:
      return isNativeScalar(t->varName(), cx);
    case nkIndex:
      return isNumericElement(t, cx) || isKeyedElement(t, cx);
    case nkFieldAccess:
      return isNumericStructField(t);
    default:
      return false;
  }
}

bool isNativeAssignStmt(const Node* n, const LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  if (!t) return false;
  switch (t->kind()) {
    case nkVar: {
      const std::string& name = t->varName();
      if (isNativeScalar(name, cx) && isNativeValueExpr(v, cx)) return true;
      // Second chance for an int let whose value fails isNativeValueExpr but is plain integer
      // arithmetic. A bitwise and, for instance, is turned down there and can still pass
      // isPlainIntExpr. Division and power are not in the operator list, so they have only the
      // test above.
      if ((op == aoAssign || op == aoAdd || op == aoSub || op == aoMul || op == aoMod) &&
          isIntLet(name, *cx.analysis, cx.localSlots) && isPlainIntExpr(v, cx))
        return true;
      return op == aoAssign && isNativeStructInit(name, v, cx);
    }
    case nkIndex:
      if (isNumericElement(t, cx) && isNativeValueExpr(v, cx)) return true;
      // Keyed elements take only =, += and -=, so a *= on one is not native. The value has to pass
      // both the number test and the value test.
      return (op == aoAssign || op == aoAdd || op == aoSub) && isKeyedElement(t, cx) &&
             isNativeNumExpr(v, cx) && isNativeValueExpr(v, cx);
    case nkFieldAccess:
      return isNumericStructField(t) && isNativeValueExpr(v, cx);
    default:
      return false;
  }
}

bool isNativeBuiltinValueName(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "int", "sqrt", "sin", "cos", "exp", "log", "atan2", "rand", "srand", "i8",    "i16",
      "i32", "i64",  "u8",  "u16", "u32", "u64", "f32",   "f64",  "uint",  "float", "byte"};
  for (std::string_view k : kNames)
    if (n == k) return true;
  return false;
}

// Counts jumps at any depth, including a break that only leaves a loop nested inside n. The answer
// therefore errs towards true.
bool hasJumps(const Node* n) {
  bool jumps = false;
  walkPreOrder(n, [&](const Node* c) {
    if (c->kind() == nkBreak || c->kind() == nkContinue) jumps = true;
    return !jumps;
  });
  return jumps;
}

// The statement's copy of the scope, with its own lets.
LowerCtx scopeCopy(const LowerCtx& cx) { return cx; }

}  // namespace

// A null statement is native. allowReturn and inLoop describe the place where the whole test
// started and are passed down unchanged; entering a nested loop does not set inLoop.
bool isNativeStmt(const Node* s, const LowerCtx& cx, bool allowReturn, bool inLoop) {
  if (!s) return true;
  const AnalysisResult& an = *cx.analysis;
  switch (s->kind()) {
    case nkBlock: {
      LowerCtx inner = scopeCopy(cx);
      // The lets must be in the copied slots before any statement is tested, since the statements
      // look their names up there. One let that cannot be native rejects the whole block.
      if (!declareBlockLets(s->blkLetDecls(), inner.localSlots, cx.fnName, an)) return false;
      for (const NodeRef& c : s->blkStmts())
        if (!isNativeStmt(c.get(), inner, allowReturn, inLoop)) return false;
      return true;
    }
    case nkLet: {
      const std::string& n = s->declName();
      if (isNativeStructInit(n, s->declInit().get(), cx)) return true;
      // A numeric let without an initializer passes, because isNativeValueExpr accepts null.
      return (isIntLet(n, an, cx.localSlots) ||
              isNativeNumLocal(n, cx.fnName, an, cx.localSlots)) &&
             isNativeValueExpr(s->declInit().get(), cx);
    }
    case nkExprStmt: {
      const Node* e = s->esExpr().get();
      // Goes back through isNativeStmt, not isNativeValueExpr, so assignments and increments get
      // the statement rules. A bare x + 1 reaches the default case and is rejected.
      return !e || isNativeStmt(e, cx, allowReturn, inLoop);
    }
    case nkIf: {
      if (!isNativeLoopExpr(s->ifCond().get(), cx)) return false;
      const Node* th = s->ifThen().get();
      // Inside a loop, a branch that ends in a return and holds no break or continue is accepted
      // without testing its other statements, even when allowReturn is false. Only the condition
      // still has to be native. The else branch follows the same rule.
      if (!(inLoop && endsInReturnWithoutJumps(th)) && !isNativeStmt(th, cx, allowReturn, inLoop))
        return false;
      const Node* el = s->ifElse().get();
      return !el || (inLoop && endsInReturnWithoutJumps(el)) ||
             isNativeStmt(el, cx, allowReturn, inLoop);
    }
    case nkWhile:
      return isNativeLoopExpr(s->whCond().get(), cx) &&
             isNativeStmt(s->whBody().get(), cx, allowReturn, inLoop);
    case nkDoWhile:
      return isNativeLoopExpr(s->dwCond().get(), cx) &&
             isNativeStmt(s->dwBody().get(), cx, allowReturn, inLoop);
    case nkForC: {
      // The header's lets are visible to the condition, the post expression and the body, so all
      // of them are tested against inner and not cx.
      LowerCtx inner = scopeCopy(cx);
      if (s->fcHasLet() && !declareBlockLets(s->fcLetDecls(), inner.localSlots, cx.fnName, an))
        return false;
      const Node* init = s->fcInit().get();
      // Only a let goes through the statement rules. Any other init, like the post expression,
      // must be a native value, so a store to an array element in the header is rejected. Missing
      // header parts pass, as in for (;;).
      if (s->fcHasLet() && init && init->kind() == nkLet) {
        if (!isNativeStmt(init, inner, allowReturn, inLoop)) return false;
      } else if (!isNativeValueExpr(init, inner)) {
        return false;
      }
      if (s->fcCond() && !isNativeLoopExpr(s->fcCond().get(), inner)) return false;
      return isNativeValueExpr(s->fcPost().get(), inner) &&
             isNativeStmt(s->fcBody().get(), inner, allowReturn, inLoop);
    }
    case nkBreak:
    case nkContinue:
      return true;
    case nkReturn:
      return allowReturn && (!s->retVal() || isNativeValueExpr(s->retVal().get(), cx));
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return isNativeIncrTarget(s->incrTarget().get(), cx);
    case nkAssign:
      return isNativeAssignStmt(s, cx);
    case nkCall:
      // A native user function skips the nativeOtherFuncs test when its result is dropped, so a
      // function in that set can be called as a statement but not used as a value.
      if (s->callIsBuiltin() || !isNativeFunc(s->callName())) return isNativeValueExpr(s, cx);
      return hasNativeArgs(s, cx);
    default:
      return false;
  }
}

bool isNativeExprStmt(const Node* e, const LowerCtx& cx) { return !e || isNativeValueExpr(e, cx); }

// Null counts as native, which lets callers pass optional parts such as a missing initializer. A
// caller that needs a value has to check for null itself.
bool isNativeValueExpr(const Node* e, const LowerCtx& cx) {
  if (!e) return true;
  const AnalysisResult& an = *cx.analysis;
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar: {
      // Reading is laxer than storing: a variable outside this list passes even if it is not a
      // native scalar, unless it is an array parameter of the current function.
      static constexpr std::string_view kText[] = {
          "FS", "RS", "OFS", "ORS", "OFMT", "ARGV", "SUBSEP", "CONVFMT", "ENVIRON", "FILENAME"};
      const std::string& n = e->varName();
      for (std::string_view k : kText)
        if (n == k) return false;
      return !(cx.localSlots.contains(n) && isArrayParamHere(n, cx));
    }
    case nkIndex:
      return isNumericElement(e, cx) || isKeyedElement(e, cx);
    case nkBinary: {
      BinOp op = e->binOp();
      // An operator that may dispatch to a trait is not plain arithmetic. Power and the logical
      // operators are exempt from this test.
      if (op != boPow && op != boAnd && op != boOr && hasTraitDispatchOp(op, an)) return false;
      // Relies on the declaration order of BinOp: operators up to and including boPow need only
      // native operands. A new enumerator placed before boPow would be accepted here without
      // further checks.
      if (op <= boPow)
        return isNativeValueExpr(e->binL().get(), cx) && isNativeValueExpr(e->binR().get(), cx);
      if (op == boBitAnd || op == boBitOr) return false;
      return isNativeLoopExpr(e, cx);
    }
    case nkUnary:
      if (hasTraitDispatchUnary(e->unOp(), an)) return false;
      if (e->unOp() == uoNot) return isNativeLoopExpr(e, cx);
      return isNativeValueExpr(e->unOperand().get(), cx);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = e->incrTarget().get();
      return t &&
             ((t->kind() == nkVar && isNativeScalar(t->varName(), cx)) || isNumericStructField(t));
    }
    case nkAssign: {
      const Node* t = e->asgnTarget().get();
      return t &&
             ((t->kind() == nkVar && isNativeScalar(t->varName(), cx)) ||
              isNumericStructField(t)) &&
             isNativeValueExpr(e->asgnValue().get(), cx);
    }
    case nkTernary:
      // The whole must be a native number, and the condition is held to the loop rules while both
      // arms are held to the value rules.
      return isNativeNumExpr(e, cx) && isNativeLoopExpr(e->ternCond().get(), cx) &&
             isNativeValueExpr(e->ternThen().get(), cx) &&
             isNativeValueExpr(e->ternElse().get(), cx);
    case nkCall:
      if (e->callIsBuiltin()) {
        if (!isNativeBuiltinValueName(e->callName())) return false;
        bool ok = true;
        for (const NodeRef& a : e->callArgs()) ok = isNativeValueExpr(a.get(), cx) && ok;
        return ok;
      }
      return isNativeFunc(e->callName()) &&
             !cemitState().nativeOtherFuncs.contains(e->callName()) && hasNativeArgs(e, cx);
    case nkCoerce:
      return isNativeCastName(e->coerceTargetType()) &&
             isNativeValueExpr(e->coerceExpr().get(), cx);
    case nkFieldAccess: {
      if (isNumericStructField(e)) return true;
      const Node* t = e->faTarget().get();
      if (!t || t->kind() != nkCall || !cemitState().structFields.contains(t->callName()))
        return false;
      // Reads one field straight off a constructor call, as in P(1, 2).x. Only the field being
      // read must be numeric, but every argument must be a native value; isNativeStructInit
      // instead requires all fields to be numeric.
      if (!isNumericFieldKind(structFieldRepr(t->callName(), e->faField()).kind)) return false;
      for (const NodeRef& a : t->callArgs())
        if (!isNativeValueExpr(a.get(), cx)) return false;
      return true;
    }
    default:
      return false;
  }
}

// Stricter than isNativeIntExpr: after that accepts the whole, each operand is checked again, and
// calls, elements and increments fail. For n * 2 + 1 the walk splits off the literal 1, then n and
// the literal 2. Null is false here, unlike in isNativeValueExpr.
bool isPlainIntExpr(const Node* e, const LowerCtx& cx) {
  if (!e) return false;
  if (!cIntLiteral(e).empty()) return true;
  if (!isNativeIntExpr(e, cx.fnName, *cx.analysis, cx.localSlots)) return false;
  switch (e->kind()) {
    case nkVar:
      return true;
    case nkBinary:
      return isPlainIntExpr(e->binL().get(), cx) && isPlainIntExpr(e->binR().get(), cx);
    case nkUnary:
      return isPlainIntExpr(e->unOperand().get(), cx);
    case nkTernary:
      return isNativeLoopExpr(e->ternCond().get(), cx) && isPlainIntExpr(e->ternThen().get(), cx) &&
             isPlainIntExpr(e->ternElse().get(), cx);
    default:
      return false;
  }
}

// The constructor must be that of the struct recorded for var; a call building another struct
// fails even if its fields are all numeric.
bool isNativeStructInit(std::string_view var, const Node* value, const LowerCtx& cx) {
  const CEmitState& st = cemitState();
  const std::string* s = st.structLocals.find(var);
  if (!s || !value || value->kind() != nkCall || value->callName() != *s) return false;
  if (const std::vector<std::string>* fields = st.structFields.find(*s))
    for (const std::string& f : *fields)
      if (!isNumericFieldKind(structFieldRepr(*s, f).kind)) return false;
  for (const NodeRef& a : value->callArgs())
    if (!isNativeValueExpr(a.get(), cx)) return false;
  return true;
}

// Adds names to localSlots even when it returns false, so callers must pass a slot map they can
// discard.
bool declareBlockLets(const NodeList& decls, SlotMap& localSlots, std::string_view fn,
                      const AnalysisResult& analysis) {
  for (const NodeRef& d : decls) {
    if (!d) continue;
    bool inserted;
    // A new name takes the current size as its slot: with three locals present, the next two lets
    // get 3 and 4. All names go in before the second loop, so its tests see every let of the
    // block.
    localSlots.findOrInsert(d->declName(), static_cast<int>(localSlots.size()), inserted);
  }
  const CEmitState& st = cemitState();
  for (const NodeRef& d : decls) {
    if (!d) continue;
    const std::string& n = d->declName();
    if (const std::string* s = st.structLocals.find(n)) {
      if (const std::vector<std::string>* fields = st.structFields.find(*s))
        for (const std::string& f : *fields)
          if (!isNumericFieldKind(structFieldRepr(*s, f).kind)) return false;
      continue;
    }
    // A forced boxed name loses the integer shortcut but is not rejected outright; it still has to
    // pass isNativeNumLocal.
    if (!st.forcedBoxed.contains(n) &&
        (analysis.nativeIntLets.contains(n) || isInferredIntLet(n, analysis, localSlots)))
      continue;
    if (!isNativeNumLocal(n, fn, analysis, localSlots)) return false;
  }
  return true;
}

// Follows the last statement through nested blocks, so { x = 1; { return x } } qualifies. An empty
// block or a final if does not, even when both of its branches return. Jumps are searched for in
// all of s, not just in the final return.
bool endsInReturnWithoutJumps(const Node* s) {
  const Node* n = s;
  while (n && n->kind() == nkBlock) {
    if (n->blkStmts().empty()) return false;
    n = n->blkStmts().back().get();
  }
  return n && n->kind() == nkReturn && !hasJumps(s);
}

}  // namespace ombrix
