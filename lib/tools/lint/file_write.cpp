// writeFileAtomic: mkstemp beside the real target, fsync, mode kept, rename.
#include "tools/lint/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace ombrix {

namespace {

// Writes the new content to a temporary file in the target's own directory and swaps it in with a
// rename as the last step, so a failure before that leaves the target as it was. Symbolic links
// are resolved first, because a rename onto the link itself would replace the link. Each error
// path closes and unlinks what was created, then ends here, where the errno value becomes the
// exception text.
[[noreturn]] void fail(int err) { throw FileWriteError(std::strerror(err)); }

std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "a.awk" gives ".", "/a.awk" gives "/" and "src/a.awk" gives "src", so the result can always be
  // joined with "/" and a name.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (which need not exist yet).
std::string resolveLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    // Some file systems report size 0 for a link, hence the PATH_MAX fallback.
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return p;
    std::string target(buf.data(), size_t(n));
    // A relative link counts from the directory that holds it: "src/a" pointing to "../b" becomes
    // "src/../b".
    p = target.empty() || target[0] == '/' ? target : dirOf(p) + "/" + target;
  }
  fail(ELOOP);
}

}  // namespace

void writeFileAtomic(const std::string& path, std::string_view content) {
  const std::string target = resolveLinks(path);
  struct stat st;
  // Taken before the rename, while the old file's mode can still be read; false means the target
  // is new.
  const bool hadMode = ::stat(target.c_str(), &st) == 0;
  std::string base = target.substr(target.rfind('/') + 1);
  // The temporary file must share the target's directory, since rename cannot cross file systems.
  std::string tmpl = dirOf(target) + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) fail(errno);
  // err is passed by value, so close and unlink cannot overwrite the errno being reported.
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(name.data());
    fail(err);
  };
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    // write may accept fewer bytes than asked, so p and left advance by what was taken.
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      abandon(errno);
    }
    p += w;
    left -= size_t(w);
  }
  if (hadMode) {
    (void)::fchmod(fd, st.st_mode & 07777);
  } else {
    // The mask can be read only by setting it, so it is put back at once. A new file then gets
    // ordinary creation bits instead of mkstemp's private ones: mask 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  if (::fsync(fd) != 0) abandon(errno);
  // abandon is not used here because it would close fd a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(name.data());
    fail(err);
  }
  if (::rename(name.data(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(name.data());
    fail(err);
  }
}

}  // namespace ombrix
