// Shared-memory ring and FIFO channels. A ring file is checked for its exact
// size before it is mapped, so a "shm:" path to some other file is refused
// instead of faulting. A FIFO is read through a descriptor this process keeps
// open read-write; a receive looks ahead without taking (tee) and takes
// exactly one line under a lock shared by every reading process, so readers
// share the lines, and a receive that times out keeps a half-written line.
// Senders of long lines take turns under a lock of their own.
#include "runtime/tasks/channels.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/system/capability.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/tasks/coop.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

using Clock = std::chrono::steady_clock;

struct ShmRingHeader {
  uint32_t magic;
  uint32_t capacity;
  uint32_t writeIndex;
  uint32_t readIndex;
  uint32_t used;
  uint8_t reserved1[44];
  sem_t dataSem;
  sem_t spaceSem;
};
static_assert(sizeof(sem_t) <= 32, "two semaphores must fit at offsets 64 and 96");
static_assert(offsetof(ShmRingHeader, dataSem) == 64);
static_assert(sizeof(ShmRingHeader) <= 512);

std::mutex gRegistryLock;
std::vector<std::string> gCreated;
bool gCleanupInstalled = false;

// The created files again, for a run ended by a signal: a list the signal
// handler can walk without a lock or an allocation. A node is pushed whole
// before it is published; a removed file's node is marked dead and reused.
struct SigPath {
  SigPath* next = nullptr;
  std::atomic<bool> live{false};
  pid_t owner = 0;
  size_t room = 0;
  char* path = nullptr;
};
std::atomic<SigPath*> gSigPaths{nullptr};
// The FIFO directory, removed by the handler after the FIFOs in it.
char gSigDir[PATH_MAX];
std::atomic<pid_t> gSigDirOwner{0};
std::atomic<bool> gIsHatchling{false};
std::atomic<pid_t> gSpawnerPid{0};
// Record locks belong to the process: threads of one process are kept apart
// by this lock as well.
std::mutex gShmLock;

// FIFO channels live in one directory of the process's own, made by
// mkdtemp (mode 0700): a fixed name in the shared temporary directory could
// be made first by another local user. The path is what peers and hatched
// children are handed, so they find the FIFO inside it.
std::string gFifoDir;
pid_t gFifoDirOwner = 0;

// Drops the path's node, or with none every node of this process.
void sigPathDrop(const char* path) {
  pid_t me = ::getpid();
  for (SigPath* n = gSigPaths.load(std::memory_order_acquire); n; n = n->next)
    if (n->live.load(std::memory_order_relaxed) && n->owner == me &&
        (!path || std::strcmp(path, n->path) == 0))
      n->live.store(false, std::memory_order_release);
}

void sigPathAdd(const std::string& path) {
  SigPath* n = gSigPaths.load(std::memory_order_acquire);
  for (; n; n = n->next)
    if (!n->live.load(std::memory_order_relaxed) && n->room > path.size()) break;
  if (!n) {
    n = new SigPath;
    n->room = path.size() + 1;
    n->path = new char[n->room];
    n->next = gSigPaths.load(std::memory_order_relaxed);
    std::memcpy(n->path, path.c_str(), path.size() + 1);
    n->owner = ::getpid();
    n->live.store(true, std::memory_order_relaxed);
    while (!gSigPaths.compare_exchange_weak(n->next, n, std::memory_order_release)) {
    }
    return;
  }
  std::memcpy(n->path, path.c_str(), path.size() + 1);
  n->owner = ::getpid();
  n->live.store(true, std::memory_order_release);
}

// Async-signal-safe: unlink and rmdir only, over the lock-free list. Also
// what the endings that skip the exit handlers (_exit) run.
void removeChannelFilesNow() noexcept {
  int saved = errno;
  pid_t me = ::getpid();
  for (SigPath* n = gSigPaths.load(std::memory_order_acquire); n; n = n->next)
    if (n->live.load(std::memory_order_acquire) && n->owner == me) ::unlink(n->path);
  if (gSigDirOwner.load(std::memory_order_acquire) == me) ::rmdir(gSigDir);
  errno = saved;
}

void onEndingSignal(int sig) {
  removeChannelFilesNow();
  // The handler was reset on entry (SA_RESETHAND): the signal, blocked
  // while this runs, then ends the process as it would have.
  ::raise(sig);
}

// A run ended by one of the signals that end a process by default still
// removes its channel files; a signal the program was started with ignored,
// or that has a handler already, is left as it is.
void installSignalCleanup() {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}

void cleanupCreatedChannels();

// Once per process, under gRegistryLock.
void installCleanup() {
  if (gCleanupInstalled) return;
  gCleanupInstalled = true;
  std::atexit(cleanupCreatedChannels);
  setChannelCleanup(removeChannelFilesNow);
  installSignalCleanup();
}

void cleanupCreatedChannels() {
  std::lock_guard<std::mutex> lk(gRegistryLock);
  sigPathDrop(nullptr);
  for (const std::string& p : gCreated) ::unlink(p.c_str());
  gCreated.clear();
  // Only the process that made the directory removes it; a forked child
  // leaves its parent's in place.
  if (!gFifoDir.empty() && gFifoDirOwner == ::getpid()) {
    gSigDirOwner.store(0, std::memory_order_release);
    ::rmdir(gFifoDir.c_str());
  }
  gFifoDir.clear();
}

std::string tempDir() {
  for (const char* v : {"TMPDIR", "TEMP", "TMP", "TEMPDIR"})
    if (const char* d = std::getenv(v)) return *d ? d : "/tmp";
  return "/tmp";
}

std::string joinPath(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

void randomBytes(void* p, size_t n) {
  uint8_t* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    ssize_t r = getrandom(b, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw TaskError(std::string("random source failed: ") + std::strerror(errno));
    b += r;
    n -= size_t(r);
  }
}

struct ShmMap {
  int fd = -1;
  ShmRingHeader* h = nullptr;
  uint8_t* ring = nullptr;
  ~ShmMap() {
    if (h) ::munmap(h, kShmFileSize);
    if (fd >= 0) ::close(fd);
  }
  bool open(const std::string& path) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) != kShmFileSize)
      return false;
    void* m = ::mmap(nullptr, kShmFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) return false;
    h = static_cast<ShmRingHeader*>(m);
    ring = static_cast<uint8_t*>(m) + 512;
    return h->capacity == kShmRingCapacity;
  }
  void lock(bool on) {
    // The file's bytes only: the byte past its end carries the receivers'
    // marks (shmHold).
    struct flock fl {};
    fl.l_type = on ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = off_t(kShmFileSize);
    while (::fcntl(fd, F_SETLKW, &fl) != 0 && errno == EINTR) {
    }
  }
};

void ringWrite(ShmRingHeader* h, uint8_t* ring, const void* src, uint32_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (uint32_t i = 0; i < n; ++i) ring[(h->writeIndex + i) % h->capacity] = s[i];
  h->writeIndex = (h->writeIndex + n) % h->capacity;
  h->used += n;
}

// The length word of the message that starts at offset at, left in place.
uint32_t ringLenAt(const ShmRingHeader* h, const uint8_t* ring, uint32_t at) {
  uint8_t lb[4];
  for (uint32_t i = 0; i < 4; ++i) lb[i] = ring[(at + i) % h->capacity];
  uint32_t len;
  std::memcpy(&len, lb, 4);
  return len;
}

void ringRead(ShmRingHeader* h, uint8_t* ring, void* dst, uint32_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = (h->readIndex + i) % h->capacity;
    d[i] = ring[at];
    ring[at] = 0;
  }
  h->readIndex = (h->readIndex + n) % h->capacity;
  h->used -= n;
}

uint32_t le32(uint32_t v) { return v; }  // x86-64 is little-endian

// Whether the semaphore was posted within the time.
bool semWaitMs(sem_t* s, int64_t ms) {
  timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
  ts.tv_nsec += long(ms % 1000) * 1000000;
  ts.tv_sec += ms / 1000 + ts.tv_nsec / 1000000000;
  ts.tv_nsec %= 1000000000;
  for (;;) {
    if (sem_timedwait(s, &ts) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// A hatchling whose spawner has gone, or whose channel file its creator
// removed, has no one left to serve: it ends quietly with status 0, its
// output so far handed on (a reader that has gone costs no signal).
[[noreturn]] void hatchlingLost() {
  ::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  ::_exit(0);
}

// One waiting step for a blocked channel operation; false: give up.
bool waitStep(int64_t sliceMs) {
  hatchOrphanCheck();
  if (coopModeActive()) return coopWaitTurn();
  std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
  return true;
}

// Whether anything besides the caller might still receive from a channel
// of this process: another thread, another coroutine (the coop
// scheduler's waiting rule decides then), a child process (hatchlings,
// coprocesses, commands), or, in a hatchling, the process that hatched it.
bool othersMayReceive() {
  if (coopModeActive() || gIsHatchling) return true;
  // Any other thread (a hatch worker, or one a host program started) may.
  if (threadAnyWorkerLive() || processThreads() != 1) return true;
  siginfo_t si{};
  if (::waitid(P_ALL, 0, &si, WEXITED | WNOHANG | WNOWAIT) == 0) return true;
  return errno != ECHILD;
}

// A send that would wait for a receiver that cannot exist ends the run, as
// a coop deadlock does, instead of hanging.
[[noreturn]] void sendDeadlock(const std::string& handle, uint64_t messages, uint64_t bytes) {
  throw TaskError("channel deadlock - send on '" + handle + "' can never complete: it holds " +
                  std::to_string(messages) + (messages == 1 ? " message (" : " messages (") +
                  std::to_string(bytes) +
                  " bytes) and no other thread, coroutine, hatchling or process holds it to "
                  "receive");
}

bool createdHere(const std::string& path) {
  std::lock_guard<std::mutex> lk(gRegistryLock);
  for (const std::string& p : gCreated)
    if (p == path) return true;
  return false;
}

// Who may still send to, or close, a channel a receive has waited on
// without a message.
enum Senders { sdOutside, sdThreads, sdNone };

// A timer that will deliver a signal: a handler may send, or the signal
// ends the run.
bool alarmPending() {
  itimerval t{};
  return ::getitimer(ITIMER_REAL, &t) == 0 && (t.it_value.tv_sec || t.it_value.tv_usec);
}

// Something outside this process's threads (a coroutine, a child process,
// which or whose own children may have been given the channel's name, the
// process that hatched this one, a timer) may send, unless the channel is
// one this process made and none of those exists; else only another thread
// of this process may, when there is one.
Senders sendersLeft(const std::string& path) {
  if (!createdHere(path) || anyChildStarted() || coopModeActive() || gIsHatchling || alarmPending())
    return sdOutside;
  siginfo_t si{};
  if (::waitid(P_ALL, 0, &si, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD)
    return sdOutside;
  return threadAnyWorkerLive() || processThreads() != 1 ? sdThreads : sdNone;
}

// One waiting step of a coop task on a FIFO or a ring. While a child process,
// the process that hatched this one or a timer may still take part, the wait
// is no deadlock, as one on a live child is not; false: give up.
bool coopWaitOnChannel(const std::string& path) {
  siginfo_t si{};
  bool outside = !createdHere(path) || gIsHatchling || alarmPending() ||
                 ::waitid(P_ALL, 0, &si, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
  if (!outside) return coopWaitTurn();
  if (!coopWaitTurnOnProcess()) return false;
  // Nobody else can run: give the other process time instead of spinning.
  if (coopOthersStuck()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return true;
}

// The receive can never complete: it ends with the closed result, and the
// run ends with the deadlock report and status 2, as a coop deadlock does.
void recvDeadlock() { noteChannelRecvDeadlock(); }

// A process that receives from a ring keeps a read lock on the byte past
// the file's end while it runs (a lock of an open file description, so the
// opens and closes of each operation leave it in place): a sender can then
// tell whether another process receives.
constexpr off_t kShmHolderByte = off_t(kShmFileSize);
std::mutex gHoldLock;
std::map<std::string, int> gShmHolds;

void shmHold(const std::string& path) {
  std::lock_guard<std::mutex> lk(gHoldLock);
  if (gShmHolds.count(path)) return;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShmHolderByte;
  fl.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    ::close(fd);
    return;
  }
  gShmHolds[path] = fd;
}

// Asked through this process's own mark when it has one, so that only
// other processes' marks count.
bool shmOtherHolder(const std::string& path) {
  std::lock_guard<std::mutex> lk(gHoldLock);
  auto it = gShmHolds.find(path);
  bool own = it != gShmHolds.end();
  int fd = own ? it->second : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kShmHolderByte;
  fl.l_len = 1;
  bool other = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
  if (!own) ::close(fd);
  return other;
}

struct FifoState {
  std::mutex m;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  // The start of a line taken from the FIFO before its end was written;
  // while it is held this process keeps the readers' lock, so no other
  // reader can take the rest of that line.
  std::string partial;
  bool locked = false;
};

std::mutex gFifoLock;
std::map<std::string, std::shared_ptr<FifoState>> gFifos;
std::atomic<int64_t> gNextChanId{1};

std::shared_ptr<FifoState> fifoState(const std::string& path) {
  std::lock_guard<std::mutex> lk(gFifoLock);
  auto& s = gFifos[path];
  if (!s) s = std::make_shared<FifoState>();
  return s;
}

// Opens the reading side (read-write, so the FIFO never reports end of
// input); the caller holds the state's lock.
bool fifoOpenReader(FifoState& s, const std::string& path) {
  if (s.fd >= 0) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  s.fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (s.fd < 0) return false;
  if (::fstat(s.fd, &st) == 0) {
    s.dev = st.st_dev;
    s.ino = st.st_ino;
  }
  return true;
}

// The channel was closed: its file was removed (or another file now has
// its name). Receivers in every process see this at their next look.
bool fifoGone(const FifoState& s, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return s.fd >= 0 && (st.st_dev != s.dev || st.st_ino != s.ino);
}

// Readers of one FIFO in several processes take turns under a whole-file
// lock, so each receive takes exactly its own line.
bool fifoLockReaders(FifoState& s) {
  if (s.locked) return true;
  while (::flock(s.fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  s.locked = true;
  return true;
}

void fifoUnlockReaders(FifoState& s) {
  if (!s.locked || !s.partial.empty()) return;
  ::flock(s.fd, LOCK_UN);
  s.locked = false;
}

// A private pipe that FIFO contents are copied into (tee) to look at them
// without taking them: a receive then reads exactly one line.
struct PeekPipe {
  int r = -1, w = -1;
  PeekPipe() {
    int p[2];
    if (::pipe2(p, O_NONBLOCK | O_CLOEXEC) == 0) {
      r = p[0];
      w = p[1];
    }
  }
  ~PeekPipe() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
  }
};

constexpr size_t kPeekBytes = 65536;

// Up to kPeekBytes of what the FIFO holds, left in it; -1 when looking is
// not possible (then the caller reads byte by byte).
ssize_t fifoPeek(int fd, std::string& out) {
  thread_local PeekPipe peek;
  out.clear();
  if (peek.r < 0) return -1;
  ssize_t n;
  do n = ::tee(fd, peek.w, kPeekBytes, SPLICE_F_NONBLOCK);
  while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN ? 0 : -1;
  out.resize(size_t(n));
  size_t got = 0;
  while (got < size_t(n)) {
    ssize_t r = ::read(peek.r, out.data() + got, size_t(n) - got);
    if (r > 0)
      got += size_t(r);
    else if (r < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  out.resize(got);
  return ssize_t(got);
}

// Reads up to n bytes that are known to be in the FIFO, appending them.
void fifoTake(int fd, std::string& to, size_t n) {
  size_t at = to.size();
  to.resize(at + n);
  while (n > 0) {
    ssize_t r = ::read(fd, to.data() + at, n);
    if (r > 0) {
      at += size_t(r);
      n -= size_t(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  to.resize(at);
}

// One whole line, taken without reading past its end; false when none is
// complete yet (what came of it stays in partial). The caller holds the
// state's lock and the readers' lock.
bool fifoTakeLine(FifoState& s, std::string& line) {
  thread_local std::string seen;
  for (;;) {
    ssize_t n = fifoPeek(s.fd, seen);
    if (n < 0) {
      // No way to look ahead: one byte at a time.
      for (;;) {
        char c;
        ssize_t r = ::read(s.fd, &c, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r != 1) return false;
        if (c == '\n') break;
        s.partial.push_back(c);
      }
      line = std::move(s.partial);
      s.partial.clear();
      return true;
    }
    if (n == 0) return false;
    size_t nl = seen.find('\n');
    if (nl == std::string::npos) {
      // The whole of it belongs to the line being written.
      fifoTake(s.fd, s.partial, size_t(n));
      continue;
    }
    size_t want = s.partial.size() + nl + 1;
    fifoTake(s.fd, s.partial, nl + 1);
    // Short: someone outside the lock took bytes; what arrived is kept.
    if (s.partial.size() != want || s.partial.back() != '\n') return false;
    s.partial.pop_back();
    line = std::move(s.partial);
    s.partial.clear();
    return true;
  }
}

// Whether a whole line is waiting (or a very long one is being written,
// which a receive takes as it comes). Nothing is taken.
bool fifoLineWaiting(FifoState& s) {
  thread_local std::string seen;
  ssize_t n = fifoPeek(s.fd, seen);
  if (n < 0) {
    int avail = 0;
    return ::ioctl(s.fd, FIONREAD, &avail) == 0 && avail > 0;
  }
  return seen.find('\n') != std::string::npos || size_t(n) >= kPeekBytes;
}

}  // namespace

void registerCreatedChannel(const std::string& path) {
  std::lock_guard<std::mutex> lk(gRegistryLock);
  gCreated.push_back(path);
  sigPathAdd(path);
  installCleanup();
}

namespace {

// A hatchling closes the channels it was handed by its spawner too: their
// files carry the spawner's process id in their names.
bool isSpawnersChannel(const std::string& path) {
  if (!gIsHatchling) return false;
  std::string base = path.substr(path.rfind('/') + 1);
  std::string pid = std::to_string(gSpawnerPid.load()) + "_";
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (base.rfind("ombrix_chan_" + pid, 0) == 0) return S_ISFIFO(st.st_mode);
  if (base.rfind("ombrix_shm_" + pid, 0) == 0)
    return S_ISREG(st.st_mode) && size_t(st.st_size) == kShmFileSize;
  return false;
}

}  // namespace

bool removeCreatedChannel(const std::string& path) {
  noteChannelActivity();  // a receive on it answers now
  {
    std::lock_guard<std::mutex> lk(gRegistryLock);
    for (size_t i = 0; i < gCreated.size(); ++i)
      if (gCreated[i] == path) {
        sigPathDrop(path.c_str());
        ::unlink(path.c_str());
        gCreated.erase(gCreated.begin() + ptrdiff_t(i));
        return true;
      }
  }
  if (!isSpawnersChannel(path)) return false;
  ::unlink(path.c_str());
  return true;
}

void markHatchling() {
  gSpawnerPid = ::getppid();
  gIsHatchling = true;
}

void hatchOrphanCheck() {
  if (gIsHatchling && ::getppid() != gSpawnerPid) hatchlingLost();
}

std::string dkShmChannelNew() {
  std::string dir = tempDir(), path;
  for (int attempt = 0; attempt < 10; ++attempt) {
    uint8_t r[8];
    randomBytes(r, sizeof r);
    char hex[17];
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", r[i]);
    path = joinPath(dir, "ombrix_shm_" + std::to_string(::getpid()) + "_" + hex);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    if (::ftruncate(fd, off_t(kShmFileSize)) != 0) {
      ::close(fd);
      ::unlink(path.c_str());
      continue;
    }
    void* m = ::mmap(nullptr, kShmFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
      ::close(fd);
      ::unlink(path.c_str());
      continue;
    }
    auto* h = static_cast<ShmRingHeader*>(m);
    h->magic = 0x53484D31;
    h->capacity = kShmRingCapacity;
    h->writeIndex = h->readIndex = h->used = 0;
    sem_init(&h->dataSem, 1, 0);
    sem_init(&h->spaceSem, 1, 0);
    ::munmap(m, kShmFileSize);
    ::close(fd);
    registerCreatedChannel(path);
    return "shm:" + path;
  }
  std::fputs(("ombrix: Channel(shm): could not create ring " + path + "\n").c_str(), stderr);
  return "";
}

namespace {
// The messages and bytes a ring holds.
void shmHeld(const std::string& path, uint64_t& messages, uint64_t& bytes) {
  messages = bytes = 0;
  std::lock_guard<std::mutex> plk(gShmLock);
  ShmMap m;
  if (!m.open(path)) return;
  m.lock(true);
  bytes = m.h->used;
  for (uint32_t at = m.h->readIndex, left = m.h->used; left >= 4; ++messages) {
    uint32_t len = ringLenAt(m.h, m.ring, at);
    if (len > left - 4) break;
    at = (at + 4 + len) % m.h->capacity;
    left -= 4 + len;
  }
  m.lock(false);
}

// 1 written, 0 no room, -1 refused.
int shmTryWrite(const std::string& path, std::string_view msg, bool& missing) {
  std::lock_guard<std::mutex> plk(gShmLock);
  ShmMap m;
  missing = !m.open(path);
  if (missing) return -1;
  m.lock(true);
  uint32_t n = uint32_t(msg.size());
  if (m.h->capacity - m.h->used < n + 4) {
    m.lock(false);
    return 0;
  }
  uint32_t len = le32(n);
  ringWrite(m.h, m.ring, &len, 4);
  ringWrite(m.h, m.ring, msg.data(), n);
  m.lock(false);
  sem_post(&m.h->dataSem);
  noteChannelActivity();
  return 1;
}
}  // namespace

bool shmSend(const std::string& path, std::string_view msg) {
  if (msg.size() + 4 > kShmRingCapacity) {
    std::fputs("ombrix: Channel(shm) send: message larger than ring capacity\n", stderr);
    return false;
  }
  // Whether the last wait for room saw none made: only then is the
  // deadlock asked about, so a ring a receiver drains costs no more.
  bool stalled = false;
  for (;;) {
    hatchOrphanCheck();
    bool missing = false;
    int r = shmTryWrite(path, msg, missing);
    if (r == 1) return true;
    if (missing) {
      if (gIsHatchling) hatchlingLost();
      return false;
    }
    // Only a ring this process made is known to have no other receiver.
    if (stalled && !othersMayReceive() && createdHere(path) && !shmOtherHolder(path)) {
      uint64_t messages, bytes;
      shmHeld(path, messages, bytes);
      sendDeadlock("shm:" + path, messages, bytes);
    }
    // Wait for room: the semaphore only shortens the wait.
    {
      ShmMap m;
      stalled = m.open(path) && !semWaitMs(&m.h->spaceSem, coopModeActive() ? 0 : 100);
    }
    if (coopModeActive() && !coopWaitOnChannel(path)) return false;
  }
}

bool shmTrySend(const std::string& path, std::string_view msg) {
  if (msg.size() + 4 > kShmRingCapacity) return false;
  bool missing = false;
  return shmTryWrite(path, msg, missing) == 1;
}

std::optional<std::string> shmRecv(const std::string& path, int64_t timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  shmHold(path);
  // As for a send: the deadlock is asked about only after a wait that saw
  // no message come.
  bool stalled = false;
  ChannelStall stall;
  uint64_t seen = 0;
  for (;;) {
    hatchOrphanCheck();
    if (stalled && timeoutMs < 0 && channelRecvStuck("shm:" + path, stall, seen)) {
      recvDeadlock();
      return std::nullopt;
    }
    seen = channelActivity();
    {
      std::lock_guard<std::mutex> plk(gShmLock);
      ShmMap m;
      // The ring was removed by a Close (a spawner that has gone was
      // caught by the orphan rule above): the channel is closed.
      if (!m.open(path)) return std::nullopt;
      m.lock(true);
      if (m.h->used >= 4) {
        uint32_t len = ringLenAt(m.h, m.ring, m.h->readIndex);
        if (len > kShmRingCapacity || m.h->used - 4 < len) {
          m.lock(false);
          throw TaskError("ombrix: invalid SHM ring length " + std::to_string(len));
        }
        uint8_t lb[4];
        ringRead(m.h, m.ring, lb, 4);
        std::string out(len, '\0');
        ringRead(m.h, m.ring, out.data(), len);
        m.lock(false);
        sem_post(&m.h->spaceSem);
        return out;
      }
      m.lock(false);
      if (timeoutMs >= 0 && Clock::now() >= deadline) return std::nullopt;
    }
    // Wait for data with the process's ring lock released, as a sender
    // waits for room: held, it kept every other thread of the process off
    // every ring, the sender that would wake this one included.
    if (!coopModeActive()) {
      ShmMap m;
      if (m.open(path))
        stalled =
            !semWaitMs(&m.h->dataSem, timeoutMs >= 0 ? std::min<int64_t>(100, timeoutMs) : 100);
    }
    if (coopModeActive() && !coopWaitOnChannel(path)) return std::nullopt;
  }
}

bool shmCanRecv(const std::string& path) {
  shmHold(path);
  std::lock_guard<std::mutex> plk(gShmLock);
  ShmMap m;
  if (!m.open(path)) return false;
  m.lock(true);
  bool r = m.h->used > 3;
  m.lock(false);
  return r;
}

bool shmRecvReady(const std::string& path) {
  if (shmCanRecv(path)) return true;
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool shmCanSend(const std::string& path) {
  std::lock_guard<std::mutex> plk(gShmLock);
  ShmMap m;
  if (!m.open(path)) return false;
  m.lock(true);
  bool r = m.h->capacity - m.h->used > 4;
  m.lock(false);
  return r;
}

std::string fifoChannelDir() {
  std::lock_guard<std::mutex> lk(gRegistryLock);
  if (!gFifoDir.empty() && gFifoDirOwner == ::getpid()) return gFifoDir;
  std::string tmpl = joinPath(tempDir(), "ombrix_chan_" + std::to_string(::getpid()) + "_XXXXXX");
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    std::fputs(("ombrix: Channel(): mkdtemp failed for " + tmpl + "\n").c_str(), stderr);
    return "";
  }
  gFifoDir = buf.data();
  gFifoDirOwner = ::getpid();
  if (gFifoDir.size() < sizeof gSigDir) {
    std::memcpy(gSigDir, gFifoDir.c_str(), gFifoDir.size() + 1);
    gSigDirOwner.store(gFifoDirOwner, std::memory_order_release);
  }
  installCleanup();
  return gFifoDir;
}

std::string dkFifoChannelNew() {
  std::string dir = fifoChannelDir();
  if (dir.empty()) return "";
  for (;;) {
    std::string path = joinPath(
        dir, "ombrix_chan_" + std::to_string(::getpid()) + "_" + std::to_string(gNextChanId++));
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) continue;
    if (::mkfifo(path.c_str(), 0600) != 0) {
      std::fputs(("ombrix: Channel(): mkfifo failed for " + path + "\n").c_str(), stderr);
      return "";
    }
    registerCreatedChannel(path);
    // The creator holds the FIFO open, so senders never wait for a reader
    // and no line is lost between receives.
    auto s = fifoState(path);
    std::lock_guard<std::mutex> lk(s->m);
    fifoOpenReader(*s, path);
    return path;
  }
}

namespace {

// What a FIFO holds: its bytes, and the whole lines a look ahead sees.
void fifoHeld(const std::string& path, uint64_t& lines, uint64_t& bytes) {
  lines = bytes = 0;
  auto s = fifoState(path);
  std::lock_guard<std::mutex> lk(s->m);
  if (s->fd < 0) return;
  int avail = 0;
  if (::ioctl(s->fd, FIONREAD, &avail) == 0) bytes = uint64_t(avail);
  thread_local std::string seen;
  if (fifoPeek(s->fd, seen) > 0) lines = uint64_t(std::count(seen.begin(), seen.end(), '\n'));
}

bool fifoHasReader(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno != ENXIO;
}

// Whether a process other than this one has the FIFO open to read. This
// process's own reading side is set aside for the question: a second
// descriptor keeps the FIFO's contents meanwhile, and the reading side is
// opened again through it (the path may have gone).
bool fifoOtherReader(const std::string& path) {
  auto s = fifoState(path);
  std::lock_guard<std::mutex> lk(s->m);
  if (s->fd < 0) return fifoHasReader(path);
  if (s->locked) return true;  // a line half taken: leave the reading side be
  int keep = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (keep < 0) return true;
  ::close(s->fd);
  bool other = fifoHasReader(path);
  std::string self = "/proc/self/fd/" + std::to_string(keep);
  s->fd = ::open(self.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (s->fd < 0) s->fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ::close(keep);
  return other;
}

}  // namespace

bool channelRecvStuck(const std::vector<std::string>& handles, ChannelStall& stall, uint64_t seen,
                      bool threads) {
  for (const std::string& h : handles) {
    bool shm = h.compare(0, 4, "shm:") == 0;
    std::string path = shm ? h.substr(4) : h;
    Senders who = sendersLeft(path);
    if (who == sdOutside || (shm ? shmOtherHolder(path) : fifoOtherReader(path))) return false;
    threads = threads || who == sdThreads;
  }
  return !threads || stall.stuck(seen);
}

bool channelRecvStuck(const std::string& handle, ChannelStall& stall, uint64_t seen) {
  return channelRecvStuck(std::vector<std::string>{handle}, stall, seen, false);
}

namespace {

// One line into the FIFO. Waiting, a send whose line does not fit waits for
// room; without, it gives false unless the whole line goes in now.
bool fifoWrite(const std::string& path, std::string_view line, bool wait) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  int fd;
  for (;;) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno != ENXIO && errno != EINTR) return false;
    if (!wait || !waitStep(1)) return false;  // no reader yet
  }
  std::string msg(line);
  msg.push_back('\n');
  if (!wait && msg.size() > PIPE_BUF) {
    // Longer writes are not atomic: only one that fits whole starts.
    int queued = 0, size = ::fcntl(fd, F_GETPIPE_SZ);
    if (size < 0 || ::ioctl(fd, FIONREAD, &queued) != 0 || size - queued < int(msg.size())) {
      ::close(fd);
      return false;
    }
  }
  if (msg.size() > PIPE_BUF) {
    // Senders of long lines take turns (a lock of their own, apart from
    // the readers'), so lines never interleave.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // A try-send does not wait its turn: another long line in flight means
    // no room now.
    int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
    int rc;
    while ((rc = ::fcntl(fd, cmd, &fl)) != 0 && errno == EINTR) {
    }
    if (rc != 0 && !wait) {
      ::close(fd);
      return false;
    }
  }
  const char* p = msg.data();
  size_t n = msg.size();
  bool ok = true;
  // As for a ring: the deadlock is asked about after a wait that saw no
  // room made.
  bool stalled = false;
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      noteChannelActivity();
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      if (!wait && n == msg.size()) {
        ok = false;
        break;
      }
      if (stalled && !othersMayReceive() && !fifoOtherReader(path)) {
        uint64_t lines, bytes;
        fifoHeld(path, lines, bytes);
        ::close(fd);
        sendDeadlock(path, lines, bytes);
      }
      if (coopModeActive()) {
        if (!coopWaitOnChannel(path)) {
          ok = false;
          break;
        }
        stalled = true;
        continue;
      }
      pollfd pf{fd, POLLOUT, 0};
      stalled = ::poll(&pf, 1, 100) == 0;
      hatchOrphanCheck();
      continue;
    }
    ok = false;
    break;
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool fifoSend(const std::string& path, std::string_view line) {
  return fifoWrite(path, line, true);
}

bool fifoTrySend(const std::string& path, std::string_view line) {
  return fifoWrite(path, line, false);
}

std::optional<std::string> fifoRecv(const std::string& path, int64_t timeoutMs) {
  auto s = fifoState(path);
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  bool gone = false;
  // As for a send: the deadlock is asked about only after a wait that saw
  // no line come.
  bool stalled = false;
  ChannelStall stall;
  uint64_t seen = 0;
  while (!gone) {
    if (stalled && timeoutMs < 0 && channelRecvStuck(path, stall, seen)) {
      recvDeadlock();
      return std::nullopt;
    }
    stalled = false;
    seen = channelActivity();
    {
      std::lock_guard<std::mutex> lk(s->m);
      if (!fifoOpenReader(*s, path)) return std::nullopt;
      bool turn = fifoLockReaders(*s);
      if (turn) {
        std::string line;
        bool got = fifoTakeLine(*s, line);
        fifoUnlockReaders(*s);
        if (got) return line;
      }
      if (fifoGone(*s, path)) {
        s->partial.clear();
        fifoUnlockReaders(*s);
        gone = true;
        break;
      }
      if (timeoutMs >= 0 && Clock::now() >= deadline) return std::nullopt;
      if (!coopModeActive()) {
        int64_t slice = turn ? 100 : 2;  // another reader is taking its line
        if (timeoutMs >= 0) {
          int64_t left =
              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                  .count();
          slice = std::max<int64_t>(0, std::min<int64_t>(slice, left));
        }
        if (turn) {
          pollfd p{s->fd, POLLIN, 0};
          stalled = ::poll(&p, 1, int(slice)) == 0;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        hatchOrphanCheck();
        continue;
      }
    }
    hatchOrphanCheck();
    if (!coopWaitOnChannel(path)) return std::nullopt;
  }
  // Closed and drained: this process's reading side goes too.
  fifoForget(path);
  return std::nullopt;
}

bool fifoCanRecv(const std::string& path) {
  auto s = fifoState(path);
  std::lock_guard<std::mutex> lk(s->m);
  if (!fifoOpenReader(*s, path)) return false;
  return fifoLineWaiting(*s);
}

bool fifoRecvReady(const std::string& path) {
  if (fifoCanRecv(path)) return true;
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A reader has it open and a line of up to a page would go in now.
bool fifoCanSend(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  pollfd p{fd, POLLOUT, 0};
  bool room = ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & POLLERR);
  ::close(fd);
  return room;
}

void fifoRelease(const std::string& path) {
  std::shared_ptr<FifoState> s;
  {
    std::lock_guard<std::mutex> lk(gFifoLock);
    auto it = gFifos.find(path);
    if (it == gFifos.end()) return;
    s = it->second;
  }
  {
    std::lock_guard<std::mutex> lk(s->m);
    int pending = 0;
    if (s->fd >= 0 &&
        (!s->partial.empty() || (::ioctl(s->fd, FIONREAD, &pending) == 0 && pending > 0)))
      return;  // its lines are still to be received
  }
  fifoForget(path);
}

void fifoForget(const std::string& path) {
  std::shared_ptr<FifoState> s;
  {
    std::lock_guard<std::mutex> lk(gFifoLock);
    auto it = gFifos.find(path);
    if (it == gFifos.end()) return;
    s = it->second;
    gFifos.erase(it);
  }
  std::lock_guard<std::mutex> lk(s->m);
  if (s->fd >= 0) ::close(s->fd);  // releases the readers' lock with it
  s->fd = -1;
  s->locked = false;
  s->partial.clear();
}

AwkValue dkNativePipeSafe(const AwkValue& dirV, const AwkValue& modeV) {
  capabilityRequire(capFs, "fs.write");
  auto trim = [](std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
  };
  std::string dir = trim(std::string(toStr(dirV).view()));
  if (dir.empty()) dir = tempDir();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string modeText = trim(std::string(toStr(modeV).view()));
  mode_t mode = 0600;
  if (!modeText.empty() && modeText.find_first_not_of("01234567") == std::string::npos &&
      modeText.size() < 12) {
    unsigned long m = std::stoul(modeText, nullptr, 8);
    if (m > 0) mode = mode_t(m & 0xffff);
  }
  static const char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t r[12];
    randomBytes(r, sizeof r);
    std::string suffix;
    for (uint8_t b : r) suffix.push_back(kAlnum[b % 62]);
    std::string path = joinPath(dir, "ombrix_fifo_" + std::to_string(::getpid()) + "_" + suffix);
    if (::mkfifo(path.c_str(), mode) == 0) {
      registerCreatedChannel(path);
      return newAwkValue(path);
    }
  }
  return newAwkValue("");
}

}  // namespace ombrix
