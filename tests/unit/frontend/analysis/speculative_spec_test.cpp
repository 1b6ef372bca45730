// The speculative specialisation driver: when a specialised copy is adopted,
// when a clone's function is blocked and the attempt repeated, and when the
// program stays as written. Most cases drive it with an analysis that
// reports chosen diagnostics; the last ones run the real analysis.
#include "frontend/analysis/speculative_spec.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Declared by hand, as the header that holds it is not included. The signature must match the
// definition exactly, otherwise the tests fail to link.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// The dialect is fixed to the one that runWith and the calls of analyze pass on, so that parsing
// and analysis agree.
NodeRef parse(const std::string& src) {
  return parseSourceRaising(src, dlCommon2024, ".", false, "", false);
}

// Lists the functions in program order. Clones are appended after the functions written in the
// source, so comparing the whole list shows both which clones exist and that the originals are
// still there.
std::vector<std::string> functionNames(const Node* program) {
  std::vector<std::string> names;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef) names.push_back(item->fnName());
  return names;
}

bool hasFunction(const Node* program, const std::string& name) {
  for (const std::string& n : functionNames(program))
    if (n == name) return true;
  return false;
}

// An analysis that reports what `report` says for each program it is given.
struct FakeAnalysis {
  // Receives the program under analysis, which may be a specialised candidate or the program as
  // written. A test can thus answer by looking at which clones are present.
  std::function<std::vector<Diagnostic>(const Node*)> report;
  // Counts runs on candidates and on the unspecialised baseline together.
  int calls = 0;
  // Stays true once any call has found the global flag set, so one look after the run covers all
  // the calls.
  bool flagSeenSet = false;
  void operator()(Node* p, Dialect, AnalysisResult& r) {
    ++calls;
    flagSeenSet = flagSeenSet || speculativeSpecialisation;
    r.errors = report(p);
  }
};

// The lambda refers to the caller's fake instead of copying it; with a copy, calls and flagSeenSet
// would be lost to the test. The result is true when a specialised program was adopted.
bool runWith(const NodeRef& program, FakeAnalysis& fake, AnalysisResult& out) {
  return specialiseSpeculativelyWith(
      program.get(), dlCommon2024, out,
      [&fake](Node* p, Dialect d, AnalysisResult& r) { fake(p, d, r); });
}

// Two functions, each worth two clones.
const char* kTwoFunctions =
    "function f(a) { return a } function g(a) { return a } "
    "BEGIN { print f(1), f(\"a\"), g(1), g(\"a\") }";

class SpeculativeSpec : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  // The environment variable and the flag are shared by the whole process. Resetting them before
  // each test also removes a setting inherited from outside, and resetting them afterwards keeps a
  // test's changes from reaching other suites.
  void SetUp() override {
    unsetenv("OMBRIX_CALLSPEC_OFF");
    speculativeSpecialisation = false;
  }
  void TearDown() override {
    unsetenv("OMBRIX_CALLSPEC_OFF");
    speculativeSpecialisation = false;
  }
};

// Both calls pass a number, so there are no differing argument types to make clones for. The
// driver returns before running any analysis. The flag goes from false to true: the driver sets it
// on the way out and does not restore the earlier value.
TEST_F(SpeculativeSpec, NothingToSpecialiseLeavesTheProgram) {
  NodeRef p = parse("function f(a) { return a } BEGIN { print f(1), f(2) }");
  const std::string before = dumpAst(p);
  FakeAnalysis fake{[](const Node*) { return std::vector<Diagnostic>{}; }};
  AnalysisResult r;
  EXPECT_FALSE(runWith(p, fake, r));
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(dumpAst(p), before);
  EXPECT_TRUE(speculativeSpecialisation);
}

// The program is the one that otherwise yields four clones, so it is the environment variable
// alone that prevents the attempt.
TEST_F(SpeculativeSpec, TheSwitchMeansNothingToSpecialise) {
  setenv("OMBRIX_CALLSPEC_OFF", "1", 1);
  NodeRef p = parse(kTwoFunctions);
  FakeAnalysis fake{[](const Node*) { return std::vector<Diagnostic>{}; }};
  AnalysisResult r;
  EXPECT_FALSE(runWith(p, fake, r));
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"f", "g"}));
}

// With no diagnostics there is nothing to compare, so the baseline is not analysed and one call
// suffices. A clone's name is the function's name, "__" and the argument's type: f(1) gives f__i64
// and f("a") gives f__str.
TEST_F(SpeculativeSpec, ACleanCandidateIsAdoptedAtOnce) {
  NodeRef p = parse(kTwoFunctions);
  FakeAnalysis fake{[](const Node*) { return std::vector<Diagnostic>{}; }};
  AnalysisResult r;
  EXPECT_TRUE(runWith(p, fake, r));
  EXPECT_EQ(fake.calls, 1);
  EXPECT_FALSE(fake.flagSeenSet);  // nested analyses never start an attempt
  EXPECT_TRUE(speculativeSpecialisation);
  EXPECT_EQ(functionNames(p.get()),
            (std::vector<std::string>{"f", "g", "f__i64", "f__str", "g__i64", "g__str"}));
}

// The first candidate contains f__str and is refused. Blocking applies to the function, so f__i64
// goes too, although no message named it. The second candidate has only g's clones and is adopted,
// and r holds the errors of that run, not those of the refused one.
TEST_F(SpeculativeSpec, ADiagnosticNamingACloneBlocksItsFunction) {
  NodeRef p = parse(kTwoFunctions);
  FakeAnalysis fake{[](const Node* prog) {
    std::vector<Diagnostic> d;
    if (hasFunction(prog, "f__str")) d.push_back({"trouble in f__str", 1, 1});
    return d;
  }};
  AnalysisResult r;
  EXPECT_TRUE(runWith(p, fake, r));
  EXPECT_EQ(fake.calls, 2);
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"f", "g", "g__i64", "g__str"}));
  EXPECT_TRUE(r.errors.empty());
}

TEST_F(SpeculativeSpec, OneDiagnosticCanBlockTwoFunctions) {
  NodeRef p = parse(kTwoFunctions);
  FakeAnalysis fake{[](const Node* prog) {
    std::vector<Diagnostic> d;
    if (hasFunction(prog, "f__i64") && hasFunction(prog, "g__i64"))
      d.push_back({"f__i64 and g__i64 disagree", 1, 1});
    return d;
  }};
  AnalysisResult r;
  // Both blocked after the first attempt: nothing is left to specialise.
  EXPECT_FALSE(runWith(p, fake, r));
  EXPECT_EQ(fake.calls, 1);
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"f", "g"}));
}

TEST_F(SpeculativeSpec, OldDiagnosticsAreKeptNewOnesReject) {
  struct Case {
    const char* what;
    bool sameLine;
    bool adopted;
  };
  for (const Case c : {Case{"same line", true, true}, Case{"other line", false, false}}) {
    NodeRef p = parse(kTwoFunctions);
    FakeAnalysis fake{[&c](const Node* prog) {
      // The line moves with the number of items when sameLine is false.
      const int64_t line = c.sameLine ? 3 : int64_t(prog->items().size());
      return std::vector<Diagnostic>{{"an old problem", line, 4}};
    }};
    AnalysisResult r;
    EXPECT_EQ(runWith(p, fake, r), c.adopted) << c.what;
    EXPECT_EQ(fake.calls, 2) << c.what;  // the candidate, then the baseline once
    EXPECT_EQ(hasFunction(p.get(), "f__i64"), c.adopted) << c.what;
  }
}

TEST_F(SpeculativeSpec, ARepeatedOldDiagnosticIsNew) {
  // One diagnostic per function body at the same place: a clone repeats
  // its base's, so the specialised program would report it three times.
  NodeRef p = parse("function f(a) { return a } BEGIN { print f(1), f(\"a\") }");
  // The baseline has one function and reports the place once; the candidate has f and two clones
  // and reports it three times. Diagnostics must therefore be compared by how often they occur: a
  // plain test for membership would accept all three.
  FakeAnalysis fake{[](const Node* prog) {
    std::vector<Diagnostic> d;
    for (size_t i = 0; i < functionNames(prog).size(); ++i) d.push_back({"in a body", 1, 20});
    return d;
  }};
  AnalysisResult r;
  EXPECT_FALSE(runWith(p, fake, r));
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"f"}));
}

TEST_F(SpeculativeSpec, AtMostFourAttempts) {
  std::string src;
  for (int i = 1; i <= 5; ++i) src += "function f" + std::to_string(i) + "(a) { return a }\n";
  // Calls each of the five functions with a number and with a string, which makes every one of
  // them worth cloning.
  src += "BEGIN {";
  for (int i = 1; i <= 5; ++i)
    src += " f" + std::to_string(i) + "(1); f" + std::to_string(i) + "(\"a\");";
  src += " }";
  NodeRef p = parse(src);
  // Each attempt names the first clone it finds: one new function blocked
  // per attempt, so a fifth would be needed.
  FakeAnalysis fake{[](const Node* prog) {
    for (const std::string& n : functionNames(prog))
      if (n.find("__") != std::string::npos) return std::vector<Diagnostic>{{"bad " + n, 1, 1}};
    return std::vector<Diagnostic>{};
  }};
  AnalysisResult r;
  EXPECT_FALSE(runWith(p, fake, r));
  // Four candidates and no baseline run, as each diagnostic named a clone. When the limit is
  // reached, the program is left with its five original functions.
  EXPECT_EQ(fake.calls, 4);
  EXPECT_EQ(functionNames(p.get()).size(), 5u);
}

// The flag has to be set again even when the analysis throws, or later analyses would run without
// specialisation. The program still has only f and g, so clones must not be put into it before a
// candidate is accepted.
TEST_F(SpeculativeSpec, AnExceptionPropagatesAndTheFlagIsSetAgain) {
  NodeRef p = parse(kTwoFunctions);
  FakeAnalysis fake{
      [](const Node*) -> std::vector<Diagnostic> { throw std::runtime_error("pass failed"); }};
  AnalysisResult r;
  EXPECT_THROW(runWith(p, fake, r), std::runtime_error);
  EXPECT_TRUE(speculativeSpecialisation);
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"f", "g"}));
}

TEST_F(SpeculativeSpec, AnAdoptedProgramKeepsNoCallCacheOfTheOldNodes) {
  NodeRef p = parse(kTwoFunctions);
  // Plants a cached target in every call, so the test can tell whether adoption clears it. A
  // pointer kept from before could lead to a function node that the adopted program no longer
  // uses, or past the clone the call now names.
  Node* f = p->items()[0].get();
  walkPreOrder(p.get(), [f](Node* n) {
    if (n->kind() == nkCall) n->callTarget() = f;
    return true;
  });
  FakeAnalysis fake{[](const Node*) { return std::vector<Diagnostic>{}; }};
  AnalysisResult r;
  ASSERT_TRUE(runWith(p, fake, r));
  int calls = 0;
  walkPreOrder(p.get(), [&calls](Node* n) {
    if (n->kind() == nkCall) {
      ++calls;
      EXPECT_EQ(n->callTarget().load(), nullptr);
    }
    return true;
  });
  // Makes sure the walk really met the four calls; with none found, the null checks inside it
  // would pass without testing anything.
  EXPECT_EQ(calls, 4);
}

// The key is line, column and message in that order. The text comes last and is taken whole, so a
// colon inside it does no harm.
TEST_F(SpeculativeSpec, DiagnosticKeys) {
  EXPECT_EQ(diagnosticKey(Diagnostic{"msg: x", 12, 3}), "12:3:msg: x");
}

// ---- Through analyze ----------------------------------------------------------

TEST_F(SpeculativeSpec, AnalyzeAdoptsAndRecordsTheClones) {
  NodeRef p = parse(kTwoFunctions);
  // SetUp switches the flag off, so a test of the real analysis has to switch it on to get an
  // attempt.
  speculativeSpecialisation = true;
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  EXPECT_TRUE(speculativeSpecialisation);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(hasFunction(p.get(), "f__i64"));
  // The clones must be in the result's table as well as in the tree, which shows that the result
  // describes the adopted program.
  EXPECT_TRUE(r.functions.find("f__i64"));
  EXPECT_TRUE(r.yieldAnalyzed);
}

TEST_F(SpeculativeSpec, AVariableNamedLikeACloneKeepsItsName) {
  // A clone f__i64 would make the variable a function name; it is not made.
  NodeRef p =
      parse("function f(a) { return a + f__i64 } BEGIN { f__i64 = 10; print f(1), f(\"x\") }");
  speculativeSpecialisation = true;
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  EXPECT_TRUE(r.errors.empty());
  // The name clash rules out a single clone, not the whole function: f__str is still made. A
  // diagnostic naming a clone would have removed both.
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"f", "f__str"}));
}

// The error lies in f's body, so each clone of f would bring it along again. The program stays as
// written, and the message must appear once, with nothing left over from the abandoned attempt.
TEST_F(SpeculativeSpec, AnalyzeKeepsEachErrorOnce) {
  NodeRef p = parse(
      "function g(x) { return x } function f(a) { return a + g } "
      "BEGIN { print f(1), f(\"x\") }");
  speculativeSpecialisation = true;
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].msg, "can't use function 'g' as a variable");
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"g", "f"}));
}

// analyze does not switch the flag on by itself: it is still false afterwards, and a program worth
// four clones keeps its two functions.
TEST_F(SpeculativeSpec, WithTheFlagOffNothingIsAttempted) {
  NodeRef p = parse(kTwoFunctions);
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  EXPECT_FALSE(speculativeSpecialisation);
  EXPECT_EQ(functionNames(p.get()), (std::vector<std::string>{"f", "g"}));
}

}  // namespace
}  // namespace ombrix
