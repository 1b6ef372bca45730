// The server loop and the method table, initialize with its options and
// capabilities, shutdown and exit, and whole-document formatting.
#include "tools/lsp/lsp_server.hpp"

#include <unistd.h>

#include <csignal>
#include <new>

#include "frontend/parse/assurance.hpp"
#include "tools/format/format_checks.hpp"
#include "tools/lsp/lsp_completion.hpp"
#include "tools/lsp/lsp_documents.hpp"
#include "tools/lsp/lsp_state.hpp"
#include "tools/lsp/lsp_symbols.hpp"

namespace ombrix {

namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

void setProfile(AssuranceProfile p) {
  lspState().assurance.profile = p;
  lspState().dialect = dlDorrik;
}

// A profile word sets that profile; any other word certifiable.
void setProfileFromWord(std::string_view word) {
  AssuranceProfile p = apCertifiable;
  if (!parseProfileName(word, p)) p = apCertifiable;
  setProfile(p);
}

void applyInitializationOptions(const LspJson& o) {
  LspState& st = lspState();
  if (auto it = o.find("dialect"); it != o.end())
    st.dialect = dialectFromName(it->is_string() ? it->get<std::string>() : std::string());
  auto isTrue = [&o](const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
  };
  if (isTrue("certifiable")) setProfile(apCertifiable);
  if (isTrue("safetyCritical")) setProfile(apSafetyCritical);
  if (isTrue("safety_critical")) setProfile(apSafetyCritical);
  if (auto it = o.find("profile");
      it != o.end() && it->is_string() && !it->get<std::string>().empty())
    setProfileFromWord(it->get<std::string>());
  if (auto it = o.find("strict"); it != o.end() && it->is_boolean())
    st.assurance.strict = it->get<bool>();
}

// Whether the client reads positions in bytes: it lists "utf-8" among its
// position encodings. Positions are always bytes; saying so keeps a client
// that counts UTF-16 units from misplacing everything after a non-ASCII byte.
bool clientTakesUtf8(const LspJson& params) {
  auto caps = params.find("capabilities");
  if (caps == params.end() || !caps->is_object()) return false;
  auto general = caps->find("general");
  if (general == caps->end() || !general->is_object()) return false;
  auto encodings = general->find("positionEncodings");
  if (encodings == general->end() || !encodings->is_array()) return false;
  for (const LspJson& e : *encodings)
    if (e.is_string() && e.get<std::string>() == "utf-8") return true;
  return false;
}

LspJson positionParams(const LspJson& params, std::string& uri) {
  uri = lspStringMember(lspMember(params, "textDocument"), "uri");
  return lspMember(params, "position");
}

}  // namespace

Dialect dialectFromName(std::string_view word) {
  const std::string w = lowerAscii(word);
  if (w == "posix" || w == "posix2018") return dlPosix2018;
  if (w == "posix2024") return dlPosix2024;
  if (w == "kelso" || w == "common" || w == "common2024") return dlCommon2024;
  if (w == "dorrik") return dlDorrik;
  return dlDorrikin;
}

void lspApplyArguments(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // The value of "--dialect" or "--profile" given as the next argument,
    // as `ombrix` takes it.
    const bool valueFollows = i + 1 < args.size();
    if (a == "--certifiable" || a == "--safety-critical" || a == "--assertable") {
      AssuranceProfile p = apNone;
      if (parseProfileName(std::string_view(a).substr(2), p)) lspState().assurance.profile = p;
      lspState().dialect = dlDorrik;
    } else if (startsWith(a, "--profile=")) {
      setProfileFromWord(std::string_view(a).substr(10));
    } else if (a == "--profile" && valueFollows) {
      setProfileFromWord(args[++i]);
    } else if (startsWith(a, "--dialect=")) {
      lspState().dialect = dialectFromName(std::string_view(a).substr(10));
    } else if (a == "--dialect" && valueFollows) {
      lspState().dialect = dialectFromName(args[++i]);
    }
  }
}

LspJson lspInitialize(const LspJson& params) {
  if (params.is_object()) {
    auto o = params.find("initializationOptions");
    if (o != params.end() && o->is_object()) applyInitializationOptions(*o);
  }
  LspJson caps = LspJson::object();
  caps["textDocumentSync"] = 1;
  caps["documentSymbolProvider"] = true;
  caps["hoverProvider"] = true;
  caps["definitionProvider"] = true;
  caps["completionProvider"] = {{"triggerCharacters", LspJson::array({"."})}};
  caps["documentFormattingProvider"] = true;
  if (params.is_object() && clientTakesUtf8(params)) caps["positionEncoding"] = "utf-8";
  LspJson result = LspJson::object();
  result["capabilities"] = std::move(caps);
  result["serverInfo"] = {{"name", "ombrix-lsp"}};
  return result;
}

LspJson lspFormatting(const std::string& uri) {
  const std::string& text = lspDocumentText(uri);
  const FormatResult r = verifyFormattedTokens(text, lspDocumentDialect(uri));
  LspJson edits = LspJson::array();
  if (r.status != frOk) return edits;
  const auto [line, col] = lineColAt(text, static_cast<std::int64_t>(text.size()));
  LspJson range = LspJson::object();
  range["start"] = lspPosition(1, 1);
  range["end"] = lspPosition(line, col);
  LspJson edit = LspJson::object();
  edit["range"] = std::move(range);
  edit["newText"] = r.text;
  edits.push_back(std::move(edit));
  return edits;
}

namespace {

// Handles one request or notification; false after "exit".
bool dispatch(const std::string& method, const LspJson& params, bool hasId, const LspJson& id) {
  // A request without an id has no one waiting for its answer.
  auto answer = [&](LspJson result) {
    if (hasId) lspSendResponse(id, std::move(result));
  };
  std::string uri;
  if (method == "exit") {
    return false;
  } else if (method == "initialized" || method == "$/setTrace") {
  } else if (method == "initialize") {
    answer(lspInitialize(params));
  } else if (method == "shutdown") {
    answer(nullptr);
  } else if (method == "textDocument/didOpen") {
    lspDidOpen(params);
  } else if (method == "textDocument/didChange") {
    lspDidChange(params);
  } else if (method == "textDocument/didClose") {
    lspDidClose(params);
  } else if (method == "textDocument/hover") {
    const LspJson pos = positionParams(params, uri);
    answer(lspHover(uri, lspIntMember(pos, "line"), lspIntMember(pos, "character")));
  } else if (method == "textDocument/definition") {
    const LspJson pos = positionParams(params, uri);
    answer(lspDefinition(uri, lspIntMember(pos, "line"), lspIntMember(pos, "character")));
  } else if (method == "textDocument/documentSymbol") {
    answer(lspDocumentSymbols(lspStringMember(lspMember(params, "textDocument"), "uri")));
  } else if (method == "textDocument/completion") {
    answer(lspCompletion(lspStringMember(lspMember(params, "textDocument"), "uri")));
  } else if (method == "textDocument/formatting") {
    answer(lspFormatting(lspStringMember(lspMember(params, "textDocument"), "uri")));
  } else if (hasId) {
    // A notification the server does not know is dropped, as the protocol
    // asks; a request is told so, so the client stops waiting for a result.
    lspSendError(id, kLspMethodNotFound, "method not found: " + method);
  }
  return true;
}

}  // namespace

void lspServe(const std::vector<std::string>& args) {
  lspApplyArguments(args);
  for (;;) {
    LspIncoming in = lspReadMessage();
    if (in.kind == lrEnd) return;
    // No id can be read from a broken message: the error carries a null id.
    if (in.kind == lrNotJson) {
      lspSendError(nullptr, kLspParseError, "parse error: the message body is not JSON");
      continue;
    }
    const LspJson* msg = &in.value;
    if (!msg->is_object()) {
      lspSendError(nullptr, kLspInvalidRequest,
                   "invalid request: the message is not a JSON object");
      continue;
    }
    auto m = msg->find("method");
    const std::string method = m != msg->end() && m->is_string() ? m->get<std::string>() : "";
    auto idIt = msg->find("id");
    const bool hasId = idIt != msg->end();
    const LspJson id = hasId ? *idIt : LspJson(nullptr);
    auto p = msg->find("params");
    const LspJson params = p != msg->end() ? *p : LspJson::object();
    try {
      if (!dispatch(method, params, hasId, id)) return;
    } catch (const LspParamsError& e) {
      // A malformed notification has no one to tell; a request is answered.
      if (hasId) lspSendError(id, kLspInvalidParams, std::string("invalid params: ") + e.what());
    }
  }
}

int lspRunProgram(const std::vector<std::string>& args) {
  // A client that goes away makes the next write fail with EPIPE, reported
  // like any write error, instead of killing the server silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::string report;
  try {
    lspServe(args);
    lspResetState();
    return 0;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const LspEndOfInput& e) {
    report = std::string(e.what()) + " [EOFError]";
  } catch (const LspError& e) {
    report = std::string(e.what()) + " [LspError]";
  } catch (const nlohmann::json::exception& e) {
    report = std::string(e.what()) + " [JsonError]";
  } catch (const std::exception& e) {
    report = std::string(e.what()) + " [Error]";
  }
  report = "Error: unhandled exception: " + report + "\n";
  const ssize_t n = write(2, report.data(), report.size());
  (void)n;
  return 1;
}

}  // namespace ombrix
