// The stdio actor transport. Frames are read and written straight on the
// descriptors, so no buffered reader holds bytes of the next frame; JSON
// lines use the same unbuffered reader one line at a time.
#include "runtime/tasks/actor_stdio.hpp"

#include <unistd.h>

#include <cerrno>

#include "runtime/tasks/task_error.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Exchanges one message at a time with a peer over standard input and output. dkActorEnable turns
// the transport on and picks the format; until then receive and reply do no input or output and
// return an empty string. In CBOR mode the program sees hex text: receive encodes the payload it
// read, and reply decodes its text through hexToBytes before framing it. The two loops below
// complete short reads and writes.
bool gActorStdio = false;
bool gActorJson = false;
constexpr uint64_t kMaxFrame = 16777216;

size_t readExact(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // End of input and a read error both stop the loop; callers see either as a count below n.
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// One line from descriptor 0, read byte by byte so nothing past it is taken.
bool readLine(std::string& line) {
  line.clear();
  char c;
  bool any = false;
  while (readExact(0, &c, 1) == 1) {
    any = true;
    if (c == '\n') {
      // Only a terminated line loses its carriage return; a last line cut off by the end of input
      // keeps it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.push_back(c);
  }
  return any;
}

}  // namespace

void dkActorEnable(bool jsonMode) {
  gActorStdio = true;
  gActorJson = jsonMode;
}
bool dkActorStdio() noexcept { return gActorStdio; }
bool dkActorJson() noexcept { return gActorJson; }

AwkValue dkActorReceive() {
  if (!gActorStdio) return newAwkValue("");
  if (gActorJson) {
    std::string line;
    readLine(line);
    return newAwkValue(line);
  }
  unsigned char h[4];
  size_t got = readExact(0, reinterpret_cast<char*>(h), 4);
  if (got == 0) return newAwkValue("");
  if (got < 4)
    throw ValueError("actor CBOR frame header truncated: expected 4 header bytes, got " +
                     std::to_string(got));
  // Header bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258.
  uint64_t len = (uint64_t(h[0]) << 24) | (uint64_t(h[1]) << 16) | (uint64_t(h[2]) << 8) | h[3];
  // Checked before the allocation, as four length bytes could ask for almost 4 GiB.
  if (len > kMaxFrame) throw ValueError("actor CBOR frame exceeds 16 MiB limit");
  std::string payload(len, '\0');
  got = readExact(0, payload.data(), len);
  if (got < len)
    throw ValueError("actor CBOR frame truncated: expected " + std::to_string(len) +
                     " payload bytes, got " + std::to_string(got));
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned char c : payload) {
    // High half first: byte 163 becomes "a3", which hexToBytes turns back as 10 * 16 + 3.
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return newAwkValue(hex);
}

std::string hexToBytes(std::string_view hex) {
  if (hex.size() % 2) throw ValueError("odd-length actor CBOR hex payload");
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw ValueError("invalid actor CBOR hex payload");
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2)
    out.push_back(char(nib(hex[i]) * 16 + nib(hex[i + 1])));
  return out;
}

AwkValue dkActorReply(const AwkValue& v) {
  if (!gActorStdio) return newAwkValue("");
  Str s = toStr(v);
  if (gActorJson) {
    std::string line(s.view());
    line.push_back('\n');
    // The reply bypasses the output buffer, so text printed earlier has to leave first or it would
    // arrive after the reply.
    flushStdout();
    if (!writeAll(1, line.data(), line.size())) throw TaskError("actor stdio reply write failed");
    return newAwkValue("");
  }
  // Decoded and measured before the header goes out, so bad hex or an oversized payload throws
  // without leaving half a frame on the stream.
  std::string bytes = hexToBytes(s.view());
  if (bytes.size() > kMaxFrame) throw ValueError("actor CBOR reply exceeds 16 MiB limit");
  unsigned char h[4] = {uint8_t(bytes.size() >> 24), uint8_t(bytes.size() >> 16),
                        uint8_t(bytes.size() >> 8), uint8_t(bytes.size())};
  if (!writeAll(1, reinterpret_cast<char*>(h), 4) || !writeAll(1, bytes.data(), bytes.size()))
    throw TaskError("actor stdio reply write failed");
  return newAwkValue("");
}

}  // namespace ombrix
