// Routing of task and channel operations by handle kind. The forms are tested
// in a fixed order: coop, thread, live coprocess token, shared-memory ring,
// FIFO channel. A send the transport refused is reported, and every receive
// time-out holds, whatever the transport.
#include "runtime/tasks/task_route.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "runtime/json/json_channel.hpp"
#include "runtime/tasks/channels.hpp"
#include "runtime/tasks/coop.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

using Clock = std::chrono::steady_clock;

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

std::string encoded(const AwkValue& v) { return textOf(awkChannelEncode(v)); }

AwkValue decoded(const std::string& text) { return awkChannelDecode(newAwkValue(text)); }

bool isShm(const std::string& t) { return t.compare(0, 4, "shm:") == 0; }

[[noreturn]] void refused(const char* op, const std::string& h) {
  throw TaskError(std::string(op) + ": channel '" + h + "' refused the message");
}

// One line from a coprocess, decoded. At the end of its output a child that
// failed makes the receive fail, so a crash never reads as an empty message.
AwkValue coprocRecv(const AwkValue& h, int64_t ms) {
  int64_t token = coprocTokenOf(h);
  bool timedOut = false;
  auto [got, line] = coprocRecvLine(token, ms, timedOut);
  if (got) return decoded(line);
  if (timedOut) return newAwkValue("");
  int64_t code = int64_t(toNum(dkNativeCoprocWait(h)));
  if (code > 0)
    throw TaskError("recv: task " + textOf(h) + " ended with status " + std::to_string(code) +
                    " before sending a value");
  return newAwkValue("");
}

// A thread receive with a time-out: polled, so the time-out holds.
AwkValue threadRecvTimeout(const std::string& t, int64_t ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto got = threadTryRecvRouted(t);
    if (got.first) return decoded(got.second);
    if (!threadIsAlive(t)) return decoded(threadRecvText(newAwkValue(t)));
    if (Clock::now() >= deadline) return newAwkValue("");
    if (coopModeActive()) {
      if (!coopWaitTurn()) return newAwkValue("");
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
}

AwkValue coopRecvTimeout(const AwkValue& h, int64_t ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto got = coopTryRecv(h);
    if (got.first) return awkChannelDecode(got.second);
    if (!coopCanSend(h) || Clock::now() >= deadline || !coopWaitTurn()) return newAwkValue("");
  }
}

}  // namespace

std::string threadRecvText(const AwkValue& h) {
  if (coopModeActive()) return textOf(recvThreadInCoop(h));
  return threadRecvRouted(textOf(h));
}

AwkValue recvThreadInCoop(const AwkValue& h) {
  std::string t = textOf(h);
  int slot = threadSlotOf(t);
  if (slot < 0) return newAwkValue("");
  for (;;) {
    auto got = threadTryRecvRouted(t);
    if (got.first) return newAwkValue(got.second);
    if (!threadIsAlive(t)) {
      got = threadTryRecvRouted(t);
      if (got.first) return newAwkValue(got.second);
      if (!threadFailureMessage(slot).empty()) threadRaiseRendezvousFailure(slot, "recv");
      return newAwkValue("");
    }
    // With no other task able to run, the receive waits in the carrier like
    // one outside the scheduler, where a worker that never answers is seen
    // as the deadlock it is (polling would see a live worker for ever).
    if (coopOthersStuck()) {
      int other = coopLowestThreadWaitSlot();
      if (other < 0) return newAwkValue(threadRecvRouted(t));
      // Other tasks poll workers that cannot answer: once this one cannot
      // either, nothing can, and the wait is met on the lowest slot waited
      // on, so the report does not depend on which task came here first.
      if (threadCannotAnswer(slot))
        return newAwkValue(threadRecvRouted(threadHandleForSlot(std::min(slot, other))));
    }
    if (!coopWaitTurnOnThread(slot)) return newAwkValue("");
    // Every other task waits too: give the worker time instead of spinning.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

AwkValue dkTaskSend(const AwkValue& h, const AwkValue& v) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("send", h);
    coopSendRouted(h, awkChannelEncode(v));
    return newAwkValue("");
  }
  std::string t = textOf(h);
  if (isThreadHandle(t)) {
    threadSendRouted(t, encoded(v));
    return newAwkValue("");
  }
  if (isLiveCoprocToken(h)) {
    if (!coprocSendLine(coprocTokenOf(h), encoded(v)))
      throw TaskError("send: task " + t + " no longer takes input");
    return newAwkValue("");
  }
  if (isShm(t)) {
    if (!shmSend(t.substr(4), encoded(v))) refused("send", t);
    return newAwkValue("");
  }
  if (!fifoSend(t, encoded(v))) refused("send", t);
  return newAwkValue("");
}

AwkValue dkTaskRecv(const AwkValue& h) { return dkTaskRecvTimeout(h, -1); }

AwkValue dkTaskRecvTimeout(const AwkValue& h, int64_t ms) {
  bool limited = ms >= 0;
  if (isCoopHandle(h)) {
    coopRefuseForeign(limited ? "recv_timeout" : "recv", h);
    return limited ? coopRecvTimeout(h, ms) : awkChannelDecode(coopRecv(h));
  }
  std::string t = textOf(h);
  if (isThreadHandle(t)) return limited ? threadRecvTimeout(t, ms) : decoded(threadRecvText(h));
  if (isLiveCoprocToken(h)) return coprocRecv(h, ms);
  std::optional<std::string> got = isShm(t) ? shmRecv(t.substr(4), ms) : fifoRecv(t, ms);
  return got ? decoded(*got) : newAwkValue("");
}

AwkValue dkTaskTryRecv(const AwkValue& h) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("try_recv", h);
    auto got = coopTryRecv(h);
    return got.first ? awkSome(awkChannelDecode(got.second)) : awkNone();
  }
  std::string t = textOf(h);
  if (isThreadHandle(t)) {
    auto got = threadTryRecvRouted(t);
    return got.first ? awkSome(decoded(got.second)) : awkNone();
  }
  if (isLiveCoprocToken(h)) {
    if (!coprocCanRead(coprocTokenOf(h))) return awkNone();
    return awkSome(coprocRecv(h, 0));
  }
  std::optional<std::string> got = isShm(t) ? shmRecv(t.substr(4), 0) : fifoRecv(t, 0);
  return got ? awkSome(decoded(*got)) : awkNone();
}

AwkValue dkTaskTrySend(const AwkValue& h, const AwkValue& v) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("try_send", h);
    if (!coopCanSend(h)) return newAwkValue(0);
    coopSendRouted(h, awkChannelEncode(v));
    return newAwkValue(1);
  }
  std::string t = textOf(h);
  bool ok;
  if (isThreadHandle(t))
    ok = threadTrySendRouted(t, encoded(v));
  else if (isLiveCoprocToken(h))
    ok = coprocSendLine(coprocTokenOf(h), encoded(v));
  else if (isShm(t))
    ok = shmTrySend(t.substr(4), encoded(v));
  else
    ok = fifoTrySend(t, encoded(v));
  return newAwkValue(ok ? 1 : 0);
}

// A receive would not wait: a message is there, or the channel is closed,
// whose receive answers at once with the empty string (so a select over a
// closed channel ends instead of waiting for ever).
bool dkTaskCanRecv(const AwkValue& h) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("CanRecv", h);
    return coopRecvReady(h);
  }
  std::string t = textOf(h);
  if (isThreadHandle(t)) return threadRecvReady(t);
  if (isLiveCoprocToken(h)) return coprocCanRead(coprocTokenOf(h));
  if (isShm(t)) return shmRecvReady(t.substr(4));
  return fifoRecvReady(t);
}

bool dkTaskCanSend(const AwkValue& h) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("CanSend", h);
    return coopCanSend(h);
  }
  std::string t = textOf(h);
  if (isThreadHandle(t)) return threadCanSend(t);
  if (isLiveCoprocToken(h)) return true;
  if (isShm(t)) return shmCanSend(t.substr(4));
  return fifoCanSend(t);
}

void dkTaskClose(const AwkValue& h) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("Close", h);
    return coopCloseRouted(h);
  }
  std::string t = textOf(h);
  if (isThreadHandle(t)) return threadCloseChecked(t);
  if (isLiveCoprocToken(h)) {
    dkNativeCoprocClose(h);
    return;
  }
  // Only files this process made as channels are removed.
  if (isShm(t)) {
    removeCreatedChannel(t.substr(4));
    return;
  }
  removeCreatedChannel(t);
  fifoRelease(t);
}

bool dkTaskIsAlive(const AwkValue& h) { return toNum(dkNativeCoprocIsAlive(h)) != 0; }

int64_t dkTaskExitCode(const AwkValue& h) { return int64_t(toNum(dkNativeCoprocExitCode(h))); }

void dkTaskKill(const AwkValue& h, bool force) {
  if (force)
    dkNativeCoprocForceKill(h);
  else
    dkNativeCoprocKill(h);
}

int64_t dkChannelCapacity(const AwkValue& h) {
  if (isCoopHandle(h)) return -1;
  std::string t = textOf(h);
  if (isThreadHandle(t)) return 0;
  if (isLiveCoprocToken(h)) return -1;
  if (isShm(t)) return kShmRingCapacity;
  return 0;
}

AwkValue dkChannelNew(const AwkValue& kind) {
  if (coopModeActive()) return coopChannelNew();
  std::string k = textOf(kind);
  if (k == "shm" || k == "shmfile") return newAwkValue(dkShmChannelNew());
  return newAwkValue(dkFifoChannelNew());
}

bool selectRecvStuck(const std::vector<AwkValue>& handles, ChannelStall& stall, uint64_t seen) {
  if (handles.empty()) return false;
  std::vector<std::string> chans;
  std::vector<std::string> threads;
  chans.reserve(handles.size());
  for (const AwkValue& h : handles) {
    if (isCoopHandle(h) || isLiveCoprocToken(h)) return false;
    std::string t = textOf(h);
    (isThreadHandle(t) ? threads : chans).push_back(std::move(t));
  }
  // A thread handle becomes ready only by its worker's doing: the select
  // waits as a join does, and the worker's own waits decide.
  if (!threads.empty()) stall.watchThreads(threads);
  return channelRecvStuck(chans, stall, seen, !threads.empty());
}

int64_t dkSelect(const std::vector<AwkValue>& handles) {
  if (handles.empty()) return 0;
  std::vector<int64_t> coopIds;
  for (const AwkValue& h : handles)
    if (isCoopHandle(h)) {
      coopRefuseForeign("Select", h);
      coopIds.push_back(coopChanId(h));
    }
  ChannelStall stall;
  for (unsigned round = 1;; ++round) {
    hatchOrphanCheck();
    uint64_t seen = channelActivity();
    for (size_t i = 0; i < handles.size(); ++i)
      if (dkTaskCanRecv(handles[i])) return int64_t(i) + 1;
    if (coopModeActive()) {
      if (!coopWaitTurnOn(coopIds)) return 0;
    } else {
      // Asked every tenth round: a select that something makes ready soon
      // pays nothing for it.
      if (round % 10 == 0 && selectRecvStuck(handles, stall, seen)) {
        noteChannelRecvDeadlock();
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace ombrix
