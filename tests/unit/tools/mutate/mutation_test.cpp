// Candidates and mutants: which items count, the replacement table, and a
// mutant changing exactly one operator of a copy.
#include "tools/mutate/mutation.hpp"

#include <gtest/gtest.h>

#include "frontend/modules/ns_mangle.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {
namespace {

NodeRef parse(const char* src) {
  ParseResult r = parseSource(src, dlDorrik, "", true, "", false);
  EXPECT_TRUE(r.ok) << r.message;
  return r.program;
}

TEST(Mutation, Table) {
  EXPECT_EQ(mutationsFor(boAdd), (std::vector<BinOp>{boSub, boMul}));
  EXPECT_EQ(mutationsFor(boLt), (std::vector<BinOp>{boLe, boGe}));
  EXPECT_EQ(mutationsFor(boPow), (std::vector<BinOp>{boMul}));
  EXPECT_EQ(mutationsFor(boAnd), (std::vector<BinOp>{boOr}));
  EXPECT_EQ(mutationsFor(boBitOr), (std::vector<BinOp>{boBitAnd}));
}

TEST(Mutation, Candidates) {
  NodeRef p = parse(
      "function area(x) { return x * x + 1 }\n"
      "function check_eq(a, b) { return a == b }\n"
      "function tally_helper(a) { return a < 1 }\n"
      "function ok(a, b) { return a && b || a ~ b }\n"
      "test \"t\" { check_eq(area(2), 5) }\n");
  std::vector<MutationCandidate> cs = collectCandidates(p.get(), 0);
  ASSERT_EQ(cs.size(), 4u);        // *, +, && and ||: no match, none of the helpers
  EXPECT_EQ(cs[0].origOp, boAdd);  // pre-order: the sum first
  EXPECT_EQ(cs[1].origOp, boMul);
  EXPECT_EQ(cs[0].line, 1);
  EXPECT_EQ(cs[1].col, 27);
  // Items on the prelude's lines never count.
  EXPECT_TRUE(collectCandidates(p.get(), 4).empty());
}

// A namespace named like a part of the standard library is left out, as
// parsed and once the front end has flattened the names into plain ones.
TEST(Mutation, NamespacedFunctions) {
  for (const char* mode : {"", "hash", "flat"}) {
    SCOPED_TRACE(mode);
    NodeRef p = parse(
        "namespace math { function sq(x) { return x * x } }\n"
        "namespace collections { namespace inner { function n(a) { return a - 1 } } }\n"
        "namespace geo { function g(x) { return x + 1 } }\n");
    if (*mode) flattenNamespaceNames(p.get(), mode);
    std::vector<MutationCandidate> cs = collectCandidates(p.get(), 0);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].origOp, boAdd);
    EXPECT_EQ(cs[0].line, 3);
    NodeRef copy = copyTree(p.get());
    ASSERT_TRUE(applyMutation(copy.get(), 0, 0, boSub));
    EXPECT_EQ(collectCandidates(copy.get(), 0)[0].origOp, boSub);
  }
}

TEST(Mutation, ApplyChangesOneNodeOfTheCopy) {
  NodeRef p = parse("function f(a) { return a + 1 < 3 }\n");
  NodeRef copy = copyTree(p.get());
  ASSERT_TRUE(applyMutation(copy.get(), 0, 1, boSub));
  EXPECT_FALSE(applyMutation(copy.get(), 0, 7, boSub));
  std::vector<MutationCandidate> orig = collectCandidates(p.get(), 0);
  std::vector<MutationCandidate> mut = collectCandidates(copy.get(), 0);
  ASSERT_EQ(mut.size(), 2u);
  EXPECT_EQ(orig[1].origOp, boAdd);
  EXPECT_EQ(mut[1].origOp, boSub);
  EXPECT_EQ(mut[0].origOp, boLt);
}

}  // namespace
}  // namespace ombrix
