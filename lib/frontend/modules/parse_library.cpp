// Library descriptors and type annotations: a descriptor names a native
// library once for the extern declarations; an annotation asks for a
// procedural macro per argument to be run on the declared type.
#include "frontend/modules/parse_library.hpp"

#include <string>
#include <utility>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// The value of `load`, read as a name; raised at the value when it is none
// of the three modes.
LibLoad parseLoadMode(Parser& p, const std::string& libName) {
  if (!checkToken(p, tkName)) expectName(p);  // raises "expected identifier"
  // The mode is a bare word: `load = lazy` passes, while a quoted value already fails the name
  // test above.
  const std::string value = currentToken(p).text();
  LibLoad mode = llLazy;
  if (value == "lazy")
    mode = llLazy;
  else if (value == "require")
    mode = llRequire;
  else if (value == "optional")
    mode = llOptional;
  else
    err(p, "library '" + libName + "' 'load' must be require|optional|lazy, got '" + value + "'");
  // Advances only after the value is accepted, so an error is raised while the parser still stands
  // on it.
  advance(p);
  return mode;
}

// `libName` and `key` serve only the message. The value is copied before the parser moves past its
// token.
std::string parseStringValue(Parser& p, const std::string& libName, const std::string& key) {
  if (!checkToken(p, tkString))
    err(p, "library '" + libName + "' '" + key + "' requires a string literal");
  std::string value = currentToken(p).strVal();
  advance(p);
  return value;
}

}  // namespace

// Builds the descriptor locally and adds it to the parser last, so a descriptor that fails any
// check leaves `libraries` unchanged.
void parseLibraryDescriptor(Parser& p) {
  const Token& kw = currentToken(p);
  LibraryDecl decl;
  decl.line = kw.line;
  decl.col = kw.col;
  advance(p);
  if (!checkAnyToken(p, {tkName, tkFuncName})) err(p, "library: expected a name after 'library'");
  decl.name = currentToken(p).text();
  advance(p);
  expectToken(p, tkLBrace, "'{' to open library descriptor");
  skipSeparators(p);
  bool haveLib = false;
  // Keys may come in any order, and a repeated key overwrites the earlier value. At the end of
  // input expectName raises, so an unclosed descriptor cannot loop forever.
  while (!checkToken(p, tkRBrace)) {
    const std::string key = expectName(p);
    expectToken(p, tkAssign, "'=' after '" + key + "'");
    if (key == "version_min") {
      decl.versionMin = parseStringValue(p, decl.name, key);
    } else if (key == "load") {
      decl.load = parseLoadMode(p, decl.name);
    } else if (key == "lib") {
      decl.lib = parseStringValue(p, decl.name, key);
      // Records that the key was written, whatever its value, for the check after the closing
      // brace.
      haveLib = true;
    } else {
      err(p, "unrecognized library metadata key '" + key + "'");
    }
    skipSeparators(p);
  }
  expectToken(p, tkRBrace, "'}' to close library descriptor");
  if (!haveLib) err(p, "library '" + decl.name + "' requires a 'lib' key");
  // Must run before the push, or the search would find this very descriptor. A negative result
  // means the name is still free.
  if (findLibrary(p, decl.name) >= 0) err(p, "duplicate library descriptor '" + decl.name + "'");
  p.libraries.push_back(std::move(decl));
}

// For example, `@json(read, write)` before `struct P` appends the struct, then json_read(P), then
// json_write(P), in argument order.
void parseTypeAnnotation(Parser& p, NodeList& items) {
  const Token& at = currentToken(p);
  // Position and name are copied before advancing, since the macro nodes built at the end carry
  // the annotation's place rather than the type's.
  const std::int64_t line = at.line, col = at.col;
  const std::string ann = at.text();
  advance(p);
  expectToken(p, tkLParen, "'(' after @" + ann);
  StrList args;
  // An empty list is accepted and yields the declaration alone. After a comma another name is
  // required, so a trailing comma is an error.
  if (!checkToken(p, tkRParen)) {
    args.push_back(expectName(p));
    while (checkToken(p, tkComma)) {
      advance(p);
      args.push_back(expectName(p));
    }
  }
  expectToken(p, tkRParen, "')' to close @" + ann + "(...)");
  if (!checkAnyToken(p, {tkStructKw, tkEnumKw, tkDirectiveStruct, tkDirectiveEnum}))
    err(p, "@" + ann + "(...) must annotate a `struct` or `enum`");
  // Decided before parsing, while the keyword is still the current token.
  const bool isStruct = checkAnyToken(p, {tkStructKw, tkDirectiveStruct});
  NodeRef decl = isStruct ? parseStructDecl(p) : parseEnumDecl(p);
  std::string typeName;
  // The name must be read before `decl` is moved into `items`. The node's own kind selects the
  // accessor.
  if (decl->kind() == nkStructDef)
    typeName = decl->structName();
  else if (decl->kind() == nkEnumDef)
    typeName = decl->enumName();
  items.push_back(std::move(decl));
  for (const std::string& a : args) {
    NodeList margs;
    margs.push_back(newVar(typeName, line, col));
    items.push_back(newMacroInvoke(ann + "_" + a, std::move(margs), line, col));
  }
}

}  // namespace ombrix
