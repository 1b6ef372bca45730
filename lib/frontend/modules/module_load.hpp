// Loading trusted used modules into the using program under the module's
// namespace, the alias table's entries (`use ... as`, `alias a.b c`), and the
// helpers that included files and used modules share: reading a source and
// carrying a nested parse's declaration tables back to the parser above it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/parse/parser.hpp"

namespace ombrix {

using DeclTables = ParseShared::DeclTables;

// The whole file, or false when it cannot be read.
bool readSourceFile(const std::string& path, std::string& out);
// A parser for a nested file: its tokens, the parent's dialect, shared
// context and tolerance; every other field empty.
Parser newNestedParser(const Parser& parent, std::vector<Token> tokens, std::string baseDir,
                       std::string srcFile, bool skipProfileChecks);
// The nested program's items without the Option/Result structs its type
// pre-scan predeclared: the including program has its own.
NodeList nestedItems(const Parser& nested, const NodeRef& program);
// What a nested parse declared (its own and its nested files' tables).
DeclTables captureDeclTables(const Parser& nested);
// Makes the tables known to `p` (an entry replaces one of the same key; a
// library keeps the first declaration of its name) and to the shared
// context's enum table.
void mergeDeclTables(Parser& p, const DeclTables& tables);
// Parses the file once per parse, `key` naming it in the shared context:
// its items, warnings and declarations come back to `p`. Parsed before:
// only its declarations are merged, and nullopt. Raises on a cycle (naming
// the path as written) or an unreadable file.
std::optional<NodeList> parseNestedFileOnce(Parser& p, const std::string& key,
                                            const std::string& writtenPath,
                                            const std::string& resolvedPath, std::int64_t line,
                                            std::int64_t col, bool skipProfileChecks);

// The items of a trusted module, namespaced and capability-scoped; none
// when the module is already loaded. Raises on a cycle or unreadable file.
NodeList loadUsedModule(Parser& p, const std::string& nsName, const std::string& writtenPath,
                        std::int64_t line, const std::string& resolvedPath, std::int64_t col,
                        std::uint32_t capabilityBits, bool skip);

void registerAlias(Parser& p, const std::string& name, const StrList& target, std::int64_t line,
                   std::int64_t col);
// `alias a.b.c short` (dorrik only); consumes nothing.
bool isAliasStatementStart(const Parser& p);
// Consumes the statement and its end; yields no node.
void parseAliasStatement(Parser& p);

}  // namespace ombrix
