// The process-wide net token table with its lock, the exit clean-up, and the
// helpers every network module shares: the monotonic clock, read statuses,
// bind-target parsing and address texts.
#include "runtime/net/net_table.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace ombrix {

namespace {

// gen belongs to the slot, not to the entry, and survives the entry's release; that is how an old
// token is told from a new one in the same slot.
struct NetSlot {
  NetEntryRef entry;
  uint32_t gen = 0;
};

// A slot whose generation reaches this is retired instead of reused.
constexpr uint32_t kMaxGen = (uint32_t(1) << 28) - 1;

// mu guards all fields. Slot 0 is never given out, so no token is 0 and netStore can use 0 for
// failure.
struct NetTable {
  std::mutex mu;
  std::vector<NetSlot> slots;
  std::vector<uint32_t> freeSlots;
  bool exitInstalled = false;
};

NetTable& table() {
  static NetTable* t = new NetTable();  // outlives the exit procedure
  return *t;
}

// Slot 5 in generation 2 gives 2 * 16777216 + 5 = 33554437. With 28 bits of generation above 24 of
// slot, a token stays below 2^52, which a double holds exactly.
int64_t tokenOf(uint32_t slot, uint32_t gen) { return (int64_t(gen) << kNetSlotBits) | slot; }

// Handles only entries still in the table; whoever took one out with netRelease owns its clean-up.
// A Unix path is unlinked only for an entry that is not connected.
void netExitCleanup() {
  NetTable& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  for (size_t i = 1; i < t.slots.size(); ++i) {
    NetEntry* e = t.slots[i].entry.get();
    if (!e) continue;
    if (!e->closed && e->fd >= 0) ::close(e->fd);
    e->fd = -1;
    e->closed = true;
    if (!e->unixPath.empty() && !e->connected) ::unlink(e->unixPath.c_str());
  }
}

}  // namespace

NetEntryRef netLookup(int64_t token) {
  if (token < 1) return nullptr;
  // Undoes tokenOf: 33554437 splits into slot 5 and generation 2, and is refused once the slot has
  // moved on to generation 3.
  uint32_t slot = uint32_t(token & kNetSlotMask);
  int64_t gen = token >> kNetSlotBits;
  NetTable& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  if (slot == 0 || slot >= t.slots.size()) return nullptr;
  const NetSlot& s = t.slots[slot];
  if (!s.entry || int64_t(s.gen) != gen) return nullptr;
  return s.entry;
}

// NetEntry does not close its descriptor when destroyed, so on a result of 0 the caller still has
// to close it.
int64_t netStore(NetEntryRef entry) {
  NetTable& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  if (t.slots.empty()) t.slots.resize(1);
  uint32_t slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    // The highest slot is 16777215, the largest number that fits the token's low 24 bits.
    if (t.slots.size() > size_t(kNetSlotMask)) return 0;
    slot = uint32_t(t.slots.size());
    t.slots.emplace_back();
  }
  t.slots[slot].entry = std::move(entry);
  return tokenOf(slot, t.slots[slot].gen);
}

// Hands the table's reference to the caller and closes nothing. Other threads may still hold the
// entry from an earlier lookup.
NetEntryRef netRelease(int64_t token) {
  if (token < 1) return nullptr;
  uint32_t slot = uint32_t(token & kNetSlotMask);
  int64_t gen = token >> kNetSlotBits;
  NetTable& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  if (slot == 0 || slot >= t.slots.size()) return nullptr;
  NetSlot& s = t.slots[slot];
  if (!s.entry || int64_t(s.gen) != gen) return nullptr;
  NetEntryRef e = std::move(s.entry);
  s.entry.reset();
  // The generation rises before the slot is offered again, so the released token can never match
  // the next entry. A slot at the limit is not put on the free list and stays empty for good.
  if (s.gen < kMaxGen) {
    ++s.gen;
    t.freeSlots.push_back(slot);
  }
  return e;
}

NetEntryRef netFindByFd(int fd) {
  NetTable& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  // A linear scan under the table lock, so its cost grows with the highest slot ever used.
  for (size_t i = 1; i < t.slots.size(); ++i)
    if (t.slots[i].entry && t.slots[i].entry->fd == fd) return t.slots[i].entry;
  return nullptr;
}

void netInstallExitCleanup() {
  NetTable& t = table();
  std::lock_guard<std::mutex> g(t.mu);
  // The flag is tested and set under the lock, so two threads cannot both register the handler.
  if (t.exitInstalled) return;
  t.exitInstalled = true;
  std::atexit(netExitCleanup);
}

// Only differences between two results mean anything, as the clock's start is arbitrary. 12 s and
// 345678901 ns give 12345. A failing clock gives 0.
int64_t monoMs() noexcept {
  struct timespec ts;
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The results are string literals, so the pointers stay valid for the whole run and can be kept in
// NetEntry's atomic readStatus.
const char* readErrStatus(int err) noexcept {
  switch (err) {
    case EAGAIN:
      return "TIMEOUT";
    case EPIPE:
    case ENETDOWN:
    case ECONNABORTED:
    case ECONNRESET:
    case ETIMEDOUT:
    case EHOSTUNREACH:
      return "RESET";
    case EBADF:
    case EINVAL:
    case ENOTSOCK:
    case ENOTCONN:
      return "CLOSED";
    default:
      return "ERROR";
  }
}

int pollTimeout(int64_t ms) {
  // Throwing avoids a silent cut: 4294967296 cast to a 32-bit int would become 0, no wait at all.
  // Negative values pass, and poll takes them as no limit.
  if (ms > INT32_MAX || ms < INT32_MIN) throw std::range_error("ombrix: time-out out of range");
  return int(ms);
}

bool isIpv6Address(const std::string& text) {
  struct in6_addr a;
  return ::inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view strip(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A decimal port in 0..65535, or -1.
int64_t parsePort(std::string_view s) {
  // Six characters at most keep the sum small, so it cannot overflow; "000080" still gives 80,
  // while "70000" fails the range test at the end.
  if (s.empty() || s.size() > 6) return -1;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 65535 ? v : -1;
}

}  // namespace

// Recognises IPv6 targets only: a bracketed address, the dual-stack words or a bare address.
// Everything else returns isIpv6 false with the target exactly as given, for the caller to
// resolve.
BindTarget parseBindTarget(std::string_view target, int64_t defaultPort) {
  std::string_view s = strip(target);
  bool allowDual = true;
  if (endsWith(s, ";v6only") || endsWith(s, ";ipv6only")) {
    s = strip(s.substr(0, s.rfind(';')));
    allowDual = false;
  }
  if (s.size() >= 3 && s[0] == '[') {
    size_t i = s.find(']');
    if (i != std::string_view::npos && i > 1) {
      std::string inner(s.substr(1, i - 1));
      int64_t port = defaultPort;
      if (i + 1 < s.size() && s[i + 1] == ':') {
        int64_t p = parsePort(s.substr(i + 2));
        // A port in the text counts only when the caller gave none: "[::1]:8080" yields 8080 with
        // a default of 0 but 9000 with a default of 9000. A malformed port is ignored.
        if (p >= 0 && defaultPort == 0) port = p;
      }
      // Only the wildcard address can also serve IPv4, so any other address is never dual-stack.
      // Brackets around something else fall through to the tests below.
      if (isIpv6Address(inner)) return {true, inner, port, allowDual && inner == "::"};
    }
  }
  if (s.size() >= 3 && (s == "dualstack" || s == "dual-stack"))
    return {true, "::", defaultPort, true};
  std::string whole(s);
  // Without brackets no port is split off: "::1:80" is read as an address as a whole.
  if (isIpv6Address(whole)) return {true, whole, defaultPort, allowDual && whole == "::"};
  return {false, std::string(target), defaultPort, false};
}

// A Unix socket succeeds with an empty host and port 0, so callers that need an internet address
// must check the family. An unknown family returns false and leaves the outputs alone.
bool sockAddrText(const void* p, std::string& host, int64_t& port) {
  const struct sockaddr* sa = static_cast<const struct sockaddr*>(p);
  char buf[INET6_ADDRSTRLEN];
  if (sa->sa_family == AF_INET) {
    const auto* in4 = static_cast<const struct sockaddr_in*>(p);
    if (!::inet_ntop(AF_INET, &in4->sin_addr, buf, sizeof buf)) return false;
    host = buf;
    port = ntohs(in4->sin_port);
    return true;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = static_cast<const struct sockaddr_in6*>(p);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf)) return false;
    host = buf;
    port = ntohs(in6->sin6_port);
    return true;
  }
  if (sa->sa_family == AF_UNIX) {
    host.clear();
    port = 0;
    return true;
  }
  return false;
}

}  // namespace ombrix
