// Walking, reading and safely rewriting the files dorrik-fmt formats. A
// rewrite goes to a temporary file in the same directory and is renamed
// over the original only when every byte reached the disk.
#include "fmt_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ombrix {

namespace {

// Collects source files from a directory tree, reads whole files or standard input into a string,
// and replaces files through a temporary one. Both public writers first resolve a symbolic link to
// its target and settle the permission bits, then hand the work to writeReplacing. Reads and
// writes report failure by returning false with the system's message in the caller's string, while
// the walk passes over a directory it can't open.
bool hasSourceExtension(const std::string& path) {
  auto ends = [&path](const char* ext) {
    const size_t n = std::strlen(ext);
    return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
  };
  return ends(".drk") || ends(".dorr") || ends(".awk");
}

// Subdirectories are gathered first and entered after closedir, so only one directory stream is
// open at a time, however deep the tree goes.
void walkInto(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const std::string prefix = dir == "/" ? dir : dir + "/";
  std::vector<std::string> subdirs;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string full = prefix + e->d_name;
    unsigned char type = e->d_type;
    // Some file systems don't report a type here. lstat doesn't follow links, so a link to a
    // directory can't lead the walk out of the tree or round in a loop. DT_LNK stands for
    // everything that is neither directory nor regular file, since all of it is skipped below.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(full.c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_DIR)
      subdirs.push_back(std::move(full));
    else if (type == DT_REG && hasSourceExtension(full))
      out.push_back(std::move(full));
  }
  closedir(d);
  for (const std::string& s : subdirs) walkInto(s, out);
}

std::string errnoText(int err) { return std::strerror(err); }

// Reads until end of input and retries a read that a signal interrupted. On failure `out` keeps
// the bytes read so far, so callers must look at the result first.
bool readFd(int fd, std::string& out, std::string& error) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      error = errnoText(errno);
      return false;
    }
  }
}

// One write may take fewer bytes than asked: of 100 bytes, 60 may be accepted, and the next call
// then starts at 60 and asks for 40. A return of 0 counts as failure rather than looping forever.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file that writing through `path` changes: a symbolic link's final
// target, so that the link itself stays.
std::string writeTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  // With a null buffer realpath allocates the result itself, hence the free once it is copied.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string out = real;
  std::free(real);
  return out;
}

// The first failure is kept in `err` and the later steps are skipped, except close, which must run
// in every case. The temporary file shares the target's directory because rename can't cross file
// systems.
bool writeReplacing(const std::string& target, const std::string& text, mode_t mode,
                    const struct stat* owner, std::string& error) {
  std::string tmpl = parentOf(target) + "/.dorrik-fmt.XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = errnoText(errno);
    return false;
  }
  int err = 0;
  // Cleared so that a write returning 0, which sets no errno, is reported as EIO and not as some
  // older error.
  errno = 0;
  if (!writeAll(fd, text)) err = errno ? errno : EIO;
  // The owner where we may set it (our own files, or as root): a file we
  // may not give back to its owner is still ours to rewrite. Before the
  // mode, which a change of owner may clear bits of.
  if (err == 0 && owner != nullptr && fchown(fd, owner->st_uid, owner->st_gid) != 0) errno = 0;
  // mkstemp creates the file readable and writable by its owner alone, so the wanted mode must be
  // set explicitly.
  if (err == 0 && fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(name.data(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    // The rename failed or was never reached, so the temporary name still exists.
    unlink(name.data());
    error = errnoText(err);
    return false;
  }
  return true;
}

}  // namespace

std::string trimTrailingSlashes(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::vector<std::string> walkSourceFiles(const std::string& dir) {
  std::vector<std::string> out;
  walkInto(trimTrailingSlashes(dir), out);
  // readdir gives entries in no fixed order.
  std::sort(out.begin(), out.end());
  return out;
}

bool readWholeFile(const std::string& path, std::string& out, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errnoText(errno);
    return false;
  }
  bool ok = readFd(fd, out, error);
  close(fd);
  return ok;
}

bool readWholeStdin(std::string& out, std::string& error) { return readFd(0, out, error); }

bool replaceFileContents(const std::string& path, const std::string& text, std::string& error) {
  const std::string target = writeTarget(path);
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    error = errnoText(errno);
    return false;
  }
  return writeReplacing(target, text, st.st_mode & 07777, &st, error);
}

bool writeNewFile(const std::string& path, const std::string& text, std::string& error) {
  const std::string parent = parentOf(path);
  // Each missing directory above the file, from the top down.
  for (size_t at = 1; at <= parent.size(); at++) {
    // Acts only at the end of a path component: for "a/b" it makes "a" at 1 and "a/b" at 3.
    // Starting at 1 keeps the leading slash of an absolute path from yielding an empty prefix.
    if (at != parent.size() && parent[at] != '/') continue;
    const std::string prefix = parent.substr(0, at);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      error = errnoText(errno);
      return false;
    }
  }
  const std::string target = writeTarget(path);
  struct stat st;
  mode_t mode = 0666;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022, 0666
    // becomes 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  return writeReplacing(target, text, mode, exists ? &st : nullptr, error);
}

}  // namespace ombrix
