// Case statements in the TypeScript back end: the two generated shapes
// recognised, fall-through arms flattened, loop breaks found, and the
// chain and switch texts written for them.
#include "codegen/ts/ts_switch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codegen/ts/generate_ts.hpp"
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

const std::string kShapes = "enum Shape { Circle(r), Square(s) }\n";

// The case statement a BEGIN action holds as its first statement.
struct CaseTree {
  NodeRef program;
  Node* block = nullptr;
};

CaseTree caseOf(const std::string& decls, const std::string& stmt) {
  CaseTree t;
  t.program =
      parseSourceRaising(decls + "BEGIN {\n" + stmt + "\n}", dlDorrik, ".", false, "", false);
  for (const NodeRef& item : t.program->items())
    if (item->kind() == nkRule) t.block = item->ruleAction()->blkStmts()[0].get();
  return t;
}

// The arms' statement block of a chain (its third statement).
Node* armsOf(Node* block) { return block->blkStmts()[2].get(); }

// The number after the first occurrence of prefix in text, or -1.
long numberAfter(const std::string& text, const std::string& prefix) {
  size_t at = text.find(prefix);
  return at == std::string::npos ? -1 : std::stol(text.substr(at + prefix.size()));
}

std::string dump(const NodeRef& n) { return n ? dumpAst(n) : "nil"; }

TEST(CaseChainShape, ArmsOfAFirstMatchCase) {
  CaseTree t =
      caseOf(kShapes, "case v {\nCircle(r): a()\nSquare(s) if s > 1: b(); c()\ndefault: d() }");
  std::string cv;
  NodeRef subject;
  std::vector<CaseArm> arms;
  ASSERT_TRUE(matchCaseChain(t.block, cv, subject, arms));
  EXPECT_EQ(cv.rfind("__ombrix_case_value_", 0), 0u);
  EXPECT_EQ(dump(subject), dumpAst(newVar("v", 0, 0)));
  ASSERT_EQ(arms.size(), 3u);
  // A variant arm: its bindings run first, its struct is known.
  EXPECT_EQ(arms[0].typeName, "Circle");
  EXPECT_EQ(arms[0].body.size(), 2u);
  EXPECT_FALSE(arms[0].guard);
  // A guarded arm: the bindings before the guard, the statements under it.
  EXPECT_EQ(arms[1].typeName, "Square");
  EXPECT_EQ(arms[1].body.size(), 1u);
  ASSERT_TRUE(arms[1].guard);
  EXPECT_EQ(arms[1].tail.size(), 2u);
  EXPECT_FALSE(arms[2].cond);
  EXPECT_EQ(arms[2].body.size(), 1u);
  for (const CaseArm& a : arms) EXPECT_FALSE(a.fallsThrough);
}

TEST(CaseChainShape, NearMissesAreNoChain) {
  struct Case {
    const char* what;
    void (*spoil)(Node* block);
  } cases[] = {
      {"done starts at 1",
       [](Node* b) { b->blkStmts()[1]->esExpr()->asgnValue() = newNumber(1, "1", 0, 0); }},
      {"an arm if with an else",
       [](Node* b) { armsOf(b)->blkStmts()[0]->ifElse() = newBlock({}, 0, 0); }},
      {"an arm if the front end did not write",
       [](Node* b) { armsOf(b)->blkStmts()[0]->desugared = false; }},
      {"a fourth statement", [](Node* b) { b->blkStmts().push_back(newBlock({}, 0, 0)); }},
  };
  for (const Case& c : cases) {
    CaseTree t = caseOf("", "case v {\n1..2: a()\ndefault: b() }");
    c.spoil(t.block);
    std::string cv;
    NodeRef subject;
    std::vector<CaseArm> arms;
    EXPECT_FALSE(matchCaseChain(t.block, cv, subject, arms)) << c.what;
  }
}

TEST(CaseChainShape, StructTypeTestNamesTheCaseValueOnly) {
  NodeList args;
  args.push_back(newVar("cv", 0, 0));
  NodeRef test =
      newBinary(boEq, newCall("StructType", std::move(args), true, 0, 0), newString("Point", 0, 0));
  EXPECT_EQ(matchStructTypeTest(test.get(), "cv"), "Point");
  EXPECT_EQ(matchStructTypeTest(test.get(), "other"), "");
}

TEST(FallthroughShape, ArmsAndTheirFlattening) {
  struct Case {
    const char* arms;
    size_t matched;
    bool flattens;
    size_t flat;
  } cases[] = {
      {"", 0, true, 0},
      // Stacked labels are one arm; a default stacked with labels is the default.
      {"1:\n2: a()\n3: b()", 3, true, 2},
      {"1:\ndefault: a()\n3: b()", 3, true, 2},
      // A label left without statements after the last arm is dropped.
      {"1: a()\n2:", 2, true, 1},
      // Statements that run on into the next arm need a switch.
      {"1: a(); fallthrough\n2: b()", 2, false, 0},
  };
  for (const Case& c : cases) {
    CaseTree t = caseOf("", std::string("case v {\n") + c.arms + "\n}");
    std::string cv;
    NodeRef subject;
    std::vector<CaseArm> arms, flat;
    ASSERT_TRUE(matchFallthroughSwitch(t.block, cv, subject, arms)) << c.arms;
    EXPECT_EQ(arms.size(), c.matched) << c.arms;
    EXPECT_EQ(flattenFallthroughArms(arms, flat), c.flattens) << c.arms;
    if (c.flattens) {
      EXPECT_EQ(flat.size(), c.flat) << c.arms;
    }
  }
}

TEST(FallthroughShape, MergedLabelsAndDefaults) {
  CaseTree t = caseOf("", "case v {\n1:\n2: a()\n3:\ndefault: b() }");
  std::string cv;
  NodeRef subject;
  std::vector<CaseArm> arms, flat;
  ASSERT_TRUE(matchFallthroughSwitch(t.block, cv, subject, arms));
  ASSERT_TRUE(flattenFallthroughArms(arms, flat));
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(dump(flat[0].cond), dump(newBinary(boOr, arms[0].cond, arms[1].cond)));
  EXPECT_FALSE(flat[1].cond);
}

TEST(FallthroughShape, OddPairsAreNoMatch) {
  CaseTree t = caseOf("", "case v {\n1: a()\n}");
  t.block->blkStmts()[3]->blkStmts().pop_back();
  std::string cv;
  NodeRef subject;
  std::vector<CaseArm> arms;
  EXPECT_FALSE(matchFallthroughSwitch(t.block, cv, subject, arms));
}

TEST(FallthroughShape, LabelsCollectedLeftmostFirst) {
  NodeRef base = newBinary(boAnd, newUnary(uoNot, newVar("d", 0, 0), 0, 0),
                           newUnary(uoNot, newVar("h", 0, 0), 0, 0));
  NodeRef l1 = newVar("x", 0, 0), l2 = newVar("y", 0, 0);
  NodeRef cond = newBinary(boAnd, newBinary(boAnd, base, l1), l2);
  NodeList labels;
  ASSERT_TRUE(collectCaseLabels(cond.get(), "d", "h", labels));
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].get(), l1.get());
  EXPECT_EQ(labels[1].get(), l2.get());
  labels.clear();
  EXPECT_FALSE(collectCaseLabels(cond.get(), "h", "d", labels));
  EXPECT_FALSE(conjoinLabels({}));
}

TEST(LoopBreaks, OnlyBreaksOfTheEnclosingLoopCount) {
  struct Case {
    const char* body;
    bool loopBreak;
  } cases[] = {
      {"break", true},
      {"if (x) break", true},
      {"while (x) break", false},
      {"do { break } while (x)", false},
      {"for (;;) break", false},
      {"for (k in a) break", false},
      {"f = lambda() { while (1) break }", false},
      {"continue", false},
  };
  for (const Case& c : cases) {
    NodeRef p = parseSourceRaising(std::string("BEGIN { while (1) { ") + c.body + " } }", dlDorrik,
                                   ".", false, "", false);
    const Node* loop = p->items().back()->ruleAction()->blkStmts()[0].get();
    EXPECT_EQ(anyLoopBreak(loop->whBody()->blkStmts()), c.loopBreak) << c.body;
  }
}

class CaseEmission : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  // The module after its prelude.
  static std::string emit(const std::string& src) {
    NodeRef program = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    AnalysisResult analysis;
    analyze(program.get(), dlDorrik, analysis);
    std::string t = generateTs(program.get(), "node", "", analysis, {}, dlDorrik);
    return t.substr(emitTsRuntimePrelude("node").size());
  }
  static bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
  }
};

TEST_F(CaseEmission, ChainsAndSwitches) {
  struct Case {
    const char* program;
    std::vector<const char*> pieces;
  } cases[] = {
      // Plain arms: one if/else chain over the subject's constant.
      {"BEGIN { x = 1; case x { 1: print \"a\"\n2: print \"b\"\ndefault: print \"c\" } }",
       {"const __cv", ": AwkVal = rt_share(x);", "} else if (", "} else {"}},
      // A boolean subject is held as a number.
      {"BEGIN { case 1 < 2 { 1: print \"a\"\ndefault: print \"c\" } }", {": number = "}},
      // A first-match chain holds any value; a guard makes it a labelled block.
      {"BEGIN { x = 1; case x { 1..2 if y: print \"a\"\ndefault: print \"c\" } }",
       {": {\n", ": any = ", "break __case"}},
      // Running on into the next arm: a switch over arm indexes.
      {"BEGIN { x = 1; case x { 1: print \"a\"; fallthrough\n2: print \"b\" } }",
       {" ? 0 : ", " ? 1 : -1) {", "// falls through", "break;"}},
      // After the default only running on enters an arm.
      {"BEGIN { x = 1; case x { default: print \"a\"; fallthrough\n2: print \"b\" } }",
       {"switch ((0) as number) {", "case 1: {"}},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.program);
    for (const char* piece : c.pieces) EXPECT_TRUE(has(t, piece)) << c.program << "\n" << piece;
    EXPECT_FALSE(has(t, "rt_bool(__ombrix_case_done_")) << c.program;
  }
}

TEST_F(CaseEmission, TheLabelTakesTheCounterBeforeTheConstant) {
  std::string t = emit("BEGIN { x = 1; case x { 1..2 if y: print \"a\"\ndefault: print \"c\" } }");
  long label = numberAfter(t, "__case");
  ASSERT_GT(label, 0);
  EXPECT_EQ(numberAfter(t, "const __cv"), label + 1);
  EXPECT_TRUE(has(t, "break __case" + std::to_string(label) + ";"));
}

TEST_F(CaseEmission, ArmsEndingInTransferGetNoBreak) {
  std::string t = emit(
      "function f(x) { case x { 1: return 1\ndefault: print \"d\"\n3: return 3 } }\n"
      "BEGIN { f(1) }");
  EXPECT_TRUE(has(t, "      return 1;\n    }\n"));
  // The default before another arm leaves the block once it has run.
  EXPECT_TRUE(has(t, "      rt_out(\"d\" + RT.ORS);\n      break __case"));
}

TEST_F(CaseEmission, AVariantArmTagsTheCaseValueForItsOwnStatements) {
  NodeRef program = parseSourceRaising(kShapes + "BEGIN { }", dlDorrik, ".", false, "", false);
  AnalysisResult analysis;
  analyze(program.get(), dlDorrik, analysis);
  TsEmitter em(analysis);
  em.program = program.get();
  em.dialect = dlDorrik;
  tsPrepass(em);
  enterOwner(em, true, "the main driver");
  const std::string cv = "__ombrix_case_value_1";
  // Whatever was known of the case value before, the arm leaves nothing.
  em.knownTags[cv] = "Square";
  CaseArm arm;
  arm.typeName = "Circle";
  EXPECT_EQ(em.emitTsCaseArm(arm, cv, "", true), "");
  EXPECT_FALSE(em.knownTags.count(cv));
  em.knownTags[cv] = "Square";
  EXPECT_EQ(em.emitTsCaseArm(CaseArm{}, cv, "__case1", false), "  break __case1;\n");
  EXPECT_FALSE(em.knownTags.count(cv));
  EXPECT_EQ(em.scopes.size(), 1u);
  EXPECT_EQ(em.indent, 0);
}

TEST_F(CaseEmission, LoopBreaksKeepTheGeneratedStatements) {
  std::string t = emit("BEGIN { for (;;) { case x { 1: print \"a\"; fallthrough\n2: break } } }");
  // The only switch is the operand assignments' own.
  const size_t operandSwitch = t.find("switch (name)");
  ASSERT_NE(operandSwitch, std::string::npos);
  EXPECT_EQ(t.find("switch ("), operandSwitch);
  EXPECT_EQ(t.find("switch (", operandSwitch + 1), std::string::npos);
  EXPECT_TRUE(has(t, "rt_bool(__ombrix_case_done_"));
}

}  // namespace
}  // namespace ombrix
