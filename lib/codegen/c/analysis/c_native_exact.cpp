// Variables and function results that may hold an exact 64-bit integer:
// the interpreter keeps an integer literal from 2^53 up, a bit operation's
// result or an integer conversion's exactly, and a copy keeps it so; a C
// double would round it. Arithmetic gives a double unless it is typed as
// an integer; copies carry the property, through assignments, arguments
// and returns.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/common/wide_literals.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/int_type_names.hpp"

namespace ombrix {

std::string exactValueLiteral(const Node* n) {
  if (!isHugeIntLiteral(n)) return "";
  // A bare literal whose double reaches 2^63 is read as that double; under
  // a sign it is the integer the digits give.
  if (n->kind() == nkNumber && n->numVal() >= 9223372036854775808.0) return "";
  return cIntLiteral(n);
}

std::string unsignedWideLiteral(const Node* n) {
  if (!n || n->kind() != nkNumber) return "";
  const std::string& t = n->numText();
  if (t.empty() || !(n->numVal() >= 9223372036854775808.0) || t.size() > 20) return "";
  uint64_t u = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return "";
    const uint64_t d = uint64_t(c - '0');
    if (u > (UINT64_MAX - d) / 10) return "";
    u = u * 10 + d;
  }
  // Digits within int64 whose double reaches 2^63 read as that double.
  if (u <= uint64_t(INT64_MAX)) return "";
  return std::to_string(u) + "ULL";
}

std::string u64LiteralDigits(const Node* n) {
  const std::string u = u64LiteralDigitsOf(n);
  return u.empty() ? "" : u + "ULL";
}

bool isHugeExactInt(const Node* n) {
  return !exactValueLiteral(n).empty() || !unsignedWideLiteral(n).empty();
}

bool intDivOfLiterals(const Node* n, long long& q) {
  if (!n || n->kind() != nkCall || !n->callIsBuiltin() || n->callName() != "int" ||
      n->callArgs().size() != 1 || !cemitIntInferOn())
    return false;
  const Node* a = n->callArgs()[0].get();
  if (!a || a->kind() != nkBinary || a->binOp() != boDiv) return false;
  // By a literal 0 or -1 (or any divisor not one literal) the interpreter
  // takes the double quotient.
  if (!isExactIntDivisor(a->binR().get())) return false;
  long long x = 0, y = 0;
  if (!cIntLiteralValue(a->binL().get(), x) || !cIntLiteralValue(a->binR().get(), y) || y == 0 ||
      (x == INT64_MIN && y == -1))
    return false;
  q = x / y;
  return true;
}

std::string foldedExactIntDiv(const Node* n) {
  long long q = 0;
  if (!intDivOfLiterals(n, q) || (q > -9007199254740992LL && q < 9007199254740992LL)) return "";
  return cLongLit(q);
}

bool interpHoldsGlobalAsNumber(const std::string& name, const AnalysisResult& analysis) {
  if (!cemitIntInferOn() || analysis.nativeIntTypes.contains(name) ||
      analysis.nativeIntGlobals.contains(name))
    return false;
  std::string key = fnVarKey("", name);
  const VarInfo* g = analysis.globals.find(name);
  return g && g->kind == vkScalar && g->numericEligible &&
         !analysis.needsUninitSentinel.contains(name) &&
         !analysis.scalarUnsafeMagnitude.contains(key) && !isSpecialScalarName(name) &&
         scalarReprOf(analysis, VarRef{"", name}) == rvFloat64;
}

bool declaresIntParams(const AnalysisResult& analysis) {
  for (const auto& [name, f] : analysis.functions)
    for (const TypeExprRef& t : f.paramTypes)
      if (isIntOrBoolType(t.get())) return true;
  return false;
}

namespace {

struct ExactWalk {
  const FuncDefMap& defs;
  const AnalysisResult& analysis;
  NameSet& vars;
  NameSet& returns;
  bool grew = false;

  // The key of a variable named in fn: its local key when fn declares it.
  std::string keyOf(const std::string& name, const Node* fn, const NameSet& lets) const {
    if (fn) {
      for (const std::string& p : fn->fnParams())
        if (p == name) return fnVarKey(fn->fnName(), name);
      if (lets.contains(name)) return fnVarKey(fn->fnName(), name);
    }
    return fnVarKey("", name);
  }

  bool mayBeExact(const Node* e, const Node* fn, const NameSet& lets) const {
    if (!e) return false;
    if (isHugeIntLiteral(e)) return true;
    switch (e->kind()) {
      case nkVar:
        return vars.contains(keyOf(e->varName(), fn, lets));
      case nkCall:
        // int() of integer arithmetic is that int64, whole.
        if (const Node* d = intCallOperand(e); d && cemitIntInferOn())
          return declaredIntArith(d, fn, lets) || (isStepKind(d->kind()) && exactIncr(d, fn, lets));
        if (e->callIsBuiltin()) return !isDoubleResultBuiltin(e->callName());
        return returns.contains(e->callName());
      case nkTernary:
        return mayBeExact(e->ternThen().get(), fn, lets) ||
               mayBeExact(e->ternElse().get(), fn, lets);
      case nkAssign: {
        // A store into a declared integer yields the integer stored.
        const Node* t = e->asgnTarget().get();
        if (t && t->kind() == nkVar && !t->varIsBuiltinScalar() &&
            declaredInt(t->varName(), fn, lets))
          return true;
        return storeMayBeExact(e, fn, lets);
      }
      case nkCoerce: {
        const std::string& t = e->coerceTargetType();
        return t != "f32" && t != "f64" && t != "float";
      }
      case nkIndex:
        return true;
      case nkFieldAccess:
        return isIntFieldRead(e);
      case nkBinary:
      case nkUnary:
        return declaredIntArith(e, fn, lets);
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        return exactIncr(e, fn, lets);
      default:
        return false;
    }
  }

  // What an assignment gives to what it stores into, whatever the target.
  bool storeMayBeExact(const Node* e, const Node* fn, const NameSet& lets) const {
    if (e->asgnOp() == aoAssign) return mayBeExact(e->asgnValue().get(), fn, lets);
    // An int field's compound store yields its whole integer.
    return e->asgnOp() != aoDiv && e->asgnOp() != aoPow && isIntFieldRead(e->asgnTarget().get());
  }

  bool declaredInt(const std::string& v, const Node* fn, const NameSet& lets) const {
    if (fn) {
      const StrList& ps = fn->fnParams();
      for (size_t i = 0; i < ps.size(); ++i)
        if (ps[i] == v) return isDeclaredIntParam(fn->fnName(), i, analysis);
      if (lets.contains(v)) return analysis.nativeIntLets.contains(v);
    }
    // An inferred integer global is no declared one: the interpreter
    // computes over it in doubles.
    return (analysis.nativeIntGlobals.contains(v) &&
            !cemitState().inferredIntGlobals.contains(v)) ||
           analysis.nativeIntLets.contains(v);
  }

  // Integer arithmetic (+, -, *, %, signs) with a declared integer among its
  // operands: the interpreter computes it in int64 and keeps it whole.
  bool declaredIntArith(const Node* e, const Node* fn, const NameSet& lets) const {
    std::vector<const Node*> work{e};
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      switch (n->kind()) {
        case nkVar:
          if (!n->varIsBuiltinScalar() && declaredInt(n->varName(), fn, lets)) return true;
          break;
        case nkCall:
          if (!n->callIsBuiltin()) {
            const Node* def = resolveCallTarget(n->callName(), n->srcFile, defs);
            if (def && def->fnRetType() && isIntOrBoolType(def->fnRetType().get())) return true;
          }
          break;
        case nkCoerce:
          if (intTypeName(n->coerceTargetType())) return true;
          break;
        case nkUnary:
          if (n->unOp() != uoNot) work.push_back(n->unOperand().get());
          break;
        case nkBinary:
          if (n->binOp() == boAdd || n->binOp() == boSub || n->binOp() == boMul ||
              n->binOp() == boMod) {
            work.push_back(n->binL().get());
            work.push_back(n->binR().get());
          }
          break;
        case nkTernary:
          work.push_back(n->ternThen().get());
          work.push_back(n->ternElse().get());
          break;
        default:
          break;
      }
    }
    return false;
  }

  // Under dorrik ++ and -- of a declared integer give its exact value.
  bool exactIncr(const Node* e, const Node* fn, const NameSet& lets) const {
    const Node* t = e->incrTarget().get();
    if (t && t->kind() == nkFieldAccess) return isIntFieldRead(t);
    if (!isDorrikFamily(cemitState().dialect) || !t || t->kind() != nkVar) return false;
    return declaredInt(t->varName(), fn, lets);
  }

  // A global the interpreter keeps boxed: not one whose value analyses make
  // it a native float there, which takes every value as a double.
  bool boxedGlobal(const std::string& key, const std::string& name) const {
    if (key != fnVarKey("", name)) return false;
    if (!cemitIntInferOn() || analysis.nativeIntTypes.contains(name) ||
        analysis.nativeIntGlobals.contains(name))
      return true;
    if (analysis.nativeFloatBindings.contains(key)) return false;
    return !interpHoldsGlobalAsNumber(name, analysis);
  }

  // Arithmetic the interpreter types as an integer gives an exact int64
  // whole value (-(g - 1) of a declared integer g) to a boxed variable: any
  // +, -, *, % or sign over a declared integer, or over integer literals
  // alone under dorrik.
  bool intArith(const Node* e, const Node* fn, const NameSet& lets) const {
    // A sign over integer-literal arithmetic, in every dialect.
    if (isSignedLiteralIntArith(e)) return true;
    bool dorrik = isDorrikFamily(cemitState().dialect);
    if (!dorrik && !hasDeclaredIntGlobals(analysis) && analysis.nativeIntLets.empty()) return false;
    if (e->kind() == nkUnary ? e->unOp() == uoNot
                             : e->binOp() != boAdd && e->binOp() != boSub && e->binOp() != boMul &&
                                   e->binOp() != boMod)
      return false;
    if (dorrik && isLiteralIntArith(e)) return true;
    // Arithmetic over a choice between integers ((x ? 2^53 + 1 : 0) + 1)
    // is integer arithmetic too, which no literal fold reaches.
    if (dorrik && isNativeIntExpr(e, fn ? std::string_view(fn->fnName()) : std::string_view(),
                                  analysis, SlotMap{}))
      return true;
    bool found = false;
    walkPreOrder(e, [&](const Node* c) {
      if (c->kind() == nkVar && declaredInt(c->varName(), fn, lets)) found = true;
      return !found;
    });
    return found;
  }

  // int(a / b) of integer operands, a declared integer among them: the
  // interpreter divides in int64 (by a divisor other than 0 or -1) and
  // keeps the quotient whole.
  bool intQuotient(const Node* e, const Node* fn, const NameSet& lets) const {
    const Node* d = intCallOperand(e);
    if (!d || !cemitIntInferOn() || d->kind() != nkBinary || d->binOp() != boDiv) return false;
    const Node* a = d->binL().get();
    const Node* b = d->binR().get();
    if (isIntLiteralTree(b) && !isExactIntDivisor(b)) return false;
    bool la = isIntLiteralTree(a), lb = isIntLiteralTree(b);
    if (la && lb) return false;
    return (la || declaredIntArith(a, fn, lets)) && (lb || declaredIntArith(b, fn, lets));
  }

  // Integer arithmetic taken as a value: an operator over declared
  // integers or an integer quotient, or a choice one of whose branches is
  // one (its branch is the value, never a number).
  bool arithValue(const Node* e, const Node* fn, const NameSet& lets) const {
    if (!e) return false;
    if (e->kind() == nkTernary)
      return arithValue(e->ternThen().get(), fn, lets) || arithValue(e->ternElse().get(), fn, lets);
    if (e->kind() == nkCall) return intQuotient(e, fn, lets);
    return (e->kind() == nkUnary || e->kind() == nkBinary) && intArith(e, fn, lets);
  }

  // An untyped parameter of fn: the interpreter keeps it boxed.
  bool boxedParam(const std::string& name, const Node* fn, const NameSet& lets) const {
    if (!fn || lets.contains(name)) return false;
    const StrList& ps = fn->fnParams();
    const TypeList& ts = fn->fnParamTypes();
    for (size_t i = 0; i < ps.size(); ++i)
      if (ps[i] == name) return i >= ts.size() || !ts[i];
    return false;
  }

  // An int or i64 let checked in warn mode saturates a number past the
  // range to the largest int64, which no double holds.
  static bool warnSaturates(const Node* let) {
    const TypeExpr* t = let->declType().get();
    const Node* init = let->declInit().get();
    return t && t->params.empty() && (t->name == "int" || t->name == "i64") && init &&
           let->typeModeExplicit && let->declTypeMode() == TypeMode::warn &&
           !numericLiteralValue(init).found;
  }

  void mark(NameSet& set, const std::string& key) {
    if (set.insert(key)) grew = true;
  }

  void walk(const Node* body, const Node* fn, const NameSet& lets) {
    walkPreOrder(body, [&](const Node* n) {
      switch (n->kind()) {
        case nkAssign: {
          const Node* t = n->asgnTarget().get();
          if (!t || t->kind() != nkVar) break;
          std::string key = keyOf(t->varName(), fn, lets);
          const Node* v = n->asgnValue().get();
          // A copy into a global the interpreter holds as a number is
          // that number there.
          bool copyToNumber = v && v->kind() == nkVar && key == fnVarKey("", t->varName()) &&
                              !boxedGlobal(key, t->varName());
          if ((storeMayBeExact(n, fn, lets) && !copyToNumber) ||
              (n->asgnOp() == aoAssign && arithValue(v, fn, lets) &&
               (boxedGlobal(key, t->varName()) || boxedParam(t->varName(), fn, lets))))
            mark(vars, key);
          break;
        }
        case nkLet:
          if (mayBeExact(n->declInit().get(), fn, lets) || warnSaturates(n))
            mark(vars, keyOf(n->declName(), fn, lets));
          break;
        case nkReturn:
          // A result is the value, integer arithmetic exactly (a declared
          // integer result holds it in its C integer).
          if (fn && (mayBeExact(n->retVal().get(), fn, lets) ||
                     (arithValue(n->retVal().get(), fn, lets) &&
                      !isIntOrBoolType(fn->fnRetType().get()))))
            mark(returns, fn->fnName());
          break;
        case nkCall: {
          if (n->callIsBuiltin()) break;
          const Node* d = resolveCallTarget(n->callName(), n->srcFile, defs);
          if (!d) break;
          const StrList& params = d->fnParams();
          const NodeList& args = n->callArgs();
          bool named = !n->callArgNames().empty();
          for (size_t i = 0; i < args.size(); ++i) {
            // An operator's result reaches a plain parameter as its
            // number; a choice of one as its value.
            const Node* a = args[i].get();
            if (!mayBeExact(a, fn, lets) &&
                !(a && a->kind() == nkTernary && arithValue(a, fn, lets)))
              continue;
            for (size_t j = 0; j < params.size(); ++j)
              if (named || i == j) mark(vars, fnVarKey(n->callName(), params[j]));
          }
          break;
        }
        default:
          break;
      }
      return true;
    });
  }
};

}  // namespace

void collectExactIntNames(const Node* program, const FuncDefMap& userFuncDefs,
                          const AnalysisResult& analysis, NameSet& vars, NameSet& returns) {
  vars.clear();
  returns.clear();
  if (!program) return;
  ExactWalk w{userFuncDefs, analysis, vars, returns};
  NameSet none;
  std::vector<std::pair<const Node*, NameSet>> fns;
  for (const NodeRef& it : program->items())
    if (it && it->kind() == nkFunctionDef) {
      NameSet lets;
      for (const std::string& l : collectLetNames(it->fnBody().get())) lets.insert(l);
      fns.emplace_back(it.get(), std::move(lets));
    }
  do {
    w.grew = false;
    for (const NodeRef& it : program->items())
      if (it && it->kind() != nkFunctionDef) w.walk(it.get(), nullptr, none);
    for (const auto& [fn, lets] : fns) w.walk(fn->fnBody().get(), fn, lets);
  } while (w.grew);
}

}  // namespace ombrix
