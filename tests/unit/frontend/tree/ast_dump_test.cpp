// Tests of the tree dump: a table of hand-built trees against their text,
// the forms the parser is checked by, and trees that differ only in what
// the dump must ignore.
#include <gtest/gtest.h>

#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::num;
using treetest::str;
using treetest::var;

// Builds small trees by hand with the node constructors and compares the text from dumpAst with an
// exact expected string. The tables go from parser forms through declarations and statements to
// expressions, so the parser is not needed to test the dump. Later tests compare two dumps with
// each other to show what is left out, feed in lists of unequal length, and dump a chain too deep
// for recursion.
NodeRef block(NodeList stmts = {}) { return newBlock(std::move(stmts), 1, 1); }

// Fills the fields of a bare node directly and compares no lengths, which lets
// BrokenInvariantsDumpWithoutFailing pass two keys with a single value.
NodeRef collLit(CollKind k, NodeList elems, NodeList keys = {}, NodeList values = {}) {
  NodeRef n = newNode(nkCollectionLit);
  n->collKind() = k;
  n->collElements() = std::move(elems);
  n->collKeys() = std::move(keys);
  n->collValues() = std::move(values);
  return n;
}

// The tree may be null, which dumps as "nil". The text is compared whole, so spacing and
// parentheses count.
struct Case {
  NodeRef tree;
  const char* dump;
};

// These rows fix how nesting shows precedence and grouping. The minus in -2^2 encloses the power,
// giving (- (^ 2 2)), and a chain of concatenations nests to the left. A getline without target or
// source leaves both out instead of printing nil.
TEST(AstDumpTest, ParserForms) {
  const Case cases[] = {
      // -2^2
      {newUnary(uoNeg, newBinary(boPow, num("2"), num("2")), 1, 1), "(- (^ 2 2))"},
      // x = 1 " " 2
      {newAssign(aoAssign, var("x"), newConcat(newConcat(num("1"), str(" ")), num("2"))),
       "(= x (concat (concat 1 \" \") 2))"},
      // "cmd" | getline a[1, 2]
      {newGetline(newIndex("a", {num("1"), num("2")}, 1, 1), gmCmd, str("cmd"), 1, 1),
       "(getline (index a 1 2) pipe< \"cmd\")"},
      {newGetline(nullptr, gmSimple, nullptr, 1, 1), "(getline)"},
      {newGetline(var("l"), gmFile, str("f"), 1, 1), "(getline l < \"f\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpAst(c.tree), c.dump);
}

TEST(AstDumpTest, DeclarationsAndPatterns) {
  // One pattern node is shared by two rules below. They differ only in the last argument, "n",
  // which adds #/n/ in front of the pattern.
  NodeRef begin = newPatBegin(1, 1, true);
  // The number is wrapped in an expression statement, yet the branch below prints just 1: such a
  // wrapper adds no text of its own.
  NodeList bodyA{newExprStmt(num("1"))};
  // Absent parts are not treated alike. A rule without an action prints "default", an export
  // without a value prints nothing after its name, and a null compile-if condition prints nil.
  // Struct, enum and trait rows show only the name, so the dump cannot tell apart two structs with
  // different members.
  const Case cases[] = {
      {nullptr, "nil"},
      {newProgram({}), "(program)"},
      {newFunctionDef("f", {"a", "b"}, block({newReturn(var("a"), 1, 1)}), 1, 1),
       "(func f (a b) (block (return a)))"},
      {newFunctionDef("g", {}, block(), 1, 1), "(func g () (block))"},
      {newExternDef("puts", {}, {etCInt, ""}, xkHeader, "stdio.h", "puts", 1, 1),
       "(extern puts -> etCInt)"},
      {newExport("k", nullptr, 1, 1), "(export k)"},
      {newExport("k", num("3"), 1, 1), "(export k 3)"},
      {newMacroDef("N", "10", true, 1, 1), "(macro-const N \"10\")"},
      {newMacroDef("M", "a b", false, 1, 1), "(macro-def M \"a b\")"},
      {newMacroUndef("N", 1, 1), "(macro-undef N)"},
      {newCompileIf({var("X"), nullptr}, {bodyA, {}}, 1, 1, false),
       "(compile-if (branch X 1) (branch nil))"},
      {newMacroError("no", 1, 1), "(macro-error \"no\")"},
      {newMacroRequireEnv("HOME", 1, 1), "(macro-require-env HOME)"},
      {newMacroDnl(1, 1), "(macro-dnl)"},
      {newMacroPragma("opt", "fast", 1, 1), "(macro-pragma opt \"fast\")"},
      {newTypeExhaustive("Color", {"Red", "Blue"}, 1, 1),
       "(type-exhaustive Color missing:Red,Blue)"},
      {newStructDef("P", {"x"}, 1, 1), "(struct P)"},
      {newEnumDef("E", {"A"}, 1, 1), "(enum E)"},
      {newTraitDef("T", {}, 1, 1), "(trait T)"},
      {newImplDef("T", "P", {}, 1, 1), "(impl T for P)"},
      {newImplDef("", "P", {}, 1, 1, "", true), "(impl P)"},
      {newNamespaceActor({"a", "b"}, {var("z")}, 1, 1), "(namespace-actor a.b z)"},
      {newRule(begin, nullptr, 1, 1), "(rule BEGIN default)"},
      {newRule(begin, nullptr, 1, 1, "n"), "(rule #/n/ BEGIN default)"},
      {newRule(newPatExpr(var("NR")), block(), 1, 1), "(rule NR (block))"},
      {newRegisterPatterns("pats.txt", true, 1, 1), "(register_patterns \"pats.txt\")"},
      {newRegisterPatterns("P", false, 1, 1), "(register_patterns P)"},
      {newPatEnd(1, 1), "END"},
      {newPatSignal("INT", 1, 1), "(:INT:)"},
      {newPatHatch(1, 1, {}), "HATCH"},
      {newPatHatch(1, 1, {"a", "b"}), "HATCH(a, b)"},
      {newPatAlways(1, 1), "always"},
      {newPatRange(newPatExpr(var("a")), newPatExpr(var("b"))), "(range a b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpAst(c.tree), c.dump);
}

TEST(AstDumpTest, Statements) {
  NodeRef arena = block();
  // The flag alone changes the head word from block to arena; the node is otherwise an ordinary
  // empty block.
  arena->blkArena() = true;
  NodeRef let = newDeclaration(nkLet, "x", num("1"), 1, 1);
  let->declName() = "x__1";  // renamed by the front end: the dump keeps the source name
  // The three guards use different fields: the receive binds v, the send carries the value 1, and
  // the default has neither channel nor value. The unused ones are null or empty and must leave no
  // trace in the text.
  SelectGuard recv{sgkRecv, var("ch"), nullptr, "v", block(), 1, 1};
  SelectGuard send{sgkSend, var("ch"), num("1"), "", block(), 1, 1};
  SelectGuard dflt{sgkDefault, nullptr, nullptr, "", block(), 1, 1};
  // Missing children follow the form they belong to. An if without else, a local without a value
  // and an assert without a message simply end early, whereas exit, return and the three for
  // headers print nil to keep the place visible.
  const Case cases[] = {
      {block(), "(block)"},
      {arena, "(arena)"},
      {let, "(let x 1)"},
      {newDeclaration(nkLocal, "y", nullptr, 1, 1), "(local y)"},
      {newDeclaration(nkStatic, "s", num("0"), 1, 1), "(static s 0)"},
      {newPrint({}, rkNone, nullptr, 1, 1), "(print)"},
      {newPrint({var("a"), var("b")}, rkAppend, str("o"), 1, 1), "(print a b >> \"o\")"},
      {newPrintf({str("%d"), num("1")}, rkPipe, str("cat"), 1, 1), "(printf \"%d\" 1 | \"cat\")"},
      {newIf(var("c"), newNext(1, 1), nullptr, 1, 1), "(if c next)"},
      {newIf(var("c"), newBreak(1, 1), newContinue(1, 1), 1, 1), "(if c break else continue)"},
      {newWhile(var("c"), block(), 1, 1), "(while c (block))"},
      {newDoWhile(block(), var("c"), 1, 1), "(do (block) while c)"},
      {newForC(nullptr, nullptr, nullptr, block(), 1, 1), "(for nil nil nil (block))"},
      {newForIn("k", "arr", newNextfile(1, 1), 1, 1), "(for-in k arr nextfile)"},
      {newExit(nullptr, 1, 1), "(exit nil)"},
      {newReturn(nullptr, 1, 1), "(return nil)"},
      {newAssert(var("c"), nullptr, 1, 1), "(assert c)"},
      {newAssert(var("c"), str("m"), 1, 1), "(assert c \"m\")"},
      {newDelete("a", {}, 1, 1), "(delete a)"},
      {newDelete("a", {num("1"), num("2")}, 1, 1), "(delete a 1 2)"},
      {newFreeze(var("s"), 1, 1), "(freeze s)"},
      {newSelect({recv, send, dflt}, 1, 1),
       "(select (recv ch as v (block)) (send ch 1 (block)) (default (block)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpAst(c.tree), c.dump);
}

TEST(AstDumpTest, Expressions) {
  // Built field by field from a bare node: the target type is a plain string that appears before
  // the expression.
  NodeRef coerce = newNode(nkCoerce);
  coerce->coerceTargetType() = "int";
  coerce->coerceExpr() = var("x");
  // The true argument marks the call as built-in, which turns the head from call: into builtin:.
  NodeRef builtin = newCall("length", {var("s")}, true, 1, 1);
  // Literals keep their source spelling: 1e3 is not turned into 1000, and quotes inside a string
  // are not escaped, so the text is for comparison and not for parsing back. The third argument of
  // newRange picks the exclusive form, 1..<5 against 1..5. A lambda parameter with a null default
  // prints as its bare name, as a does beside b=2.
  const Case cases[] = {
      {newComptime(num("1"), false, 1, 1), "(comptime 1)"},
      {newQuote(var("x"), false, 1, 1), "(quote x)"},
      {newMacroInvoke("m", {num("1")}, 1, 1), "(macro-invoke m 1)"},
      {newUnquote(var("x"), 1, 1), "(unquote x)"},
      {num("1e3"), "1e3"},
      {str("a \"b\" )"), "\"a \"b\" )\""},
      {newRegex("a+", 1, 1), "/a+/"},
      {newField(num("1"), 1, 1), "($ 1)"},
      {newAssign(aoAssign, var("a"), newBinary(boAdd, var("b"), num("1"))), "(= a (+ b 1))"},
      {newAssign(aoAdd, var("a"), num("1")), "(+= a 1)"},
      {newBinary(boAnd, var("a"), var("b")), "(&& a b)"},
      {newBinary(boBitOr, var("a"), var("b")), "(| a b)"},
      {newUnary(uoNot, var("a"), 1, 1), "(! a)"},
      {newPreIncr(var("i"), 1, 1), "(pre++ i)"},
      {newPreDecr(var("i"), 1, 1), "(pre-- i)"},
      {newPostIncr(var("i")), "(post++ i)"},
      {newPostDecr(var("i")), "(post-- i)"},
      {newTernary(var("c"), num("1"), num("2")), "(?: c 1 2)"},
      {newRange(num("1"), num("5"), true, 1, 1), "(1..<5)"},
      {newRange(num("1"), num("5"), false, 1, 1), "(1..5)"},
      {newMatch(var("s"), newRegex("x", 1, 1), false), "(~ s /x/)"},
      {newMatch(var("s"), newRegex("x", 1, 1), true), "(!~ s /x/)"},
      {newIn({var("i"), var("j")}, "a", 1, 1), "(in (i j) a)"},
      {coerce, "(coerce int x)"},
      {newFieldAccess(var("p"), "x", 1, 1), "(. p x)"},
      {newSlice(var("s"), num("1"), nullptr, 1, 1), "(slice s 1 nil)"},
      {newCall("f", {num("1"), num("2")}, false, 1, 1), "(call:f 1 2)"},
      {builtin, "(builtin:length s)"},
      {newGetval(var("v"), gmFile, str("f"), num("5"), num("9"), 1, 1),
       "(getval v timeout=5 nbytes=9 < \"f\")"},
      {newGetval(var("v"), gmSimple, nullptr, nullptr, nullptr, 1, 1), "(getval v)"},
      {newLambda({"a", "b"}, {nullptr, num("2")}, block(), 1, 1), "(lambda (a, b=2) (block))"},
      {newInvoke(var("f"), {num("1")}, 1, 1), "(invoke f 1)"},
      {collLit(ckList, {}), "(coll-ckList)"},
      {collLit(ckSet, {num("1"), num("2")}), "(coll-ckSet 1 2)"},
      {collLit(ckDict, {}, {str("a"), str("b")}, {num("1"), num("2")}),
       "(coll-ckDict \"a\":1 \"b\":2)"},
      {newHatch("worker", 1, 1, {num("1")}, true), "(hatch worker 1)"},
      {newTry(var("r"), 1, 1), "(try r)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpAst(c.tree), c.dump);
}

TEST(AstDumpTest, IgnoresPositionsTypesAndFlags) {
  // Both trees stand for the same rule, x followed by a call of f. The second one differs in
  // positions, file names, call flags and variable slot.
  NodeRef a = newRule(newPatExpr(var("x", 1, 1)),
                      block({newExprStmt(newCall("f", {}, false, 1, 1))}), 1, 1);
  NodeRef callB = newCall("f", {}, false, 9, 9, {}, 64, "other.awk");
  // Annotations such as these are set on one tree only, so the dumps would differ if any of them
  // were printed.
  callB->isTailCall = true;
  callB->callIntParams() = {true};
  NodeRef vb = var("x", 7, 3);
  vb->varSlot() = 2;
  NodeRef b = newRule(newPatExpr(vb), block({newExprStmt(callB)}), 5, 5, "", "b.awk");
  EXPECT_EQ(dumpAst(a), dumpAst(b));

  NodeRef d1 = newDeclaration(nkLet, "n", num("1"), 1, 1);
  // Apart from its position, this declaration also carries a type annotation, and the dump must
  // still match the untyped one.
  NodeRef d2 = newDeclaration(nkLet, "n", num("1"), 2, 2, newTypeExpr("int", {}, 2, 5));
  EXPECT_EQ(dumpAst(d1), dumpAst(d2));
}

TEST(AstDumpTest, BrokenInvariantsDumpWithoutFailing) {
  // More keys than values, more conditions than bodies: no crash, "nil" fills.
  EXPECT_EQ(dumpAst(collLit(ckDict, {}, {str("a"), str("b")}, {num("1")})),
            "(coll-ckDict \"a\":1 \"b\":nil)");
  // The second condition has no body at all. Its branch closes right after Y, unlike the missing
  // dictionary value above, which is filled with nil.
  EXPECT_EQ(dumpAst(newCompileIf({var("X"), var("Y")}, {{num("1")}}, 1, 1, true)),
            "(compile-if (branch X 1) (branch Y))");
}

TEST(AstDumpTest, MillionDeepChainDumpsWithoutRecursion) {
  NodeRef leaf = var("x");
  NodeRef chain = leaf;
  const int depth = 1000000;
  // The same leaf node is used as the right operand at every level, so a million levels cost one
  // new node each. The chain deepens on the left, where a recursive dump would need a million
  // nested calls.
  for (int i = 0; i < depth; ++i) chain = newConcat(chain, leaf);
  // The innermost x is one character; a level adds 8 for "(concat " and 3 for " x)". That makes
  // 11,000,001 characters in total.
  std::string d = dumpAst(chain);
  // Each level adds "(concat " + " x)".
  EXPECT_EQ(d.size(), 1u + static_cast<size_t>(depth) * 11u);
  // Checking the two outermost openings here and the last two closings below catches misplaced
  // text that the length alone would miss.
  EXPECT_EQ(d.substr(0, 16), "(concat (concat ");
  EXPECT_EQ(d.substr(d.size() - 6), " x) x)");
}

}  // namespace
}  // namespace ombrix
