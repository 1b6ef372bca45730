// Frames on descriptors 0 and 1: headers read line by line from a small
// buffer, bodies read in chunks as they arrive (a huge announced length
// costs nothing until its bytes come), every frame written whole and at once.
#include "tools/lsp/lsp_transport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>

namespace ombrix {

namespace {

// Standard input as the server reads it. Nothing else reads descriptor 0
// while the server runs.
struct LspInput {
  // Bytes from at up to end have been read but not yet consumed, and at == end means the buffer is
  // empty. One read may bring several frames, so whatever follows a header or a body stays here
  // for the next call.
  char buf[65536];
  size_t at = 0, end = 0;
  bool eof = false;

  // Overwrites the buffer from its start, so it may be called only when at == end; otherwise
  // unread bytes are lost. Once eof is set, descriptor 0 is not read again.
  bool fill() {
    if (eof) return false;
    for (;;) {
      ssize_t n = read(0, buf, sizeof buf);
      if (n > 0) {
        at = 0;
        end = static_cast<size_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      eof = true;  // a read error ends the input like its end
      return false;
    }
  }

  // A line without its LF or CR LF; false at the end of input. A last line
  // without a terminator still counts.
  bool readLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      // At the end of input this answers true if part of a line was already collected, and the
      // following call answers false.
      if (at == end && !fill()) return any;
      any = true;
      const char* nl = static_cast<const char*>(std::memchr(buf + at, '\n', end - at));
      const size_t stop = nl ? static_cast<size_t>(nl - buf) : end;
      line.append(buf + at, stop - at);
      at = stop;
      if (nl) {
        at++;
        // The CR is taken off the joined line, not the buffer, so a CR LF pair split across two
        // fills is still recognised.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
    }
  }

  // Up to n bytes, in chunks; false when the input ends first.
  bool readExact(std::int64_t n, std::string& out) {
    out.clear();
    while (static_cast<std::int64_t>(out.size()) < n) {
      if (at == end && !fill()) return false;
      // Capped at what the body still needs, which leaves the start of the next frame in the
      // buffer.
      const size_t take =
          std::min(end - at, static_cast<size_t>(n - static_cast<std::int64_t>(out.size())));
      out.append(buf + at, take);
      at += take;
    }
    return true;
  }
};

// One object for the whole process: a fresh buffer for each message would drop bytes already read
// ahead.
LspInput& input() {
  static LspInput in;
  return in;
}

bool isHeaderSpace(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\r' || c == '\n' || c == '\f';
}

// Accepts one optional sign and decimal digits between blanks: " +42 " gives 42 and "-5" gives -5.
// An empty value, "12x" or a number too large for 64 bits raises LspError.
std::int64_t parseLength(std::string_view v) {
  while (!v.empty() && isHeaderSpace(v.front())) v.remove_prefix(1);
  while (!v.empty() && isHeaderSpace(v.back())) v.remove_suffix(1);
  std::string_view digits = v;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // from_chars takes a minus sign itself, so without the check for a second sign "--5" would pass
  // as a number. The empty test comes first because digits[0] needs a character.
  if (digits.empty() || digits[0] == '-' || digits[0] == '+' || ec != std::errc() ||
      end != digits.data() + digits.size())
    throw LspError("invalid Content-Length value '" + std::string(v) + "'");
  // The parsed n is never negative here, so negating it cannot overflow.
  return negative ? -n : n;
}

// Only s is folded to lower case, and only for ASCII letters, so prefix must be passed in lower
// case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

void writeAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    // A pipe may accept only part of the bytes; the loop goes on from there until the whole frame
    // is out.
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      throw LspError(std::string("cannot write to standard output: ") +
                     (n < 0 ? std::strerror(errno) : "nothing written"));
    }
  }
}

}  // namespace

// The result starts as lrEnd and changes only after a full body has been read, so each early
// return tells the caller to stop.
LspIncoming lspReadMessage() {
  LspInput& in = input();
  std::int64_t length = -1;
  std::string line;
  LspIncoming out;
  for (;;) {
    if (!in.readLine(line)) throw LspEndOfInput("end of input before the exit notification");
    // A blank line ends the headers. If no Content-Length came before it, length is still -1 and
    // the frame counts as lrEnd.
    if (line.empty()) break;
    // Other headers are skipped, and when this one is repeated the last value wins.
    if (startsWithNoCase(line, "content-length:"))
      length = parseLength(std::string_view(line).substr(line.find(':') + 1));
  }
  // The body is left unread here, so the input no longer stands at a frame boundary and reading on
  // would take body bytes for headers. A length of 0 passes and ends as lrNotJson, since empty
  // text is no JSON document.
  if (length < 0 || length > kLspMaxBody) return out;
  std::string body;
  if (!in.readExact(length, body)) return out;
  // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
  out.value = LspJson::parse(body, nullptr, false);
  out.kind = out.value.is_discarded() ? lrNotJson : lrMessage;
  return out;
}

std::string lspSerialize(const LspJson& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

void lspWriteMessage(const LspJson& value) {
  const std::string body = lspSerialize(value);
  // The length counts bytes of the serialised text, after any replacement of bad UTF-8, so it must
  // be taken from body and not from the value.
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame += body;
  writeAll(frame);
}

void lspSendResponse(const LspJson& id, LspJson result) {
  LspJson msg = LspJson::object();
  msg["jsonrpc"] = "2.0";
  msg["id"] = id;
  msg["result"] = std::move(result);
  lspWriteMessage(msg);
}

void lspSendNotification(std::string_view method, LspJson params) {
  LspJson msg = LspJson::object();
  msg["jsonrpc"] = "2.0";
  msg["method"] = method;
  msg["params"] = std::move(params);
  lspWriteMessage(msg);
}

void lspSendError(const LspJson& id, int code, std::string_view message) {
  LspJson error = LspJson::object();
  error["code"] = code;
  error["message"] = message;
  LspJson msg = LspJson::object();
  msg["jsonrpc"] = "2.0";
  msg["id"] = id;
  msg["error"] = std::move(error);
  lspWriteMessage(msg);
}

LspJson lspPosition(std::int64_t line, std::int64_t col) {
  LspJson p = LspJson::object();
  // Values of 0 or below become 0, as the protocol has no negative positions.
  p["line"] = std::max<std::int64_t>(line - 1, 0);
  p["character"] = std::max<std::int64_t>(col - 1, 0);
  return p;
}

LspJson lspRange(std::int64_t line, std::int64_t col, std::int64_t length) {
  LspJson r = LspJson::object();
  r["start"] = lspPosition(line, col);
  r["end"] = lspPosition(line, col + std::max<std::int64_t>(length, 1));
  return r;
}

LspJson lspDiagnostic(std::int64_t line, std::int64_t col, int severity,
                      const std::string& message) {
  LspJson d = LspJson::object();
  d["range"] = lspRange(line, col, 1);
  d["severity"] = severity;
  d["source"] = "ombrix";
  d["message"] = message;
  return d;
}

std::int64_t offsetAt(std::string_view text, std::int64_t line, std::int64_t character) {
  std::int64_t start = 0;
  if (!text.empty() && line > 0) {
    std::int64_t seen = 0;
    start = static_cast<std::int64_t>(text.size());
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == '\n' && ++seen == line) {
        start = static_cast<std::int64_t>(i) + 1;
        break;
      }
    }
  }
  // A client's numbers are not trusted to stay in range.
  std::int64_t offset = 0;
  // The sum saturates instead of overflowing; callers must still compare the result with the size
  // of the text.
  if (__builtin_add_overflow(start, character, &offset))
    return character < 0 ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
  return offset;
}

std::pair<std::int64_t, std::int64_t> lineColAt(std::string_view text, std::int64_t offset) {
  std::int64_t line = 1, col = 1;
  const auto stop = static_cast<size_t>(
      std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size())));
  for (size_t i = 0; i < stop; i++) {
    if (text[i] == '\n') {
      line++;
      col = 1;
    } else {
      col++;
    }
  }
  return {line, col};
}

// The reference points into object, so it is valid only while object lives and is not changed.
const LspJson& lspMember(const LspJson& object, const char* key) {
  if (!object.is_object())
    throw LspParamsError(std::string("expected an object holding '") + key + "'");
  auto it = object.find(key);
  if (it == object.end()) throw LspParamsError(std::string("missing member '") + key + "'");
  return *it;
}

std::string lspStringMember(const LspJson& object, const char* key) {
  const LspJson& v = lspMember(object, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::int64_t lspIntMember(const LspJson& object, const char* key) {
  const LspJson& v = lspMember(object, key);
  // A number written with a fraction, even 2.0, is not an integer to the parser and reads as 0.
  return v.is_number_integer() ? v.get<std::int64_t>() : 0;
}

}  // namespace ombrix
