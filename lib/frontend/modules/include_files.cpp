// The :>inc and :>ninc directives: resolve the file, parse it as a nested
// program sharing the parse context, and bring its items, warnings,
// libraries and declaration tables back to the including parser.
#include "frontend/modules/include_files.hpp"

#include <utility>

#include "frontend/modules/module_load.hpp"
#include "frontend/modules/module_resolve.hpp"
#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/parse/parse_stmt.hpp"

namespace ombrix {

NodeList parseIncludeDirective(Parser& p, bool namespaced) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  const std::string directive = namespaced ? ":>ninc" : ":>inc";
  advance(p);
  std::string nsName;
  if (namespaced) {
    if (!checkAnyToken(p, {tkName, tkFuncName, tkBuiltin}))
      err(p, directive + " requires a namespace name");
    nsName = currentToken(p).text();
    if (nsName == "builtins") err(p, "invalid namespace: 'builtins' is a reserved namespace");
    advance(p);
  }
  if (!checkToken(p, tkString)) err(p, directive + " requires a quoted file path");
  const std::string path = currentToken(p).strVal();
  advance(p);
  expectDirectiveEnd(p, namespaced ? "ninc" : "inc");
  return includeNamespacedFile(p, nsName, path, line, directive, col);
}

NodeList includeNamespacedFile(Parser& p, const std::string& nsName, const std::string& path,
                               std::int64_t line, const std::string& directive, std::int64_t col) {
  const bool fromStdlib = checkImportProfile(p, path, line, col);
  const std::string resolved =
      fromStdlib ? findStdlibModule(path) : resolveIncludePath(p.baseDir, path);
  if (resolved.empty()) errAt(line, col, directive + " file not found: '" + path + "'");
  const std::string canonical = canonicalFilePath(resolved);
  std::optional<NodeList> loaded = parseNestedFileOnce(p, canonical, path, resolved, line, col,
                                                       fromStdlib || p.skipCapabilityScan);
  // Included before: this includer has learnt its declarations, and its
  // items are in the program already.
  if (!loaded) return {};
  ParseShared& shared = *p.shared;
  const DeclTables& tables = shared.loadedDeclTables.at(canonical);
  for (const auto& [name, fields] : tables.typeFields) shared.includedTypeFields[name] = fields;
  for (const auto& [name, members] : tables.enumOrdinals)
    shared.includedEnumOrdinals[name] = members;
  for (const auto& [name, members] : tables.enumMembers) shared.includedEnumMembers[name] = members;

  NodeList items = std::move(*loaded);
  if (!nsName.empty()) {
    ParserNameSet siblings;
    for (const NodeRef& item : items)
      if (item && item->kind() == nkFunctionDef) siblings.insert(item->fnName());
    const StrList nsPath{nsName};
    for (const NodeRef& item : items) {
      if (!item || item->kind() != nkFunctionDef) continue;
      item->fnNsRename() = nsPath;
      qualifyNamespaceCalls(item->fnBody().get(), nsPath, siblings);
    }
  }
  return items;
}

}  // namespace ombrix
