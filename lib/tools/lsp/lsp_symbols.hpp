// Symbols, hover and definition: the top-level declarations of a document,
// the identifier or keyword under the cursor, and the descriptions hover
// shows for names the document does not declare.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "tools/lsp/lsp_transport.hpp"

namespace ombrix {

struct LspSymbol {
  std::string name;
  int kind = 0;  // the protocol's symbol kind: 10 enum, 11 interface, 12 function, 23 struct
  std::int64_t line = 0;
  std::int64_t col = 0;
};

// Functions (but "dk_" ones), structs, enums, traits and impls among the
// program's own top-level items, in source order; none when it does not
// parse.
std::vector<LspSymbol> collectSymbols(const std::string& text, Dialect dialect);
// The 1-based column of the whole-word `name` at or after col on the line;
// col itself when there is none.
std::int64_t findNameColumn(const std::vector<std::string_view>& lines, std::int64_t line,
                            std::int64_t col, std::string_view name);
// The name of the identifier token at a 0-based position; empty for none.
std::string identifierAt(const std::string& text, Dialect dialect, std::int64_t line,
                         std::int64_t character);
// The source bytes of the keyword or directive token there; empty for none.
std::string keywordTokenAt(const std::string& text, Dialect dialect, std::int64_t line,
                           std::int64_t character);

// The description tables hover reads (completion offers the trait names).
struct DocEntry {
  std::string_view key;
  std::string_view text;
};
std::span<const DocEntry> operatorTraitDocs();
// The entry of key in the table, or null.
const DocEntry* findDoc(std::span<const DocEntry> table, std::string_view key);

LspJson lspDocumentSymbols(const std::string& uri);
LspJson lspHover(const std::string& uri, std::int64_t line, std::int64_t character);
LspJson lspDefinition(const std::string& uri, std::int64_t line, std::int64_t character);

}  // namespace ombrix
