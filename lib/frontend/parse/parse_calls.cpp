// Call argument lists (with dorrik named arguments), the arrow-lambda and
// grouped-subscript lookaheads, hatch carrier options, and calls of names
// the lexer classified as built-in functions.
#include <charconv>
#include <string>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// p.shared may be null, so it is tested before its table is read; either table is enough to make
// the name overridden.
bool isOverriddenBuiltin(const Parser& p, const std::string& name) {
  if (p.overriddenBuiltins.count(name)) return true;
  return p.shared && p.shared->sharedOverriddenBuiltins.count(name);
}

bool isLambdaParamName(TokenKind k) { return k == tkName || k == tkFuncName; }

}  // namespace

// Starts after the '(' and stops at the ')', which the caller consumes. names grows in step with
// args, with an empty string for each positional one, so `f(1, b: 2)` gives argNames {"", "b"}. An
// all-positional list returns argNames empty.
CallArgs parseCallArgs(Parser& p) {
  CallArgs out;
  if (checkToken(p, tkRParen)) return out;
  StrList names;
  bool anyNamed = false;
  const bool namedAllowed = isDorrikFamily(p.dialect);
  for (;;) {
    // The second token decides: a name without a colon after it is the start of an ordinary
    // expression.
    if (namedAllowed && checkToken(p, tkName) && peekTokenKind(p, 1) == tkColon) {
      std::string name = currentToken(p).text();
      advance(p);
      advance(p);
      out.args.push_back(parseExpression(p, true));
      names.push_back(std::move(name));
      anyNamed = true;
    } else {
      if (anyNamed) err(p, "a positional argument cannot follow a named argument (name: value)");
      out.args.push_back(parseExpression(p, true));
      names.emplace_back();
    }
    if (!checkToken(p, tkComma)) break;
    advance(p);
  }
  if (anyNamed) out.argNames = std::move(names);
  return out;
}

// Pure lookahead: no token is consumed, even on success. Names are collected in a local list, so a
// failed match returns found false and names empty. `()` before an arrow counts as zero
// parameters.
ArrowLambdaParams tryArrowLambdaParams(const Parser& p) {
  ArrowLambdaParams res;
  if (!isDorrikFamily(p.dialect)) return res;
  const Token& first = currentToken(p);
  if (isLambdaParamName(first.kind) && peekTokenKind(p, 1) == tkArrow) {
    res.found = true;
    res.names.push_back(first.text());
    return res;
  }
  if (first.kind != tkLParen) return res;
  std::int64_t i = 1;
  auto skipNl = [&] {
    while (peekTokenKind(p, i) == tkNewline) ++i;
  };
  StrList names;
  skipNl();
  if (peekTokenKind(p, i) != tkRParen) {
    for (;;) {
      if (!isLambdaParamName(peekTokenKind(p, i))) return res;
      names.push_back(peekToken(p, i).text());
      ++i;
      skipNl();
      TokenKind k = peekTokenKind(p, i);
      if (k == tkRParen) break;
      // After a comma the loop demands another name, so `(a, )` is not taken for a parameter list.
      if (k != tkComma) return res;
      ++i;
      skipNl();
    }
  }
  ++i;  // the ')'
  skipNl();
  if (peekTokenKind(p, i) != tkArrow) return res;
  res.found = true;
  res.names = std::move(names);
  return res;
}

// Succeeds on two or more expressions closed by ')', which is consumed too. Otherwise the parser
// is back at the '(' and the result is empty, so `(i)` is left for the ordinary expression parser.
NodeList tryGroupedExprList(Parser& p) {
  if (!checkToken(p, tkLParen)) return {};
  ParserCheckpoint cp = saveCheckpoint(p);
  NodeList list;
  try {
    advance(p);
    list.push_back(parseExpression(p, true));
    while (checkToken(p, tkComma)) {
      advance(p);
      list.push_back(parseExpression(p, true));
    }
  } catch (const ParseError&) {
    rollback(p, cp);
    return {};
  }
  if (list.size() < 2 || !checkToken(p, tkRParen)) {
    rollback(p, cp);
    return {};
  }
  advance(p);
  return list;
}

// Returns 0 when no stack is given; an explicit value must be at least 1, so the two cannot be
// confused. A repeated option overwrites the earlier one.
std::int64_t parseCarrierOptions(Parser& p) {
  expectToken(p, tkLParen, "'(' to open hatch carrier options");
  std::int64_t stack = 0;
  for (;;) {
    while (checkAnyToken(p, {tkNewline, tkSemicolon, tkComma})) advance(p);
    if (checkAnyToken(p, {tkRParen, tkEof})) {
      expectToken(p, tkRParen, "')' to close hatch carrier options");
      return stack;
    }
    if (!checkAnyToken(p, {tkName, tkFuncName, tkBuiltin}))
      err(p, "hatch carrier option: expected an option name (only 'stack' is supported)");
    std::string name = currentToken(p).text();
    advance(p);
    if (name != "stack")
      err(p, "hatch carrier option: unknown option '" + name + "' (only 'stack' is supported)");
    expectToken(p, tkAssign, "'=' after hatch carrier option 'stack'");
    if (!checkToken(p, tkNumber))
      err(p, "hatch carrier option: stack = <MiB> (a whole number of mebibytes)");
    const Token& num = currentToken(p);
    const std::string& text = num.numText();
    std::int64_t value = 0;
    // The whole text has to be consumed: "8" passes, while "8.5" stops at the dot and is refused,
    // as is a number too large for 64 bits.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size())
      err(p, "hatch carrier option: stack must be a whole number of MiB");
    if (value <= 0) errAt(num.line, num.col, "hatch carrier option: stack must be >= 1 (MiB)");
    advance(p);
    stack = value;
  }
}

std::string canonicalCarrierName(std::string_view word) {
  if (word == "secure") return "contained";
  return std::string(word);
}

NodeRef parseBuiltinCall(Parser& p) {
  const Token& tok = currentToken(p);
  // Position and name are copied out before advance moves the parser off this token.
  const std::int64_t line = tok.line, col = tok.col;
  std::string name = tok.text();
  advance(p);
  if (!checkToken(p, tkLParen)) {
    if (name == "length") return newCall(name, {}, true, line, col);
    err(p, "builtin '" + name + "' requires parentheses");
  }
  advance(p);
  CallArgs ca = parseCallArgs(p);
  expectToken(p, tkRParen, "')' to close call arguments");
  // Has to come before the named-argument check: an overriding function may take named arguments,
  // a real builtin may not.
  if (isOverriddenBuiltin(p, name))
    return newCall(name, std::move(ca.args), false, line, col, std::move(ca.argNames));
  if (!ca.argNames.empty())
    err(p, "named arguments are not supported for the builtin " + name + "()");
  // A bare `Channel()` gets the configured backend as its argument; one written with arguments
  // keeps them.
  if (name == "Channel" && ca.args.empty() && p.shared && !p.shared->channelBackend.empty())
    ca.args.push_back(newString(p.shared->channelBackend, line, col));
  return newCall(name, std::move(ca.args), true, line, col);
}

}  // namespace ombrix
