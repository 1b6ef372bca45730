// The language server's module state, made on first use.
#include "tools/lsp/lsp_state.hpp"

namespace ombrix {

LspState& lspState() {
  static LspState state = [] {
    LspState s;
    s.documents.reserve(32);
    return s;
  }();
  return state;
}

const std::string& lspDocumentText(std::string_view uri) {
  static const std::string empty;
  const LspState& s = lspState();
  auto it = s.documents.find(std::string(uri));
  return it == s.documents.end() ? empty : it->second;
}

void lspResetState() {
  LspState& s = lspState();
  s.documents.clear();
  s.dialect = dlDorrikin;
  s.assurance = AssuranceSetting{};
}

}  // namespace ombrix
