// The case statement: arm patterns, the arm-start lookahead, the checks on
// fallthrough and default, exhaustiveness, and the lowered blocks.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

ParseResult parseDorrik(const std::string& src) {
  return parseSource(src, dlDorrik, ".", false, "", false);
}

std::string blockOf(const std::string& body) {
  ParseResult r = parseDorrik("BEGIN {\n" + body + "\n}");
  if (!r.ok) return r.message;
  return dumpAst(r.program->items().back()->ruleAction());
}

// A parser over `src` (dorrik), pre-scanned, cursor at the first token.
Parser parserOver(const std::string& src) {
  Parser p;
  p.tokens = tokenize(src, dlDorrik, false, "");
  p.dialect = dlDorrik;
  // Type declarations are collected before parsing starts, so the parser returned here is in a
  // state where pattern parsing can be called directly.
  prescanTypeDecls(p);
  return p;
}

TEST(CaseArmPattern, PatternForms) {
  // Shared by the blocks that contain no default label. The default test uses a flag of its own,
  // since parsing a default sets it and would affect the blocks after it.
  bool seen = false;
  {
    Parser p = parserOver("1, 2, 3");
    CaseArmPattern a;
    parseCaseArmPattern(p, a, seen);
    EXPECT_EQ(a.values.size(), 3u);
  }
  {
    Parser p = parserOver("1..<5");
    CaseArmPattern a;
    parseCaseArmPattern(p, a, seen);
    EXPECT_TRUE(a.isRange);
    // "..<" leaves the upper bound out, so 1..<5 covers values from 1 up to but not including 5.
    EXPECT_TRUE(a.rangeHalfOpen);
  }
  {
    Parser p = parserOver(": Point p");
    CaseArmPattern a;
    parseCaseArmPattern(p, a, seen);
    EXPECT_TRUE(a.isTypeGuard);
    EXPECT_EQ(a.guardTypeName, "Point");
    EXPECT_EQ(a.guardBinding, "p");
  }
  {
    Parser p = parserOver("Some(v)");
    CaseArmPattern a;
    parseCaseArmPattern(p, a, seen);
    EXPECT_TRUE(a.isVariant);
    ASSERT_EQ(a.variantBindings.size(), 1u);
    EXPECT_EQ(a.variantBindings[0], "v");
  }
  {
    Parser p = parserOver("{x: 1, y}");
    CaseArmPattern a;
    parseCaseArmPattern(p, a, seen);
    EXPECT_TRUE(a.isStructPattern);
    ASSERT_EQ(a.structFieldPatterns.size(), 2u);
    // The second member is set when the field carries a sub-pattern, as in x: 1, and null when the
    // field is only named, as with y.
    EXPECT_TRUE(a.structFieldPatterns[0].second);
    EXPECT_FALSE(a.structFieldPatterns[1].second);
  }
  {
    Parser p = parserOver("default default");
    CaseArmPattern a, b;
    bool sawDefault = false;
    parseCaseArmPattern(p, a, sawDefault);
    EXPECT_TRUE(a.isDefault);
    // The flag set by the first default is what makes the second one throw, so a caller must pass
    // the same flag to every arm of one case.
    EXPECT_THROW(parseCaseArmPattern(p, b, sawDefault), ParseError);
  }
  {
    Parser p = parserOver(": 5");
    CaseArmPattern a;
    // A leading colon opens a type guard, which needs a type name, so a number there is an error.
    EXPECT_THROW(parseCaseArmPattern(p, a, seen), ParseError);
  }
}

// The parser must tell a new arm from another statement of the current body. The lookahead wants a
// pattern, with an optional list and guard, that ends in a colon: {a: 1}: is a label while { print
// } is a block, and "+ :" fails because no pattern precedes the colon.
TEST(CaseArmPattern, ArmStartLookahead) {
  struct Row {
    const char* src;
    bool start;
  } rows[] = {
      {"x, y if x > 0: print", true},
      {"x = 1", false},
      {"{ print }", false},
      {"+ :", false},
      {"default:", true},
      {"{a: 1}:", true},
      {"3:", true},
      {"1..5:", true},
  };
  for (const Row& r : rows) {
    Parser p = parserOver(r.src);
    EXPECT_EQ(atCaseArmStart(p), r.start) << r.src;
    // The lookahead must not consume tokens, since the same tokens are then parsed as either a
    // label or a statement.
    EXPECT_EQ(p.pos, 0) << r.src;
  }
}

// The subject is evaluated once into the value temporary. Each arm becomes two ifs: one sets hit
// when its values match, the other runs the body and sets done. With x = 2 the first arm matches
// its second value, a() runs, and done stops the arm for 3. Keeping hit and done apart means a
// body that left done at 0 would let the next body run without its own test.
TEST(CaseStmt, LowersValueArms) {
  EXPECT_EQ(blockOf("case x {\n1, 2: a()\n3: b()\n}"),
            "(block (block (= __ombrix_case_value_1 x) (= __ombrix_case_hit_2 0) "
            "(= __ombrix_case_done_3 0) (block "
            "(if (&& (&& (! __ombrix_case_done_3) (! __ombrix_case_hit_2)) "
            "(|| (== __ombrix_case_value_1 1) (== __ombrix_case_value_1 2))) "
            "(block (= __ombrix_case_hit_2 1))) "
            "(if (&& __ombrix_case_hit_2 (! __ombrix_case_done_3)) "
            "(block (call:a) (= __ombrix_case_done_3 1))) "
            "(if (&& (&& (! __ombrix_case_done_3) (! __ombrix_case_hit_2)) "
            "(== __ombrix_case_value_1 3)) (block (= __ombrix_case_hit_2 1))) "
            "(if (&& __ombrix_case_hit_2 (! __ombrix_case_done_3)) "
            "(block (call:b) (= __ombrix_case_done_3 1))))))");
}

TEST(CaseStmt, WarnsWithoutDefault) {
  ParseResult r = parseDorrik("BEGIN {\ncase x { 1, 2: a()\n3: b() }\n}");
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.program->compileWarnings().size(), 1u);
  EXPECT_EQ(r.program->compileWarnings()[0].msg, "case statement has no default");
  EXPECT_EQ(r.program->compileWarnings()[0].line, 2);
  EXPECT_EQ(r.program->compileWarnings()[0].col, 1);
  r = parseDorrik("BEGIN {\ncase x { 1: a()\ndefault: b() }\n}");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.program->compileWarnings().empty());
}

TEST(CaseStmt, Errors) {
  struct Row {
    const char* body;
    const char* message;
  } rows[] = {
      {"case x { 1: a()\n2: b(); fallthrough }",
       "parse error: 'fallthrough' cannot appear on the last case arm - there is no following "
       "arm to fall into at line 3, column 9"},
      {"case x { 1..3: a(); fallthrough\n4: b() }",
       "parse error: 'fallthrough' is only valid in a plain-value case; pattern, range, and "
       "type-guard arms are already first-match (exclusive)"},
      {"case x { 1: fallthrough b()\n2: c() }",
       "parse error: 'fallthrough' must be the last statement of a case arm"},
      {"case x { 1: print \"a\" 2: b() }",
       "parse error: expected statement terminator or next case label"},
      {"case x 1: a() }", "parse error: expected '{' after case expression"},
      {"case x { 1 a() }", "parse error: expected ':' after case label"},
      {"case x { default: a()\ndefault: b() }",
       "parse error: duplicate default label in case statement"},
      {"if (x) fallthrough",
       "parse error: 'fallthrough' is only valid as the last statement of a plain-value case arm"},
  };
  for (const Row& r : rows) {
    const std::string got = blockOf(r.body);
    EXPECT_TRUE(got.starts_with(r.message)) << r.body << "\n  got: " << got;
  }
}

// `{}` (the empty struct pattern, which matches any value) may label any
// arm, not only the first; in an arm body an empty block stays a statement.
TEST(CaseStmt, EmptyStructPatternLabelsLaterArms) {
  // The suffix is 2 because a case with only pattern arms has no hit flag, so done directly
  // follows the value temporary. The constant 1 is the test of an arm that accepts any value.
  const std::string armTest = "(if (! __ombrix_case_done_2) (if 1 (block ";
  struct Row {
    const char* body;
    int emptyArms;  // arms whose test is the constant 1
  } rows[] = {
      {"case p {\n{x: 1}: a()\n{}: b()\n}", 1},
      {"case p {\n{x: 1}:\n  a()\n{} if q: b()\n}", 1},
      {"case p {\n{}: a()\n{\n}: b()\n}", 2},
      {"case p {\n{x: 1}: {}\n{}: b()\n}", 1},
  };
  for (const Row& r : rows) {
    const std::string got = blockOf(r.body);
    int found = 0;
    // Each search resumes one character past the last match, so nested occurrences are counted
    // too. Arms are nested inside one another's blocks or follow them, and both must be found.
    for (size_t at = got.find(armTest); at != std::string::npos; at = got.find(armTest, at + 1))
      ++found;
    EXPECT_EQ(found, r.emptyArms) << r.body << "\n  got: " << got;
  }
  // An empty block followed by a statement is still a block in the body.
  const std::string body = blockOf("case p {\n{x: 1}: {}\n  b()\n}");
  // Here {} is not followed by a colon, so it stays an empty block, and b() belongs to the same
  // arm, ahead of the assignment that marks the case done.
  EXPECT_NE(body.find("(block (block) (call:b) (= __ombrix_case_done_2 1))"), std::string::npos)
      << body;
}

TEST(CaseStmt, ExhaustivenessNamesMissingVariants) {
  const std::string decl = "enum Shape { Circle(r), Square(s), Dot }\n";
  ParseResult r = parseDorrik(decl + "BEGIN { case v { Circle(r): a() } }");
  ASSERT_TRUE(r.ok) << r.message;
  const std::string dump = dumpAst(r.program);
  // The node lists the variants without an arm in declaration order. Circle is handled, which
  // leaves Square and Dot.
  EXPECT_NE(dump.find("(type-exhaustive Shape missing:Square,Dot)"), std::string::npos) << dump;
  r = parseDorrik(decl + "BEGIN { case v { Circle(r): a()\ndefault: b() } }");
  ASSERT_TRUE(r.ok) << r.message;
  // A default arm covers the rest, so no exhaustiveness node is added at all.
  EXPECT_EQ(dumpAst(r.program).find("exhaust"), std::string::npos);
}

// P has two fields, so a and b are bound by position. The surplus name c gets no binding and
// causes no parse error.
TEST(CaseStmt, VariantBindingsStopAtTheFieldCount) {
  ParseResult r =
      parseDorrik("struct P { x: int, y: int }\nBEGIN { case v { 1: z()\nP(a, b, c): q() } }");
  ASSERT_TRUE(r.ok) << r.message;
  const std::string dump = dumpAst(r.program->items().back()->ruleAction());
  EXPECT_NE(dump.find("(let a"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(let b"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("(let c"), std::string::npos) << dump;
  EXPECT_NE(dump.find("StructType"), std::string::npos) << dump;
}

TEST(CaseStmt, TypeGuardComparesCanonicalName) {
  const std::string dump = blockOf("case v { : string s: a(s)\ndefault: b() }");
  // The guard is written as string but the comparison uses "str", so an alias has to be mapped
  // before the test is generated.
  EXPECT_NE(dump.find("\"str\""), std::string::npos) << dump;
  // The guard's name is bound from the saved value, so the subject is not evaluated a second time.
  EXPECT_NE(dump.find("(let s __ombrix_case_value_1)"), std::string::npos) << dump;
}

// The program already uses the name ending in 1, so the counter moves on to 2. Reusing it would
// let the case overwrite a variable of the program.
TEST(CaseStmt, HiddenNamesSkipNamesTheSourceUses) {
  const std::string dump = blockOf("__ombrix_case_value_1 = 1\ncase x { default: a() }");
  EXPECT_NE(dump.find("(= __ombrix_case_value_2 x)"), std::string::npos) << dump;
}

// As globals these temporaries would be shared by all active calls, so a recursive call made from
// an arm would overwrite the value and flags of its caller.
TEST(CaseStmt, TemporariesAreLocalInsideFunctions) {
  ParseResult r = parseDorrik("function f(n) { case n { 1: a()\ndefault: b() } }");
  ASSERT_TRUE(r.ok) << r.message;
  const std::string dump = dumpAst(r.program->items().back()->fnBody());
  EXPECT_NE(dump.find("(local __ombrix_case_value_1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(local __ombrix_case_hit_2"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(local __ombrix_case_done_3"), std::string::npos) << dump;
  // Outside a function they stay plain globals.
  EXPECT_EQ(blockOf("case n { default: b() }").find("local"), std::string::npos);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// Loops need the same protection as case statements, because a call made in the loop body may run
// the same loop again. The key and value form keeps a collection and an index, the single-name
// form an element.
TEST(HiddenLocals, CollectionLoopTemporariesAreLocalInsideFunctions) {
  ParseResult r =
      parseSource("function f(c) { for k, v in c { print k } }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const std::string dump = dumpAst(r.program->items().back()->fnBody());
  // One counter numbers the temporaries whatever their prefix, so the collection gets 1 and the
  // index 5. Adding or reordering a temporary in the lowering shifts these numbers. The count
  // restarts with each parse, which is why the second loop begins at 1 again.
  EXPECT_NE(dump.find("(local __ombrix_for_coll_1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(local __ombrix_for_idx_5"), std::string::npos) << dump;
  r = parseSource("function f(c) { for v in c { print v } }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(dumpAst(r.program->items().back()->fnBody()).find("(local __ombrix_for_elem_1"),
            std::string::npos);
}

}  // namespace
}  // namespace ombrix
