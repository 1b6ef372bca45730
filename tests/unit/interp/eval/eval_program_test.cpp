// Whole BEGIN programs through the interpreter with print captured by the
// output sink: the evaluator's results as a user sees them (number text,
// CONVFMT, infinities, comparisons, the classic built-ins).
#include <gtest/gtest.h>

#include <string>

#include "interp/eval/eval_func.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// The sink callback ignores its object argument, so the captured text is kept here, one buffer per
// thread.
thread_local std::string gCaptured;

void captureText(RtObject*, std::string_view text) { gCaptured.append(text); }

// The sink has to be installed before the run, and the buffer emptied, or text from the previous
// program would lead the result. Returning by value keeps the text intact when the next call
// clears the buffer.
std::string outputOf(std::string_view src) {
  InterpRef in = testing::interpOf(src);
  OutputSinkHook sink;
  sink.fn = captureText;
  setOutputSink(*in, sink);
  gCaptured.clear();
  runProgram(*in);
  return gCaptured;
}

struct ProgramCase {
  const char* program;
  const char* want;
};

// 9007199254740993 is 2^53 + 1, which no double can hold, so its digits show an exact integer
// route. CONVFMT turns 0.1 into 0.10 but leaves the integer 3 alone. The constant "10.0" compares
// with 10 as text and differs, while the unset u counts as 0 against 5 and as empty text against
// "a".
TEST(EvalPrograms, WhatUsersSee) {
  const ProgramCase cases[] = {
      {"BEGIN { print 9007199254740993 }", "9007199254740993\n"},
      {"BEGIN { CONVFMT = \"%.2f\"; print (0.1 \"\") \" \" (3 \"\") }", "0.10 3\n"},
      {"BEGIN { print 1/0, -1/0 }", "+inf -inf\n"},
      {"BEGIN { print (\"10\" == 10), (\"10.0\" == 10), (u < 5), (u < \"a\") }", "1 0 1 1\n"},
      {"BEGIN { print substr(\"hello\", 2, 3), index(\"hello\", \"ll\"), toupper(\"ab\"), "
       "tolower(\"CD\") }",
       "ell 3 AB cd\n"},
      {"BEGIN { print match(\"foobar\", /o+/), RSTART, RLENGTH }", "2 2 2\n"},
      {"BEGIN { print match(\"abc\", /z/), RSTART, RLENGTH }", "0 0 -1\n"},
      {"BEGIN { print length(\"abc\"), length() }", "3 0\n"},
      {"BEGIN { print int(-3.9), sqrt(16), exp(0), log(1), sin(0), cos(0) }", "-3 4 1 0 0 1\n"},
      {"BEGIN { printf \"%.5f\\n\", atan2(0, -1) }", "3.14159\n"},
      {"BEGIN { print sprintf(\"%03d-%s\", 7, \"x\") }", "007-x\n"},
  };
  for (const ProgramCase& c : cases) EXPECT_EQ(outputOf(c.program), c.want) << c.program;
}

}  // namespace
}  // namespace ombrix
