// Struct left operands of binary operators: dispatch to the program's
// operator implementations, how comparison results are read, the AWK
// fallbacks when an operator has no implementation, the overload-only
// bitwise operators, and the short-circuit forms that never dispatch.
#include "interp/eval/operator_overloads.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// The program below the header, whose operator implementations report what
// they were called with.
std::string runWith(std::string_view header, std::string_view begin) {
  std::string src = "struct P { x: any }\n" + std::string(header) + "\nBEGIN {\n" +
                    "p = P(3); q = P(5)\n" + std::string(begin) + "\n}";
  return testing::runReportingErrors(src);
}

constexpr const char* kAll =
    "function __trait_dispatch_add(a, b) { return P(a.x + b.x) }\n"
    "function __trait_dispatch_sub(a, b) { return \"sub\" }\n"
    "function __trait_dispatch_mul(a, b) { return a.x * 100 }\n"
    "function __trait_dispatch_cmp(a, b) { return c }\n"
    "function __trait_dispatch_eq(a, b) { return e }\n"
    "function __trait_dispatch_band(a, b) { return \"band\" }\n"
    "function __trait_dispatch_bor(a, b) { return \"bor\" }\n"
    "function f() { called++; return 1 }\n";

constexpr const char* kOnlyNeg =
    "function __trait_dispatch_neg(a) { return -a.x }\n"
    "function f() { called++; return 1 }\n";

struct Case {
  const char* header;
  const char* begin;
  const char* want;
};

TEST(OperatorOverloads, DispatchAndFallbacks) {
  const Case cases[] = {
      // The implementation's result is the value, whatever its kind.
      {kAll, "r = p + q; print r.x", "8\n"},
      {kAll, "print p - q", "sub\n"},
      {kAll, "print p * 2", "300\n"},
      // Comparisons read the number of cmp; eq is true when not 0.
      {kAll, "c = -1; print (p < q), (p <= q), (p > q), (p >= q)", "1 1 0 0\n"},
      {kAll, "c = 0; print (p < q), (p <= q), (p > q), (p >= q)", "0 1 0 1\n"},
      {kAll, "c = 2; print (p < q), (p <= q), (p > q), (p >= q)", "0 0 1 1\n"},
      {kAll, "c = log(-1); print (p < q), (p <= q), (p > q), (p >= q)", "0 0 0 0\n"},
      {kAll, "e = 0; print (p == q), (p != q)", "0 1\n"},
      {kAll, "e = 7; print (p == q), (p != q)", "1 0\n"},
      {kAll, "e = log(-1); print (p == q), (p != q)", "1 0\n"},
      {kAll, "r = p & q; s = (p | q); print r, s", "band bor\n"},
      // Comparisons in a condition take the same path.
      {kAll, "c = -1; if (p < q) print \"less\"", "less\n"},
      // No dispatch function for the operator: the AWK meaning.
      {kOnlyNeg, "print p + 1, p * 2, p / 1, p % 1", "1 0 0 0\n"},
      {kOnlyNeg, "print (p == p), (p != q)", "1 1\n"},
      // Power never dispatches.
      {kAll, "print p ** 2", "0\n"},
      // A struct's truth value is false: || evaluates the right side, &&
      // does not.
      {kAll, "print (p || f()), called + 0; print (p && f()), called + 0", "1 1\n0 1\n"},
      // Unary minus dispatches to neg, whose result is not negated again.
      {kOnlyNeg, "print -p", "-3\n"},
      // A left operand that is no struct never dispatches.
      {kAll, "print 2 + 3, (\"a\" < \"b\")", "5 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runWith(c.header, c.begin), c.want) << c.begin;
}

TEST(OperatorOverloads, BitwiseOperatorsAreOverloadOnly) {
  EXPECT_EQ(runWith(kOnlyNeg, "r = p & q"),
            "error: '&' is not defined for operand; it is overload-only\n");
  EXPECT_EQ(runWith(kOnlyNeg, "r = (p | q)"),
            "error: '|' is not defined for operand; it is overload-only\n");
}

}  // namespace
}  // namespace ombrix
