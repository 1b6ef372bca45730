// The analysis driver: a second analysis of the same tree gives the same
// tree and record, tail-call marking, the record queries and the start-up
// check of the collection-operation aliases; a plain program's record is the
// same with the passes it gives nothing to skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/analysis/program_shape.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// parse_entry.hpp cannot be included beside the analysis record for now (two
// different NameSet types in one namespace), so its entry point is declared
// here as that header declares it.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// The default dialect lets most tests pass source text alone; tests that loop over dialects name
// theirs.
NodeRef parse(const std::string& src, Dialect d = dlCommon2024) {
  return parseSourceRaising(src, d, ".", false, "", false);
}

// The suite set-up runs once before the first test, so a test body may call analyze at once. One
// test below calls initAnalyzer again, so it has to stand being run more than once.
class Analyzer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

// Everything of a record that the scope pass fills, as text.
std::string recordText(const AnalysisResult& r) {
  // Kinds are written as their enum numbers and errors in list order, so two records with the same
  // errors in a different order give different text. The numeric verdicts are left out here;
  // wholeRecordText adds them.
  std::string s;
  for (const auto& [name, v] : r.globals) s += "g " + name + " " + std::to_string(v.kind) + "\n";
  for (const auto& [name, f] : r.functions) {
    s += "f " + name + " (";
    for (const std::string& p : f.params) s += p + " ";
    s += ")";
    for (const auto& [local, v] : f.locals) s += " " + local + ":" + std::to_string(v.kind);
    s += "\n";
  }
  for (const Diagnostic& d : r.errors)
    s += "e " + d.msg + " " + std::to_string(d.line) + ":" + std::to_string(d.col) + "\n";
  for (const std::string& n : r.lexicalLets) s += "l " + n + "\n";
  return s;
}

// Both runs work on the same tree but fill separate records, so the second run starts from
// whatever the first did to the tree. The dump and text of the first run must be taken before the
// second run, which could change the tree again.
void expectIdempotent(Node* program, Dialect d) {
  AnalysisResult first;
  analyze(program, d, first);
  const std::string dump1 = dumpAst(program);
  const std::string rec1 = recordText(first);
  AnalysisResult second;
  analyze(program, d, second);
  EXPECT_EQ(dumpAst(program), dump1);
  EXPECT_EQ(recordText(second), rec1);
  // Compared once more with the types' own equality, besides the text form above.
  EXPECT_EQ(second.errors, first.errors);
  EXPECT_EQ(second.globals, first.globals);
}

TEST_F(Analyzer, AnalysingTwiceGivesTheSameTreeAndRecord) {
  const char* programs[] = {
      "function f(x) { return x[1] } BEGIN { f(g); g[2]; split(s, a); a[1]; b = 1; b[1] = 2 }",
      "BEGIN { split(s, a[1]); f(1) } function g(p) { return g(p) }",
  };
  for (const char* src : programs) {
    for (Dialect d : {dlPosix2024, dlCommon2024, dlDorrik}) {
      // Parsed afresh for each dialect, so that no dialect starts from a tree that an earlier one
      // has analysed.
      NodeRef p = parse(src, d);
      SCOPED_TRACE(src);
      expectIdempotent(p.get(), d);
    }
  }
}

TEST_F(Analyzer, AnalysingTwiceKeepsHiddenNamesLocalsAndStatics) {
  NodeRef l = newDeclaration(nkLet, "x", newNumber(1, "1", 1, 1), 2, 1);
  NodeRef inner = newBlock({l, newExprStmt(newVar("x", 3, 1))}, 2, 1);
  NodeRef action = newBlock({inner, newExprStmt(newVar("x", 4, 1))}, 1, 1);
  NodeRef fnBody = newBlock({newDeclaration(nkLocal, "t", newNumber(2, "2", 5, 1), 5, 1),
                             newDeclaration(nkStatic, "s", newVar("t", 6, 1), 6, 1),
                             newExprStmt(newPostIncr(newVar("s", 7, 1)))},
                            5, 1);
  NodeRef p = newProgram(
      {newRule(newPatBegin(1, 1, true), action, 1, 1), newFunctionDef("f", {"a"}, fnBody, 5, 1)});
  expectIdempotent(p.get(), dlCommon2024);
  EXPECT_EQ(l->declName(), "__ombrix_let_x_1");
  // The declared local t has become an extra parameter after a, while the static s has not. Two
  // runs have passed by now, so t must be appended once, not once per run.
  EXPECT_EQ(p->items()[1]->fnParams(), (StrList{"a", "t"}));
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].msg, "variable 'x' is out of scope");
}

TEST_F(Analyzer, PreparedProgramsAnalyseWithTheirDiagnosticsInOrder) {
  NodeRef p = parse(
      "function f(x) { return x[1] }\n"
      "BEGIN { split(s, a[1]); f(g); g[1]; b = 1; b[2] = 3; b[4] = 5 }");
  PrepareResult prepared;
  // The tree to analyse is taken from prepared.program, which is used only after prepared.ok has
  // been asserted.
  prepareProgram(p.get(), dlCommon2024, "", "", prepared);
  ASSERT_TRUE(prepared.ok);
  AnalysisResult r;
  analyze(prepared.program.get(), dlCommon2024, r);
  std::vector<std::string> msgs;
  for (const Diagnostic& d : r.errors) msgs.push_back(d.msg);
  // b is a scalar in b = 1 and an array in both b[2] and b[4], yet the clash is reported once. The
  // split() message comes first, as its call does in the source.
  EXPECT_EQ(msgs, (std::vector<std::string>{
                      "split() argument 2 must be a bare array name, not an expression",
                      "'b' is used as both a scalar and an array"}));
  // g ends up an array without a complaint: f indexes its parameter, and g[1] agrees with that.
  EXPECT_EQ(globalVarKind(r, "g"), vkArray);
}

TEST_F(Analyzer, ASilentProgramGivesAnEmptyErrorList) {
  NodeRef p = parse("BEGIN { x = 1; print x }");
  AnalysisResult r;
  // The record is filled with leftovers first, so the test fails if analyze adds to a used record
  // instead of clearing it.
  r.voidFuncs.insert("stale");
  r.errors.push_back(Diagnostic{"stale", 1, 1});
  analyze(p.get(), dlCommon2024, r);
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.voidFuncs.empty());
  EXPECT_EQ(globalVarKind(r, "x"), vkScalar);
}

TEST_F(Analyzer, TheSpeculativeFlagStartsOffAndChangesNothingYet) {
  EXPECT_FALSE(speculativeSpecialisation);
  NodeRef p = parse("function f(x) { return x + 1 } BEGIN { print f(2) }");
  AnalysisResult plain;
  analyze(p.get(), dlCommon2024, plain);
  // The flag is shared by the whole test program, so it is put back to false before the comparison
  // and later tests see the starting value.
  speculativeSpecialisation = true;
  AnalysisResult speculative;
  analyze(p.get(), dlCommon2024, speculative);
  speculativeSpecialisation = false;
  EXPECT_EQ(recordText(speculative), recordText(plain));
}

// ---- Tail calls ---------------------------------------------------------------

std::vector<bool> tailFlags(Node* fnBody) {
  // One flag per direct statement of the body, read from that statement itself. For a while loop
  // this is the flag of the loop node, not of the return inside it.
  std::vector<bool> flags;
  for (const NodeRef& s : fnBody->blkStmts()) flags.push_back(s->isTailCall);
  return flags;
}

TEST_F(Analyzer, MarksTailCallsOfTopLevelFunctions) {
  struct Case {
    const char* src;
    std::vector<bool> flags;  // per statement of the first function's body
  };
  // In the first case the last g() stays false although it is the final statement, because the
  // return before it already ends the function. A builtin such as length is not marked even when
  // returned, and 1 + g() still has an addition to do after the call.
  const Case cases[] = {
      {"function f() { g(); return h(); g() } function g() {} function h() {}",
       {false, true, false}},
      {"function f() { g() } function g() {}", {true}},
      {"function f() { g(); g() } function g() {}", {false, true}},
      {"function f() { return length(\"x\") }", {false}},
      {"function f() { while (1) return g() } function g() {}", {false}},
      {"function f() { return 1 + g() } function g() {}", {false}},
  };
  for (const Case& c : cases) {
    NodeRef p = parse(c.src);
    AnalysisResult r;
    analyze(p.get(), dlCommon2024, r);
    // Only items()[0] is examined, so the function under test has to come first in each source.
    EXPECT_EQ(tailFlags(p->items()[0]->fnBody().get()), c.flags) << c.src;
  }
}

TEST_F(Analyzer, MarksBothBranchesOfIfChains) {
  NodeRef p = parse(
      "function f(x) { if (x) return g(); else if (x > 1) return g(); else g() }"
      " function g() {}");
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  Node* top = p->items()[0]->fnBody()->blkStmts()[0].get();
  Node* second = top->ifElse().get();
  // Accepts a branch either as a block or as a bare statement, so the test does not depend on
  // which of the two the tree holds.
  auto flagOf = [](Node* branch) {
    return branch->kind() == nkBlock ? branch->blkStmts()[0]->isTailCall : branch->isTailCall;
  };
  EXPECT_TRUE(flagOf(top->ifThen().get()));
  EXPECT_TRUE(flagOf(second->ifThen().get()));
  EXPECT_TRUE(flagOf(second->ifElse().get()));
}

TEST_F(Analyzer, LongElseIfChainsDoNotExhaustTheStack) {
  NodeRef chain = newReturn(newCall("g", {}, false, 1, 1), 1, 1);
  // Each pass puts the previous chain into the else branch of a new if, so the return of g() ends
  // up 200000 levels deep. A walk that recursed once per else would need as many stack frames.
  for (int i = 0; i < 200000; ++i)
    chain = newIf(newVar("c", 1, 1), newReturn(newNumber(1, "1", 1, 1), 1, 1), chain, 1, 1);
  // c is a parameter and g is defined, so the analysis has nothing to report and the error list
  // can be expected empty.
  NodeRef p = newProgram({newFunctionDef("f", {"c"}, newBlock({chain}, 1, 1), 1, 1),
                          newFunctionDef("g", {}, newBlock({}, 1, 1), 1, 1)});
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  EXPECT_TRUE(r.errors.empty());
  // The test goes down the else branches in a loop for the same reason: recursion here could
  // exhaust the stack too.
  Node* last = chain.get();
  while (last->kind() == nkIf) last = last->ifElse().get();
  EXPECT_TRUE(last->isTailCall);
  // True because each then branch returns and so does the innermost else; this query has to cope
  // with the full depth as well.
  EXPECT_TRUE(alwaysTerminates(chain.get()));
}

// Builds a new node on each call, so statements in one test never share a call node.
NodeRef userCall() { return newCall("g", {}, false, 1, 1); }
NodeRef coerced(NodeRef e) {
  NodeRef c = newNode(nkCoerce);
  c->coerceExpr() = std::move(e);
  return c;
}

TEST_F(Analyzer, LooksThroughOneCoercionOnly) {
  NodeRef once = newReturn(coerced(userCall()), 1, 1);
  NodeRef twice = newReturn(coerced(coerced(userCall())), 1, 1);
  // Called directly with true, meaning the statement stands in tail position, so the result owes
  // nothing to the other passes of analyze.
  markTailCalls(once.get(), true);
  markTailCalls(twice.get(), true);
  EXPECT_TRUE(once->isTailCall);
  EXPECT_FALSE(twice->isTailCall);
}

TEST_F(Analyzer, LeavesArenaBlocksAndNonTailPositionsUnmarked) {
  NodeRef inArena = newReturn(userCall(), 1, 1);
  NodeRef arena = newBlock({inArena}, 1, 1);
  // The block holds a returned user call, which would otherwise be marked; the arena flag alone
  // makes the difference.
  arena->blkArena() = true;
  markTailCalls(arena.get(), true);
  EXPECT_FALSE(inArena->isTailCall);
  NodeRef notTail = newExprStmt(userCall());
  // The same kind of call statement is marked elsewhere when it ends a body; here false says that
  // something still follows it.
  markTailCalls(notTail.get(), false);
  EXPECT_FALSE(notTail->isTailCall);
}

TEST_F(Analyzer, AReturnIsATailPositionWhereverItStands) {
  // if (c) return g(); g(); return 7: the return inside the if ends the
  // function; the call statement after it does not.
  NodeRef early = newReturn(userCall(), 1, 1);
  NodeRef mid = newExprStmt(userCall());
  NodeRef cond = newIf(newVar("c", 1, 1), early, nullptr, 1, 1);
  NodeRef body = newBlock({cond, mid, newReturn(newNumber(7, "7", 1, 1), 1, 1)}, 1, 1);
  // The true holds for the body as a whole. The if is not the last statement, so early owes its
  // mark to being a return, while mid stays unmarked because return 7 still has to run after it.
  markTailCalls(body.get(), true);
  EXPECT_TRUE(early->isTailCall);
  EXPECT_FALSE(mid->isTailCall);
}

TEST_F(Analyzer, TerminationFollowsTheStatementForms) {
  NodeRef ret = newReturn(nullptr, 1, 1);
  EXPECT_TRUE(alwaysTerminates(ret.get()));
  // The next at the end is enough for the block, even though the statement before it does not
  // terminate.
  EXPECT_TRUE(
      alwaysTerminates(newBlock({newExprStmt(newVar("x", 1, 1)), newNext(1, 1)}, 1, 1).get()));
  EXPECT_TRUE(alwaysTerminates(
      newIf(newVar("c", 1, 1), newExit(nullptr, 1, 1), newNextfile(1, 1), 1, 1).get()));
  // Without an else the condition can be false and control runs on, so one terminating branch is
  // not enough.
  EXPECT_FALSE(
      alwaysTerminates(newIf(newVar("c", 1, 1), newExit(nullptr, 1, 1), nullptr, 1, 1).get()));
  // A do-while body runs at least once, so its return is certain to be reached.
  EXPECT_TRUE(
      alwaysTerminates(newDoWhile(newReturn(nullptr, 1, 1), newVar("c", 1, 1), 1, 1).get()));
  // A while body may run zero times, so a return inside it proves nothing about the loop.
  EXPECT_FALSE(alwaysTerminates(newWhile(newVar("c", 1, 1), newReturn(nullptr, 1, 1), 1, 1).get()));
  // A null statement is accepted and counts as not terminating.
  EXPECT_FALSE(alwaysTerminates(nullptr));
}

// ---- Queries ---------------------------------------------------------------------

TEST_F(Analyzer, QueriesReadWithoutCreatingEntries) {
  AnalysisResult r;
  // The name list, the nullptr list and the mode list run in parallel, one entry per parameter,
  // and must keep equal lengths.
  registerFunction(r, "byRef", {"a"}, {nullptr}, {pmInout}, {}, false, 1, 1);
  registerFunction(r, "plain", {"a", "b"}, {nullptr, nullptr}, {pmDefault, pmDefault}, {}, false, 1,
                   1);
  registerFunction(r, "none", {}, {}, {}, {}, false, 1, 1);
  registerFunction(r, "aliasing", {"v"}, {nullptr}, {pmAlias}, {}, false, 1, 1);
  // No analysis runs in this test, so kinds are set by hand. Parameter a of plain gets none and is
  // still expected to count as numeric below.
  r.functions.find("plain")->locals.find("b")->kind = vkArray;
  r.functions.find("aliasing")->locals.find("v")->kind = vkScalar;
  r.globals["n"].kind = vkScalar;
  r.globals["arr"].kind = vkArray;
  r.globals["bad"].kind = vkConflict;
  // The verdicts the array value analysis would give.
  for (auto& [name, f] : r.functions) {
    // All verdicts are switched on, so a query that answers false below does so because of a
    // parameter mode, a kind or an unknown name.
    f.returnPure = true;
    for (auto& [local, v] : f.locals) v.numericEligible = v.valueNumericEligible = true;
  }
  for (auto& [name, v] : r.globals) v.numericEligible = v.valueNumericEligible = true;

  // Refused despite returnPure, because the parameter is pmInout.
  EXPECT_FALSE(isPureFunc(r, "byRef"));
  EXPECT_TRUE(isPureFunc(r, "plain"));
  EXPECT_TRUE(isPureFunc(r, "none"));
  EXPECT_FALSE(isPureFunc(r, "missing"));
  // v is a scalar with a good verdict, so it is the pmAlias mode that rules it out.
  EXPECT_FALSE(isNumericLocal(r, "aliasing", "v"));
  EXPECT_TRUE(isNumericLocal(r, "plain", "a"));
  // b has both verdicts set, but its kind is array: the scalar query refuses it and the array
  // query on the next line accepts it.
  EXPECT_FALSE(isNumericLocal(r, "plain", "b"));
  EXPECT_TRUE(isNumericLocalArray(r, "plain", "b"));
  EXPECT_EQ(localVarKind(r, "plain", "b"), vkArray);
  EXPECT_EQ(localVarKind(r, "plain", "zz"), vkUnknown);
  EXPECT_EQ(localVarKind(r, "missing", "a"), vkUnknown);
  EXPECT_TRUE(isNumericGlobal(r, "n"));
  EXPECT_FALSE(isNumericGlobal(r, "arr"));
  EXPECT_FALSE(isNumericGlobal(r, "bad"));
  EXPECT_TRUE(isNumericGlobalArray(r, "arr"));
  EXPECT_EQ(globalVarKind(r, "missing"), vkUnknown);
  // Looked up with find, since indexing with [] as done for "n" would create the very entry whose
  // absence is being checked.
  EXPECT_EQ(r.globals.find("missing"), nullptr);
  // Clearing this one verdict is enough to change the answer for n, whose kind is still scalar.
  r.globals["n"].numericEligible = false;
  EXPECT_FALSE(isNumericGlobal(r, "n"));
}

// ---- Plain programs ------------------------------------------------------------------

std::string namesText(const NameSet& names) {
  std::string s;
  // The comma follows each name, so a and b give "a,b," and an empty set gives no text.
  for (const std::string& n : names) s += n + ",";
  return s;
}

// Every table of the record, with the verdicts of each variable.
std::string wholeRecordText(const AnalysisResult& r) {
  std::string s = recordText(r);
  auto var = [&s](const std::string& name, const VarInfo& v) {
    // The two verdicts are printed as adjacent digits, so true then false reads "10". The r: and
    // vr: prefixes keep the two lists of reasons apart.
    s += "v " + name + " " + std::to_string(v.kind) + " " + std::to_string(v.numericEligible) +
         std::to_string(v.valueNumericEligible);
    for (const std::string& why : v.reasons) s += " r:" + why;
    for (const std::string& why : v.valueReasons) s += " vr:" + why;
    s += "\n";
  };
  for (const auto& [name, v] : r.globals) var(name, v);
  for (const auto& [fn, f] : r.functions) {
    s += "f " + fn + " pure " + std::to_string(f.returnPure) + "\n";
    // The function name goes in front, so a local x of f and one of g appear as f.x and g.x.
    for (const auto& [local, v] : f.locals) var(fn + "." + local, v);
  }
  const YieldInfo& y = r.yieldInfo;
  s += "yield " + std::to_string(r.yieldAnalyzed) + "\n";
  // A test below searches for "may <main> 0" in this text, so the wording here and there must
  // change together.
  for (const auto& [u, may] : y.fnMayYield) s += "may " + u + " " + std::to_string(may) + "\n";
  for (const auto& [u, pts] : y.yieldPoints)
    s += "points " + u + " " + std::to_string(pts.size()) + "\n";
  for (const auto& [u, vars] : y.frameVars) s += "frame " + u + " " + std::to_string(vars.size());
  for (const auto& [u, vars] : y.regVars) s += " regs " + u + " " + std::to_string(vars.size());
  s += "\nextern-yielders " + namesText(y.externYielders) + "\n";
  for (const NameSet* set :
       {&r.overrideGuardEligible, &r.nativeIntLets, &r.nativeIntGlobals, &r.nativeFloatBindings,
        &r.needsUninitSentinel, &r.intFuncs, &r.inferredIntFuncs, &r.nativeIntParams,
        &r.inlineFuncs, &r.voidFuncs, &r.elemStrObserved, &r.declaredRawArrays,
        &r.scalarUnsafeMagnitude, &r.convBindings, &r.poolProven})
    s += "set " + namesText(*set) + "\n";
  // These tables enter the text by size only, so a difference in their contents at equal size does
  // not show here.
  s += "sizes " + std::to_string(r.nativeIntTypes.size()) + " " +
       std::to_string(r.intParams.size()) + " " + std::to_string(r.inferredIntParams.size()) + " " +
       std::to_string(r.scalarRepr.size()) + " " + std::to_string(r.arrayElemRepr.size()) + " " +
       std::to_string(r.dictKeyRepr.size()) + " " + std::to_string(r.dictValueRepr.size()) + " " +
       std::to_string(r.inferenceConflicts.size()) + " " +
       std::to_string(r.poolProvenReads.size()) + " " + std::to_string(r.nativeMapsEnabled) +
       std::to_string(r.limbArrayIdiom) + "\n";
  return s;
}

std::string analysedText(const std::string& src, Dialect d, bool shortcuts) {
  // Each call parses its own tree, so the runs with and without shortcuts cannot affect each other
  // through it.
  NodeRef p = parse(src, d);
  PrepareResult prepared;
  prepareProgram(p.get(), d, "", "", prepared);
  // analysisShortcuts is global; it is set just for this analyze call and then put back to true,
  // the value the other tests run with.
  analysisShortcuts = shortcuts;
  AnalysisResult r;
  analyze(p.get(), d, r);
  analysisShortcuts = true;
  // The tree dump is part of the result, so a skipped pass that would have changed the tree shows
  // up as well.
  return wholeRecordText(r) + dumpAst(p.get());
}

TEST_F(Analyzer, PlainProgramsAreRecognised) {
  const struct {
    const char* src;
    bool plain;
  } cases[] = {
      {"BEGIN { print 1 }", true},
      {"{ print $1, $2 * 2 }", true},
      {"/ab+c/ { print $0 \"!\" } END { print \"done\" }", true},
      {"$3 > 1 { printf \"%s\\n\", $2; next } { print -$1 }", true},
      {"BEGIN { exit 3 }", true},
      {"{ print }", true},
      {"{ print > \"/dev/stderr\" }", true},
      {"{ print $1 ~ /x/ ? \"y\" : \"n\" }", true},
      {"{ print NR }", false},
      {"{ n++ }", false},
      {"{ a[$1] = 1 }", false},
      {"{ print length($0) }", false},
      {"function f(x) { return x } BEGIN { print 1 }", false},
      {"BEGIN { getline; print }", false},
      {"BEGIN { if (1) print 1 }", false},
  };
  // Fields, literals, regexes, operators and output keep a program plain. Naming a variable, even
  // NR, is enough to lose it, as are a call, a function definition, getline or an if.
  for (const auto& c : cases) {
    NodeRef p = parse(c.src);
    EXPECT_EQ(isPlainProgram(p.get()), c.plain) << c.src;
  }
  EXPECT_FALSE(isPlainProgram(nullptr));
}

TEST_F(Analyzer, PlainProgramsGetTheRecordOfEveryPass) {
  const char* programs[] = {
      "BEGIN { print 1 }",
      "{ print $1, $2 * 2 }",
      "/ab+c/ { print $0 \"!\" } END { print \"done\" }",
      "$3 > 1 { printf \"%s\\n\", $2; next } { print -$1 }",
      "BEGIN { exit 3 }",
      "{ print }",
      "$1",
      "END { print $1 ~ /x/ ? \"y\" : \"n\" }",
      "BEGIN { print 1 + 2 * 3 - -4, 2 ^ 3 % 5, \"a\" \"b\", !0, (1 == 1 && 2 != 3) }",
  };
  // The yield analysis publishes the rules as one unit.
  EXPECT_NE(analysedText("BEGIN { print 1 }", dlCommon2024, true).find("may <main> 0"),
            std::string::npos);
  for (Dialect d : {dlPosix2024, dlCommon2024, dlDorrik})
    for (const char* src : programs) {
      // Nine programs in three dialects give 27 comparisons. The shape is asserted first, since
      // for a program that is not plain, equal records would say nothing about skipped passes.
      NodeRef p = parse(src, d);
      ASSERT_TRUE(isPlainProgram(p.get())) << src;
      EXPECT_EQ(analysedText(src, d, true), analysedText(src, d, false)) << src << " " << int(d);
    }
  // A struct of the program's own keeps the shape; its field types are
  // checked all the same.
  const char* withStruct = "struct P { x: int, y: badtype }\nBEGIN { print 1 }";
  // The parsed tree is a temporary that lives until the end of this full expression, long enough
  // for the query on its raw pointer.
  ASSERT_TRUE(isPlainProgram(parse(withStruct, dlDorrik).get()));
  const std::string record = analysedText(withStruct, dlDorrik, true);
  EXPECT_NE(record.find("badtype"), std::string::npos);
  EXPECT_EQ(record, analysedText(withStruct, dlDorrik, false));
}

// ---- Start-up ------------------------------------------------------------------------

TEST_F(Analyzer, CollectionAliasesNameRegistryRows) {
  const auto pairs = collectionOpAliasPairs();
  // The count is fixed, so adding or removing an alias pair means changing this number too.
  ASSERT_EQ(pairs.size(), 27u);
  for (const auto& [alias, canonical] : pairs) EXPECT_EQ(alias, canonical);
  EXPECT_TRUE(checkCollectionOpAliases(pairs).empty());
  // The fixture has already run this once, so this is a repeated start-up.
  EXPECT_NO_THROW(initAnalyzer());
}

TEST_F(Analyzer, AliasDriftIsReportedAgainstChangedRows) {
  std::vector<BuiltinRow> rows;
  for (BuiltinRow& row : allRegistryRows()) {
    // A row is dropped if clone is its canonical name or any of its spellings; a row left with
    // either could still satisfy the alias. The test on the row has to come before the move, which
    // empties it.
    bool names = row.canonical == "clone";
    for (const std::string& s : row.spellings) names = names || s == "clone";
    if (!names) rows.push_back(std::move(row));
  }
  // The alias pairs are unchanged and only the rows differ, so the report must come from the
  // missing clone.
  EXPECT_FALSE(checkCollectionOpAliases(rows, collectionOpAliasPairs()).empty());
}

}  // namespace
}  // namespace ombrix
