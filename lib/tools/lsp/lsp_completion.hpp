// Completion: one flat list for the whole document, whatever the cursor:
// the dialect's keywords, the built-in names a profile allows, under a
// profile the audited modules and pragmas, traits and types in the dorrik
// dialects, and the document's own declarations. The editor filters it.
#pragma once

#include <string>

#include "tools/lsp/lsp_transport.hpp"

namespace ombrix {

LspJson lspCompletion(const std::string& uri);

}  // namespace ombrix
