// Pre-pass facts of the Nim generator: ARGV and ENVIRON passed to a
// parameter the analysis left without a kind make it an array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimSpecialArrayParams : public NimGenFixture {
 protected:
  NimSpecialArrayParams() { dialect = dlPosix2024; }
};

TEST_F(NimSpecialArrayParams, ParameterTakesTheArray) {
  struct Row {
    const char* src;
    std::vector<const char*> sigs;
  };
  const std::vector<Row> rows = {
      {"function f(x) { return length(x) > 0 } BEGIN { print f(ENVIRON) }",
       {"proc fn_f(p_x: AwkArray)"}},
      {"function f(x) { return length(x) } BEGIN { print f(ARGV), f(q) }",
       {"proc fn_f(p_x: AwkArray)"}},
      // Passed on through a second parameter of no kind.
      {"function g(y) { return length(y) } function f(x) { return g(x) } BEGIN { print f(ARGV) }",
       {"proc fn_g(p_y: AwkArray)", "proc fn_f(p_x: AwkArray)"}},
  };
  for (const Row& r : rows) {
    std::string text = generate(r.src);
    for (const char* s : r.sigs) EXPECT_NE(text.find(s), std::string::npos) << r.src << "\n" << s;
  }
  // A call that passes a number keeps the parameter a value, which the
  // array cannot reach.
  EXPECT_THROW(generate("function f(x) { return length(x) } BEGIN { print f(ENVIRON), f(1) }"),
               CodegenError);
}

}  // namespace
}  // namespace ombrix
