// Linux implementation of the platform layer: /proc/self/exe for the
// executable, the large stack (a mapping the calling thread switches to, or
// under the sanitizers a thread of that size).
#include "runtime/system/platform.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#if !defined(__x86_64__)
#include <ucontext.h>
#endif
#include <unistd.h>

#include <cstdint>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/system/stack_guard.hpp"

#if !defined(OMBRIX_BIG_FRAMES) && defined(__x86_64__)
// ombrixCallOnStack(top, fn, arg) calls fn(arg) with the stack pointer at
// `top` and comes back to the caller's stack. Its frame is found through
// %rbp, so unwinders and debuggers walk from the new stack into the
// caller's frames. A plain call and return: no signal-mask system calls and
// no libc context functions to bind at start, as swapcontext would need.
extern "C" __attribute__((visibility("hidden"))) void ombrixCallOnStack(void* top,
                                                                        void (*fn)(void*),
                                                                        void* arg);
asm(R"(
  .pushsection .text.ombrixCallOnStack, "ax", @progbits
  .p2align 4
  .globl ombrixCallOnStack
  .hidden ombrixCallOnStack
  .type ombrixCallOnStack, @function
ombrixCallOnStack:
  .cfi_startproc
  pushq %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  movq %rsp, %rbp
  .cfi_def_cfa_register %rbp
  movq %rdi, %rsp
  movq %rdx, %rdi
  callq *%rsi
  movq %rbp, %rsp
  popq %rbp
  .cfi_def_cfa %rsp, 8
  retq
  .cfi_endproc
  .size ombrixCallOnStack, .-ombrixCallOnStack
  .popsection
)");

#endif

namespace ombrix {

const char* hostOsName() noexcept { return "linux"; }

namespace {
std::atomic<bool> gChildStarted{false};
}  // namespace

void noteChildStarted() noexcept { gChildStarted.store(true, std::memory_order_relaxed); }
bool anyChildStarted() noexcept { return gChildStarted.load(std::memory_order_relaxed); }

const char* hostArchName() noexcept {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

// Asked once: the running file does not change, and a start asks several
// times (the cache keys, the runtime archive beside it, the name handed to
// a program it runs).
std::string executablePath() {
  static const std::string path = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::string() : std::string(buf, size_t(n));
  }();
  return path;
}

namespace {

// The main program is the first object the loader lists.
int noteOfMainProgram(struct dl_phdr_info* info, size_t, void* data) {
  auto* out = static_cast<std::string*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    const char* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* n = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const char* name = p + sizeof(ElfW(Nhdr));
      const char* desc = name + ((n->n_namesz + 3) & ~size_t(3));
      const char* next = desc + ((n->n_descsz + 3) & ~size_t(3));
      if (next > end) break;
      if (n->n_type == NT_GNU_BUILD_ID && n->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
          n->n_descsz >= 8) {
        static const char digits[] = "0123456789abcdef";
        for (size_t k = 0; k < n->n_descsz; ++k) {
          auto b = static_cast<unsigned char>(desc[k]);
          out->push_back(digits[b >> 4]);
          out->push_back(digits[b & 15]);
        }
        return 1;
      }
      p = next;
    }
  }
  return 1;
}

}  // namespace

std::string executableBuildId() {
  std::string id;
  dl_iterate_phdr(noteOfMainProgram, &id);
  return id;
}

std::string tempDirectory() {
  for (const char* name : {"TMPDIR", "TEMP", "TMP", "TEMPDIR"}) {
    const char* v = std::getenv(name);
    if (v != nullptr) return *v ? std::string(v) : std::string("/tmp");
  }
  return "/tmp";
}

namespace {

#ifdef OMBRIX_BIG_FRAMES

// The sanitizers follow a thread's own stack, not one switched to: the job
// runs on a thread of the asked size.
struct StackJob {
  int (*fn)(void*);
  void* arg;
  int result;
  sigset_t mask;  // the caller's signal mask, restored on the new thread
};

void* runStackJob(void* p) {
  auto* job = static_cast<StackJob*>(p);
  pthread_sigmask(SIG_SETMASK, &job->mask, nullptr);
  job->result = job->fn(job->arg);
  return nullptr;
}

#else

// Below the stack: a fault there is the overflow the guard reports, and no
// frame of the guard's reach jumps over it into another mapping.
constexpr size_t kStackGuardBytes = size_t(1) << 20;

struct SwitchJob {
  int (*fn)(void*);
  void* arg;
  int result;
};

void runSwitchJob(void* p) {
  auto* job = static_cast<SwitchJob*>(p);
  job->result = job->fn(job->arg);
}

#if defined(__x86_64__)

bool runSwitched(SwitchJob* job, char* low, size_t size) {
  const uintptr_t guarded = noteSwitchedStack(reinterpret_cast<uintptr_t>(low));
  ombrixCallOnStack(low + size, runSwitchJob, job);
  noteSwitchedStack(guarded);
  return true;
}

#else

// makecontext passes ints only: the job is handed over here.
thread_local SwitchJob* tSwitchJob = nullptr;

void runContextJob() { runSwitchJob(tSwitchJob); }

// Runs the job on its stack and comes back; false when the switch failed.
// Apart from the loop that finds the stack, as getcontext returns twice.
__attribute__((noinline)) bool runSwitched(SwitchJob* job, char* low, size_t size) {
  ucontext_t caller, ctx;
  if (getcontext(&ctx) != 0) return false;
  ctx.uc_stack.ss_sp = low;
  ctx.uc_stack.ss_size = size;
  ctx.uc_link = &caller;
  makecontext(&ctx, runContextJob, 0);
  SwitchJob* outer = tSwitchJob;
  tSwitchJob = job;
  const uintptr_t guarded = noteSwitchedStack(reinterpret_cast<uintptr_t>(low));
  const bool ran = swapcontext(&caller, &ctx) == 0;
  noteSwitchedStack(guarded);
  tSwitchJob = outer;
  return ran;
}

#endif

#endif

}  // namespace

namespace {
std::atomic<int> gLargeStackWaiters{0};
}  // namespace

int largeStackWaiters() noexcept { return gLargeStackWaiters.load(std::memory_order_relaxed); }

#ifdef OMBRIX_BIG_FRAMES

int runOnLargeStack(int (*fn)(void*), void* arg, size_t stackBytes) {
  StackJob job{fn, arg, 0, {}};
  // The waiting thread blocks every signal, so process-directed signals reach
  // the working thread and interrupt its blocking calls (sleep, reads) as the
  // program's signal rules expect.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &job.mask);
  for (size_t size = stackBytes; size >= (size_t(64) << 20); size /= 2) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    pthread_t th;
    bool started = pthread_attr_setstacksize(&attr, size) == 0 &&
                   pthread_create(&th, &attr, runStackJob, &job) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
      gLargeStackWaiters.fetch_add(1, std::memory_order_relaxed);
      pthread_join(th, nullptr);
      gLargeStackWaiters.fetch_sub(1, std::memory_order_relaxed);
      pthread_sigmask(SIG_SETMASK, &job.mask, nullptr);
      return job.result;
    }
  }
  pthread_sigmask(SIG_SETMASK, &job.mask, nullptr);
  return fn(arg);
}

#else

// The calling thread switches to a stack of its own mapping: no second
// thread to start, wait for and give its own allocator arena, and signals
// reach the program where they always would.
int runOnLargeStack(int (*fn)(void*), void* arg, size_t stackBytes) {
  for (size_t size = stackBytes; size >= (size_t(64) << 20); size /= 2) {
    const size_t total = size + kStackGuardBytes;
    void* area = ::mmap(nullptr, total, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (area == MAP_FAILED) continue;
    char* low = static_cast<char*>(area) + kStackGuardBytes;
    // The usable part mapped again over the reservation (as mprotect would
    // make it writable, with one libc function fewer to bind at start).
    if (::mmap(low, size, PROT_READ | PROT_WRITE,
               MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1,
               0) == MAP_FAILED) {
      ::munmap(area, total);
      continue;
    }
    SwitchJob job{fn, arg, 0};
    const bool ran = runSwitched(&job, low, size);
    ::munmap(area, total);
    if (ran) return job.result;
    break;
  }
  return fn(arg);
}

#endif

void* hostHeaderSymbol(const char* symbol) {
  static void* const self = ::dlopen(nullptr, RTLD_NOW);
  if (void* p = self ? ::dlsym(self, symbol) : nullptr) return p;
  static void* const libm = ::dlopen("libm.so.6", RTLD_NOW);
  return libm ? ::dlsym(libm, symbol) : nullptr;
}

}  // namespace ombrix
