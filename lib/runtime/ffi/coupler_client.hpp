// The client of the coupler server, which makes foreign calls in its own
// process: four shared-memory slots, each a request and a reply area, with
// fields separated by the byte 0x1F.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrix {

class AwkCouplerError : public std::runtime_error {
 public:
  explicit AwkCouplerError(const std::string& msg) : std::runtime_error(msg) {}
};

inline constexpr int kCplSlots = 4;
inline constexpr size_t kCplSlotSize = 8200;
inline constexpr size_t kCplAreaSize = 4096;
inline constexpr size_t kCplShmSize = kCplSlots * kCplSlotSize;
// How long a call waits for the server's reply before it gives its slot up.
inline constexpr int64_t kCplReplyTimeoutMs = 30000;

std::string cplShmName(const std::string& base);
std::string cplLockName(const std::string& base, int slot);
std::string cplReqName(const std::string& base, int slot);
std::string cplRespName(const std::string& base, int slot);

void cplEnsureInit();
// Sends fn and its argument texts; the result texts after the "R" field.
std::vector<std::string> couplerCall(const std::string& fn, const std::vector<std::string>& args,
                                     int64_t timeoutMs = kCplReplyTimeoutMs);

}  // namespace ombrix
