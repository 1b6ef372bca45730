// The freshness key: the source digest with its walk over inclusions and
// uses, the compiler digest with its compiler-id files, and the 69 bytes the
// key hashes.
#include "tools/image/cache/cache_keys.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "frontend/lex/lexer.hpp"
#include "frontend/modules/module_resolve.hpp"
#include "runtime/crypto/sha256.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/whole_file.hpp"

namespace ombrix {

namespace {

// Empty when getcwd fails, which includes a path that does not fit in the 4096 bytes.
std::string currentDir() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Joins and drops repeated separators and "." segments, applying "..".
std::string normalisedAbsolute(const std::string& name) {
  // A relative name is put under the current directory. The work is on the text alone and reads no
  // links: "/a/./b//../c" gives the parts a and c, so "/a/c".
  std::string joined = name.empty() || name[0] != '/' ? currentDir() + "/" + name : name;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string seg = joined.substr(i, j - i);
    // A ".." removes the part before it; at the root there is none, so "/../x" becomes "/x".
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(std::move(seg));
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Works on the text only: "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows links, so a link to a regular file counts; directories, pipes and devices do not.
bool isRegular(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// State of one walk over the program's files. `seen` holds the path of each file the key covers,
// `contents` the text of those read so far, and `queue` the files still to scan, each with the
// directory its inclusions are resolved against.
struct Walk {
  std::set<std::string> seen;
  std::map<std::string, std::string> contents;
  std::deque<std::pair<std::string, std::string>> queue;

  // Adds a dependency once. The path is canonicalised before the lookup in `seen`, and a path
  // found there is not queued again, which also ends the walk when two files include each other.
  void take(const std::string& resolved) {
    if (resolved.empty()) return;
    std::string path = canonicalFilePath(resolved);
    if (seen.count(path) || !isRegular(path)) return;
    seen.insert(path);
    queue.emplace_back(path, parentOf(path));
  }
};

bool skipped(TokenKind k) { return k == tkNewline || k == tkComment; }

// Index of the next token that is neither a newline nor a comment, or t.size() when none is left;
// callers must test for that.
size_t nextToken(const std::vector<Token>& t, size_t i) {
  while (i < t.size() && skipped(t[i].kind)) ++i;
  return i;
}

// Looks for inclusion and use directives and hands the resolved targets to the walk. Nothing is
// parsed: a match that is not really a dependency only adds a file to the key, at the cost of
// needless rebuilds when that file changes.
void scanDependencies(const std::vector<Token>& toks, const std::string& base, Dialect dialect,
                      Walk& walk) {
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    // In this dialect a plain name `use` starts a use as well, so its text is compared because the
    // token kind does not tell it apart.
    const bool bareUse =
        dialect == dlDorrik && (t.kind == tkName || t.kind == tkFuncName) && t.text() == "use";
    if (t.kind == tkDirectiveInc) {
      size_t j = nextToken(toks, i + 1);
      if (j < toks.size() && toks[j].kind == tkString)
        walk.take(resolveIncludePath(base, toks[j].strVal()));
      // Resumes at the operand, which ++i then steps over. When the directive ends the token list,
      // j equals toks.size() and the clamp to the last index lets the loop end normally.
      i = std::min(j, toks.size() - 1);
    } else if (t.kind == tkDirectiveNinc) {
      size_t j = nextToken(toks, i + 1);
      // A name may stand between the directive and the file string; it is stepped over when
      // present.
      if (j < toks.size() &&
          (toks[j].kind == tkName || toks[j].kind == tkFuncName || toks[j].kind == tkBuiltin))
        j = nextToken(toks, j + 1);
      if (j < toks.size() && toks[j].kind == tkString)
        walk.take(resolveIncludePath(base, toks[j].strVal()));
      i = std::min(j, toks.size() - 1);
    } else if (t.kind == tkDirectiveUse || bareUse) {
      size_t j = nextToken(toks, i + 1);
      std::string name;
      if (j < toks.size()) {
        // The operand may be a string or a bare name; any other token leaves `name` empty and
        // nothing is taken.
        if (toks[j].kind == tkString)
          name = toks[j].strVal();
        else if (toks[j].kind == tkName || toks[j].kind == tkFuncName)
          name = toks[j].text();
      }
      if (!name.empty()) walk.take(resolveModulePath(base, name));
      i = std::min(j, toks.size() - 1);
    }
  }
}

// The source-level inclusions the command line expands before parsing
// ("@include" and "import" lines): found the way it finds them.
void scanTextIncludes(const std::string& text, const std::string& base, Walk& walk) {
  // Most of the work is avoided for a text that contains neither word anywhere.
  if (text.find("@include") == std::string::npos && text.find("import") == std::string::npos)
    return;
  size_t i = 0;
  while (i <= text.size()) {
    size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    std::string_view line(text.data() + i, e - i);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    for (std::string_view word : {std::string_view("@include"), std::string_view("import")}) {
      // Only the start of the line is compared, with no check for the end of the word, so a longer
      // word with this beginning also passes and then needs a quoted part to have any effect.
      if (line.substr(0, word.size()) != word) continue;
      // Takes what stands between the first two quotes after the word. For `@include "a.inc"` q1
      // is 9 and q2 is 15, so 5 characters from index 10 are used.
      size_t q1 = line.find('"', word.size());
      size_t q2 = q1 == std::string_view::npos ? q1 : line.find('"', q1 + 1);
      if (q2 != std::string_view::npos)
        walk.take(resolveIncludePath(base, std::string(line.substr(q1 + 1, q2 - q1 - 1))));
    }
    i = e + 1;
  }
}

void tokensOf(const std::string& text, Dialect dialect, const std::string& file,
              const std::string& base, Walk& walk) {
  // Runs before the lexer, so these inclusions are found even in a text that does not tokenize. A
  // LexError then costs only the dependencies found from tokens; the file's own text still goes
  // into the digest.
  scanTextIncludes(text, base, walk);
  try {
    scanDependencies(tokenize(text, dialect, false, file), base, dialect, walk);
  } catch (const LexError&) {
  }
}

void put(std::string& buf, std::string_view s) { buf.append(s.data(), s.size()); }

// The executable's identity without reading it: path, size, inode, change
// and modification times to the nanosecond.
std::string fingerprintOf(const std::string& exe) {
  // Any change to one of these fields gives another fingerprint. The change time is included
  // because it moves even when a tool sets the modification time back.
  struct stat st;
  if (::stat(exe.c_str(), &st) != 0) return exe + "|0|";
  return exe + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + "|" + std::to_string(st.st_ino) + "|" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file streamed through the digest in 64 KiB reads.
bool sha256OfFile(const std::string& path, ImageKey& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A read interrupted by a signal has delivered nothing and is simply repeated; other errors
    // end the attempt with `out` unwritten.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    ombrix_sha256_update(&ctx, buf.data(), size_t(n));
  }
  ::close(fd);
  ombrix_sha256_final(&ctx, out.data());
  return true;
}

// Reads a stored digest: 64 hex digits, with surrounding white space allowed. On false, `digest`
// may already be partly overwritten, so the caller must not use it.
bool readCompilerIdFile(const std::string& path, ImageKey& digest) {
  // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
  // waiting for a writer if the name is a pipe.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  char buf[128];
  ssize_t n = -1;
  // The checks use the open descriptor, so they apply to the very file that is read. It must be
  // regular, owned by the effective user, not writable by group or others, and shorter than the
  // buffer.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 022) == 0 && st.st_size < ssize_t(sizeof buf))
    n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n < 0) return false;
  std::string_view s(buf, size_t(n));
  while (!s.empty() && std::strchr(" \t\n\v\f\r", s.front())) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\n\v\f\r", s.back())) s.remove_suffix(1);
  if (s.size() != 64) return false;
  for (size_t i = 0; i < 32; ++i) {
    int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Two digits make a byte, high half first: "a3" gives 10 * 16 + 3 = 163.
    digest[i] = uint8_t(hi * 16 + lo);
  }
  return true;
}

}  // namespace

// 64 lower-case digits, high half of each byte first, the form readCompilerIdFile turns back into
// bytes.
std::string hexOf(const ImageKey& key) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : key) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string imageCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base;
  // An empty XDG_CACHE_HOME counts as unset, and HOME is used instead.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.cache";
  }
  return base + "/dorrik/img";
}

// Works in two stages: walk the files and what they include until the queue is empty, then hash
// one buffer with the names, the texts and the options. The returned key also carries the set of
// paths walked.
SourceKey imageCacheKey(const std::vector<std::string>& programFiles, const std::string& inlineText,
                        Dialect dialect, bool testMode, const std::string& settings) {
  Walk walk;
  for (const std::string& name : programFiles) {
    // Standard input has no file to walk, but "-" still enters the buffer as an entry name below.
    if (name == "-") continue;
    std::string path = canonicalFilePath(normalisedAbsolute(name));
    // Unlike in Walk::take, there is no test for a regular file: a program file that does not
    // exist stays in the key by its path.
    if (walk.seen.insert(path).second) walk.queue.emplace_back(path, parentOf(path));
  }
  // Inline text has no directory of its own, so its inclusions resolve against the current one. It
  // must come before the loop, which then follows whatever it queued.
  if (!inlineText.empty()) tokensOf(inlineText, dialect, "<inline>", currentDir(), walk);
  while (!walk.queue.empty()) {
    auto [path, dir] = walk.queue.front();
    walk.queue.pop_front();
    std::string text;
    int err = 0;
    // An unreadable file stays in `seen` without an entry in `contents`; the hashing stage tries
    // it once more and otherwise covers only its path.
    if (!readWholeFile(path, text, err)) continue;
    tokensOf(text, dialect, path, dir, walk);
    // The text is moved away only after it has been scanned.
    walk.contents[path] = std::move(text);
  }
  std::string buf;
  // Names go in as given and in command-line order, so swapping two program files changes the
  // digest although the sorted file list below stays the same.
  for (const std::string& name : programFiles) {
    put(buf, "<entry>");
    put(buf, name);
    buf.push_back('\0');
  }
  for (const std::string& path : walk.seen) {  // a std::set sorts by bytes
    put(buf, path);
    // The zero byte separates the pieces: path "ab" with text "c" would otherwise give the same
    // bytes as path "a" with text "bc".
    buf.push_back('\0');
    // Prefers the text the walk scanned, so the digest and the dependencies come from the same
    // read of the file.
    auto it = walk.contents.find(path);
    if (it != walk.contents.end()) {
      put(buf, it->second);
    } else {
      std::string text;
      int err = 0;
      if (readWholeFile(path, text, err)) put(buf, text);
    }
    buf.push_back('\0');
  }
  if (!inlineText.empty()) {
    put(buf, "<inline>");
    buf.push_back('\0');
    put(buf, inlineText);
    buf.push_back('\0');
  }
  // Optional parts are added with a tag only when they are set, so leaving one out gives the same
  // bytes as before it existed.
  if (testMode) {
    put(buf, "<testMode>");
    buf.push_back('\0');
  }
  if (!settings.empty()) {
    put(buf, "<settings>");
    buf.push_back('\0');
    put(buf, settings);
    buf.push_back('\0');
  }
  SourceKey key;
  imageSha256(buf, key.digest.data());
  // Must follow the loop over walk.seen above, since the move takes its contents.
  key.scanned = std::move(walk.seen);
  return key;
}

// The file name is derived from the fingerprint, so a changed executable looks for a different
// file and does not pick up the digest of the former one.
std::string compilerIdFile(const std::string& fingerprint) {
  ImageKey d;
  imageSha256(fingerprint, d.data());
  return imageCacheDir() + "/compilerid-" + hexOf(d) + ".cid";
}

// Tries the cheapest source first: the digest remembered in this process, then the compiler-id
// file, then hashing the whole executable. Without a path or a readable executable the result is
// all zeros, and that result is not remembered.
ImageKey compilerDigest() {
  static std::string memoPrint;
  static ImageKey memoDigest{};
  ImageKey digest{};
  const std::string exe = executablePath();
  if (exe.empty()) return digest;
  const std::string print = fingerprintOf(exe);
  // The fingerprint is taken again on each call, so an executable replaced while the process runs
  // is not answered from memory.
  if (!memoPrint.empty() && memoPrint == print) return memoDigest;
  const std::string cid = compilerIdFile(print);
  if (readCompilerIdFile(cid, digest)) {
    memoPrint = print;
    memoDigest = digest;
    return digest;
  }
  if (!sha256OfFile(exe, digest)) return ImageKey{};
  memoPrint = print;
  memoDigest = digest;
  // Storing is best effort: a failure is ignored, and a later process then hashes the executable
  // again.
  if (makePrivateDirs(parentOf(cid))) writeFileAtomically(cid, hexOf(digest));
  return digest;
}

ImageKey imageFreshnessKey(const ImageKey& sourceDigest, Dialect dialect, uint32_t options,
                           const ImageKey& compiler) {
  // 32 bytes of source digest, 1 of dialect, 4 of options and 32 of compiler digest make 69.
  uint8_t buf[69];
  std::memcpy(buf, sourceDigest.data(), 32);
  buf[32] = uint8_t(dialect);
  // The options go in high byte first, so the key does not depend on the machine's byte order:
  // 0x01020304 is stored as 1, 2, 3, 4.
  buf[33] = uint8_t(options >> 24);
  buf[34] = uint8_t(options >> 16);
  buf[35] = uint8_t(options >> 8);
  buf[36] = uint8_t(options);
  std::memcpy(buf + 37, compiler.data(), 32);
  ImageKey key;
  imageSha256(std::string_view(reinterpret_cast<const char*>(buf), sizeof buf), key.data());
  return key;
}

std::string imageCachePath(const ImageKey& freshnessKey) {
  return imageCacheDir() + "/" + hexOf(freshnessKey) + ".dimg";
}

// Creates missing parents first by recursion, which stops at a directory that exists, at the root
// or at ".". Directories already there keep their mode; new ones get 0700. On false, errno tells
// why.
bool makePrivateDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  const std::string parent = parentOf(dir);
  if (parent != dir && parent != "." && !makePrivateDirs(parent)) return false;
  // EEXIST is accepted because another process may create the directory between the stat and this
  // call.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return true;
}

// Writes a temporary file beside the target and renames it over the target, so a reader sees
// either the old file or the complete new one. Being in the same directory keeps the rename within
// one file system. Returns an empty string on success, otherwise the error text.
std::string writeFileAtomically(const std::string& path, std::string_view bytes) {
  std::string tmpl = path + ".tmp.XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::strerror(errno);
  ::fchmod(fd, 0600);
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from `done` until all are written.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink may overwrite errno.
      int e = errno;
      ::close(fd);
      ::unlink(tmpl.c_str());
      return std::strerror(e);
    }
    done += size_t(n);
  }
  // Some file systems report a failed write only at close, so this is checked before the rename
  // replaces the target.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return std::strerror(e);
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    return std::strerror(e);
  }
  return "";
}

}  // namespace ombrix
