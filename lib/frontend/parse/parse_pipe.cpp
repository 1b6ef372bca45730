// One step of the pipe-forward operator: `x |> f(a)` is `f(x, a)` and
// `x |> f` is `f(x)`, with namespace-qualified targets, the reserved
// `builtins` namespace and the named-argument checks of built-in targets.
#include <string>
#include <string_view>
#include <utility>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

bool isNameKind(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

bool isBitwiseBuiltin(std::string_view name) {
  return name == "and" || name == "or" || name == "xor" || name == "compl" || name == "lshift" ||
         name == "rshift";
}

bool isOverriddenBuiltin(const Parser& p, const std::string& name) {
  if (p.overriddenBuiltins.count(name)) return true;
  return p.shared && p.shared->sharedOverriddenBuiltins.count(name);
}

}  // namespace

NodeRef parsePipeForwardCall(Parser& p, Node* left) {
  advance(p);  // '|>'
  if (!isNameKind(currentKind(p))) err(p, "right side of |> must be a function call");
  const Token& target = currentToken(p);
  const std::int64_t line = target.line, col = target.col;
  const bool builtinToken = target.kind == tkBuiltin;
  const bool family = isDorrikFamily(p.dialect);
  std::string name = target.text();
  advance(p);

  StrList path;
  while (checkToken(p, tkDot)) {
    path.push_back(std::move(name));
    advance(p);
    const Token& seg = currentToken(p);
    if (isNameKind(seg.kind))
      name = seg.text();
    else if (family && seg.kind == tkExit)
      name = "exit";
    else
      err(p, "invalid namespace call: missing function name after '.'");
    advance(p);
  }
  for (const std::string& s : path)
    if (!s.empty() && s[0] == '_')
      err(p, "invalid namespace: namespace name '" + s + "' must not start with '_'");

  bool candidate = isExtendedBuiltinName(name) || isPosixBuiltinName(name) || builtinToken;
  const bool converter =
      family && (isScalarTypeName(name) || (p.dialect == dlDorrik && isBytesTypeName(name)));
  const bool bitwise = family && isBitwiseBuiltin(name);
  candidate = candidate || converter || bitwise;

  NodeList args{NodeRef(left)};
  StrList names;
  if (checkToken(p, tkLParen)) {
    advance(p);
    CallArgs ca = parseCallArgs(p);
    expectToken(p, tkRParen, "')' to close call arguments");
    for (NodeRef& a : ca.args) args.push_back(std::move(a));
    if (!ca.argNames.empty()) {
      names.reserve(ca.argNames.size() + 1);
      names.emplace_back();
      for (std::string& n : ca.argNames) names.push_back(std::move(n));
    }
  }
  const bool named = !names.empty();
  if (named) {
    if (converter) err(p, "named arguments are not supported for the " + name + "() converter");
    if (bitwise) err(p, "named arguments are not supported for " + name + "()");
    if (builtinToken) err(p, "named arguments are not supported for the builtin " + name + "()");
  }

  if (path.empty()) {
    const bool builtin = candidate && !isOverriddenBuiltin(p, name);
    // A built-in binds by position only: names would be dropped silently.
    if (builtin && named)
      err(p, "named arguments are not supported for the builtin " + name + "()");
    return newCall(name, std::move(args), builtin, line, col, std::move(names), 64);
  }
  if (path.size() == 1 && path[0] == "builtins") {
    if (!family)
      errAt(line, col, "'builtins' namespace is only supported in the dorrik/dorrikin dialect");
    if (!isBuiltinName(name, p.dialect))
      errAt(line, col, "unknown built-in function 'builtins." + name + "'");
    if (named) errAt(line, col, "named arguments are not supported for the builtin " + name + "()");
    NodeRef call =
        newCall(canonicalCollectionOp(name, p.dialect), std::move(args), true, line, col);
    call->nsFunc() = "builtins." + name;
    return call;
  }
  for (const std::string& s : path)
    if (s == "builtins")
      errAt(line, col, "invalid namespace call: 'builtins' has no sub-namespaces");
  // A namespace call keeps no argument names, so they could only be
  // bound by position.
  if (named) {
    std::string qualified;
    for (const std::string& s : path) qualified += s + ".";
    errAt(line, col,
          "named arguments are not supported for the namespace call " + qualified + name + "()");
  }
  return newNsCall(std::move(path), name, std::move(args), line, col);
}

}  // namespace ombrix
