// The language server's wire: one JSON-RPC message per Content-Length frame
// on standard input and output, the two outgoing shapes, and the protocol's
// positions, ranges and diagnostics with their conversions to byte offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace ombrix {

using LspJson = nlohmann::ordered_json;

// The server's one error type: what ends it with an unhandled-error report
// (a bad Content-Length, a failed write).
class LspError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input ended where a frame's header was awaited: the client went away
// without "exit", which ends the server with an unhandled-error report.
class LspEndOfInput : public LspError {
 public:
  using LspError::LspError;
};

// A request whose params lack a member its handler reads: answered with
// the protocol's invalid-params error, and the server goes on.
class LspParamsError : public LspError {
 public:
  using LspError::LspError;
};

// The protocol's error codes the server answers with.
inline constexpr int kLspParseError = -32700;
inline constexpr int kLspInvalidRequest = -32600;
inline constexpr int kLspMethodNotFound = -32601;
inline constexpr int kLspInvalidParams = -32602;

// Bodies above this many bytes are not read: the frame is no message.
inline constexpr std::int64_t kLspMaxBody = std::int64_t{256} << 20;

// What one frame from standard input holds.
enum LspReadKind : std::uint8_t {
  lrMessage,  // a JSON document, in value
  lrNotJson,  // a body that is not one JSON document: answered, then the next frame
  lrEnd,      // a frame without a usable length, or a body cut short: the server stops
};
struct LspIncoming {
  LspReadKind kind = lrEnd;
  LspJson value;
};

// Reads one frame. Raises LspEndOfInput when the input ends before a header
// line, LspError for a Content-Length that is not an integer.
LspIncoming lspReadMessage();
// Writes one frame and flushes it; LspError when the write fails.
void lspWriteMessage(const LspJson& value);
void lspSendResponse(const LspJson& id, LspJson result);
void lspSendNotification(std::string_view method, LspJson params);
// {"jsonrpc":"2.0","id":id,"error":{"code":code,"message":message}}.
void lspSendError(const LspJson& id, int code, std::string_view message);
// Compact text with members in insertion order; a byte that is not UTF-8
// becomes U+FFFD instead of ending the server.
std::string lspSerialize(const LspJson& value);

// 1-based front-end line and column to the protocol's 0-based position.
LspJson lspPosition(std::int64_t line, std::int64_t col);
// One line, at least one character wide, end exclusive.
LspJson lspRange(std::int64_t line, std::int64_t col, std::int64_t length);
// Severity 1 error, 2 warning; source "ombrix".
LspJson lspDiagnostic(std::int64_t line, std::int64_t col, int severity,
                      const std::string& message);
// The byte offset of a 0-based position; not clamped.
std::int64_t offsetAt(std::string_view text, std::int64_t line, std::int64_t character);
// The 1-based line and column of a byte offset.
std::pair<std::int64_t, std::int64_t> lineColAt(std::string_view text, std::int64_t offset);

// Members of incoming params. A missing member (or a container that is no
// object) raises LspParamsError; a present one of the wrong type reads as ""
// or 0.
const LspJson& lspMember(const LspJson& object, const char* key);
std::string lspStringMember(const LspJson& object, const char* key);
std::int64_t lspIntMember(const LspJson& object, const char* key);

}  // namespace ombrix
