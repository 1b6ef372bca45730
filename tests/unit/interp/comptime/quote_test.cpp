// Quotes: hygienic renaming of the names a quote declares, unquotes spliced
// as literals or trees (in expression and in statement position), the splice
// errors, inner quotes left alone, and each unquote evaluated exactly once.
#include "interp/comptime/quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/value/runtime_error.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

// The tree of an Ast value.
Node* treeOf(const AwkValue& v) {
  // An Ast value carries exactly these two flags, so no numeric view may be marked valid on it.
  EXPECT_EQ(v.extKind, vekAst);
  EXPECT_EQ(v.flags, flagIsStr | flagClassified);
  // This is a plain pointer into the value's tree, so a caller that keeps it must keep the value
  // in a variable as well.
  return asNode(v.extRef);
}

std::string dumpOf(const AwkValue& v) { return dumpAst(treeOf(v)); }

// Runs statements 0 .. k-1, then gives the value of statement k.
AwkValue valueAfter(EvalFixture& f, size_t k) {
  // The earlier statements run in the same fixture, so statement k sees the globals they set.
  for (size_t i = 0; i < k; ++i) f.run(i);
  return f.value(k);
}

std::string errorOf(EvalFixture& f, size_t k) {
  try {
    valueAfter(f, k);
  } catch (const ValueError& e) {
    return e.what();
  }
  // The empty result stands for no error and can't match an expected message.
  return "";
}

// The same statement is evaluated twice in one fixture, and the two dumps must differ because t
// gets a new name each time.
TEST(Quote, HygieneGivesFreshNamesPerEvaluation) {
  EvalFixture f("quote { let t = 1; print t + u }", dlDorrik);
  std::string a = dumpOf(f.value(0));
  std::string b = dumpOf(f.value(0));
  EXPECT_NE(a, b);
  EXPECT_NE(a.find("(let __hyg"), std::string::npos) << a;
  EXPECT_NE(a.find("_t 1)"), std::string::npos) << a;
  // With blanks on both sides the search finds an unrenamed use, as in (+ t u), but not the _t
  // that ends a fresh name.
  EXPECT_EQ(a.find(" t "), std::string::npos) << a;
  EXPECT_NE(a.find(" u)"), std::string::npos) << a;  // undeclared names stay

  EvalFixture plain("quote { print t + u }", dlDorrik);
  EXPECT_EQ(dumpOf(plain.value(0)), "(block (print (+ t u)))");
}

// Only names declared by let or local are renamed, at every use: as array, subscript, delete
// target and in a membership test. The loop variable k and the built-in NR keep their names.
TEST(Quote, HygieneRenamesEveryUseOfADeclaredName) {
  EvalFixture f(
      "quote { let a = 1; local arr = 0; for (k in arr) delete arr[k];"
      " if ((a, 1) in arr) print arr[a], NR }",
      dlDorrik);
  // Names are numbered from a running counter, so the expected ones are built from its current
  // value. If it reads 4, a becomes __hyg5_a and arr becomes __hyg6_arr, in order of declaration.
  int64_t before = hygieneCounterValue();
  std::string d = dumpOf(f.value(0));
  EXPECT_EQ(hygieneCounterValue(), before + 2);
  std::string na = "__hyg" + std::to_string(before + 1) + "_a";
  std::string narr = "__hyg" + std::to_string(before + 2) + "_arr";
  std::string want = "(block (let " + na + " 1) (local " + narr + " 0) (for-in k " + narr +
                     " (delete " + narr + " k)) (if (in (" + na + " 1) " + narr +
                     ") (print (index " + narr + " " + na + ") NR)))";
  EXPECT_EQ(d, want);
}

// Of the three declarations only a belongs to this quote: b sits in code that the unquote
// evaluates, and c belongs to the inner quote.
TEST(Quote, DeclarationsInsideUnquotesAndInnerQuotesAreNotCollected) {
  EvalFixture f("quote { let a = 1; `quote { let b = 2 }`; q = quote { let c = 3 } }", dlDorrik);
  Node* quote = f.expr(0);
  ASSERT_EQ(quote->kind(), nkQuote);
  std::vector<std::string> names;
  collectQuoteDecls(quote->quoteBody().get(), names);
  EXPECT_EQ(names, std::vector<std::string>{"a"});
}

struct LiteralCase {
  const char* setup;  // statement 0
  const char* kind;   // dump of the spliced root
};

// Statement 0 sets v and statement 1 splices it. The dump shows quotes around strings only, which
// tells the string "42" from the number 42.
TEST(Quote, ScalarsSpliceAsLiterals) {
  const LiteralCase cases[] = {
      {"v = 42", "42"},
      {"v = 0.25", "0.25"},
      {"v = -7", "-7"},
      {"v = 1e20", "1e+20"},
      {"v = 123456789012345", "123456789012345"},
      {"v = \"hello\"", "\"hello\""},
      {"v = \"42\"", "\"42\""},  // a string constant stays a string
      {"v = 1 / 3", "0.3333333333333333"},
  };
  for (const LiteralCase& c : cases) {
    EvalFixture f(std::string(c.setup) + "\nquote(`v`)", dlDorrik);
    EXPECT_EQ(dumpOf(valueAfter(f, 1)), c.kind) << c.setup;
  }
  EvalFixture n("v = 42\nquote(`v`)", dlDorrik);
  // The value is held in a variable because lit points into its tree and is read several times
  // below.
  AwkValue held = valueAfter(n, 1);
  Node* lit = treeOf(held);
  ASSERT_EQ(lit->kind(), nkNumber);
  EXPECT_EQ(lit->numText(), "42");
  EXPECT_EQ(lit->line, 3);  // "BEGIN {" is line 1
  EXPECT_TRUE(lit->srcFile.empty());
}

TEST(Quote, AstValuesSpliceAsCopies) {
  EvalFixture f("e = quote(a + 1)\nquote(`e` * 2)", dlDorrik);
  EXPECT_EQ(dumpOf(valueAfter(f, 1)), "(* (+ a 1) 2)");
  // Splicing copies: the spliced value's own tree is not shared.
  AwkValue e = f.value(0);
  AwkValue t = f.value(1);
  // Nodes are compared by address, since a dump would look the same for a shared tree and for a
  // copy.
  EXPECT_NE(treeOf(t)->binL().get(), treeOf(e));
}

// A quoted block dissolves into the surrounding statements at the place of the unquote, between z
// = 0 and w = 3. A quoted expression becomes a single statement.
TEST(Quote, StatementUnquoteSplicesTheStatements) {
  EvalFixture f("b = quote { x = 1; y = 2 }\nquote { z = 0; `b`; w = 3 }", dlDorrik);
  EXPECT_EQ(dumpOf(valueAfter(f, 1)), "(block (= z 0) (= x 1) (= y 2) (= w 3))");

  EvalFixture g("e = quote(x + 1)\nquote { `e` }", dlDorrik);
  EXPECT_EQ(dumpOf(valueAfter(g, 1)), "(block (+ x 1))");
}

// An ordinary block would be flattened, but one marked as an arena has to stay a nested block,
// with its mark kept. The result therefore has two statements, z = 0 and a copy of the block.
TEST(Quote, ArenaBlockIsSplicedAsOneStatement) {
  EvalFixture f("quote { z = 0; `b` }", dlDorrik);
  NodeRef arena = newBlock(NodeList{newExprStmt(newVar("k", 1, 1))}, 1, 1);
  arena->blkArena() = true;
  // The block is built by hand and put straight into the global b, so that the unquote finds it
  // there.
  cellSetValue(*globalCell(*f.in, "b"), newAwkValueBox(arena.get(), vekAst, 12));
  AwkValue held = f.value(0);
  Node* t = treeOf(held);
  ASSERT_EQ(t->blkStmts().size(), 2u);
  EXPECT_EQ(t->blkStmts()[1]->kind(), nkBlock);
  EXPECT_TRUE(t->blkStmts()[1]->blkArena());
  EXPECT_NE(t->blkStmts()[1].get(), arena.get());
}

// The unquote has a side effect, so a second evaluation would leave n at 2 instead of 1.
TEST(Quote, StatementUnquoteOfAScalarIsEvaluatedOnce) {
  EvalFixture f("n = 0\nquote { `++n` }\nn", dlDorrik);
  AwkValue t = valueAfter(f, 1);
  EXPECT_EQ(dumpOf(t), "(block 1)");
  EXPECT_EQ(f.num(2), 1);
}

// Each unquote appends to s and yields the result, so the literals record the order: "a", then
// "ab", then "abc". Although * binds tighter, the left operand of + is evaluated first.
TEST(Quote, UnquotesAreEvaluatedInTreeOrder) {
  EvalFixture f("s = \"\"\nquote(`(s = s \"a\")` + `(s = s \"b\")` * `(s = s \"c\")`)\ns",
                dlDorrik);
  EXPECT_EQ(dumpOf(valueAfter(f, 1)), "(+ \"a\" (* \"ab\" \"abc\"))");
  EXPECT_EQ(f.str(2), "abc");
}

// The outer evaluation leaves the unquote of x as a node in the tree instead of replacing it with
// a value.
TEST(Quote, InnerQuotesKeepTheirUnquotes) {
  EvalFixture f("quote { q = quote(`x` + 1) }", dlDorrik);
  EXPECT_EQ(dumpOf(f.value(0)), "(block (= q (quote (+ (unquote x) 1))))");
}

struct ErrorCase {
  const char* src;
  // Index of the statement expected to fail; those before it only prepare variables.
  size_t stmt;
  const char* want;
};

TEST(Quote, SpliceErrors) {
  // Lines count from the fixture's "BEGIN {" line.
  const ErrorCase cases[] = {
      {"b = quote { x = 1 }\nquote(`b` + 1)", 1,
       "cannot splice a `quote { statements }` into an expression position; use `quote( expr )` "
       "there (line 3)"},
      {"f = lambda() { return 1 }\nquote(`f`)", 1,
       "cannot unquote a collection/struct/bytes/callable value - only a scalar or an Ast is "
       "spliceable (line 3)"},
      {"b = bytes(\"ab\")\n\nquote { `b` }", 1,
       "cannot unquote a collection/struct/bytes/callable value - only a scalar or an Ast is "
       "spliceable (line 4)"},
      {"x = 1\n`x`", 1, "unquote `...` is only valid inside a `quote` (line 3)"},
  };
  for (const ErrorCase& c : cases) {
    EvalFixture f(c.src, dlDorrik);
    EXPECT_EQ(errorOf(f, c.stmt), c.want) << c.src;
  }
}

// Names must match whole and in the same case. FILENAMES extends a listed name, and SUBSEQ differs
// from SUBSEP only in its last letter.
TEST(Quote, BuiltinVarNames) {
  for (const char* n : {"ARGC", "CONVFMT", "FILENAME", "FNR", "FS", "NF", "NR", "OFMT", "OFS",
                        "ORS", "RLENGTH", "RS", "RSTART", "SUBSEP"})
    EXPECT_TRUE(isBuiltinVarName(n)) << n;
  for (const char* n : {"ARGV", "ENVIRON", "RT", "nf", "N", "", "FILENAMES", "SUBSEQ"})
    EXPECT_FALSE(isBuiltinVarName(n)) << n;
}

// The slot 3 was given to the old name, so renaming has to reset it to 0 or the new name would
// still carry it. NR is not in the table and keeps its slot of -1. The entry for b matches nothing
// and has no effect.
TEST(Quote, RenameClearsSlotsOfRenamedNames) {
  NodeRef v = newVar("a", 1, 1);
  v->varSlot() = 3;
  NodeRef w = newVar("NR", 1, 1);
  w->varSlot() = -1;
  NodeRef blk = newBlock(NodeList{newExprStmt(v), newExprStmt(w)}, 1, 1);
  RenameTable table{{"a", "__hyg9_a"}, {"b", "__hyg10_b"}};
  NodeRef out = renameInQuote(blk.get(), table);
  Node* rv = out->blkStmts()[0]->esExpr().get();
  Node* rw = out->blkStmts()[1]->esExpr().get();
  EXPECT_EQ(rv->varName(), "__hyg9_a");
  EXPECT_EQ(rv->varSlot(), 0);
  EXPECT_FALSE(rv->varIsBuiltinScalar());
  EXPECT_EQ(rw->varName(), "NR");
  EXPECT_EQ(rw->varSlot(), -1);
  EXPECT_EQ(v->varName(), "a");  // the original is untouched
}

}  // namespace
}  // namespace ombrix
