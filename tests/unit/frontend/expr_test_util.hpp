// Helpers of the expression-grammar tests: parse one expression (or a whole
// program) in a dialect and render the result or the error message, so that
// each case reads as one line of input -> expected text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix::exprtest {

inline Parser makeParser(std::string_view src, Dialect d) {
  Parser p;
  p.tokens = tokenize(src, d, false, "");
  p.dialect = d;
  return p;
}

using ParserSetup = std::function<void(Parser&)>;

// The dump of one expression, then " | " and the token it stopped at when
// that is not the end; the message when lexing or parsing fails. fullMode
// false parses as inside a print list (no unparenthesised > or |).
inline std::string parseExprIn(std::string_view src, Dialect d, bool fullMode,
                               const ParserSetup& setup = nullptr) {
  try {
    Parser p = makeParser(src, d);
    if (setup) setup(p);
    NodeRef e = parseExpression(p, fullMode);
    std::string out = dumpAst(e);
    if (!checkAnyToken(p, {tkEof, tkNewline})) out += " | " + tokenText(currentToken(p));
    return out;
  } catch (const ParseError& e) {
    return e.what();
  } catch (const LexError& e) {
    return std::string("lex: ") + e.what();
  }
}

inline std::string parseExpr(std::string_view src, Dialect d, const ParserSetup& setup = nullptr) {
  return parseExprIn(src, d, true, setup);
}

// The expression node itself; fails the test on an error.
inline NodeRef exprNode(std::string_view src, Dialect d, const ParserSetup& setup = nullptr,
                        Parser* out = nullptr) {
  Parser p = makeParser(src, d);
  if (setup) setup(p);
  NodeRef e = parseExpression(p, true);
  if (out) *out = std::move(p);
  return e;
}

// Declares namespaces for the parse, as namespace declarations would.
inline ParserSetup withNamespaces(std::initializer_list<const char*> names) {
  std::vector<std::string> list(names.begin(), names.end());
  return [list](Parser& p) {
    if (!p.shared) p.shared = std::make_shared<ParseShared>();
    for (const std::string& n : list) p.shared->namespaceNames.insert(n);
  };
}

inline std::string programDump(std::string_view src, Dialect d, bool toolMode = false) {
  ParseResult r = parseSource(src, d, "", false, "", toolMode);
  return r.ok ? dumpAst(r.program) : r.message;
}

struct Case {
  const char* src;
  Dialect dialect;
  const char* expected;
};

constexpr Dialect P = dlPosix2024;
constexpr Dialect K = dlCommon2024;
constexpr Dialect D = dlDorrik;
constexpr Dialect DI = dlDorrikin;

}  // namespace ombrix::exprtest
