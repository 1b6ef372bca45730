// Tests of statement execution: C-style for loops, whose expression-
// statement bodies and numeric steps take shortcuts past the statement
// dispatch, against the results the general statement route gives.
#include "interp/exec/exec_stmt.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// What the program prints (then "error: " and the message when it fails).
std::string outputOf(std::string_view src) {
  return testing::runReportingErrors(src, dlCommon2024);
}

struct LoopCase {
  const char* program;
  const char* output;
};

TEST(ExecStmt, ForLoopBodiesAndSteps) {
  const LoopCase kLoops[] = {
      // A step that is no numeric update, a compound step, a block body
      // that breaks, an if body that continues.
      {"BEGIN { for (i = 0; i < 3; s = s i) i++; print s, i }", "123 3\n"},
      {"BEGIN { for (j = 10; j > 0; j -= 4) t = t j \" \"; print t }", "10 6 2 \n"},
      {"BEGIN { for (k = 0; k < 5; k++) { if (k == 3) break; u = u k }; print u }", "012\n"},
      {"BEGIN { for (m = 0; m < 3; m++) if (m == 1) continue; else v = v m; print v }", "02\n"},
      // A call as the body inside a function: not a tail call.
      {"function g(k) { out = out k }\nfunction f(n,   i) { for (i = 0; i < n; i++) g(i); return "
       "out }\n"
       "BEGIN { print f(4) }",
       "0123\n"},
      {"BEGIN { for (x = 0.5; x < 2; x += 0.5) w += x; print w }", "3\n"},
      {"BEGIN { for (p = \"a\"; length(p) < 4; p = p \"a\") q++; print q, p }", "3 aaaa\n"},
      // An element step and an element body.
      {"BEGIN { for (a[1] = 0; a[1] < 3; a[1]++) b[a[1]] += 2; print a[1], b[0] + b[1] + b[2] }",
       "3 6\n"},
      {"BEGIN { for (;;) if (++n > 4) break; print n }", "5\n"},
  };
  for (const LoopCase& c : kLoops) EXPECT_EQ(outputOf(c.program), c.output) << c.program;
}

// Comparison conditions of loops keep AWK's string and number rules.
TEST(ExecStmt, LoopComparisonConditions) {
  const LoopCase kLoops[] = {
      {"BEGIN { while (i < 3) i++; print i }", "3\n"},
      {"BEGIN { x = \"b\"; while (\"a\" < x) { n++; x = \"a\" }; print n }", "1\n"},
      {"BEGIN { while (j < \"10\") { j++; if (j > 20) break }; print j }", "2\n"},
      {"BEGIN { s = \"2\"; while (s < 10) s = s + 3; print s }", "2\n"},
      {"BEGIN { for (t = \"9\"; t < 10; t++) c++; print c + 0, t }", "0 9\n"},
      {"BEGIN { for (v = 2^53; v < 2^53 + 4; v += 2) c++; print c }", "2\n"},
      {"BEGIN { k = 5; do k--; while (k > 2); print k }", "2\n"},
  };
  for (const LoopCase& c : kLoops) EXPECT_EQ(outputOf(c.program), c.output) << c.program;
}

}  // namespace
}  // namespace ombrix
