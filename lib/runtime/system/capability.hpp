// Capability scopes: a per-thread stack of granted capability bits that the
// services reaching the environment, files, network, processes and raw
// descriptors consult before acting. No scope means everything is granted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// A grant narrowed by the values written with it (`env = "HOME"`,
// `fs = "/data"`). The low half of a set holds the capability bits; the high
// half, when not zero, names a registered narrowing, so a scope stays one
// 32-bit word and compiled code pushes it unchanged.
inline constexpr uint32_t capBitsMask = 0xFFFFu;
inline constexpr unsigned capNarrowingShift = 16;

struct CapabilityNarrowing {
  // Only these environment variables may be set or removed.
  bool envNarrowed = false;
  std::vector<std::string> envNames;
  // File-system and raw-descriptor paths must lie inside one of these.
  bool dirsNarrowed = false;
  std::vector<std::string> dirs;
};

// `bits` carrying `narrowing`: relative directories are taken from the
// current directory and links in them resolved now. Narrowings written
// alike that resolve alike share one registration; nothing narrowed gives
// `bits` unchanged. Throws
// std::length_error when no more narrowings can be registered.
CapabilitySet capabilityNarrow(CapabilitySet bits, const CapabilityNarrowing& narrowing);
// The narrowing registered as `id` as capabilityNarrow was given it
// (directories unresolved); false for an id never registered so, such as a
// meet of two scopes. Program images store it and narrow it again on load.
bool capabilityNarrowingWritten(uint32_t id, CapabilityNarrowing& out);

// Returns when the innermost scope grants `mask` (or no scope is active);
// otherwise writes "ombrix: capability denied: <name> (no granted
// capability)" on standard error and ends the process with status 2.
void capabilityRequire(uint32_t mask, const char* name);
// capabilityRequire(capEnv, "env"), then the innermost scope's variable
// names when it narrows them; a refusal ends the process the same way.
void capabilityRequireEnvName(std::string_view variable);
// capabilityRequire(mask, name), then the innermost scope's directories when
// it narrows them: `path` (relative to the current directory, links
// resolved) must lie inside one of them.
void capabilityRequirePath(uint32_t mask, const char* name, std::string_view path);

// Enters a scope. A nested scope is the intersection of its grant with the
// scope it is entered from (bits and narrowings alike), so a callee never
// holds more than its caller.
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
// capabilityNarrow(0, narrowing) for a compiled program's start: the
// narrowing's id in the high half, to be or-ed with the grant's bits.
unsigned int ombrix_cap_narrowing(int envNarrowed, const char* const* envNames, int nenv,
                                  int dirsNarrowed, const char* const* dirs, int ndirs);
}
