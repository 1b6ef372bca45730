// Frame and register variables of yielding units on hand-built trees: the
// locals list, and which locals the liveness pass keeps across suspension
// points (loops, for-in heads, select bindings, returns, lambdas).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/frame_vars.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {
namespace {

// Builds the body of one function by hand, runs the yield analysis and compares two ordered lists:
// frame, the locals kept across a suspension, and regs, the rest. Small helpers make the
// statements, with recv and send as suspension points and print as a plain read. splitOf wraps
// them in a function named f and hands back both lists; the first test calls collectLocals on a
// unit directly instead.
NodeRef v(const std::string& name) { return newVar(name, 1, 1); }
NodeRef n1() { return newNumber(1, "1", 1, 1); }
NodeRef stmt(NodeRef e) { return newExprStmt(std::move(e)); }
NodeRef block(NodeList stmts) { return newBlock(std::move(stmts), 1, 1); }
NodeRef set(const std::string& name, NodeRef value) {
  return stmt(newAssign(aoAssign, v(name), std::move(value)));
}
NodeRef recv(const std::string& ch) { return stmt(newCall("recv", {v(ch)}, true, 1, 1)); }
NodeRef send(const std::string& ch, const std::string& x) {
  return stmt(newCall("send", {v(ch), v(x)}, true, 1, 1));
}
NodeRef print(NodeList args) { return newPrint(std::move(args), rkNone, nullptr, 1, 1); }
NodeRef let(const std::string& name, NodeRef init = nullptr) {
  return newDeclaration(nkLet, name, std::move(init), 1, 1);
}

struct Split {
  StrList frame, regs;
};

// The split of function f with the given parameters and body.
Split splitOf(StrList params, NodeList body, std::vector<ParamMode> modes = {}) {
  NodeRef f = newFunctionDef("f", std::move(params), block(std::move(body)), 1, 1, {}, nullptr, {},
                             "", std::move(modes));
  YieldInfo info = analyzeYields(newProgram({f}).get());
  // Both lookups are dereferenced, so f must have an entry in each map, even when it cannot yield
  // and its frame list is empty.
  return {*info.frameVars.find("f"), *info.regVars.find("f")};
}

TEST(CollectLocals, ParametersThenDeclarationsOnce) {
  YieldUnit u;
  u.params = {"a", "b"};
  NodeRef forC = newForC(let("i", n1()), nullptr, nullptr, block({}), 1, 1);
  NodeRef body = block({let("x"), let("a"), newDeclaration(nkStatic, "s", nullptr, 1, 1),
                        newDeclaration(nkLocal, "y", nullptr, 1, 1), forC,
                        stmt(newLambda({"p"}, {}, block({let("inner")}), 1, 1))});
  // Declarations recorded on the block come before those found in its statements, so z lands
  // between the parameters and x. The let of a adds nothing, as a is already listed, and i comes
  // from the for head.
  body->blkLetDecls() = {let("z")};
  u.body = body.get();
  collectLocals(u);
  EXPECT_EQ(u.locals, (StrList{"a", "b", "z", "x", "y", "i"}));
  EXPECT_TRUE(u.isLocal("z"));
  EXPECT_FALSE(u.isLocal("s"));      // statics are not locals
  EXPECT_FALSE(u.isLocal("inner"));  // lambda bodies belong to their own unit
}

TEST(FrameSplit, UnitThatCannotYieldKeepsRegisters) {
  Split s = splitOf({"p", "q"}, {let("x", n1()), print({v("x"), v("p")})});
  EXPECT_TRUE(s.frame.empty());
  EXPECT_EQ(s.regs, (StrList{"p", "q", "x"}));
}

TEST(FrameSplit, StraightLineCode) {
  struct Case {
    const char* what;
    StrList params;
    NodeList body;
    StrList frame, regs;
  };
  std::vector<Case> cases;
  // x is read for the last time before recv, so its value need not survive; ch is an operand of
  // the suspending call and goes to the frame.
  cases.push_back({"dead before the yield",
                   {"ch"},
                   {let("x"), set("x", n1()), print({v("x")}), recv("ch")},
                   {"ch"},
                   {"x"}});
  cases.push_back({"used after the yield",
                   {"ch"},
                   {let("x", n1()), recv("ch"), print({v("x")})},
                   {"ch", "x"},
                   {}});
  // No code follows the send, yet both operands are kept in the frame.
  cases.push_back({"operands of send", {"ch", "w"}, {send("ch", "w")}, {"ch", "w"}, {}});
  cases.push_back({"live across two yields",
                   {"ch", "x"},
                   {recv("ch"), print({v("x")}), recv("ch"), print({v("x")})},
                   {"ch", "x"},
                   {}});
  // The break ends the path, so print is not reached and x has no read after the yield.
  cases.push_back({"break outside any loop",
                   {"ch", "x"},
                   {recv("ch"), newBreak(1, 1), print({v("x")})},
                   {"ch"},
                   {"x"}});
  cases.push_back({"let repeating a parameter", {"ch"}, {let("ch", n1()), recv("ch")}, {"ch"}, {}});
  cases.push_back({"globals never listed", {"ch"}, {recv("ch"), print({v("glob")})}, {"ch"}, {}});
  for (Case& c : cases) {
    Split s = splitOf(c.params, c.body);
    EXPECT_EQ(s.frame, c.frame) << c.what;
    EXPECT_EQ(s.regs, c.regs) << c.what;
  }
  // A parameter assigned before the yield and read after it.
  Split plain = splitOf({"ch", "x"}, {set("x", n1()), recv("ch"), print({v("x")})});
  EXPECT_EQ(plain.frame, (StrList{"ch", "x"}));
}

TEST(FrameSplit, WhileCounterLivesAroundTheLoop) {
  // After send, i is read by the increment and n by the condition of the next turn, so both are
  // live across the suspension through the loop's back edge.
  NodeRef loop = newWhile(newBinary(boLt, v("i"), v("n")),
                          block({send("ch", "i"), stmt(newPostIncr(v("i")))}), 1, 1);
  Split s = splitOf({"ch", "n"}, {let("i", n1()), loop});
  EXPECT_EQ(s.frame, (StrList{"ch", "n", "i"}));
  EXPECT_TRUE(s.regs.empty());
}

TEST(FrameSplit, ForInVariable) {
  auto body = [] { return block({print({v("k")}), recv("ch")}); };
  // The loop head gives k a new value on each turn, so the old one is dead at recv. A read after
  // the loop needs the last value, which moves k to the frame.
  Split unused = splitOf({"ch", "arr"}, {let("k"), newForIn("k", "arr", body(), 1, 1)});
  EXPECT_EQ(unused.frame, (StrList{"ch", "arr"}));
  EXPECT_EQ(unused.regs, (StrList{"k"}));
  Split usedAfter =
      splitOf({"ch", "arr"}, {let("k"), newForIn("k", "arr", body(), 1, 1), print({v("k")})});
  EXPECT_EQ(usedAfter.frame, (StrList{"ch", "arr", "k"}));
}

TEST(FrameSplit, SelectBindingAndOperands) {
  SelectGuard g;
  g.sgChan = v("ch");
  g.sgBind = "m";
  g.sgBlock = block({print({v("m"), v("y")})});
  // m gets its value when the select resumes and needs no frame slot before that, while y is read
  // in the guard block afterwards. z is not used at all and stays in a register.
  Split s = splitOf({"ch", "y", "z"}, {let("m"), newSelect({g}, 1, 1)});
  EXPECT_EQ(s.frame, (StrList{"ch", "y"}));
  EXPECT_EQ(s.regs, (StrList{"z", "m"}));
}

TEST(FrameSplit, InoutParameterLivesToTheEnd) {
  // Nothing in the body reads acc after recv; the inout mode alone keeps it.
  Split byRef = splitOf({"ch", "acc"}, {set("acc", n1()), recv("ch")}, {pmDefault, pmInout});
  EXPECT_EQ(byRef.frame, (StrList{"ch", "acc"}));
  Split byValue = splitOf({"ch", "acc"}, {set("acc", n1()), recv("ch")});
  EXPECT_EQ(byValue.frame, (StrList{"ch"}));
  EXPECT_EQ(byValue.regs, (StrList{"acc"}));
  // A return hands the inout parameter back, even from inside a branch.
  Split early = splitOf(
      {"ch", "acc"},
      {recv("ch"), newIf(v("ch"), newReturn(nullptr, 1, 1), nullptr, 1, 1), set("acc", n1())},
      {pmDefault, pmInout});
  // After the if, acc is overwritten, so only the return in the branch still needs its earlier
  // value past recv.
  EXPECT_EQ(early.frame, (StrList{"ch", "acc"}));
}

TEST(FrameSplit, LambdaReadingALocalAfterTheYield) {
  // Making the lambda after recv counts as a read of x there; p belongs to the lambda.
  NodeRef lam = newLambda({"p"}, {}, block({print({v("x"), v("p")})}), 5, 5);
  Split s = splitOf({"ch"}, {let("x", n1()), recv("ch"), set("k", lam)});
  EXPECT_EQ(s.frame, (StrList{"ch", "x"}));
}

TEST(FrameSplit, LongElseIfChains) {
  // Built from the last arm up; the chain is walked without recursion.
  NodeRef chain = print({v("x")});
  // The old chain becomes the else arm, so the read of x ends up behind 100000 ifs and must still
  // be found.
  for (int i = 0; i < 100000; ++i) chain = newIf(v("c"), block({}), chain, 1, 1);
  Split s = splitOf({"ch", "c", "x"}, {recv("ch"), chain});
  EXPECT_EQ(s.frame, (StrList{"ch", "c", "x"}));
}

}  // namespace
}  // namespace ombrix
