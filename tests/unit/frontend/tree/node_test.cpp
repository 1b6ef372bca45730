// Tests of the node record: zero fields when made, checked field access,
// shared ownership and release (also of a million-deep chain), and kind
// change in place.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "frontend/tree/node.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::num;
using treetest::str;
using treetest::var;

TEST(NodeTest, FreshNodeHasZeroHeaderAndFields) {
  // A node made directly by kind, without its constructor, must already be readable in every field
  // checked here.
  NodeRef n = newNode(nkVar);
  EXPECT_EQ(n->kind(), nkVar);
  EXPECT_EQ(n->line, 0);
  EXPECT_EQ(n->overflowMode, omTrap);
  EXPECT_FALSE(n->isTailCall);
  EXPECT_FALSE(n->desugared);
  EXPECT_FALSE(n->noVectorize);
  EXPECT_FALSE(n->typeModeExplicit);
  EXPECT_TRUE(n->typeParams.empty());
  EXPECT_EQ(n->varSlot(), 0);
  EXPECT_EQ(n->varIntSlot(), 0);
  EXPECT_EQ(n->letSlot(), 0);
  EXPECT_TRUE(n->varNsScope().empty());
  EXPECT_FALSE(n->varIsFuncRef());
  EXPECT_FALSE(n->varIsIntParam());
  EXPECT_FALSE(n->nsPrivate());

  NodeRef c = newNode(nkCoerce);
  // Zero is a meaningful value here: a mode that nobody has set reads as coerce.
  EXPECT_EQ(c->coerceMode(), TypeMode::coerce);
  EXPECT_EQ(c->coerceExpr(), nullptr);
  EXPECT_EQ(n->tag, RtTag::rtSyntaxTree);
}

TEST(NodeTest, EnumerationsAreOneByte) {
  EXPECT_EQ(sizeof(NodeKind), 1u);
  EXPECT_EQ(sizeof(BinOp), 1u);
  EXPECT_EQ(sizeof(TypeMode), 1u);
  // These numbers pin the order of the kinds; inserting or removing one earlier in the enumeration
  // shifts them and fails here.
  EXPECT_EQ(static_cast<int>(nkPatBegin), 18);
  EXPECT_EQ(static_cast<int>(nkComptime), 48);
  EXPECT_EQ(static_cast<int>(nkTry), 80);
}

TEST(NodeTest, WrongKindAccessIsADefect) {
  NodeRef v = var("x");
  try {
    (void)v->binL();
    FAIL() << "no defect";
  } catch (const NodeDefect& e) {
    // The message names both the field asked for and the kind the node has at that moment.
    EXPECT_STREQ(e.what(), "field 'binL' is not accessible for type 'Node' using 'kind = nkVar'");
  }
  const Node& cv = *v;
  // Access through a const reference goes through the same check.
  EXPECT_THROW((void)cv.fnName(), NodeDefect);
  // Kinds without fields have no payload at all.
  NodeRef b = newBreak(1, 1);
  EXPECT_THROW((void)b->exCode(), NodeDefect);
  // Kinds sharing a layout share their fields.
  NodeRef s = newDeclaration(nkStatic, "s", nullptr, 1, 1);
  EXPECT_EQ(s->declName(), "s");
}

TEST(NodeTest, ReleaseFreesUnsharedAndKeepsSharedSubtrees) {
  NodeRef shared = num("1");
  {
    NodeRef tree = newBinary(boAdd, newConcat(shared, shared), shared);
    // The four owners are the local handle, both operands of the concatenation and the right
    // operand of the addition.
    EXPECT_EQ(shared->refCount.load(), 4);
  }
  // Both inner nodes died, each dropping its references to the leaf.
  EXPECT_EQ(shared->refCount.load(), 1);
}

TEST(NodeTest, AssigningTheHeldNodeKeepsItAlive) {
  NodeRef n = newExprStmt(num("7"));
  Node* leaf = n->esExpr().get();
  // The leaf has a single owner. If the assignment dropped the old reference before taking the new
  // one, the count would reach zero and the leaf would be freed while still in use.
  n->esExpr() = n->esExpr();
  ASSERT_EQ(n->esExpr().get(), leaf);
  EXPECT_EQ(leaf->refCount.load(), 1);
  EXPECT_EQ(leaf->numText(), "7");

  NodeRef nil;
  // Resetting or clearing a handle that is already nil must do nothing.
  nil.reset();
  nil = nullptr;
  EXPECT_FALSE(nil);
}

TEST(NodeTest, MillionDeepChainIsReleasedWithoutRecursion) {
  NodeRef leaf = str("x");
  NodeRef chain = leaf;
  for (int i = 0; i < 1000000; ++i) chain = newConcat(chain, leaf);
  EXPECT_EQ(leaf->refCount.load(), 1000002);
  // Dropping the last handle sets off the release of a million nodes, each owned by the next. One
  // nested call for each would exhaust the stack.
  chain.reset();
  EXPECT_EQ(leaf->refCount.load(), 1);
}

TEST(NodeTest, ThreadsShareASubtree) {
  NodeRef shared = newBinary(boAdd, var("a"), num("1"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([shared] {
      // Each thread works on its own captured handle, and each round adds and drops one reference
      // to the shared node. With 80000 rounds over four threads, a count that is not updated
      // atomically would very likely end up wrong.
      for (int i = 0; i < 20000; ++i) {
        NodeRef wrap = newExprStmt(newUnary(uoNeg, shared, 1, 1));
      }
    });
  for (std::thread& th : threads) th.join();
  // The count may be compared only after the joins, when the threads have given up their handles.
  EXPECT_EQ(shared->refCount.load(), 1);
  EXPECT_EQ(shared->binL()->refCount.load(), 1);
}

TEST(NodeTest, ChangeKindKeepsIdentityAndReplacesPayload) {
  NodeRef leaf = num("3");
  NodeRef call = newCall("f", {leaf}, false, 2, 5);
  Node* before = call.get();
  // The two kinds have different layouts, so the old payload is destroyed and an empty one made.
  // That releases the argument, whose count falls from 2 to 1, while the header keeps its position
  // 2:5.
  call->changeKind(nkNumber);
  EXPECT_EQ(call.get(), before);
  EXPECT_EQ(call->kind(), nkNumber);
  EXPECT_EQ(call->numText(), "");
  EXPECT_EQ(call->line, 2);
  EXPECT_EQ(leaf->refCount.load(), 1);
  EXPECT_THROW((void)call->callArgs(), NodeDefect);

  // Same layout: the fields stay.
  NodeRef inc = newPreIncr(var("i"), 1, 1);
  inc->changeKind(nkPostDecr);
  EXPECT_EQ(inc->incrTarget()->varName(), "i");
}

TEST(NodeTest, AssignNodeContentsTakesOverEveryField) {
  NodeRef target = newCall("f", {num("1")}, false, 1, 1);
  NodeRef lit = num("42", 3, 4);
  lit->desugared = true;
  Node* id = target.get();
  // Every handle to the target now sees the literal, because the node stays at its address. Unlike
  // a change of kind, this also takes over the header, so the line becomes 3.
  assignNodeContents(*target, *lit);
  EXPECT_EQ(target.get(), id);
  EXPECT_EQ(target->kind(), nkNumber);
  EXPECT_EQ(target->numText(), "42");
  EXPECT_EQ(target->line, 3);
  EXPECT_TRUE(target->desugared);
  assignNodeContents(*target, *target);  // same node: nothing happens
  EXPECT_EQ(target->numText(), "42");

  // The source may hang only under the target's old payload.
  NodeRef holder = newExprStmt(newUnary(uoNeg, num("5"), 1, 1));
  Node* inner = holder->esExpr().get();
  // The inner node is owned only by the payload about to be replaced. Its contents must be secured
  // before that payload is released, or the source would be freed halfway through.
  assignNodeContents(*holder, *inner);
  EXPECT_EQ(holder->kind(), nkUnary);
  EXPECT_EQ(holder->unOperand()->numText(), "5");
}

TEST(NodeTest, ShallowCopySharesChildren) {
  NodeRef leaf = num("1");
  NodeRef n = newUnary(uoNot, leaf, 1, 1);
  NodeRef c = shallowCopyNode(*n);
  EXPECT_NE(c.get(), n.get());
  // Only the node itself is new; use copyTree where the children must be separate too.
  EXPECT_EQ(c->unOperand().get(), leaf.get());
  EXPECT_EQ(c->unOp(), uoNot);
}

TEST(NodeTest, RuntimeObjectsDowncastByTag) {
  NodeRef n = num("1");
  RtObject* obj = n.get();
  EXPECT_EQ(asNode(obj), n.get());
  TypeExprRef t = newTypeExpr("int", {}, 1, 1);
  // A type expression is a runtime object as well, but its tag differs, so the result is null and
  // not a wrongly typed pointer.
  EXPECT_EQ(asNode(t.get()), nullptr);
  EXPECT_EQ(asNode(nullptr), nullptr);
}

TEST(NodeTest, CacheCellsCopyWithTheNode) {
  NodeRef v = var("p");
  // The copy takes the cell's current value, 3, and does not start again from 0.
  v->varSlot() = 3;
  NodeRef c = shallowCopyNode(*v);
  EXPECT_EQ(c->varSlot(), 3);
  EXPECT_EQ(v->varSlot().load(), 3);
}

TEST(NodeTest, InvalidKindIsRefused) {
  // The value is one above nkTry, which is 80. The cast compiles, so only the check at run time
  // can refuse it.
  EXPECT_THROW(newNode(static_cast<NodeKind>(81)), TreeError);
}

}  // namespace
}  // namespace ombrix
