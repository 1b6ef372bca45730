// Pre-pass facts of the Nim generator: ARGV and ENVIRON passed to a
// parameter the analysis left without a kind make it an array; which
// structs a program declares and whether it looks at them at run time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "codegen/nim/nim_scan.hpp"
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

class NimStructScan : public NimGenFixture {};

// Registration lines are written only for a program that can inspect a
// struct at run time; declaring one, or holding its fields, is not enough.
TEST_F(NimStructScan, DynamicUseNeedsAnInspection) {
  struct Row {
    const char* src;
    bool dynamic;
  };
  const std::string defs = "struct P { x: int, y: float }\n";
  const std::vector<Row> rows = {
      {"BEGIN { print 1 }", false},
      {"BEGIN { q = P(1, 2) }", true},
      {"BEGIN { let p = P(1, 2); print p.x }", true},
      {"BEGIN { print TypeName(1) }", true},
      {"BEGIN { x[1] = 1; freeze x }", true},
  };
  for (const Row& r : rows) {
    parseAndAnalyze(defs + r.src);
    const std::set<std::string> names = collectStructNames(program.get());
    EXPECT_TRUE(names.contains("P")) << r.src;
    EXPECT_EQ(usesStructsDynamically(program.get(), names), r.dynamic) << r.src;
    const std::string text = moduleOf(defs + r.src);
    EXPECT_EQ(text.find("registerStructFields(\"P\"") != std::string::npos, r.dynamic) << r.src;
  }
  // A name that is no struct is no constructor.
  parseAndAnalyze("function P(a) { return a } BEGIN { print P(1) }");
  const std::set<std::string> names = collectStructNames(program.get());
  EXPECT_FALSE(names.contains("P"));
  EXPECT_FALSE(usesStructsDynamically(program.get(), names));
}

}  // namespace
}  // namespace ombrix
