// The arithmetic of digit literals the C and Nim back ends keep from operator
// implementations: the operators it takes, the remainder's divisor, and the
// back end's own test of the literals it writes as integers.
#include "codegen/common/digit_literals.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

// A back end that writes literals of up to four characters as integers.
bool shortLiteral(const Node* n) { return n->numText().size() <= 4; }

TEST(DigitLiterals, Arithmetic) {
  struct Case {
    const char* src;
    bool digits;
  };
  const Case cases[] = {
      {"12", true},           {"1 + 2 * 3", true},  {"(4 - 5) * 6", true}, {"7 % 3", true},
      {"7 % (1 + 2)", false}, {"7 % 0", false},     {"7 % 00", false},     {"0 % 7", true},
      {"7 / 2", false},       {"2 ^ 3", false},     {"1.5 + 1", false},    {"1e3 + 1", false},
      {"-1 + 2", false},      {"x + 1", false},     {"\"1\" + 1", false},  {"12345 + 1", false},
      {"1 + 12345", false},   {"7 % 12345", false},
  };
  for (const Case& c : cases) {
    NodeRef e = exprNode(c.src, K);
    EXPECT_EQ(isDigitsLiteralArith(e.get(), shortLiteral), c.digits) << c.src;
  }
  EXPECT_FALSE(isDigitsLiteralArith(nullptr, shortLiteral));
}

}  // namespace
}  // namespace ombrix
