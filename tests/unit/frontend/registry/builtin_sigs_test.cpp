// The built-in signature table (contents, CamelCase copies, argument shapes),
// its agreement with the registry, and the diagnostics of built-in calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frontend/registry/builtin_registry.hpp"
#include "frontend/registry/builtin_sigs.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {
namespace {

// Builds the built-in tables once for the whole suite, then lets the fixture tests share them
// read-only. The tests first pin down the signature table itself, then compare a flattened copy of
// it with the registry, and finally pass hand-built argument nodes to the call checker. Argument
// columns are chosen so that a diagnostic's position shows whether it points at the call or at one
// argument. The last test stands outside the fixture because it needs a process in which the
// tables were never built.
class BuiltinSigs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initBuiltinTables(); }
};

TEST_F(BuiltinSigs, HoldsEveryNameByArity) {
  const auto& sigs = builtinSigs();
  EXPECT_EQ(sigs.size(), 381u);
  // Keys are (minimum, maximum) pairs, where a maximum of -1 means no upper limit. The expected
  // counts add up to the 381 names checked above, so a new built-in changes both the total and one
  // bucket.
  std::map<std::pair<int64_t, int64_t>, int> byArity;
  for (const auto& [name, sig] : sigs) ++byArity[{sig.minArgs, sig.maxArgs}];
  const std::map<std::pair<int64_t, int64_t>, int> expected = {
      {{0, 0}, 29}, {{0, 1}, 6},  {{0, 2}, 1},  {{0, -1}, 2}, {{1, 1}, 165}, {{1, 2}, 11},
      {{1, 3}, 3},  {{1, -1}, 2}, {{2, 2}, 91}, {{2, 3}, 6},  {{2, 4}, 1},   {{2, -1}, 10},
      {{3, 3}, 35}, {{3, -1}, 5}, {{4, 4}, 10}, {{5, 5}, 2},  {{7, 7}, 1},   {{9, 9}, 1},
  };
  EXPECT_EQ(byArity, expected);
  // A second build must equal the shared table, so building depends on no state left by the first.
  EXPECT_EQ(buildBuiltinSigs(), sigs);
}

TEST_F(BuiltinSigs, CamelCaseNamesCopyTheirSnakeForms) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Length", "length"}, {"IndexOf", "index_of"}, {"PopBack", "pop_back"},
      {"Slice", "slice"},   {"SetPath", "set_path"}, {"DeletePath", "delete_path"},
  };
  for (const auto& [camel, snake] : pairs) {
    const BuiltinSig* c = findBuiltinSig(camel);
    const BuiltinSig* s = findBuiltinSig(snake);
    // Stops the test here on a missing name, since both pointers are dereferenced next.
    ASSERT_TRUE(c && s) << camel;
    EXPECT_EQ(*c, *s) << camel;
  }
  // Lookup is exact about case: only the listed CamelCase spelling is a copy, not any other
  // capitalisation.
  EXPECT_EQ(findBuiltinSig("LENGTH"), nullptr);
  EXPECT_EQ(findBuiltinSig("std.collections.deque.pop_front"), nullptr);
}

TEST_F(BuiltinSigs, OnlySplitSubAndGsubConstrainTheirArguments) {
  for (const auto& [name, sig] : builtinSigs()) {
    // Visits just the kinds a signature holds, with i counted from zero, so i == 1 is the second
    // argument. That the constraints really take effect is shown by the split and sub rows of
    // CallChecks.
    for (size_t i = 0; i < sig.argKinds.size(); ++i) {
      BuiltinArgKind k = sig.argKinds[i];
      if (name == "split" && i == 1)
        EXPECT_EQ(k, akBareArray);
      else if ((name == "sub" || name == "gsub") && i == 2)
        EXPECT_EQ(k, akAssignable);
      else
        EXPECT_EQ(k, akAny) << name << " " << i;
    }
  }
}

TEST_F(BuiltinSigs, AgreesWithTheRegistryAndReportsDoctoredArity) {
  std::vector<SigArity> triples;
  for (const auto& [name, sig] : builtinSigs()) triples.push_back({name, sig.minArgs, sig.maxArgs});
  EXPECT_TRUE(checkSigsAgainstRegistry(triples).empty());
  // Only the copied triples are altered, so the shared table stays intact for other tests. Raising
  // length from 0..1 to 0..2 must yield exactly one problem.
  for (SigArity& t : triples)
    if (t.name == "length") t.maxArgs = 2;
  const auto problems = checkSigsAgainstRegistry(triples);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "analyzer/registry arity drift for length: sigs 0..2 vs registry 0..1");
  EXPECT_EQ(formatTableProblems("builtin registry / analyzer signature drift:", problems),
            "builtin registry / analyzer signature drift:\n"
            "  analyzer/registry arity drift for length: sigs 0..2 vs registry 0..1");
}

// Argument builders: v = variable, f = field, i = array element, n = number.
NodeRef arg(char kind, int64_t col) {
  switch (kind) {
    case 'v':
      return newVar("a", 1, col);
    case 'f':
      return newField(newNumber(1, "1", 1, col), 1, col);
    case 'i':
      return newIndex("arr", {newNumber(1, "1", 1, col + 4)}, 1, col);
    default:
      return newNumber(1, "1", 1, col);
  }
}

TEST_F(BuiltinSigs, CallChecks) {
  struct Case {
    const char* name;
    const char* args;  // one builder letter per argument
    std::vector<Diagnostic> expected;
  } cases[] = {
      {"substr", "n", {{"substr() expects 2..3 argument(s), got 1", 7, 3}}},
      {"substr", "nn", {}},
      {"sprintf", "", {{"sprintf() expects 1+ argument(s), got 0", 7, 3}}},
      {"rand", "n", {{"rand() expects 0 argument(s), got 1", 7, 3}}},
      {"length", "", {}},
      {"Length", "", {}},
      {"Length", "nn", {{"Length() expects 0..1 argument(s), got 2", 7, 3}}},
      {"get_path", "vn", {}},
      {"get_path", "vnnnnnnnnn", {}},
      {"get_path", "v", {{"get_path() expects 2+ argument(s), got 1", 7, 3}}},
      {"split", "nv", {}},
      {"split", "ni", {{"split() argument 2 must be a bare array name, not an expression", 1, 20}}},
      {"split",
       "nnn",
       {{"split() argument 2 must be a bare array name, not an expression", 1, 20}}},
      {"sub", "nnv", {}},
      {"gsub", "nnf", {}},
      {"gsub", "nni", {}},
      {"sub", "nn", {}},
      {"sub",
       "nnn",
       {{"sub() argument 3 must be an assignable target (a variable, field, or array element)", 1,
         30}}},
      // A wrong count hides every argument-shape problem.
      {"split", "nnnn", {{"split() expects 2..3 argument(s), got 4", 7, 3}}},
      // Names outside the table get nothing here.
      {"myfunc", "", {}},
      {"deque.pop_front", "nnnnn", {}},
  };
  for (const Case& c : cases) {
    NodeList args;
    for (int i = 0; c.args[i]; ++i) args.push_back(arg(c.args[i], 10 * (i + 1)));
    AnalysisResult res;
    checkBuiltinCallArgs(c.name, args, 7, 3, res);
    EXPECT_EQ(res.errors, c.expected) << c.name << "(" << c.args << ")";
  }
}

TEST_F(BuiltinSigs, EveryOffendingArgumentGetsItsDiagnostic) {
  AnalysisResult res;
  addDiagnostic(res, "earlier", 1, 1);
  // The null third argument has no position of its own. The first two are plain numbers, which
  // gsub accepts, so one new diagnostic follows the earlier one.
  NodeList args{arg('n', 10), arg('n', 20), nullptr};
  checkBuiltinCallArgs("gsub", args, 4, 2, res);
  ASSERT_EQ(res.errors.size(), 2u);
  EXPECT_EQ(res.errors[0].msg, "earlier");
  // A missing argument node is reported at the call.
  EXPECT_EQ(res.errors[1],
            (Diagnostic{"gsub() argument 3 must be an assignable target (a variable, field, or "
                        "array element)",
                        4, 2}));
}

TEST_F(BuiltinSigs, AssignableTargets) {
  EXPECT_TRUE(isAssignableTarget(arg('v', 1).get()));
  EXPECT_TRUE(isAssignableTarget(arg('f', 1).get()));
  EXPECT_TRUE(isAssignableTarget(arg('i', 1).get()));
  EXPECT_FALSE(isAssignableTarget(arg('n', 1).get()));
  EXPECT_FALSE(isAssignableTarget(nullptr));
}

// In a fresh process without start-up, a call check must not pass silently.
TEST(BuiltinSigsStartUp, CallCheckBeforeStartUpIsADefect) {
  // The threadsafe style runs the test binary again for the child process instead of continuing
  // from a fork, so tables built by earlier tests are not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AnalysisResult res;
        try {
          // The defect must be thrown before any arity check. Code 3 with the message marks the
          // expected path, and a normal return would exit with 0 and fail the test.
          checkBuiltinCallArgs("substr", {}, 1, 1, res);
        } catch (const BuiltinTableDefect& e) {
          std::fprintf(stderr, "%s", e.what());
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "signature table used before initBuiltinTables");
}

}  // namespace
}  // namespace ombrix
