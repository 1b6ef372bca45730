// The `use` item: modifiers, capability grants, resolution, then either the
// trusted module's items or a contained module's sandbox start-up rule and
// the pragma that ties its source to its WebAssembly file.
#include "frontend/modules/use_items.hpp"

#include <charconv>
#include <stdexcept>

#include "frontend/lex/lexer.hpp"
#include "frontend/modules/module_load.hpp"
#include "frontend/modules/module_resolve.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

namespace {

bool isNameWord(const Token& t, std::string_view word) {
  return t.kind == tkName && t.text() == word;
}

bool isNameOrFunc(TokenKind k) { return k == tkName || k == tkFuncName; }
// A segment after a "." of a dotted module name; a built-in's name (split,
// length) is a fine module name too.
bool isDottedSegment(TokenKind k) { return isNameOrFunc(k) || k == tkBuiltin; }

// Consumes the `=` or `:` before a grant's value, so `mem = 16` and `mem: 16` read alike. With
// neither, nothing is consumed and the grant counts as bare.
bool takesValue(Parser& p) {
  if (!checkAnyToken(p, {tkAssign, tkColon})) return false;
  advance(p);
  return true;
}

bool isGrantSeparator(TokenKind k) { return k == tkNewline || k == tkSemicolon || k == tkComma; }

void skipGrantSeparators(Parser& p) {
  while (isGrantSeparator(currentKind(p))) advance(p);
}

// The value of `env`, `net` or `proc`: a string or a list of strings.
void recordNamedGrantValue(const std::string& name, const std::string& value, UseGrants& g) {
  if (name == "env")
    g.envNames.push_back(value);
  else
    g.narrowed.emplace_back(name, value);
}

// The capability bit is already set by parseOneGrant; this adds only the limits. `env = ["HOME",
// "LANG"]` gives two envNames, while `net = "a"` adds the pair (net, a) to `narrowed`, which a
// trusted use later refuses.
void parseNamedGrantValue(Parser& p, const std::string& name, UseGrants& g) {
  if (checkAnyToken(p, {tkTrue, tkFalse})) err(p, "use: unenforceable capability '" + name + "'");
  if (checkToken(p, tkString)) {
    if (name == "env") g.envNarrowed = true;
    recordNamedGrantValue(name, currentToken(p).strVal(), g);
    advance(p);
    return;
  }
  if (!checkToken(p, tkLBracket)) return;
  advance(p);
  // Set before any entry is read, so `env = []` counts as narrowed to no names and not as a bare
  // `env`.
  if (name == "env") g.envNarrowed = true;
  bool any = false;
  for (;;) {
    if (checkAnyToken(p, {tkRBracket, tkEof})) {
      expectToken(p, tkRBracket, "']' to close capability grant list");
      // `net = []` grants no host at all: keep it from widening too.
      if (!any && name != "env") g.narrowed.emplace_back(name, "");
      return;
    }
    if (!checkToken(p, tkString)) err(p, "use: capability grant list entries must be strings");
    recordNamedGrantValue(name, currentToken(p).strVal(), g);
    any = true;
    advance(p);
    if (checkToken(p, tkComma)) advance(p);
  }
}

// `fs` and `io` share one directory list and one narrowed flag: `{fs = "a", io = "b"}` leaves
// fsDirs as a, b, with no record of which grant named which directory.
void parseFsGrantValue(Parser& p, UseGrants& g) {
  if (checkToken(p, tkString)) {
    g.fsDirs.push_back(currentToken(p).strVal());
    g.dirsNarrowed = true;
    advance(p);
    return;
  }
  if (!checkToken(p, tkLBracket)) err(p, "use: fs = \"dir\" or [\"dir1\", ...]");
  g.dirsNarrowed = true;
  advance(p);
  for (;;) {
    if (checkAnyToken(p, {tkRBracket, tkEof})) {
      expectToken(p, tkRBracket, "']' to close fs directory list");
      return;
    }
    skipGrantSeparators(p);
    // Needed besides the check at the top of the loop: in a list that ends with a comma and a
    // newline, the `]` shows up only after the separators are skipped.
    if (checkToken(p, tkRBracket)) {
      expectToken(p, tkRBracket, "']' to close fs directory list");
      return;
    }
    if (!checkToken(p, tkString)) err(p, "use: fs directory must be a string");
    g.fsDirs.push_back(currentToken(p).strVal());
    advance(p);
    if (checkToken(p, tkComma)) advance(p);
  }
}

void parseStackGrant(Parser& p, bool hasValue, UseGrants& g) {
  if (!hasValue) err(p, "use: stack requires a value (stack = <MiB>)");
  if (!checkToken(p, tkNumber)) err(p, "use: stack = <MiB> (a whole number)");
  // Copied, because the parser moves past the number before its text and position are used.
  const Token number = currentToken(p);
  advance(p);
  const std::string& text = number.numText();
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: `1.5` stops at the dot and is refused, and a number too large
  // for 64 bits is refused through `ec`.
  if (ec != std::errc() || end != text.data() + text.size())
    err(p, "use: stack must be a whole number of MiB");
  // Zero must not get through, since a stackMiB of 0 is how parseUseItem sees that no stack was
  // granted.
  if (value < 1) errAt(number.line, number.col, "use: stack must be >= 1 (MiB)");
  g.stackMiB = value;
}

// Reads one grant, its value included. Bits are ORed and directories and names appended, so
// repeated grants add up, whereas a later `mem` or `stack` replaces the earlier one. `{env =
// "HOME", net}` ends with bits 1 | 4 = 5 and one env name.
void parseOneGrant(Parser& p, UseGrants& g) {
  if (!checkAnyToken(p, {tkString, tkName, tkFuncName, tkBuiltin, tkTrue, tkFalse}))
    err(p, "use: expected capability grant (mem, env, fs, io, net, proc, stack)");
  const Token& tok = currentToken(p);
  // The name may also be quoted. `true` and `false` are spelled out so that they reach the
  // unknown-capability message below under their own names. The text is copied before advance
  // moves off the token.
  const std::string name = tok.kind == tkString  ? tok.strVal()
                           : tok.kind == tkTrue  ? std::string("true")
                           : tok.kind == tkFalse ? std::string("false")
                                                 : tok.text();
  advance(p);
  const bool hasValue = takesValue(p);
  if (name == "mem") {
    if (!hasValue) {
      g.memPages = "64";
      return;
    }
    if (!checkToken(p, tkNumber)) err(p, "use: mem = <pages> (a number)");
    g.memPages = currentToken(p).numText();
    advance(p);
  } else if (name == "env" || name == "net" || name == "proc") {
    g.capabilityBits |= name == "env" ? 1u : name == "net" ? 4u : 8u;
    if (hasValue) parseNamedGrantValue(p, name, g);
  } else if (name == "fs" || name == "io") {
    g.capabilityBits |= name == "fs" ? 2u : 16u;
    if (hasValue) parseFsGrantValue(p, g);
  } else if (name == "stack") {
    parseStackGrant(p, hasValue, g);
  } else {
    err(p,
        "use: unknown capability '" + name + "' (expected mem, env, fs, io, net, proc, or stack)");
  }
}

// `lib/util.drk` -> util, `std.collections.deque` -> std.collections.
std::string namespaceNameOf(const std::string& written) {
  std::string ns = written;
  const std::size_t slash = ns.rfind('/');
  if (slash != std::string::npos) ns = ns.substr(slash + 1);
  const std::size_t dot = ns.rfind('.');
  if (dot != std::string::npos && dot > 0) ns.resize(dot);
  return ns;
}

// `lib/util.drk` gives `lib/util.wasm`, and a path already ending in `.wasm` comes back unchanged.
// The `dot > 0` test keeps a leading dot from being taken for an extension.
std::string wasmPathOf(const std::string& written) {
  if (written.size() >= 5 && written.compare(written.size() - 5, 5, ".wasm") == 0) return written;
  const std::size_t dot = written.rfind('.');
  if (dot != std::string::npos && dot > 0) return written.substr(0, dot) + ".wasm";
  return written + ".wasm";
}

// Lets a path stand inside a double-quoted literal of the generated statement: without the added
// backslash, a quote in the path would end the literal early.
std::string escapeForLiteral(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The sandbox handle's variable: a namespace such as `b.c` must still make
// one plain name, or the generated statement would not assign a variable.
std::string sandboxVariableOf(const std::string& nsName) {
  std::string name = "__sandbox_";
  for (char c : nsName) {
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    name += word ? c : '_';
  }
  return name;
}

// In the bare form a `}` ends the item but is left in place, because it belongs to the enclosing
// block; newlines and semicolons after the item are consumed.
void expectUseEnd(Parser& p, bool sigil) {
  if (sigil) {
    expectDirectiveEnd(p, "use");
    return;
  }
  if (!checkAnyToken(p, {tkEof, tkNewline, tkDirectiveClose, tkRBrace, tkSemicolon}))
    err(p, "unexpected trailing content after use statement");
  while (checkAnyToken(p, {tkNewline, tkDirectiveClose, tkSemicolon}) && !checkToken(p, tkEof))
    advance(p);
}

// For `use "lib/util.drk" {mem, fs = "data"}` the generated text is `__sandbox_util =
// dk_sandbox_spawn("lib/util.wasm", "64;data")`. The WebAssembly path comes from the path as
// written, not from the resolved one.
NodeList containedUseNodes(Parser& p, const Token& kw, const std::string& nsName,
                           const std::string& written, const std::string& resolved,
                           const UseGrants& g) {
  const std::string wasm = wasmPathOf(written);
  // The page count comes first, then each directory after a semicolon; without a `mem` grant the
  // count is the default "0".
  std::string sandboxSpec = g.memPages;
  for (const std::string& dir : g.fsDirs) sandboxSpec += ";" + dir;
  const std::string text = sandboxVariableOf(nsName) + " = dk_sandbox_spawn(\"" +
                           escapeForLiteral(wasm) + "\", \"" + escapeForLiteral(sandboxSpec) +
                           "\")\n";
  NodeList stmts = parseGeneratedStatements(p, text);
  // The statements were parsed from made-up text, so their own positions would mean nothing to the
  // user; they take the position of the `use` keyword.
  for (const NodeRef& s : stmts) setTreePosition(s.get(), kw.line, kw.col, kw.srcFile);
  NodeRef pattern = newPatBegin(kw.line, kw.col, false);
  NodeRef action = newBlock(std::move(stmts), kw.line, kw.col);
  NodeRef rule = newRule(pattern, action, kw.line, kw.col);
  rule->ruleUseInit() = true;
  const std::string value = std::string("contained") + '\x1f' + resolved + '\x1f' + wasm;
  NodeRef pragma = newMacroPragma("__usedlib_" + nsName, value, kw.line, kw.col);
  return {pragma, rule};
}

}  // namespace

// In `use std.collections {`, k moves from 2 to 4 past the dotted part and the `{` decides.
// Anything else after the name, such as an operator, gives false, so `use` can still serve as an
// ordinary name.
bool isUseStatementStart(const Parser& p) {
  if (p.dialect != dlDorrik || !isNameWord(currentToken(p), "use")) return false;
  const TokenKind next = peekTokenKind(p, 1);
  if (next == tkString) return true;
  if (!isNameOrFunc(next)) return false;
  // A dotted module name (use a.b.c) is one name: without this it would
  // parse as a rule pattern and the item would vanish without a word.
  std::int64_t k = 2;
  while (peekTokenKind(p, k) == tkDot && isDottedSegment(peekTokenKind(p, k + 1))) k += 2;
  const Token& after = peekToken(p, k);
  switch (after.kind) {
    case tkEof:
    case tkNewline:
    case tkSemicolon:
    case tkLBrace:
    case tkLBracket:
      return true;
    case tkName:
    case tkFuncName:
      return after.text() == "as" || after.text() == "contained" || after.text() == "trusted" ||
             after.text() == "secure";
    default:
      return false;
  }
}

// The closer must match the opener. At the end of input the loop stops and expectToken reports the
// missing closer. Separators between grants are optional and may repeat.
void parseUseGrants(Parser& p, UseGrants& g) {
  if (!checkAnyToken(p, {tkLBrace, tkLBracket})) return;
  const bool bracket = checkToken(p, tkLBracket);
  const TokenKind closer = bracket ? tkRBracket : tkRBrace;
  advance(p);
  for (;;) {
    if (checkAnyToken(p, {closer, tkEof})) break;
    skipGrantSeparators(p);
    if (checkToken(p, closer)) break;
    parseOneGrant(p, g);
    skipGrantSeparators(p);
  }
  expectToken(p, closer, bracket ? "']' to close use grants" : "'}' to close use grants");
}

NodeList parseGeneratedStatements(Parser& p, const std::string& text) {
  // parseBlock reads a braced block, so the text is wrapped in one and only the statements inside
  // are returned.
  const std::string wrapped = "{\n" + text + "\n}";
  Parser sub =
      newNestedParser(p, tokenize(wrapped, p.dialect, false, p.srcFile), "", p.srcFile, false);
  NodeRef block = parseBlock(sub);
  return block->blkStmts();
}

void setTreePosition(Node* node, std::int64_t line, std::int64_t col, const std::string& srcFile) {
  walkPreOrder(node, [&](Node* n) {
    n->line = line;
    n->col = col;
    if (!srcFile.empty()) n->srcFile = srcFile;
    return true;
  });
}

NodeList parseUseDirective(Parser& p) { return parseUseItem(p, true); }

NodeList parseUseItem(Parser& p, bool sigil) {
  const Token kw = currentToken(p);
  const std::string form = sigil ? ":>use" : "use";
  advance(p);
  std::string written;
  if (checkToken(p, tkString))
    written = currentToken(p).strVal();
  else if (checkAnyToken(p, {tkName, tkFuncName}))
    written = currentToken(p).text();
  else
    err(p, sigil ? ":>use requires a quoted library path"
                 : "use requires a library path or module name");
  // Has to be read before the advance, while the target is still the current token. Dotted
  // segments are joined only for a bare name; a quoted path is already whole.
  const bool bareName = !checkToken(p, tkString);
  advance(p);
  while (bareName && checkToken(p, tkDot) && isDottedSegment(peekTokenKind(p, 1))) {
    advance(p);
    written += '.';
    written += currentToken(p).text();
    advance(p);
  }

  std::string alias;
  std::string mode = "contained";
  // Modifiers come in any order and may repeat, the last mode winning: `trusted contained` is
  // contained. With no modifier the module is contained, and `secure` is another word for that.
  // The word after `as` is taken as the alias even when it is itself a modifier.
  while (checkAnyToken(p, {tkName, tkFuncName, tkBuiltin})) {
    const std::string word = currentToken(p).text();
    if (word == "as") {
      advance(p);
      if (!checkAnyToken(p, {tkName, tkFuncName, tkBuiltin}))
        err(p, form + ": 'as' requires an alias name");
      alias = currentToken(p).text();
      advance(p);
    } else if (word == "trusted" || word == "contained") {
      mode = word;
      advance(p);
    } else if (word == "secure") {
      mode = "contained";
      advance(p);
    } else {
      break;
    }
  }

  const std::string nsName = namespaceNameOf(written);
  // Checked before the alias or the namespace is registered, so a reserved name never reaches the
  // shared state.
  if (nsName == "builtins" || alias == "builtins")
    errAt(kw.line, kw.col, "invalid namespace: 'builtins' is a reserved namespace");
  // An alias equal to the namespace name adds nothing and is not registered. `use "lib/util.drk"
  // as u` maps u to util.
  if (!alias.empty() && alias != nsName) registerAlias(p, alias, {nsName}, kw.line, kw.col);
  if (p.shared) p.shared->namespaceNames.insert(nsName);

  UseGrants grants;
  parseUseGrants(p, grants);
  if (grants.stackMiB >= 1 && p.shared) p.shared->useStackMiB[nsName] = grants.stackMiB;
  expectUseEnd(p, sigil);

  // Runs for both trust modes and before any load. A standard library module is looked up by its
  // written name alone, any other relative to the parser's base directory.
  const bool fromStdlib = checkImportProfile(p, written, kw.line, kw.col);
  const std::string resolved =
      fromStdlib ? findStdlibModule(written) : resolveModulePath(p.baseDir, written);
  if (resolved.empty()) errAt(kw.line, kw.col, form + " file not found: '" + written + "'");

  if (mode == "trusted") {
    // Values narrow the grant as written. Only env names and fs/io
    // directories have services that check them; widening a host or
    // command list into the whole capability would grant more than was
    // written, so those are refused.
    if (!grants.narrowed.empty()) {
      // Only the first narrowed value is reported. For `net = []` it is the empty string stored by
      // parseNamedGrantValue, so an empty list is refused here as well.
      const auto& [cap, value] = grants.narrowed.front();
      errAt(kw.line, kw.col,
            form + ": the '" + cap + "' grant of a trusted module cannot be narrowed to '" + value +
                "' (only env names and fs or io directories are enforced); grant '" + cap +
                "' without a value, or leave the module contained");
    }
    CapabilityNarrowing narrowing;
    narrowing.envNarrowed = grants.envNarrowed;
    narrowing.envNames = grants.envNames;
    narrowing.dirsNarrowed = grants.dirsNarrowed;
    narrowing.dirs = grants.fsDirs;
    std::uint32_t capabilities = 0;
    try {
      capabilities = capabilityNarrow(grants.capabilityBits, narrowing);
    } catch (const std::length_error& e) {
      errAt(kw.line, kw.col, form + ": " + e.what());
    }
    // The last argument is true for a standard library module; otherwise it passes on this
    // parser's own skipCapabilityScan.
    return loadUsedModule(p, nsName, written, kw.line, resolved, kw.col, capabilities,
                          fromStdlib || p.skipCapabilityScan);
  }
  return containedUseNodes(p, kw, nsName, written, resolved, grants);
}

}  // namespace ombrix
