// The coroutine yield analysis on hand-built trees: units and their names,
// suspension sites, may-yield propagation, function values held by locals,
// extern refusals, namespaced calls and a second run on the same tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {
namespace {

// Checks the yield analysis by building small syntax trees by hand, running analyzeYields on them
// and comparing the returned YieldInfo. The short helpers wrap the node constructors with fixed
// positions, so that a test reads as a program outline. Results are looked up by unit name, which
// is the function's name, a path through the enclosing lambdas, or "<main>" for rule code. Tests
// keep a reference to a call or hatch node because yield points are compared by node identity, not
// by content.
NodeRef v(const std::string& name) { return newVar(name, 1, 1); }
// The builtin flag, not the name, separates a runtime function from a user function: call("send",
// ...) is an ordinary call unless true is passed.
NodeRef call(const std::string& name, NodeList args = {}, bool builtin = false) {
  return newCall(name, std::move(args), builtin, 2, 3);
}
NodeRef stmt(NodeRef e) { return newExprStmt(std::move(e)); }
NodeRef block(NodeList stmts) { return newBlock(std::move(stmts), 1, 1); }
NodeRef fn(const std::string& name, StrList params, NodeList body) {
  return newFunctionDef(name, std::move(params), block(std::move(body)), 1, 1);
}
NodeRef beginRule(NodeList body) {
  return newRule(newPatBegin(1, 1, true), block(std::move(body)), 1, 1);
}
// The last argument picks the kind of task. Other tests pass "thread" there, which must not count
// as a suspension.
NodeRef coop(const std::string& f) { return newHatch(f, 4, 4, {}, true, "coop"); }

// A missing unit fails the test here and returns false. Without that check, an expectation of
// false would pass for a misspelt unit name.
bool mayYield(const YieldInfo& info, const std::string& unit) {
  const bool* b = info.fnMayYield.find(unit);
  EXPECT_TRUE(b) << "no unit " << unit;
  return b && *b;
}
// Unlike mayYield, a missing unit gives an empty list and no failure, so an emptiness check should
// stand beside a mayYield check of the same unit.
NodeList points(const YieldInfo& info, const std::string& unit) {
  const NodeList* p = info.yieldPoints.find(unit);
  return p ? *p : NodeList{};
}
// Names keep the iteration order of fnMayYield. The tests compare them with ordered vectors, so
// they fix the order of the units as well as their names.
std::vector<std::string> unitNames(const YieldInfo& info) {
  std::vector<std::string> names;
  for (const auto& [name, b] : info.fnMayYield) names.push_back(name);
  return names;
}

TEST(YieldAnalysis, CoopTaskAndRecv) {
  NodeRef r = call("recv", {v("ch")}, true);
  NodeRef h = coop("f");
  NodeRef prog = newProgram({fn("f", {"ch"}, {stmt(r)}), beginRule({stmt(h)})});
  YieldInfo info = analyzeYields(prog.get());
  EXPECT_EQ(unitNames(info), (std::vector<std::string>{"f", "<main>"}));
  EXPECT_TRUE(mayYield(info, "f"));
  EXPECT_TRUE(mayYield(info, "<main>"));
  ASSERT_EQ(points(info, "f").size(), 1u);
  EXPECT_EQ(points(info, "f")[0].get(), r.get());
  ASSERT_EQ(points(info, "<main>").size(), 1u);
  EXPECT_EQ(points(info, "<main>")[0].get(), h.get());
  // Both variable maps hold one entry for each unit, here f and "<main>".
  EXPECT_EQ(info.frameVars.size(), 2u);
  EXPECT_EQ(info.regVars.size(), 2u);
}

TEST(YieldAnalysis, PropagatesThroughCallChains) {
  NodeRef callB = call("b");
  // Callers stand before their callees here: c yields through send, b through c, and a through b.
  // A single pass in definition order would reach a before anything is known about b, so the
  // result has to travel backwards along the calls.
  NodeRef prog = newProgram({fn("a", {}, {stmt(callB)}), fn("b", {}, {stmt(call("c"))}),
                             fn("c", {}, {stmt(call("send", {v("ch"), v("x")}, true))}),
                             fn("p", {}, {stmt(call("q"))}), fn("q", {}, {stmt(call("p"))})});
  YieldInfo info = analyzeYields(prog.get());
  EXPECT_TRUE(mayYield(info, "a"));
  EXPECT_TRUE(mayYield(info, "b"));
  EXPECT_TRUE(mayYield(info, "c"));
  // The site recorded for a is its own call of b, not the send two levels down.
  ASSERT_EQ(points(info, "a").size(), 1u);
  EXPECT_EQ(points(info, "a")[0].get(), callB.get());
  // Mutual recursion that reaches no yielding site stays false.
  EXPECT_FALSE(mayYield(info, "p"));
  EXPECT_FALSE(mayYield(info, "q"));
  // A call is a yield point only if its callee may yield, so p's call of q is not listed.
  EXPECT_TRUE(points(info, "p").empty());
}

TEST(YieldAnalysis, WhichCallsAreSites) {
  struct Case {
    const char* what;
    NodeRef expr;
    bool yields;
  };
  // Each expression becomes the whole body of g, beside a user function send with an empty body.
  // The unflagged call therefore resolves to that harmless function, while the flagged one is the
  // suspending built-in. An invocation whose target cannot be determined, such as o.m, counts as
  // yielding.
  const std::vector<Case> cases = {
      {"user function named send", call("send", {v("x")}), false},
      {"built-in send", call("send", {v("c"), v("x")}, true), true},
      {"built-in sleep", call("dk_native_time_sleep", {v("x")}, true), true},
      {"other built-in", call("length", {v("x")}, true), false},
      {"undeclared name", call("nothere", {v("x")}), false},
      {"thread task", newHatch("send", 1, 1, {}, true, "thread"), false},
      {"coop task", newHatch("send", 1, 1, {}, true, "coop"), true},
      {"select", newSelect({}, 1, 1), true},
      {"invoke of unknown value", newInvoke(newFieldAccess(v("o"), "m", 1, 1), {}, 1, 1), true},
  };
  for (const Case& c : cases) {
    NodeRef prog = newProgram({fn("send", {"x"}, {}), fn("g", {}, {stmt(c.expr)})});
    YieldInfo info = analyzeYields(prog.get());
    EXPECT_EQ(mayYield(info, "g"), c.yields) << c.what;
    // The user function keeps its own verdict, even in the rows where the built-in of the same
    // name yields.
    EXPECT_FALSE(mayYield(info, "send"));
  }
}

TEST(YieldAnalysis, InvokedLocalsOnlyHoldingFunctions) {
  // Builds a body that binds h to quiet, assigns loud to it, runs the extra statements and then
  // invokes h. The extras sit before the invocation.
  auto body = [](NodeList extra) {
    NodeList b = {newDeclaration(nkLet, "h", v("quiet"), 1, 1),
                  stmt(newAssign(aoAssign, v("h"), v("loud")))};
    for (NodeRef& s : extra) b.push_back(std::move(s));
    b.push_back(stmt(newInvoke(v("h"), {}, 5, 5)));
    return b;
  };
  auto build = [&](NodeList extra, StrList params = {}) {
    return newProgram({fn("quiet", {}, {}), fn("loud", {}, {stmt(call("recv", {v("c")}, true))}),
                       fn("calm", {}, {}), fn("g", std::move(params), body(std::move(extra)))});
  };
  // Bound to quiet and loud: the invocation calls loud, which yields.
  YieldInfo info = analyzeYields(build({}).get());
  EXPECT_TRUE(mayYield(info, "g"));

  // Only quiet functions: no suspension.
  NodeRef calmOnly = newProgram(
      {fn("quiet", {}, {}),
       fn("g", {},
          {newDeclaration(nkLet, "h", v("quiet"), 1, 1), stmt(newInvoke(v("h"), {}, 5, 5))})});
  EXPECT_FALSE(mayYield(analyzeYields(calmOnly.get()), "g"));

  // A declaration without initialiser, never assigned: a call of nothing.
  NodeRef empty = newProgram({fn(
      "g", {}, {newDeclaration(nkLet, "h", nullptr, 1, 1), stmt(newInvoke(v("h"), {}, 5, 5))})});
  EXPECT_FALSE(mayYield(analyzeYields(empty.get()), "g"));

  // Anything that may put another value into the local makes the call unknown.
  NodeRef inout = fn("out", {"p"}, {});
  // The helper fn sets no parameter modes, so the inout mode of p is put on the finished node.
  inout->fnParamModes() = {pmInout};
  const std::vector<std::pair<const char*, NodeRef>> spoilers = {
      {"compound assignment", stmt(newAssign(aoAdd, v("h"), newNumber(1, "1", 1, 1)))},
      {"increment", stmt(newPostIncr(v("h")))},
      {"getline", stmt(newGetline(v("h"), gmSimple, nullptr, 1, 1))},
      {"for-in variable", newForIn("h", "arr", block({}), 1, 1)},
      {"other value", stmt(newAssign(aoAssign, v("h"), newNumber(1, "1", 1, 1)))},
      {"inout argument", stmt(call("out", {v("h")}))},
  };
  for (const auto& [what, s] : spoilers) {
    NodeRef prog = newProgram({fn("quiet", {}, {}), inout, fn("g", {}, body({s}))});
    EXPECT_TRUE(mayYield(analyzeYields(prog.get()), "g")) << what;
  }
  NodeRef asParam = newProgram({fn("quiet", {}, {}), fn("g", {"h"}, body({}))});
  EXPECT_TRUE(mayYield(analyzeYields(asParam.get()), "g")) << "parameter";
}

TEST(YieldAnalysis, LambdaUnitsAreNamedAfterTheirOwner) {
  // The positions matter: the inner lambda at 14:2 and the outer one at 12:9 supply the numbers in
  // the unit names below.
  NodeRef inner = newLambda({}, {}, block({stmt(call("recv", {v("c")}, true))}), 14, 2);
  NodeRef lam = newLambda({"x"}, {}, block({stmt(inner)}), 12, 9);
  NodeRef prog = newProgram({fn("g", {}, {stmt(newAssign(aoAssign, v("k"), lam))})});
  YieldInfo info = analyzeYields(prog.get());
  EXPECT_EQ(unitNames(info),
            (std::vector<std::string>{"g", "g/<lambda@12:9>", "g/<lambda@12:9>/<lambda@14:2>"}));
  EXPECT_FALSE(mayYield(info, "g"));  // sites in lambda bodies are not g's
  // The outer lambda only creates the inner one. Without an invocation, the inner recv does not
  // make it yield.
  EXPECT_FALSE(mayYield(info, "g/<lambda@12:9>"));
  EXPECT_TRUE(mayYield(info, "g/<lambda@12:9>/<lambda@14:2>"));
}

TEST(YieldAnalysis, MacrosAndRedefinitions) {
  NodeRef macro = fn("m", {}, {stmt(newLambda({}, {}, block({}), 3, 3))});
  // A macro is no unit, and neither is the lambda inside it: the expected names contain neither m
  // nor anything at 3:3.
  macro->fnIsMacro() = true;
  NodeRef first = fn("f", {}, {});
  NodeRef second = fn("f", {"ch"}, {stmt(call("recv", {v("ch")}, true))});
  NodeRef prog = newProgram({first, macro, fn("h", {}, {}), second});
  YieldInfo info = analyzeYields(prog.get());
  // One unit f at the first definition's place, analysed from the second.
  EXPECT_EQ(unitNames(info), (std::vector<std::string>{"f", "h"}));
  EXPECT_TRUE(mayYield(info, "f"));
  // ch is a parameter of the second definition only, which shows whose variables were collected.
  EXPECT_EQ(*info.frameVars.find("f"), (StrList{"ch"}));
}

TEST(YieldAnalysis, ExternRefusalReason) {
  auto ext = [](const std::string& name) {
    return newExternDef(name, {}, ExternTypeSpec{}, xkHeader, "h.h", name, 1, 1);
  };
  NodeRef lamCallingExtern = newLambda({}, {}, block({stmt(call("cf"))}), 8, 8);
  NodeRef prog = newProgram(
      {ext("cf"), ext("cg"), fn("zeta", {}, {stmt(call("cf")), stmt(call("recv", {v("c")}, true))}),
       fn("Alpha", {}, {stmt(call("cg")), stmt(newSelect({}, 1, 1))}),
       fn("calm", {}, {stmt(call("cf"))}),
       fn("outer", {}, {stmt(lamCallingExtern), stmt(call("recv", {v("c")}, true))})});
  YieldInfo info = analyzeYields(prog.get());
  // A unit is named only if it both calls an extern and may yield. calm never yields, and outer's
  // extern call belongs to its lambda, a separate unit that does not yield. Alpha comes before
  // zeta although it is defined later.
  EXPECT_EQ(externYieldReason(info), "yields across a C extern FFI frame in Alpha, zeta");
  // An empty reason means that nothing is refused.
  EXPECT_EQ(externYieldReason(YieldInfo{}), "");
}

TEST(YieldAnalysis, UsesCoop) {
  // idle is never called, yet its select counts: usesCoop asks what the tree contains, not what
  // can be reached.
  NodeRef neverCalled = newProgram({fn("idle", {}, {newSelect({}, 1, 1)})});
  EXPECT_TRUE(usesCoop(neverCalled.get()));
  NodeRef threads = newProgram({beginRule({stmt(newHatch("f", 1, 1, {}, true, "thread"))})});
  EXPECT_FALSE(usesCoop(threads.get()));
  EXPECT_FALSE(usesCoop(nullptr));
  NodeRef inLambda =
      newProgram({beginRule({stmt(newLambda({}, {}, block({stmt(coop("f"))}), 1, 1))})});
  EXPECT_TRUE(usesCoop(inLambda.get()));
}

TEST(YieldAnalysis, StacklessModeNames) {
  EXPECT_EQ(stacklessModeName(smAuto), "smAuto");
  EXPECT_EQ(stacklessModeName(smForce), "smForce");
  EXPECT_EQ(stacklessModeName(smOff), "smOff");
  // A value outside the enumerators gives an empty name.
  EXPECT_EQ(stacklessModeName(static_cast<StacklessMode>(3)), "");
  // Reads the global mode itself, so a test that changes it has to restore it.
  EXPECT_EQ(stacklessMode, smAuto);
}

TEST(YieldAnalysis, NamespacedCallsAreSitesAndNamespacesSeparateUnits) {
  // m.g yields, n.g does not; f calls m.g through a qualified call (empty
  // callName), k calls n.g.
  NodeRef mg = fn("g", {"ch"}, {stmt(call("recv", {v("ch")}, true))});
  // The namespace path is joined to the name with a dot, giving "m.g". Without it both functions
  // would be called g and merge into one unit, as redefinitions do.
  mg->fnNsRename() = {"m"};
  NodeRef ng = fn("g", {}, {});
  ng->fnNsRename() = {"n"};
  NodeRef toM = newNsCall({"m"}, "g", {v("c")}, 6, 6);
  NodeRef prog = newProgram(
      {mg, ng, fn("f", {"c"}, {stmt(toM)}), fn("k", {}, {stmt(newNsCall({"n"}, "g", {}, 7, 7))})});
  YieldInfo info = analyzeYields(prog.get());
  EXPECT_EQ(unitNames(info), (std::vector<std::string>{"m.g", "n.g", "f", "k"}));
  EXPECT_TRUE(mayYield(info, "m.g"));
  EXPECT_FALSE(mayYield(info, "n.g"));
  EXPECT_TRUE(mayYield(info, "f"));
  ASSERT_EQ(points(info, "f").size(), 1u);
  EXPECT_EQ(points(info, "f")[0].get(), toM.get());
  EXPECT_FALSE(mayYield(info, "k"));
  // The definition and the qualified call must spell the name alike, or the call would not find
  // its unit.
  EXPECT_EQ(yieldUnitName(mg.get()), "m.g");
  EXPECT_EQ(callTargetName(toM.get()), "m.g");
}

TEST(YieldAnalysis, AnalyzeStoresTheFactsAndIsRepeatable) {
  initAnalyzer();
  NodeRef prog = newProgram(
      {fn("f", {"ch"}, {stmt(call("recv", {v("ch")}, true))}), beginRule({stmt(coop("f"))})});
  AnalysisResult first;
  analyze(prog.get(), dlDorrik, first);
  EXPECT_TRUE(first.yieldAnalyzed);
  // The second run gets the very tree the first one has already walked, so anything left behind on
  // the nodes that changes a result shows up as a difference.
  AnalysisResult second;
  analyze(prog.get(), dlDorrik, second);
  EXPECT_TRUE(second.yieldAnalyzed);
  EXPECT_EQ(unitNames(first.yieldInfo), unitNames(second.yieldInfo));
  for (const std::string& u : unitNames(first.yieldInfo)) {
    EXPECT_EQ(*first.yieldInfo.fnMayYield.find(u), *second.yieldInfo.fnMayYield.find(u));
    EXPECT_EQ(*first.yieldInfo.frameVars.find(u), *second.yieldInfo.frameVars.find(u));
    EXPECT_EQ(*first.yieldInfo.regVars.find(u), *second.yieldInfo.regVars.find(u));
    EXPECT_EQ(points(first.yieldInfo, u), points(second.yieldInfo, u));
  }
  EXPECT_TRUE(mayYield(second.yieldInfo, "<main>"));
}

TEST(YieldAnalysis, LongChainsDoNotExhaustTheStack) {
  NodeRef e = call("recv", {v("ch")}, true);
  // Each concatenation takes the previous one as its left operand, which leaves recv at the
  // bottom, 200000 levels down. A walk that recursed once per level would need that many stack
  // frames.
  for (int i = 0; i < 200000; ++i) e = newConcat(e, v("x"));
  NodeRef prog = newProgram({fn("f", {"ch", "x"}, {stmt(e)})});
  YieldInfo info = analyzeYields(prog.get());
  EXPECT_TRUE(mayYield(info, "f"));
  // x occurs 200000 times in the body but is listed once.
  EXPECT_EQ(*info.frameVars.find("f"), (StrList{"ch", "x"}));
  // recv may suspend its unit but does not by itself count as use of coroutines.
  EXPECT_TRUE(usesCoop(prog.get()) == false);
}

}  // namespace
}  // namespace ombrix
