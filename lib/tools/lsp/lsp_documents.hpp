// Open documents and their diagnostics: the three document notifications
// keep the store, and each open or change publishes what lexing, parsing,
// the front-end checks, analysis and the lint rules find in the text.
#pragma once

#include <string>

#include "frontend/lex/token.hpp"
#include "tools/lsp/lsp_transport.hpp"

namespace ombrix {

// The diagnostics of a text, in the order found: one lex or parse error
// alone, or one preparation error alone, else the analysis errors and then
// the lint warnings.
LspJson lspDiagnostics(const std::string& text, Dialect dialect);
void lspPublishDiagnostics(const std::string& uri, const std::string& text);

void lspDidOpen(const LspJson& params);
void lspDidChange(const LspJson& params);
void lspDidClose(const LspJson& params);

}  // namespace ombrix
