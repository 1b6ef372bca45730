// The per-thread capability scope stack and its single check; the granted
// path is one thread-local load and a bit test.
#include "runtime/capability.hpp"

#include <string>
#include <utility>

#include "runtime/os_utils.hpp"

namespace ombrix {

namespace {
thread_local CapabilityScopes gCapabilityScopes;
}

void capabilityRequire(uint32_t mask, const char* name) {
  const CapabilityScopes& s = gCapabilityScopes;
  if (s.empty() || (s.back() & mask) != 0) return;
  std::string line = "ombrix: capability denied: ";
  line += name;
  line += " (no granted capability)\n";
  writeStderrOrThrow(line);
  ombrixExitProcess(2);
}

void capabilityScopePush(CapabilitySet mask) {
  CapabilityScopes& s = gCapabilityScopes;
  s.push_back(s.empty() ? mask : (mask & s.back()));
}

void capabilityScopePop() noexcept {
  if (!gCapabilityScopes.empty()) gCapabilityScopes.pop_back();
}

CapabilityScopes capabilityScopesTake() noexcept { return std::exchange(gCapabilityScopes, {}); }

void capabilityScopesRestore(CapabilityScopes scopes) noexcept {
  gCapabilityScopes = std::move(scopes);
}

CapabilitySet capabilityEffective() noexcept {
  return gCapabilityScopes.empty() ? ~CapabilitySet(0) : gCapabilityScopes.back();
}

}  // namespace ombrix

extern "C" void ombrix_cap_push(unsigned int mask) {
  try {
    ombrix::capabilityScopePush(mask);
  } catch (...) {
    // Out of memory: a missing scope would let the matching pop widen the
    // caller's grant, so the process stops instead.
    ombrix::writeStderrQuiet("ombrix: out of memory entering a capability scope\n");
    ombrix::ombrixExitProcess(2);
  }
}

extern "C" void ombrix_cap_pop(void) { ombrix::capabilityScopePop(); }
