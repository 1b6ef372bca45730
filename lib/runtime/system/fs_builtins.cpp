// The file-system built-ins over POSIX calls. Each asks for the fs capability
// first (paths are checked against a narrowed grant), then does its system
// work and records success or the failure's text as the last error.
#include "runtime/system/fs_builtins.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Carries out file operations for AWK programs and hands back two things by separate ways: a
// result value to the caller, and a text into gFsLastError, one slot for the whole process.
// openPath and pathPair turn arguments into checked strings, onPath builds on openPath for
// operations that are a single system call, and copyContents and removeTree do the longer work,
// passing their failure text back for the caller to record. Success clears the slot, while the two
// yes/no tests leave it untouched. The slot holds whatever a thread recorded last, so a program
// has to read it before its next operation.
std::mutex gFsErrorLock;
std::string gFsLastError;

void recordText(std::string text) {
  // The lock covers only the assignment, so threads never see a half-written string, but a later
  // result from another thread still replaces this one.
  std::lock_guard<std::mutex> g(gFsErrorLock);
  gFsLastError = std::move(text);
}
// An empty text stands for "no error", so success has to be recorded too, or an old failure would
// still be reported.
void recordOk() { recordText(std::string()); }
void recordErrno(int err) { recordText(std::strerror(err)); }
// The text of the composite routines: the system's text and the path concerned.
std::string withPath(int err, const std::string& path) {
  return std::string(std::strerror(err)) + "\nAdditional info: " + path;
}

// Truncates toward zero and saturates, with NaN as 0. The bounds are plus and minus 2^63:
// converting a double beyond the int64_t range is undefined in C++, so those cases must return
// before the cast.
int64_t truncInt(double x) noexcept {
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18) return INT64_MAX;
  if (x <= -9.2233720368547758e18) return INT64_MIN;
  return int64_t(x);
}
int64_t intOf(const AwkValue& v) { return truncInt(toNum(v)); }

AwkValue num(int64_t n) { return newAwkValue(n); }

// A path argument as the C string the system sees. A path holding a NUL byte
// would name a different, shorter path: it is refused as an invalid argument.
bool pathArg(const AwkValue& v, std::string& out) {
  Str s = toStr(v);
  out.assign(s.view());
  // The full text is kept in out even when the answer is false, so that the caller can still run
  // the capability check on what the program passed.
  return out.find('\0') == std::string::npos;
}

void requireFs() { capabilityRequire(capFs, "fs"); }
void requireFsPath(const std::string& p) { capabilityRequirePath(capFs, "fs", p); }

// Reads a path argument, checks the capability for it and refuses the empty
// and the NUL-holding path; false (with the text recorded) when refused.
bool openPath(const AwkValue& v, std::string& out) {
  bool clean = pathArg(v, out);
  // The capability check precedes both refusals, so an empty or malformed path is still put to the
  // grant before its error is recorded.
  requireFsPath(out);
  if (out.empty()) {
    recordText("empty path");
    return false;
  }
  if (!clean) {
    recordErrno(EINVAL);
    return false;
  }
  return true;
}

const char* typeWord(mode_t m) noexcept {
  if (S_ISREG(m)) return "file";
  if (S_ISDIR(m)) return "dir";
  if (S_ISFIFO(m)) return "fifo";
  if (S_ISLNK(m)) return "symlink";
  if (S_ISSOCK(m)) return "socket";
  if (S_ISCHR(m)) return "char";
  if (S_ISBLK(m)) return "block";
  return "other";
}

bool allOctalDigits(std::string_view s) {
  // Empty text has no digits and is refused here, since the loop alone would accept it.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '7') return false;
  return true;
}

// Copies from to to in 16 KiB blocks; the failure text names the source when
// it cannot be opened, else the target. The target gets `mode` when it is
// not negative (a move across file systems keeps the file's permissions).
bool copyContents(const std::string& from, const std::string& to, int mode, std::string& err) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    err = withPath(errno, from);
    return false;
  }
  // A target that is the source itself would be truncated before it is read.
  struct stat src, dst;
  // Device and inode together identify a file, so this also catches a hard link or a symbolic link
  // to the source, which comparing the path strings would miss. A target that does not exist yet
  // fails the stat and passes.
  if (::fstat(in, &src) == 0 && ::stat(to.c_str(), &dst) == 0 && src.st_dev == dst.st_dev &&
      src.st_ino == dst.st_ino) {
    err = withPath(EINVAL, to);
    ::close(in);
    return false;
  }
  // An existing target is emptied here, so a failure further down leaves it partly written;
  // nothing restores the old contents.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    err = withPath(errno, to);
    ::close(in);
    return false;
  }
  char buf[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      err = withPath(errno, to);
      ok = false;
      break;
    }
    // write may take fewer bytes than asked. If it takes 4096 of a 16384-byte block, off becomes
    // 4096 and the next turn writes the remaining 12288 from there.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, size_t(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = withPath(errno, to);
        ok = false;
        break;
      }
      off += w;
    }
    if (!ok) break;
  }
  // The mode given to open is reduced by the umask and ignored for an existing file, so the wanted
  // permissions are set explicitly, and only once all data is written.
  if (ok && mode >= 0 && ::fchmod(out, mode_t(mode)) != 0) {
    err = withPath(errno, to);
    ok = false;
  }
  // Some file systems report a failed write only at close, so its result counts. The close comes
  // first in the condition to run in every case, and the ok test keeps an earlier error text from
  // being replaced.
  if (::close(out) != 0 && ok) {
    err = withPath(errno, to);
    ok = false;
  }
  ::close(in);
  return ok;
}

// Removes the tree depth first without following links; a path that is
// already gone counts as removed.
bool removeTree(const std::string& path, std::string& err) {
  struct stat st;
  // lstat looks at the link itself: a symbolic link to a directory is then not a directory here
  // and is unlinked, leaving its target's contents alone.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    err = withPath(errno, path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    // ENOENT means something else removed the entry between the lstat and this call, which is the
    // wanted outcome anyway.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    err = withPath(errno, path);
    return false;
  }
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) {
    err = withPath(errno, path);
    return false;
  }
  bool ok = true;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be cleared before each call.
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) {
        err = withPath(errno, path);
        ok = false;
      }
      break;
    }
    // Following "." or ".." would recurse into this directory again or climb out of the tree.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!removeTree(path + "/" + e->d_name, err)) {
      ok = false;
      break;
    }
  }
  ::closedir(d);
  // The first failure stops the walk, and err already names the entry concerned. Entries removed
  // before it stay removed.
  if (!ok) return false;
  if (::rmdir(path.c_str()) == 0 || errno == ENOENT) return true;
  err = withPath(errno, path);
  return false;
}

}  // namespace

// Several spellings lead to the same mode. Text "0644" is read as octal, giving 420. The number
// 644 is in the list below and is converted digit by digit, 420 is not in it and stays as it is,
// and 100644 is read as octal digits and loses its file-type bits, again giving 420.
int parseFsMode(const AwkValue& v) {
  Str text = toStr(v);
  std::string_view s = text.view();
  // The leading zero marks octal, so this has to look at the text before the numeric conversion,
  // where the zero would be lost. Text too long for an unsigned long falls through to the numeric
  // rules.
  if (!s.empty() && s[0] == '0' && allOctalDigits(s)) {
    unsigned long m = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), m, 8);
    if (r.ec == std::errc()) return int(m & 07777);
  }
  int64_t n = truncInt(toNum(v));
  if (n >= 4096) {
    std::string digits = std::to_string(n);
    // A digit 8 or 9 rules out octal notation, so the number is taken as a raw mode: 33188 & 07777
    // is 420, or 0644.
    if (!allOctalDigits(digits)) return int(n & 07777);
    uint64_t m = 0;
    // An int64_t has at most 19 digits, and at 3 bits each they need 57, so m cannot overflow.
    for (char c : digits) m = (m << 3) | uint64_t(c - '0');
    return int(m & 07777);
  }
  switch (n) {
    case 600:
    case 640:
    case 644:
    case 664:
    case 666:
    case 700:
    case 750:
    case 755:
    case 775:
    case 777: {
      // Each decimal digit becomes an octal one: 755 gives 7*64 + 5*8 + 5 = 493, which is 0755.
      // Numbers outside the list are not converted, so 711 is used as the plain value 711.
      int64_t d = n;
      return int((d / 100) * 64 + (d / 10 % 10) * 8 + d % 10);
    }
    default:
      return int(n & 07777);
  }
}

std::string getFsLastErrorRaw() {
  // The return value is copied while the lock is held, so the caller owns its string whatever
  // other threads record next.
  std::lock_guard<std::mutex> g(gFsErrorLock);
  return gFsLastError;
}

void setFsLastErrorRaw(std::string text) { recordText(std::move(text)); }

AwkValue dkNativeFsExists(const AwkValue& path) {
  std::string p;
  bool clean = pathArg(path, p);
  requireFsPath(p);
  if (p.empty() || !clean) return num(0);
  struct stat st;
  // The lstat is for a symbolic link whose target is missing: stat fails on it, yet the name
  // itself exists, so the answer is 1.
  return num(::stat(p.c_str(), &st) == 0 || ::lstat(p.c_str(), &st) == 0 ? 1 : 0);
}

AwkValue dkNativeFsIsDir(const AwkValue& path) {
  std::string p;
  bool clean = pathArg(path, p);
  requireFsPath(p);
  if (p.empty() || !clean) return num(0);
  struct stat st;
  return num(::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0);
}

AwkValue dkNativeFsStat(const AwkValue& path) {
  std::string p;
  if (!openPath(path, p)) return newAwkValue("");
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) {
    recordErrno(errno);
    return newAwkValue("");
  }
  recordOk();
  Ref<DorrikinCollection> c = newCollection(ckDict);
  DictBoxedMap& m = c->dict().dictData;
  // Matches the 17 keys put below; adjust it when a key is added or removed.
  m.reserve(17);
  auto put = [&m](const char* k, AwkValue v) {
    m.put(Str(std::string_view(k)), CollectionVal::ofScalar(std::move(v)));
  };
  const mode_t md = st.st_mode;
  const char* type = typeWord(md);
  put("size", num(int64_t(st.st_size)));
  // Permission bits only, while raw_mode keeps the file type as well: a regular file with 0644 has
  // mode 420 and raw_mode 33188.
  put("mode", num(int64_t(md & 07777)));
  put("mtime", num(int64_t(st.st_mtime)));
  put("is_dir", num(S_ISDIR(md) ? 1 : 0));
  put("ino", num(int64_t(st.st_ino)));
  put("dev", num(int64_t(st.st_dev)));
  put("uid", num(int64_t(st.st_uid)));
  put("gid", num(int64_t(st.st_gid)));
  put("type", newAwkValue(type));
  put("kind", newAwkValue(type));
  put("raw_mode", num(int64_t(md)));
  put("is_file", num(S_ISREG(md) ? 1 : 0));
  put("is_fifo", num(S_ISFIFO(md) ? 1 : 0));
  put("is_symlink", num(S_ISLNK(md) ? 1 : 0));
  put("is_socket", num(S_ISSOCK(md) ? 1 : 0));
  put("is_chardev", num(S_ISCHR(md) ? 1 : 0));
  put("is_blockdev", num(S_ISBLK(md) ? 1 : 0));
  // Done after the last put, when the dictionary is complete, and before the collection is wrapped
  // as a value.
  cowInitializeCollection(c.get());
  return newAwkValue(c.get());
}

// Names are joined by newlines in the order readdir gives them, unsorted and with no newline at
// the end. An empty directory gives "" and a failure gives -1, so the two can be told apart.
AwkValue dkNativeFsReadDir(const AwkValue& path) {
  std::string p;
  if (!openPath(path, p)) return num(-1);
  DIR* d = ::opendir(p.c_str());
  if (d == nullptr) {
    recordErrno(errno);
    return num(-1);
  }
  std::string out;
  bool first = true;
  int err = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      // Saved at once because closedir below may change errno.
      err = errno;
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!first) out += '\n';
    out += e->d_name;
    first = false;
  }
  ::closedir(d);
  // A listing cut short by a read error is no listing: the caller would take
  // the names read so far for the whole directory.
  if (err != 0) {
    recordErrno(err);
    return num(-1);
  }
  recordOk();
  return newAwkValue(std::string_view(out));
}

AwkValue dkNativeFsFileSize(const AwkValue& path) {
  std::string p;
  if (!openPath(path, p)) return num(-1);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(int64_t(st.st_size));
}

namespace {

// The two paths of a rename or copy, checked alike: false (the failure
// recorded) for an empty path or one with a NUL byte.
bool pathPair(const AwkValue& from, const AwkValue& to, std::string& a, std::string& b) {
  // Both paths are converted and checked against the grant before either is refused, so the
  // outcome does not depend on which of them is empty or malformed.
  bool cleanA = pathArg(from, a), cleanB = pathArg(to, b);
  requireFsPath(a);
  requireFsPath(b);
  if (a.empty() || b.empty()) {
    recordText("empty path");
    return false;
  }
  if (!cleanA || !cleanB) {
    recordErrno(EINVAL);
    return false;
  }
  return true;
}

}  // namespace

AwkValue dkNativeFsRename(const AwkValue& from, const AwkValue& to) {
  std::string a, b;
  if (!pathPair(from, to, a, b)) return num(-1);
  if (::rename(a.c_str(), b.c_str()) == 0) {
    recordOk();
    return num(0);
  }
  // EXDEV says the paths lie on different file systems, where rename cannot work. Only this error
  // leads to the copy and delete below; others are final.
  if (errno != EXDEV) {
    recordErrno(errno);
    return num(-1);
  }
  struct stat st;
  if (::stat(a.c_str(), &st) != 0) {
    recordText(withPath(errno, a));
    return num(-1);
  }
  std::string err;
  if (!copyContents(a, b, int(st.st_mode & 07777), err)) {
    recordText(err);
    return num(-1);
  }
  // The source is removed only after the copy has succeeded, including its close, so a failed copy
  // never costs the original. If the unlink itself fails, the result is -1 although the target is
  // complete and both files exist.
  if (::unlink(a.c_str()) != 0) {
    recordText(withPath(errno, a));
    return num(-1);
  }
  recordOk();
  return num(0);
}

namespace {

// The shape of most operations: a path, one system call, 0 or -1.
template <class Call>
AwkValue onPath(const AwkValue& path, Call&& call) {
  std::string p;
  if (!openPath(path, p)) return num(-1);
  if (call(p.c_str()) != 0) {
    // errno must be read before anything else runs, so a call passed in here should be the bare
    // system call, returning 0 on success.
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(0);
}

}  // namespace

AwkValue dkNativeFsChmod(const AwkValue& path, const AwkValue& mode) {
  mode_t m = mode_t(parseFsMode(mode));
  return onPath(path, [m](const char* p) { return ::chmod(p, m); });
}

AwkValue dkNativeFsReadlink(const AwkValue& path) {
  std::string p;
  if (!openPath(path, p)) return num(-1);
  char buf[4096];
  ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
  if (n < 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  // readlink adds no terminating NUL, so the length has to come from n.
  return newAwkValue(std::string_view(buf, size_t(n)));
}

AwkValue dkNativeFsSymlink(const AwkValue& target, const AwkValue& path) {
  std::string t, p;
  bool cleanT = pathArg(target, t), cleanP = pathArg(path, p);
  // The capability check is made for the place where the link is created. The target is only text
  // stored in the link and need not exist.
  requireFsPath(p);
  if (t.empty() || p.empty()) {
    recordText("target and path cannot be empty");
    return num(-1);
  }
  if (!cleanT || !cleanP) {
    recordErrno(EINVAL);
    return num(-1);
  }
  if (::symlink(t.c_str(), p.c_str()) != 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(0);
}

AwkValue dkNativeFsChown(const AwkValue& path, const AwkValue& uid, const AwkValue& gid) {
  int64_t u = intOf(uid), g = intOf(gid);
  // For chown an id of -1 means "leave unchanged", so a negative uid or gid lets a program change
  // just the other one: (path, -1, 100) sets only the group.
  uid_t cu = u < 0 ? uid_t(-1) : uid_t(u);
  gid_t cg = g < 0 ? gid_t(-1) : gid_t(g);
  return onPath(path, [cu, cg](const char* p) { return ::chown(p, cu, cg); });
}

AwkValue dkNativeFsAccess(const AwkValue& path, const AwkValue& mode) {
  // The mode is the system's bit mask, such as 4 for reading plus 2 for writing; 0 asks only
  // whether the path exists.
  int m = int(intOf(mode));
  return onPath(path, [m](const char* p) { return ::access(p, m); });
}

AwkValue dkNativeFsUtime(const AwkValue& path, const AwkValue& mtime, const AwkValue& atime) {
  struct timeval tv[2];
  // utimes expects the access time first and the modification time second, the reverse of this
  // built-in's arguments. Fractions of a second are dropped.
  tv[0].tv_sec = time_t(intOf(atime));
  tv[0].tv_usec = 0;
  tv[1].tv_sec = time_t(intOf(mtime));
  tv[1].tv_usec = 0;
  return onPath(path, [&tv](const char* p) { return ::utimes(p, tv); });
}

AwkValue dkNativeFsTouch(const AwkValue& path) {
  // A null time array sets both times to now. No file is created, so a missing path gives -1.
  return onPath(path, [](const char* p) { return ::utimes(p, nullptr); });
}

AwkValue dkNativeFsUmask(const AwkValue& mask) {
  requireFs();
  // The mask is used as a plain number, without the rules of parseFsMode: 18 means 022. The system
  // call cannot read the mask without setting it, so a program that wants to look has to put the
  // returned old value back.
  mode_t old = ::umask(mode_t(intOf(mask) & 0777));
  recordOk();
  return num(int64_t(old));
}

AwkValue dkNativeFsMkfifo(const AwkValue& path, const AwkValue& mode) {
  mode_t m = mode_t(parseFsMode(mode));
  return onPath(path, [m](const char* p) { return ::mkfifo(p, m); });
}

AwkValue dkNativeFsFlock(const AwkValue& fd, const AwkValue& op) {
  requireFs();
  int64_t f = intOf(fd);
  if (f < 0) {
    recordText("invalid file descriptor");
    return num(-1);
  }
  // Without the non-blocking bit in op, this waits until the lock is free.
  if (::flock(int(f), int(intOf(op))) != 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(0);
}

AwkValue dkNativeFsCopyFile(const AwkValue& from, const AwkValue& to) {
  std::string a, b;
  if (!pathPair(from, to, a, b)) return num(-1);
  std::string err;
  // With mode -1 an existing target keeps its permissions and a new one gets 0666 less the umask.
  if (!copyContents(a, b, -1, err)) {
    recordText(err);
    return num(-1);
  }
  recordOk();
  return num(0);
}

AwkValue dkNativeFsRemoveFile(const AwkValue& path) {
  return onPath(path, [](const char* p) { return ::unlink(p); });
}

AwkValue dkNativeFsRemoveDir(const AwkValue& path, const AwkValue& recursive) {
  bool rec = toNum(recursive) != 0;
  // Plain removal succeeds only on an empty directory and fails if the path is missing, whereas
  // the recursive form counts a missing path as removed and returns 0.
  if (!rec) return onPath(path, [](const char* p) { return ::rmdir(p); });
  std::string p;
  if (!openPath(path, p)) return num(-1);
  std::string err;
  if (!removeTree(p, err)) {
    recordText(err);
    return num(-1);
  }
  recordOk();
  return num(0);
}

AwkValue dkNativeFsMkdirP(const AwkValue& path) {
  std::string p;
  if (!openPath(path, p)) return num(-1);
  // Each prefix that ends before a "/" (and the whole path), in order.
  for (size_t end = 0; end <= p.size(); ++end) {
    if (end < p.size() && p[end] != '/') continue;
    // For "/a//b/" the prefixes tried are "/a" and "/a//b"; the leading, doubled and final slashes
    // yield nothing new.
    if (end == 0 || p[end - 1] == '/') continue;  // the root or a repeated "/"
    std::string prefix = p.substr(0, end);
    struct stat st;
    if (::stat(prefix.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      recordText("Failed to create '" + prefix + "'");
      return num(-1);
    }
    if (::mkdir(prefix.c_str(), 0777) != 0) {
      // Kept in a variable because the stat on the next line can overwrite errno.
      int err = errno;
      // Another process may create the directory between the stat and the mkdir; that counts as
      // success as long as it is a directory.
      if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      recordText(withPath(err, prefix));
      return num(-1);
    }
  }
  recordOk();
  return num(0);
}

AwkValue dkNativeFsLastError() {
  requireFs();
  return newAwkValue(std::string_view(getFsLastErrorRaw()));
}

}  // namespace ombrix
