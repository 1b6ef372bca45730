// Expression scalar typing. Under bounded integers (the posix and kelso
// lowering) a result stays integer only where native and boxed arithmetic
// print the same: no products, sums only by small literals, and nothing that
// can make a negative zero (unary minus, remainders).
#include "frontend/infer/scalar_expr.hpp"

#include <cmath>
#include <string_view>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Computes the scalar type of an expression from the tables of a ScalarCtx, which it reads but
// does not change. exprScalarTy answers tyConv when input is read anywhere in the expression and
// otherwise hands over to inputFreeTy, which follows signs and coercions in a loop and sends other
// nodes to helpers by kind. Those helpers call inputFreeTy again for their operands, hence this
// early declaration. tyUnknown means that the answer may still come from a later pass, until
// noDefer is set; boundedInt narrows the cases that stay tyInt.
ScalarTy inputFreeTy(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope);

namespace {

// The limit is inclusive and ignores the sign: for an integer variable n in a bounded run, n +
// 1048576 stays tyInt and n + 1048577 becomes tyFloat.
constexpr double kSumLiteralLimit = 1048576.0;
// Also inclusive: under bounded integers the literal 2147483648 is tyInt and 2147483649 is
// tyFloat.
constexpr double kBoundedLiteralLimit = 2147483648.0;

bool isNumOrInt(ScalarTy t) { return t == tyInt || t == tyFloat; }
// tyUnknown is left out on purpose: it is a missing answer, not a kind of value.
bool isDynamic(ScalarTy t) { return t == tyStr || t == tyConv || t == tyBoxed; }

// While types are still being learned an open operand keeps the result open; once noDefer is set
// the result falls back to tyFloat.
ScalarTy deferred(const ScalarCtx& ctx) { return ctx.noDefer ? tyFloat : tyUnknown; }

// The inferred table comes first; a declared parameter type is consulted only while the table has
// no answer, and only inside a function.
ScalarTy varScalarTy(const ScalarCtx& ctx, const Node* v, const ScopeCtx& scope) {
  VarRef r = resolveVarRef(scope, v->varName());
  ScalarTy t = ctx.tyOf(r);
  if (t != tyUnknown) return t;
  if (scope.funcName.empty()) return tyUnknown;
  const FuncInfo* f = ctx.a->functions.find(scope.funcName);
  if (!f) return tyUnknown;
  for (size_t i = 0; i < f->params.size(); ++i) {
    if (f->params[i] != v->varName()) continue;
    if (i >= f->paramTypes.size() || !f->paramTypes[i]) return tyUnknown;
    const TypeExpr* pt = f->paramTypes[i].get();
    if (isIntOrBoolType(pt)) return tyInt;
    if (pt->name == "f32" || pt->name == "f64" || pt->name == "float") return tyFloat;
    // Other declared types, such as str, give no answer here, and the variable stays unknown.
    return tyUnknown;
  }
  return tyUnknown;
}

// A known integer array wins at once. Otherwise elements are tyFloat only if the array is eligible
// for numeric values and no string element was observed; everything else is boxed.
ScalarTy elementScalarTy(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope) {
  VarRef r = resolveVarRef(scope, e->idxArr());
  std::string key = fnVarKey(r);
  if (ctx.intArrays.contains(key)) return tyInt;
  const VarInfo* v = varInfoOf(*ctx.a, r);
  if (!v || v->kind != vkArray || !v->valueNumericEligible) return tyBoxed;
  return ctx.a->elemStrObserved.contains(key) ? tyBoxed : tyFloat;
}

ScalarTy arithScalarTy(const ScalarCtx& ctx, const Node* b, const ScopeCtx& scope) {
  ScalarTy l = inputFreeTy(ctx, b->binL().get(), scope);
  ScalarTy r = inputFreeTy(ctx, b->binR().get(), scope);
  if (isNumOrInt(l) && isNumOrInt(r)) {
    if (l == tyFloat || r == tyFloat) return tyFloat;
    // Without bounds, an integer combined with an integer by +, - or * stays integer.
    if (!ctx.boundedInt) return tyInt;
    // A wide operand may lie beyond what a double holds exactly, so its bounded result has to be a
    // double, even for n + 1.
    if (holdsWideInt(ctx, b->binL().get(), scope) || holdsWideInt(ctx, b->binR().get(), scope))
      return tyFloat;
    // In a bounded run n + 1 is tyInt, while n * 2 and a + b are tyFloat: neither a product nor a
    // sum of two variables has a small step that limits its growth.
    if (b->binOp() != boMul && (isSmallIntLiteral(b->binL().get(), kSumLiteralLimit) ||
                                isSmallIntLiteral(b->binR().get(), kSumLiteralLimit)))
      return tyInt;
    return tyFloat;
  }
  // Has to come before the unknown test: if a user operator may run, the result is boxed whatever
  // the other operand turns out to be.
  if (ctx.operatorImpls && (l == tyBoxed || r == tyBoxed)) return tyBoxed;
  if (l == tyUnknown || r == tyUnknown) return deferred(ctx);
  // What is left has a string, converted or boxed operand, and arithmetic on it yields a double.
  return tyFloat;
}

// A non-negative integer literal: the only left side whose remainder cannot
// be a negative zero.
bool isNonNegIntLiteral(const Node* e) {
  return e && e->kind() == nkNumber && numberLiteralTy(e) == tyInt && e->numVal() >= 0;
}

ScalarTy modScalarTy(const ScalarCtx& ctx, const Node* b, const ScopeCtx& scope) {
  ScalarTy l = inputFreeTy(ctx, b->binL().get(), scope);
  ScalarTy r = inputFreeTy(ctx, b->binR().get(), scope);
  // In a bounded run 7 % n is tyInt but n % 7 is tyFloat, since n = -7 would give a negative zero.
  // A literal zero divisor is turned away in both modes.
  if (l == tyInt && r == tyInt && !isZeroIntLiteral(b->binR().get()) &&
      (!ctx.boundedInt || isNonNegIntLiteral(b->binL().get())))
    return tyInt;
  if (ctx.operatorImpls && (l == tyBoxed || r == tyBoxed)) return tyBoxed;
  bool u = l == tyUnknown || r == tyUnknown;
  // Past this line an unknown operand can occur only with noDefer set.
  if (u && !ctx.noDefer) return tyUnknown;
  if (isNumOrInt(l) && isNumOrInt(r)) return tyFloat;
  // With unknownBottom, an unknown operand beside a number or another unknown stays tyUnknown;
  // beside a string, converted or boxed operand it becomes tyFloat.
  if (ctx.unknownBottom && u) return (isDynamic(l) || isDynamic(r)) ? tyFloat : tyUnknown;
  return tyFloat;
}

ScalarTy binaryScalarTy(const ScalarCtx& ctx, const Node* b, const ScopeCtx& scope) {
  // Division and power are not tyInt even for 6 / 2; an integer can come back only through int().
  // Operators without a case fall to tyInt, so a new one with another result needs a case of its
  // own.
  switch (b->binOp()) {
    case boDiv:
    case boPow:
      if (ctx.operatorImpls && (inputFreeTy(ctx, b->binL().get(), scope) == tyBoxed ||
                                inputFreeTy(ctx, b->binR().get(), scope) == tyBoxed))
        return tyBoxed;
      return tyFloat;
    case boAdd:
    case boSub:
    case boMul:
      return arithScalarTy(ctx, b, scope);
    case boMod:
      return modScalarTy(ctx, b, scope);
    default:
      return tyInt;
  }
}

ScalarTy incrScalarTy(const ScalarCtx& ctx, const Node* i, const ScopeCtx& scope) {
  if (envSwitchOn("OMBRIX_POOLARR_OFF")) return tyBoxed;
  // The result follows the target: an integer stays integer unless it is wide in a bounded run, an
  // unknown stays unknown even with noDefer set, and anything else steps as a double.
  ScalarTy t = inputFreeTy(ctx, i->incrTarget().get(), scope);
  if (t == tyInt && ctx.boundedInt && holdsWideInt(ctx, i->incrTarget().get(), scope))
    return tyFloat;
  if (t == tyUnknown || t == tyInt) return t;
  return tyFloat;
}

// An inferred return type outranks the intFuncs set. A pure function with no type yet may wait for
// one, but not if some path ends without a value, because the unset value needs a box.
ScalarTy userCallScalarTy(const ScalarCtx& ctx, const Node* c) {
  const std::string& name = c->callName();
  if (const ScalarTy* t = ctx.returnTy.find(name)) return *t;
  if (ctx.a->intFuncs.contains(name)) return tyInt;
  const FuncInfo* f = ctx.a->functions.find(name);
  if (f && f->returnPure && !ctx.openEnded.contains(name)) return deferred(ctx);
  return tyBoxed;
}

const Node* unwrapCoerce(const Node* e) {
  while (e && e->kind() == nkCoerce) e = e->coerceExpr().get();
  return e;
}

// Takes off a single sign, so a doubly negated operand still has one left.
const Node* unwrapSign(const Node* e) {
  if (e && e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos))
    return e->unOperand().get();
  return e;
}

// The chain test of powerChainScalarTy.
bool powerChainOk(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope, bool& sawPow,
                  bool& sawUnknown) {
  e = unwrapCoerce(e);
  if (!e) return false;
  // An unknown leaf does not break the chain; it is noted so that the final answer can be
  // deferred.
  auto leaf = [&](const Node* x) {
    ScalarTy t = inputFreeTy(ctx, x, scope);
    if (t == tyUnknown) sawUnknown = true;
    return t == tyUnknown || t == tyInt;
  };
  if (e->kind() == nkBinary) {
    switch (e->binOp()) {
      case boPow: {
        sawPow = true;
        // Both base and exponent must be integer or unknown. They are typed as a whole, not
        // searched as chains, so 2 ^ (a / b) fails on its tyFloat exponent.
        ScalarTy bt = inputFreeTy(ctx, e->binL().get(), scope);
        if (bt == tyUnknown)
          sawUnknown = true;
        else if (bt != tyInt)
          return false;
        return leaf(e->binR().get());
      }
      case boAdd:
      case boSub:
      case boMul:
        // Both sides must pass, and the flags gather over the whole chain. Because && stops early,
        // they mean something only when the result is true.
        return powerChainOk(ctx, e->binL().get(), scope, sawPow, sawUnknown) &&
               powerChainOk(ctx, e->binR().get(), scope, sawPow, sawUnknown);
      default:
        return false;
    }
  }
  if (e->kind() == nkUnary) {
    if (e->unOp() == uoNot) return false;
    return powerChainOk(ctx, e->unOperand().get(), scope, sawPow, sawUnknown);
  }
  return leaf(e);
}

// Types the argument of int(). For an integer n, 2 ^ n + 1 consists of integers and contains a
// power, so int() of it is tyInt; without a power, or with a float leaf, it is tyFloat.
ScalarTy powerChainScalarTy(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope) {
  if (!e) return tyFloat;
  bool sawPow = false, sawUnknown = false;
  if (!powerChainOk(ctx, e, scope, sawPow, sawUnknown) || !sawPow) return tyFloat;
  if (sawUnknown) return deferred(ctx);
  return tyInt;
}

// The caller guarantees exactly one argument. p is that argument without its coercion and q also
// drops one sign, so int(-(a % b)) is recognised like int(a % b).
ScalarTy intCallScalarTy(const ScalarCtx& ctx, const Node* c, const ScopeCtx& scope) {
  const Node* p = c->callArgs()[0].get();
  if (p && p->kind() == nkCoerce) p = p->coerceExpr().get();
  const Node* q = unwrapSign(p);
  // Under bounded integers a quotient may be a negative zero, which int()
  // keeps: only an argument that is itself integer stays integer.
  if (!ctx.boundedInt && q && q->kind() == nkBinary &&
      (q->binOp() == boMod || (q->binOp() == boDiv && isExactIntDivisor(q->binR().get()))) &&
      inputFreeTy(ctx, q->binL().get(), scope) == tyInt &&
      inputFreeTy(ctx, q->binR().get(), scope) == tyInt)
    return tyInt;
  // Truncating an integer changes nothing, so this holds in bounded runs as well.
  if (inputFreeTy(ctx, p, scope) == tyInt) return tyInt;
  if (ctx.boundedInt) return tyFloat;
  const bool off = intInferOff();
  // The value of int(ARGV[i]) is taken as an integer although the element itself need not be typed
  // as one.
  if (!off && q && q->kind() == nkIndex && q->idxArr() == "ARGV") return tyInt;
  if (off) return tyFloat;
  return powerChainScalarTy(ctx, p, scope);
}

// The name inline, not a view: the table is constant data the loader need
// not relocate.
struct NameTy {
  // Room for 14 characters and the terminator; a longer name does not compile and needs a larger
  // array.
  char name[15];
  ScalarTy ty;
};

// Builtins whose result type does not depend on their arguments. A name that is absent is typed
// tyBoxed, so leaving one out costs speed, while a wrong row would give a false type.
constexpr NameTy kBuiltinTys[] = {
    {"index", tyInt},       {"match", tyInt},        {"split", tyInt},       {"length", tyInt},
    {"system", tyInt},      {"bn_new", tyInt},       {"bn_add", tyInt},      {"bn_sub", tyInt},
    {"bn_mul", tyInt},      {"bn_div", tyInt},       {"bn_cmp", tyInt},      {"bn_free", tyInt},
    {"bn_copy", tyInt},     {"bn_lshift", tyInt},    {"bn_set_int", tyInt},  {"bn_from_str", tyInt},
    {"bn_add_word", tyInt}, {"bn_sub_word", tyInt},  {"bn_mul_word", tyInt}, {"bn_div_word", tyInt},
    {"bn_exp_word", tyInt}, {"bn_get_int64", tyInt}, {"sin", tyFloat},       {"cos", tyFloat},
    {"exp", tyFloat},       {"log", tyFloat},        {"sqrt", tyFloat},      {"rand", tyFloat},
    {"atan2", tyFloat},     {"srand", tyFloat},      {"substr", tyStr},      {"gensub", tyStr},
    {"sprintf", tyStr},     {"toupper", tyStr},      {"tolower", tyStr},     {"strftime", tyStr},
    {"bn_to_str", tyStr},   {"systime_str", tyStr},
};

ScalarTy builtinCallScalarTy(const ScalarCtx& ctx, const Node* c, const ScopeCtx& scope) {
  const std::string& name = c->callName();
  // int is handled apart from the table because its type depends on the argument; with any other
  // argument count it is tyInt outright.
  if (name == "int") return c->callArgs().size() == 1 ? intCallScalarTy(ctx, c, scope) : tyInt;
  for (const NameTy& e : kBuiltinTys)
    if (name == e.name) return e.ty;
  return tyBoxed;
}

// Arms 1 and 2.5 give tyFloat, arms 1 and "a" give tyBoxed. An unknown arm beside a known one is
// boxed at once, not deferred.
ScalarTy ternaryScalarTy(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope) {
  ScalarTy t = inputFreeTy(ctx, e->ternThen().get(), scope);
  ScalarTy f = inputFreeTy(ctx, e->ternElse().get(), scope);
  if (t == f) return t;
  if (isNumOrInt(t) && isNumOrInt(f)) return tyFloat;
  return tyBoxed;
}

bool isInputKind(const Node* n) {
  return n->kind() == nkField || n->kind() == nkGetline || n->kind() == nkGetval;
}

}  // namespace

// The test covers the whole tree, so $1 + 1 is tyConv although its top node is a sum. Having
// passed it once, the recursion below can use inputFreeTy directly.
ScalarTy exprScalarTy(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope) {
  if (!e) return tyUnknown;
  if (containsInputRead(e)) return tyConv;
  return inputFreeTy(ctx, e, scope);
}

// Looks through coercions and signs and into both arms of a ternary. It does not search sums or
// products: arithScalarTy tests their operands itself and makes a bounded result with a wide
// operand tyFloat.
bool holdsWideInt(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope) {
  while (e && (e->kind() == nkCoerce || (e->kind() == nkUnary && e->unOp() != uoNot)))
    e = e->kind() == nkCoerce ? e->coerceExpr().get() : e->unOperand().get();
  if (!e) return false;
  // The emptiness test only saves resolving the name and building a key when no binding is marked.
  if (e->kind() == nkVar)
    return !ctx.unsafeMagnitude.empty() &&
           ctx.unsafeMagnitude.contains(fnVarKey(resolveVarRef(scope, e->varName())));
  if (e->kind() == nkIndex)
    return !ctx.wideElemArrays.empty() &&
           ctx.wideElemArrays.contains(fnVarKey(resolveVarRef(scope, e->idxArr())));
  if (e->kind() == nkTernary)
    return holdsWideInt(ctx, e->ternThen().get(), scope) ||
           holdsWideInt(ctx, e->ternElse().get(), scope);
  return false;
}

bool containsInputRead(const Node* n) {
  if (!n) return false;
  bool found = false;
  walkPreOrder(n, [&found](const Node* x) {
    // Once a read has been found, the answer stands and no further subtree is entered.
    if (found) return false;
    if (isInputKind(x)) found = true;
    return !found;
  });
  return found;
}

// Typing below an expression already known to read no input: none of its
// parts reads any, so the search is not repeated at every level (which made
// long operator chains quadratic).
namespace {

// The loop of inputFreeTy. A run of bounded negations is walked down rather
// than recursed on, so a long run of signs costs no native stack: negs
// counts the negations passed and inner is the last one's operand.
ScalarTy inputFreeTyDown(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope, size_t& negs,
                         const Node*& inner) {
  for (;;) {
    // Also reached from below, when a sign or coercion has no operand.
    if (!e) return tyUnknown;
    switch (e->kind()) {
      case nkNumber: {
        ScalarTy t = numberLiteralTy(e);
        // A literal too large for the bounded range is treated as a double from the start.
        if (t == tyInt && ctx.boundedInt && !isSmallIntLiteral(e, kBoundedLiteralLimit))
          return tyFloat;
        return t;
      }
      case nkString:
      case nkRegex:
      case nkConcat:
        return tyStr;
      case nkVar:
        return varScalarTy(ctx, e, scope);
      case nkIndex:
        return elementScalarTy(ctx, e, scope);
      case nkBinary:
        return binaryScalarTy(ctx, e, scope);
      case nkUnary:
        if (e->unOp() == uoNot) return tyInt;
        // Negating a zero gives a negative zero, which a native integer
        // cannot hold: bounded integers negate only non-zero literals.
        if (ctx.boundedInt && e->unOp() == uoNeg) {
          // Coercions are peeled here so that inputFreeTy can see a literal standing directly
          // beneath the sign.
          inner = unwrapCoerce(e->unOperand().get());
          ++negs;
          e = inner;
          continue;
        }
        // A plus sign, or a negation outside bounded runs, takes the type of its operand.
        e = e->unOperand().get();
        continue;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        return incrScalarTy(ctx, e, scope);
      case nkTernary:
        return ternaryScalarTy(ctx, e, scope);
      case nkCall:
        return e->callIsBuiltin() ? builtinCallScalarTy(ctx, e, scope) : userCallScalarTy(ctx, e);
      case nkCoerce:
        e = e->coerceExpr().get();
        continue;
      default:
        return tyBoxed;
    }
  }
}

}  // namespace

// In a bounded run -5 passes one negation over a non-zero literal and stays tyInt. -0, -n for a
// variable n, and a doubly negated 5 become tyFloat. Results other than tyInt pass through
// unchanged, and outside bounded runs negs stays 0.
ScalarTy inputFreeTy(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope) {
  size_t negs = 0;
  const Node* inner = nullptr;
  ScalarTy t = inputFreeTyDown(ctx, e, scope, negs, inner);
  if (negs == 0 || t != tyInt) return t;
  // The innermost negation keeps an integer only for a non-zero literal;
  // each one above it negates a negation, which is no literal.
  if (negs > 1 || !(inner && inner->kind() == nkNumber && inner->numVal() != 0)) return tyFloat;
  return t;
}

ScalarTy numberLiteralTy(const Node* n) {
  const std::string& text = n->numText();
  const double v = n->numVal();
  // A literal without source text is judged by value. The range tests must come first, because
  // converting a double outside the range of int64_t is undefined.
  if (text.empty()) return (v >= -9e18 && v <= 9e18 && v == double(int64_t(v))) ? tyInt : tyFloat;
  if (text.find('.') != std::string::npos) return tyFloat;
  const bool hex = text.find_first_of("xX") != std::string::npos;
  if (!hex && text.find_first_of("eE") != std::string::npos) return tyFloat;
  if (hex) return tyFloat;
  size_t i = 0;
  // A leading plus is accepted, but a minus in the text falls through to tyFloat.
  if (i < text.size() && text[i] == '+') ++i;
  if (i >= text.size()) return tyFloat;
  // acc is below 2^63 before each step, so ten times it plus a digit cannot overflow 128 bits.
  unsigned __int128 acc = 0;
  bool lastDigit = false;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (ch >= '0' && ch <= '9') {
      acc = acc * 10 + unsigned(ch - '0');
      // 9223372036854775807 is still tyInt; 9223372036854775808 is tyFloat.
      if (acc >= (unsigned __int128)1 << 63) return tyFloat;
      lastDigit = true;
    } else if (ch == '_' && lastDigit && i + 1 < text.size()) {
      // An underscore must stand after a digit and not at the end: 1_000 is tyInt, while 1__0 and
      // 1_ are tyFloat.
      lastDigit = false;
    } else {
      return tyFloat;
    }
  }
  return lastDigit ? tyInt : tyFloat;
}

// Signs and coercions are skipped and the size is compared without sign, so -5 passes whenever 5
// does.
bool isSmallIntLiteral(const Node* e, double limit) {
  while (e) {
    if (e->kind() == nkCoerce) {
      e = e->coerceExpr().get();
    } else if (e->kind() == nkUnary) {
      if (e->unOp() == uoNot) return false;
      e = e->unOperand().get();
    } else {
      break;
    }
  }
  if (!e || e->kind() != nkNumber) return false;
  const std::string& t = e->numText();
  // Spelling counts as well as value: 1e3 and 5.0 are refused although both are whole numbers.
  if (t.find_first_of(".eE") != std::string::npos) return false;
  const double v = e->numVal();
  return std::fabs(v) <= limit && v == std::trunc(v);
}

// Accepts 0 with at most one sign. With integer inference switched off it answers false for
// everything, so modScalarTy then applies no zero test.
bool isZeroIntLiteral(const Node* e) {
  if (intInferOff()) return false;
  if (e && e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos))
    e = e->unOperand().get();
  return e && e->kind() == nkNumber && numberLiteralTy(e) == tyInt && e->numVal() == 0;
}

// tyBoxed also stands for a missing or unrecognised annotation; checkTypeArgCall reads it as no
// constraint.
ScalarTy annotationScalarTy(const TypeExpr* t) {
  if (!t) return tyBoxed;
  if (isIntOrBoolType(t)) return tyInt;
  if (t->name == "float" || t->name == "f32" || t->name == "f64") return tyFloat;
  if (t->name == "str") return tyStr;
  return tyBoxed;
}

}  // namespace ombrix
