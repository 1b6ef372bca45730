// The program driver, the top-level item dispatcher and the parse entry
// points (results, raising variant, snippet blocks, source-file stamping).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {
namespace {

// Dorrik programs open with the predeclared Option and Result structs;
// the dumps below leave them out.
std::string withoutPredeclared(std::string dump) {
  static const std::string kPre = "(struct Some) (struct None) (struct Ok) (struct Err)";
  if (dump.compare(9, kPre.size(), kPre) == 0)
    dump.erase(9, kPre.size() + (dump[9 + kPre.size()] == ' ' ? 1 : 0));
  return dump;
}

std::string dumpOf(const std::string& src, Dialect d = dlCommon2024) {
  ParseResult r = parseSource(src, d, ".", false, "", false);
  return r.ok ? withoutPredeclared(dumpAst(r.program)) : r.message;
}

struct Case {
  const char* src;
  Dialect dialect;
  const char* dump;
};

TEST(ParseProgram, TopLevelItems) {
  const Case cases[] = {
      {"", dlCommon2024, "(program)"},
      {"\n\n;;\n ;", dlCommon2024, "(program)"},
      {"BEGIN { x = 1 } ; END { print x }\n", dlPosix2024,
       "(program (rule BEGIN (block (= x 1))) (rule END (block (print x))))"},
      {"BEGIN{}END{}", dlPosix2024, "(program (rule BEGIN (block)) (rule END (block)))"},
      {"function f(a) { return a }\n{ print f($1) }", dlPosix2024,
       "(program (func f (a) (block (return a))) (rule always (block (print (call:f ($ 1))))))"},
      // dorrik family: a call or assignment alone runs once at start-up...
      {"setup_things()", dlDorrik, "(program (rule BEGIN (block (call:setup_things))))"},
      {"limit = 10", dlDorrikin, "(program (rule BEGIN (block (= limit 10))))"},
      // ...but elsewhere it is a pattern, and a comparison always is.
      {"setup_things()", dlCommon2024, "(program (rule (call:setup_things) default))"},
      {"x > 1", dlDorrik, "(program (rule (> x 1) default))"},
      {"when x { function f() { } }\nelif y { }\nelse { BEGIN { } }", dlDorrik,
       "(program (compile-if (branch x (func f () (block))) (branch y) (branch nil "
       "(rule BEGIN (block)))))"},
      {"when x { }\n/a/", dlDorrik, "(program (compile-if (branch x)) (rule /a/ default))"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.src, c.dialect), c.dump) << c.src;
}

TEST(ParseProgram, StartupRulesAreNotExplicitBegin) {
  ParseResult r = parseSource("go()", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const Node& rule = *r.program->items().back();
  EXPECT_FALSE(rule.rulePattern()->patBeginExplicit());
  EXPECT_EQ(rule.line, 1);
  EXPECT_EQ(rule.col, 1);
}

TEST(ParseProgram, TopLevelErrors) {
  const Case cases[] = {
      {":>else", dlDorrik,
       "parse error: :>else without matching :>if at line 1, column 1 (found tkDirectiveElse)"},
      {":>end", dlDorrik,
       "parse error: :>end without matching :>if at line 1, column 1 (found tkDirectiveEnd)"},
      {":>assert x", dlDorrik,
       "parse error: :>assert is a runtime statement and is not valid at top level at line 1, "
       "column 1 (found tkDirectiveAssert)"},
      {":>cmd foo", dlCommon2024,
       "parse error: :>cmd has been removed; use procedural macros (macro <name>(...) / fn) "
       "instead at line 1, column 1 (found tkDirectiveCmd)"},
      {"x: int = 5", dlPosix2024,
       "parse error: type annotations are not valid in the posix dialect at line 1, column 1"},
      {"let x = 1", dlPosix2024,
       "parse error: 'let' is not valid in the posix dialect at line 1, column 1"},
      {"namespace foo { }", dlPosix2024,
       "parse error: 'namespace' blocks are not valid in the posix dialect at line 1, column 1"},
      {"namespace foo { }", dlCommon2024, "(program)"},
      {"when x", dlDorrik, "parse error: expected '{' at line 1, column 7 (found tkEof)"},
      {"when x { ", dlDorrik, "parse error: expected '}' at line 1, column 10 (found tkEof)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.src, c.dialect), c.dump) << c.src;
}

TEST(ParseProgram, UseAliasAndTestWordsStayNamesOutsideTheirShapes) {
  // Without those shapes the same words are ordinary names.
  EXPECT_EQ(dumpOf("use = 1", dlDorrik), "(program (rule BEGIN (block (= use 1))))");
  EXPECT_EQ(dumpOf("test", dlDorrikin), "(program (rule test default))");
}

TEST(ParseProgram, InitialisedTopLevelLetBecomesAStartupRule) {
  NodeList items;
  NodeRef frozen = newDeclaration(nkLet, "x", newNumber(5, "5", 1, 10), 1, 1,
                                  newTypeExpr("int", {}, 1, 4), false, true, true);
  lowerTopLevelDeclaration(frozen, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(dumpAst(items[0]), "(rule BEGIN (block (= x 5) (freeze x)))");
  EXPECT_FALSE(items[0]->rulePattern()->patBeginExplicit());
  const Node& assign = *items[0]->ruleAction()->blkStmts()[0]->esExpr();
  EXPECT_TRUE(assign.asgnFinalDecl());
  ASSERT_TRUE(assign.asgnDeclType());
  EXPECT_EQ(assign.asgnDeclType()->name, "int");

  lowerTopLevelDeclaration(newDeclaration(nkLet, "y", nullptr, 2, 1), items);
  lowerTopLevelDeclaration(newDeclaration(nkLocal, "z", newNumber(1, "1", 3, 9), 3, 1), items);
  EXPECT_EQ(items.size(), 1u);  // no initializer, or not a let: nothing to run
}

TEST(ParseProgram, CoroutineStackGrantsFillOnlyUnsizedCoopHatches) {
  NodeRef granted = newHatch("ns", 1, 1, {}, false, "coop", 0);
  NodeRef sized = newHatch("ns", 1, 1, {}, false, "coop", 4);
  NodeRef fn = newHatch("ns", 1, 1, {}, true, "coop", 0);
  NodeRef thread = newHatch("ns", 1, 1, {}, false, "thread", 0);
  NodeRef other = newHatch("other", 1, 1, {}, false, "coop", 0);
  NodeList stmts;
  for (const NodeRef& h : {granted, sized, fn, thread, other}) stmts.push_back(newExprStmt(h));
  NodeList items{newRule(newPatBegin(1, 1, true), newBlock(stmts, 1, 1), 1, 1)};
  applyCoopStackGrants(items, {{"ns", 8}});
  EXPECT_EQ(granted->hatchStackMiB(), 8);
  EXPECT_EQ(sized->hatchStackMiB(), 4);
  EXPECT_EQ(fn->hatchStackMiB(), 0);
  EXPECT_EQ(thread->hatchStackMiB(), 0);
  EXPECT_EQ(other->hatchStackMiB(), 0);
}

TEST(ParseEntry, ResultsCarryPrefixedMessages) {
  ParseResult ok = parseSource("BEGIN { }", dlCommon2024, ".", false, "", false);
  EXPECT_TRUE(ok.ok);
  ASSERT_TRUE(ok.program);
  EXPECT_EQ(ok.program->kind(), nkProgram);
  EXPECT_TRUE(ok.message.empty());

  ParseResult lex = parseSource("BEGIN { x = \"abc }", dlCommon2024, ".", false, "", false);
  EXPECT_FALSE(lex.ok);
  EXPECT_FALSE(lex.program);
  EXPECT_EQ(lex.message.rfind("lex error: ", 0), 0u) << lex.message;
  EXPECT_NE(lex.message.find(" at line 1, column "), std::string::npos) << lex.message;

  ParseResult syn = parseSource("BEGIN { ( }", dlCommon2024, ".", false, "", false);
  EXPECT_FALSE(syn.ok);
  EXPECT_EQ(syn.message.rfind("parse error: ", 0), 0u) << syn.message;

  resetParseResult(ok);
  EXPECT_FALSE(ok.ok);
  EXPECT_FALSE(ok.program);
  EXPECT_TRUE(ok.message.empty());
}

TEST(ParseEntry, RaisingVariantPropagatesBareMessages) {
  try {
    parseSourceRaising("BEGIN { x = \"abc }", dlCommon2024, ".", false, "", false);
    FAIL() << "no error";
  } catch (const LexError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("lex error", 0), std::string::npos);
  }
  try {
    parseSourceRaising("BEGIN", dlCommon2024, ".", false, "", false);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(),
                 "BEGIN/END and signal handlers require an action block at line 1, column 6 "
                 "(found tkEof)");
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(e.col, 6);
  }
  NodeRef prog = parseSourceRaising("END { }", dlCommon2024, ".", false, "", false);
  EXPECT_EQ(dumpAst(prog), "(program (rule END (block)))");
}

TEST(ParseEntry, SnippetBlocks) {
  NodeRef b = parseSnippetBlock("x = 1", dlCommon2024);
  ASSERT_EQ(b->kind(), nkBlock);
  ASSERT_EQ(b->blkStmts().size(), 1u);
  EXPECT_EQ(b->blkStmts()[0]->line, 2);
  EXPECT_TRUE(b->blkStmts()[0]->srcFile.empty());

  // Text after a stray closing brace is not looked at.
  b = parseSnippetBlock("x = 1\n}\ny = (", dlCommon2024);
  EXPECT_EQ(dumpAst(b), "(block (= x 1))");

  EXPECT_THROW(parseSnippetBlock("x = (", dlCommon2024), ParseError);
}

TEST(ParseProgram, EveryNodeTakesTheSourceFileName) {
  ParseResult r = parseSource("function f(a) { return a + 1 }\nNR > 1 { print f($1) > \"o\" }",
                              dlCommon2024, ".", false, "a.awk", false);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.program->srcFile, "a.awk");
  std::vector<Node*> work;
  for (const NodeRef& item : r.program->items()) work.push_back(item.get());
  std::size_t seen = 0;
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    ++seen;
    EXPECT_EQ(n->srcFile, "a.awk") << nodeKindName(n->kind());
    forEachChild(n, [&](Node* c) { work.push_back(c); });
  }
  EXPECT_GT(seen, 10u);
}

TEST(ParseProgram, DeepConcatenationChainParsesAndStamps) {
  std::string src = "BEGIN { x = a";
  for (int i = 0; i < 200000; ++i) src += " a";
  src += " }";
  ParseResult r = parseSource(src, dlCommon2024, ".", false, "deep.awk", false);
  ASSERT_TRUE(r.ok) << r.message;
}

TEST(ParseProgram, TestRunnerRuleEndsATestRunWithTests) {
  Parser p;
  p.tokens = tokenize("BEGIN { }", dlDorrik, false, "");
  p.dialect = dlDorrik;
  p.testMode = true;
  p.hasTests = true;
  NodeRef prog = parseProgram(p);
  EXPECT_EQ(withoutPredeclared(dumpAst(prog)),
            "(program (rule BEGIN (block)) (rule BEGIN (block (exit (call:tally_run)))))");
  EXPECT_EQ(prog->items().back()->line, 0);
  EXPECT_TRUE(p.shared);
  EXPECT_EQ(currentKind(p), tkEof);

  Parser q;
  q.tokens = tokenize("BEGIN { }", dlDorrik, false, "");
  q.dialect = dlDorrik;
  q.hasTests = true;  // no test run: no runner
  EXPECT_EQ(withoutPredeclared(dumpAst(parseProgram(q))), "(program (rule BEGIN (block)))");
}

TEST(ParseProgram, PredeclaredStructsLeadAndPendingDeclarationsTrail) {
  Parser p;
  // dorrikin: the pre-scan adds no predeclared structs of its own.
  p.tokens = tokenize("BEGIN { }", dlDorrikin, false, "");
  p.dialect = dlDorrikin;
  p.predeclaredNodes.push_back(newStructDef("Some", {"value"}, 0, 0));
  p.pendingDecls.push_back(newStructDef("V", {"a"}, 1, 1));
  EXPECT_EQ(dumpAst(parseProgram(p)), "(program (struct Some) (rule BEGIN (block)) (struct V))");
}

TEST(ParseProgram, CoprocessNamesAreNoticedByNameTokensOnly) {
  const struct {
    const char* src;
    bool uses;
  } cases[] = {
      {"BEGIN { dk_coprocess_read(h) }", true},
      {"BEGIN { x = dk_pipe_safe_now }", true},
      {"BEGIN { my_dk_coprocess_x = 1 }", false},
      {"BEGIN { print \"dk_coprocess_read\" }", false},
  };
  for (const auto& c : cases) {
    Parser p;
    p.tokens = tokenize(c.src, dlCommon2024, false, "");
    parseProgram(p);
    EXPECT_EQ(p.shared->usesCoprocess, c.uses) << c.src;
  }
}

TEST(ParseEntry, DefaultAssuranceSeedsNewParses) {
  setDefaultAssurance(AssuranceSetting{1, true});
  Parser p;
  p.tokens = tokenize("", dlCommon2024, false, "");
  parseProgram(p);
  EXPECT_EQ(p.shared->assurance.profile, 1);
  EXPECT_TRUE(p.shared->assurance.strict);
  setDefaultAssurance(AssuranceSetting{});
  EXPECT_EQ(defaultAssurance().profile, 0);
}

}  // namespace
}  // namespace ombrix
