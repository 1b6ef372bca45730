// The document store's notifications and the diagnostics pipeline: parse,
// prepare, analyse, parse again for the untouched tree, lint. Errors of the
// user's program become diagnostics; anything else ends the server.
#include "tools/lsp/lsp_documents.hpp"

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "tools/lsp/lsp_lint.hpp"
#include "tools/lsp/lsp_state.hpp"

namespace ombrix {

namespace {

// Keeps the stored text and language id of each document in step with the editor and publishes
// diagnostics after a change. Open and change notifications store the text and then call
// lspPublishDiagnostics, which runs lspDiagnostics and sends the result. That function stops at
// the first parse or prepare failure, and otherwise joins analysis errors with lint warnings.
// Closing removes the stored entries and publishes an empty list.
NodeRef parseDocument(const std::string& text, Dialect dialect) {
  return parseDecidingWhens(text, dialect, "", false, "", false);
}

}  // namespace

LspJson lspDiagnostics(const std::string& text, Dialect dialect) {
  LspState& st = lspState();
  LspJson out = LspJson::array();
  // Set before the first parse so that the whole run starts from the server's current assurance.
  setDefaultAssurance(st.assurance);
  NodeRef program;
  try {
    program = parseDocument(text, dialect);
  } catch (const LexError& e) {
    out.push_back(lspDiagnostic(e.line, e.col, 1, std::string("lex error: ") + e.what()));
    return out;
  } catch (const ParseError& e) {
    out.push_back(lspDiagnostic(e.line, e.col, 1, std::string("parse error: ") + e.what()));
    return out;
  } catch (const std::runtime_error& e) {
    out.push_back(lspDiagnostic(1, 1, 1, e.what()));
    return out;
  }
  PrepareResult prep;
  prepareProgram(program.get(), dialect, "", "", prep);
  if (!prep.ok) {
    out.push_back(lspDiagnostic(1, 1, 1, prep.error));
    return out;
  }
  AnalysisResult analysis;
  analyze(prep.program.get(), dialect, analysis);
  // Analysis errors do not end the run, so the user sees them together with the lint warnings.
  // Severity 1 is an error and 2 a warning in the protocol.
  for (const Diagnostic& d : analysis.errors) out.push_back(lspDiagnostic(d.line, d.col, 1, d.msg));
  // If the second parse throws, this stays empty and the lint call below receives a null pointer
  // for the untouched tree.
  NodeRef untouched;
  try {
    untouched = parseDocument(text, dialect);
  } catch (const std::runtime_error&) {
  }
  for (const LspLintWarning& w :
       lspLintWarnings(prep.program.get(), dialect, untouched.get(), text))
    out.push_back(lspDiagnostic(w.line, w.col, 2, w.msg));
  return out;
}

void lspPublishDiagnostics(const std::string& uri, const std::string& text) {
  LspJson params = LspJson::object();
  params["uri"] = uri;
  params["diagnostics"] = lspDiagnostics(text, lspDocumentDialect(uri));
  lspSendNotification("textDocument/publishDiagnostics", std::move(params));
}

void lspDidOpen(const LspJson& params) {
  const LspJson& doc = lspMember(params, "textDocument");
  const std::string uri = lspStringMember(doc, "uri");
  auto lang = doc.find("languageId");
  // A missing or non-string languageId is stored as an empty string instead of being rejected. It
  // is stored before publishing, which finds the dialect from the uri alone.
  lspState().languageIds[uri] =
      lang != doc.end() && lang->is_string() ? lang->get<std::string>() : "";
  std::string& slot = lspState().documents[uri];
  slot = lspStringMember(doc, "text");
  lspPublishDiagnostics(uri, slot);
}

void lspDidChange(const LspJson& params) {
  const std::string uri = lspStringMember(lspMember(params, "textDocument"), "uri");
  const LspJson& changes = lspMember(params, "contentChanges");
  if (!changes.is_array()) throw LspParamsError("'contentChanges' is not an array");
  if (changes.empty()) return;
  // The last entry is taken as the full new text: of three changes, only the third is stored. It
  // is read before operator[] is used, so a throw here cannot leave an empty document behind.
  std::string text = lspStringMember(changes.back(), "text");
  std::string& slot = lspState().documents[uri];
  slot = std::move(text);
  lspPublishDiagnostics(uri, slot);
}

void lspDidClose(const LspJson& params) {
  const std::string uri = lspStringMember(lspMember(params, "textDocument"), "uri");
  lspState().documents.erase(uri);
  lspState().languageIds.erase(uri);
  LspJson p = LspJson::object();
  p["uri"] = uri;
  // Published diagnostics replace the earlier ones for the same uri, so an empty array clears the
  // editor's markers.
  p["diagnostics"] = LspJson::array();
  lspSendNotification("textDocument/publishDiagnostics", std::move(p));
}

}  // namespace ombrix
