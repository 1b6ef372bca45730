// Built-in dispatch: the typed conversions, str and bool, compile-time
// parse refused at run time, unknown names, families not in this build, the
// integer int(), and forceNum's cached numeric view.
#include <gtest/gtest.h>

#include <string>

#include "interp/builtins/builtin_dispatch.hpp"
#include "runtime/value/runtime_error.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

// Each row assigns a conversion to x and compares the value at 17 significant digits. Integer
// targets keep the low bits: 300 - 256 = 44 for u8, 40000 - 65536 = -25536 for i16. uint(-1) is
// 2^64 - 1, which a double can only show rounded. i32(1e19) is no plain wrap, since 1e19 is even
// and -1 is not.
TEST(ExecBuiltin, TypedConversions) {
  const std::pair<const char*, const char*> rows[] = {
      {"u8(300)", "44"},        {"u8(-1)", "255"},         {"i8(200)", "-56"},
      {"i16(40000)", "-25536"}, {"u32(-1)", "4294967295"}, {"uint(-1)", "1.8446744073709552e+19"},
      {"byte(\"abc\")", "0"},   {"i32(1e19)", "-1"},       {"float(\"2.5\")", "2.5"},
      {"i64(-7.9)", "-7"},
  };
  for (const auto& [expr, want] : rows) {
    // Only statement 0, the assignment, is evaluated; its value is the converted number, so the
    // printf never runs.
    testing::EvalFixture f(std::string("x = ") + expr + "\nprintf \"%.17g\", x", dlDorrik);
    AwkValue v;
    evalExpr(*f.in, f.expr(0), v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", toNum(v));
    EXPECT_EQ(std::string(buf), want) << expr;
  }
}

// The second argument is n++, so its side effect shows whether it was evaluated: n still reads 0
// after the call.
TEST(ExecBuiltin, ConversionReadsOnlyItsFirstArgument) {
  testing::EvalFixture f("n", dlDorrik);
  NodeRef call = newCall("u8", {testing::num(3), newPostIncr(newVar("n", 1, 1))}, true, 1, 1);
  AwkValue v = callBuiltin(*f.in, call.get());
  EXPECT_EQ(v.numVal, 3);
  EXPECT_EQ(f.num(0), 0);
}

// bool goes by type: the string "0" is true because it is not empty, while the number 0 is false.
TEST(ExecBuiltin, StrAndBool) {
  testing::EvalFixture f("bool(\"\")\nbool(\"0\")\nbool(0)\nstr(12)", dlDorrik);
  EXPECT_EQ(f.num(0), 0);
  EXPECT_EQ(f.num(1), 1);
  EXPECT_EQ(f.num(2), 0);
  AwkValue s = f.value(3);
  EXPECT_TRUE(s.flags & flagIsStr);
  EXPECT_EQ(toStr(s).view(), "12");
}

// A string gives its leading number first, so "3.9x" becomes 3.9 and then 3. Truncation is toward
// zero: -2.5 gives -2, where rounding down would give -3.
TEST(ExecBuiltin, IntegerInt) {
  testing::EvalFixture f("int(7)\nint(\"3.9x\")\nint(-2.5)", dlDorrik);
  AwkValue seven = f.value(0);
  EXPECT_EQ(toStr(seven).view(), "7");
  EXPECT_EQ(f.num(1), 3);
  EXPECT_EQ(f.num(2), -2);
}

TEST(ExecBuiltin, Errors) {
  const std::pair<const char*, const char*> rows[] = {
      {"\nfrobnicate(1)", "unknown builtin 'frobnicate' at line 3"},
      {"parse(1, 2)", "parse() is only available at compile time (inside a comptime/macro)"},
  };
  for (const auto& [src, msg] : rows) {
    testing::EvalFixture f(src, dlDorrik);
    Node* call = nullptr;
    // The loop has no upper bound, so every row's source must hold an expression.
    for (size_t k = 0; !call; ++k) call = f.expr(k);
    call->callIsBuiltin() = true;
    try {
      callBuiltin(*f.in, call);
      ADD_FAILURE() << "no error for " << src;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), msg);
    }
  }
}

// A string's number is stored in the value itself and flagged valid. An unset value yields 0 but
// stays unflagged.
TEST(ExecBuiltin, ForceNum) {
  AwkValue s = newAwkValue("12abc");
  EXPECT_EQ(forceNum(s), 12);
  EXPECT_TRUE(s.flags & flagNumValid);
  EXPECT_EQ(s.numVal, 12);
  AwkValue n = newAwkValueNum(2.5);
  EXPECT_EQ(forceNum(n), 2.5);
  AwkValue u;
  EXPECT_EQ(forceNum(u), 0);
  EXPECT_FALSE(u.flags & flagNumValid);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// The byte-string and struct families are reached by name through the
// dispatcher.
TEST(ExecBuiltin, BuildFamiliesAreReached) {
  testing::EvalFixture f("TypeName(bytes(\"abc\"))\nTypeName(1)", dlDorrik);
  EXPECT_EQ(f.str(0), "bytes");
  EXPECT_EQ(f.str(1), "f64");
}

}  // namespace
}  // namespace ombrix
