// The maths built-ins (the one-argument ones are the C library's own),
// rand and srand, the I/O and process built-ins that yield a number, and
// the big-number family, whose handles are C long long.
#include "codegen/c/calls/c_builtin_internal.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"

namespace ombrix {

namespace {

void needCount(const Node* call, size_t lo, size_t hi, std::string_view msg) {
  size_t n = call->callArgs().size();
  if (n < lo || n > hi) throw CEmitUnsupported(call->callName() + std::string(msg));
}

}  // namespace

std::string emitBuiltinMathNum(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  // The interpreter computes arithmetic over a declared integer parameter
  // in doubles where it hands the value to a built-in.
  DoubleArithScope doubles(isDorrikFamily(cemitState().dialect));
  size_t n = call->callArgs().size();
  if (name == "rand") {
    needCount(call, 0, 0, " expects 0 arguments");
    return "ombrix_bi_rand()";
  }
  if (name == "srand") {
    needCount(call, 0, 1, " expects 0 or 1 argument");
    return n == 0 ? "ombrix_bi_srand_noarg()" : "ombrix_bi_srand(" + argD(call, 0, cx).text + ")";
  }
  if (name == "atan2") {
    needCount(call, 2, 2, " expects 2 arguments");
    return builtinCall("atan2(", {argD(call, 0, cx), argD(call, 1, cx)}, ")", cx);
  }
  needCount(call, 1, 1, " expects 1 argument");
  return name + "(" + argD(call, 0, cx).text + ")";
}

std::string emitBuiltinIoNum(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  // Any value but a text may hold a mapped file, which close unmaps.
  if (name == "close" && args.size() == 1 && args[0]->kind() != nkString &&
      args[0]->kind() != nkConcat && args[0]->kind() != nkField)
    return "ombrix_bi_close_vh(" + argH(call, 0, cx).text + ")";
  if (name == "fflush") {
    needCount(call, 0, 1, " expects 0 or 1 argument");
    return "ombrix_bi_fflush(" + (args.empty() ? std::string("\"\"") : argS(call, 0, cx).text) +
           ")";
  }
  needCount(call, 1, 1, " expects 1 argument");
  return "ombrix_bi_" + name + "(" + argS(call, 0, cx).text + ")";
}

std::string emitBuiltinBigNum(const Node* call, LowerCtx& cx) {
  static constexpr std::pair<std::string_view, int> kRows[] = {
      {"bn_from_str", 1}, {"bn_free", 1},     {"bn_get_int64", 1}, {"bn_copy", 2},
      {"bn_cmp", 2},      {"bn_set_int", 2},  {"bn_add_word", 2},  {"bn_sub_word", 2},
      {"bn_mul_word", 2}, {"bn_div_word", 2}, {"bn_add", 3},       {"bn_sub", 3},
      {"bn_mul", 3},      {"bn_lshift", 3},   {"bn_exp_word", 3},  {"bn_div", 4},
  };
  const std::string& name = call->callName();
  size_t n = call->callArgs().size();
  if (name == "bn_new") {
    if (n > 1) throw CEmitUnsupported("bn_new expects 0 or 1 argument");
    return "ombrix_bn_new(" + (n ? argI(call, 0, cx).text : std::string("0LL")) + ")";
  }
  for (const auto& [row, count] : kRows) {
    if (name != row) continue;
    if (n < size_t(count))
      throw CEmitUnsupported(name + " expects " + std::to_string(count) +
                             (count == 1 ? " argument" : " arguments"));
    if (name == "bn_from_str") return "ombrix_bn_from_str(" + argS(call, 0, cx).text + ")";
    std::vector<BArg> ops;
    for (int i = 0; i < count; ++i) ops.push_back(argI(call, size_t(i), cx));
    // A handle that is not live fails the comparison, as in the interpreter.
    std::string f = name == "bn_cmp" ? "ombrix_bn_cmp_checked(" : "ombrix_" + name + "(";
    return builtinCall(f, ops, ")", cx);
  }
  return "";
}

std::string emitBnCallInt(const Node* call, LowerCtx& cx) { return emitBuiltinBigNum(call, cx); }

}  // namespace ombrix
