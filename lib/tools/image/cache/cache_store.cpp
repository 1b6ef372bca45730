// Loading and storing cache entries. An entry is used only when it and its
// directory belong to the user and nobody else may write them, so a shared
// or planted cache never runs someone else's program; a FIFO or a device is
// refused before any read, so nothing blocks.
#include "tools/image/cache/cache_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontend/registry/env_lookup.hpp"
#include "tools/image/cache/cache_keys.hpp"

namespace ombrix {

namespace {

// Mode bits 022 are write permission for group and others: 0755 and 0600 pass, while 0775 fails
// because 0775 & 022 leaves 020.
bool privateOwned(const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// Never gives an empty string: "img/a" gives "img", "/a" gives "/" and a bare "a" gives ".", so
// the result can go straight to stat.
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One write may take only part of the text, so the loop drops what was taken and goes on. An error
// other than EINTR ends it silently: logging has no way to fail its caller.
void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(size_t(n));
  }
}

// False means a read error only. An early end of file still returns true with got < want, so the
// caller has to compare the two.
bool readFull(int fd, char* buf, size_t want, size_t& got) {
  got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buf + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  return true;
}

// Closes the descriptor on every way out of imageCacheLoad, the early misses and exceptions
// included; a failed open (-1) is left alone.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Two independent outputs: the log file gets "MISS not found <path>", while stderr gets
// "[image-cache] MISS (not found) <path>". Each line is built whole before it is written, and
// O_APPEND puts it at the end of the file.
void imageCacheLog(std::string_view event, std::string_view path, std::string_view reason) {
  const char* logPath = std::getenv("DORRIK_CACHE_LOG");
  if (logPath && *logPath) {
    std::string line(event);
    line += ' ';
    if (!reason.empty()) {
      line += reason;
      line += ' ';
    }
    line += path;
    line += '\n';
    int fd = ::open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      writeAll(fd, line);
      ::close(fd);
    }
  }
  if (envWithFallback("DORRIK_CACHE_DEBUG", "OMBRIX_CACHE_DEBUG", "") == "1") {
    std::string line = "[image-cache] ";
    line += event;
    if (!reason.empty()) {
      line += " (";
      line += reason;
      line += ") ";
    } else {
      line += ' ';
    }
    line += path;
    line += '\n';
    writeAll(2, line);
  }
}

// The size test comes first because everything after it reads fixed offsets: magic at 0, version
// at 4, compiler id at 8, key at 72 and body length at 104, with both numbers big-endian. The
// first mismatch decides the reason.
ImageHeaderCheck checkImageHeader(std::string_view b, const ImageKey& expectedKey) {
  ImageHeaderCheck r;
  if (b.size() < kImageHeaderSize) {
    r.reason = "truncated header";
    return r;
  }
  if (std::memcmp(b.data(), "DIMG", 4) != 0) {
    r.reason = "magic mismatch";
    return r;
  }
  uint32_t v = 0;
  for (int i = 4; i < 8; ++i) v = (v << 8) | uint8_t(b[size_t(i)]);
  if (v != kImageFormatVersion) {
    r.reason = "format version mismatch (" + std::to_string(v) + " != 8)";
    return r;
  }
  std::string_view idField = b.substr(8, 32);
  // A shorter id ends at its first NUL. One that fills all 32 bytes has none, so find gives npos
  // and min cuts that back to 32.
  std::string_view id = idField.substr(0, std::min(idField.find('\0'), idField.size()));
  if (id != kImageCompilerId) {
    r.reason = "compiler version mismatch (" + std::string(id) + " != ombrix-0.1.0)";
    return r;
  }
  if (std::memcmp(b.data() + 72, expectedKey.data(), 32) != 0) {
    r.reason = "freshness key mismatch";
    return r;
  }
  uint64_t len = 0;
  for (int i = 104; i < 112; ++i) len = (len << 8) | uint8_t(b[size_t(i)]);
  r.ok = true;
  // A stored length of 2^63 or more turns negative here; imageCacheLoad refuses it by its sign.
  r.bodyLength = int64_t(len);
  return r;
}

LoadedImage imageCacheLoad(const std::string& path, const ImageKey& expectedKey, Dialect dialect) {
  LoadedImage out;
  auto miss = [&](const std::string& reason) {
    imageCacheLog("MISS", path, reason);
    return LoadedImage{};
  };
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0)
    // A plain file standing where a directory of the path should be also
    // means there is no entry there.
    return miss(errno == ENOENT || errno == ENOTDIR ? "not found" : "cannot open file");
  struct stat dirSt;
  if (::stat(parentOf(path).c_str(), &dirSt) != 0 || !privateOwned(dirSt))
    return miss("not a private regular file");
  // O_NOFOLLOW makes open fail with ELOOP on a symbolic link, and O_NONBLOCK keeps the open of a
  // FIFO from waiting for a writer.
  Fd f{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) return miss(errno == ELOOP ? "not a private regular file" : "cannot open file");
  // Asks about the open descriptor, not the path, so the verdict and st_size belong to the very
  // file that is read below, even if the name has been replaced since lstat.
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || !privateOwned(st))
    return miss("not a private regular file");
  char header[kImageHeaderSize];
  size_t got = 0;
  if (!readFull(f.fd, header, sizeof header, got)) return miss("read error");
  ImageHeaderCheck check = checkImageHeader(std::string_view(header, got), expectedKey);
  if (!check.ok) return miss(check.reason);
  // This limit comes before the sum below and before the buffer is allocated, so a damaged length
  // can neither overflow the one nor inflate the other.
  if (check.bodyLength < 0 || uint64_t(check.bodyLength) > kMaxImageBody)
    return miss("body above 1 GiB");
  if (uint64_t(st.st_size) != uint64_t(check.bodyLength) + kImageHeaderSize)
    return miss("file size mismatch");
  // Allocation and decoding both report by exception; the handler turns each std::exception into a
  // logged miss.
  try {
    std::string bytes(size_t(st.st_size), '\0');
    std::memcpy(bytes.data(), header, kImageHeaderSize);
    if (!readFull(f.fd, bytes.data() + kImageHeaderSize, bytes.size() - kImageHeaderSize, got) ||
        got != bytes.size() - kImageHeaderSize)
      return miss("read error");
    ProgramImageRef image = deserializeProgramImage(bytes);
    if (!image->program || image->program->kind() != nkProgram)
      return miss("corrupt: missing program root");
    if (image->dialect != dialect) return miss("dialect mismatch");
    imageCacheLog("HIT", path, "");
    out.image = std::move(image);
    out.bytes = std::move(bytes);
    return out;
  } catch (const std::exception& e) {
    return miss(std::string("corrupt: ") + e.what());
  }
}

// errno is read directly after makePrivateDirs fails, before another call can change it. The
// reason that is logged is also the one returned.
std::string imageCacheStore(const std::string& path, std::string_view bytes) {
  std::string reason;
  if (bytes.size() > kMaxImageBody + kImageHeaderSize)
    reason = "image body above 1 GiB";
  else if (!makePrivateDirs(parentOf(path)))
    reason = std::string("cannot create the cache directory: ") + std::strerror(errno);
  else
    reason = writeFileAtomically(path, bytes);
  imageCacheLog(reason.empty() ? "STORE" : "STORE_FAIL", path, reason);
  return reason;
}

std::string formatImageDiagnostic(const ProgramDiagnostic& d) {
  std::string severity = d.severity.empty() ? "warning" : d.severity;
  std::string_view m = d.message;
  while (!m.empty() && std::strchr(" \t\n\v\f\r", m.front())) m.remove_prefix(1);
  while (!m.empty() && std::strchr(" \t\n\v\f\r", m.back())) m.remove_suffix(1);
  std::string text =
      m.substr(0, 7) == "ombrix:" ? std::string(m) : "ombrix: " + severity + ": " + std::string(m);
  if (d.line > 0 && m.find(" line ") == std::string_view::npos &&
      m.find("(line ") == std::string_view::npos) {
    text += " (line " + std::to_string(d.line);
    if (d.col > 0) text += ", col " + std::to_string(d.col);
    text += ")";
  }
  return text;
}

void printImageDiagnostics(const ProgramImage& image) {
  if (!image.warningsShown.empty()) {
    writeAll(2, image.warningsShown);
    return;
  }
  // The image's own list comes first; the program root's list is used only when that one is empty.
  const std::vector<ProgramDiagnostic>* list = &image.diagnostics;
  if (list->empty() && image.program && image.program->kind() == nkProgram)
    list = &image.program->diagnostics();
  std::string out;
  for (const ProgramDiagnostic& d : *list) out += formatImageDiagnostic(d) + "\n";
  if (!out.empty()) writeAll(2, out);
}

}  // namespace ombrix
