// The one place the language server asks the lint rules about a document:
// every finding it returns is published as a warning without its rule id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct LspLintWarning {
  std::int64_t line = 0;
  std::int64_t col = 0;
  std::string msg;
};

// The findings for the prepared and analysed program, the tree before the
// front-end checks rewrote it (or none) and the text; the language server
// lints with the linter flag off, no file name, no allowlist and the
// copy-on-write rules as warnings.
std::vector<LspLintWarning> lspLintWarnings(Node* program, Dialect dialect, Node* unprepared,
                                            std::string_view text);

}  // namespace ombrix
