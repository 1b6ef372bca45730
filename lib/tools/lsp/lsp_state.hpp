// The language server's module state: the open documents by uri, and the
// dialect and assurance setting every parse, analysis, lint and format of
// the server uses. It lives for the whole process.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "frontend/lex/token.hpp"
#include "frontend/parse/parser.hpp"

namespace ombrix {

struct LspState {
  std::unordered_map<std::string, std::string> documents;
  Dialect dialect = dlDorrikin;
  AssuranceSetting assurance;
};

LspState& lspState();
// The stored text of a uri; empty for one never opened or closed.
const std::string& lspDocumentText(std::string_view uri);
// Back to the start: no documents, dlDorrikin, no profile, not strict.
void lspResetState();

}  // namespace ombrix
