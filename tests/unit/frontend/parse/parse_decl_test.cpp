// Declarations, typed declarations, export, register_patterns, select and
// arena blocks, pinned through the dump of small programs and their errors.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

// The dump of the action block of "BEGIN { body }", or the error message.
std::string blockOf(const std::string& body, Dialect d = dlDorrik) {
  ParseResult r = parseSource("BEGIN {\n" + body + "\n}", d, ".", false, "", false);
  if (!r.ok) return r.message;
  return dumpAst(r.program->items().back()->ruleAction());
}

// The first statement of the BEGIN block.
NodeRef firstStmt(const std::string& body, Dialect d = dlDorrik) {
  // A gtest ASSERT needs a function that returns void, so a failed parse is recorded with EXPECT
  // and null is returned.
  ParseResult r = parseSource("BEGIN {\n" + body + "\n}", d, ".", false, "", false);
  EXPECT_TRUE(r.ok) << r.message;
  if (!r.ok) return nullptr;
  return r.program->items().back()->ruleAction()->blkStmts().at(0);
}

struct Case {
  const char* body;
  Dialect dialect;
  const char* expected;  // the dump, or the start of the error message
};

// The rows pin which forms need an initializer: `let x` fails, while `let x: int` gets the zero
// value of its type, 0, or an empty string for `str`. Modifiers follow the keyword, so `frozen let
// x` fails, and a modifier may not repeat. `b: Bytes = f()` turns into two statements, an
// assignment and a freeze, wrapped in a block of their own.
TEST(ParseDecl, FormsDumpOrFail) {
  const Case cases[] = {
      {"let x = 1", dlDorrik, "(block (let x 1))"},
      {"let x: int", dlDorrik, "(block (let x 0))"},
      {"let s: str", dlDorrik, "(block (let s \"\"))"},
      {"let x", dlDorrik, "parse error: let declaration requires an initializer"},
      {"static n: int", dlDorrik, "parse error: static declaration requires an initializer"},
      {"frozen let x = 1", dlDorrik, "parse error: expected identifier after declaration keyword"},
      {"final final x = 1", dlDorrik, "parse error: expected identifier after declaration keyword"},
      {"x: float", dlDorrik, "(block (let x 0))"},
      {"x: int = 3", dlDorrik, "(block (= x 3))"},
      {"b: Bytes = f()", dlDorrik, "(block (block (= b (call:f)) (freeze b)))"},
      {"x: int = ", dlDorrik, "parse error: unexpected token; expected an expression"},
      {"x: int = 3", dlPosix2024, "parse error: type annotations are not valid in the posix"},
      {"let a = 1, b = 2", dlDorrik, "parse error: expected statement terminator"},
      {"let x = 1", dlCommon2024, "(block (let x 1))"},
      {"export 5", dlDorrik,
       "parse error: `export` must be followed by a variable name, `let`, or `function`"},
      {"register_patterns(42)", dlDorrik,
       "parse error: expected namespace identifier or string literal in register_patterns"},
      {"select {}", dlDorrik, "parse error: select must have at least one guard"},
      {"select { recv(ch): {} }", dlDorrik,
       "parse error: recv guard requires 'as NAME' to bind the received message"},
      {"select { default: {}\n default: {} }", dlDorrik,
       "parse error: select: at most one 'default' guard is allowed"},
      {"select { x }", dlDorrik,
       "parse error: select guard must be recv(ch) as NAME, send(ch, expr), or default"},
  };
  // Expected texts are prefixes, so error rows stop before the position, but a row with a complete
  // dump still fixes the tree.
  for (const Case& c : cases) {
    const std::string got = blockOf(c.body, c.dialect);
    EXPECT_TRUE(got.starts_with(c.expected)) << c.body << "\n  got: " << got;
  }
}

// Inside a function only the failure is checked. In the action the whole message is pinned, and
// its column 9 is where the name `x` starts.
TEST(ParseDecl, PosixRejectsTypeAnnotationAtTheColon) {
  ParseResult r = parseSource("function f() { local x: int }", dlPosix2018, ".", false, "", false);
  EXPECT_FALSE(r.ok);
  r = parseSource("BEGIN { x: int }", dlPosix2018, ".", false, "", false);
  EXPECT_EQ(r.message,
            "parse error: type annotations are not valid in the posix dialect at line 1, column 9");
}

// A typed `let` without a value is marked as zero-defaulted, which tells it apart from a written
// `= 0`. The modifiers work both after `let` and without it, and both spellings give an nkLet node
// with the same two flags.
TEST(ParseDecl, ZeroDefaultAndFlags) {
  NodeRef d = firstStmt("let x: int");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind(), nkLet);
  EXPECT_TRUE(d->declZeroDefaulted());
  d = firstStmt("let final frozen x = 1");
  EXPECT_TRUE(d->declFinal());
  EXPECT_TRUE(d->declFrozen());
  d = firstStmt("final frozen x = 1");
  EXPECT_EQ(d->kind(), nkLet);
  EXPECT_TRUE(d->declFinal());
  EXPECT_TRUE(d->declFrozen());
}

// One `local` with several names becomes a block with one nkLocal per name, in source order.
// Unlike a typed `let`, the plain `b` gets no initializer at all, and the type belongs to `c`
// alone.
TEST(ParseDecl, LocalListIsABlockOfLocals) {
  ParseResult r =
      parseSource("function f() { local a = 1, b, c: str }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const NodeRef& body = r.program->items().back()->fnBody();
  const NodeRef& list = body->blkStmts().at(0);
  ASSERT_EQ(list->kind(), nkBlock);
  ASSERT_EQ(list->blkStmts().size(), 3u);
  for (const NodeRef& s : list->blkStmts()) EXPECT_EQ(s->kind(), nkLocal);
  EXPECT_FALSE(list->blkStmts()[1]->declInit());
  EXPECT_EQ(list->blkStmts()[2]->declType()->name, "str");
}

// Both spellings are stored under the type name `bytes`. The capital letter survives only as the
// frozen flag, so code that reads the type name cannot tell the two apart.
TEST(ParseDecl, BytesTypesFreeze) {
  NodeRef d = firstStmt("let b: Bytes = f()");
  EXPECT_EQ(d->declType()->name, "bytes");
  EXPECT_TRUE(d->declFrozen());
  d = firstStmt("let b: bytes = f()");
  EXPECT_EQ(d->declType()->name, "bytes");
  EXPECT_FALSE(d->declFrozen());
}

// In a body, `name: Type = init` is an assignment that declares the type,
// which the scope checker reads (a `bytes` name indexed as a scalar).
TEST(ParseDecl, TypedAssignmentInsideBodies) {
  NodeRef s = firstStmt("b: bytes = bytes(\"abc\")");
  ASSERT_EQ(s->kind(), nkExprStmt);
  const NodeRef& a = s->esExpr();
  ASSERT_EQ(a->kind(), nkAssign);
  ASSERT_TRUE(a->asgnDeclType());
  EXPECT_EQ(a->asgnDeclType()->name, "bytes");
  // The typed assignment carries a type, but it is not a final declaration.
  EXPECT_FALSE(a->asgnFinalDecl());
  EXPECT_EQ(a->asgnTarget()->varName(), "b");
  EXPECT_EQ(a->line, 2);

  // The same rule holds in a function body, where the declared type `i32` is kept on the
  // assignment next to an initializer of 3.9.
  ParseResult r =
      parseSource("function f() { n: i32 = 3.9\n return n }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const NodeRef& body = r.program->items().back()->fnBody();
  EXPECT_EQ(body->blkStmts()[0]->esExpr()->asgnDeclType()->name, "i32");

  // The capitalised type adds a freeze after the assignment. The order matters: `b` must have
  // received its value before it is frozen.
  NodeRef frozen = firstStmt("b: Bytes = f()");
  ASSERT_EQ(frozen->kind(), nkBlock);
  EXPECT_EQ(frozen->blkStmts()[0]->esExpr()->asgnDeclType()->name, "bytes");
  EXPECT_EQ(frozen->blkStmts()[1]->kind(), nkFreeze);
  // Without `=` the typed declaration stays a zero-initialised let.
  EXPECT_EQ(firstStmt("x: int")->kind(), nkLet);
}

// The parser is driven by hand here because the names it collects live on the Parser, not in the
// parse result. Four declarations give five names, since `local b, c: str` declares two.
// skipSeparators moves past the line break so that the next call starts on a keyword.
TEST(ParseDecl, DeclaredNamesAreRecorded) {
  Parser p;
  p.tokens = tokenize("let a = 1\nlocal b, c: str\nstatic d = 2\nfinal e = 3", dlDorrik, false, "");
  p.dialect = dlDorrik;
  for (int i = 0; i < 4; ++i) {
    parseDeclaration(p);
    skipSeparators(p);
  }
  EXPECT_EQ(p.declaredNames, (ParserNameSet{"a", "b", "c", "d", "e"}));
  EXPECT_TRUE(p.lambdaTable.empty());
}

// A declared variable shadows a namespace and `builtins` for the rest of
// the source: `ns.f(1)` becomes method-call sugar on the variable.
TEST(ParseDecl, DeclaredNamesShadowNamespaces) {
  ParseResult r = parseSource(
      "namespace ns { function f(a) { return a } }\n"
      "BEGIN { print ns.f(1); let ns = 2; print ns.f(1); local builtins; print builtins.x }",
      dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const NodeList& stmts = r.program->items().back()->ruleAction()->blkStmts();
  ASSERT_EQ(stmts.size(), 5u);
  // Before `let ns` the name still means the namespace, so the call keeps its path.
  EXPECT_EQ(stmts[0]->prArgs()[0]->nsPath(), StrList{"ns"});
  const NodeRef& sugar = stmts[2]->prArgs()[0];
  // After `let ns` the same text has no namespace path and is flagged as method-call sugar. The
  // change applies from the declaration onwards, so statement 0 is unaffected.
  EXPECT_TRUE(sugar->nsPath().empty());
  EXPECT_TRUE(sugar->callFromMethodSugar());
  EXPECT_EQ(dumpAst(stmts[4]), "(print (. builtins x))");
}

// The initializer of an export is stored as an expression statement even when the source says
// `let`. An export of a bare name has a null initializer, so callers must test for it.
TEST(ParseDecl, ExportForms) {
  NodeRef e = firstStmt("export let total = 0");
  ASSERT_EQ(e->kind(), nkExport);
  EXPECT_EQ(e->exName(), "total");
  ASSERT_TRUE(e->exInit());
  EXPECT_EQ(e->exInit()->kind(), nkExprStmt);
  e = firstStmt("export count");
  EXPECT_EQ(e->exName(), "count");
  EXPECT_FALSE(e->exInit());
}

// The kind of argument decides the meaning: a string literal names a file, and a bare identifier
// names a namespace. Both land in the same target field, so regIsFile has to be read with it.
TEST(ParseDecl, RegisterPatternsTargets) {
  NodeRef r = firstStmt("register_patterns(\"rules.drk\")");
  ASSERT_EQ(r->kind(), nkRegisterPatterns);
  EXPECT_TRUE(r->regIsFile());
  EXPECT_EQ(r->regTarget(), "rules.drk");
  r = firstStmt("register_patterns(ns)");
  EXPECT_FALSE(r->regIsFile());
  EXPECT_EQ(r->regTarget(), "ns");
}

// Guards stay in source order. Which fields are filled depends on the kind: a recv guard has a
// bound name, a send guard has a value, and a default guard has no channel.
TEST(ParseDecl, SelectGuardsInOrder) {
  NodeRef s =
      firstStmt("select {\n recv(ch) as msg: { print msg }\n send(ch, 1): {}\n default: {}\n}");
  ASSERT_EQ(s->kind(), nkSelect);
  ASSERT_EQ(s->selGuards().size(), 3u);
  EXPECT_EQ(s->selGuards()[0].sgKind, sgkRecv);
  EXPECT_EQ(s->selGuards()[0].sgBind, "msg");
  EXPECT_EQ(s->selGuards()[1].sgKind, sgkSend);
  EXPECT_TRUE(s->selGuards()[1].sgValue);
  EXPECT_EQ(s->selGuards()[2].sgKind, sgkDefault);
  EXPECT_FALSE(s->selGuards()[2].sgChan);
}

// An arena is an ordinary block node with a flag, positioned at the word `with`.
TEST(ParseDecl, ArenaBlock) {
  NodeRef b = firstStmt("with arena { x = 1 }");
  ASSERT_EQ(b->kind(), nkBlock);
  EXPECT_TRUE(b->blkArena());
  EXPECT_EQ(b->col, 1);
}

// At top level a typed declaration with a value becomes a BEGIN rule holding the assignment.
// Without a value it succeeds but adds no item. The exact item counts work because dlCommon2024
// adds no structs of its own.
TEST(ParseDecl, TopLevelTypedDeclarationWithInitializer) {
  ParseResult r = parseSource("x: int = 5\n", dlCommon2024, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.program->items().size(), 1u);
  EXPECT_EQ(dumpAst(r.program->items()[0]), "(rule BEGIN (block (= x 5)))");
  r = parseSource("y: int\n", dlCommon2024, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.program->items().empty());
}

// The range test is rewritten while parsing into `x >= 1 && x <= 10`, so no range node is left and
// the tested operand appears twice in the tree.
TEST(ParseDecl, InRangeIsTwoComparisons) {
  ParseResult r = parseSource("BEGIN { y = x in 1..10 }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(dumpAst(r.program->items().back()->ruleAction()),
            "(block (= y (&& (>= x 1) (<= x 10))))");
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// In these rows the third argument counts from the end, with 1 naming the last character kept. For
// the five characters of a quoted abc, 1 and 2 keep indexes 1 to 3, which strips the quotes. When
// the start lies past that last character, as with `ab`, 1 and 2, the result is empty.
TEST(ParseDecl, SliceStr) {
  EXPECT_EQ(sliceStr("\"abc\"", 1, 2), "abc");
  EXPECT_EQ(sliceStr("abc", 0, 1), "abc");
  EXPECT_EQ(sliceStr("ab", 1, 2), "");
  EXPECT_EQ(sliceStr("", 0, 1), "");
}

// The zero value depends on the dialect as well as the type: `bytes` is an empty string under
// dlDorrik but 0 under dlCommon2024. Struct and list types fall back to 0, and so does a null
// type.
TEST(ParseDecl, ZeroValues) {
  Parser dorrik;
  dorrik.dialect = dlDorrik;
  Parser kelso;
  kelso.dialect = dlCommon2024;
  const TypeExprRef str = newTypeExpr("str", {}, 1, 1);
  const TypeExprRef bytes = newTypeExpr("bytes", {}, 1, 1);
  const TypeExprRef point = newTypeExpr("Point", {}, 1, 1);
  const TypeExprRef listOfStr = newTypeExpr("List", {str}, 1, 1);
  EXPECT_EQ(dumpAst(zeroValueForType(str.get(), 1, 1, kelso)), "\"\"");
  EXPECT_EQ(dumpAst(zeroValueForType(bytes.get(), 1, 1, dorrik)), "\"\"");
  EXPECT_EQ(dumpAst(zeroValueForType(bytes.get(), 1, 1, kelso)), "0");
  EXPECT_EQ(dumpAst(zeroValueForType(point.get(), 1, 1, dorrik)), "0");
  EXPECT_EQ(dumpAst(zeroValueForType(listOfStr.get(), 1, 1, dorrik)), "0");
  EXPECT_EQ(dumpAst(zeroValueForType(nullptr, 1, 1, dorrik)), "0");
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(ParseDecl, TopLevelExportAndFrozenLetRunAtStartup) {
  ParseResult r = parseSource("export x = 1\nlet frozen y = 2\nregister_patterns(ns)\n", dlDorrik,
                              ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const NodeList& items = r.program->items();
  // The items are counted from the end because dlDorrik puts its own structs first. The check must
  // come before the subtraction, since `n - 3` on an unsigned size would wrap for a shorter list.
  ASSERT_GE(items.size(), 3u);
  const std::size_t n = items.size();
  // The export and the frozen `let` are each wrapped in a BEGIN rule of their own, the latter as
  // an assignment followed by a freeze. register_patterns stays a bare item.
  EXPECT_EQ(dumpAst(items[n - 3]), "(rule BEGIN (block (export x (= x 1))))");
  EXPECT_EQ(dumpAst(items[n - 2]), "(rule BEGIN (block (= y 2) (freeze y)))");
  EXPECT_EQ(items[n - 1]->kind(), nkRegisterPatterns);
}

}  // namespace
}  // namespace ombrix
