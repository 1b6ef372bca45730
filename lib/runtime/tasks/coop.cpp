// The cooperative scheduler, its channels and the call queues of actor tasks.
// All state is thread-local; tasks switch only inside the waiting rule, so
// nothing here is locked.
#include "runtime/tasks/coop.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <new>

#include "runtime/system/os_utils.hpp"
#include "runtime/tasks/coro.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

struct CoopChannel {
  std::deque<Str> queue;
  bool closed = false;
};

struct CoopTask {
  int64_t id = 0;
  std::string name;
  AwkValue inCh, outCh;
  bool finished = false;
  bool crashed = false;
  int64_t exitCode = 0;
  bool handleClosed = false;
  bool servesRpc = false;
  CoroutineHandleRef cref;
};

struct CoopState {
  bool active = false;
  bool shutdown = false;
  bool deadlock = false;
  // A failure ended the whole run (the carrier's deadlock, say): no task
  // may run on after it, not even to see its wait end.
  bool ended = false;
  int64_t live = 0;
  int64_t blocked = 0;
  // Tasks polling a live child process: the child may still answer, so
  // their wait is no deadlock.
  int64_t processWaiters = 0;
  int64_t nextId = 0;
  std::exception_ptr failure;
  // The first task that failed: the run goes on without it, and the failure
  // is reported once every task has ended, so it never passes for success.
  std::string crash;
  std::map<int64_t, std::unique_ptr<CoopChannel>> channels;
  std::map<int64_t, std::shared_ptr<CoopTask>> handleWorker;
  std::map<int64_t, AwkValue> actorInput;
  std::map<int64_t, std::vector<CoopRpcRequest>> rpcQueue;
  // Channels that blocked tasks wait on: data in one of them wakes a waiter.
  std::vector<int64_t> waitingOn;
};

thread_local CoopState tState;

// Unwinds a task that was waiting, or had not begun, when the run ended; no
// std::exception, so nothing takes it for the task's own failure.
struct CoopRunEnded {};
bool (*gExternalActivity)() = nullptr;

CoopState& st() { return tState; }

int64_t takeId() {
  CoopState& s = st();
  if (s.nextId == 0) s.nextId = 1;
  return s.nextId++;
}

AwkValue handleOf(int64_t id) { return newAwkValue("coop:" + std::to_string(id)); }

CoopChannel* chanById(int64_t id) {
  if (id < 0) return nullptr;
  auto it = st().channels.find(id);
  return it == st().channels.end() ? nullptr : it->second.get();
}

void maybeReleaseFinishedHandle(int64_t id) {
  CoopState& s = st();
  auto it = s.handleWorker.find(id);
  if (it == s.handleWorker.end()) return;
  if (!it->second->finished || !it->second->handleClosed) return;
  CoopChannel* ch = chanById(id);
  if (!ch || (ch->closed && ch->queue.empty())) s.handleWorker.erase(it);
}

void evictChannel(int64_t id) {
  CoopChannel* ch = chanById(id);
  if (ch && ch->closed && ch->queue.empty()) {
    st().channels.erase(id);
    maybeReleaseFinishedHandle(id);
  }
}

// A waiter can go on: its channel holds a value, or was closed (or
// evicted) after it began to wait and it has not looked yet.
bool anyWaiterCanGoOn() {
  for (int64_t id : st().waitingOn) {
    // One polling a thread worker goes on once the worker has answered or
    // ended: an end seen as no activity left would be taken for a deadlock.
    if (id < -1 && threadSlotAnswered(int(-2 - id))) return true;
    if (id < 0) continue;
    CoopChannel* ch = chanById(id);
    if (!ch || ch->closed || !ch->queue.empty()) return true;
  }
  return false;
}

bool anyRpcPending() {
  for (auto& [id, q] : st().rpcQueue)
    if (!q.empty()) return true;
  return false;
}

// Hatch workers on other threads may still wake a task. Not so when each of
// them only waits in a hand-off with this thread (to deliver a result that no
// task will take, say): every task waits, so none ever comes. A task polling a
// worker meets that wait in the carrier itself, which reports it.
bool externalActivity() {
  if (!gExternalActivity || !gExternalActivity()) return false;
  for (int64_t id : st().waitingOn)
    if (id < -1) return true;
  return threadAnyWorkerCanGoOn();
}

// One step of the waiting rule for a task counted in `blocked`; false when
// the wait must end with the closed result.
bool waitStep() {
  CoopState& s = st();
  if (s.ended) throw CoopRunEnded{};
  if (s.shutdown) return false;
  if (s.blocked < s.live || s.processWaiters > 0 || anyWaiterCanGoOn() || anyRpcPending() ||
      externalActivity()) {
    coroSuspend(0);
    if (s.ended) throw CoopRunEnded{};
    return true;
  }
  s.deadlock = true;
  s.shutdown = true;
  return false;
}

// Counts the caller as blocked on channel id for its lifetime.
struct BlockedScope {
  explicit BlockedScope(int64_t id) : idv(id) {
    ++st().blocked;
    st().waitingOn.push_back(id);
  }
  ~BlockedScope() {
    --st().blocked;
    auto& w = st().waitingOn;
    for (size_t i = w.size(); i-- > 0;)
      if (w[i] == idv) {
        w.erase(w.begin() + ptrdiff_t(i));
        break;
      }
  }
  int64_t idv;
};

// A carrier failure ends the run, and so does the carrier's deadlock: met
// in a task's receive, it would otherwise read as that task's own crash.
bool isCatchableTaskFailure(const std::exception& e) {
  std::string_view what = e.what();
  return what.starts_with("thread carrier:") || what.starts_with(kHatchDeadlockText);
}

void noteCrash(std::string_view msg) {
  CoopState& s = st();
  if (!s.crash.empty()) return;
  s.crash = "coop carrier: worker failed: ";
  s.crash += msg.empty() ? std::string_view("worker execution failed") : msg;
}

void dropPending(int64_t serverId) {
  CoopState& s = st();
  auto it = s.rpcQueue.find(serverId);
  if (it == s.rpcQueue.end()) return;
  std::vector<CoopRpcRequest> reqs = std::move(it->second);
  s.rpcQueue.erase(it);
  for (const CoopRpcRequest& r : reqs) coopClose(r.replyTo);
}

void endTask(const std::shared_ptr<CoopTask>& t) {
  CoopState& s = st();
  int64_t id = coopChanId(t->outCh);
  t->finished = true;
  coopCloseAndDiscard(t->inCh);
  dropPending(id);
  s.actorInput.erase(id);
  coopClose(t->outCh);
  t->name.clear();
  t->inCh = AwkValue();
  t->outCh = AwkValue();
  t->cref.reset();
  maybeReleaseFinishedHandle(id);
  --s.live;
}

}  // namespace

bool isCoopHandle(const AwkValue& v) { return toStr(v).view().substr(0, 5) == "coop:"; }

// A worker thread runs no scheduler of its own, so every coop handle it holds
// came from the thread that hatched it. Answering it as a stale handle would
// give the worker an empty message at once and leave the real one to another
// receiver.
void coopRefuseForeign(const char* op, const AwkValue& handle) {
  if (threadCurrentSlot() < 0 || tState.active) return;
  threadOweFailure(threadCurrentSlot());
  throw TaskError(std::string(op) + ": channel '" + std::string(toStr(handle).view()) +
                  "' belongs to the coop scheduler of the thread that hatched this worker; a hatch "
                  "thread worker cannot use it");
}

int64_t coopChanId(const AwkValue& v) {
  Str s = toStr(v);
  std::string_view t = s.view();
  if (t.size() <= 5) return -1;
  t.remove_prefix(5);
  int64_t id = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
  if (ec != std::errc() || p != t.data() + t.size()) return -1;
  return id;
}

AwkValue coopChannelNew() {
  int64_t id = takeId();
  st().channels[id] = std::make_unique<CoopChannel>();
  return handleOf(id);
}

void coopSend(const AwkValue& handle, const AwkValue& value) {
  CoopChannel* ch = chanById(coopChanId(handle));
  if (!ch || ch->closed) return;
  ch->queue.push_back(toStr(value));
}

void coopSendRouted(const AwkValue& handle, const AwkValue& value) {
  auto it = st().actorInput.find(coopChanId(handle));
  if (it != st().actorInput.end()) {
    AwkValue in = it->second;
    coopSend(in, value);
  } else {
    coopSend(handle, value);
  }
}

std::pair<bool, AwkValue> coopRecvOrClosed(const AwkValue& handle) {
  int64_t id = coopChanId(handle);
  CoopChannel* ch = chanById(id);
  if (!ch) return {true, newAwkValue("")};
  if (ch->queue.empty()) {
    BlockedScope b(id);
    for (;;) {
      bool go = waitStep();
      ch = chanById(id);
      if (ch && !ch->queue.empty()) break;
      if (!ch || ch->closed || !go || st().shutdown) {
        evictChannel(id);
        return {true, newAwkValue("")};
      }
    }
  }
  Str v = std::move(ch->queue.front());
  ch->queue.pop_front();
  evictChannel(id);
  return {false, newAwkValue(std::move(v))};
}

AwkValue coopRecv(const AwkValue& handle) { return coopRecvOrClosed(handle).second; }

std::pair<bool, AwkValue> coopTryRecv(const AwkValue& handle) {
  int64_t id = coopChanId(handle);
  CoopChannel* ch = chanById(id);
  if (!ch || ch->queue.empty()) return {false, newAwkValue("")};
  Str v = std::move(ch->queue.front());
  ch->queue.pop_front();
  evictChannel(id);
  return {true, newAwkValue(std::move(v))};
}

bool coopCanRecv(const AwkValue& handle) {
  CoopChannel* ch = chanById(coopChanId(handle));
  return ch && !ch->queue.empty();
}

bool coopCanSend(const AwkValue& handle) {
  CoopChannel* ch = chanById(coopChanId(handle));
  return ch && !ch->closed;
}

bool coopRecvReady(const AwkValue& handle) {
  CoopChannel* ch = chanById(coopChanId(handle));
  return !ch || ch->closed || !ch->queue.empty();
}

void coopClose(const AwkValue& handle) {
  int64_t id = coopChanId(handle);
  CoopChannel* ch = chanById(id);
  if (!ch) return;
  ch->closed = true;
  evictChannel(id);
}

void coopCloseAndDiscard(const AwkValue& handle) {
  int64_t id = coopChanId(handle);
  CoopChannel* ch = chanById(id);
  if (!ch) return;
  ch->closed = true;
  ch->queue.clear();
  evictChannel(id);
}

void coopCloseRouted(const AwkValue& handle) {
  CoopState& s = st();
  int64_t id = coopChanId(handle);
  if (id < 0) return;
  auto w = s.handleWorker.find(id);
  if (w != s.handleWorker.end()) w->second->handleClosed = true;
  auto a = s.actorInput.find(id);
  if (a != s.actorInput.end()) {
    AwkValue in = a->second;
    coopClose(in);
    coopCloseAndDiscard(handle);
  } else if (w != s.handleWorker.end()) {
    coopCloseAndDiscard(handle);
  } else {
    coopClose(handle);
  }
  maybeReleaseFinishedHandle(id);
}

void coopRun(std::function<void()> body) {
  CoopState& s = st();
  noteCoopRun();
  s.active = true;
  s.shutdown = s.deadlock = s.ended = false;
  s.live = 1;
  s.blocked = 0;
  s.processWaiters = 0;
  s.failure = nullptr;
  s.crash.clear();
  coroSpawn(
      [body = std::move(body)] {
        try {
          body();
        } catch (const CoopRunEnded&) {
          // A task's failure ended the run while this code waited.
        } catch (const StdoutClosed&) {
          // Here, not after the run: the other coroutines may never finish.
          exitOnClosedStdout();
        } catch (const std::exception& e) {
          if (isCatchableTaskFailure(e)) st().ended = true;
          st().failure = std::current_exception();
        } catch (...) {
          st().failure = std::current_exception();
        }
        st().shutdown = true;
        --st().live;
      },
      coroDefaultStackSize());
  coroRunAll();
  s.active = false;
  const char* dbg = std::getenv("DORRIK_COOP_DEBUG_REGISTRY");
  if (dbg && std::string_view(dbg) == "1")
    std::fprintf(stderr, "coop-registry channels=%zu handles=%zu actor_inputs=%zu rpc_queues=%zu\n",
                 s.channels.size(), s.handleWorker.size(), s.actorInput.size(), s.rpcQueue.size());
  if (s.failure) {
    std::exception_ptr f = s.failure;
    s.failure = nullptr;
    s.crash.clear();
    std::rethrow_exception(f);
  }
  if (!s.crash.empty()) {
    std::string msg = std::move(s.crash);
    s.crash.clear();
    throw TaskError(msg);
  }
}

AwkValue coopSpawn(const std::string& name, const CoopBodyMaker& maker, int64_t stackMiB,
                   bool servesRpc) {
  CoopState& s = st();
  AwkValue inCh = coopChannelNew();
  AwkValue outCh = coopChannelNew();
  auto t = std::make_shared<CoopTask>();
  t->id = takeId();
  t->name = name;
  t->inCh = inCh;
  t->outCh = outCh;
  t->servesRpc = servesRpc;
  int64_t outId = coopChanId(outCh);
  s.actorInput[outId] = inCh;
  s.handleWorker[outId] = t;
  std::function<void()> body = maker(inCh, outCh);
  ++s.live;
  t->cref = coroSpawn(
      [t, body = std::move(body)]() mutable {
        try {
          if (st().ended) throw CoopRunEnded{};
          body();
        } catch (const CoopRunEnded&) {
          // The run ended before this task could go on.
        } catch (const StdoutClosed&) {
          // The reader of the whole run's output went away: so does the run.
          exitOnClosedStdout();
        } catch (const std::bad_alloc&) {
          // The memory is the whole run's: it ends here, before the tasks
          // waiting on this one read an empty answer.
          exitOutOfMemory();
        } catch (const std::exception& e) {
          if (isCatchableTaskFailure(e)) {
            st().failure = std::current_exception();
            st().shutdown = st().ended = true;
          } else {
            t->crashed = true;
            t->exitCode = 1;
            noteCrash(e.what());
          }
        } catch (...) {
          t->crashed = true;
          t->exitCode = 1;
          noteCrash("");
        }
        body = nullptr;
        endTask(t);
      },
      coopResolveStackSize(stackMiB));
  return outCh;
}

void coopKill(const AwkValue& handle) {
  CoopState& s = st();
  int64_t id = coopChanId(handle);
  auto it = s.handleWorker.find(id);
  if (it == s.handleWorker.end() || it->second->finished) return;
  std::shared_ptr<CoopTask> t = it->second;
  t->finished = true;
  t->exitCode = 143;
  dropPending(id);
  coopCloseAndDiscard(t->inCh);
  coopClose(t->outCh);
}

bool coopIsAlive(const AwkValue& handle) {
  auto it = st().handleWorker.find(coopChanId(handle));
  return it != st().handleWorker.end() && !it->second->finished;
}

int64_t coopExitCode(const AwkValue& handle) {
  auto it = st().handleWorker.find(coopChanId(handle));
  if (it == st().handleWorker.end() || !it->second->finished) return -1;
  return it->second->exitCode;
}

bool coopModeActive() noexcept { return tState.active; }
bool coopDeadlockDetected() noexcept { return tState.deadlock; }

bool coopWaitTurn() {
  CoopState& s = st();
  if (!s.active) return false;
  if (s.ended) throw CoopRunEnded{};
  if (s.shutdown) return false;
  {
    BlockedScope b(-1);
    waitStep();
  }
  return !s.shutdown;
}

bool coopWaitTurnOn(const std::vector<int64_t>& ids) {
  CoopState& s = st();
  if (!s.active) return false;
  if (s.ended) throw CoopRunEnded{};
  if (s.shutdown) return false;
  {
    // Counted as blocked on each channel, so data sent to any of them
    // keeps the run from being taken for a deadlock.
    BlockedScope b(-1);
    for (int64_t id : ids) s.waitingOn.push_back(id);
    waitStep();
    for (int64_t id : ids)
      for (size_t i = s.waitingOn.size(); i-- > 0;)
        if (s.waitingOn[i] == id) {
          s.waitingOn.erase(s.waitingOn.begin() + ptrdiff_t(i));
          break;
        }
  }
  return !s.shutdown;
}

// A task polling a receive from a thread worker waits on this id.
int64_t threadWaitId(int slot) { return -2 - int64_t(slot); }

bool coopWaitTurnOnThread(int slot) {
  CoopState& s = st();
  if (!s.active) return false;
  if (s.ended) throw CoopRunEnded{};
  if (s.shutdown) return false;
  {
    BlockedScope b(threadWaitId(slot));
    waitStep();
  }
  return !s.shutdown;
}

bool coopWaitTurnOnProcess() {
  CoopState& s = st();
  if (!s.active) return false;
  if (s.ended) throw CoopRunEnded{};
  if (s.shutdown) return false;
  {
    BlockedScope b(-1);
    ++s.processWaiters;
    struct Leave {
      ~Leave() { --st().processWaiters; }
    } leave;
    waitStep();
  }
  return !s.shutdown;
}

int coopLowestThreadWaitSlot() {
  int lowest = -1;
  for (int64_t id : st().waitingOn)
    if (id < -1 && (lowest < 0 || -2 - id < lowest)) lowest = int(-2 - id);
  return lowest;
}

bool coopOthersStuck() {
  CoopState& s = st();
  if (!s.active || s.shutdown || s.blocked != s.live - 1) return false;
  // A waiter on -1 polls something outside the channels (a time-out, a
  // select): it may go on without the caller. One polling a thread worker
  // goes on only if that worker can still answer.
  for (int64_t id : s.waitingOn)
    if (id == -1 || (id < -1 && !threadCannotAnswer(int(-2 - id)))) return false;
  return !anyWaiterCanGoOn() && !anyRpcPending();
}

void coopSetExternalActivityHook(bool (*hook)()) { gExternalActivity = hook; }

void coopRpcEnqueue(const AwkValue& server, CoopRpcRequest req) {
  CoopState& s = st();
  int64_t id = coopChanId(server);
  auto it = s.handleWorker.find(id);
  if (it == s.handleWorker.end() || !it->second->servesRpc || it->second->finished) {
    coopClose(req.replyTo);
    return;
  }
  s.rpcQueue[id].push_back(std::move(req));
}

std::vector<CoopRpcRequest> coopRpcTake(int64_t serverId) {
  auto it = st().rpcQueue.find(serverId);
  if (it == st().rpcQueue.end()) return {};
  std::vector<CoopRpcRequest> out = std::move(it->second);
  st().rpcQueue.erase(it);
  return out;
}

void coopRpcReply(const CoopRpcRequest& req, const AwkValue& value) {
  coopSend(req.replyTo, value);
  coopClose(req.replyTo);
}

std::pair<int, AwkValue> coopServeRecv(const AwkValue& inCh, int64_t serverId) {
  int64_t id = coopChanId(inCh);
  CoopChannel* ch = chanById(id);
  if (!ch) return {1, newAwkValue("")};
  auto pending = [&] {
    auto it = st().rpcQueue.find(serverId);
    return it != st().rpcQueue.end() && !it->second.empty();
  };
  if (ch->queue.empty() && !pending()) {
    BlockedScope b(id);
    for (;;) {
      bool go = waitStep();
      ch = chanById(id);
      if ((ch && !ch->queue.empty()) || pending()) break;
      if (!ch || ch->closed || !go || st().shutdown) {
        evictChannel(id);
        return {1, newAwkValue("")};
      }
    }
  }
  if (pending()) return {2, newAwkValue("")};
  Str v = std::move(ch->queue.front());
  ch->queue.pop_front();
  evictChannel(id);
  return {0, newAwkValue(std::move(v))};
}

}  // namespace ombrix
