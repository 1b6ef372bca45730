// The build cache's files. Freshness is always a key over contents, never a
// modification time: the times serve only to name a memoised digest of a
// file that has not changed since it was hashed.
#include "aot_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "runtime/crypto/sha256.hpp"
#include "runtime/system/whole_file.hpp"

namespace ombrix {

namespace {

// Both cEntryText and entryDigest build on this mark, so changing it makes stored C entries read
// as absent. It opens a C comment that the first line closes, so an entry can be compiled as it
// stands.
constexpr std::string_view kEntryMark = "/* ombrix aot entry ";

// Upper-case digits only, as hexOf and upperSha256 write them; a lower-case digest fails, and so
// does empty text.
bool isHex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return !s.empty();
}

// The leading NUL keeps neighbouring segments apart: a value with no NUL of its own cannot run
// into the next name and make two different sets of parts give one key.
void addSegment(std::string& key, std::string_view name, std::string_view value) {
  key += '\0';
  key += name;
  key += '=';
  key += value;
}

// Device 5, inode 12, size 300 and time 17 s 9 ns give "d-5-12-300-17.9". A changed file gets
// another name, so its old memo is not found rather than having to be invalidated.
std::string identityName(const struct stat& st) {
  return "d-" + std::to_string(uint64_t(st.st_dev)) + "-" + std::to_string(uint64_t(st.st_ino)) +
         "-" + std::to_string(uint64_t(st.st_size)) + "-" +
         std::to_string(int64_t(st.st_mtim.tv_sec)) + "." +
         std::to_string(int64_t(st.st_mtim.tv_nsec));
}

// Compares the same five fields that identityName writes, so a match means a memo name made from
// one still fits the other.
bool sameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads up to n bytes from the start of the file.
std::string readPrefix(const std::string& path, size_t n) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  out.resize(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, out.data() + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop; callers judge the result by its length and
    // form.
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

// The digest a C entry's first line names under the wanted key; empty for
// a line of another form or key.
std::string_view entryDigest(std::string_view first, std::string_view keyHex) {
  std::string_view want = kEntryMark;
  if (first.substr(0, want.size()) != want) return {};
  first.remove_prefix(want.size());
  // The length is tested first, so the cuts after it stay in range. With a 64-digit key, 64 + 6 +
  // 64 + 3 = 137 characters must follow the mark. The digest's own characters are not checked
  // here; callers compare it with a memo or a fresh hash.
  if (first.size() != keyHex.size() + 6 + 64 + 3 || first.substr(0, keyHex.size()) != keyHex ||
      first.substr(keyHex.size(), 6) != " text " || first.substr(first.size() - 3) != " */")
    return {};
  return first.substr(keyHex.size() + 6, 64);
}

// The memo of a C entry sits beside it, named by the entry's identity: the
// checked digest, then optionally the unit's facts.
constexpr size_t kMemoBytes = 128;

std::string entryMemoPath(const std::string& path, const struct stat& st) {
  const size_t slash = path.rfind('/');
  // The added "c" keeps these names apart from the "d-" memos fileDigest may keep in the same
  // directory. A path without a slash gets no memo, and callers then hash each time.
  return slash == std::string::npos ? std::string()
                                    : path.substr(0, slash + 1) + "c" + identityName(st);
}

bool memoNamesDigest(std::string_view kept, std::string_view digest) {
  // A newline after the digest means a memo of the digest alone, a space means that facts follow.
  // Requiring a final newline rejects a line that was cut short.
  return kept.size() >= 65 && kept.substr(0, 64) == digest &&
         (kept[64] == '\n' || kept[64] == ' ') && kept.back() == '\n';
}

// "DIGEST bytes largest tls threadLocal\n".
bool memoFacts(std::string_view kept, std::string_view digest, CUnitFacts& f) {
  // A memo holding only the digest stops here, and the caller then reads the whole entry.
  if (!memoNamesDigest(kept, digest) || kept[64] != ' ') return false;
  uint64_t v[4];
  const char* p = kept.data() + 65;
  // Leaves out the final newline, which memoNamesDigest has just established.
  const char* end = kept.data() + kept.size() - 1;
  for (int i = 0; i < 4; ++i) {
    // Exactly one space parts the numbers; from_chars skips no blanks, so a second one fails the
    // parse.
    if (i > 0 && (p >= end || *p++ != ' ')) return false;
    auto [next, ec] = std::from_chars(p, end, v[i]);
    if (ec != std::errc() || next == p) return false;
    p = next;
  }
  // Nothing may follow the fourth number, and the flags are 0 or 1. The facts are written only
  // after this, so a rejected memo leaves f untouched.
  if (p != end || v[2] > 1 || v[3] > 1) return false;
  f.bytes = size_t(v[0]);
  f.largestFunction = size_t(v[1]);
  f.needsTls = v[2] == 1;
  f.threadLocal = v[3] == 1;
  return true;
}

// Hashes from the descriptor's current position to the end, so a caller must not have moved it.
// The digest is written only when true is returned.
bool hashDescriptor(int fd, uint8_t out[32]) {
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  // On the heap, made when a file is hashed: as a thread-local it was 64 KiB
  // of every thread's TLS block, zeroed page by page at each start.
  constexpr size_t kChunk = 1 << 16;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  for (;;) {
    ssize_t r = ::read(fd, buf.get(), kChunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    ombrix_sha256_update(&ctx, buf.get(), size_t(r));
  }
  ombrix_sha256_final(&ctx, out);
  return true;
}

}  // namespace

std::string aotCacheDirectory() {
  std::string home;
  // A variable that is set but empty counts as unset.
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x) {
    home = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    home = std::string(h) + "/.cache";
  } else {
    return "";
  }
  return home + "/ombrix/aot";
}

bool makeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Makes each prefix that ends before a slash, then the whole path: "/a/b" gives "/a" at i = 2
  // and "/a/b" at i = 4. Starting at 1 passes over a leading slash.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    // An existing part is no failure, which also covers another process creating it at the same
    // moment.
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also reported for a plain file of that name, so the result is checked to be a
  // directory.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string hexOf(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

std::string upperSha256(std::string_view text) {
  std::string hex = sha256Hex(text);
  for (char& c : hex)
    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
  return hex;
}

std::string fileDigest(const std::string& cacheDir, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat before;
  // The identity comes from the open descriptor, not the path, so it describes the bytes hashed
  // below even if another file takes the path meanwhile.
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    ::close(fd);
    return "";
  }
  const std::string memo = cacheDir.empty() ? "" : cacheDir + "/" + identityName(before);
  if (!memo.empty()) {
    std::string kept = readPrefix(memo, 65);
    // A memo that is short or of another form is ignored and the file hashed again.
    if (kept.size() == 65 && kept[64] == '\n' && isHex(std::string_view(kept).substr(0, 64))) {
      ::close(fd);
      return kept.substr(0, 64);
    }
  }
  uint8_t d[32];
  bool ok = hashDescriptor(fd, d);
  struct stat after;
  // A file written while it was read is hashed, but its digest not kept.
  bool unchanged = ::fstat(fd, &after) == 0 && sameIdentity(before, after);
  ::close(fd);
  if (!ok) return "";
  std::string hex = hexOf(d, sizeof d);
  // The result of the store is ignored: without the memo the digest is still right, and the next
  // call hashes again.
  if (!memo.empty() && unchanged) storeFileAtomic(cacheDir, memo, hex + "\n", 0644);
  return hex;
}

std::string autoAotProgramKey(const std::string& sourceKey, Dialect dialect,
                              const std::string& fieldSep, bool rawArgs,
                              const std::vector<std::pair<std::string, std::string>>& assigns) {
  std::string key = sourceKey;
  key += '\0';
  key += "dialect=";
  key += dialectName(dialect);
  key += '\0';
  key += "FS=" + fieldSep;
  key += '\0';
  key += rawArgs ? "rawArgs=true" : "rawArgs=false";
  // Order counts: the same assignments given in another order make another key.
  for (const auto& [name, value] : assigns) {
    key += '\0';
    key += "-v=" + name + "=" + value;
  }
  return key;
}

std::string cKeyText(const CKeyParts& p) {
  std::string key = p.programKey;
  for (const auto& [path, digest] : p.sourceDigests) {
    key += '\0';
    key += "source=" + path;
    key += '\0';
    key += digest;
  }
  addSegment(key, "analysis", p.analysisSwitches);
  for (const std::string& s : p.emitterSwitches) addSegment(key, "emitter", s);
  addSegment(key, "stackless", p.stacklessMode);
  addSegment(key, "trace", p.trace ? "true" : "false");
  // The explicit length is needed because the literal starts with a NUL and would otherwise read
  // as empty: 1 + 14 + 1 = 16. Editing the text means recounting, and gives every program a new
  // key.
  key += std::string_view("\0emitc-cache-v7\0", 16);
  key += p.selfDigest;
  return key;
}

std::string executableKeyText(const ExecutableKeyParts& p) {
  // Starts from the digest of the C text, not from the C key, so programs that yield the same text
  // can share one executable.
  std::string key = p.cTextDigest;
  addSegment(key, "cc", p.compiler);
  addSegment(key, "identity", p.compilerIdentity);
  addSegment(key, "flags", p.flags);
  addSegment(key, "link", p.linkLine);
  addSegment(key, "archive", p.archive);
  addSegment(key, "archiveDigest", p.archiveDigest);
  return key;
}

std::string cEntryText(const std::string& keyHex, std::string_view cText) {
  std::string out;
  // With a 64-digit key the first line takes 20 + 137 + 1 = 158 bytes, so 160 spare bytes avoid a
  // second allocation.
  out.reserve(cText.size() + 160);
  out += kEntryMark;
  out += keyHex;
  out += " text ";
  out += upperSha256(cText);
  out += " */\n";
  out += cText;
  return out;
}

bool readCEntry(const std::string& path, const std::string& keyHex, std::string& cText,
                std::string* textDigest) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat before;
  std::string text;
  bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  if (ok) {
    text.resize(size_t(before.st_size));
    size_t got = 0;
    while (got < text.size()) {
      ssize_t r = ::read(fd, text.data() + got, text.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    // Fewer bytes than fstat reported means the file shrank or a read failed; the entry then
    // counts as absent.
    ok = got == text.size();
  }
  struct stat after;
  // Decides only whether a memo may be written: a digest must not be filed under an identity that
  // changed during the read.
  const bool unchanged = ok && ::fstat(fd, &after) == 0 && sameIdentity(before, after);
  ::close(fd);
  if (!ok) return false;
  size_t nl = text.find('\n');
  if (nl == std::string::npos) return false;
  std::string_view digest = entryDigest(std::string_view(text.data(), nl), keyHex);
  if (digest.empty()) return false;
  std::string_view body = std::string_view(text).substr(nl + 1);
  if (body.empty()) return false;
  const std::string memo = entryMemoPath(path, before);
  std::string kept = memo.empty() ? std::string() : readPrefix(memo, kMemoBytes);
  // A memo naming the digest of the first line stands in for hashing the body; otherwise the body
  // is hashed and must match.
  if (!memoNamesDigest(kept, digest)) {
    if (upperSha256(body) != digest) return false;
    if (!memo.empty() && unchanged)
      storeFileAtomic(path.substr(0, path.rfind('/')), memo, std::string(digest) + "\n", 0644);
  }
  // The outputs are assigned only once every check has passed, so a false return leaves both as
  // they were.
  if (textDigest) textDigest->assign(digest);
  cText.assign(body);
  return true;
}

bool readCEntryFacts(const std::string& path, const std::string& keyHex, CUnitFactsOf factsOf,
                     std::string& textDigest, CUnitFacts& facts) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat before;
  // Room enough for the first line, 158 bytes with a 64-digit key.
  char head[256];
  size_t got = 0;
  bool ok = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  while (ok && got < sizeof head) {
    ssize_t r = ::read(fd, head + got, sizeof head - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  if (!ok) return false;
  std::string_view start(head, got);
  size_t nl = start.find('\n');
  std::string_view digest =
      nl == std::string_view::npos ? std::string_view() : entryDigest(start.substr(0, nl), keyHex);
  const std::string memo = entryMemoPath(path, before);
  // The remembered size must also account for the whole file: a first line of 157 characters, its
  // newline and 5000 bytes of text need a file of 5158. If only that test fails, facts is already
  // filled, and is overwritten below once the entry has been read.
  if (!digest.empty() && !memo.empty() && memoFacts(readPrefix(memo, kMemoBytes), digest, facts) &&
      facts.bytes + nl + 1 == uint64_t(before.st_size)) {
    textDigest.assign(digest);
    return true;
  }
  std::string text;
  if (!readCEntry(path, keyHex, text, &textDigest)) return false;
  // factsOf sees the text without its first line. Its bytes must be that text's size, or the size
  // test above fails at each later start.
  facts = factsOf(text);
  struct stat now;
  // Replaces the memo of the digest alone that readCEntry may just have stored. The path is
  // checked again because readCEntry opened it anew. The longest line is 64 + 4 + 40 + 2 + 1 = 111
  // bytes, within kMemoBytes.
  if (!memo.empty() && ::stat(path.c_str(), &now) == 0 && sameIdentity(before, now))
    storeFileAtomic(path.substr(0, path.rfind('/')), memo,
                    textDigest + " " + std::to_string(facts.bytes) + " " +
                        std::to_string(facts.largestFunction) + " " + (facts.needsTls ? "1" : "0") +
                        " " + (facts.threadLocal ? "1" : "0") + "\n",
                    0644);
  return true;
}

std::string executableRecordPath(const std::string& entryPath) {
  std::string base = entryPath;
  // "k.bin" gives "k.sum"; a path without that ending, or one that is just ".bin", keeps its name
  // and gains ".sum".
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".bin") == 0)
    base.resize(base.size() - 4);
  return base + ".sum";
}

namespace {

constexpr std::string_view kRecordHead = "ombrix aot executable 2\n";

// What the store saw of the file: a write to it, a copy over it or a
// rename of another onto it changes at least one of these; the change
// time cannot be set back by hand.
std::string fileIdentityLine(const struct stat& st) {
  // Compared as text by executableEntryTrusted; if the format changes, older records no longer
  // match and their files are checked by digest.
  return "file " + std::to_string(uint64_t(st.st_dev)) + " " + std::to_string(uint64_t(st.st_ino)) +
         " " + std::to_string(uint64_t(st.st_size)) + " " +
         std::to_string(int64_t(st.st_mtim.tv_sec)) + "." +
         std::to_string(int64_t(st.st_mtim.tv_nsec)) + " " +
         std::to_string(int64_t(st.st_ctim.tv_sec)) + "." +
         std::to_string(int64_t(st.st_ctim.tv_nsec)) + "\n";
}

// The file times come from a clock that ticks every few milliseconds: a
// write in the tick of the store would leave them as recorded. A file
// changed that recently is recorded by digest alone (checked at its next
// use, which records it whole once it is old enough).
constexpr int64_t kRacyNanoseconds = 1000000000;

bool changedTooRecently(const struct stat& st) {
  struct timespec now;
  // An unreadable clock counts as recent, which costs a later hash but never records a doubtful
  // time.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
  const int64_t ns = (int64_t(now.tv_sec) - int64_t(st.st_ctim.tv_sec)) * 1000000000 +
                     (int64_t(now.tv_nsec) - int64_t(st.st_ctim.tv_nsec));
  // Changed at 10.9 s and seen at 11.4 s gives 500000000 ns, which is too recent. A change time
  // ahead of the clock gives a negative age and counts as recent too.
  return ns < kRacyNanoseconds;
}

std::string recordText(std::string_view digest, const struct stat& st) {
  std::string out(kRecordHead);
  out += "digest ";
  out += digest;
  out += '\n';
  // The substitute line still passes parseRecord, but can equal no identity line, since those have
  // a number after "file ". The next use therefore compares digests.
  out += changedTooRecently(st) ? std::string("file changed at the store\n") : fileIdentityLine(st);
  return out;
}

// The digest and identity line a record holds; false for a record of
// another form.
bool parseRecord(std::string_view text, std::string_view& digest, std::string_view& identity) {
  if (text.substr(0, kRecordHead.size()) != kRecordHead) return false;
  text.remove_prefix(kRecordHead.size());
  // 7 + 64 + 1 = 72 bytes are required before the newline is looked up. Both results are views
  // into the record's text, which must outlive them.
  if (text.size() < 7 + 64 + 1 || text.substr(0, 7) != "digest " || text[7 + 64] != '\n')
    return false;
  digest = text.substr(7, 64);
  if (!isHex(digest)) return false;
  identity = text.substr(7 + 64 + 1);
  // An empty rest fails the "file " test first, so back() is not reached on it. The only newline
  // must be the last character.
  return identity.substr(0, 5) == "file " && identity.back() == '\n' &&
         identity.find('\n') == identity.size() - 1;
}

// The SHA-256 of an ELF file's bytes in upper-case hex; empty for another
// kind of file or one that cannot be read.
std::string elfFileDigest(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char magic[4];
  uint8_t d[32];
  // pread leaves the file position at 0, so the digest covers these four bytes as well.
  bool ok = ::pread(fd, magic, 4, 0) == 4 &&
            std::memcmp(magic,
                        "\x7f"
                        "ELF",
                        4) == 0 &&
            hashDescriptor(fd, d);
  ::close(fd);
  return ok ? hexOf(d, sizeof d) : "";
}

}  // namespace

bool storeExecutableEntry(const std::string& dir, const std::string& temp,
                          const std::string& entryPath) {
  // Hashed before the rename, so a file that is not ELF never reaches the entry's path. On failure
  // up to the rename, temp is left for the caller.
  const std::string digest = elfFileDigest(temp);
  if (digest.empty() || ::rename(temp.c_str(), entryPath.c_str()) != 0) return false;
  struct stat st;
  // Taken after the rename, which sets the change time.
  return ::stat(entryPath.c_str(), &st) == 0 &&
         storeFileAtomic(dir, executableRecordPath(entryPath), recordText(digest, st), 0644);
}

bool executableEntryTrusted(const std::string& entryPath) {
  const std::string recordPath = executableRecordPath(entryPath);
  // digest and identity point into this string, so it must live until the end of the function.
  const std::string recorded = readPrefix(recordPath, 512);
  std::string_view digest, identity;
  if (!parseRecord(recorded, digest, identity)) return false;
  struct stat st;
  if (::stat(entryPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
    return false;
  // The usual case: the identity matches and the executable is not read at all.
  if (fileIdentityLine(st) == identity) return true;
  // Changed since it was stored (or copied, or touched): trusted only when
  // its bytes are still the ones stored; the record then names the file as
  // it is now.
  if (elfFileDigest(entryPath) != digest) return false;
  // The record is renewed only if the file kept its identity while it was hashed; otherwise the
  // digest might belong to earlier bytes.
  struct stat now;
  if (::stat(entryPath.c_str(), &now) == 0 && fileIdentityLine(now) == fileIdentityLine(st)) {
    const size_t slash = recordPath.rfind('/');
    const std::string text = recordText(digest, st);
    // Skips a pointless store, as when the file is still too recent and the record would come out
    // the same.
    if (slash != std::string::npos && text != recorded)
      storeFileAtomic(recordPath.substr(0, slash), recordPath, text, 0644);
  }
  return true;
}

std::string makeTempFile(const std::string& dir, const std::string& prefix,
                         const std::string& suffix) {
  std::string templ = dir + "/" + prefix + "XXXXXX" + suffix;
  // mkstemps fills in the X's in place and needs the suffix length to find them, so templ then
  // holds the real name.
  int fd = ::mkstemps(templ.data(), int(suffix.size()));
  if (fd < 0) return "";
  ::close(fd);
  return templ;
}

bool storeFileAtomic(const std::string& dir, const std::string& target, std::string_view text,
                     unsigned mode) {
  // The temporary should share the target's file system, since rename cannot cross one; callers
  // here pass the target's own directory.
  std::string templ = dir + "/.tmp-XXXXXX";
  int fd = ::mkstemp(templ.data());
  if (fd < 0) return false;
  bool ok = true;
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0 && ok) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    n -= size_t(w);
  }
  // The call stands before "&& ok" so that it runs even after a failed write. mkstemp creates the
  // file for its owner alone, hence the explicit mode.
  ok = ::fchmod(fd, mode) == 0 && ok;
  // Closes on every path, and counts a close error as a failed store, since some write errors show
  // up only there.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(templ.c_str(), target.c_str()) == 0) return true;
  ::unlink(templ.c_str());
  // The target was not replaced, so a reader still finds what it held before.
  return false;
}

}  // namespace ombrix
