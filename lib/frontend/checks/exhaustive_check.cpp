// The non-exhaustive case finding, worded as users read it, and the warning
// printer that records each warning on the program as well.
#include "frontend/checks/exhaustive_check.hpp"

#include <cstdio>

#include "frontend/analysis/joined_lines.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/checks/ns_visibility.hpp"

namespace ombrix {

// Words the finding for a case that leaves enum variants unmatched and routes it by mode. Coerce
// and an unknown mode word pass before any text is built, warn sends the message through
// emitWarning and passes, and the remaining modes hand it back in error. emitWarning prints the
// decorated line but stores the bare message with its position on the program.
void emitWarning(const std::string& message, int64_t line, int64_t col) {
  std::string text = diagnosticLine("warning", message, line);
  std::fwrite(text.data(), 1, text.size(), stderr);
  Node* program = preparedProgram();
  if (program && program->kind() == nkProgram)
    program->diagnostics().push_back(ProgramDiagnostic{message, line, col, "warning"});
}

bool checkExhaustiveNode(const Node* n, std::string_view typesWord, std::string& error) {
  std::optional<TypeMode> mode = typeModeFromWord(typesWord);
  if (!mode || *mode == TypeMode::coerce) return true;
  const StrList& missing = n->exMissing();
  // Missing Red and Blue read "unmatched variants Red, Blue" and "missing arms"; one name drops
  // both plurals.
  const char* s = missing.size() >= 2 ? "s" : "";
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) names += (i ? ", " : "") + missing[i];
  std::string message = "non-exhaustive case over " + n->exEnumName() + ": unmatched variant" + s +
                        " " + names + " (add the missing arm" + s + " or a default)" +
                        positionSuffix(n);
  if (*mode == TypeMode::warn) {
    emitWarning(message, n->line, n->col);
    return true;
  }
  error = "type error: " + message;
  return false;
}

}  // namespace ombrix
