// Peer objects live under /dev/shm with the names given; ownership is
// checked on the descriptor (shared memory) or on the semaphore's file, so
// that another user cannot plant the objects a client then trusts.
#include "runtime/ffi/shm_peer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ombrix {

namespace {

bool ownedPrivately(const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

}  // namespace

bool shmPeerGone(pid_t peer) {
  if (peer <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(peer, &status, WNOHANG);
  if (r == peer) return true;
  // Not our child (or already reaped): ask whether it still exists.
  if (r < 0) return ::kill(peer, 0) != 0 && errno == ESRCH;
  return false;
}

namespace {

int64_t nowMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void* shmPeerMap(const std::string& name, size_t size, bool& mapFailed) {
  mapFailed = false;
  int fd = ::shm_open(name.c_str(), O_RDWR, 0600);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !ownedPrivately(st) || size_t(st.st_size) < size) {
    ::close(fd);
    return nullptr;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    mapFailed = true;
    return nullptr;
  }
  return p;
}

sem_t* shmPeerSemaphore(const std::string& name) {
  // glibc keeps named semaphores as /dev/shm/sem.<name without the slash>.
  struct stat st;
  std::string file = "/dev/shm/sem." + name.substr(name[0] == '/' ? 1 : 0);
  if (::stat(file.c_str(), &st) == 0 && !ownedPrivately(st)) return SEM_FAILED;
  return ::sem_open(name.c_str(), 0);
}

bool shmPeerWait(sem_t* s, int64_t timeoutMs, pid_t peer) {
  const int64_t end = timeoutMs < 0 ? INT64_MAX : nowMs() + timeoutMs;
  for (;;) {
    // Short slices, so a peer that died is noticed long before the deadline.
    int64_t slice = end - nowMs();
    if (slice > 100) slice = 100;
    if (slice < 0) slice = 0;
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += slice / 1000;
    ts.tv_nsec += (slice % 1000) * 1000000;
    if (ts.tv_nsec >= 1000000000) {
      ts.tv_sec += 1;
      ts.tv_nsec -= 1000000000;
    }
    if (::sem_timedwait(s, &ts) == 0) return true;
    if (errno != ETIMEDOUT && errno != EINTR) return false;
    if (nowMs() >= end || shmPeerGone(peer)) return ::sem_trywait(s) == 0;
  }
}

std::string shmPeerSetting(const char* name) {
  std::string d = std::string("DORRIK_") + name, o = std::string("OMBRIX_") + name;
  const char* v = std::getenv(d.c_str());
  if (v == nullptr || *v == '\0') v = std::getenv(o.c_str());
  return v != nullptr ? v : "";
}

}  // namespace ombrix
