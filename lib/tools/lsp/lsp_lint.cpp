// The lint step of the language server's diagnostics: every lint rule, as
// the linter program runs them but with the linter flag off, no file name
// and no allowlist, and the copy-on-write rules as warnings.
#include "tools/lsp/lsp_lint.hpp"

#include "tools/lint/lint_driver.hpp"

namespace ombrix {

std::vector<LspLintWarning> lspLintWarnings(Node* program, Dialect dialect, Node* unprepared,
                                            std::string_view text) {
  std::vector<LspLintWarning> out;
  for (const LintFinding& f :
       lintProgram(program, dialect, unprepared, text, false, "", {}, cmWarn))
    out.push_back({f.line, f.col, f.msg});
  return out;
}

}  // namespace ombrix
