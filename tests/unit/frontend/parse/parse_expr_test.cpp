// The expression grammar through its dumps: precedence and associativity,
// the prefix/postfix/concatenation corner cases of AWK, getline and getval,
// name-led calls and their classification, primaries, and their errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using exprtest::makeParser;

// Supplies the defaults that most rows rely on, dlCommon2024 and full mode. With fullMode false
// the expression is read as a print argument. The setup callback prepares the Parser before the
// parse, for example by declaring structs or overridden built-ins.
std::string parseExpr(std::string_view src, Dialect d = dlCommon2024, bool fullMode = true,
                      const exprtest::ParserSetup& setup = nullptr) {
  return exprtest::parseExprIn(src, d, fullMode, setup);
}

struct Case {
  const char* src;
  Dialect dialect;
  const char* expected;
};

// Results are compared in full, not by prefix. The dialect is part of the failure text because the
// same source often appears in a table under several dialects with different results.
void runTable(const std::vector<Case>& cases) {
  for (const Case& c : cases)
    EXPECT_EQ(parseExpr(c.src, c.dialect), c.expected) << c.src << " in " << dialectName(c.dialect);
}

// One source repeated under different constants is how the tables pin a dialect gate: `a[1:3]` is
// a slice under D and an error under K and DI.
constexpr Dialect K = dlCommon2024;
constexpr Dialect D = dlDorrik;
constexpr Dialect DI = dlDorrikin;
constexpr Dialect P = dlPosix2024;

// Power binds tighter than a minus on its left but accepts a signed operand on its right, so
// `-2^2` is -(2^2) while `2^-1` is valid. `a -1` subtracts although a space precedes the minus,
// whereas `a !b` and `a $1` concatenate. Concatenation binds looser than `+` and tighter than `<`.
// The match operators bind looser than `==`: `a ~ b == c` matches `a` against the result of the
// comparison.
TEST(ParseExpr, PrecedenceAndAssociativity) {
  runTable({
      {"-2^2", K, "(- (^ 2 2))"},
      {"2^-1", K, "(^ 2 (- 1))"},
      {"2^3^2", K, "(^ 2 (^ 3 2))"},
      {"x = 1 \" \" 2", K, "(= x (concat (concat 1 \" \") 2))"},
      {"a -1", K, "(- a 1)"},
      {"a (b)", K, "(concat a b)"},
      {"a !b", K, "(concat a (! b))"},
      {"a $1", K, "(concat a ($ 1))"},
      {"\"a\" \"b\" \"c\"", K, "(concat (concat \"a\" \"b\") \"c\")"},
      {"1 + 2 \"s\"", K, "(concat (+ 1 2) \"s\")"},
      {"a = b = 1", K, "(= a (= b 1))"},
      {"x += 2", K, "(+= x 2)"},
      {"x ^= 2", K, "(^= x 2)"},
      {"x = y ? 1 : 2", K, "(= x (?: y 1 2))"},
      {"c ? x = 1 : y = 2", K, "(?: c (= x 1) (= y 2))"},
      {"a ? b : c ? d : e", K, "(?: a b (?: c d e))"},
      {"a || b && c", K, "(|| a (&& b c))"},
      {"a && b || c", K, "(|| (&& a b) c)"},
      {"a | b & c", D, "(| a (& b c))"},
      {"1 + 2 * 3 % 4", K, "(+ 1 (% (* 2 3) 4))"},
      {"a - b - c", K, "(- (- a b) c)"},
      {"a < b", K, "(< a b)"},
      {"a != b", K, "(!= a b)"},
      {"a ~ b", K, "(~ a b)"},
      {"a !~ /x+/", K, "(!~ a /x+/)"},
      {"!x ~ y", K, "(~ (! x) y)"},
      {"a ~ b == c", K, "(~ a (== b c))"},
      {"a == b !~ c", K, "(!~ (== a b) c)"},
      {"a ~ b ~ c", K, "(~ (~ a b) c)"},
      {"- - x", K, "(- (- x))"},
      {"!$1", K, "(! ($ 1))"},
      {"-x^2", K, "(- (^ x 2))"},
      {"1 2 < 3", K, "(< (concat 1 2) 3)"},
  });
}

// The token name after the bar is where the parser stopped. Comparisons, equality tests and ranges
// do not chain, so the second operator is left for the caller and is not an error at this level.
// Under K the arrow is not one token: `x -> x` reads as a minus followed by `>` in column 4.
TEST(ParseExpr, OperatorsLeftAtTheCursor) {
  runTable({
      {"a < b < c", K, "(< a b) | tkLt"},
      {"a == b == c", K, "(== a b) | tkEq"},
      {"a + 1 = 2", K, "(+ a 1) | tkAssign"},
      {"1..2..3", D, "(1..2) | tkDotDot"},
      {"x -> x * 2", K,
       "unexpected token; expected an expression at line 1, column 4 (found tkGt)"},
      {"a >> 2", K, "a | tkAppend"},
  });
}

// In this mode `>` and `|` must stay unread, because after a print argument they start a
// redirection. Parentheses lift the restriction, so `(a > b)` compares. The other comparisons
// still work, but `<<`, which is a shift in full mode, is left at its first `<`.
TEST(ParseExpr, PrintArgumentModeStopsAtRedirections) {
  EXPECT_EQ(parseExpr("a > b", K, false), "a | tkGt");
  EXPECT_EQ(parseExpr("a | \"cmd\"", K, false), "a | tkPipe");
  EXPECT_EQ(parseExpr("(a > b)", K, false), "(> a b)");
  EXPECT_EQ(parseExpr("a ~ b", K, false), "(~ a b)");
  EXPECT_EQ(parseExpr("a << 2", D, false), "a | tkLt");
  EXPECT_EQ(parseExpr("a == b > c", K, false), "(== a b) | tkGt");
  EXPECT_EQ(parseExpr("a != b", K, false), "(!= a b)");
  EXPECT_EQ(parseExpr("a < b", K, false), "(< a b)");
  EXPECT_EQ(parseExpr("a <= b", K, false), "(<= a b)");
  EXPECT_EQ(parseExpr("a >= b", K, false), "(>= a b)");
}

// After a parenthesised variable the `++` belongs to the next operand, so `(x)++ y` is x joined
// with `++y`, yet `($1)++` still increments the field. `$` binds tighter than the operators after
// it: `$NF-1` is the last field minus one, and `$i++` increments the field and not `i`. The lvalue
// check runs once the operand has been read, which is why `++f()` reports column 6, past the end.
TEST(ParseExpr, IncrementsAndFields) {
  runTable({
      {"x++ + 1", K, "(+ (post++ x) 1)"},
      {"a[i]--", K, "(post-- (index a i))"},
      {"$1++", K, "(post++ ($ 1))"},
      {"($1)++", K, "(post++ ($ 1))"},
      {"(x)++ y", K, "(concat x (pre++ y))"},
      {"$i++", K, "(post++ ($ i))"},
      {"$NF-1", K, "(- ($ NF) 1)"},
      {"$(i+1)", K, "($ (+ i 1))"},
      {"$i+1", K, "(+ ($ i) 1)"},
      {"++a[i]", K, "(pre++ (index a i))"},
      {"++$2", K, "(pre++ ($ 2))"},
      {"--(x)", K, "(pre-- x)"},
      {"- -x", K, "(- (- x))"},
      {"++f()", K, "prefix '++' requires an lvalue operand at line 1, column 6 (found tkEof)"},
      {"--5", K, "prefix '--' requires an lvalue operand at line 1, column 4 (found tkEof)"},
  });
}

// A parenthesised subscript must not make the element count as a
// parenthesised primary: `a[(i)]++` increments the element.
TEST(ParseExpr, ParenthesisedSubscriptKeepsPostfixIncrement) {
  EXPECT_EQ(parseExpr("a[(i)]++"), "(post++ (index a i))");
  Parser p = makeParser("a[(i)]", K);
  parseExpression(p);
  // The flag read directly: `(i)` is a parenthesised primary, but once the whole element has been
  // parsed it must be false again.
  EXPECT_FALSE(p.lastPrimaryParenthesized);
}

// The left side of `in` is a list of subscripts, so `x in arr` and `(i) in arr` give the same
// shape and `(i, j)` gives two entries. A parenthesised list is valid only before `in`; otherwise
// the comma is the error, as in `(a, b) + 1`. Under D a range on the right becomes two
// comparisons, with `..<` excluding the upper end. DI has no such form and asks for an identifier.
TEST(ParseExpr, InTests) {
  runTable({
      {"x in arr", K, "(in (x) arr)"},
      {"(i, j) in arr", K, "(in (i j) arr)"},
      {"(i) in arr", K, "(in (i) arr)"},
      {"(i, j) in arr && k", K, "(&& (in (i j) arr) k)"},
      {"(a) + 1", K, "(+ a 1)"},
      {"((a)) * 2 in b", K, "(in ((* a 2)) b)"},
      {"x in a in b", K, "(in ((in (x) a)) b)"},
      {"x in a == 0", K, "(== (in (x) a) 0)"},
      {"(i, j) in arr ~ 1", K, "(~ (in (i j) arr) 1)"},
      {"x in 1..10", D, "(&& (>= x 1) (<= x 10))"},
      {"x in 0..<n", D, "(&& (>= x 0) (< x n))"},
      {"x in arr", D, "(in (x) arr)"},
      {"(a, b) + 1", K,
       "expected ')' to close parenthesized expression at line 1, column 3 (found tkComma)"},
      {"x in 1..10", DI, "expected identifier at line 1, column 6 (found NUMBER(1))"},
      {"x in a[1]", D,
       "'in' expects an array name, or a range (lo..hi / lo..<hi) at line 1, column 10 (found "
       "tkEof)"},
  });
}

// Deeply nested parentheses are parsed once each: the grouped-subscript
// reading of `in` must not re-parse them (this would be exponential).
TEST(ParseExpr, DeepParenthesesParseOnce) {
  // With 60 levels, reading each group twice would take about 2^60 steps, so a parser that
  // backtracks here would never finish.
  std::string src(60, '(');
  src += "x";
  src += std::string(60, ')');
  src += " in a";
  EXPECT_EQ(parseExpr(src), "(in (x) a)");
}

TEST(ParseExpr, LongChainsDoNotRecurse) {
  std::string pow = "2";
  std::string neg;
  std::string asg;
  for (int i = 0; i < 20000; ++i) {
    pow += "^2";
    neg += "- ";
  }
  // An assignment chain nests like its parenthesised form: up to the bound.
  for (int i = 0; i < 999; ++i) asg += "a=";
  // The power and minus chains have 20000 links, far beyond the nesting limit of 1000, so they
  // must not count as nesting. The assignment chain does count and stays just below the limit with
  // 999 links. Checking the kind of the root is enough to show that each parse came through.
  Parser p1 = makeParser(pow, K);
  NodeRef e1 = parseExpression(p1);
  EXPECT_EQ(e1->kind(), nkBinary);
  Parser p2 = makeParser(neg + "x", K);
  NodeRef e2 = parseExpression(p2);
  EXPECT_EQ(e2->kind(), nkUnary);
  Parser p3 = makeParser(asg + "1", K);
  NodeRef e3 = parseExpression(p3);
  EXPECT_EQ(e3->kind(), nkAssign);
}

// Hostile nesting ends in an error, not in a stack overflow.
TEST(ParseExpr, NestingIsBounded) {
  // Each input nests through a different construct: groups, the file operand of getline, comptime,
  // the last arm of a conditional, and assignment. Every one of these has to count towards the
  // limit, since a recursive path left out of it would grow the stack with the input.
  const std::string tooDeep = "expression nested too deeply (more than 1000 levels)";
  std::string parens = std::string(50000, '(') + "1" + std::string(50000, ')');
  EXPECT_NE(parseExpr(parens).find(tooDeep), std::string::npos);
  std::string getlines;
  for (int i = 0; i < 50000; ++i) getlines += "getline < ";
  EXPECT_NE(parseExpr(getlines + "f").find(tooDeep), std::string::npos);
  std::string comptimes;
  for (int i = 0; i < 50000; ++i) comptimes += "comptime ";
  EXPECT_NE(parseExpr(comptimes + "x", D).find(tooDeep), std::string::npos);
  std::string arms = "a";
  for (int i = 0; i < 50000; ++i) arms += " ? b : a";
  EXPECT_NE(parseExpr(arms).find(tooDeep), std::string::npos);
  std::string links;
  for (int i = 0; i < 20000; ++i) links += "a = ";
  EXPECT_NE(parseExpr(links + "1").find(tooDeep), std::string::npos);
  // Each link `a = ` is four characters, so this keeps 1001 links, one more than the limit.
  // Together with the 999 links accepted in the previous test it brackets the bound closely.
  EXPECT_NE(parseExpr(links.substr(0, 4 * 1001) + "1").find(tooDeep), std::string::npos);
  // 900 levels are still accepted, and the groups leave no node behind, so the dump is just the
  // number.
  std::string fine = std::string(900, '(') + "1" + std::string(900, ')');
  EXPECT_EQ(parseExpr(fine), "1");
}

// The try-operator lookahead walks nested `?` without recursing.
TEST(ParseExpr, LongRunOfQuestionMarks) {
  // Each `?` is a try: none has a matching `:`, and telling so must not
  // rescan the rest of the run for every `?`.
  std::string src = "r";
  // A rescan to the end for each mark would cost about 200000 * 200000 / 2, or 20 billion steps,
  // so quadratic lookahead shows up as a test that hangs.
  for (int i = 0; i < 200000; ++i) src += "?";
  Parser p = makeParser(src, D);
  NodeRef e = parseExpression(p);
  EXPECT_EQ(e->kind(), nkTry);
  // The whole run must have been consumed; stopping early could still have left a try node at the
  // root.
  EXPECT_TRUE(checkToken(p, tkEof));
  // Nested conditionals must still be told apart from tries: the inner colon pairs with the inner
  // mark, and the outer mark finds the second colon.
  EXPECT_EQ(parseExpr("a ? (b ? c : d) : e", D), "(?: a (?: b c d) e)");
}

// Several forms have no node kind of their own in the dump. Shifts become calls of the lshift and
// rshift built-ins, `true` and `false` become 1 and 0, and the expression body of an arrow lambda
// is wrapped in a block with a return. The two characters of a shift must touch, so `a < < 2` is
// an error. Under D `await` is still usable as a variable when assigned to; under DI it is an
// ordinary name, and `await f()` concatenates.
TEST(ParseExpr, RangesShiftsLambdasAwait) {
  runTable({
      {"1..10", D, "(1..10)"},
      {"0..<n", D, "(0..<n)"},
      {"a << 2", D, "(builtin:lshift a 2)"},
      {"a >> 2", D, "(builtin:rshift a 2)"},
      {"a < < 2", D, "unexpected token; expected an expression at line 1, column 5 (found tkLt)"},
      {"(a, b) -> a + b", D, "(lambda (a, b) (block (return (+ a b))))"},
      {"x -> x * 2", D, "(lambda (x) (block (return (* x 2))))"},
      {"() -> 1", D, "(lambda () (block (return 1)))"},
      {"f = x -> x", D, "(= f (lambda (x) (block (return x))))"},
      {"await f()", D, "(builtin:await (call:f))"},
      {"await = 1", D, "(= await 1)"},
      {"await f()", DI, "(concat await (call:f))"},
      {"true + 1", D, "(+ 1 1)"},
      {"false", D, "0"},
  });
}

// The command side of the pipe takes the whole concatenation, so `"cmd " x | getline` runs the
// joined string. The file operand also takes a concatenation, but it stops before a comparison:
// `getline x < f == 1` compares the result of the read with 1. Slices as targets exist under D
// alone in these rows. getval needs a variable first, and its optional timeout and byte count
// follow in that order.
TEST(ParseExpr, GetlineAndGetval) {
  runTable({
      {"\"cmd\" | getline a[1, 2]", K, "(getline (index a 1 2) pipe< \"cmd\")"},
      {"\"date\" | getline d", K, "(getline d pipe< \"date\")"},
      {"\"cmd\" | getline", K, "(getline pipe< \"cmd\")"},
      {"\"cmd \" x | getline", K, "(getline pipe< (concat \"cmd \" x))"},
      {"\"cmd\" | getline $2", K, "(getline ($ 2) pipe< \"cmd\")"},
      {"getline", K, "(getline)"},
      {"getline x < file", K, "(getline x < file)"},
      {"getline < \"f\"", K, "(getline < \"f\")"},
      {"getline a[1, 2]", K, "(getline (index a 1 2))"},
      {"getline < dir \"/\" name", K, "(getline < (concat (concat dir \"/\") name))"},
      {"getline x < f == 1", K, "(== (getline x < f) 1)"},
      {"getline a[1:3]", D, "(getline (slice a 1 3))"},
      {"getline a[1:3]", K, "expected ']' at line 1, column 12 (found tkColon)"},
      {"getline a[1:3, 4]", D, "expected ']' at line 1, column 14 (found tkComma)"},
      {"getval(x)", K, "(getval x)"},
      {"getval(x, 5, 10)", K, "(getval x timeout=5 nbytes=10)"},
      {"getval(x) < \"f\"", K, "(getval x < \"f\")"},
      {"\"cmd\" | getval(v, 2)", K, "(getval v timeout=2 pipe< \"cmd\")"},
      {"getval()", K,
       "getval requires a variable as its first argument at line 1, column 8 (found tkRParen)"},
      {"getval(5)", K,
       "getval requires a variable as its first argument at line 1, column 8 (found "
       "NUMBER(5))"},
  });
}

// The same spelling may be a built-in or a user call depending on the dialect: `len(s)` maps to
// length under D and stays a call of `len` under K. `length` may stand without parentheses, but
// `substr` may not. Argument counts and named arguments of built-ins are checked after the closing
// parenthesis, so those errors report the token behind the call. A positional argument after a
// named one is refused at the argument itself, and a trailing comma is not accepted in a call.
TEST(ParseExpr, NamesCallsAndBuiltins) {
  runTable({
      {"a", K, "a"},
      {"a[1, 2]", K, "(index a 1 2)"},
      {"a[1:3]", D, "(slice a 1 3)"},
      {"a[1:3]", DI, "expected ']' at line 1, column 4 (found tkColon)"},
      {"a[1:3]", K, "expected ']' at line 1, column 4 (found tkColon)"},
      {"a[1:3, 4]", D, "expected ']' at line 1, column 6 (found tkComma)"},
      {"f(1, 2)", K, "(call:f 1 2)"},
      {"f()", K, "(call:f)"},
      {"length", K, "(builtin:length)"},
      {"length()", K, "(builtin:length)"},
      {"length(s)", K, "(builtin:length s)"},
      {"substr(s, 2)", K, "(builtin:substr s 2)"},
      {"substr(s, 2)", P, "(builtin:substr s 2)"},
      {"substr", K, "builtin 'substr' requires parentheses at line 1, column 7 (found tkEof)"},
      {"substr(s, start: 2)", D,
       "named arguments are not supported for the builtin substr() at line 1, column 20 "
       "(found tkEof)"},
      {"len(s)", D, "(builtin:length s)"},
      {"len(s)", K, "(call:len s)"},
      {"float(\"7\")", D, "(builtin:float \"7\")"},
      {"float()", D,
       "float() converter takes exactly one argument, got 0 at line 1, column 8 "
       "(found tkEof)"},
      {"bytes(x)", D, "(builtin:bytes x)"},
      {"bytes(x)", DI, "(call:bytes x)"},
      {"compl(1, 2)", D,
       "compl() takes exactly 1 argument(s), got 2 at line 1, column 12 (found tkEof)"},
      {"lshift(1, 3)", D, "(builtin:lshift 1 3)"},
      {"lshift(1, 3)", K, "(call:lshift 1 3)"},
      {"send(c, 1)", D, "(builtin:send c 1)"},
      {"parse(x)", D, "(call:parse x)"},
      {"have(\"ssl\")", D, "(call:have \"ssl\")"},
      {"f(a: 1, 2)", D,
       "a positional argument cannot follow a named argument (name: value) at line 1, column "
       "9 (found NUMBER(2))"},
      {"f(x: 1)", K, "expected ')' to close call arguments at line 1, column 4 (found tkColon)"},
      {"f(1,)", K,
       "unexpected token; expected an expression at line 1, column 5 (found "
       "tkRParen)"},
  });
}

// regex, signal_force and signal_ignored are ordinary names in POSIX.
TEST(ParseExpr, PosixSystemBuiltinsAreOrdinaryNames) {
  // The last two rows are the contrast: outside the POSIX dialects the same `regex(x)` is a
  // built-in call.
  runTable({
      {"regex = 1", P, "(= regex 1)"},
      {"regex(x)", P, "(call:regex x)"},
      {"signal_force + 1", dlPosix2018, "(+ signal_force 1)"},
      {"signal_ignored(2)", P, "(call:signal_ignored 2)"},
      {"regex(x)", K, "(builtin:regex x)"},
      {"regex(x)", D, "(builtin:regex x)"},
  });
}

TEST(ParseExpr, NamedArgumentsInDorrik) {
  Parser p = makeParser("f(1, x: 2)", D);
  NodeRef e = parseExpression(p);
  ASSERT_EQ(e->kind(), nkCall);
  // The names run parallel to the arguments, with an empty string for a positional one.
  EXPECT_EQ(e->callArgNames(), (StrList{"", "x"}));
  Parser q = makeParser("f(1, 2)", D);
  // When no argument is named the list is empty, not filled with empty strings, so code that
  // indexes it by argument must check its size first.
  EXPECT_TRUE(parseExpression(q)->callArgNames().empty());
  Parser r = makeParser("f(x, y)", D);
  // A call to an overridden name in which no argument is named; it pins the complWidth value
  // carried by the node.
  r.overriddenBuiltins.insert("f");
  EXPECT_EQ(parseExpression(r)->complWidth(), 64);
}

// An override may sit in the parser's own set or in the shared context, and either is enough to
// turn the built-in into a user call.
TEST(ParseExpr, OverriddenBuiltinsAreUserCalls) {
  auto override = [](Parser& p) { p.overriddenBuiltins.insert("substr"); };
  EXPECT_EQ(parseExpr("substr(s)", K, true, override), "(call:substr s)");
  auto shared = [](Parser& p) {
    p.shared = std::make_shared<ParseShared>();
    p.shared->sharedOverriddenBuiltins.insert("substr");
  };
  EXPECT_EQ(parseExpr("substr(s)", K, true, shared), "(call:substr s)");
  // An overridden name follows the rules of user functions throughout: `substr(s, n: 1)` may use a
  // named argument, which the built-in refuses under the same dialect.
  Parser p = makeParser("substr(s, n: 1)", D);
  p.overriddenBuiltins.insert("substr");
  NodeRef e = parseExpression(p);
  EXPECT_FALSE(e->callIsBuiltin());
  EXPECT_EQ(e->callArgNames(), (StrList{"", "n"}));
}

// The backend from the shared context is added as an argument only when the call has none, so
// `Channel(8)` is left alone. Without a configured backend, `Channel()` stays empty. `parse(x)` is
// a user call by default and becomes the built-in when parseCallMode is set.
TEST(ParseExpr, ChannelBackendAndParseMode) {
  auto backend = [](Parser& p) {
    p.shared = std::make_shared<ParseShared>();
    p.shared->channelBackend = "shm";
  };
  EXPECT_EQ(parseExpr("Channel()", D, true, backend), "(builtin:Channel \"shm\")");
  EXPECT_EQ(parseExpr("Channel(8)", D, true, backend), "(builtin:Channel 8)");
  EXPECT_EQ(parseExpr("Channel()", D), "(builtin:Channel)");
  auto mode = [](Parser& p) { p.parseCallMode = true; };
  EXPECT_EQ(parseExpr("parse(x)", D, true, mode), "(builtin:parse x)");
}

TEST(ParseExpr, StructsEnumsLibraries) {
  // Declares the types and the library that the rows refer to; it runs for each row on a new
  // parser. Green with value 1 is deliberately listed before Red with value 0, so that the
  // expected order Red, Green shows sorting by value.
  auto decls = [](Parser& p) {
    p.structFields["Point"] = {"x", "y"};
    p.enumMembers["Color"] = {{"Green", 1}, {"Red", 0}};
    LibraryDecl lib;
    lib.name = "ssl";
    lib.lib = "libssl.so";
    p.libraries.push_back(lib);
  };
  // The enum and struct helpers are resolved while parsing: EnumNames becomes a list literal, and
  // `EnumName(Color, c)` becomes a get_path lookup in a dictionary from value to name. EnumValue
  // uses the reverse dictionary. `have(ssl)` expands to the library name and its file, but only
  // for a declared library and under D. The constructor's argument count is checked under P as
  // well.
  struct Row {
    const char* src;
    Dialect d;
    const char* expected;
  } rows[] = {
      {"Point(1, 2)", K, "(call:Point 1 2)"},
      {"Point(1, 2, 3)", K,
       "Struct Point constructor expects 2 arguments, but got 3 at line 1, column 15 (found "
       "tkEof)"},
      {"Point(1, 2, 3)", P,
       "Struct Point constructor expects 2 arguments, but got 3 at line 1, column 15 (found "
       "tkEof)"},
      {"Point(x: 1, y: 2)", D,
       "named arguments are not supported for the struct constructor Point at line 1, column "
       "18 (found tkEof)"},
      {"EnumNames(Color)", D, "(coll-ckList \"Red\" \"Green\")"},
      {"EnumValues(Color)", D, "(coll-ckList 0 1)"},
      {"EnumName(Color, c)", D, "(builtin:get_path (coll-ckDict 0:\"Red\" 1:\"Green\") c)"},
      {"EnumValue(Color, s)", D, "(builtin:get_path (coll-ckDict \"Red\":0 \"Green\":1) s)"},
      {"StructFields(Point)", DI, "(coll-ckList \"x\" \"y\")"},
      {"EnumNames(Nope)", D,
       "EnumNames: 'Nope' is not a known enum type at line 1, column 15 (found tkRParen)"},
      {"StructFields(5)", D,
       "StructFields requires a type name as its first argument at line 1, column 14 (found "
       "NUMBER(5))"},
      {"StructFields(Nope)", D,
       "StructFields: 'Nope' is not a known struct type at line 1, column 18 (found "
       "tkRParen)"},
      {"EnumName(Color)", D,
       "expected EnumName takes (EnumType, value) at line 1, column 15 (found tkRParen)"},
      {"EnumNames(Color)", K, "(call:EnumNames Color)"},
      {"have(ssl)", D, "(builtin:have \"ssl\" \"libssl.so\")"},
      {"have(ssl)", DI, "(call:have ssl)"},
      {"have(other)", D, "(call:have other)"},
  };
  // The declarations are the same for every row, so a row that yields a plain call, such as
  // `EnumNames(Color)` under K, shows a dialect gate and not a missing type.
  for (const Row& r : rows) EXPECT_EQ(parseExpr(r.src, r.d, true, decls), r.expected) << r.src;
}

// `comptime` takes the call but not the `+ 1` after it. Inside a quote, backticks mark an unquoted
// part that may be a whole expression, as `a b` shows. Under D two foreign forms get their own
// message, `@foo(x)` and a leading `&`, while `@role(x)` and the same `&x` under DI get the
// general one.
TEST(ParseExpr, PrimaryForms) {
  runTable({
      {"(x)", K, "x"},
      {"((1))", K, "1"},
      {"comptime f(x) + 1", D, "(+ (comptime (call:f x)) 1)"},
      {"quote(a + b)", D, "(quote (+ a b))"},
      {"quote x", D, "expected '{' or '(' after quote at line 1, column 7 (found NAME(x))"},
      {"m!()", D, "(macro-invoke m)"},
      {"m!(1, 2)", D, "(macro-invoke m 1 2)"},
      {"quote(`x` + 1)", D, "(quote (+ (unquote x) 1))"},
      {"quote(`a b` c)", D, "(quote (concat (unquote (concat a b)) c))"},
      {"[1, 2]", P,
       "bare collection literals (`[...]` / `{...}`) require the dorrik, dorrikin or kelso "
       "dialect; use @List[...] / @Dict[...] otherwise at line 1, column 1 (found "
       "tkLBracket)"},
      {"@foo(x)", D,
       "'@foo(...)' (gawk indirect function call) is not supported in dorrik (PROJECT.md "
       "Section 3); call the function by name, or dispatch with an explicit if/else at line "
       "1, column 1 (found tkAttribute)"},
      {"@role(x)", D,
       "unexpected token; expected an expression at line 1, column 1 (found tkAttribute)"},
      {"a & b", D, "(& a b)"},
      {"&x", D,
       "'&' in expression position; the gawk coprocess operator '|&' is not supported in "
       "dorrik (PROJECT.md Section 3) - use std.sys.process or the :>coprocess directive at "
       "line 1, column 1 (found tkAmp)"},
      {"&x", DI, "unexpected token; expected an expression at line 1, column 1 (found tkAmp)"},
      {")", K, "unexpected token; expected an expression at line 1, column 1 (found tkRParen)"},
      {"", K, "unexpected token; expected an expression at line 1, column 1 (found tkEof)"},
  });
}

// A number node keeps its source spelling beside its value, so `1e3` has the text 1e3 and the
// value 1000. A boolean does not keep its word: `false` turns into a number with the text 0.
TEST(ParseExpr, LiteralsKeepTheirText) {
  Parser p = makeParser("1e3", K);
  NodeRef n = parseExpression(p);
  ASSERT_EQ(n->kind(), nkNumber);
  EXPECT_EQ(n->numText(), "1e3");
  EXPECT_EQ(n->numVal(), 1000);
  Parser q = makeParser("false", D);
  NodeRef f = parseExpression(q);
  EXPECT_EQ(f->numText(), "0");
  EXPECT_EQ(f->numVal(), 0);
}

// Which token gives the position differs by construct. An assignment takes the column of its
// target, 1, and not that of the `=`. A piped getline is placed at the pipe, column 5, and an `in`
// test at the word `in`, column 3.
TEST(ParseExpr, PositionsComeFromTheConstructTokens) {
  Parser p = makeParser("x = -y", K);
  NodeRef a = parseExpression(p);
  EXPECT_EQ(a->col, 1);
  EXPECT_EQ(a->asgnValue()->col, 5);
  Parser q = makeParser("\"c\" | getline", K);
  EXPECT_EQ(parseExpression(q)->col, 5);
  Parser r = makeParser("x in a", K);
  EXPECT_EQ(parseExpression(r)->col, 3);
}

// The flag describes the last primary that was read and remains readable after the parse. It is
// what separates `(x)++ y` from `x++ y`, so a plain name must leave it false.
TEST(ParseExpr, ParenthesisedPrimarySetsTheFlag) {
  Parser p = makeParser("(x)", K);
  parseExpression(p);
  EXPECT_TRUE(p.lastPrimaryParenthesized);
  Parser q = makeParser("x", K);
  parseExpression(q);
  EXPECT_FALSE(q.lastPrimaryParenthesized);
}

// In `f[T](x)` the bracket is read as type arguments and dropped, nested ones included. `a[1](x)`
// cannot be read that way and stays an element joined with `x`, as does `a[i] (x)` with its space,
// and `a[i](x)` under K. The pipe form `x |> f` leaves a plain call with `x` as its argument.
TEST(ParseExpr, SuffixLambdaCollectionAndPipeForms) {
  runTable({
      {"a.b", D, "(. a b)"},
      {"lambda(x) { return x }", K, "(lambda (x) (block (return x)))"},
      {"[1, 2]", K, "(coll-ckList 1 2)"},
      {"f[T](x)", D, "(call:f x)"},
      {"f[Map[K, V]](x)", DI, "(call:f x)"},
      {"a[1](x)", D, "(concat (index a 1) x)"},
      {"a[i] (x)", D, "(concat (index a i) x)"},
      {"a[i](x)", K, "(concat (index a i) x)"},
      {"x |> f", D, "(call:f x)"},
  });
}

// Under P the lexer stops at `**`, so the message starts with the helper's `lex:` prefix and no
// expression is parsed. Under K the same token is another spelling of `^`.
TEST(ParseExpr, PosixPowerOperatorIsALexError) {
  EXPECT_EQ(parseExpr("x ** 2", P),
            "lex: '**' is a gawk/nawk extension, not POSIX (PROJECT.md Section 3); use '^' at "
            "line 1, column 3");
  EXPECT_EQ(parseExpr("x ** 2", K), "(^ x 2)");
}

// Whole programs through the entry point, as users meet the grammar.
TEST(ParseExprInPrograms, ThroughParseSource) {
  // A rule without a pattern dumps as always, and a pattern without an action dumps as default.
  // The leftover token seen in the tables above turns into an error here: the second `<` of `a < b
  // < c`, in column 15, is where the statement should have ended.
  struct Row {
    const char* src;
    Dialect d;
    const char* expected;  // the dump, or the entry point's message
  } rows[] = {
      {"BEGIN { x = 1 \" \" 2 }", K,
       "(program (rule BEGIN (block (= x (concat (concat 1 \" \") 2)))))"},
      {"{ \"cmd\" | getline a[1, 2] }", K,
       "(program (rule always (block (getline (index a 1 2) pipe< \"cmd\"))))"},
      {"BEGIN { print -2^2, 2^-1, 2^3^2 }", P,
       "(program (rule BEGIN (block (print (- (^ 2 2)) (^ 2 (- 1)) (^ 2 (^ 3 2))))))"},
      {"BEGIN { regex = 1; print regex }", P,
       "(program (rule BEGIN (block (= regex 1) (print regex))))"},
      {"$1 ~ /^a/ && !seen[$0]++", K,
       "(program (rule (&& (~ ($ 1) /^a/) (! (post++ (index seen ($ 0))))) default))"},
      {"BEGIN { while ((getline line < f) > 0) n++ }", K,
       "(program (rule BEGIN (block (while (> (getline line < f) 0) (post++ n)))))"},
      {"x ** 2", P,
       "lex error: '**' is a gawk/nawk extension, not POSIX (PROJECT.md Section 3); use '^' "
       "at line 1, column 3"},
      {"BEGIN { a < b < c }", K,
       "parse error: expected statement terminator ('\\n' or ';') or '}' at line 1, column 15 "
       "(found tkLt)"},
  };
  for (const Row& r : rows) {
    ParseResult res = parseSource(r.src, r.d, "", false, "t.awk", false);
    // One column holds both outcomes. Messages from the entry point start with `lex error:` or
    // `parse error:`, unlike those of the expression helper.
    EXPECT_EQ(res.ok ? dumpAst(res.program) : res.message, r.expected) << r.src;
  }
}

}  // namespace
}  // namespace ombrix
