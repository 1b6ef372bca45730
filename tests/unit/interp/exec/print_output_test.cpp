// print of field arguments: the text is taken from the record directly when
// no assignment overrides it, and must read exactly as the general field
// read does in every state of the record (assigned fields, NF changes, $0
// replaced, numbers, out-of-range and computed field numbers).
#include <gtest/gtest.h>

#include <string>

#include "interp/exec/interp.hpp"
#include "interp/exec/run_program.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::printedOver;

TEST(PrintOutput, FieldArgumentsReadAsFieldReads) {
  struct Case {
    const char* program;
    const char* input;
    const char* want;
  } cases[] = {
      {"{ print $1, $3 }", "a b c\nd e\n", "a c\nd \n"},
      {"{ print $(1+1), $0, $9 }", "x y\n", "y x y \n"},
      {"{ $5 = \"z\"; print $5, $4, $1 }", "a b c\n", "z  a\n"},
      {"{ $2 = 3.5 * 2; print $2, $1 }", "a b c\n", "7 a\n"},
      {"BEGIN { CONVFMT = \"%.2f\"; OFMT = \"%.1f\" } { $2 = 0.125; print $2; print }", "a b\n",
       "0.1\na 0.12\n"},
      {"{ NF = 2; print $2, $3, NF }", "a b c d\n", "b  2\n"},
      {"{ $0 = \"p q r\"; print $3, $1 }", "a\n", "r p\n"},
      {"{ print $1; $1 = \"new\"; print $1 } { print $1 }", "old x\n", "old\nnew\nnew\n"},
      {"{ print $(-0), $(0.9) }", "m n\n", "m n m n\n"},
      {"{ i = 2; print $i, $(i++), $i, i }", "a b c\n", "b b c 3\n"},
      {"BEGIN { FS = \",\" } { print $2, $1 }", "a,,c\n1,2\n", " a\n2 1\n"},
      {"{ sub(/b/, \"B\", $2); print $2 }", "a bb\n", "Bb\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(printedOver(c.program, c.input), c.want) << c.program;
}

}  // namespace
}  // namespace ombrix
