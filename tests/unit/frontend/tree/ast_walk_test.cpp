// Tests of the tree walks: child order per kind, nil handling, pre-order
// walks small and large, walks of snapshots, replacement in place, errors, and deep copies (also of
// a million-deep chain).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::num;
using treetest::str;
using treetest::var;

// The dumps of the visited children, space-separated.
std::string children(const NodeRef& n) {
  // A nil child that the walk passes on appears as nil in the result, while one that it skips
  // leaves nothing behind, so the expected strings tell the two cases apart.
  std::string out;
  forEachChild(n.get(), [&](Node* c) {
    if (!out.empty()) out += ' ';
    out += dumpAst(c);
  });
  return out;
}

NodeRef block(NodeList s = {}) { return newBlock(std::move(s), 1, 1); }

TEST(AstWalkTest, ChildOrderPerKind) {
  // The body is nil, and the table expects it to be visited all the same.
  NodeRef fn = newFunctionDef("f", {}, nullptr, 1, 1);
  NodeRef getval = newGetval(var("t"), gmFile, str("s"), num("1"), num("2"), 1, 1);
  NodeRef coll = newNode(nkCollectionLit);
  // All three lists are filled at once so that the order between them shows: elements, then keys,
  // then values.
  coll->collElements() = {num("1")};
  coll->collKeys() = {str("k")};
  coll->collValues() = {num("2")};
  SelectGuard g1{sgkSend, var("ch"), num("1"), "", block(), 1, 1};
  // This guard has neither channel nor value; only its block may turn up, after everything that g1
  // holds.
  SelectGuard g2{sgkDefault, nullptr, nullptr, "", block(), 1, 1};
  struct Case {
    NodeRef n;
    const char* want;
  };
  // Nil handling depends on the field. An if passes on a nil then-branch but drops a nil
  // else-branch; a nil print argument or function body is passed on, while nil for-clauses, lambda
  // defaults, invoke callees and slice bounds are dropped. A quote reports no children at all,
  // although it holds a body. Code that uses forEachChild must therefore be ready for a null
  // pointer.
  const Case cases[] = {
      {newIf(var("c"), var("t"), nullptr, 1, 1), "c t"},
      {newIf(var("c"), nullptr, nullptr, 1, 1), "c nil"},
      {newIf(var("c"), var("t"), var("e"), 1, 1), "c t e"},
      {newForC(nullptr, nullptr, nullptr, block(), 1, 1), "(block)"},
      {newForC(var("i"), var("c"), var("p"), block(), 1, 1), "i c p (block)"},
      {fn, "nil"},
      {newRule(newPatBegin(1, 1, true), nullptr, 1, 1), "BEGIN"},
      {newPrint({var("a"), nullptr}, rkFile, str("o"), 1, 1), "a nil \"o\""},
      {newDoWhile(var("b"), var("c"), 1, 1), "b c"},
      {getval, "t \"s\" 1 2"},
      {newLambda({"a", "b"}, {nullptr, num("2")}, block(), 1, 1), "2 (block)"},
      {newInvoke(nullptr, {num("1")}, 1, 1), "1"},
      {coll, "1 \"k\" 2"},
      {newSelect({g1, g2}, 1, 1), "ch 1 (block) (block)"},
      {newCompileIf({var("x"), nullptr}, {{num("1")}, {num("2"), nullptr}}, 1, 1, false),
       "x 1 2 nil"},
      {newSlice(var("s"), nullptr, num("3"), 1, 1), "s 3"},
      {newQuote(var("q"), false, 1, 1), ""},
      {newVar("v", 1, 1), ""},
      {newExit(nullptr, 1, 1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(children(c.n), c.want) << dumpAst(c.n);
}

TEST(AstWalkTest, CallVisitsOnlyItsArguments) {
  NodeRef call = newCall("f", {num("1"), num("2")}, false, 1, 1);
  NodeRef fn = newFunctionDef("f", {}, block(), 1, 1);
  // The target refers to a function elsewhere in the program. A walk that followed it would leave
  // the call's own subtree, and would never end on a recursive function.
  call->callTarget() = fn.get();
  EXPECT_EQ(children(call), "1 2");
  NodeRef b = block({newExprStmt(num("1"))});
  // The let declarations listed on a block are bookkeeping and not children, so only the statement
  // is reported.
  b->blkLetDecls() = {newDeclaration(nkLet, "x", nullptr, 1, 1)};
  EXPECT_EQ(children(b), "1");
}

TEST(AstWalkTest, VisitorSeesTheSequenceAsItWasWhenTheWalkBegan) {
  for (int len : {2, 20}) {  // short lists and long lists take different paths
    NodeList stmts;
    for (int i = 0; i < len; ++i) stmts.push_back(num(std::to_string(i)));
    NodeRef b = block(stmts);
    int visits = 0;
    forEachChild(b.get(), [&](Node*) {
      ++visits;
      // The visitor appends to the very list being walked. Each visit adds one entry, so the walk
      // must fix its sequence at the start or it would never finish; 20 visits turn 20 statements
      // into 40.
      b->blkStmts().push_back(num("9"));
    });
    EXPECT_EQ(visits, len);
    EXPECT_EQ(b->blkStmts().size(), 2u * len);
  }
}

TEST(AstWalkTest, ReadOnlyWalk) {
  NodeRef t = newTernary(var("c"), num("1"), num("2"));
  // The pointer to const makes the visitor receive const nodes as well.
  const Node* ct = t.get();
  std::string seen;
  forEachChild(ct, [&](const Node* c) { seen += dumpAst(c); });
  EXPECT_EQ(seen, "c12");
}

// Pre-order, children in their fixed order, whether the work stack stays
// small or outgrows its first room (a wide block, a deep chain of blocks).
TEST(AstWalkTest, PreOrderWalkKeepsTheOrderAtEverySize) {
  // The neighbouring widths 63, 64 and 65 would expose an off-by-one at a size limit, and 300 lies
  // well beyond them.
  for (int width : {1, 3, 63, 64, 65, 300}) {
    NodeList stmts;
    for (int i = 0; i < width; ++i)
      stmts.push_back(block({num(std::to_string(i)), num(std::to_string(i + 1000))}));
    // For width 3 the numbers must come out as 0 1000 1 1001 2 1002.
    NodeRef b = block(std::move(stmts));
    std::string seen, want;
    walkPreOrder(b.get(), [&](Node* n) {
      if (n->kind() == nkNumber) seen += dumpAst(n) + " ";
      return true;
    });
    for (int i = 0; i < width; ++i)
      want += std::to_string(i) + " " + std::to_string(i + 1000) + " ";
    EXPECT_EQ(seen, want) << width;
  }
  NodeRef chain = num("0");
  // Each round wraps the chain so far as the first statement and adds i as the second. The numbers
  // therefore come out in rising order from 0 to 5000, which makes 5001 of them.
  for (int i = 1; i <= 5000; ++i) chain = block({chain, num(std::to_string(i))});
  std::string first, last;
  int numbers = 0;
  walkPreOrder(chain.get(), [&](Node* n) {
    if (n->kind() == nkNumber) {
      if (++numbers == 1) first = dumpAst(n);
      last = dumpAst(n);
    }
    return true;
  });
  EXPECT_EQ(numbers, 5001);
  EXPECT_EQ(first, "0");    // the innermost block's
  EXPECT_EQ(last, "5000");  // the outermost block's own number
  // The root and its first child are entered; the three nodes they hold
  // below are visited but not entered.
  int visits = 0;
  // The visits are the outermost block, the block ending in 4999, the block ending in 4998, and
  // then the numbers 4999 and 5000. Returning false only keeps the walk out of that node's
  // children; siblings still waiting are visited.
  walkPreOrder(chain.get(), [&](Node*) { return ++visits < 3; });
  EXPECT_EQ(visits, 5);
}

TEST(AstWalkTest, VisitorExceptionStopsTheWalk) {
  NodeRef b = block({num("1"), num("2"), num("3")});
  int visits = 0;
  EXPECT_THROW(forEachChild(b.get(),
                            [&](Node*) {
                              // The exception must reach the caller unchanged, and the third child
                              // must not be visited after it.
                              if (++visits == 2) throw std::runtime_error("stop");
                            }),
               std::runtime_error);
  EXPECT_EQ(visits, 2);
  // A nil root is allowed and has no children, so the count stays at 2.
  forEachChild(nullptr, [&](Node*) { ++visits; });
  EXPECT_EQ(visits, 2);
}

TEST(AstWalkTest, MapChildrenReplacesInPlace) {
  NodeRef b = block({num("1"), nullptr, num("3")});
  int calls = 0;
  mapChildren(b.get(), [&](Node* c) -> NodeRef {
    ++calls;
    // Elements of a statement list are passed even when nil, so a nil slot can be filled and a
    // filled one set to nil.
    return c ? nullptr : str("was-nil");
  });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(dumpAst(b), "(block nil \"was-nil\" nil)");

  // Nil single children are never passed, even where a walk visits them.
  NodeRef i = newIf(var("c"), nullptr, nullptr, 1, 1);
  calls = 0;
  mapChildren(i.get(), [&](Node* c) -> NodeRef {
    ++calls;
    // The reference count lives in the node itself, so a handle made from the raw pointer joins
    // the existing owners, and the old child can be placed under its own replacement.
    return newUnary(uoNot, NodeRef(c), 1, 1);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dumpAst(i), "(if (! c) nil)");

  // Nil lambda defaults are skipped.
  NodeRef lam = newLambda({"a", "b"}, {nullptr, num("2")}, nullptr, 1, 1);
  calls = 0;
  mapChildren(lam.get(), [&](Node* c) -> NodeRef {
    ++calls;
    return NodeRef(c);
  });
  EXPECT_EQ(calls, 1);
}

TEST(AstWalkTest, MapChildrenOnAShrinkingSequenceFails) {
  NodeRef b = block({num("1"), num("2"), num("3")});
  EXPECT_THROW(mapChildren(b.get(),
                           [&](Node* c) -> NodeRef {
                             // The list shrinks from three entries to two and then one while the
                             // mapping moves forward. Its result then has no slot left to go to,
                             // which must end in a TreeError and not in a write past the end.
                             b->blkStmts().pop_back();
                             return NodeRef(c);
                           }),
               TreeError);
}

TEST(AstWalkTest, MapChildrenSurvivesAFunctionThatGrowsTheGuards) {
  SelectGuard g{sgkRecv, var("ch"), nullptr, "v", block(), 1, 1};
  NodeRef sel = newSelect({g}, 1, 1);
  int calls = 0;
  mapChildren(sel.get(), [&](Node* c) -> NodeRef {
    ++calls;
    // Growing the list can move the guards in memory, so a result must be stored through the list
    // as it is after the call. The two calls add two guards to the first one, and the added guards
    // are not mapped.
    sel->selGuards().push_back(SelectGuard{sgkDefault, nullptr, nullptr, "", block(), 1, 1});
    return newUnary(uoNot, NodeRef(c), 1, 1);
  });
  EXPECT_EQ(calls, 2);  // sgChan and sgBlock of the one guard there was
  EXPECT_EQ(sel->selGuards().size(), 3u);
  EXPECT_EQ(dumpAst(sel->selGuards()[0].sgChan), "(! ch)");
}

TEST(AstWalkTest, CopyTreeIsDeepButSharesTypesAndTargets) {
  TypeExprRef t = newTypeExpr("int", {}, 1, 1);
  NodeRef body = block({newExprStmt(newAssign(aoAssign, var("x"), num("1")))});
  NodeRef fn = newFunctionDef("f", {"a"}, body, 1, 1, {t}, t);
  NodeRef call = newCall("f", {}, false, 1, 1);
  call->callTarget() = fn.get();
  NodeRef prog =
      newProgram({fn, newRule(newPatBegin(1, 1, true), block({newExprStmt(call)}), 1, 1)});

  NodeRef copy = copyTree(prog.get());
  EXPECT_EQ(dumpAst(copy), dumpAst(prog));
  Node* cfn = copy->items()[0].get();
  EXPECT_NE(cfn, fn.get());
  // Type expressions are shared, so changing one in place would show in both trees.
  EXPECT_EQ(cfn->fnParamTypes()[0].get(), t.get());
  EXPECT_EQ(cfn->fnRetType().get(), t.get());
  // Emptying the copied body must leave the original's single statement alone.
  cfn->fnBody()->blkStmts().clear();
  EXPECT_EQ(fn->fnBody()->blkStmts().size(), 1u);

  Node* ccall = copy->items()[1]->ruleAction()->blkStmts()[0]->esExpr().get();
  EXPECT_NE(ccall, call.get());
  // The copied call still points to the original function, not to its copy in the new program.
  // Whoever needs calls to stay within the copy has to set the targets again.
  EXPECT_EQ(ccall->callTarget().load(), fn.get());
  EXPECT_EQ(copyTree(nullptr), nullptr);
}

TEST(AstWalkTest, CopyTreeCopiesQuotedCode) {
  // The child walk reports nothing for a quote, so a copy built on that walk alone would miss or
  // share the quoted body.
  NodeRef q = newQuote(newBinary(boAdd, var("a"), num("1")), false, 1, 1);
  NodeRef c = copyTree(q.get());
  EXPECT_NE(c->quoteBody().get(), q->quoteBody().get());
  EXPECT_NE(c->quoteBody()->binL().get(), q->quoteBody()->binL().get());
  EXPECT_EQ(dumpAst(c), "(quote (+ a 1))");
}

TEST(AstWalkTest, MillionDeepChainIsCopiedWithoutRecursion) {
  NodeRef leaf = var("x");
  NodeRef chain = leaf;
  for (int i = 0; i < 1000000; ++i) chain = newConcat(chain, leaf);
  NodeRef copy = copyTree(chain.get());
  // The count is the local handle, the innermost left operand and one right operand for each of
  // the million nodes. It is unchanged by the copy.
  EXPECT_EQ(leaf->refCount.load(), 1000002);  // the copy shares no leaf
  Node* deepest = copy.get();
  int depth = 0;
  // The chain grows to the left, so following left operands reaches its deepest leaf.
  while (deepest->kind() == nkConcat) {
    deepest = deepest->catL().get();
    ++depth;
  }
  EXPECT_EQ(depth, 1000000);
  EXPECT_NE(deepest, leaf.get());
  copy.reset();
  // With copy and original both released, only the local handle is left; a leaked node would keep
  // the count higher.
  chain.reset();
  EXPECT_EQ(leaf->refCount.load(), 1);
}

}  // namespace
}  // namespace ombrix
