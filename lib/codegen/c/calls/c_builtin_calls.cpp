// Built-in calls whose value is wanted as a C double: the native casts,
// bool, the bit operations and a few inline forms here; the named families
// in their own files; the rest from the runtime-call tables. A name none of
// them lowers is refused, and the program runs interpreted.
#include <algorithm>
#include <cmath>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// The int64 text of +, - and * over held integers, digit literals and their
// signs; empty where any part is something else (a remainder may be NaN).
std::string signedStepsInt(const Node* e, LowerCtx& cx) {
  if (!e) return "";
  switch (e->kind()) {
    case nkNumber:
      return cIntLiteral(e);
    case nkVar:
      return emitIntCtx(e, cx);
    case nkUnary: {
      if (e->unOp() != uoNeg && e->unOp() != uoPos) return "";
      std::string v = signedStepsInt(e->unOperand().get(), cx);
      if (v.empty() || e->unOp() == uoPos) return v;
      // A sign is 64-bit, never narrowed, as interpreted.
      return cemitNativeOpCode(boSub, "0LL", v, e->overflowMode, e);
    }
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return "";
      std::string l = signedStepsInt(e->binL().get(), cx);
      if (l.empty()) return "";
      std::string r = signedStepsInt(e->binR().get(), cx);
      if (r.empty()) return "";
      // The remainder is 0 by a zero divisor and is never narrowed.
      if (op == boMod) return cIntModExpr(l, r);
      return emitIntNarrow(cemitNativeOpCode(op, l, r, e->overflowMode, e), intExprTypeName(e, cx),
                           e->overflowMode, e);
    }
    default:
      return "";
  }
}

std::string_view bitOpHelper(std::string_view n) {
  if (n == "and") return "ombrixBitAnd";
  if (n == "or") return "ombrixBitOr";
  if (n == "xor") return "ombrixBitXor";
  if (n == "lshift") return "ombrixBitLShift";
  if (n == "rshift") return "ombrixBitRShift";
  return {};
}

// int() truncates at every magnitude and gives 0 for NaN.
std::string truncText(const std::string& d) {
  std::string t = freshTemp("__ombrix_int");
  return "({ double " + t + " = (" + d + "); " + t + " == " + t + " ? trunc(" + t + ") : 0.0; })";
}

// Integer arithmetic over integer operands (+, -, *, %) holding a remainder
// whose divisor may be 0: read as a value it is NaN, but int() takes it in
// int64, where that remainder is 0.
bool intArithRemMayBeNaN(const Node* e, bool& rem, LowerCtx& cx) {
  if (!e) return false;
  if (e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos))
    return intArithRemMayBeNaN(e->unOperand().get(), rem, cx);
  if (e->kind() == nkBinary) {
    BinOp op = e->binOp();
    if (op != boAdd && op != boSub && op != boMul && op != boMod) return false;
    if (op == boMod && (cIntLiteral(e->binR().get()).empty() || isZeroLiteral(e->binR().get())))
      rem = true;
    return intArithRemMayBeNaN(e->binL().get(), rem, cx) &&
           intArithRemMayBeNaN(e->binR().get(), rem, cx);
  }
  return isIntValuedExpr(e, cx.fnName, *cx.analysis, cx.localSlots);
}

// int(x / -1) or int(x / 0) of number literals, which the interpreter
// divides in doubles: the quotient's integer part (an infinity by 0).
bool doubleQuotientOfLiterals(const Node* d, double& q) {
  if (!d || d->kind() != nkBinary || d->binOp() != boDiv || !isIntLiteralTree(d->binR().get()) ||
      isExactIntDivisor(d->binR().get()))
    return false;
  auto number = [](const Node* n, double& v) {
    bool neg = n && n->kind() == nkUnary && n->unOp() == uoNeg;
    if (n && n->kind() == nkUnary && (n->unOp() == uoNeg || n->unOp() == uoPos))
      n = n->unOperand().get();
    if (!n || n->kind() != nkNumber) return false;
    v = neg ? -n->numVal() : n->numVal();
    return true;
  };
  double x = 0, y = 0;
  if (!number(d->binL().get(), x) || !number(d->binR().get(), y)) return false;
  q = std::trunc(x / y);
  return !std::isnan(q) && q != 0;
}

// An integer literal a double cannot hold: the interpreter keeps its digits
// in integer arithmetic, a double would not.
bool holdsInexactIntLiteral(const Node* e) {
  if (!e) return false;
  if (e->kind() == nkNumber) {
    const std::string& t = e->numText();
    if (t.empty() || t.find_first_not_of("0123456789_") != std::string::npos) return false;
    std::string digits;
    for (char c : t)
      if (c != '_') digits += c;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Past 2^53 = 9007199254740992 (16 digits) a double may round it.
    return digits.size() > 16 || (digits.size() == 16 && digits > "9007199254740992");
  }
  bool found = false;
  forEachChild(e, [&found](const Node* c) { found = found || holdsInexactIntLiteral(c); });
  return found;
}

// Integer arithmetic over a choice as int() computes it: in doubles, each
// choice giving its branch's number.
std::string choiceArithNum(const Node* e, LowerCtx& cx) {
  switch (e->kind()) {
    case nkBinary: {
      std::string l = choiceArithNum(e->binL().get(), cx);
      std::string r = choiceArithNum(e->binR().get(), cx);
      const char* op = e->binOp() == boAdd ? " + " : e->binOp() == boSub ? " - " : " * ";
      if (!isPureArithExpr(e->binR().get(), true)) {
        // A call on the right runs after the left operand is read, as
        // interpreted; C leaves the order of an operator's operands open.
        std::string t = freshTemp("__ombrix_l");
        return "({ double " + t + " = " + l + "; " +
               (e->binOp() == boMod ? "fmod(" + t + ", " + r + ")" : t + op + r) + "; })";
      }
      if (e->binOp() == boMod) return "fmod(" + l + ", " + r + ")";
      return "(" + l + op + r + ")";
    }
    case nkUnary: {
      std::string o = choiceArithNum(e->unOperand().get(), cx);
      return e->unOp() == uoNeg ? "(-" + o + ")" : o;
    }
    case nkTernary:
      return "(" + cbool(e->ternCond().get(), cx) + " ? " +
             choiceArithNum(e->ternThen().get(), cx) + " : " +
             choiceArithNum(e->ternElse().get(), cx) + ")";
    default:
      return "((double)(" + emitExpr(e, cx) + "))";
  }
}

// Arithmetic and choices whose leaves are numbers, variables or user
// function calls: what choiceArithNum writes, the calls in their order.
bool isChoiceArith(const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkCall:
      return !e->callIsBuiltin();
    case nkUnary:
      return (e->unOp() == uoNeg || e->unOp() == uoPos) && isChoiceArith(e->unOperand().get());
    case nkBinary:
      if (e->binOp() != boAdd && e->binOp() != boSub && e->binOp() != boMul && e->binOp() != boMod)
        return isPureArithExpr(e, true);
      return isChoiceArith(e->binL().get()) && isChoiceArith(e->binR().get());
    case nkTernary:
      return isChoiceArith(e->ternThen().get()) && isChoiceArith(e->ternElse().get());
    default:
      return isPureArithExpr(e, true);
  }
}

std::string castNum(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if (args.empty() || !args[0]) throw CEmitUnsupported(name + " expects 1 argument");
  const Node* a = args[0].get();
  // Without integer inference int() is the integer part of its operand's
  // double, integer arithmetic below it computed in doubles too (no narrow
  // type traps there), as the interpreter computes it.
  if (name == "int" && args.size() == 1 && !cemitIntInferOn()) {
    DoubleArithScope doubles(true);
    return truncText(emitExpr(a, cx));
  }
  if (name == "int" && holdsInexactIntLiteral(a)) {
    // A quotient of literals below 2^53 is its own exact double.
    if (long long q = 0;
        intDivOfLiterals(call, q) && q > -9007199254740992LL && q < 9007199254740992LL)
      return cDoubleLit(double(q));
    // By a literal -1 or 0 it is the double quotient's integer part, as the
    // interpreter takes it.
    if (double q = 0; doubleQuotientOfLiterals(a, q)) return cDoubleLit(q);
    throw CEmitUnsupported("int() of an integer past 2^53 is exact only in --interp");
  }
  if (name == "int")
    if (const Node* d = runDivisorDiv(call, cx)) return runDivisorText(d, cx, 'd');
  if (name == "int" && args.size() == 1 && a->kind() == nkBinary && a->binOp() == boDiv &&
      !hasTraitDispatchOp(boDiv, *cx.analysis) && cemitIntInferOn())
    return genericDivExpr(emitExpr(a->binL().get(), cx), emitExpr(a->binR().get(), cx), "");
  if (name == "int")
    if (std::string c = choiceIntNum(a, cx); !c.empty()) return c;
  // Over an integer variable the value is an integer, which is never -0
  // (int(x * -1) with x 0); literals alone stay AWK numbers.
  bool intZero = name == "int" && args.size() == 1 && cemitIntInferOn() && !isIntLiteralTree(a) &&
                 isIntArithOverInts(a, cx.fnName, *cx.analysis, cx.localSlots);
  if (intZero && isNativeIntExpr(call, cx.fnName, *cx.analysis, cx.localSlots))
    return "((double)(" + emitIntCtx(call, cx) + "))";
  // x * -1: the interpreter takes int() of it in int64 though the sign alone
  // types nothing, so past 2^53 its low digits stay.
  if (intZero)
    if (std::string steps = signedStepsInt(a, cx); !steps.empty())
      return "((double)(" + steps + "))";
  if (bool rem = false; name == "int" && cemitIntInferOn() && isPureArithExpr(a) &&
                        intArithRemMayBeNaN(a, rem, cx) && rem)
    if (std::string steps = signedStepsInt(a, cx); !steps.empty())
      return "((double)(" + steps + "))";
  std::string d = emitExpr(a, cx);
  std::string plusZero = intZero ? " + 0.0)" : "";
  if (intZero) return "(" + truncText(d) + plusZero;
  if (name == "int") return truncText(d);
  std::string c(coerceHelperName(name));
  return c.empty() ? d : c + "(" + d + ")";
}

std::string existsPath(const Node* call, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  needArgs(call, 2, "at least 2 arguments");
  BArg t = argH(call, 0, cx);
  const Node* k = args[1].get();
  if (args.size() == 2 && isPureArithExpr(args[0].get()) &&
      (k->kind() == nkString || isPureArithExpr(k))) {
    if (k->kind() == nkString)
      return "ombrix_path1_exists_str(" + t.text + ", " + strCtx(k, cx) + ")";
    if (isNativeNumExpr(k, cx))
      return "ombrix_path1_exists_num(" + t.text + ", " + emitExpr(k, cx) + ")";
    return "ombrix_bi_exists_path1(" + t.text + ", " + vHandle(k, cx) + ")";
  }
  std::vector<BArg> all = {t};
  for (BArg& h : handleArgs(call, cx, 1, args.size())) all.push_back(std::move(h));
  // The keys before the collection, as the interpreter evaluates them.
  std::vector<size_t> order;
  for (size_t i = 1; i < all.size(); ++i) order.push_back(i);
  order.push_back(0);
  BoundArgs b = bindArgs(all, cx, order);
  return b.wrap("ombrix_bi_exists_path(" + b.texts[0] + ", " +
                handleArrayText(b.texts, 1, b.texts.size()) + ", " +
                std::to_string(args.size() - 1) + ")");
}

std::string tableFallbackNum(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  std::string bn = emitBuiltinBigNum(call, cx);
  if (!bn.empty()) return "((double)" + bn + ")";
  if (isStringSearchOp(name)) return cemitStrSearchCall(call, cx);
  if (const HandleCallRow* r = findHandleCall(name)) {
    needArgs(call, size_t(r->argc),
             std::to_string(r->argc) + (r->argc == 1 ? " argument" : " arguments"));
    return handleRowCall(r->cfunc, r->argc, call, cx);
  }
  if (const OptArgCallRow* r = findOptArgCall(name))
    if (r->numeric) return emitHandleCallWithDefaults(*r, call, cx);
  throw CEmitUnsupported("builtin function not yet supported in --emit-c: " + name);
}

}  // namespace

std::string choiceIntNum(const Node* arg, LowerCtx& cx) {
  if (!cemitIntInferOn() || !isOverIntChoice(arg) || !isChoiceArith(arg) ||
      !isNativeIntExpr(arg, cx.fnName, *cx.analysis, cx.localSlots))
    return {};
  return truncText(choiceArithNum(arg, cx));
}

const Node* runDivisorDiv(const Node* call, LowerCtx& cx) {
  if (!cemitIntInferOn() || !call || call->kind() != nkCall || !call->callIsBuiltin())
    return nullptr;
  const Node* d = intCallOperand(call);
  if (!d || d->kind() != nkBinary || d->binOp() != boDiv || isIntLiteralTree(d->binR().get()))
    return nullptr;
  if (!isIntValuedExpr(d->binL().get(), cx.fnName, *cx.analysis, cx.localSlots) ||
      !isIntValuedExpr(d->binR().get(), cx.fnName, *cx.analysis, cx.localSlots))
    return nullptr;
  return d;
}

std::string runDivisorText(const Node* div, LowerCtx& cx, char ctx, std::string_view storeArgs) {
  std::string a = freshTemp("ombrix_rdiv_a"), b = freshTemp("ombrix_rdiv_b");
  std::string l = emitIntOperand(div->binL().get(), cx);
  std::string r = emitIntOperand(div->binR().get(), cx);
  std::string f = "(double)" + a + " / (double)" + b;
  std::string q = "(" + a + " / " + b + ")";
  std::string byFloat, exact;
  if (ctx == 'v') {
    byFloat = "ombrix_v_num(" + truncText(f) + ")";
    exact = "ombrix_v_int(" + q + ")";
  } else if (ctx == 'd') {
    byFloat = truncText(f);
    exact = "(double)" + q;
  } else if (ctx == 's') {
    byFloat = "ombrix_int_from_double(" + truncText(f) + std::string(storeArgs) + ")";
    exact = q;
  } else {
    byFloat = "ombrix_clamp_int(" + f + ")";
    exact = q;
  }
  // A zero quotient takes its sign from the division (int(-1 / 3) is -0).
  return "({ long long " + a + " = (" + l + "); long long " + b + " = (" + r + "); (" + b +
         " == 0 || " + b + " == -1 || " + q + " == 0) ? " + byFloat + " : " + exact + "; })";
}

std::string genericDivExpr(const std::string& a, const std::string& b, std::string_view coerce) {
  // int() of a negative fraction is -0, which printf's %f shows: a zero
  // quotient takes its sign from the division.
  std::string quotient =
      coerce.empty() ? "((ombrix_gdiv_ai / ombrix_gdiv_bi) != 0 ? (double)(ombrix_gdiv_ai / "
                       "ombrix_gdiv_bi) : trunc(ombrix_gdiv_a / ombrix_gdiv_b))"
                     : "(double)(ombrix_gdiv_ai / ombrix_gdiv_bi)";
  std::string fallback = coerce.empty() ? truncText("ombrix_gdiv_a / ombrix_gdiv_b")
                                        : std::string(coerce) + "(ombrix_gdiv_a / ombrix_gdiv_b)";
  return "({ double ombrix_gdiv_a = (" + a + "); double ombrix_gdiv_b = (" + b +
         "); int ombrix_gdiv_ok = (ombrix_gdiv_a == trunc(ombrix_gdiv_a) && ombrix_gdiv_b == "
         "trunc(ombrix_gdiv_b) && fabs(ombrix_gdiv_a) < 9223372036854775808.0 && "
         "fabs(ombrix_gdiv_b) < 9223372036854775808.0); long long ombrix_gdiv_ai = ombrix_gdiv_ok "
         "? (long long)ombrix_gdiv_a : 0LL; long long ombrix_gdiv_bi = ombrix_gdiv_ok ? (long "
         "long)ombrix_gdiv_b : 1LL; (ombrix_gdiv_ok && ombrix_gdiv_bi != 0 && !(ombrix_gdiv_ai == "
         "(-9223372036854775807LL - 1LL) && ombrix_gdiv_bi == -1)) ? " +
         quotient + " : " + fallback + "; })";
}

std::string emitBuiltinCallNum(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  if (isNativeCastName(name)) return castNum(call, cx);
  if (name == "bool") {
    if (args.size() != 1) throw CEmitUnsupported("bool expects 1 argument");
    return "((double)(" + cbool(args[0].get(), cx) + "))";
  }
  if (name == "length" || name == "Length") return emitBuiltinLengthNum(call, cx);
  if (name == "index") return emitBuiltinIndexNum(call, cx);
  if (name == "split") return emitBuiltinSplitNum(call, cx);
  if (name == "match") return emitBuiltinMatchNum(call, cx);
  if (name == "sub" || name == "gsub") return emitBuiltinSubNum(call, cx);
  if (name == "sqrt" || name == "exp" || name == "sin" || name == "cos" || name == "log" ||
      name == "atan2" || name == "rand" || name == "srand")
    return emitBuiltinMathNum(call, cx);
  if (name == "system" || name == "close" || name == "fflush" || name == "signal_force" ||
      name == "signal_ignored")
    return emitBuiltinIoNum(call, cx);
  if (std::string_view f = bitOpHelper(name); !f.empty()) {
    needArgs(call, 2, "2 arguments");
    return builtinCall(std::string(f) + "(", {argD(call, 0, cx), argD(call, 1, cx)}, ")", cx);
  }
  if (name == "compl") {
    needArgs(call, 1, "1 argument");
    return "ombrixBitCompl(" + argD(call, 0, cx).text + ", " + std::to_string(call->complWidth()) +
           ")";
  }
  if (name == "is_empty" || name == "IsEmpty") {
    enforceEffect("is_empty", bePure);
    needArgs(call, 1, "1 argument");
    return "ombrix_bi_is_empty(" + argH(call, 0, cx).text + ")";
  }
  if (name == "exists_path" || name == "ExistsPath") return existsPath(call, cx);
  if (name == "_db_exec") {
    needArgs(call, 2, "at least 2 arguments");
    BoundArgs b = bindArgs(handleArgs(call, cx, 0, args.size()), cx, dbParamsFirst(args.size()));
    return b.wrap("ombrix_db_exec_vh(" + b.texts[0] + ", " + b.texts[1] + ", " +
                  handleArrayText(b.texts, 2, b.texts.size()) + ", " +
                  std::to_string(args.size() - 2) + ")");
  }
  if (name == "Select") {
    needArgs(call, 1, "at least 1 argument");
    BoundArgs b = bindArgs(handleArgs(call, cx, 0, args.size()), cx);
    return b.wrap("ombrix_task_select(" + handleArrayText(b.texts, 0, b.texts.size()) + ", " +
                  std::to_string(args.size()) + ")");
  }
  if (name == "ValueCOWCopies") {
    if (!args.empty()) throw CEmitUnsupported("ValueCOWCopies expects 0 arguments");
    return "ombrix_bi_value_cow_copies()";
  }
  return tableFallbackNum(call, cx);
}

}  // namespace ombrix
