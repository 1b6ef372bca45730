// The lint step of the language server's diagnostics. This build has no
// lint rules yet, so a document has no lint findings; the rules' entry
// point is called from here alone once it exists.
#include "tools/lsp/lsp_lint.hpp"

namespace ombrix {

std::vector<LspLintWarning> lspLintWarnings(Node* program, Dialect dialect, Node* unprepared,
                                            std::string_view text) {
  (void)program;
  (void)dialect;
  (void)unprepared;
  (void)text;
  return {};
}

}  // namespace ombrix
