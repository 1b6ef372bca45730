// Pragmas (`pragma` and :>pragma) with their parse-time effects, and the
// preprocessor-style statements :>error, :>require_env, :>dnl and :>debug,
// retired in dorrik in favour of the comptime forms.
#include <string>
#include <utility>

#include "frontend/parse/assurance.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

bool isOneOf(std::string_view v, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (v == w) return true;
  return false;
}

// Returns the value as text whatever its token kind, so applyPragma can compare `1`, `"1"` and
// `on` in the same way.
std::string parseDirectiveValue(Parser& p, std::string_view directive, std::string_view name) {
  if (checkAnyToken(p, {tkEof, tkNewline, tkDirectiveClose, tkRBrace, tkSemicolon}))
    err(p, "expected a value for :>" + std::string(directive) + " '" + std::string(name) + "'");
  const Token& v = currentToken(p);
  std::string text;
  switch (v.kind) {
    case tkNumber:
      text = v.numText();
      break;
    case tkString:
      text = v.strVal();
      break;
    // A built-in's name is a bareword too (`override_builtin = length`).
    case tkName:
    case tkBuiltin:
      text = v.text();
      break;
    case tkTrue:
      text = "true";
      break;
    case tkFalse:
      text = "false";
      break;
    default:
      err(p, "expected a number, string, or bareword value for :>" + std::string(directive));
  }
  // v refers to the current token, so its text is copied before this step.
  advance(p);
  return text;
}

void requireDorrikFamily(const Parser& p, const std::string& form, std::string_view name,
                         std::string_view what = "the dorrik dialect") {
  if (!isDorrikFamily(p.dialect))
    err(p, form + " " + std::string(name) + " is only valid in " + std::string(what));
}

void applyPragma(Parser& p, const std::string& form, const std::string& name,
                 const std::string& value) {
  const std::string head = form + " " + name;
  if (name == "profile" || name == "certifiable" || name == "safety_critical") {
    // The rule works on a copy that is stored back only if it gives no message, so a rejected
    // value leaves the shared setting as it was. Without shared state the value is still
    // validated, against a default setting.
    AssuranceSetting copy = p.shared ? p.shared->assurance : AssuranceSetting{};
    std::string msg = applyAssurancePragma(copy, name, value);
    if (!msg.empty()) {
      // The rule's messages begin with the word "pragma": name the form used.
      if (msg.rfind("pragma", 0) == 0) msg = form + msg.substr(6);
      err(p, msg);
    }
    if (p.shared) p.shared->assurance = copy;
    return;
  }
  if (name == "args") {
    requireDorrikFamily(p, form, name);
    if (value != "raw") err(p, head + " must be 'raw', got '" + value + "'");
    return;
  }
  if (name == "types") {
    requireDorrikFamily(p, form, name);
    if (!isOneOf(value, {"coerce", "warn", "fail", "strict"}))
      err(p, head + " must be 'coerce', 'warn', 'fail' or 'strict', got '" + value + "'");
    return;
  }
  if (name == "overflow") {
    requireDorrikFamily(p, form, name);
    if (!isOneOf(value, {"trap", "wrap"}))
      err(p, head + " must be 'trap' or 'wrap', got '" + value + "'");
    return;
  }
  if (name == "no_vectorize") {
    if (!isOneOf(value, {"1", "0", "on", "off", "true", "false"}))
      err(p, head + " must be 'on' or 'off', got '" + value + "'");
    return;
  }
  if (name == "channel_backend") {
    if (!isOneOf(value, {"shm", "shmfile", "fifo"}))
      err(p, head + " must be 'fifo' or 'shmfile', got '" + value + "'");
    // Kept as spelled, so whoever reads channelBackend has to expect each of the accepted words.
    if (p.shared) p.shared->channelBackend = value;
    return;
  }
  if (name == "coprocess_transport") {
    bool fifo = false;
    if (isOneOf(value, {"named", "fifo"}))
      fifo = true;
    else if (!isOneOf(value, {"anon", "pipe", "native"}))
      err(p, head + " must be 'native' or 'fifo', got '" + value + "'");
    if (p.shared) p.shared->coprocessUsesFifo = fifo;
    return;
  }
  if (name == "override_builtin") {
    requireDorrikFamily(p, form, name, "the dorrik/dorrikin dialect");
    // A switch-like value marks the next function, while a built-in's name takes effect at once.
    // `override_builtin = on` sets overridePending; `override_builtin = length` registers length
    // and leaves the flag alone.
    if (isOneOf(value, {"", "1", "true", "on"})) {
      p.overridePending = true;
    } else if (isBuiltinName(value, p.dialect)) {
      addBuiltinOverride(p, value);
    } else {
      err(p, head + ": '" + value + "' is not a built-in function");
    }
    return;
  }
}

// The name of a pragma, then "on" or the value after `=`.
std::pair<std::string, std::string> parsePragmaBody(Parser& p, std::string_view assignWhat) {
  std::string name = expectName(p);
  std::string value = "on";
  if (!(name == "no_vectorize" && !checkToken(p, tkAssign))) {
    expectToken(p, tkAssign, assignWhat);
    value = parseDirectiveValue(p, "pragma", name);
  }
  return {std::move(name), std::move(value)};
}

}  // namespace

// The name goes into the parser's own set and, when there is shared state, into the shared one
// too. Being sets, they take a repeated override without harm.
void addBuiltinOverride(Parser& p, const std::string& name) {
  p.overriddenBuiltins.insert(name);
  if (p.shared) p.shared->sharedOverriddenBuiltins.insert(name);
}

// Expects the directive token to be current and returns one node for it. The topLevel flag matters
// only to `:>debug`, whose print statement needs a rule around it outside an action.
NodeRef parseDirectiveStmt(Parser& p, bool topLevel) {
  const Token& tok = currentToken(p);
  const TokenKind kind = tok.kind;
  const std::int64_t line = tok.line, col = tok.col;
  const bool dorrik = p.dialect == dlDorrik;
  switch (kind) {
    case tkPragmaKw: {
      advance(p);
      auto [name, value] = parsePragmaBody(p, "'=' after pragma name");
      if (checkToken(p, tkDirectiveClose)) advance(p);
      applyPragma(p, "pragma", name, value);
      return newMacroPragma(name, value, line, col);
    }
    case tkDirectivePragma: {
      if (dorrik && tok.text() != "#{.") {
        const Token& next = peekToken(p, 1);
        if (!(next.kind == tkName && next.text() == "contained"))
          retiredDirectiveError(p, ":>pragma in the dorrik dialect", "a bare `pragma name=value`");
      }
      advance(p);
      auto [name, value] = parsePragmaBody(p, "'=' after :>pragma name");
      expectDirectiveEnd(p, "pragma");
      applyPragma(p, ":>pragma", name, value);
      return newMacroPragma(name, value, line, col);
    }
    case tkDirectiveError: {
      if (dorrik)
        err(p,
            ":>error in the dorrik dialect is retired; use a `when <cond> { \xE2\x80\xA6 }` "
            "comptime check instead (see COMPTIME.md)");
      advance(p);
      if (!checkToken(p, tkString)) err(p, "expected a string message after :>error");
      // The message is copied before the advance, as the node is built only after the directive's
      // end has been checked.
      std::string msg = currentToken(p).strVal();
      advance(p);
      expectDirectiveEnd(p, "error");
      return newMacroError(msg, line, col);
    }
    case tkDirectiveRequireEnv: {
      if (dorrik)
        err(p,
            ":>require-env in the dorrik dialect is retired; use a `when` comptime check "
            "on `ENVIRON` instead (see COMPTIME.md)");
      advance(p);
      std::string name = expectName(p);
      expectDirectiveEnd(p, "require_env");
      return newMacroRequireEnv(name, line, col);
    }
    case tkDirectiveDnl: {
      if (dorrik)
        err(p,
            ":>dnl in the dorrik dialect is retired; use an ordinary `#` comment instead "
            "(see COMPTIME.md)");
      advance(p);
      expectDirectiveEnd(p, "dnl");
      return newMacroDnl(line, col);
    }
    case tkDirectiveDebug: {
      if (dorrik)
        err(p,
            ":>debug in the dorrik dialect is retired; use a `when TRACE { print "
            "\"DEBUG: \xE2\x80\xA6\" > \"/dev/stderr\" }` comptime block instead (see "
            "COMPTIME.md)");
      advance(p);
      if (!checkToken(p, tkString)) err(p, "expected a string message after :>debug");
      std::string msg = currentToken(p).strVal();
      advance(p);
      expectDirectiveEnd(p, "debug");
      // Rewrites the directive as ordinary nodes: `:>debug "x"` becomes a print of "DEBUG: x" to
      // /dev/stderr, under a compile-time test of TRACE.
      NodeList args;
      args.push_back(newString("DEBUG: " + msg, line, col));
      NodeRef stmt =
          newPrint(std::move(args), rkFile, newString("/dev/stderr", line, col), line, col);
      // A print cannot stand alone at the top level, so there it becomes the action of a BEGIN
      // rule; inside a block the bare statement is enough.
      if (topLevel) {
        NodeList action;
        action.push_back(std::move(stmt));
        stmt = newRule(newPatBegin(line, col, false), newBlock(std::move(action), line, col), line,
                       col);
      }
      NodeList conds;
      conds.push_back(newVar("TRACE", line, col));
      // One body for the one condition and no `else`, so when TRACE does not hold there is nothing
      // to put in its place.
      std::vector<NodeList> bodies(1);
      bodies[0].push_back(std::move(stmt));
      return newCompileIf(std::move(conds), std::move(bodies), line, col, false);
    }
    default:
      err(p, "internal parser error: not a simple compile-time directive");
  }
}

}  // namespace ombrix
