// Test blocks and fixtures: the bodies are always parsed, so their syntax
// errors stop the parse; only in test mode do they become start-up calls of
// `test`, `tally_setup` or `tally_teardown` with the body as a lambda.
#include "frontend/modules/parse_tests.hpp"

#include <string>
#include <utility>

#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// BEGIN (not written as BEGIN) { name(args) }, all at the keyword.
void appendRegistration(Parser& p, NodeList& items, const std::string& name, NodeList args,
                        std::int64_t line, std::int64_t col) {
  NodeRef call = newCall(name, std::move(args), false, line, col);
  NodeList stmts;
  stmts.push_back(newExprStmt(call));
  items.push_back(
      newRule(newPatBegin(line, col, false), newBlock(std::move(stmts), line, col), line, col));
  p.hasTests = true;
}

bool atTagsWord(const Parser& p) {
  const Token& t = currentToken(p);
  return (t.kind == tkName || t.kind == tkFuncName) && t.text() == "tags";
}

}  // namespace

void parseTestBlock(Parser& p, NodeList& items) {
  const Token kw = currentToken(p);
  advance(p);
  const std::string name = currentToken(p).strVal();
  advance(p);

  NodeRef tags;
  if (atTagsWord(p)) {
    advance(p);
    expectToken(p, tkLParen, "'(' after tags");
    NodeList tagExprs;
    while (!checkToken(p, tkRParen) && !checkToken(p, tkEof)) {
      tagExprs.push_back(parseExpression(p, true));
      if (!checkToken(p, tkComma)) break;
      advance(p);
    }
    expectToken(p, tkRParen, "')' to close tags(...)");
    tags = newListLiteral(std::move(tagExprs), kw);
  }
  NodeRef body = parseBlock(p);
  if (!p.testMode) return;

  NodeList args;
  args.push_back(newString(name, kw.line, kw.col));
  args.push_back(newLambda({}, {}, body, kw.line, kw.col));
  if (tags) args.push_back(std::move(tags));
  appendRegistration(p, items, "test", std::move(args), kw.line, kw.col);
}

void parseTestFixture(Parser& p, NodeList& items) {
  const Token kw = currentToken(p);
  advance(p);
  NodeRef body = parseBlock(p);
  if (!p.testMode) return;
  NodeList args;
  args.push_back(newLambda({}, {}, body, kw.line, kw.col));
  appendRegistration(p, items, "tally_" + kw.text(), std::move(args), kw.line, kw.col);
}

}  // namespace ombrix
