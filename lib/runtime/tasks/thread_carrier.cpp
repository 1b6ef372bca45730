// The thread carrier's slots and rendezvous queues. Every queue change ends
// with a broadcast on the one condition variable; every blocked operation
// re-checks after each wake-up. A hand-off reports delivery truthfully: a
// push answers true only when its item was taken, and an item it reports as
// refused is withdrawn, so it is never delivered later. A slot is free again
// once its thread has ended and its hatcher is done with it (result taken or
// handle closed), whichever comes last, so only live workers count against
// the limit.
#include "runtime/tasks/thread_carrier.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/system/platform.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/slot_table.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/text/io.hpp"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMBRIX_CARRIER_TSAN 1
#endif
#endif
#ifndef OMBRIX_CARRIER_TSAN
#define OMBRIX_CARRIER_TSAN 0
#endif

namespace ombrix {

thread_local constinit int tWorkerSlot1 __attribute__((tls_model("initial-exec"))) = 0;

namespace {

struct Queue {
  int64_t order = 0;
  std::string item;
  bool hasItem = false;
  bool sending = false;
  bool receiving = false;
  bool closed = false;
  bool abandoned = false;
  bool committed = false;  // offered by a try-send that already answered true
  bool last = false;       // the offered item is the worker's last message
  uint64_t taken = 0;      // hand-offs completed
};

struct Slot {
  bool used = false;
  bool started = false;
  bool finished = false;
  bool joined = false;
  bool resultTaken = false;
  bool closedByHatcher = false;
  bool isFn = false;
  bool failed = false;
  // The failure came from a handle the hatcher gave the worker that the
  // worker cannot use: the hatcher's own mistake, raised by its Close too.
  bool failureOwed = false;
  int64_t exitCode = 0;
  uint64_t gen = 0;
  std::string failure;
  Queue inQ, outQ;
  pthread_t thread{};
  ThreadEntry entry = nullptr;
};

std::mutex gLock;
// Never destroyed: a worker still waiting when the process exits finds it
// whole, and exit has no pthread_cond_destroy to bind and call.
union CondStore {
  std::condition_variable cv;
  CondStore() : cv() {}
  ~CondStore() {}
} gCondStore;
std::condition_variable& gCond = gCondStore.cv;
SlotTable<Slot, kMaxThreadWorkers> gSlots;
int gNextSlot = 0;
// Whether a slot was ever taken: a run that started no worker shuts down
// without taking the lock (whose first use binds two functions at exit).
std::atomic<bool> gAnySlotTaken{false};
std::vector<int> gFreeSlots;
int64_t gAbandoned = 0;
using Lock = std::unique_lock<std::mutex>;

bool pending(const Queue& q) { return q.hasItem && q.receiving; }

// The smallest order with a pending hand-off; the caller holds the lock.
int64_t turnMinimum() {
  int64_t best = INT64_MAX;
  for (int s = 0; s < gNextSlot; ++s) {
    if (pending(gSlots[s].inQ) && gSlots[s].inQ.order < best) best = gSlots[s].inQ.order;
    if (pending(gSlots[s].outQ) && gSlots[s].outQ.order < best) best = gSlots[s].outQ.order;
  }
  return best;
}

void initQueue(Queue& q, int64_t order) {
  q = Queue();
  q.order = order;
}

// A thread blocked in a hand-off, in a join, or in a receive from channels
// of this process (a stall). When every thread of the process is one of
// these and none of their conditions holds, none can ever go on: the
// rendezvous is a deadlock, reported instead of a silent hang.
enum WaitKind { wkPushFree, wkPushTaken, wkPop, wkJoin, wkStall };

struct Waiter {
  Queue* q;
  int self;  // the waiting worker's slot, -1 for a thread that is none
  WaitKind kind;
  uint64_t before = 0;  // taken count (wkPushTaken), channel activity (wkStall)
  bool broken = false;
  int target = -1;  // the slot joined (wkJoin)
  // Thread queues a select also waits on (wkStall); null for a stale handle.
  std::vector<const Queue*> targets;
};

std::vector<Waiter*> gWaiters;
std::string gDeadlockText;
// Relaxed: a send counts after the write its channel's lock (or the pipe)
// orders, and the deadlock test reads it under gLock, which every thread
// takes before it waits; the count needs no order of its own.
std::atomic<uint64_t> gChannelActivity{0};

// A receiver may take the queue's item now.
bool popReady(const Queue& q) { return q.hasItem && (q.committed || turnMinimum() == q.order); }

bool waiterCanGo(const Waiter& w) {
  switch (w.kind) {
    case wkJoin:
      return gSlots[w.target].finished;
    case wkStall:
      for (const Queue* q : w.targets)
        if (!q || q->hasItem || q->closed) return true;
      return gChannelActivity.load(std::memory_order_relaxed) != w.before;
    default:
      break;
  }
  const Queue& q = *w.q;
  if (q.closed) return true;
  switch (w.kind) {
    case wkPushFree:
      return !(q.sending || q.hasItem);
    case wkPushTaken:
      return q.taken != w.before;
    default:
      return popReady(q);
  }
}

std::string slotHandle(int slot) {
  return "thread:" + std::to_string(slot) + "." + std::to_string(gSlots[slot].gen);
}

// The queue's slot is looked up only here, for the report: a hand-off
// does not pay for it.
std::string describeWaiter(const Waiter& w) {
  std::string who = w.self < 0 ? "the main program" : slotHandle(w.self);
  if (w.kind == wkJoin) return who + " waits in Close of " + slotHandle(w.target);
  int slot = -1;
  bool out = false;
  for (int s = 0; s < gNextSlot && slot < 0; ++s)
    if (&gSlots[s].inQ == w.q || &gSlots[s].outQ == w.q) {
      slot = s;
      out = &gSlots[s].outQ == w.q;
    }
  if (w.self == slot && !out) return who + " waits for a message";
  if (w.self == slot)
    return who + (gSlots[slot].isFn ? " waits to deliver its result"
                                    : " waits to deliver a printed line");
  return who + (out ? " waits in recv from " : " waits in send to ") + slotHandle(slot);
}

// Whether every live thread waits here with nothing to wake it. The cheap
// count comes first; the thread count of the process (which also sees
// threads the carrier does not know) only when it matches.
enum DeadlockTest { dtNo, dtMaybe, dtYes };

DeadlockTest deadlocked() {
  size_t live = 1;
  for (int s = 0; s < gNextSlot; ++s)
    if (gSlots[s].used && !gSlots[s].finished) ++live;
  if (gWaiters.size() < live) return dtNo;
  for (const Waiter* w : gWaiters)
    if (w->broken || waiterCanGo(*w)) return dtNo;
  return processThreads() == int(gWaiters.size()) ? dtYes : dtMaybe;
}

// Ends the deadlock: the workers' queues close (their pending output is
// dropped, uncounted: it was reported here), so they wind down, and every
// waiter leaves; one that is no worker raises the report.
void breakDeadlock() {
  // Receives from channels are ended first, as a coop deadlock ends them:
  // they answer as closed channels do, and their threads go on.
  bool stalls = false;
  for (Waiter* w : gWaiters)
    if (w->kind == wkStall && w->targets.empty()) stalls = w->broken = true;
  if (!stalls)
    for (Waiter* w : gWaiters)
      if (w->kind == wkStall) stalls = w->broken = true;
  if (stalls) {
    noteChannelRecvDeadlock();
    gCond.notify_all();
    return;
  }
  std::string text(kHatchDeadlockText);
  // The main program first, then the workers by slot: the same report
  // whichever thread came to wait last.
  std::vector<const Waiter*> order(gWaiters.begin(), gWaiters.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const Waiter* a, const Waiter* b) { return a->self < b->self; });
  for (size_t i = 0; i < order.size(); ++i) text += (i ? "; " : "") + describeWaiter(*order[i]);
  gDeadlockText = text;
  for (Waiter* w : gWaiters) {
    w->broken = true;
    if (w->self < 0) continue;
    Slot& s = gSlots[w->self];
    s.inQ.closed = true;
    s.outQ.item.clear();
    s.outQ.hasItem = false;
    s.outQ.closed = true;
  }
  gCond.notify_all();
}

// Waits until the waiter's condition holds or a deadlock breaks the wait
// (then raises for a thread that is no worker, and returns for a worker,
// whose queues are closed by then).
void waitTurn(Lock& lk, Waiter& w) {
  if (waiterCanGo(w)) return;  // no wait: nothing to register
  gWaiters.push_back(&w);
  struct Leave {
    Waiter& w;
    ~Leave() {
      for (size_t i = 0; i < gWaiters.size(); ++i)
        if (gWaiters[i] == &w) {
          gWaiters.erase(gWaiters.begin() + long(i));
          break;
        }
    }
  } leave{w};
  while (!w.broken && !waiterCanGo(w)) {
    DeadlockTest t = deadlocked();
    if (t == dtYes) {
      breakDeadlock();
      if (w.broken) break;
      continue;  // the stalled receives go on first
    }
    if (t == dtNo) {
      gCond.wait(lk);
      continue;
    }
    // A thread that just ended may still be counted by the process for a
    // moment: look again shortly rather than sleep for ever.
    gCond.wait_for(lk, std::chrono::milliseconds(50));
  }
  // A join (a Close, or the end of the run) goes on: the workers it waits
  // for wind down with their queues closed.
  if (w.broken && w.self < 0 && w.kind != wkJoin) throw TaskError(gDeadlockText);
}

bool push(Lock& lk, Queue& q, const std::string& item, bool last = false) {
  Waiter w{&q, tWorkerSlot1 - 1, wkPushFree};
  waitTurn(lk, w);
  if (w.broken) return false;
  if (q.abandoned) {
    ++gAbandoned;
    return false;
  }
  if (q.closed) return false;
  uint64_t before = q.taken;
  q.item = item;
  q.hasItem = true;
  q.sending = true;
  q.last = last;
  gCond.notify_all();
  w.kind = wkPushTaken;
  w.before = before;
  // The send ends, taken or not: an item nobody took is withdrawn.
  auto settle = [&] {
    q.sending = false;
    q.last = false;
    bool delivered = q.taken != before;
    if (!delivered && q.hasItem) {
      q.item.clear();
      q.hasItem = false;
    }
    gCond.notify_all();
    return delivered;
  };
  try {
    waitTurn(lk, w);
  } catch (...) {
    settle();
    throw;
  }
  return settle();
}

// Whether the item taken was the worker's last message.
bool takeItem(Queue& q, std::string& out) {
  out = std::move(q.item);
  q.item.clear();
  q.hasItem = false;
  q.receiving = false;
  q.committed = false;
  bool last = q.last;
  q.last = false;
  ++q.taken;
  gCond.notify_all();
  return last;
}

// (closed, item); lastTaken tells whether the item was a worker's last message.
std::pair<bool, std::string> pop(Lock& lk, Queue& q, bool* lastTaken = nullptr) {
  q.receiving = true;
  gCond.notify_all();
  Waiter w{&q, tWorkerSlot1 - 1, wkPop};
  try {
    waitTurn(lk, w);
  } catch (...) {
    q.receiving = false;
    gCond.notify_all();
    throw;
  }
  if (!w.broken && popReady(q)) {
    std::string out;
    bool last = takeItem(q, out);
    if (lastTaken) *lastTaken = last;
    return {false, out};
  }
  q.receiving = false;
  gCond.notify_all();
  return {true, ""};
}

bool tryPush(Queue& q, const std::string& item) {
  if (q.closed || q.sending || q.hasItem || !q.receiving) return false;
  q.item = item;
  q.hasItem = true;
  if (turnMinimum() == q.order) {
    q.committed = true;
    gCond.notify_all();
    return true;
  }
  q.item.clear();
  q.hasItem = false;
  return false;
}

std::pair<bool, std::string> tryPop(Queue& q, bool* lastTaken = nullptr) {
  if (q.closed && !q.committed) return {false, ""};
  if (!q.hasItem) return {false, ""};
  bool r = q.receiving;
  q.receiving = true;
  bool turn = q.committed || turnMinimum() == q.order;
  q.receiving = r;
  if (!turn) return {false, ""};
  std::string out;
  bool last = takeItem(q, out);
  if (lastTaken) *lastTaken = last;
  return {true, out};
}

void closeQueue(Queue& q) {
  q.closed = true;
  gCond.notify_all();
}

void* threadMain(void* arg) {
  int slot = int(reinterpret_cast<intptr_t>(arg));
  tWorkerSlot1 = slot + 1;
  ThreadEntry entry;
  {
    Lock lk(gLock);
    entry = gSlots[slot].entry;
  }
  // Runaway recursion on the worker ends with the overflow message.
  struct Guarded {
    Guarded() { guardWorkerStack(); }
    ~Guarded() { unguardWorkerStack(); }
  } guarded;
  entry(slot);
  return nullptr;
}

enum QueueKind { qkDefault, qkIn, qkOut };

struct Routed {
  int slot = -1;
  QueueKind kind = qkDefault;
};

// Parses "thread:[in:|out:]S[.G]"; the generation, when given, must be the
// slot's current one. The caller holds the lock.
Routed parseHandle(std::string_view h) {
  Routed r;
  if (h.size() < 8 || h.substr(0, 7) != "thread:") return r;
  std::string_view rest = h.substr(7);
  if (rest.substr(0, 4) == "out:") {
    r.kind = qkOut;
    rest.remove_prefix(4);
  } else if (rest.substr(0, 3) == "in:") {
    r.kind = qkIn;
    rest.remove_prefix(3);
  }
  int64_t slot = -1;
  auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), slot);
  if (ec != std::errc() || slot < 0 || slot >= kMaxThreadWorkers) return Routed();
  const char* end = rest.data() + rest.size();
  if (p != end) {
    if (*p != '.') return Routed();
    uint64_t gen = 0;
    auto [q, ec2] = std::from_chars(p + 1, end, gen);
    if (ec2 != std::errc() || q != end || gen != gSlots[slot].gen) return Routed();
  }
  if (slot >= gNextSlot) return Routed();
  r.slot = int(slot);
  return r;
}

bool isWorker(int slot) { return tWorkerSlot1 == slot + 1; }

// A worker's last message (a function worker's result, an actor's
// unfinished last line): once it is taken, the worker's end is certain and
// near (it only returns), so the receive waits for it. Its liveness and exit code then read the
// same on every run, and its slot is free for the next hatch.
void awaitFinishAfterResult(Lock& lk, int slot) {
  // A worker that offers more after it (a flush in mid-run) was not at its
  // end: the receive goes on instead of waiting for it.
  const Queue& out = gSlots[slot].outQ;
  gCond.wait(lk, [slot, &out] { return gSlots[slot].finished || out.hasItem || out.closed; });
}

// The queue for sends (send=true) or receives; marks reads of results.
Queue& routedQueue(const Routed& r, bool send, bool& marksResult) {
  Slot& s = gSlots[r.slot];
  marksResult = false;
  switch (r.kind) {
    case qkIn:
      return s.inQ;
    case qkOut:
      marksResult = !send;
      return s.outQ;
    default:
      if (isWorker(r.slot)) return send ? s.outQ : s.inQ;
      marksResult = !send;
      return send ? s.inQ : s.outQ;
  }
}

}  // namespace

namespace {

// Whether the hatcher has what it came for: the result (or the news that
// none will come), or it closed the handle.
bool hatcherDone(const Slot& s) { return s.resultTaken || s.closedByHatcher; }
// A started worker whose hatcher is done: its slot comes back when it ends.
bool slotReleased(const Slot& s) { return s.started && !s.joined && hatcherDone(s); }
// Such a worker that has ended: it can be joined now.
bool slotReapable(const Slot& s) { return slotReleased(s) && s.finished; }
bool anySlot(bool (*test)(const Slot&)) {
  for (int i = 0; i < gNextSlot; ++i)
    if (test(gSlots[i])) return true;
  return false;
}

// Joins every worker that has finished and whose hatcher is done, and puts
// its slot on the free list. A finished worker waits for nothing any more
// (its entry returns right after the finish), so the join cannot block on
// the caller and may run on any thread, workers too.
void reapEndedWorkers() {
  std::vector<std::pair<int, pthread_t>> ended;
  {
    Lock lk(gLock);
    for (int i = 0; i < gNextSlot; ++i) {
      Slot& s = gSlots[i];
      if (slotReapable(s)) {
        s.joined = true;
        ended.emplace_back(i, s.thread);
      }
    }
  }
  if (ended.empty()) return;
  for (auto& [slot, th] : ended) pthread_join(th, nullptr);
  Lock lk(gLock);
  for (auto& [slot, th] : ended) gFreeSlots.push_back(slot);
}

}  // namespace

int threadAllocSlot() {
  int slot;
  Lock lk(gLock, std::defer_lock);
  for (;;) {
    if (gAnySlotTaken.load(std::memory_order_acquire)) reapEndedWorkers();
    lk.lock();
    if (!gFreeSlots.empty()) {
      slot = gFreeSlots.back();
      gFreeSlots.pop_back();
      break;
    }
    if (gNextSlot < kMaxThreadWorkers) {
      slot = gNextSlot++;
      gAnySlotTaken.store(true, std::memory_order_release);
      break;
    }
    // Every slot is taken. Workers whose hatcher is done give theirs back
    // as they end, so whether a hatch fails must not hang on how fast they
    // end: wait for one. Only live workers the program still holds fail it.
    if (!anySlot(slotReleased)) throw TaskError("thread carrier: exceeded MaxThreadWorkers (256)");
    gCond.wait_for(lk, std::chrono::milliseconds(1), [] { return anySlot(slotReapable); });
    lk.unlock();
  }
  Slot& s = gSlots[slot];
  initQueue(s.inQ, 2 * int64_t(slot));
  initQueue(s.outQ, 2 * int64_t(slot) + 1);
  s.used = true;
  s.started = s.finished = s.joined = false;
  s.resultTaken = s.closedByHatcher = s.failed = s.failureOwed = false;
  s.exitCode = 0;
  s.failure.clear();
  s.thread = pthread_t{};
  ++s.gen;
  return slot;
}

void threadMarkIsFn(int slot, bool isFn) {
  if (slot < 0 || slot >= kMaxThreadWorkers) return;
  Lock lk(gLock);
  gSlots[slot].isFn = isFn;
}

namespace {
void markStartFailed(int slot) {
  Lock lk(gLock);
  Slot& s = gSlots[slot];
  s.used = false;
  s.started = false;
  s.finished = true;
  s.failed = true;
  s.failure = "thread carrier: cannot start worker threads";
  closeQueue(s.inQ);
  closeQueue(s.outQ);
  // No thread to join, and the starter gets the error, not the handle: the
  // slot is free at once. Until it is handed out again a handle made for it
  // still answers with the failure.
  gFreeSlots.push_back(slot);
}
}  // namespace

void threadStartWorker(int slot, ThreadEntry entry) {
  const char* fail = std::getenv("OMBRIX_THREAD_CARRIER_TEST_FAIL_SPAWN");
  if (fail && std::string_view(fail) == "1") {
    markStartFailed(slot);
    throw TaskError("thread carrier: cannot start worker threads");
  }
  {
    Lock lk(gLock);
    gSlots[slot].entry = entry;
  }
  markStdinShared();  // the worker may read standard input too
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadWorkerStackBytes);
  pthread_t th;
  int rc = pthread_create(&th, &attr, threadMain, reinterpret_cast<void*>(intptr_t(slot)));
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    markStartFailed(slot);
    throw TaskError(std::string("thread carrier: cannot start worker threads: ") +
                    std::strerror(rc));
  }
  Lock lk(gLock);
  gSlots[slot].thread = th;
  gSlots[slot].started = true;
}

void threadFinish(int slot, int64_t exitCode, bool failed, const std::string& failure) {
  Lock lk(gLock);
  Slot& s = gSlots[slot];
  s.finished = true;
  s.exitCode = exitCode;
  s.failed = failed;
  s.failure = failure;
  closeQueue(s.inQ);
  closeQueue(s.outQ);
  gCond.notify_all();
}

namespace {
// Joins slot's worker; a failure owed to the hatcher is read before the slot
// goes back to the free list, where another hatch could take it.
std::string joinSlot(int slot) {
  if (tWorkerSlot1 != 0 || slot < 0 || slot >= kMaxThreadWorkers) return "";
  pthread_t th;
  {
    Lock lk(gLock);
    Slot& s = gSlots[slot];
    if (!s.started || s.joined) return "";
    s.joined = true;
    th = s.thread;
    // Waited for as a hand-off is, so that a worker that can never end is
    // found out instead of joined for ever.
    Waiter w{nullptr, tWorkerSlot1 - 1, wkJoin};
    w.target = slot;
    waitTurn(lk, w);
  }
  pthread_join(th, nullptr);
  Lock lk(gLock);
  const Slot& s = gSlots[slot];
  std::string owed = s.failed && s.failureOwed ? s.failure : std::string();
  gFreeSlots.push_back(slot);
  return owed;
}
}  // namespace

void threadJoinSlot(int slot) { (void)joinSlot(slot); }

void threadOweFailure(int slot) {
  if (slot < 0 || slot >= kMaxThreadWorkers) return;
  Lock lk(gLock);
  gSlots[slot].failureOwed = true;
}

bool threadWorkerEmit(int slot, const std::string& text) {
  Lock lk(gLock);
  return push(lk, gSlots[slot].outQ, text);
}

bool threadWorkerDeliverResult(int slot, const std::string& text) {
  Lock lk(gLock);
  return push(lk, gSlots[slot].outQ, text, true);
}

std::pair<bool, std::string> threadWorkerRecvInput(int slot) {
  Lock lk(gLock);
  return pop(lk, gSlots[slot].inQ);
}

bool threadCurrentIsGoroutine() {
  if (tWorkerSlot1 == 0) return false;
  Lock lk(gLock);
  return gSlots[tWorkerSlot1 - 1].isFn;
}

std::string threadHandleForSlot(int slot) {
  Lock lk(gLock);
  return "thread:" + std::to_string(slot) + "." + std::to_string(gSlots[slot].gen);
}

bool isThreadHandle(std::string_view h) noexcept {
  return h.size() >= 8 && h.substr(0, 7) == "thread:";
}

int threadSlotOf(std::string_view h) {
  Lock lk(gLock);
  return parseHandle(h).slot;
}

std::string threadFailureMessage(int slot) {
  if (slot < 0 || slot >= kMaxThreadWorkers) return "";
  Lock lk(gLock);
  return gSlots[slot].failure;
}

void threadRaiseRendezvousFailure(int slot, const char* op) {
  std::string f = threadFailureMessage(slot);
  if (!f.empty()) throw TaskError(f);
  throw TaskError(std::string("thread carrier: ") + op +
                  " rendezvous failed (worker channel closed)");
}

void threadSendRouted(std::string_view h, const std::string& text) {
  int slot;
  bool ok;
  {
    Lock lk(gLock);
    Routed r = parseHandle(h);
    if (r.slot < 0) return;
    slot = r.slot;
    bool marks;
    ok = push(lk, routedQueue(r, true, marks), text);
  }
  if (!ok) threadRaiseRendezvousFailure(slot, "send");
}

std::string threadRecvRouted(std::string_view h) {
  int slot;
  std::pair<bool, std::string> got;
  {
    Lock lk(gLock);
    Routed r = parseHandle(h);
    if (r.slot < 0) return "";
    slot = r.slot;
    bool marks, last = false;
    Queue& q = routedQueue(r, false, marks);
    got = pop(lk, q, &last);
    if (marks && last) awaitFinishAfterResult(lk, slot);
    // A closed output tells the hatcher no result will come: that answer,
    // or the failure raised below, is what it came for.
    if (marks && (!got.first || gSlots[slot].finished)) gSlots[slot].resultTaken = true;
    if (got.first && gSlots[slot].failure.empty()) return "";
  }
  if (got.first) threadRaiseRendezvousFailure(slot, "recv");
  return std::move(got.second);
}

bool threadTrySendRouted(std::string_view h, const std::string& text) {
  Lock lk(gLock);
  Routed r = parseHandle(h);
  if (r.slot < 0) return false;
  bool marks;
  return tryPush(routedQueue(r, true, marks), text);
}

std::pair<bool, std::string> threadTryRecvRouted(std::string_view h) {
  Lock lk(gLock);
  Routed r = parseHandle(h);
  if (r.slot < 0) return {false, ""};
  bool marks, last = false;
  auto got = tryPop(routedQueue(r, false, marks), &last);
  if (got.first && marks) gSlots[r.slot].resultTaken = true;
  if (got.first && marks && last) awaitFinishAfterResult(lk, r.slot);
  return got;
}

bool threadCanSend(std::string_view h) {
  Lock lk(gLock);
  Routed r = parseHandle(h);
  if (r.slot < 0) return false;
  bool marks;
  Queue& q = routedQueue(r, true, marks);
  return q.receiving && !q.hasItem && !q.closed;
}

bool threadCanRecv(std::string_view h) {
  Lock lk(gLock);
  Routed r = parseHandle(h);
  if (r.slot < 0) return false;
  bool marks;
  return routedQueue(r, false, marks).hasItem;
}

bool threadRecvReady(std::string_view h) {
  Lock lk(gLock);
  Routed r = parseHandle(h);
  if (r.slot < 0) return true;  // a stale handle's receive answers at once
  bool marks;
  const Queue& q = routedQueue(r, false, marks);
  return q.hasItem || q.closed;
}

namespace {
// The close, answering with the failure text of a worker that it joined
// before anything was taken from it, when that failure is owed to the
// hatcher (threadOweFailure); else the empty string.
std::string closeTakingFailure(std::string_view h) {
  int target = -1;
  bool afterResult = false;
  {
    Lock lk(gLock);
    Routed r = parseHandle(h);
    if (r.slot < 0) return "";
    Slot& s = gSlots[r.slot];
    if (r.kind == qkIn) {
      closeQueue(s.inQ);
    } else if (r.kind == qkOut || isWorker(r.slot)) {
      closeQueue(s.outQ);
    } else {
      // The hatcher sends no more. Before it took a result it wants none:
      // the output closes, a result offered there is dropped (uncounted)
      // and the worker is joined, so the slot is free when Close returns.
      // After one, the worker's later output (an actor's last lines, sent
      // as its input closes) is still the hatcher's to receive; a worker
      // that has ended already is joined (it waits for nothing).
      closeQueue(s.inQ);
      s.closedByHatcher = true;
      if (!s.resultTaken) {
        if (s.outQ.hasItem && !s.outQ.committed) {
          s.outQ.item.clear();
          s.outQ.hasItem = false;
        }
        closeQueue(s.outQ);
        target = r.slot;
      } else if (s.finished) {
        target = r.slot;
        afterResult = true;
      }
    }
  }
  if (target < 0) return "";
  std::string owed = joinSlot(target);
  return afterResult ? std::string() : owed;
}
}  // namespace

void threadCloseRouted(std::string_view h) { (void)closeTakingFailure(h); }

void threadCloseChecked(std::string_view h) {
  std::string owed = closeTakingFailure(h);
  if (!owed.empty()) throw TaskError(owed);
}

bool threadIsAlive(std::string_view h) {
  Lock lk(gLock);
  Routed r = parseHandle(h);
  return r.slot >= 0 && gSlots[r.slot].used && !gSlots[r.slot].finished;
}

int64_t threadExitCode(std::string_view h) {
  Lock lk(gLock);
  Routed r = parseHandle(h);
  if (r.slot < 0) return -1;
  const Slot& s = gSlots[r.slot];
  return s.used && s.finished ? s.exitCode : -1;
}

bool threadAnyWorkerLive() {
  Lock lk(gLock);
  for (int i = 0; i < gNextSlot; ++i)
    if (gSlots[i].used && !gSlots[i].finished) return true;
  return false;
}

bool threadAnyWorkerCanGoOn() {
  Lock lk(gLock);
  for (int s = 0; s < gNextSlot; ++s) {
    if (!gSlots[s].used || gSlots[s].finished) continue;
    bool stuck = false;
    // A receive from channels may be fed from outside: only hand-offs and
    // joins are waits that nothing but the carrier's own threads can end.
    for (const Waiter* w : gWaiters)
      if (w->self == s) stuck = w->kind != wkStall && !w->broken && !waiterCanGo(*w);
    if (!stuck) return true;
  }
  return false;
}

bool threadSlotAnswered(int slot) {
  if (slot < 0 || slot >= kMaxThreadWorkers) return false;
  Lock lk(gLock);
  const Slot& t = gSlots[slot];
  return t.used && (t.finished || t.outQ.hasItem || t.outQ.closed);
}

bool threadCannotAnswer(int slot) {
  if (slot < 0 || slot >= kMaxThreadWorkers) return false;
  Lock lk(gLock);
  const Slot& t = gSlots[slot];
  if (!t.used || t.finished || t.outQ.hasItem || t.outQ.closed) return false;
  // Every live worker waits with nothing to wake it: only the calling
  // thread could still send one of them what makes it answer.
  for (int s = 0; s < gNextSlot; ++s) {
    if (!gSlots[s].used || gSlots[s].finished) continue;
    bool waits = false;
    for (const Waiter* w : gWaiters)
      if (w->self == s) waits = !w->broken && !waiterCanGo(*w);
    if (!waits) return false;
  }
  return true;
}

void noteChannelActivity() noexcept { gChannelActivity.fetch_add(1, std::memory_order_relaxed); }

uint64_t channelActivity() noexcept { return gChannelActivity.load(std::memory_order_relaxed); }

ChannelStall::~ChannelStall() {
  if (!waiter_) return;
  auto* w = static_cast<Waiter*>(waiter_);
  {
    Lock lk(gLock);
    for (size_t i = 0; i < gWaiters.size(); ++i)
      if (gWaiters[i] == w) {
        gWaiters.erase(gWaiters.begin() + long(i));
        break;
      }
  }
  delete w;
}

void* ChannelStall::waiter() {
  if (!waiter_) waiter_ = new Waiter{nullptr, tWorkerSlot1 - 1, wkStall};
  return waiter_;
}

void ChannelStall::watchThreads(const std::vector<std::string>& handles) {
  Lock lk(gLock);
  auto* w = static_cast<Waiter*>(waiter());
  w->targets.clear();
  for (const std::string& h : handles) {
    Routed r = parseHandle(h);
    bool marks;
    w->targets.push_back(r.slot < 0 ? nullptr : &routedQueue(r, false, marks));
  }
}

bool ChannelStall::stuck(uint64_t seen) {
  Lock lk(gLock);
  auto* w = static_cast<Waiter*>(waiter());
  // Listed only once its first look is done: before, it could be counted
  // as waiting on activity it has not seen.
  if (!listed_) {
    listed_ = true;
    gWaiters.push_back(w);
  }
  if (w->broken) return true;
  w->before = seen;
  if (deadlocked() == dtYes) breakDeadlock();
  return w->broken;
}

int processThreads() {
  int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  // The command name (field 2) may hold spaces: count from its closing ')'.
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  for (int field = 2; field < 20 && *p; ++p)
    if (*p == ' ') ++field;
  int threads = std::atoi(p) - largeStackWaiters();
#if defined(__SANITIZE_THREAD__) || OMBRIX_CARRIER_TSAN
  // The thread sanitizer starts a thread of its own with the process's
  // first pthread_create, and it never wakes a waiter: left uncounted, it
  // would keep every deadlock from being seen.
  if (threads > 1) --threads;
#endif
  return threads;
}

bool threadAnySlotTaken() noexcept { return gAnySlotTaken.load(std::memory_order_acquire); }

void threadJoinFinished() noexcept {
  if (!gAnySlotTaken.load(std::memory_order_acquire)) return;
  std::vector<pthread_t> ended;
  try {
    Lock lk(gLock);
    for (int i = 0; i < gNextSlot; ++i) {
      Slot& s = gSlots[i];
      // A worker whose queues are both closed (a deadlock broke its wait)
      // only winds down: it is waited for too.
      bool windingDown = s.inQ.closed && s.outQ.closed;
      if (s.started && !s.joined && (s.finished || windingDown)) {
        s.joined = true;
        ended.push_back(s.thread);
      }
    }
  } catch (...) {
    return;
  }
  for (pthread_t th : ended) pthread_join(th, nullptr);
}

int64_t threadShutdown() {
  if (!gAnySlotTaken.load(std::memory_order_acquire)) return 0;
  int n;
  {
    Lock lk(gLock);
    n = gNextSlot;
    for (int i = 0; i < n; ++i)
      if (gSlots[i].used && !gSlots[i].finished) closeQueue(gSlots[i].inQ);
    for (int i = 0; i < n; ++i) {
      Slot& s = gSlots[i];
      // An output the hatcher closed was given up, not left undelivered;
      // so were the last lines of a worker whose handle it closed after
      // taking a result: they are dropped uncounted.
      if (!s.used || s.finished || s.outQ.closed) continue;
      Queue& q = s.outQ;
      if (s.closedByHatcher) {
        q.item.clear();
        q.hasItem = false;
        closeQueue(q);
        continue;
      }
      q.abandoned = true;
      if (q.hasItem) {
        ++gAbandoned;
        q.item.clear();
        q.hasItem = false;
      }
      closeQueue(q);
    }
  }
  for (int i = 0; i < n; ++i) threadJoinSlot(i);
  Lock lk(gLock);
  return gAbandoned;
}

int dkHatchThreadShutdown() {
  static std::atomic<bool> reported{false};
  int64_t n = threadShutdown();
  if (n < 1) return 0;
  if (!reported.exchange(true)) {
    std::string line =
        "ombrix: deadlock: " + std::to_string(n) +
        " hatchling(s) blocked on undelivered results (recv or Close their handles)\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  return 2;
}

}  // namespace ombrix
