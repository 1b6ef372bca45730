// The trace-probe switch the C and Nim back ends and the build driver share.
#include "codegen/common/trace_switch.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ombrix {

namespace {
std::atomic<bool> gTracedBuild{false};
}  // namespace

void setTracedBuild(bool on) { gTracedBuild.store(on, std::memory_order_relaxed); }
bool tracedBuild() { return gTracedBuild.load(std::memory_order_relaxed); }

bool traceProbesWanted() {
  if (tracedBuild()) return true;
  for (const char* name : {"OMBRIX_TRACE", "DORRIK_TRACE"}) {
    const char* v = std::getenv(name);
    if (v && std::strcmp(v, "1") == 0) return true;
  }
  return false;
}

}  // namespace ombrix
