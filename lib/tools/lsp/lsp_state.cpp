// The language server's module state, made on first use.
#include "tools/lsp/lsp_state.hpp"

#include "frontend/lex/dialect_choice.hpp"

namespace ombrix {

// The static is built once, on the first call, and each later call returns the same mutable
// object, so a change made through one reference is seen by every caller.
LspState& lspState() {
  static LspState state = [] {
    LspState s;
    s.documents.reserve(32);
    return s;
  }();
  return state;
}

const std::string& lspDocumentText(std::string_view uri) {
  // Static, so the reference returned for an unknown uri outlives the call. A found text is
  // returned by reference into the map, so erasing that entry leaves the reference dangling.
  static const std::string empty;
  const LspState& s = lspState();
  auto it = s.documents.find(std::string(uri));
  return it == s.documents.end() ? empty : it->second;
}

Dialect lspDocumentDialect(std::string_view uri) {
  const LspState& s = lspState();
  if (s.dialect) return *s.dialect;
  // "file:///x.awk?query#part" names x.awk.
  const std::string_view name = uri.substr(0, uri.find_first_of("?#"));
  const Dialect byName = dialectForSourceName(name);
  if (byName != dlDorrik) return byName;
  // A .drk or .dorr name stays dorrik even when opened as "awk"; "notes.txt" opened as "awk" is
  // read as ".awk".
  const bool known =
      name.size() >= 4 && (name.substr(name.size() - 4) == ".drk" ||
                           (name.size() >= 5 && name.substr(name.size() - 5) == ".dorr"));
  auto it = s.languageIds.find(std::string(uri));
  if (!known && it != s.languageIds.end() && it->second == "awk")
    return dialectForSourceName(".awk");
  return dlDorrik;
}

void lspResetState() {
  LspState& s = lspState();
  s.documents.clear();
  s.languageIds.clear();
  s.dialect.reset();
  s.assurance = AssuranceSetting{};
}

}  // namespace ombrix
