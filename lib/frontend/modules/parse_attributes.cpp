// Function attributes: the override, WebAssembly-export and no-vectorize
// markers. The first two leave pending flags that the next function
// definition consumes; the last marks the parsed nodes directly.
#include "frontend/modules/parse_attributes.hpp"

#include <string>

#include "frontend/modules/parse_namespace.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/registry/builtin_names.hpp"

namespace ombrix {

namespace {

// Looks at the current token and one beyond it and consumes nothing, so callers can test first and
// still choose another form. An `export` counts only when `function` comes directly after it.
bool functionFollows(const Parser& p) {
  return checkToken(p, tkFunction) ||
         (checkToken(p, tkExport) && peekTokenKind(p, 1) == tkFunction);
}

// Call once functionFollows holds: anything other than `export` goes straight to parseFunctionDef.
// `qualified` is passed on unchanged in both cases.
NodeRef parseFollowingFunction(Parser& p, bool qualified) {
  if (checkToken(p, tkExport)) return parseExportedFunction(p, qualified);
  return parseFunctionDef(p, qualified, false);
}

bool isNameLike(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// `:>override_builtin <name>`: true when the name form was taken.
bool parseOverrideName(Parser& p) {
  const Token& tok = currentToken(p);
  if (!isNameLike(tok.kind)) return false;
  // Copied out of the token because the name is still needed for the message and the registration.
  const std::string name = tok.text();
  if (!isBuiltinName(name, p.dialect))
    err(p, "':>override_builtin' on '" + name + "' is not a built-in function");
  addBuiltinOverride(p, name);
  advance(p);
  expectDirectiveEnd(p, "override_builtin");
  // The next definition, whatever its name, is taken as an override too.
  p.overridePending = true;
  return true;
}

void skipDirectiveClose(Parser& p) {
  if (checkToken(p, tkDirectiveClose)) advance(p);
}

// `@no_vectorize` or `@no_vectorize()`, then the separators before the item.
void parseNoVectorizeMarker(Parser& p) {
  advance(p);
  if (checkToken(p, tkLParen)) {
    advance(p);
    expectToken(p, tkRParen, "')' to close @no_vectorize()");
  }
  skipDirectiveClose(p);
  skipSeparators(p);
}

// Works by index, not iterator, because the appends between taking `first` and this call may
// reallocate the list. Nodes before `first` stay unmarked.
void markFrom(NodeList& items, std::size_t first) {
  for (std::size_t i = first; i < items.size(); ++i) markNoVectorize(items[i].get());
}

}  // namespace

// Three forms, tried in order: a function right after the directive, a built-in's name (which
// appends nothing here), or a bare directive whose function comes after the separators.
void parseOverrideBuiltin(Parser& p, NodeList& items) {
  advance(p);
  if (functionFollows(p)) {
    p.overridePending = true;
    items.push_back(parseFollowingFunction(p, false));
    return;
  }
  if (parseOverrideName(p)) return;
  expectDirectiveEnd(p, "override_builtin");
  skipSeparators(p);
  if (!functionFollows(p)) err(p, ":>override_builtin must precede a function definition");
  p.overridePending = true;
  items.push_back(parseFollowingFunction(p, false));
}

// Appends nothing itself: the flag stays set until the namespace body loop reads its next item,
// where the function is parsed as qualified.
void parseOverrideBuiltinInNamespace(Parser& p) {
  advance(p);
  if (parseOverrideName(p)) return;
  expectDirectiveEnd(p, "override_builtin");
  skipSeparators(p);
  if (!functionFollows(p)) err(p, ":>override_builtin must precede a function definition");
  p.overridePending = true;
}

void parseWasmExport(Parser& p, NodeList& items, bool qualified) {
  // Read before advance, while the token still tells the two spellings apart. Only the directive
  // may give a name without parentheses, as in `:>wasm_export run`; the attribute needs
  // `@wasm_export(run)`.
  const bool directive = checkToken(p, tkDirectiveWasmExport);
  advance(p);
  std::string exportName;
  if (checkToken(p, tkLParen)) {
    advance(p);
    const Token& tok = currentToken(p);
    if (tok.kind == tkString) {
      exportName = tok.strVal();
      advance(p);
    } else if (isNameLike(tok.kind)) {
      exportName = tok.text();
      // Empty parentheses pass through here too and leave the export name empty, the same result
      // as giving none.
      advance(p);
    } else if (tok.kind != tkRParen) {
      err(p, "wasm_export(...) expects an optional export name string or identifier");
    }
    expectToken(p, tkRParen, "')' to close wasm_export(...)");
  } else if (directive) {
    const Token& tok = currentToken(p);
    if (tok.kind == tkString) {
      exportName = tok.strVal();
      advance(p);
    } else if (tok.kind == tkName || tok.kind == tkFuncName) {
      exportName = tok.text();
      advance(p);
    }
  }
  skipDirectiveClose(p);
  skipSeparators(p);
  p.pendingExport = true;
  p.pendingExportName = std::move(exportName);
  // The pending pair is already set at this point, so it is cleared before err raises; otherwise
  // the export would stay pending with no function to consume it.
  if (!functionFollows(p)) {
    p.pendingExport = false;
    p.pendingExportName.clear();
    err(p, "wasm_export annotation must precede a function definition");
  }
  items.push_back(parseFollowingFunction(p, qualified));
}

void parseNoVectorize(Parser& p, NodeList& items) {
  parseNoVectorizeMarker(p);
  // Taken before anything is appended, so the marking below covers just what this marker
  // introduced.
  const std::size_t first = items.size();
  if (functionFollows(p)) {
    items.push_back(parseFollowingFunction(p, false));
  } else if (atNamespaceStart(p)) {
    // The empty path makes this a top-level block. All its nodes are appended and then marked:
    // functions, nested blocks' nodes, start-up rules and the actor node.
    for (NodeRef& n : parseNamespaceBlock(p, {})) items.push_back(std::move(n));
  } else {
    err(p, "@no_vectorize must precede a function definition or loop");
  }
  markFrom(items, first);
}

void parseNoVectorizeInNamespace(Parser& p, NodeList& functions) {
  parseNoVectorizeMarker(p);
  // A nested namespace block is refused here, unlike at the top level.
  if (!functionFollows(p)) err(p, "@no_vectorize must precede a function definition or loop");
  const std::size_t first = functions.size();
  functions.push_back(parseFollowingFunction(p, true));
  markFrom(functions, first);
}

}  // namespace ombrix
