// toupper and tolower of a field read the field's text from the record; the
// result must equal the general route's in every state of the record.
#include <gtest/gtest.h>

#include <string>

#include "interp/exec/interp.hpp"
#include "interp/exec/run_program.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::printedOver;

TEST(BuiltinFast, CaseOfAFieldReadsAsTheFieldRead) {
  struct Case {
    const char* program;
    const char* input;
    const char* want;
  } cases[] = {
      {"{ print toupper($1), tolower($2), toupper($5) \"|\" }", "aBc dEf\n", "ABC def |\n"},
      {"{ $2 = 0.5; print toupper($2), tolower($0) }", "X Y\n", "0.5 x 0.5\n"},
      {"BEGIN { CONVFMT = \"%.1f\" } { $2 = 2.25; print toupper($2) }", "a b\n", "2.2\n"},
      {"{ i = 1; print toupper($(i++)), i, tolower($i) }", "aa BB\n", "AA 2 bb\n"},
      {"{ NF = 1; print toupper($2) \"|\" toupper($0) }", "ab cd\n", "|AB\n"},
      {"{ print toupper($0), tolower($(-0)) }", "Mi X\n", "MI X mi x\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(printedOver(c.program, c.input), c.want) << c.program;
}

}  // namespace
}  // namespace ombrix
