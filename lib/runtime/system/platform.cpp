// Linux implementation of the platform layer: /proc/self/exe for the
// executable, pthread attributes for the large-stack thread.
#include "runtime/system/platform.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace ombrix {

const char* hostOsName() noexcept { return "linux"; }

const char* hostArchName() noexcept {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

std::string tempDirectory() {
  for (const char* name : {"TMPDIR", "TEMP", "TMP", "TEMPDIR"}) {
    const char* v = std::getenv(name);
    if (v != nullptr) return *v ? std::string(v) : std::string("/tmp");
  }
  return "/tmp";
}

namespace {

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

}  // namespace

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
      pthread_join(th, nullptr);
      pthread_sigmask(SIG_SETMASK, &job.mask, nullptr);
      return job.result;
    }
  }
  pthread_sigmask(SIG_SETMASK, &job.mask, nullptr);
  return fn(arg);
}

}  // namespace ombrix
