// Fingerprints: the canonical text of a subtree, generated-name counters
// removed, and one fixture's fingerprint pinned so that a change of child
// order or number text shows here before stored baselines break.
#include "tools/cqa/cqa_fingerprint.hpp"

#include <gtest/gtest.h>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "unit/tools/cqa/cqa_test_util.hpp"

namespace ombrix {
namespace {

// The assignment after `return` is this fixture's single finding. The pinned digest covers that
// statement's names, operator and number text; the canonical text carries no positions, so only a
// structural or spelling change alters it.
const char kUnreachable[] = "function f(x) {\n  return x\n  x = 1\n}\nBEGIN { print f(2) }\n";

// Gives the first function definition in the source, or an empty reference when there is none. The
// reference returned by value holds the node, so a caller may use `.get()` within the same
// expression, after the local ParseResult is gone.
NodeRef firstItem(const std::string& src, Dialect d = dlDorrik) {
  ParseResult r = parseSource(src, d, "", false, "t", true);
  EXPECT_TRUE(r.ok) << r.message;
  for (const NodeRef& item : r.program->items())
    if (item->kind() == nkFunctionDef) return item;
  return NodeRef();
}

TEST(CqaFingerprint, Sha256Hex) {
  // Known digests of the empty message and of `abc` test the hash by itself, apart from the
  // canonical text that the later tests feed into it.
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CqaFingerprint, PinnedFixture) {
  std::vector<CqaFinding> fs = cqatest::analyze(kUnreachable, "u.awk");
  // This must stop the test on a wrong count, because the next lines index `fs[0]`.
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_EQ(fs[0].fingerprint, "138a7801c615150425ea2ea48b53bc17e900111d7b77a312b3d16fc21e824bc5");
  // Spells out what the pinned digest is made from: the rule id, `||`, and the canonical text of
  // the flagged statement alone, not of the function around it.
  EXPECT_EQ(fs[0].fingerprint,
            sha256Hex("CQA-CTRL-001||(nkExprStmt (nkAssign = (nkVar x) (nkNumber 1)))"));
  EXPECT_EQ(
      canonicalNodeText(firstItem(kUnreachable, dlPosix2018).get()),
      "(nkFunctionDef name=f exp=false params=(x) modes=(pmDefault) (nkBlock (nkReturn (nkVar x)) "
      "(nkExprStmt (nkAssign = (nkVar x) (nkNumber 1)))))");
}

TEST(CqaFingerprint, AbsentNode) {
  EXPECT_EQ(canonicalNodeText(nullptr), "nil");
  // A finding without a node still gets a fingerprint, because the absent subtree is hashed as the
  // text `nil`.
  EXPECT_EQ(cqaFingerprint("CQA-X", nullptr), sha256Hex("CQA-X||nil"));
}

TEST(CqaFingerprint, Literals) {
  // Past the C++ escaping, the value is the four characters a, backslash, quote, b. Both special
  // characters gain a backslash, so the closing quote of the canonical form stays unambiguous.
  EXPECT_EQ(canonicalNodeText(newString("a\\\"b", 1, 1).get()), "(nkString \"a\\\\\\\"b\")");
  EXPECT_EQ(canonicalNodeText(newNumber(1, "", 1, 1).get()), "(nkNumber 1.0)");
  EXPECT_EQ(canonicalNodeText(newNumber(0.5, "", 1, 1).get()), "(nkNumber 0.5)");
  // The source spelling wins over the value: 1000 written as `1e3` stays `1e3`. With no spelling
  // the value itself is printed, which is why 1 above becomes `1.0`.
  EXPECT_EQ(canonicalNodeText(newNumber(1000, "1e3", 1, 1).get()), "(nkNumber 1e3)");
}

TEST(CqaFingerprint, GeneratedNames) {
  // Just the first name changes. The others keep their text because the digits are not at the end,
  // no name stands before them, no digits follow the last underscore, or the generated prefix is
  // missing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"__ombrix_case_hit_12", "__ombrix_case_hit"},
      {"__ombrix_x_3_a", "__ombrix_x_3_a"},
      {"__ombrix_7", "__ombrix_7"},
      {"__ombrix_case_done_", "__ombrix_case_done_"},
      {"plain_12", "plain_12"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalizeGeneratedName(in), out);
}

TEST(CqaFingerprint, StableUnderMovesAndCounters) {
  const std::string f = "function f(r) {\n  case r { 1: print \"a\"\n  2: print \"b\" }\n}\n";
  // Another case statement first renumbers the generated names of f's.
  const std::string g = "function g(r) {\n  case r { 1: print \"z\" }\n}\n";
  ParseResult alone = parseSource(f, dlDorrik, "", false, "t", true);
  ParseResult after = parseSource("\n\n" + g + f, dlDorrik, "", false, "t", true);
  ASSERT_TRUE(alone.ok && after.ok);
  // Raw pointers are enough here, since `alone` and `after` own the trees until the test ends.
  const Node* f1 = nullptr;
  const Node* f2 = nullptr;
  for (const NodeRef& item : alone.program->items())
    if (item->kind() == nkFunctionDef && item->fnName() == "f") f1 = item.get();
  for (const NodeRef& item : after.program->items())
    if (item->kind() == nkFunctionDef && item->fnName() == "f") f2 = item.get();
  ASSERT_TRUE(f1 && f2);
  EXPECT_EQ(canonicalNodeText(f1), canonicalNodeText(f2));
  // The closing parenthesis directly after the name proves that no counter is left between them.
  EXPECT_NE(canonicalNodeText(f1).find("__ombrix_case_hit)"), std::string::npos);
  EXPECT_NE(cqaFingerprint("CQA-COMP-001", f1), cqaFingerprint("CQA-COMP-002", f1));
  EXPECT_NE(canonicalNodeText(firstItem("function f(r, s) { return 1 }").get()),
            canonicalNodeText(firstItem("function f(r) { return 1 }").get()));
}

}  // namespace
}  // namespace ombrix
