// The client of the sandbox host, the companion process that runs the
// functions of a sandboxed module: it is started per handle and spoken to
// through one shared-memory region (a request and a reply area) and three
// named semaphores; arguments and results travel as JSON text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// An I/O failure of the sandbox: no host, a host that does not answer, an
// unknown handle, a malformed or failed reply (catchable).
class SandboxError : public std::runtime_error {
 public:
  explicit SandboxError(const std::string& msg) : std::runtime_error(msg) {}
};

inline constexpr size_t kSbAreaSize = 65536;
inline constexpr size_t kSbShmSize = 131080;
// How long a call waits for the lock and for the host's reply.
inline constexpr int64_t kSbCallTimeoutMs = 30000;

// The host program: DORRIK_/OMBRIX_SANDBOX_HOST, else sandbox_host beside
// the running executable.
std::string sbHostBinary();
AwkValue dkSandboxSpawn(const std::string& name, const std::string& spec);
AwkValue dkSandboxCall(const AwkValue& handle, const AwkValue& fn,
                       const std::vector<AwkValue>& args, int64_t timeoutMs = kSbCallTimeoutMs);

}  // namespace ombrix
