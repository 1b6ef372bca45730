// Hatch expressions: `hatch [carrier[(options)]] target[(args)]` starts a
// function or a namespace as a concurrent task; the carrier word, its stack
// option and the warning for a stack that the carrier ignores are fixed here.
#include <string>
#include <string_view>
#include <utility>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

constexpr std::string_view kCarrierWordList[] = {"coop",   "inline",   "secure",
                                                 "thread", "detached", "contained"};
// Packed: a table of views is relocated data, written at every start.
constexpr auto kCarrierWords = packNames<kCarrierWordList>();

bool isCarrierWord(std::string_view w) {
  for (std::string_view c : kCarrierWords)
    if (c == w) return true;
  return false;
}

}  // namespace

NodeRef parseHatchExpr(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  std::string carrier;
  std::int64_t stackMiB = 0;

  const Token& word = currentToken(p);
  if (word.kind == tkFuncName && isCarrierWord(word.text())) {
    carrier = canonicalCarrierName(word.text());
    advance(p);
    stackMiB = parseCarrierOptions(p);
  } else if (word.kind == tkName && isCarrierWord(word.text())) {
    const TokenKind next = peekTokenKind(p, 1);
    if (next == tkName || next == tkFuncName) {
      carrier = canonicalCarrierName(word.text());
      advance(p);
    } else if (next == tkLParen) {
      carrier = canonicalCarrierName(word.text());
      advance(p);
      stackMiB = parseCarrierOptions(p);
    }
  }
  if (stackMiB > 0 && carrier != "coop")
    p.warnings.push_back(CompileWarning{"hatch " + carrier + "(stack=" + std::to_string(stackMiB) +
                                            ") has no effect: only the 'coop' carrier uses "
                                            "the coroutine stack",
                                        line, col});

  const Token& target = currentToken(p);
  if (target.kind != tkName && target.kind != tkFuncName)
    err(p, "hatch expects a namespace or function name");
  const std::string ns = target.text();
  const bool isFn = !(p.shared && p.shared->namespaceNames.count(ns));
  const bool withArgs = target.kind == tkFuncName;
  const std::int64_t targetLine = target.line, targetCol = target.col;
  advance(p);
  NodeList args;
  if (withArgs) {
    expectToken(p, tkLParen, "'(' after hatch target");
    CallArgs ca = parseCallArgs(p);
    expectToken(p, tkRParen, "')' to close hatch arguments");
    // The node keeps no names, so they could only be bound by position.
    if (!ca.argNames.empty())
      errAt(targetLine, targetCol, "named arguments are not supported for hatch " + ns + "()");
    args = std::move(ca.args);
  }
  return newHatch(ns, line, col, std::move(args), isFn, carrier, stackMiB);
}

}  // namespace ombrix
