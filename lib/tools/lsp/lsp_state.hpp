// The language server's module state: the open documents by uri with the
// language each was opened as, the dialect setting (when one was given) and
// the assurance setting every parse, analysis, lint and format of the
// server uses. It lives for the whole process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "frontend/lex/token.hpp"
#include "frontend/parse/parser.hpp"

namespace ombrix {

struct LspState {
  std::unordered_map<std::string, std::string> documents;
  // The "languageId" of each open document, for names that say nothing.
  std::unordered_map<std::string, std::string> languageIds;
  // A dialect given on the command line, in the initialize options or by
  // a profile; without one each document gets the dialect of its name.
  std::optional<Dialect> dialect;
  AssuranceSetting assurance;
};

LspState& lspState();
// The stored text of a uri; empty for one never opened or closed.
const std::string& lspDocumentText(std::string_view uri);
// The dialect a document is read in: the setting when there is one, else
// the dialect `ombrix` reads a file of that name in (".awk" as it runs,
// anything else dorrik); a name without ".awk" opened as "awk" counts as one.
Dialect lspDocumentDialect(std::string_view uri);
// Back to the start: no documents, no dialect setting, no profile, not strict.
void lspResetState();

}  // namespace ombrix
