// The token cursor, parse errors, checkpoints, the @no_vectorize attribute,
// and the argument/lookahead services of the expression layer.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {
namespace {

// Exercises the parser's lower layer straight on a Parser built here from source text, without
// parsing whole programs. Most tests call one function and then check two things: its result and
// where it left `pos`. Lookahead functions must leave the cursor where it was when they find
// nothing, while the argument parser stops on the closing parenthesis for its caller. Failures
// arrive as ParseError, which messageOf turns into text for comparison.
Parser makeParser(std::string_view src, Dialect d = dlCommon2024) {
  Parser p;
  p.tokens = tokenize(src, d, false, "");
  p.dialect = d;
  return p;
}

// Runs `f` and returns the text of the ParseError it throws, or "no error" so that a missing throw
// fails the comparison. Other exceptions pass through.
template <class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const ParseError& e) {
    return e.what();
  }
  return "no error";
}

// The list for "x" is the name and a final end token. Advancing on that last token does nothing,
// so loops that look ahead need no bounds check of their own and `pos` stays at 1.
TEST(ParserCursor, EndOfListIsSticky) {
  Parser p = makeParser("x");
  ASSERT_EQ(p.tokens.size(), 2u);
  advance(p);
  EXPECT_EQ(currentKind(p), tkEof);
  advance(p);
  advance(p);
  EXPECT_EQ(p.pos, 1);
  EXPECT_TRUE(checkToken(p, tkEof));
  p.pos = 7;  // a cursor past the list still sees the final token
  EXPECT_EQ(currentToken(p).kind, tkEof);
}

// "a b" gives three tokens, so offset 2 is the real end token, while -1 and 50 lie outside the
// list and must read the same way.
TEST(ParserCursor, PeekOutsideTheListIsEof) {
  Parser p = makeParser("a b");
  EXPECT_EQ(peekTokenKind(p, -1), tkEof);
  EXPECT_EQ(peekTokenKind(p, 1), tkName);
  EXPECT_EQ(peekTokenKind(p, 2), tkEof);
  EXPECT_EQ(peekTokenKind(p, 50), tkEof);
  EXPECT_TRUE(checkAnyToken(p, {tkNumber, tkName}));
  EXPECT_FALSE(checkAnyToken(p, {tkNumber, tkString}));
}

// A failed expectation leaves the cursor alone, so the same token can still be examined or
// reported. The description is put into the message as given, quotes included.
TEST(ParserCursor, ExpectTokenReportsWithoutAdvancing) {
  Parser p = makeParser("x");
  std::string msg = messageOf([&] { expectToken(p, tkRParen, "')' to close @no_vectorize()"); });
  EXPECT_EQ(msg, "expected ')' to close @no_vectorize() at line 1, column 1 (found NAME(x))");
  EXPECT_EQ(p.pos, 0);
  try {
    expectToken(p, tkRParen, "')'");
  } catch (const ParseError& e) {
    // The position is also kept in fields, apart from the text.
    EXPECT_EQ(e.line, 1);
    EXPECT_EQ(e.col, 1);
  }
  expectToken(p, tkName, "a name");
  EXPECT_EQ(p.pos, 1);
}

// A name directly before `(` is lexed as FUNC_NAME, a different kind, and is refused here.
TEST(ParserCursor, ExpectNameTakesOnlyPlainNames) {
  Parser p = makeParser("f(x)");
  EXPECT_EQ(messageOf([&] { expectName(p); }),
            "expected identifier at line 1, column 1 (found FUNC_NAME(f))");
  Parser q = makeParser("abc");
  EXPECT_EQ(expectName(q), "abc");
}

TEST(ParserCursor, ErrAtHasNoFoundPart) {
  EXPECT_EQ(messageOf([] { errAt(3, 9, "bad thing"); }), "bad thing at line 3, column 9");
}

TEST(ParserCursor, SkipSeparators) {
  Parser p = makeParser("\n;\n x");
  skipSeparators(p);
  EXPECT_EQ(currentKind(p), tkName);
}

// Everything a speculative parse may change has to go back with the cursor: warnings added,
// temporaries counted and names entered as lambdas. A leftover entry would alter how the next
// attempt reads the same tokens.
TEST(ParserCursor, CheckpointRestoresSpeculation) {
  Parser p = makeParser("a b c");
  ParserCheckpoint cp = saveCheckpoint(p);
  advance(p);
  p.warnings.push_back({"w", 1, 1});
  p.tempCounter = 5;
  p.lambdaTable.insert("v");
  rollback(p, cp);
  EXPECT_EQ(p.pos, 0);
  EXPECT_TRUE(p.warnings.empty());
  EXPECT_EQ(p.tempCounter, 0);
  EXPECT_TRUE(p.lambdaTable.empty());
}

TEST(NoVectorize, MarksTheLoopAndEverythingBelow) {
  Parser p = makeParser("@no_vectorize()\nfor (i = 0; i < n; i++) s += a[i]");
  NodeRef loop = parseNoVectorizeLoop(p);
  ASSERT_EQ(loop->kind(), nkForC);
  // Walks the tree with a list of pending nodes. Null children, such as an absent loop part, are
  // skipped before they can be dereferenced.
  std::vector<Node*> work{loop.get()};
  int count = 0;
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    EXPECT_TRUE(n->noVectorize) << nodeKindName(n->kind());
    ++count;
    forEachChild(n, [&](Node* c) {
      if (c) work.push_back(c);
    });
  }
  // Guards against a walk that reaches too little of the tree and so proves nothing.
  EXPECT_GT(count, 5);
}

TEST(NoVectorize, MustPrecedeALoop) {
  Parser p = makeParser("@no_vectorize print x");
  EXPECT_EQ(messageOf([&] { parseNoVectorizeLoop(p); }),
            "@no_vectorize inside a block must precede a loop (`for`, `while`, `do`) at line "
            "1, column 15 (found tkPrint)");
  markNoVectorize(nullptr);  // nil does nothing
}

// The `)` stays under the cursor in both cases. `argNames` is empty when no argument was named, so
// it need not be as long as `args`.
TEST(CallArgs, EmptyAndPositional) {
  Parser p = makeParser(")");
  CallArgs a = parseCallArgs(p);
  EXPECT_TRUE(a.args.empty());
  EXPECT_TRUE(a.argNames.empty());
  EXPECT_EQ(currentKind(p), tkRParen);
  Parser q = makeParser("1, x)", dlDorrik);
  CallArgs b = parseCallArgs(q);
  EXPECT_EQ(b.args.size(), 2u);
  EXPECT_TRUE(b.argNames.empty());
  EXPECT_EQ(currentKind(q), tkRParen);
}

// A pure lookahead: `pos` must be 0 afterwards even when a lambda was found, so the caller still
// has to consume the tokens. `() -> 1` is found with no names, which is why `found` is separate
// from the list.
TEST(ArrowLambdaLookahead, Table) {
  struct Row {
    const char* src;
    Dialect d;
    bool found;
    StrList names;
  } rows[] = {
      {"x -> 1", dlDorrik, true, {"x"}},     {"(a, b) -> 1", dlDorrikin, true, {"a", "b"}},
      {"() -> 1", dlDorrik, true, {}},       {"(a, b)", dlDorrik, false, {}},
      {"(a, 1) -> 1", dlDorrik, false, {}},  {"x -> 1", dlCommon2024, false, {}},
      {"(a) -> 1", dlCommon2024, false, {}}, {"(", dlDorrik, false, {}},
  };
  for (const Row& r : rows) {
    Parser p = makeParser(r.src, r.d);
    ArrowLambdaParams res = tryArrowLambdaParams(p);
    EXPECT_EQ(res.found, r.found) << r.src;
    if (r.found) {
      EXPECT_EQ(res.names, r.names) << r.src;
    }
    EXPECT_EQ(p.pos, 0);
  }
}

// The tokens are made by hand to place a newline exactly before the arrow. After `)` it is
// skipped, but after a bare name it ends the search.
TEST(ArrowLambdaLookahead, NewlinesOnlyAfterTheParenthesis) {
  Parser p;
  p.dialect = dlDorrik;
  auto tok = [](TokenKind k, const char* text = nullptr) {
    Token t;
    t.kind = k;
    t.line = 1;
    t.col = 1;
    if (text) t.payload = text;
    return t;
  };
  p.tokens = {tok(tkLParen), tok(tkName, "a"),   tok(tkRParen), tok(tkNewline),
              tok(tkArrow),  tok(tkNumber, "1"), tok(tkEof)};
  EXPECT_TRUE(tryArrowLambdaParams(p).found);
  p.tokens = {tok(tkName, "a"), tok(tkNewline), tok(tkArrow), tok(tkEof)};
  EXPECT_FALSE(tryArrowLambdaParams(p).found);
}

// A single parenthesised expression is ordinary grouping, so it gives an empty list. Each failed
// attempt, even one that hits a syntax error midway as in `(i, +)`, returns to position 0 without
// throwing.
TEST(GroupedExprList, TwoOrMoreOnly) {
  Parser p = makeParser("(i, j) in a");
  NodeList list = tryGroupedExprList(p);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(currentKind(p), tkIn);
  Parser q = makeParser("(i) in a");
  EXPECT_TRUE(tryGroupedExprList(q).empty());
  EXPECT_EQ(q.pos, 0);
  Parser r = makeParser("(i, +) in a");
  EXPECT_TRUE(tryGroupedExprList(r).empty());
  EXPECT_EQ(r.pos, 0);
  Parser s = makeParser("(i, j");
  EXPECT_TRUE(tryGroupedExprList(s).empty());
  EXPECT_EQ(s.pos, 0);
}

// Without a `stack` option the size is 0, a value that cannot be asked for explicitly because 0 is
// refused. A repeated option takes the last value, and stray separators are ignored.
TEST(CarrierOptions, Table) {
  struct Row {
    const char* src;
    const char* expected;  // the stack size, or the message
  } rows[] = {
      {"()", "0"},
      {"(stack = 8)", "8"},
      {"(stack = 2, stack = 4)", "4"},
      {"(; stack = 3 ;)", "3"},
      {"(stack = 0)", "hatch carrier option: stack must be >= 1 (MiB) at line 1, column 10"},
      {"(stack = 1.5)",
       "hatch carrier option: stack must be a whole number of MiB at line 1, column 10 (found "
       "NUMBER(1.5))"},
      {"(heap = 1)",
       "hatch carrier option: unknown option 'heap' (only 'stack' is supported) at line 1, "
       "column 7 (found tkAssign)"},
      {"(5)",
       "hatch carrier option: expected an option name (only 'stack' is supported) at line 1, "
       "column 2 (found NUMBER(5))"},
      {"(stack 8)",
       "expected '=' after hatch carrier option 'stack' at line 1, column 8 (found "
       "NUMBER(8))"},
      {"(stack = x)",
       "hatch carrier option: stack = <MiB> (a whole number of mebibytes) at line 1, column "
       "10 (found NAME(x))"},
      {"stack",
       "expected '(' to open hatch carrier options at line 1, column 1 (found "
       "NAME(stack))"},
      {"(stack = 1",
       "expected ')' to close hatch carrier options at line 1, column 11 (found "
       "tkEof)"},
  };
  for (const Row& r : rows) {
    Parser p = makeParser(r.src);
    std::string got;
    try {
      got = std::to_string(parseCarrierOptions(p));
      // A successful call also consumes the closing parenthesis, so the end token is next.
      EXPECT_EQ(currentKind(p), tkEof) << r.src;
    } catch (const ParseError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, r.expected) << r.src;
  }
}

// `secure` is a second spelling of `contained`; the other names tried come back unchanged.
TEST(CarrierOptions, CanonicalName) {
  EXPECT_EQ(canonicalCarrierName("secure"), "contained");
  EXPECT_EQ(canonicalCarrierName("coop"), "coop");
  EXPECT_EQ(canonicalCarrierName("detached"), "detached");
  EXPECT_EQ(canonicalCarrierName("contained"), "contained");
}

}  // namespace
}  // namespace ombrix
