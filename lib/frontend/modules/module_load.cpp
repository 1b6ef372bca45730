// Trusted `use` of a module: parse it once per parse under the shared
// context, keep its declarations and start-up code, bind its functions to
// the module's namespace and granted capabilities. Also the alias table.
#include "frontend/modules/module_load.hpp"

#include "frontend/lex/lexer.hpp"
#include "frontend/modules/module_resolve.hpp"
#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/modules/source_reads.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "runtime/system/whole_file.hpp"

namespace ombrix {

namespace {

bool isImplicitBeginRule(const Node* n) {
  if (n->kind() != nkRule) return false;
  const Node* pattern = n->rulePattern().get();
  return pattern && pattern->kind() == nkPatBegin && !pattern->patBeginExplicit();
}

bool nameLike(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

void bindToNamespace(const NodeList& kept, const std::string& nsName,
                     std::uint32_t capabilityBits) {
  // Functions and start-up rules that already sit in a namespace (those of a
  // module this one uses, or of a namespace block) keep it: their calls and
  // the using code's calls were qualified with that path. They only narrow
  // to the capabilities of this use as well.
  ParserNameSet siblings;
  for (const NodeRef& item : kept)
    if (item->kind() == nkFunctionDef && item->fnNsRename().empty())
      siblings.insert(item->fnName());
  const StrList path{nsName};
  for (const NodeRef& item : kept) {
    if (item->kind() == nkFunctionDef && !item->fnNsRename().empty()) {
      item->fnCapabilities() =
          item->fnCapabilityScoped() ? item->fnCapabilities() & capabilityBits : capabilityBits;
      item->fnCapabilityScoped() = true;
    } else if (item->kind() == nkRule && !item->ruleNsOrigin().empty()) {
      item->ruleCapabilities() =
          item->ruleCapabilityScoped() ? item->ruleCapabilities() & capabilityBits : capabilityBits;
      item->ruleCapabilityScoped() = true;
    } else if (item->kind() == nkFunctionDef) {
      item->fnNsRename() = path;
      item->fnCapabilities() = capabilityBits;
      item->fnCapabilityScoped() = true;
      Node* body = item->fnBody().get();
      qualifyNamespaceCalls(body, path, siblings);
      ParserNameSet locals(item->fnParams().begin(), item->fnParams().end());
      collectDeclaredNames(body, locals);
      qualifyNamespaceVars(body, path, locals);
    } else if (item->kind() == nkRule && item->ruleAction()) {
      item->ruleNsOrigin() = path;
      item->ruleCapabilities() = capabilityBits;
      item->ruleCapabilityScoped() = true;
      Node* action = item->ruleAction().get();
      qualifyNamespaceCalls(action, path, siblings);
      ParserNameSet locals;
      collectDeclaredNames(action, locals);
      qualifyNamespaceVars(action, path, locals);
    }
  }
}

}  // namespace

bool readSourceFile(const std::string& path, std::string& out) {
  int err = 0;
  if (!readWholeFile(path, out, err)) return false;
  recordSourceRead(path, out);
  return true;
}

Parser newNestedParser(const Parser& parent, std::vector<Token> tokens, std::string baseDir,
                       std::string srcFile, bool skipProfileChecks) {
  Parser sub;
  sub.tokens = std::move(tokens);
  sub.dialect = parent.dialect;
  sub.baseDir = std::move(baseDir);
  sub.shared = parent.shared;
  sub.srcFile = std::move(srcFile);
  sub.toolMode = parent.toolMode;
  sub.skipCapabilityScan = skipProfileChecks;
  // An included file's `when` items are decided with the program's.
  sub.whenChoices = parent.whenChoices;
  return sub;
}

NodeList nestedItems(const Parser& nested, const NodeRef& program) {
  const NodeList& all = program->items();
  const NodeList& pre = nested.predeclaredNodes;
  NodeList out;
  out.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i < pre.size() && all[i] == pre[i]) continue;
    out.push_back(all[i]);
  }
  return out;
}

DeclTables captureDeclTables(const Parser& nested) {
  DeclTables t;
  t.typeFields = nested.structFields;
  t.enumOrdinals = nested.enumMembers;
  t.enumMembers = nested.sumTypes;
  t.traitNames = nested.traitNames;
  t.libraries = nested.libraries;
  return t;
}

void mergeDeclTables(Parser& p, const DeclTables& tables) {
  for (const auto& [name, fields] : tables.typeFields) p.structFields[name] = fields;
  for (const auto& [name, members] : tables.enumOrdinals) {
    p.enumMembers[name] = members;
    if (p.shared) p.shared->sharedEnumMembers[name] = members;
  }
  for (const auto& [name, members] : tables.enumMembers) p.sumTypes[name] = members;
  p.traitNames.insert(tables.traitNames.begin(), tables.traitNames.end());
  for (const LibraryDecl& lib : tables.libraries)
    if (findLibrary(p, lib.name) < 0) p.libraries.push_back(lib);
}

std::optional<NodeList> parseNestedFileOnce(Parser& p, const std::string& key,
                                            const std::string& writtenPath,
                                            const std::string& resolvedPath, std::int64_t line,
                                            std::int64_t col, bool skipProfileChecks) {
  if (p.noFileLoads) return std::nullopt;
  if (!p.shared) p.shared = std::make_shared<ParseShared>();
  ParseShared& shared = *p.shared;
  if (shared.usesLoaded.count(key)) {
    // Its items are in the program already; its declarations must be
    // known here as they were to the first user.
    auto tables = shared.loadedDeclTables.find(key);
    if (tables != shared.loadedDeclTables.end()) mergeDeclTables(p, tables->second);
    return std::nullopt;
  }
  if (shared.usesInProgress.count(key))
    errAt(line, col, "recursive inclusion detected: '" + writtenPath + "'");
  shared.usesInProgress.insert(key);

  std::string text;
  if (!readSourceFile(resolvedPath, text))
    errAt(line, col, "cannot read included file '" + resolvedPath + "'");
  NodeRef program;
  Parser sub;
  // An error inside the file keeps its own position; it is marked with the
  // file so that the reader of the message can tell where that is.
  try {
    sub = newNestedParser(p, tokenize(text, p.dialect, false, resolvedPath),
                          directoryOf(resolvedPath), resolvedPath, skipProfileChecks);
    program = parseProgram(sub);
  } catch (LexError& e) {
    if (e.srcFile.empty()) e.srcFile = resolvedPath;
    throw;
  } catch (ParseError& e) {
    if (e.srcFile.empty()) e.srcFile = resolvedPath;
    throw;
  }

  p.warnings.insert(p.warnings.end(), sub.warnings.begin(), sub.warnings.end());
  shared.usesInProgress.erase(key);
  shared.usesLoaded.insert(key);
  DeclTables tables = captureDeclTables(sub);
  mergeDeclTables(p, tables);
  shared.loadedDeclTables[key] = std::move(tables);
  return nestedItems(sub, program);
}

NodeList loadUsedModule(Parser& p, const std::string& nsName, const std::string& writtenPath,
                        std::int64_t line, const std::string& resolvedPath, std::int64_t col,
                        std::uint32_t capabilityBits, bool skip) {
  const std::string key = canonicalFilePath(resolvedPath) + '\x1f' + nsName;
  std::optional<NodeList> items =
      parseNestedFileOnce(p, key, writtenPath, resolvedPath, line, col, skip);
  if (!items) return {};
  NodeList kept;
  for (const NodeRef& item : *items) {
    if (!item || item->kind() == nkNamespaceActor) continue;
    if (item->kind() == nkRule && !isImplicitBeginRule(item.get())) continue;
    kept.push_back(item);
  }
  if (!nsName.empty()) bindToNamespace(kept, nsName, capabilityBits);
  return kept;
}

void registerAlias(Parser& p, const std::string& name, const StrList& target, std::int64_t line,
                   std::int64_t col) {
  if (name == "builtins") errAt(line, col, "invalid alias: 'builtins' is a reserved namespace");
  if (target.size() == 1 && target.front() == "builtins")
    errAt(line, col,
          "invalid alias: cannot alias reserved namespace 'builtins' as a whole; alias a "
          "specific built-in such as 'alias builtins.keys bkeys'");
  if (target.size() >= 2 && target.front() == "builtins") {
    if (target.size() >= 3) errAt(line, col, "invalid alias: 'builtins' has no sub-namespaces");
    if (!isBuiltinName(target[1], p.dialect))
      errAt(line, col, "unknown built-in function 'builtins." + target[1] + "'");
  }
  if (p.aliases.count(name))
    errAt(line, col, "alias '" + name + "' is already defined in this file");
  p.aliases.emplace(name, target);
  if (p.shared) p.shared->namespaceNames.insert(name);
}

bool isAliasStatementStart(const Parser& p) {
  if (p.dialect != dlDorrik) return false;
  const Token& t = currentToken(p);
  if (t.kind != tkName || t.text() != "alias") return false;
  if (!nameLike(peekTokenKind(p, 1))) return false;
  std::int64_t i = 2;
  while (peekTokenKind(p, i) == tkDot && nameLike(peekTokenKind(p, i + 1))) i += 2;
  const TokenKind shortKind = peekTokenKind(p, i);
  const TokenKind end = peekTokenKind(p, i + 1);
  return (shortKind == tkName || shortKind == tkFuncName) &&
         (end == tkEof || end == tkNewline || end == tkSemicolon);
}

void parseAliasStatement(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  StrList target{currentToken(p).text()};
  advance(p);
  while (checkToken(p, tkDot) && nameLike(peekTokenKind(p, 1))) {
    advance(p);
    target.push_back(currentToken(p).text());
    advance(p);
  }
  if (!checkAnyToken(p, {tkName, tkFuncName}))
    err(p, "alias: expected a short name after the target path");
  const std::string shortName = currentToken(p).text();
  advance(p);
  if (!shortName.empty() && shortName.front() == '_')
    err(p, "alias: short name '" + shortName + "' must not start with '_'");
  if (!checkAnyToken(p, {tkEof, tkNewline, tkDirectiveClose, tkRBrace, tkSemicolon}))
    err(p, "unexpected trailing content after alias statement");
  while (checkAnyToken(p, {tkNewline, tkDirectiveClose, tkSemicolon}) && !checkToken(p, tkEof))
    advance(p);
  registerAlias(p, shortName, target, line, col);
}

}  // namespace ombrix
