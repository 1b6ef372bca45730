// Fixed-stack coroutines on ucontext. Each coroutine is one anonymous mapping:
// its record, an inaccessible guard page, then its stack. A switch carries the
// C++ exception state and the capability scope stack of the side switching
// away, and tells AddressSanitizer and ThreadSanitizer about the new stack.
#include "runtime/tasks/coro.hpp"

#include <sys/mman.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/system/capability.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/tasks/task_error.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRIX_ASAN_FIBERS 1
#endif
#if __has_feature(thread_sanitizer)
#define OMBRIX_TSAN_FIBERS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OMBRIX_ASAN_FIBERS 1
#endif
#if defined(__SANITIZE_THREAD__)
#define OMBRIX_TSAN_FIBERS 1
#endif

#ifdef OMBRIX_ASAN_FIBERS
#include <sanitizer/asan_interface.h>
#endif
#ifdef OMBRIX_TSAN_FIBERS
#include <sanitizer/tsan_interface.h>
#endif

namespace __cxxabiv1 {
struct __cxa_eh_globals;
extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept;
}  // namespace __cxxabiv1

namespace ombrix {

namespace {

// The layout both C++ runtimes give the per-thread exception globals.
struct EhGlobals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

EhGlobals* ehGlobals() noexcept {
  return reinterpret_cast<EhGlobals*>(__cxxabiv1::__cxa_get_globals());
}

}  // namespace

struct Coroutine {
  ucontext_t execContext;
  std::function<void()> fn;
  int64_t state = 0;  // 0 created, 1 running, 2 finished
  int64_t lastRun = 0;
  double sleepTime = 0;
  char* stackTop = nullptr;  // lowest usable address
  size_t stackSize = 0;
  size_t mapBytes = 0;
  CoroutineHandleRef reference;
  EhGlobals eh{nullptr, 0};
  CapabilityScopes scopes;
  void* asanFakeStack = nullptr;
  const void* asanStackLow = nullptr;
  size_t asanStackSize = 0;
  void* tsanFiber = nullptr;
  uintptr_t guardLow = 0;  // the stack-overflow guard's low end while it runs
  Coroutine* prev = nullptr;
  Coroutine* next = nullptr;
};

namespace {

struct Scheduler {
  Coroutine loop;
  Coroutine* head = nullptr;
  Coroutine* tail = nullptr;
  Coroutine* current = nullptr;
  bool inside = false;
};

thread_local Scheduler* tCtx = nullptr;

Scheduler& sched() {
  if (!tCtx) {
    tCtx = new Scheduler();
    tCtx->loop.state = 1;
  }
  return *tCtx;
}

size_t pageSize() noexcept {
  long p = sysconf(_SC_PAGESIZE);
  return p < 1 ? 4096 : size_t(p);
}

size_t roundUp(size_t n, size_t page) noexcept { return (n + page - 1) / page * page; }

int64_t envStackMiB(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return 0;
  std::string s(v);
  size_t a = s.find_first_not_of(" \t\r\n\v\f");
  if (a == std::string::npos) return 0;
  size_t b = s.find_last_not_of(" \t\r\n\v\f");
  s = s.substr(a, b - a + 1);
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    if (n > (int64_t(1) << 42)) return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 ? n : 0;
}

// Saves the switching side's state, swaps, and restores it when resumed.
void switchTo(Coroutine* from, Coroutine* to, bool fromFinished) {
  to->lastRun = coroTicks();
  EhGlobals* g = ehGlobals();
  from->eh = *g;
  from->scopes = capabilityScopesTake();
  from->guardLow = swapGuardedStackLow(to->guardLow);
#ifdef OMBRIX_TSAN_FIBERS
  __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
#ifdef OMBRIX_ASAN_FIBERS
  __sanitizer_start_switch_fiber(fromFinished ? nullptr : &from->asanFakeStack, to->asanStackLow,
                                 to->asanStackSize);
#else
  (void)fromFinished;
#endif
  swapcontext(&from->execContext, &to->execContext);
#ifdef OMBRIX_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(from->asanFakeStack, nullptr, nullptr);
#endif
  // Resumed: whoever switched back has put its own state away already.
  *g = from->eh;
  capabilityScopesRestore(std::move(from->scopes));
}

// An index, range or overflow error is a fault of the program, not a
// condition the scheduler can go on from: the process ends.
[[noreturn]] void endOnProgrammingError(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "Unhandled exception in coroutine: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

void coroEntry() {
  Scheduler& s = sched();
  Coroutine* c = s.current;
#ifdef OMBRIX_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &s.loop.asanStackLow, &s.loop.asanStackSize);
#endif
  *ehGlobals() = c->eh;
  capabilityScopesRestore(std::move(c->scopes));
  c->state = 1;
  try {
    c->fn();
  } catch (const std::out_of_range& e) {
    endOnProgrammingError(e.what());
  } catch (const std::range_error& e) {
    endOnProgrammingError(e.what());
  } catch (const std::overflow_error& e) {
    endOnProgrammingError(e.what());
  } catch (...) {
    std::fputs("Unhandled exception in coroutine.\n", stdout);
    std::fflush(stdout);
    std::fputs("No stack traceback available\n", stderr);
  }
  c->fn = nullptr;
  c->state = 2;
  c->sleepTime = 0;
  switchTo(c, &s.loop, true);
  std::fputs("unreachable: a finished coroutine was resumed\n", stderr);
  std::abort();
}

void unlinkCoro(Scheduler& s, Coroutine* c) {
  if (c->prev)
    c->prev->next = c->next;
  else
    s.head = c->next;
  if (c->next)
    c->next->prev = c->prev;
  else
    s.tail = c->prev;
}

void releaseCoro(Coroutine* c) {
#ifdef OMBRIX_TSAN_FIBERS
  if (c->tsanFiber) __tsan_destroy_fiber(c->tsanFiber);
#endif
  size_t bytes = c->mapBytes;
#ifdef OMBRIX_ASAN_FIBERS
  // Frames a finished coroutine never returned from leave their red zones
  // poisoned; a later mapping at the same address must not inherit them.
  __asan_unpoison_memory_region(c->stackTop, c->stackSize);
#endif
  c->~Coroutine();
  munmap(c, bytes);
}

}  // namespace

int64_t coopResolveStackSize(int64_t requestedMiB) {
  for (const char* name : {"DORRIK_COOP_STACK_MB", "OMBRIX_COOP_STACK_MB"})
    if (int64_t n = envStackMiB(name)) return n * 1048576;
  if (requestedMiB >= 1 && requestedMiB < (int64_t(1) << 43)) return requestedMiB * 1048576;
  return 8388608;
}

int64_t coroDefaultStackSize() {
  static const int64_t size = coopResolveStackSize(0);
  return size;
}

int64_t coroTicks() noexcept {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return int64_t(tv.tv_sec) * 1000000000 + int64_t(tv.tv_usec) * 1000;
}

bool coroInside() noexcept { return tCtx && tCtx->inside; }

CoroutineHandleRef coroSpawn(std::function<void()> body, int64_t stackBytes) {
  Scheduler& s = sched();
  size_t page = pageSize();
  size_t header = roundUp(sizeof(Coroutine), page);
  size_t stack = roundUp(size_t(stackBytes < 1 ? 1 : stackBytes), page);
  size_t total = header + page + stack;
  void* mem = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED)
    throw TaskError(std::string(std::strerror(errno)) + ": mmap failed for coroutine stack");
  char* base = static_cast<char*>(mem);
  if (mprotect(base + header, page, PROT_NONE) != 0) {
    int e = errno;
    munmap(mem, total);
    throw TaskError(std::string(std::strerror(e)) +
                    ": mprotect failed for coroutine stack guard page");
  }
  Coroutine* c = new (mem) Coroutine();
  c->mapBytes = total;
  c->stackTop = base + header + page;
  c->stackSize = stack;
  c->asanStackLow = c->stackTop;
  c->guardLow = reinterpret_cast<uintptr_t>(c->stackTop);
  c->asanStackSize = stack;
  getcontext(&c->execContext);
  c->execContext.uc_stack.ss_sp = c->stackTop;
  c->execContext.uc_stack.ss_size = stack;
  c->execContext.uc_link = &s.loop.execContext;
  makecontext(&c->execContext, coroEntry, 0);
#ifdef OMBRIX_TSAN_FIBERS
  c->tsanFiber = __tsan_create_fiber(0);
#endif
  c->fn = std::move(body);
  c->reference = std::make_shared<CoroutineHandle>();
  c->reference->coro = c;
  c->prev = s.tail;
  if (s.tail)
    s.tail->next = c;
  else
    s.head = c;
  s.tail = c;
  return c->reference;
}

void coroSuspend(double seconds) {
  Scheduler& s = sched();
  Coroutine* c = s.current;
  if (!c || !s.inside) return;
  c->sleepTime = seconds;
  s.inside = false;
  switchTo(c, &s.loop, false);
  s.inside = true;
}

void coroRunAll() {
  Scheduler& s = sched();
#ifdef OMBRIX_TSAN_FIBERS
  s.loop.tsanFiber = __tsan_get_current_fiber();
#endif
  Coroutine* cur = s.head;
  double minDelay = 0;
  while (cur) {
    Coroutine* c = cur;
    double remaining = c->sleepTime - double(coroTicks() - c->lastRun) / 1e9;
    if (remaining <= 0) {
      s.current = c;
      s.inside = true;
      switchTo(&s.loop, c, false);
      s.inside = false;
      s.current = nullptr;
    } else {
      minDelay = minDelay > 0 ? std::min(minDelay, remaining) : remaining;
    }
    if (c->state == 2) {
      Coroutine* nextNode = c->prev ? c->prev : c->next;
      c->reference->coro = nullptr;
      unlinkCoro(s, c);
      releaseCoro(c);
      cur = nextNode;
    } else if (!c->next) {
      cur = s.head;
      if (minDelay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(minDelay * 1000)));
    } else {
      cur = c->next;
    }
  }
}

}  // namespace ombrix
