// The suffixes that may follow a primary: the try operator `?`, field access,
// method-call sugar, enum members, `.(...)` invocation and subscripts of a
// call's or parenthesised expression's result, plus the leading `builtins.`
// and namespace-path forms and the explicit type arguments of a call.
#include <string>
#include <utility>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_subscript.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// A segment or member name after `.`; `exit` is a keyword token but a
// valid name there in the dorrik family.
bool isDottedNameKind(TokenKind k, Dialect d) {
  return k == tkName || k == tkFuncName || k == tkBuiltin || (k == tkExit && isDorrikFamily(d));
}

std::string dottedNameText(const Token& t) { return t.kind == tkExit ? "exit" : t.text(); }

bool isNamespaceName(const Parser& p, const std::string& name) {
  return p.shared && p.shared->namespaceNames.count(name);
}

// Lambda parameters and declared variables shadow namespaces and `builtins`.
bool isLocallyBound(const Parser& p, const std::string& name) {
  return p.lambdaTable.count(name) || p.declaredNames.count(name);
}

void checkSegments(const Parser& p, const StrList& segments) {
  for (const std::string& s : segments)
    if (!s.empty() && s[0] == '_')
      err(p, "invalid namespace: namespace name '" + s + "' must not start with '_'");
}

std::string joinDotted(const StrList& parts, const std::string& last) {
  std::string out;
  for (const std::string& s : parts) {
    out += s;
    out += '.';
  }
  return out + last;
}

NodeRef newIntLiteral(std::int64_t v, std::int64_t line, std::int64_t col) {
  return newNumber(static_cast<double>(v), std::to_string(v), line, col);
}

// Offsets of both tokens are known unless the token list was built by hand.
bool glued(const Token& a, const Token& b) {
  if (a.srcEnd == 0 && b.srcStart == 0) return true;
  return a.srcEnd == b.srcStart;
}

// `.name`, `.name(...)`, `Enum.Member` or `.(...)` after `node`; the cursor
// is on the `.`.
NodeRef parseDotSuffix(Parser& p, NodeRef node) {
  const Token& dot = currentToken(p);
  const std::int64_t line = dot.line, col = dot.col;
  advance(p);
  const bool family = isDorrikFamily(p.dialect);

  if (family && checkToken(p, tkLParen)) {
    advance(p);
    if (node->kind() == nkVar && !node->varNsScope().empty() && isNamespaceName(p, node->varName()))
      err(p, "cannot invoke namespace '" + joinDotted(node->varNsScope(), node->varName()) +
                 "' as a value");
    CallArgs ca = parseCallArgs(p);
    expectToken(p, tkRParen, "')' to close .() invoke arguments");
    return newInvoke(node, std::move(ca.args), line, col, std::move(ca.argNames));
  }

  if (!isDottedNameKind(currentKind(p), p.dialect))
    err(p, "expected method or field name after '.'");
  std::string member = dottedNameText(currentToken(p));
  advance(p);
  TypeList typeArgs;
  const bool hasTypeArgs = tryGluedTypeArgs(p, typeArgs);

  if (node->kind() == nkVar && !hasTypeArgs) {
    auto en = p.enumMembers.find(node->varName());
    if (en != p.enumMembers.end()) {
      auto m = en->second.find(member);
      if (m != en->second.end()) {
        NodeList args{newString(en->first, line, col), newString(member, line, col),
                      newIntLiteral(m->second, line, col)};
        return newCall("MakeEnum", std::move(args), true, line, col);
      }
      if (!typeTablesUnchecked(p))
        err(p, "unknown enum member '" + member + "' for enum '" + en->first + "'");
    }
  }

  if (!checkToken(p, tkLParen)) return newFieldAccess(node, member, line, col);

  const bool builtin = isExtendedBuiltinName(member) || isPosixBuiltinName(member);
  expectToken(p, tkLParen, "'(' after method name");
  CallArgs ca = parseCallArgs(p);
  expectToken(p, tkRParen, "')' to close method call arguments");
  // A built-in binds by position only: names would be dropped silently.
  if (builtin && !ca.argNames.empty())
    err(p, "named arguments are not supported for the builtin " + member + "()");
  NodeList args;
  args.reserve(ca.args.size() + 1);
  args.push_back(std::move(node));
  for (NodeRef& a : ca.args) args.push_back(std::move(a));
  StrList names;
  if (!ca.argNames.empty()) {
    names.reserve(ca.argNames.size() + 1);
    names.emplace_back();
    for (std::string& n : ca.argNames) names.push_back(std::move(n));
  }
  NodeRef call = newCall(member, std::move(args), builtin, line, col, std::move(names), 64, {},
                         std::move(typeArgs));
  // Marked for built-in names too: a method of the same name binds only the
  // method spelling, never a plain call of the built-in.
  if (p.dialect == dlDorrik) call->callFromMethodSugar() = true;
  return call;
}

// Subscripts after a name belong to the name-led primary; these follow a
// value that has no name: a call's result or a parenthesised expression
// (`bytes("abc")[1]`, `(s)[0]`). A parenthesised variable is indexed as the
// variable itself.
bool takesResultSubscript(const Parser& p, const Node* node, bool bareParenthesized) {
  if (isPosixDialect(p.dialect) || !checkToken(p, tkLBracket)) return false;
  const NodeKind k = node->kind();
  return k == nkCall || k == nkInvoke || bareParenthesized;
}

// `[lo:hi]` (dorrik) slices the value; `[i, ...]` reads the element through
// `get_path`, the built-in every later stage already knows as element
// access. The call is marked desugared: it was written as a subscript.
NodeRef parseResultSubscript(Parser& p, NodeRef node) {
  const Token& open = currentToken(p);
  const std::int64_t line = open.line, col = open.col;
  SubscriptList list = parseSubscriptList(p, "']'", "']'");
  if (list.hi)
    return newSlice(std::move(node), std::move(list.subs[0]), std::move(list.hi), line, col);
  NodeList& subs = list.subs;
  if (node->kind() == nkVar) {
    NodeRef idx = newIndex(node->varName(), std::move(subs), node->line, node->col);
    idx->idxNsScope() = node->varNsScope();
    return idx;
  }
  NodeList args;
  args.reserve(subs.size() + 1);
  args.push_back(std::move(node));
  for (NodeRef& s : subs) args.push_back(std::move(s));
  NodeRef call = newCall("get_path", std::move(args), true, line, col);
  call->desugared = true;
  return call;
}

}  // namespace

NodeRef parsePostfixSuffixes(Parser& p, Node* base) {
  NodeRef node(base);
  if (isDorrikFamily(p.dialect) && node && node->kind() == nkVar && checkToken(p, tkDot)) {
    const std::string& name = node->varName();
    if (name == "builtins" && !isLocallyBound(p, name)) {
      node = parseBuiltinsCall(p);
    } else if (!name.empty() && isNamespaceName(p, name) && !isLocallyBound(p, name) &&
               !p.enumMembers.count(name)) {
      if (isNamespaceCallAhead(p)) return parseNamespaceCall(p, node.get());
      node = parseNamespaceAccess(p, node.get());
    }
  }
  // Only the primary itself counts as parenthesised: `(a).b[1]` is no
  // subscript of a parenthesised value.
  bool bareParenthesized = p.lastPrimaryParenthesized && node.get() == base;
  for (;;) {
    if (isDorrikFamily(p.dialect) && checkToken(p, tkQuestion) && ternaryColonAhead(p, 1) < 0) {
      const Token& q = currentToken(p);
      const std::int64_t line = q.line, col = q.col;
      advance(p);
      node = newTry(node, line, col);
    } else if (checkToken(p, tkDot)) {
      node = parseDotSuffix(p, std::move(node));
    } else if (takesResultSubscript(p, node.get(), bareParenthesized)) {
      node = parseResultSubscript(p, std::move(node));
      // The element is no parenthesised primary: `(x)[i]++` increments.
      p.lastPrimaryParenthesized = false;
    } else {
      return node;
    }
    bareParenthesized = false;
  }
}

NodeRef parseBuiltinsCall(Parser& p) {
  const Token& dot = currentToken(p);
  const std::int64_t line = dot.line, col = dot.col;
  advance(p);
  if (checkToken(p, tkLParen))
    errAt(line, col, "cannot invoke reserved namespace 'builtins' as a value");
  if (!isDottedNameKind(currentKind(p), p.dialect))
    err(p, "expected built-in function name after 'builtins.'");
  std::string name = dottedNameText(currentToken(p));
  advance(p);
  if (checkToken(p, tkDot))
    errAt(line, col, "invalid namespace access: 'builtins' has no sub-namespaces");
  if (!isBuiltinName(name, p.dialect))
    errAt(line, col, "unknown built-in function 'builtins." + name + "'");
  if (!checkToken(p, tkLParen))
    errAt(line, col, "'builtins." + name + "' is a built-in function and requires parentheses");
  advance(p);
  CallArgs ca = parseCallArgs(p);
  expectToken(p, tkRParen, "')' to close call arguments");
  if (!ca.argNames.empty())
    errAt(line, col, "named arguments are not supported for the builtin " + name + "()");
  if (name == "Channel" && ca.args.empty() && p.shared && !p.shared->channelBackend.empty())
    ca.args.push_back(newString(p.shared->channelBackend, line, col));
  NodeRef call =
      newCall(canonicalCollectionOp(name, p.dialect), std::move(ca.args), true, line, col);
  // The qualifier stays on the call: it is what keeps an override of the
  // same name from taking it when calls are bound.
  call->nsFunc() = "builtins." + name;
  return call;
}

bool isNamespaceCallAhead(const Parser& p) {
  bool walked = false;
  for (std::int64_t i = 0;; i += 2) {
    const TokenKind k = peekTokenKind(p, i);
    if (k != tkDot) return walked && k == tkLParen;
    const TokenKind next = peekTokenKind(p, i + 1);
    if (next == tkLParen) return false;
    if (!isDottedNameKind(next, p.dialect)) return true;  // the call reports the gap
    walked = true;
  }
}

NodeRef parseNamespaceCall(Parser& p, const Node* head) {
  const std::int64_t line = head->line, col = head->col;
  StrList path{head->varName()};
  std::string func;
  bool haveFunc = false;
  while (checkToken(p, tkDot)) {
    advance(p);
    if (!isDottedNameKind(currentKind(p), p.dialect))
      err(p, "invalid namespace call: missing function name after '.'");
    std::string name = dottedNameText(currentToken(p));
    advance(p);
    if (checkToken(p, tkLParen)) {
      func = std::move(name);
      haveFunc = true;
      break;
    }
    path.push_back(std::move(name));
  }
  if (!haveFunc) err(p, "invalid namespace call: missing function name");
  checkSegments(p, path);
  expectToken(p, tkLParen, "'(' after namespace function name");
  NodeList args;
  if (!checkToken(p, tkRParen)) {
    args.push_back(parseExpression(p, true));
    while (checkToken(p, tkComma)) {
      advance(p);
      args.push_back(parseExpression(p, true));
    }
  }
  expectToken(p, tkRParen, "')' to close namespace call arguments");
  return newNsCall(std::move(path), func, std::move(args), line, col);
}

NodeRef parseNamespaceAccess(Parser& p, const Node* head) {
  const std::int64_t line = head->line, col = head->col;
  StrList scope{head->varName()};
  while (checkToken(p, tkDot) && isDottedNameKind(peekTokenKind(p, 1), p.dialect)) {
    advance(p);
    scope.push_back(dottedNameText(currentToken(p)));
    advance(p);
  }
  std::string name = std::move(scope.back());
  scope.pop_back();
  checkSegments(p, scope);

  if (!checkToken(p, tkLBracket)) {
    NodeRef v = newVar(name, line, col);
    v->varNsScope() = std::move(scope);
    return v;
  }
  SubscriptList s = parseSubscriptList(p, "']' to close cross-namespace slice",
                                       "']' to close cross-namespace array subscript");
  if (s.hi) {
    NodeRef v = newVar(name, line, col);
    v->varNsScope() = std::move(scope);
    return newSlice(std::move(v), std::move(s.subs[0]), std::move(s.hi), line, col);
  }
  NodeRef idx = newIndex(name, std::move(s.subs), line, col);
  idx->idxNsScope() = std::move(scope);
  return idx;
}

// A nested `?` opens a walk of its own (with its own bracket depth); the
// frames live on a vector so a long run of `?` cannot exhaust the stack.
// Every frame's answer is remembered by absolute index: a walk that fails
// fails for every frame still open, and a closed frame knows its `:`.
std::int64_t ternaryColonAhead(const Parser& p, std::int64_t offset) {
  struct Frame {
    std::int64_t start;  // absolute index of the walk's first token
    std::int64_t depth = 0;
    bool seen = false;
  };
  auto& memo = p.ternaryColonMemo;
  const std::int64_t origin = p.pos + offset;
  if (auto hit = memo.find(origin); hit != memo.end())
    return hit->second < 0 ? -1 : hit->second - p.pos;
  std::vector<Frame> frames{Frame{origin}};
  auto failAll = [&] {
    for (const Frame& f : frames) memo[f.start] = -1;
    return std::int64_t{-1};
  };
  for (std::int64_t i = origin;; ++i) {
    Frame& f = frames.back();
    switch (peekTokenKind(p, i - p.pos)) {
      case tkEof:
        return failAll();
      case tkLParen:
      case tkLBracket:
      case tkLBrace:
        ++f.depth;
        f.seen = true;
        break;
      case tkRParen:
      case tkRBracket:
      case tkRBrace:
        if (f.depth == 0) return failAll();
        --f.depth;
        f.seen = true;
        break;
      case tkNewline:
      case tkSemicolon:
      case tkComma:
        if (f.depth == 0) return failAll();
        f.seen = true;
        break;
      case tkQuestion: {
        f.seen = true;
        auto known = memo.find(i + 1);
        if (known == memo.end()) {
          frames.push_back(Frame{i + 1});
          break;
        }
        if (known->second < 0) return failAll();
        i = known->second - 1;  // resume after the nested `:`
        break;
      }
      case tkColon:
        if (f.depth == 0) {
          if (!f.seen) return failAll();
          memo[f.start] = i + 1;
          frames.pop_back();
          if (frames.empty()) return i + 1 - p.pos;
        } else {
          f.seen = true;
        }
        break;
      default:
        f.seen = true;
        break;
    }
  }
}

bool tryGluedTypeArgs(Parser& p, TypeList& out) {
  if (!isDorrikFamily(p.dialect) || !checkToken(p, tkLBracket)) return false;
  if (!glued(peekToken(p, -1), currentToken(p))) return false;
  // Only the cursor and the warnings can change here: no full checkpoint.
  const std::int64_t savedPos = p.pos;
  const std::size_t savedWarnings = p.warnings.size();
  TypeList types;
  bool ok = false;
  // Subscripts such as `a[1]` are common: they are turned down before the
  // type parser would raise (and this routine catch) an error.
  auto typeStarts = [&p] { return checkAnyToken(p, {tkName, tkFuncName, tkBuiltin}); };
  try {
    advance(p);
    bool typed = typeStarts();
    if (typed) types.push_back(parseTypeExpr(p));
    while (typed && checkToken(p, tkComma)) {
      advance(p);
      typed = typeStarts();
      if (typed) types.push_back(parseTypeExpr(p));
    }
    if (typed && checkToken(p, tkRBracket)) {
      const Token& close = currentToken(p);
      const Token& open = peekToken(p, 1);
      ok = open.kind == tkLParen && glued(close, open);
    }
  } catch (const ParseError&) {
    ok = false;
  }
  if (!ok) {
    p.pos = savedPos;
    p.warnings.resize(savedWarnings);
    return false;
  }
  advance(p);  // ']'
  out = std::move(types);
  return true;
}

}  // namespace ombrix
