// Subscripts and slices after a name, a namespace path or a call's result:
// one reader for the brackets, so that every route accepts the same forms
// and stops at the same token.
#include "frontend/parse/parse_subscript.hpp"

#include <utility>

#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

SubscriptList parseSubscriptList(Parser& p, std::string_view sliceClose,
                                 std::string_view subsClose) {
  advance(p);  // '['
  SubscriptList out;
  out.subs.push_back(parseExpression(p, true));
  if (p.dialect == dlDorrik && checkToken(p, tkColon)) {
    advance(p);
    out.hi = parseExpression(p, true);
    expectToken(p, tkRBracket, sliceClose);
    return out;
  }
  while (checkToken(p, tkComma)) {
    advance(p);
    out.subs.push_back(parseExpression(p, true));
  }
  expectToken(p, tkRBracket, subsClose);
  return out;
}

NodeRef parseSubscripted(Parser& p, const std::string& name, std::int64_t line, std::int64_t col) {
  SubscriptList s = parseSubscriptList(p, "']'", "']'");
  if (s.hi)
    return newSlice(newVar(name, line, col), std::move(s.subs[0]), std::move(s.hi), line, col);
  return newIndex(name, std::move(s.subs), line, col);
}

}  // namespace ombrix
