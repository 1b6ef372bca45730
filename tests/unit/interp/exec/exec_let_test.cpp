// Let scopes and statements built by hand: shadowing and replacement of
// bindings, the missing-scope error, scopes popped when an error passes,
// for-in hoisting decided once, and a failed assert as an exit status.
#include <gtest/gtest.h>

#include <string>

#include "frontend/tree/node_ctors.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/let_scopes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::capturedOutput;

// Runs statement trees assembled by hand through execStmt and checks the printed output, the scope
// stack in in->letScopes and the ExecFlow handed back. letOf, printVar and scoped build the
// pieces, and LetFixture supplies an interpreter whose output is captured. A let needs an
// enclosing block marked as holding one; that block's scope is pushed on entry and popped on the
// way out, whether it ends normally or by an error.
NodeRef letOf(const char* name, double v) {
  return newDeclaration(nkLet, name, testing::num(v), 1, 1);
}
NodeRef printVar(const char* name) { return newPrint({newVar(name, 1, 1)}, rkNone, nullptr, 1, 1); }
// Sets blkHasLet by hand whatever the statements are; some loop bodies below pass through here
// without holding a let.
NodeRef scoped(NodeList stmts) {
  NodeRef b = newBlock(std::move(stmts), 1, 1);
  b->blkHasLet() = true;
  return b;
}

struct LetFixture {
  InterpRef in = testing::interpOf("BEGIN { }");
  LetFixture() { testing::captureOutput(*in); }
  void run(Node* stmt, ExecFlow& flow) { execStmt(*in, stmt, flow); }
};

TEST(ExecLet, InnerBindingShadowsUntilItsBlockEnds) {
  LetFixture f;
  // The inner x prints 2, the outer one is visible again as 1 once the inner block ends, and a
  // second let of x in the same block replaces the binding and prints 3.
  NodeRef prog = scoped({letOf("x", 1), scoped({letOf("x", 2), printVar("x")}), printVar("x"),
                         letOf("x", 3), printVar("x")});
  ExecFlow flow;
  f.run(prog.get(), flow);
  EXPECT_EQ(capturedOutput(), "2\n1\n3\n");
  EXPECT_TRUE(f.in->letScopes.empty());
}

TEST(ExecLet, LetWithoutAScopeFails) {
  LetFixture f;
  NodeRef let = letOf("x", 1);
  ExecFlow flow;
  try {
    f.run(let.get(), flow);
    ADD_FAILURE() << "let ran without a scope";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "let declaration executed without a block scope");
  }
}

TEST(ExecLet, ScopeIsPoppedWhenAnErrorPasses) {
  LetFixture f;
  // The undefined call fails only when it runs, which is after the let before it has filled the
  // scope, so the error really passes through an open scope.
  NodeRef bad = newExprStmt(newCall("nosuch", {}, false, 1, 1));
  NodeRef prog = scoped({letOf("x", 1), bad});
  ExecFlow flow;
  EXPECT_THROW(f.run(prog.get(), flow), ValueError);
  EXPECT_TRUE(f.in->letScopes.empty());
}

TEST(ExecLet, ForInHoistingIsDecidedOnce) {
  NodeRef plain = newForIn("k", "a", scoped({printVar("k")}), 1, 1);
  EXPECT_TRUE(forInKeyHoistable(plain.get()));
  EXPECT_EQ(plain->fiKeyHoist().load(), 1);
  // A body that declares the loop key again rules hoisting out. The node stores -1 for a refusal
  // and 1 for consent, so a later query can tell either from no answer.
  NodeRef redeclares = newForIn("k", "a", scoped({letOf("k", 1)}), 1, 1);
  EXPECT_FALSE(forInKeyHoistable(redeclares.get()));
  EXPECT_EQ(redeclares->fiKeyHoist().load(), -1);
  // A special variable as the key is refused even with an empty body.
  NodeRef special = newForIn("NR", "a", scoped({}), 1, 1);
  EXPECT_FALSE(forInKeyHoistable(special.get()));
}

TEST(ExecLet, FailedAssertIsAnExitWithStatusOne) {
  LetFixture f;
  NodeRef a = newAssert(testing::num(0), nullptr, 12, 1);
  ExecFlow flow;
  f.run(a.get(), flow);
  // The failed assert throws nothing: it reports ckExit through flow and leaves the status on the
  // interpreter.
  EXPECT_EQ(flow.kind, ckExit);
  EXPECT_EQ(f.in->exitCode, 1);
  NodeRef ok = newAssert(testing::num(1), nullptr, 13, 1);
  // The status is cleared by hand because it would otherwise still be 1 from the failed assert.
  // flow is deliberately not cleared: a passing statement must set it back to ckNone itself.
  f.in->exitCode = 0;
  f.run(ok.get(), flow);
  EXPECT_EQ(flow.kind, ckNone);
  EXPECT_EQ(f.in->exitCode, 0);
}

TEST(ExecLet, UnloweredDeclarationsAreRefused) {
  LetFixture f;
  NodeRef local = newDeclaration(nkLocal, "x", testing::num(1), 1, 1);
  ExecFlow flow;
  try {
    f.run(local.get(), flow);
    ADD_FAILURE() << "local ran";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "unlowered dorrikin declaration");
  }
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(ExecLet, FreezingAScalarRefusesLaterAssignments) {
  LetFixture f;
  ExecFlow flow;
  NodeRef set = newExprStmt(newAssign(aoAssign, newVar("x", 1, 1), testing::num(1)));
  f.run(set.get(), flow);
  NodeRef freeze = newFreeze(newVar("x", 2, 1), 2, 1);
  f.run(freeze.get(), flow);
  try {
    // The very node that succeeded before is run again, so whatever it remembered from the first
    // run must not let it get round the freeze.
    f.run(set.get(), flow);
    ADD_FAILURE() << "frozen x was reassigned";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ombrix: cannot reassign frozen scalar 'x' (slot is immutable)");
  }
  // Reading a frozen variable still works, and the refused assignment has left the value at 1.
  NodeRef show = printVar("x");
  f.run(show.get(), flow);
  EXPECT_EQ(capturedOutput(), "1\n");
}

}  // namespace
}  // namespace ombrix
