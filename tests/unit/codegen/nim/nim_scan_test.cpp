// Pre-pass facts of the Nim generator: ARGV and ENVIRON passed to a
// parameter the analysis left without a kind make it an array; which
// structs a program declares and whether it looks at them at run time;
// the arrays of hatched actors and whether the program reaches the record.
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

class NimActorScan : public NimGenFixture {
 protected:
  CodegenCtx prepared(const std::string& src) {
    parseAndAnalyze(src);
    CodegenCtx ctx;
    ctx.analysis = analysis;
    prepareContext(ctx, program.get(), {}, false, {});
    return ctx;
  }
};

// The arrays only a hatched actor names become global arrays of the
// generation, each once in the order of first use; specials, ARGV, ENVIRON
// and the analysis's own globals are left alone, and an actor nobody
// hatches adds nothing.
TEST_F(NimActorScan, ActorArraysBecomeGlobals) {
  const std::string src =
      "namespace A { { seen[$1]++; delete cache[$1]; if ($2 in seen) n++; x = ARGV[1] "
      "ENVIRON[\"H\"]; NR[1] = 2; g[1] = 3; for (k in walked) n++ } }\n"
      "namespace B { { never[1] = 1 } }\n"
      "BEGIN { g[0] = 1; h = hatch thread A }";
  parseAndAnalyze(src);
  CodegenCtx fresh;
  fresh.analysis = analysis;
  const std::vector<std::string> names = {"seen", "cache", "walked"};
  EXPECT_EQ(collectActorArrays(fresh, program.get()), names);
  CodegenCtx ctx = prepared(src);
  for (const std::string& name : names) {
    ASSERT_TRUE(ctx.analysis.globals.contains(name)) << name;
    EXPECT_EQ(ctx.analysis.globals.find(name)->kind, vkArray) << name;
  }
  EXPECT_FALSE(ctx.analysis.globals.contains("never"));
  // Once entered, a name is the analysis's: a second scan adds nothing.
  EXPECT_TRUE(collectActorArrays(ctx, program.get()).empty());
  parseAndAnalyze("namespace A { { seen[$1]++ } } BEGIN { print 1 }");
  EXPECT_TRUE(collectActorArrays(fresh, program.get()).empty());
  // The module declares them: the worker's elements reach arrays of its thread.
  const std::string text =
      generate("namespace A { { seen[$1]++; print length(seen) } } BEGIN { h = hatch thread A }");
  EXPECT_NE(text.find("_seen {.threadvar.}: AwkArray"), std::string::npos);
}

// The full record state only where some code reaches the record: an actor's
// rules count as their worker's program.
TEST_F(NimActorScan, FieldUseDecidesTheRecordState) {
  struct Row {
    const char* src;
    bool fields;
  };
  const std::vector<Row> rows = {
      {"{ n++ } END { print n }", false},
      {"/x/ { n++ }", true},
      {"END { print length() }", true},
      {"END { print length(s) }", false},
      {"function f(s) { return s $1 } BEGIN { print f(1) }", true},
      {"namespace A { { n++ } } BEGIN { h = hatch thread A }", false},
      {"namespace A { { print $1 } } BEGIN { h = hatch thread A }", true},
      {"namespace A { END { print NF } } BEGIN { h = hatch thread A }", true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(prepared(r.src).fieldsActive, r.fields) << r.src;
    const std::string text = moduleOf(r.src);
    EXPECT_EQ(text.find("proc ombrixSetNF(") != std::string::npos, r.fields) << r.src;
  }
}

}  // namespace
}  // namespace ombrix
