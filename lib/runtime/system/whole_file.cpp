// Reading a whole file with open/fstat/read (see whole_file.hpp).
#include "runtime/system/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix {

bool readWholeFile(const std::string& path, std::string& out, int& err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st;
  bool sized = ::fstat(fd, &st) == 0;
  if (sized && S_ISDIR(st.st_mode)) {
    ::close(fd);
    err = EISDIR;
    return false;
  }
  // Read straight into the string, grown as the file turns out longer than
  // its stated size (or has none, as a pipe): no buffer on the stack, whose
  // 64 KB would cost a start fresh stack pages.
  const bool stated = sized && S_ISREG(st.st_mode) && st.st_size > 0;
  size_t first = stated ? size_t(st.st_size) + 1 : 4096;
  out.clear();
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(have ? have * 2 : first);
    const size_t asked = out.size() - have;
    ssize_t n = ::read(fd, out.data() + have, asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    have += size_t(n);
    // A regular file that gave its stated size and then fell short of the
    // room asked for is at its end: no second read to hear so.
    if (stated && have == size_t(st.st_size) && size_t(n) < asked) break;
  }
  out.resize(have);
  ::close(fd);
  return true;
}

}  // namespace ombrix
