// Tests of the node constructors: start values of fields that are not
// arguments, the position and source-file rules, and the declaration guard.
#include <gtest/gtest.h>

#include "frontend/tree/node_ctors.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::num;
using treetest::var;

NodeRef at(NodeRef n, std::string_view file) {
  // The node is changed in place and the same node is returned, so other handles to it see the new
  // file too.
  n->srcFile.assign(file);
  return n;
}

TEST(NodeCtorsTest, VarMarksTheFourteenSpecialScalars) {
  for (const char* s : {"ARGC", "CONVFMT", "FILENAME", "FNR", "FS", "NF", "NR", "OFMT", "OFS",
                        "ORS", "RLENGTH", "RS", "RSTART", "SUBSEP"})
    EXPECT_TRUE(var(s)->varIsBuiltinScalar()) << s;
  // The match is on the whole name and on case: nr and NRX are ordinary variables, and the arrays
  // ARGV and ENVIRON are not scalars.
  for (const char* s : {"nr", "ARGV", "ENVIRON", "NRX", "x"})
    EXPECT_FALSE(var(s)->varIsBuiltinScalar()) << s;
  NodeRef v = newVar("x", 4, 2, "a.awk");
  EXPECT_EQ(v->line, 4);
  EXPECT_EQ(v->col, 2);
  EXPECT_EQ(v->srcFile, "a.awk");
  EXPECT_EQ(v->varSlot(), 0);
}

TEST(NodeCtorsTest, DeclarationGuardsItsKind) {
  // The message is compared as well as the type, which a plain EXPECT_THROW would not do.
  try {
    newDeclaration(nkAssign, "x", nullptr, 1, 1);
    FAIL() << "no error";
  } catch (const TreeError& e) {
    EXPECT_STREQ(e.what(), "invalid declaration node kind");
  }
  // Scope id, original name and type mode are not passed in. They must start as 0, the declared
  // name and coerce.
  NodeRef d = newDeclaration(nkLocal, "x", num("1"), 2, 3, nullptr, true, false, true);
  EXPECT_EQ(d->declName(), "x");
  EXPECT_EQ(d->declOriginalName(), "x");
  EXPECT_EQ(d->declScopeId(), 0);
  EXPECT_EQ(d->declTypeMode(), TypeMode::coerce);
  EXPECT_TRUE(d->declZeroDefaulted());
  EXPECT_TRUE(d->declFinal());
  EXPECT_FALSE(d->declFrozen());
}

TEST(NodeCtorsTest, OperatorPositionFromLeftFileFallsBackToRight) {
  NodeRef l = var("a", 3, 7);
  // Line and column come from the left operand even when the file does not: the result is 3:7 in
  // r.awk, never 9:9. The position can thus combine two operands.
  NodeRef b = newBinary(boAdd, l, at(var("b", 9, 9), "r.awk"));
  EXPECT_EQ(b->line, 3);
  EXPECT_EQ(b->col, 7);
  EXPECT_EQ(b->srcFile, "r.awk");
  EXPECT_EQ(newBinary(boAdd, var("a"), var("b"))->srcFile, "");
  // When both operands name a file, the left one wins.
  EXPECT_EQ(newConcat(at(var("a"), "l.awk"), at(var("b"), "r.awk"))->srcFile, "l.awk");
  EXPECT_EQ(newAssign(aoAssign, var("a"), at(num("1"), "v.awk"))->srcFile, "v.awk");
  EXPECT_EQ(newMatch(var("a"), at(num("1"), "m.awk"), false)->srcFile, "m.awk");
  // The ternary looks at its condition only.
  NodeRef t = newTernary(var("c", 5, 6), at(num("1"), "t.awk"), num("2"));
  EXPECT_EQ(t->srcFile, "");
  EXPECT_EQ(t->line, 5);
}

TEST(NodeCtorsTest, CopiedPositions) {
  NodeRef e = at(var("x", 8, 2), "e.awk");
  // These constructors take no position arguments and copy line, column and file from their
  // operand.
  for (NodeRef n : {newExprStmt(e), newPostIncr(e), newPostDecr(e)}) {
    EXPECT_EQ(n->line, 8);
    EXPECT_EQ(n->col, 2);
    EXPECT_EQ(n->srcFile, "e.awk");
  }
  NodeRef inc = newPostIncr(e);
  EXPECT_FALSE(inc->incrIsIntTarget());
  EXPECT_EQ(inc->incrIntSlot(), 0);
}

TEST(NodeCtorsTest, ChildSourceFileFallback) {
  NodeRef c = at(var("c"), "c.awk");
  EXPECT_EQ(newIf(c, nullptr, nullptr, 1, 1)->srcFile, "c.awk");
  // A file passed in explicitly takes precedence over the child's.
  EXPECT_EQ(newIf(c, nullptr, nullptr, 1, 1, "own.awk")->srcFile, "own.awk");
  EXPECT_EQ(newReturn(nullptr, 1, 1)->srcFile, "");
  EXPECT_EQ(newUnary(uoNeg, c, 2, 2)->srcFile, "c.awk");
  EXPECT_EQ(newBlock({}, 1, 1)->srcFile, "");
  EXPECT_EQ(newBlock({c}, 1, 1)->srcFile, "c.awk");
  // Only the first statement is consulted. If it is nil the file stays empty, even though the
  // second statement has one.
  EXPECT_EQ(newBlock({nullptr, c}, 1, 1)->srcFile, "");

  // With a nil start pattern the range gets position 0:0, although its end pattern sits at 4:4;
  // the file name alone falls back to the end.
  NodeRef r = newPatRange(nullptr, at(newPatEnd(4, 4), "to.awk"));
  EXPECT_EQ(r->line, 0);
  EXPECT_EQ(r->col, 0);
  EXPECT_EQ(r->srcFile, "to.awk");
  NodeRef pe = newPatExpr(var("x", 6, 1));
  EXPECT_EQ(pe->line, 6);
  EXPECT_EQ(newPatExpr(nullptr)->line, 0);

  // The pattern names no file, so the rule takes the action's.
  NodeRef rule = newRule(newPatBegin(1, 1, true), at(newBlock({}, 1, 1), "act.awk"), 1, 1);
  EXPECT_EQ(rule->srcFile, "act.awk");
  EXPECT_TRUE(rule->ruleNsOrigin().empty());
  EXPECT_FALSE(rule->ruleUseInit());
}

TEST(NodeCtorsTest, ForCLetBookkeeping) {
  NodeRef let = newDeclaration(nkLet, "i", num("0"), 1, 1);
  // A let used as the initializer sets the flag and is itself entered in the list of let
  // declarations. The entry is the same node, not a copy.
  NodeRef f = newForC(let, nullptr, nullptr, newBlock({}, 1, 1), 1, 1);
  EXPECT_TRUE(f->fcHasLet());
  ASSERT_EQ(f->fcLetDecls().size(), 1u);
  EXPECT_EQ(f->fcLetDecls()[0].get(), let.get());

  NodeRef local = newDeclaration(nkLocal, "i", num("0"), 1, 1);
  // A local declaration is also a declaration node, but it must not count as a let.
  NodeRef g = newForC(local, nullptr, nullptr, newBlock({}, 1, 1), 1, 1);
  EXPECT_FALSE(g->fcHasLet());
  EXPECT_TRUE(g->fcLetDecls().empty());

  NodeRef other = newDeclaration(nkLet, "j", nullptr, 1, 1);
  // When flag and list are passed in, the list is kept as given: it holds j only, and the let for
  // i is not added.
  NodeRef h = newForC(let, nullptr, nullptr, newBlock({}, 1, 1), 1, 1, "", true, {other});
  ASSERT_EQ(h->fcLetDecls().size(), 1u);
  EXPECT_EQ(h->fcLetDecls()[0].get(), other.get());
}

TEST(NodeCtorsTest, FunctionDefStartValues) {
  NodeRef f = newFunctionDef("f", {"a", "b", "c"}, newBlock({}, 1, 1), 2, 1);
  EXPECT_EQ(f->fnDeclaredArity(), 3);
  EXPECT_TRUE(f->fnLocalIntents().empty());
  EXPECT_TRUE(f->fnParamIndex().empty());
  EXPECT_EQ(f->fnLeafFast(), 0);
  EXPECT_FALSE(f->fnStacklessAnalyzed());
  EXPECT_EQ(f->fnCapabilities(), 0u);
  // The declared arity is fixed when the node is made. A parameter appended later raises the size
  // of the list but not the arity, so the two may differ.
  f->fnParams().push_back("d");
  EXPECT_EQ(f->fnDeclaredArity(), 3);

  std::vector<TypeParam> tps{{"T", {"Show"}}};
  // Type parameters live in the node header, not among the fields of one kind.
  NodeRef s = newStructDef("P", {"x"}, 1, 1, {}, tps);
  ASSERT_EQ(s->typeParams.size(), 1u);
  EXPECT_EQ(s->typeParams[0].bounds[0], "Show");
}

TEST(NodeCtorsTest, CallsKeepTheirArgumentsAsGiven) {
  // The builtin flag is stored as passed; the name is not looked up, so even nosuch is accepted.
  NodeRef c = newCall("nosuch", {num("1")}, true, 1, 1);
  EXPECT_TRUE(c->callIsBuiltin());
  EXPECT_EQ(c->complWidth(), 64);
  EXPECT_EQ(c->callTarget().load(), nullptr);
  EXPECT_FALSE(c->callFromMethodSugar());

  NodeRef ns = newNsCall({"a", "b"}, "f", {}, 1, 1);
  // A namespaced call keeps its function name in nsFunc and leaves callName empty. Its completion
  // width starts at 0, where a plain call starts at 64.
  EXPECT_EQ(ns->callName(), "");
  EXPECT_EQ(ns->nsFunc(), "f");
  EXPECT_EQ(ns->complWidth(), 0);
  EXPECT_FALSE(ns->callIsBuiltin());
}

TEST(NodeCtorsTest, ChildrenAreSharedNotCopied) {
  NodeRef leaf = num("1");
  NodeRef a = newUnary(uoNeg, leaf, 1, 1);
  NodeRef b = newUnary(uoPos, leaf, 1, 1);
  EXPECT_EQ(a->unOperand().get(), b->unOperand().get());
  // The three owners are the local handle and the two unary nodes. A change made to the leaf
  // through one parent is therefore visible through the other.
  EXPECT_EQ(leaf->refCount.load(), 3);
  EXPECT_EQ(a->overflowMode, omTrap);
}

}  // namespace
}  // namespace ombrix
