// The net token table shared by listeners, connections, reads, the reactor
// and the HTTP fast path. A token is a slot number in its low 24 bits and the
// slot's generation above them, so a number kept after its close never names
// a later socket that took the same slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ombrix {

// `connected`, `host`, `port` and `unixPath` are fixed before the entry is
// stored. `mu` guards reads and the read buffer, `wmu` writes, so one thread
// may write a connection while another waits to read it; close takes both.
// `fd`, `closed` and `readStatus` are atomic for the queries, which take no
// lock and so never wait behind a blocked read.
struct NetEntry {
  std::mutex mu;
  std::mutex wmu;
  bool connected = false;
  std::atomic<bool> closed{false};
  bool peerClosed = false;
  std::atomic<int> fd{-1};
  std::string host;
  int64_t port = 0;
  std::string unixPath;
  std::atomic<const char*> readStatus{""};
  std::string rbuf;
  size_t rpos = 0;

  bool open() const noexcept { return !closed.load() && fd.load() >= 0; }
  bool pendingIn() const noexcept { return rpos < rbuf.size(); }
  // Buffered input, or false when a read holds the buffer right now.
  bool pendingInNow() {
    std::unique_lock<std::mutex> g(mu, std::try_to_lock);
    return g.owns_lock() && pendingIn();
  }
};

using NetEntryRef = std::shared_ptr<NetEntry>;

inline constexpr unsigned kNetSlotBits = 24;
inline constexpr int64_t kNetSlotMask = (int64_t(1) << kNetSlotBits) - 1;

// The live entry of a token, or null.
NetEntryRef netLookup(int64_t token);
// Stores a new entry and returns its token, or 0 when no slot is left.
int64_t netStore(NetEntryRef entry);
// Removes a live token's entry from the table and returns it (null when the
// token is not live); its slot's next token gets a new generation.
NetEntryRef netRelease(int64_t token);
// The live entry whose socket is fd, or null.
NetEntryRef netFindByFd(int fd);
// Registers the exit clean-up once per process.
void netInstallExitCleanup();

// The monotonic clock in milliseconds.
int64_t monoMs() noexcept;
// The status text of a failed receive or poll.
const char* readErrStatus(int err) noexcept;
// A time-out that must fit poll's 32-bit argument, else a range error.
int pollTimeout(int64_t ms);

struct BindTarget {
  bool isIpv6 = false;
  std::string host;
  int64_t port = 0;
  bool dualStack = false;
};
BindTarget parseBindTarget(std::string_view target, int64_t defaultPort);
bool isIpv6Address(const std::string& text);

// The numeric address text and port of a socket address.
bool sockAddrText(const void* sa, std::string& host, int64_t& port);

}  // namespace ombrix
