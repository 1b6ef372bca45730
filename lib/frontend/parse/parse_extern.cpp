// Extern declarations: single C functions with their metadata block, groups
// sharing one header or library, and (dorrik) groups bound to a `library`
// descriptor. Only the declarations are read; nothing is resolved here.
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Reads `extern` syntax into nodes made by newExternDef, one for each declared function.
// parseExternGroup chooses between three forms by looking at the tokens after `extern`: the two
// group forms fill an ExternMeta with shared defaults for parseGroupBody, while a single
// declaration must bring its own metadata block. In each form a name is followed by
// parseSignature, and buildExternDef checks the final metadata before the node is made.
// Descriptors are looked up in p.libraries on the spot, so a `library` must be recorded there
// before an extern that names it is parsed.
struct ExternMeta {
  bool hasKind = false;
  bool isDynlib = false;
  bool hasHeader = false;
  bool hasLib = false;
  // One slot for either source; hasHeader and hasLib tell which it holds.
  std::string headerOrLib;
  // Empty means the C symbol is the extern's own name.
  std::string symbol;
  // Filled only through a `library` descriptor; a plain `lib` leaves it empty.
  std::string libName;
};

bool isWord(const Token& t, std::string_view w) {
  return (t.kind == tkName || t.kind == tkFuncName) && t.text() == w;
}

// Serves parameters and results alike and does not know which it is reading. A `handle` that
// arrives as a plain tkName misses the first branch and ends as an unknown type.
ExternTypeSpec parseExternType(Parser& p) {
  const Token& t = currentToken(p);
  ExternTypeSpec spec;
  if (t.kind == tkFuncName && (t.text() == "handle" || t.text() == "outhandle")) {
    const bool out = t.text() == "outhandle";
    advance(p);
    expectToken(p, tkLParen, out ? "'(' after 'outhandle'" : "'(' after 'handle'");
    spec.handleTag = expectName(p);
    expectToken(p, tkRParen, "')' to close handle tag");
    spec.kind = out ? etOutHandle : etHandle;
    return spec;
  }
  if (t.kind != tkName)
    err(p,
        "expected a type name (cint, cdouble, cstring, bool, void, handle(...), "
        "outhandle(...))");
  const std::string& w = t.text();
  if (w == "cint")
    spec.kind = etCInt;
  else if (w == "cdouble")
    spec.kind = etCDouble;
  else if (w == "cstring")
    spec.kind = etCString;
  else if (w == "bool")
    spec.kind = etBool;
  else if (w == "void")
    spec.kind = etVoid;
  else
    err(p, "unknown extern type '" + w + "'");
  // The word is consumed only once recognised, so err above runs with the cursor still on it.
  advance(p);
  return spec;
}

std::string stringValue(Parser& p, std::string_view key) {
  if (!checkToken(p, tkString))
    err(p, "extern '" + std::string(key) + "' requires a string literal");
  std::string v = currentToken(p).strVal();
  advance(p);
  return v;
}

// Expects the cursor just past `{` and consumes the closing `}`. Keys come in any order. Whether
// they form a complete set is left to buildExternDef, because a group member's block may rely on
// the group's defaults. Stopping at tkEof lets an unclosed block reach the expectToken below
// instead of asking for another key.
void parseExternMeta(Parser& p, ExternMeta& meta) {
  skipSeparators(p);
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    const std::string key = expectName(p);
    expectToken(p, tkAssign, "'=' after '" + key + "'");
    if (key == "kind") {
      // The value is a bare word: `kind = "header"` leaves v empty and is refused, and the message
      // then shows the token itself.
      std::string v = checkAnyToken(p, {tkName, tkFuncName}) ? currentToken(p).text() : "";
      if (v != "header" && v != "dynlib") {
        std::string shown = v;
        if (shown.empty()) shown = tokenText(currentToken(p));
        err(p, "extern 'kind' must be 'header' or 'dynlib', got '" + shown + "'");
      }
      advance(p);
      meta.hasKind = true;
      meta.isDynlib = v == "dynlib";
    } else if (key == "header") {
      meta.headerOrLib = stringValue(p, key);
      meta.hasHeader = true;
    } else if (key == "lib") {
      meta.headerOrLib = stringValue(p, key);
      meta.hasLib = true;
    } else if (key == "symbol") {
      meta.symbol = stringValue(p, key);
    } else if (key == "library") {
      const Token& v = currentToken(p);
      std::string name;
      if (v.kind == tkString)
        name = v.strVal();
      else if (v.kind == tkName || v.kind == tkFuncName)
        name = v.text();
      else
        err(p, "extern 'library' requires a library name");
      const std::int64_t idx = findLibrary(p, name);
      if (idx < 0)
        err(p, "extern 'library = " + name + "' does not match any `library` descriptor");
      advance(p);
      // `library = m` stands for both `kind = dynlib` and `lib`, so a block with this key alone
      // passes buildExternDef.
      meta.hasKind = true;
      meta.isDynlib = true;
      meta.hasHeader = false;
      meta.hasLib = true;
      meta.headerOrLib = p.libraries[static_cast<std::size_t>(idx)].lib;
      meta.libName = name;
    } else {
      err(p, "unrecognized extern metadata key '" + key + "'");
    }
    skipSeparators(p);
  }
  expectToken(p, tkRBrace, "'}' to close extern metadata block");
}

struct Signature {
  std::vector<ExternTypeSpec> params;
  ExternTypeSpec result;
};

// The arrow and result are required even when nothing is returned, as in `(cint, cdouble) ->
// void`. A trailing comma fails, since a type must follow each comma.
Signature parseSignature(Parser& p) {
  Signature sig;
  expectToken(p, tkLParen, "'(' after extern name");
  if (!checkToken(p, tkRParen)) {
    sig.params.push_back(parseExternType(p));
    while (checkToken(p, tkComma)) {
      advance(p);
      sig.params.push_back(parseExternType(p));
    }
  }
  expectToken(p, tkRParen, "')' to close extern parameter list");
  expectToken(p, tkArrow, "'->' before extern return type");
  sig.result = parseExternType(p);
  return sig;
}

// Runs after defaults and own keys are merged, so its checks see the final state: a kind, and
// exactly the source that kind needs.
NodeRef buildExternDef(Parser& p, const std::string& name, Signature sig, const ExternMeta& m,
                       std::int64_t line, std::int64_t col, const std::string& srcFile) {
  if (!m.hasKind) err(p, "extern '" + name + "' is missing required 'kind' key");
  if (m.isDynlib) {
    if (!m.hasLib) err(p, "extern '" + name + "' has kind=dynlib but no 'lib' key");
    if (m.hasHeader) err(p, "extern '" + name + "' has kind=dynlib but must not specify 'header'");
  } else {
    if (!m.hasHeader) err(p, "extern '" + name + "' has kind=header but no 'header' key");
    if (m.hasLib) err(p, "extern '" + name + "' has kind=header but must not specify 'lib'");
  }
  const std::string symbol = m.symbol.empty() ? name : m.symbol;
  return newExternDef(name, std::move(sig.params), std::move(sig.result),
                      m.isDynlib ? xkDynlib : xkHeader, m.headerOrLib, symbol, line, col, srcFile,
                      m.libName);
}

NodeRef parseExternGroupMember(Parser& p, const ExternMeta& defaults) {
  const Token& tok = currentToken(p);
  const std::int64_t line = tok.line, col = tok.col;
  const std::string srcFile = tok.srcFile;
  // A built-in's name (`sin`) parses; the scope check refuses it.
  if (!checkAnyToken(p, {tkFuncName, tkName, tkBuiltin})) err(p, "expected extern name in group");
  const std::string name = tok.text();
  advance(p);
  Signature sig = parseSignature(p);
  // Works on a copy, so one member's overrides do not reach the next.
  ExternMeta m = defaults;
  if (checkToken(p, tkLBrace)) {
    advance(p);
    ExternMeta own;
    parseExternMeta(p, own);
    // Kind and source are overridden separately. In a header group, `{ lib = "m" }` alone keeps
    // the header kind and is refused for having no header; adding `kind = dynlib` makes it valid.
    if (own.hasKind) {
      m.hasKind = true;
      m.isDynlib = own.isDynlib;
    }
    if (own.hasHeader) {
      m.headerOrLib = own.headerOrLib;
      m.hasHeader = true;
      // The inherited source must be switched off, or both flags would be set and buildExternDef
      // would refuse the member. The descriptor name goes with it.
      m.hasLib = false;
      m.libName.clear();
    } else if (own.hasLib) {
      m.headerOrLib = own.headerOrLib;
      m.hasHeader = false;
      m.hasLib = true;
      // Empty after a plain `lib`, which also detaches the member from the group's descriptor.
      m.libName = own.libName;
    }
    if (!own.symbol.empty()) m.symbol = own.symbol;
  }
  return buildExternDef(p, name, std::move(sig), m, line, col, srcFile);
}

// Separators are skipped before each member, so blank lines and an empty body both reach the brace
// test; the empty group is reported after its `}` is read.
NodeList parseGroupBody(Parser& p, const ExternMeta& defaults, std::string_view emptyMessage) {
  expectToken(p, tkLBrace, "'{' to open extern group");
  NodeList members;
  for (;;) {
    skipSeparators(p);
    if (checkToken(p, tkRBrace) || checkToken(p, tkEof)) break;
    members.push_back(parseExternGroupMember(p, defaults));
  }
  expectToken(p, tkRBrace, "'}' to close extern group");
  if (members.empty()) err(p, emptyMessage);
  return members;
}

}  // namespace

NodeList parseExternGroup(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  const std::string srcFile = kw.srcFile;
  expectToken(p, tkExtern, "'extern'");

  // The second token decides: in `extern group(cint) -> cint {...}` a parenthesis follows, so
  // `group` is read as a function's name.
  if (p.dialect == dlDorrik && isWord(currentToken(p), "group") &&
      (peekTokenKind(p, 1) == tkName || peekTokenKind(p, 1) == tkFuncName)) {
    advance(p);
    const std::string group = currentToken(p).text();
    advance(p);
    const std::int64_t idx = findLibrary(p, group);
    if (idx < 0) err(p, "extern group '" + group + "' does not match any `library` descriptor");
    ExternMeta d;
    d.hasKind = true;
    d.isDynlib = true;
    d.hasLib = true;
    d.headerOrLib = p.libraries[static_cast<std::size_t>(idx)].lib;
    d.libName = group;
    return parseGroupBody(p, d, "extern group must contain at least one declaration");
  }
  const Token& word = currentToken(p);
  // Likewise a group only when a string follows the word.
  if (word.kind == tkName && (word.text() == "header" || word.text() == "lib") &&
      peekTokenKind(p, 1) == tkString) {
    const bool lib = word.text() == "lib";
    advance(p);
    ExternMeta d;
    d.hasKind = true;
    d.isDynlib = lib;
    d.hasHeader = !lib;
    d.hasLib = lib;
    d.headerOrLib = currentToken(p).strVal();
    advance(p);
    return parseGroupBody(p, d,
                          lib ? "extern lib group must contain at least one declaration"
                              : "extern header group must contain at least one declaration");
  }
  if (!checkAnyToken(p, {tkFuncName, tkName, tkBuiltin})) err(p, "expected extern name");
  const std::string name = currentToken(p).text();
  advance(p);
  Signature sig = parseSignature(p);
  // The block is mandatory here because no group defaults can supply the kind.
  expectToken(p, tkLBrace, "'{' to open extern metadata block");
  ExternMeta meta;
  parseExternMeta(p, meta);
  // A list of one, so callers handle single declarations and groups alike.
  NodeList out;
  out.push_back(buildExternDef(p, name, std::move(sig), meta, line, col, srcFile));
  return out;
}

}  // namespace ombrix
