// The prelude's assembly and the emitter's text routines.
#include "codegen/ts/ts_runtime.hpp"

#include <stdexcept>

#include "runtime/text/quote_text.hpp"

namespace ombrix {

namespace {

// The search resumes after the text just put in, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match at every position and the loop
// would not end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  size_t p = 0;
  while ((p = s.find(from, p)) != std::string::npos) {
    s.replace(p, from.size(), to);
    p += to.size();
  }
  return s;
}

constexpr std::string_view kReserved[] = {
    "await",     "break",  "case",     "catch",  "class",      "const",   "continue",  "debugger",
    "default",   "delete", "do",       "else",   "enum",       "export",  "extends",   "false",
    "finally",   "for",    "function", "if",     "implements", "import",  "in",        "instanceof",
    "interface", "let",    "new",      "null",   "package",    "private", "protected", "public",
    "return",    "static", "super",    "switch", "this",       "throw",   "true",      "try",
    "typeof",    "var",    "void",     "while",  "with",       "yield"};

}  // namespace

bool isTsTarget(std::string_view host) {
  return host == "bun" || host == "node" || host == "deno" || host == "web";
}

// Bun and node share one shim, the one whose "$TARGET" is filled in. An unknown host would get
// that shim too; emitTsRuntimePrelude rejects such a name before it gets here.
std::string tsHostShim(std::string_view host) {
  if (host == "deno") return std::string(tsPreludePiece("shim_deno"));
  if (host == "web") return std::string(tsPreludePiece("shim_web"));
  return replaceAll(std::string(tsPreludePiece("shim_node")), "$TARGET", host);
}

std::string emitTsRuntimePrelude(std::string_view host, bool withCrypto, bool withAsyncFns) {
  if (!isTsTarget(host))
    throw std::invalid_argument("unknown --ts-target '" + std::string(host) +
                                "' (expected bun|node|deno|web)");
  // A misspelled piece name adds nothing and raises no error, since tsPreludePiece answers empty
  // for a name it does not know.
  std::string out = replaceAll(std::string(tsPreludePiece("header")), "$TARGET", host);
  for (std::string_view piece : {"values", "pow_data", "pow", "colls", "bytes", "arrays", "format",
                                 "records", "builtins", "json", "vec", "tasks", "io"})
    out += tsPreludePiece(piece);
  out += tsHostShim(host);
  // A web module gets none of these pieces, even with withCrypto set.
  if (host != "web") {
    out += tsPreludePiece("host_proc");
    out += tsPreludePiece("host_fs");
    if (withCrypto) out += tsPreludePiece("crypto");
  }
  if (withAsyncFns) out += tsPreludePiece("fn_async");
  out += tsPreludePiece("env");
  return out;
}

std::string tsQuote(std::string_view bytes) { return quoteText(bytes, kJsQuote); }

// Each rejected byte becomes one underscore, so a two-byte UTF-8 letter gives "__". Different
// names can meet: "a-b" and "a.b" both give "a_b", and a caller that needs them distinct must keep
// them apart itself.
std::string tsSafeIdent(std::string_view name) {
  if (name.empty()) return "$empty";
  std::string out;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$';
    out += ok ? char(c) : '_';
  }
  bool reserved = false;
  for (std::string_view w : kReserved)
    if (out == w) reserved = true;
  // The empty name has returned already, so out[0] exists. "class" becomes "$class" and "1x"
  // becomes "$1x".
  if (reserved || (out[0] >= '0' && out[0] <= '9')) out = "$" + out;
  return out;
}

}  // namespace ombrix
