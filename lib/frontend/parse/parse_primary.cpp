// Primary expressions: literals, parentheses, comptime, quote, macro calls,
// unquotes, and the name-led forms (variables, elements, slices, calls and
// their classification, and the compile-time reflection built-ins).
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_subscript.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Reads one primary expression at the parser's cursor and returns its node. parsePrimary picks the
// path by token kind; name-led tokens go on to parseNamePrimary or parseFuncNamePrimary, which end
// in a variable, a subscript, a reflection call or parseCallAfterName. That last one sorts calls
// into builtin and user calls by a fixed order of tests in which the first match wins. Reflection
// calls are answered from the enum and struct tables held by the Parser, so an unknown type is a
// parse error. The code counts on err() not returning: lines after it assume the check passed.
bool isOverriddenBuiltin(const Parser& p, const std::string& name) {
  if (p.overriddenBuiltins.count(name)) return true;
  return p.shared && p.shared->sharedOverriddenBuiltins.count(name);
}

bool isReflectionName(std::string_view name) {
  return name == "EnumName" || name == "EnumNames" || name == "EnumValue" || name == "EnumValues" ||
         name == "StructFields";
}

bool isBitwiseBuiltin(std::string_view name) {
  return name == "and" || name == "or" || name == "xor" || name == "compl" || name == "lshift" ||
         name == "rshift";
}

NodeRef newCollection(CollKind kind, std::int64_t line, std::int64_t col) {
  NodeRef n = newNode(nkCollectionLit);
  n->line = line;
  n->col = col;
  n->collKind() = kind;
  return n;
}

// The text comes from the integer, not from the double, so it stays exact above 2^53:
// 9007199254740993 rounds to 9007199254740992 as a double, but its text keeps the final 3.
NodeRef newIntLiteral(std::int64_t v, std::int64_t line, std::int64_t col) {
  return newNumber(static_cast<double>(v), std::to_string(v), line, col);
}

}  // namespace

// ------------------------------------------------------------ primaries

NodeRef parsePrimary(Parser& p) {
  p.lastPrimaryParenthesized = false;
  const Token& tok = currentToken(p);
  // Copied before any advance(), so the node carries the position of its first token.
  const std::int64_t line = tok.line, col = tok.col;

  // "lambda" is a keyword of kelso's; POSIX AWK leaves the name free.
  if (p.dialect == dlCommon2024 && (tok.kind == tkName || tok.kind == tkFuncName) &&
      tok.text() == "lambda")
    return parseLambda(p);

  NodeRef result;
  bool parenthesized = false;
  switch (tok.kind) {
    case tkNumber:
      result = newNumber(tok.numVal(), tok.numText(), line, col);
      advance(p);
      break;
    case tkString:
      result = newString(tok.strVal(), line, col);
      advance(p);
      break;
    case tkEre:
      result = newRegex(tok.ereText(), line, col);
      advance(p);
      break;
    case tkTrue:
      result = newNumber(1, "1", line, col);
      advance(p);
      break;
    case tkFalse:
      result = newNumber(0, "0", line, col);
      advance(p);
      break;
    case tkName:
      result = parseNamePrimary(p);
      break;
    case tkFuncName:
      result = parseFuncNamePrimary(p);
      break;
    case tkBuiltin:
      // A namespace may be named like a built-in: before '.', the name is
      // the namespace, so its members can be reached from outside.
      if (isDorrikFamily(p.dialect) && peekTokenKind(p, 1) == tkDot && p.shared &&
          p.shared->namespaceNames.count(currentToken(p).text())) {
        // Only the name is consumed. The '.' stays current for the caller to read.
        result = newVar(currentToken(p).text(), line, col);
        advance(p);
        break;
      }
      result = parseBuiltinCall(p);
      break;
    case tkGetline:
      result = parseGetline(p);
      break;
    case tkGetval:
      result = parseGetval(p);
      break;
    case tkLambda:
      result = parseLambda(p);
      break;
    case tkComptime: {
      advance(p);
      if (checkToken(p, tkLBrace)) {
        NodeRef body = parseBlock(p);
        result = newComptime(body, true, line, col);
      } else {
        // This branch calls parsePrimary directly, so `comptime comptime x` nests without passing
        // through parseExpression; the guard covers that recursion.
        ExpressionDepthGuard guard(p);
        // Takes a primary, not a whole expression: in `comptime f(2) + 1` the node wraps f(2) and
        // the `+ 1` stays outside.
        NodeRef body = parsePrimary(p);
        result = newComptime(body, false, line, col);
      }
      break;
    }
    case tkQuote: {
      advance(p);
      if (checkToken(p, tkLBrace)) {
        NodeRef body = parseBlock(p);
        result = newQuote(body, true, line, col);
      } else {
        expectToken(p, tkLParen, "'{' or '(' after quote");
        NodeRef body = parseExpression(p, true);
        expectToken(p, tkRParen, "')'");
        result = newQuote(body, false, line, col);
      }
      break;
    }
    case tkMacroCall: {
      std::string name = tok.text();
      advance(p);
      expectToken(p, tkLParen, "'(' after macro invocation");
      NodeList args;
      if (!checkToken(p, tkRParen)) {
        args.push_back(parseExpression(p, true));
        while (checkToken(p, tkComma)) {
          advance(p);
          args.push_back(parseExpression(p, true));
        }
      }
      expectToken(p, tkRParen, "')'");
      result = newMacroInvoke(name, std::move(args), line, col);
      break;
    }
    case tkBacktick: {
      advance(p);
      ++p.unquoteDepth;
      NodeRef inner;
      try {
        inner = parseExpression(p, true);
      } catch (...) {
        // Print parsing catches ParseError and reads the same tokens again as something else, so
        // the count has to be put back on the failure path too.
        --p.unquoteDepth;
        throw;
      }
      --p.unquoteDepth;
      expectToken(p, tkBacktick, "closing '`' of an unquote");
      result = newUnquote(inner, line, col);
      break;
    }
    case tkLParen:
      advance(p);
      // Passing true lets `>` be a comparison inside the parentheses even when the enclosing print
      // argument is parsed with false, where `>` starts a redirection.
      result = parseExpression(p, true);
      expectToken(p, tkRParen, "')' to close parenthesized expression");
      parenthesized = true;
      break;
    case tkLBrace:
    case tkLBracket:
      if (isPosixDialect(p.dialect))
        err(p,
            "bare collection literals (`[...]` / `{...}`) require the dorrik, dorrikin or "
            "kelso dialect; use @List[...] / @Dict[...] otherwise");
      result = parseCollectionLiteral(p);
      break;
    case tkAtTagLBracket:
      result = parseCollectionLiteral(p);
      break;
    case tkAttribute: {
      if (p.dialect != dlDorrik) err(p, "unexpected token; expected an expression");
      const std::string& word = tok.text();
      // wasm_export and no_vectorize are attributes that parseTopLevelItem accepts, so in an
      // expression they are merely misplaced. A word not listed here gets the message about gawk's
      // indirect call instead.
      if (word == "wasm_export" || word == "no_vectorize" || word == "role")
        err(p, "unexpected token; expected an expression");
      err(p, "'@" + word +
                 "(...)' (gawk indirect function call) is not supported in dorrik (PROJECT.md "
                 "Section 3); call the function by name, or dispatch with an explicit if/else");
    }
    case tkDirectiveCmd:
      err(p, ":>cmd has been removed; use procedural macros (macro <name>(...) / fn) instead");
    case tkAmp:
      if (p.dialect == dlDorrik)
        err(p,
            "'&' in expression position; the gawk coprocess operator '|&' is not supported "
            "in dorrik (PROJECT.md Section 3) - use std.sys.process or the :>coprocess "
            "directive");
      err(p, "unexpected token; expected an expression");
    default:
      err(p, "unexpected token; expected an expression");
  }
  // Only this primary decides: a parenthesised subscript inside `a[(i)]`
  // must not make the element look parenthesised to the postfix level.
  p.lastPrimaryParenthesized = parenthesized;
  return result;
}

// ------------------------------------------------------ name-led forms

NodeRef parseNamePrimary(Parser& p) {
  const Token& tok = currentToken(p);
  std::string name = tok.text();
  // Tested before advance(), because parseReflectionCall consumes the name token itself.
  if (isDorrikFamily(p.dialect) && isReflectionName(name)) return parseReflectionCall(p, name, tok);
  const std::int64_t line = tok.line, col = tok.col;
  advance(p);
  if (!checkToken(p, tkLBracket)) return newVar(name, line, col);
  TypeList typeArgs;
  // A `[` after the name may open the type arguments of a call or a subscript. The type-argument
  // reading is tried first; if it fails, the name belongs to an element or slice.
  if (tryGluedTypeArgs(p, typeArgs)) return parseCallAfterName(p, name, tok, typeArgs);
  return parseSubscripted(p, name, line, col);
}

NodeRef parseFuncNamePrimary(Parser& p) {
  const Token& tok = currentToken(p);
  std::string name = tok.text();
  // Renamed before classification, so the override lookup and the builtin tests see `length`; the
  // token is passed on for its position only.
  if (p.dialect == dlDorrik && name == "len") name = "length";
  if (isDorrikFamily(p.dialect) && isReflectionName(name)) return parseReflectionCall(p, name, tok);
  advance(p);
  return parseCallAfterName(p, name, tok, TypeList());
}

// Parses the parenthesised arguments, then classifies by name in this order: overridden builtin,
// builtin, type converter, bitwise function, struct constructor, the dorrik-only names, user
// function. Moving a test changes which meaning wins when a name fits two of them.
NodeRef parseCallAfterName(Parser& p, const std::string& name, const Token& nameTok,
                           const TypeList& typeArgs) {
  const std::int64_t line = nameTok.line, col = nameTok.col;
  expectToken(p, tkLParen, "'(' after function name");
  CallArgs ca = parseCallArgs(p);
  expectToken(p, tkRParen, "')' to close call arguments");
  // Both facts are taken now because builtinCall and userCall move the arguments out of `ca`; a
  // path may run just one of them, once.
  const std::int64_t argc = static_cast<std::int64_t>(ca.args.size());
  const bool named = !ca.argNames.empty();
  // Argument names are not passed on to a builtin call, so each path that returns one first
  // rejects or rules out named arguments.
  auto builtinCall = [&] {
    return newCall(name, std::move(ca.args), true, line, col, {}, 64, {}, typeArgs);
  };
  auto userCall = [&] {
    return newCall(name, std::move(ca.args), false, line, col, std::move(ca.argNames), 64, {},
                   typeArgs);
  };

  if (isOverriddenBuiltin(p, name)) return userCall();
  const bool family = isDorrikFamily(p.dialect);
  if (isBuiltinCallName(name, p.dialect)) {
    if (named) err(p, "named arguments are not supported for the builtin " + name + "()");
    return builtinCall();
  }
  if (family && (isScalarTypeName(name) || (p.dialect == dlDorrik && isBytesTypeName(name)))) {
    if (named) err(p, "named arguments are not supported for the " + name + "() converter");
    if (argc != 1)
      err(p, name + "() converter takes exactly one argument, got " + std::to_string(argc));
    return builtinCall();
  }
  if (family && isBitwiseBuiltin(name)) {
    if (named) err(p, "named arguments are not supported for " + name + "()");
    // compl(x) passes with 1 argument; a call such as lshift(1) that reaches this point fails,
    // with 2 wanted and 1 given.
    const std::int64_t want = name == "compl" ? 1 : 2;
    if (argc != want)
      err(p, name + "() takes exactly " + std::to_string(want) + " argument(s), got " +
                 std::to_string(argc));
    return builtinCall();
  }
  auto fields = p.structFields.find(name);
  if (fields != p.structFields.end()) {
    if (named) err(p, "named arguments are not supported for the struct constructor " + name);
    const std::int64_t want = static_cast<std::int64_t>(fields->second.size());
    // With 2 declared fields, 3 arguments are an error unless typeTablesUnchecked() waives the
    // count. Nothing is returned here: the constructor goes on and, unless one of the dorrik names
    // below matches, ends as a user call.
    if (argc != want && !typeTablesUnchecked(p))
      err(p, "Struct " + name + " constructor expects " + std::to_string(want) +
                 " arguments, but got " + std::to_string(argc));
  }
  if (p.dialect == dlDorrik) {
    if (name == "parse") {
      if (!p.parseCallMode) return userCall();
      if (named) err(p, "named arguments are not supported for parse()");
      return builtinCall();
    }
    if (name == "send" || name == "recv") {
      if (named) err(p, "named arguments are not supported for " + name + "()");
      return builtinCall();
    }
    // The lowered form: have(name, candidates) tests a library directly.
    if (name == "have" && argc == 2 && !named) return builtinCall();
    // The bare name is looked up as a declared library, not read as a variable. On a match, the
    // call turns into the two-argument form with the library's name and lib strings; otherwise it
    // falls through to a user call.
    if (name == "have" && argc == 1 && ca.args[0]->kind() == nkVar) {
      std::int64_t lib = findLibrary(p, ca.args[0]->varName());
      if (lib >= 0) {
        if (named) err(p, "named arguments are not supported for have()");
        const LibraryDecl& d = p.libraries[static_cast<std::size_t>(lib)];
        NodeList args{newString(d.name, line, col), newString(d.lib, line, col)};
        return newCall("have", std::move(args), true, line, col, {}, 64, {}, typeArgs);
      }
    }
  }
  return userCall();
}

// Resolves the type name while parsing. StructFields, EnumNames and EnumValues leave just a
// literal list in the tree; EnumName and EnumValue leave a lookup whose key is evaluated at run
// time.
NodeRef parseReflectionCall(Parser& p, const std::string& name, const Token& nameTok) {
  const std::int64_t line = nameTok.line, col = nameTok.col;
  advance(p);
  expectToken(p, tkLParen, "'(' after " + name);
  if (!checkAnyToken(p, {tkName, tkFuncName, tkBuiltin}))
    err(p, name + " requires a type name as its first argument");
  std::string type = currentToken(p).text();
  advance(p);

  if (name == "StructFields") {
    auto it = p.structFields.find(type);
    if (it == p.structFields.end())
      err(p, "StructFields: '" + type + "' is not a known struct type");
    expectToken(p, tkRParen, "')' after StructFields argument");
    NodeRef lit = newCollection(ckList, line, col);
    for (const std::string& f : it->second) lit->collElements().push_back(newString(f, line, col));
    return lit;
  }
  if (name != "EnumNames" && name != "EnumValues" && name != "EnumName" && name != "EnumValue")
    err(p, "internal: unknown reflection function " + name);
  if (!p.enumMembers.count(type)) err(p, name + ": '" + type + "' is not a known enum type");
  auto members = enumMembersByValue(p, type);

  if (name == "EnumNames" || name == "EnumValues") {
    const bool names = name == "EnumNames";
    expectToken(p, tkRParen,
                names ? "')' after EnumNames argument" : "')' after EnumValues argument");
    NodeRef lit = newCollection(ckList, line, col);
    // Both lists come from the same sorted order, so they match index for index: members B=2 and
    // A=1 give names A, B and values 1, 2.
    for (const auto& [member, value] : members)
      lit->collElements().push_back(names ? newString(member, line, col)
                                          : newIntLiteral(value, line, col));
    return lit;
  }
  expectToken(p, tkComma, name + " takes (EnumType, value)");
  NodeRef key = parseExpression(p, true);
  expectToken(p, tkRParen, "')' after " + name + " arguments");
  // The lookup happens at run time in a table made here.
  NodeRef dict = newCollection(ckDict, line, col);
  // With a member A=1, EnumName(E, k) looks k up in {1: "A"} and EnumValue(E, k) in {"A": 1}.
  // Members with equal values give EnumName repeated keys, in the order the stable sort kept.
  const bool byValue = name == "EnumName";
  for (const auto& [member, value] : members) {
    NodeRef m = newString(member, line, col);
    NodeRef v = newIntLiteral(value, line, col);
    dict->collKeys().push_back(byValue ? v : m);
    dict->collValues().push_back(byValue ? m : v);
  }
  return newCall("get_path", NodeList{dict, key}, true, line, col);
}

// Returns a sorted copy and leaves the parser's table alone; an unknown enum gives an empty list.
// Ties keep the table's order, so B=2, A=1, C=2 stored in that order comes out as A, B, C.
std::vector<std::pair<std::string, std::int64_t>> enumMembersByValue(const Parser& p,
                                                                     const std::string& enumName) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  auto it = p.enumMembers.find(enumName);
  if (it == p.enumMembers.end()) return out;
  out.assign(it->second.begin(), it->second.end());
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

// Returns the index of the first library with this name, or -1, so callers must test the sign
// before casting to size_t.
std::int64_t findLibrary(const Parser& p, std::string_view name) {
  for (std::size_t i = 0; i < p.libraries.size(); ++i)
    if (p.libraries[i].name == name) return static_cast<std::int64_t>(i);
  return -1;
}

}  // namespace ombrix
