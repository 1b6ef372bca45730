// Capability scopes: a per-thread stack of granted capability bits that the
// services reaching the environment, files, network, processes and raw
// descriptors consult before acting. No scope means everything is granted.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrix {

using CapabilitySet = uint32_t;

enum CapabilityBit : uint32_t {
  capEnv = 1,
  capFs = 2,
  capNet = 4,
  capProc = 8,
  capIo = 16,
};

using CapabilityScopes = std::vector<CapabilitySet>;

// Returns when the innermost scope grants `mask` (or no scope is active);
// otherwise writes "ombrix: capability denied: <name> (no granted
// capability)" on standard error and ends the process with status 2.
void capabilityRequire(uint32_t mask, const char* name);

// Enters a scope. A nested scope is the intersection of its grant with the
// scope it is entered from, so a callee never holds more than its caller.
void capabilityScopePush(CapabilitySet mask);
// Leaves the innermost scope; nothing when none is active.
void capabilityScopePop() noexcept;
// Moves the thread's whole stack out (the thread is left unrestricted) and
// back in, around coroutine switches.
CapabilityScopes capabilityScopesTake() noexcept;
void capabilityScopesRestore(CapabilityScopes scopes) noexcept;
// The innermost grant (every bit when no scope is active), for tests and
// diagnostics.
CapabilitySet capabilityEffective() noexcept;

}  // namespace ombrix

extern "C" {
void ombrix_cap_push(unsigned int mask);
void ombrix_cap_pop(void);
}
