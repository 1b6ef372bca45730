// Reactors: a locked table of reactor slots, each with its interest table.
// The "kqueue" back end keeps the kernel registration in an epoll set keyed
// by net token; "poll" rebuilds a pollfd list at every wait. A wait runs
// without the reactor's lock, so other threads may change interest meanwhile.
#include "runtime/net/net_reactor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/net/net_args.hpp"
#include "runtime/net/net_table.hpp"

namespace ombrix {

namespace {

// One token's registration. fd is the descriptor the interest was made with, so a wait can tell
// when the token no longer has it; -1 marks a registration that reactorForgetToken has already
// taken out of the epoll set. mask holds 1 for reading and 2 for writing, so 3 asks for both.
struct ReactorInterest {
  int fd = -1;
  int mask = 0;
};

// mu guards every field here. Callers hold an entry through a shared_ptr, so one that was looked
// up before a close stays valid memory afterwards; that is why they test used again once they have
// the lock.
struct ReactorEntry {
  std::mutex mu;
  bool used = false;
  std::string backend;
  int kq = -1;  // the epoll descriptor of the "kqueue" back end
  std::unordered_map<int64_t, ReactorInterest> interests;
};

using ReactorRef = std::shared_ptr<ReactorEntry>;

// Guards the vector only, not the entries in it. A reactor's number is its index, and index 0
// stays empty because 0 is the failure result of an open.
std::mutex gReactorsMu;
std::vector<ReactorRef> gReactors;

ReactorRef reactorOf(int64_t r) {
  std::lock_guard<std::mutex> g(gReactorsMu);
  if (r < 1 || r >= int64_t(gReactors.size()) || !gReactors[size_t(r)]) return nullptr;
  return gReactors[size_t(r)];
}

// Reads the atomics of the net entry without taking its lock, so this cannot wait behind a blocked
// read. A dead token and a closed entry both give -1.
int reactFdOf(int64_t token) {
  NetEntryRef e = netLookup(token);
  return e && e->open() ? e->fd.load() : -1;
}

bool reactPendingIn(int64_t token) {
  NetEntryRef e = netLookup(token);
  return e && e->pendingInNow();
}

uint32_t epollEvents(int mask) {
  return ((mask & 1) ? EPOLLIN : 0u) | ((mask & 2) ? EPOLLOUT : 0u);
}

// Moves one registration from oldMask to newMask, where 0 means not registered: 0 to 3 is an ADD,
// 3 to 1 a MOD, 1 to 0 a DEL. The "poll" back end has no epoll descriptor and succeeds without
// doing anything. Events come back carrying the token rather than the descriptor.
bool reactBackendCtl(ReactorEntry& r, int64_t token, int fd, int oldMask, int newMask) {
  if (r.kq < 0 || oldMask == newMask) return true;
  struct epoll_event ev;
  std::memset(&ev, 0, sizeof ev);
  ev.events = epollEvents(newMask);
  ev.data.u64 = uint64_t(token);
  int op = oldMask == 0 ? EPOLL_CTL_ADD : newMask == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
  return ::epoll_ctl(r.kq, op, fd, &ev) == 0;
}

// Bits of one descriptor's returned events, by the registered mask.
int bitsOfEpoll(uint32_t ev, int mask) {
  // A hang-up under mask 1 gives 1, under mask 2 gives 6, and under mask 3 gives 7.
  int bits = 0;
  if (ev & EPOLLIN) bits |= 1;
  if (ev & EPOLLOUT) bits |= 2;
  if (ev & EPOLLERR) bits |= 4;
  if (ev & EPOLLHUP) {
    // The end shows as readable to a reader; a writer learns it as an error.
    if (mask & 1) bits |= 1;
    if (mask & 2) bits |= 6;
  }
  // Bit 4, the error, passes even though nobody can ask for it; bits 1 and 2 pass only when the
  // mask holds them.
  return bits & (mask | 4);
}

// Here a hang-up or an invalid descriptor counts as an error whatever the mask: POLLIN with
// POLLHUP under mask 1 gives 5.
int bitsOfPoll(short ev, int mask) {
  int bits = 0;
  if (ev & POLLIN) bits |= 1;
  if (ev & POLLOUT) bits |= 2;
  if (ev & (POLLERR | POLLHUP | POLLNVAL)) bits |= 4;
  return bits & (mask | 4);
}

}  // namespace

void reactorForgetToken(int64_t token, int fd) {
  if (fd < 0) return;
  // The references are copied first, so the table lock is not held while waiting for the lock of
  // each reactor.
  std::vector<ReactorRef> all;
  {
    std::lock_guard<std::mutex> g(gReactorsMu);
    for (const ReactorRef& r : gReactors)
      if (r) all.push_back(r);
  }
  for (const ReactorRef& r : all) {
    std::lock_guard<std::mutex> g(r->mu);
    auto it = r->interests.find(token);
    // An interest made with another descriptor is left alone. The "poll" back end has no kernel
    // state to drop, and its next wait finds the closed token by itself.
    if (it == r->interests.end() || it->second.fd != fd || r->kq < 0) continue;
    ::epoll_ctl(r->kq, EPOLL_CTL_DEL, fd, nullptr);
    // The interest stays: the next wait reports the token as gone (8).
    it->second.fd = -1;
  }
}

AwkValue dkNativeReactorOpen(const AwkValue& backendv) {
  requireNet();
  std::string b(toStr(backendv).view());
  // The environment is consulted only for an empty name or "auto", and there only the exact value
  // "poll" changes the choice. A backend named by the caller wins.
  if (b.empty() || b == "auto") {
    const char* env = std::getenv("DORRIK_REACTOR_BACKEND");
    b = (env && std::strcmp(env, "poll") == 0) ? "poll" : "kqueue";
  }
  if (b != "kqueue" && b != "poll") return netNum(0);
  auto r = std::make_shared<ReactorEntry>();
  r->used = true;
  r->backend = b;
  if (b == "kqueue") {
    r->kq = ::epoll_create1(EPOLL_CLOEXEC);
    if (r->kq < 0) return netNum(0);
  }
  r->interests.reserve(32);
  std::lock_guard<std::mutex> g(gReactorsMu);
  if (gReactors.empty()) gReactors.resize(1);
  // The lowest free number is given out first, so numbers of closed reactors are used again.
  for (size_t i = 1; i < gReactors.size(); ++i) {
    if (!gReactors[i]) {
      gReactors[i] = std::move(r);
      return netNum(double(i));
    }
  }
  gReactors.push_back(std::move(r));
  return netNum(double(gReactors.size() - 1));
}

// Operation 1 adds, 2 changes and 3 removes an interest. Results: 0 done, -1 no such reactor, -2
// token not open, -3 already registered, -4 not registered, -5 bad operation or events, -6 refused
// by epoll. Events are not checked for a removal.
AwkValue dkNativeReactorCtl(const AwkValue& reactorv, const AwkValue& opv, const AwkValue& tokenv,
                            const AwkValue& eventsv) {
  requireNet();
  ReactorRef rp = reactorOf(netInt(reactorv));
  if (!rp) return netNum(-1);
  int64_t op = netInt(opv), token = netInt(tokenv), events = netInt(eventsv);
  if (op < 1 || op > 3) return netNum(-5);
  if (op != 3 && (events < 1 || events > 3)) return netNum(-5);
  int fd = reactFdOf(token);
  ReactorEntry& r = *rp;
  std::lock_guard<std::mutex> g(r.mu);
  if (!r.used) return netNum(-1);
  auto it = r.interests.find(token);
  // An interest whose token has closed or changed its descriptor is dropped before the operation
  // is judged, so an add can succeed afresh and a change gives -4. A removal with a live token
  // skips this and takes the old record out below.
  if (it != r.interests.end() && (fd < 0 || (op != 3 && fd != it->second.fd))) {
    reactBackendCtl(r, token, it->second.fd, it->second.mask, 0);
    r.interests.erase(it);
    it = r.interests.end();
  }
  if (op == 3) {
    if (it == r.interests.end()) return netNum(fd < 0 ? -2 : -4);
    ReactorInterest old = it->second;
    r.interests.erase(it);
    reactBackendCtl(r, token, old.fd, old.mask, 0);
    return netNum(0);
  }
  if (fd < 0) return netNum(-2);
  int mask = int(events);
  if (op == 1) {
    if (it != r.interests.end()) return netNum(-3);
    if (!reactBackendCtl(r, token, fd, 0, mask)) return netNum(-6);
    r.interests[token] = {fd, mask};
    return netNum(0);
  }
  if (it == r.interests.end()) return netNum(-4);
  // The stored mask changes only after the kernel has accepted the new one, so the two stay in
  // step when this fails.
  if (!reactBackendCtl(r, token, it->second.fd, it->second.mask, mask)) return netNum(-6);
  it->second.mask = mask;
  return netNum(0);
}

// Returns "token:bits" pairs joined by commas, in ascending token order because ready is a
// std::map; "5:1,9:8" means that 5 is readable and 9 is gone. The work has three parts: collect
// what is known under the lock, wait without it, then match the events to the interests under it
// again. An empty text means that nothing is ready.
AwkValue dkNativeReactorWait(const AwkValue& reactorv, const AwkValue& timeoutv) {
  requireNet();
  ReactorRef rp = reactorOf(netInt(reactorv));
  if (!rp) return newAwkValue("");
  int64_t t = netInt(timeoutv);
  int64_t timeout = t < 0 ? -1 : t;
  ReactorEntry& r = *rp;
  std::map<int64_t, int> ready;
  std::vector<struct pollfd> pfds;
  std::vector<int64_t> pollTokens;
  size_t interestCount;
  int kq;
  bool isPoll;
  {
    std::lock_guard<std::mutex> g(r.mu);
    if (!r.used) return newAwkValue("");
    std::vector<int64_t> stale;
    // Bytes already read into an entry's buffer no longer make the socket readable for the kernel,
    // so they are reported from here. Stale tokens are only collected, since erasing would
    // invalidate the running iteration.
    for (auto& [token, in] : r.interests) {
      int fd = reactFdOf(token);
      if (fd < 0 || fd != in.fd)
        stale.push_back(token);
      else if ((in.mask & 1) && reactPendingIn(token))
        ready[token] = 1;
    }
    for (int64_t token : stale) {
      auto it = r.interests.find(token);
      // The result is ignored: the descriptor may already be closed or out of the set.
      reactBackendCtl(r, token, it->second.fd, it->second.mask, 0);
      r.interests.erase(it);
      ready[token] = 8;
    }
    interestCount = r.interests.size();
    // An endless wait with no interest at all returns at once instead of blocking.
    if (interestCount == 0 && ready.empty() && timeout == -1) return newAwkValue("");
    // With something to report already, the kernel is still asked once, without waiting, so its
    // events join the same result.
    if (!ready.empty()) timeout = 0;
    isPoll = r.kq < 0;
    kq = r.kq;
    if (isPoll) {
      for (auto& [token, in] : r.interests) {
        short ev = short(((in.mask & 1) ? POLLIN : 0) | ((in.mask & 2) ? POLLOUT : 0));
        pfds.push_back({in.fd, ev, 0});
        pollTokens.push_back(token);
      }
    }
  }
  int wait = timeout < 0 ? -1 : pollTimeout(timeout);
  std::vector<std::pair<int64_t, uint32_t>> got;
  if (isPoll) {
    // With no descriptors, poll simply sleeps for the time-out.
    if (!pfds.empty() || wait != 0) {
      int n = ::poll(pfds.data(), pfds.size(), wait);
      for (size_t i = 0; n > 0 && i < pfds.size(); ++i)
        if (pfds[i].revents) got.push_back({pollTokens[i], uint32_t(pfds[i].revents)});
    }
  } else {
    // The bound keeps twice the count within int: 2 * (2^30 - 1) is 2^31 - 2. The size is at least
    // 2 because epoll_wait refuses a zero count.
    if (interestCount >= (size_t(1) << 30)) throw std::range_error("ombrix: too many interests");
    std::vector<struct epoll_event> evs(2 * std::max<size_t>(interestCount, 1));
    int n = ::epoll_wait(kq, evs.data(), int(evs.size()), wait);
    for (int i = 0; i < n; ++i) {
      uint64_t token = evs[size_t(i)].data.u64;
      uint32_t ev = evs[size_t(i)].events;
      got.push_back({int64_t(token), ev});
    }
  }
  {
    std::lock_guard<std::mutex> g(r.mu);
    // Interest may have changed during the wait: tokens removed meanwhile are skipped, and the
    // mask in force now filters the bits.
    for (auto& [token, ev] : got) {
      auto it = r.interests.find(token);
      if (it == r.interests.end()) continue;
      int bits = isPoll ? bitsOfPoll(short(ev), it->second.mask) : bitsOfEpoll(ev, it->second.mask);
      if (bits) ready[token] |= bits;
    }
  }
  std::string out;
  for (auto& [token, bits] : ready) {
    if (!out.empty()) out += ',';
    out += std::to_string(token);
    out += ':';
    out += std::to_string(bits);
  }
  return newAwkValue(std::string_view(out));
}

AwkValue dkNativeReactorClose(const AwkValue& reactorv) {
  requireNet();
  int64_t id = netInt(reactorv);
  ReactorRef r;
  {
    std::lock_guard<std::mutex> g(gReactorsMu);
    if (id < 1 || id >= int64_t(gReactors.size()) || !gReactors[size_t(id)]) return netNum(0);
    // Emptying the slot stops new lookups. The entry's lock is taken only after the table lock is
    // released, so a busy reactor does not hold up the others.
    r = std::move(gReactors[size_t(id)]);
  }
  std::lock_guard<std::mutex> g(r->mu);
  if (r->kq >= 0) ::close(r->kq);
  r->kq = -1;
  r->used = false;
  r->interests.clear();
  return netNum(1);
}

AwkValue dkNativeReactorBackend(const AwkValue& reactorv) {
  requireNet();
  ReactorRef r = reactorOf(netInt(reactorv));
  if (!r) return newAwkValue("");
  std::lock_guard<std::mutex> g(r->mu);
  return newAwkValue(r->used ? std::string_view(r->backend) : std::string_view());
}

}  // namespace ombrix
