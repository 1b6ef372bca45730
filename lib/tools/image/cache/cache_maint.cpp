// The walk over the cache directory's own entries: only plain files are
// ever removed, never directories or symbolic links, and a file counts as a
// temporary by its name alone, not by the directories above it.
#include "tools/image/cache/cache_maint.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "tools/image/cache/cache_keys.hpp"

namespace ombrix {

namespace {

bool endsWith(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool isTemporaryName(const std::string& name) { return name.find(".tmp.") != std::string::npos; }

// Removes a short or foreign image, or one last written before `cutoff`.
bool staleImage(const std::string& path, const struct stat& st, double now, double maxAge) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  unsigned char h[kImageHeaderSize];
  ssize_t got = 0;
  while (got < ssize_t(sizeof h)) {
    ssize_t n = ::read(fd, h + got, sizeof h - size_t(got));
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  if (got < ssize_t(sizeof h) || std::memcmp(h, "DIMG", 4) != 0) return true;
  uint32_t v = uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7];
  if (v != kImageFormatVersion) return true;
  return maxAge > 0 && now - double(st.st_mtim.tv_sec) > maxAge;
}

template <class Decide>
size_t walkCache(Decide removable) {
  const std::string dir = imageCacheDir();
  struct stat dst;
  if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  size_t removed = 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (removable(name, path, st) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace

size_t cacheClear() {
  return walkCache([](const std::string& name, const std::string&, const struct stat&) {
    return endsWith(name, ".dimg") || endsWith(name, ".cid") || isTemporaryName(name);
  });
}

size_t cacheGc(double maxAgeSeconds) {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const double now = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  return walkCache([&](const std::string& name, const std::string& path, const struct stat& st) {
    if (isTemporaryName(name)) return true;
    if (endsWith(name, ".dimg")) return staleImage(path, st, now, maxAgeSeconds);
    return false;
  });
}

}  // namespace ombrix
