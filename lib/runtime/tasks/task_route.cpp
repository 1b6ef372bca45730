// Routing of task and channel operations by handle kind. The forms are tested
// in a fixed order: coop, thread, live coprocess token, shared-memory ring,
// FIFO channel.
#include "runtime/tasks/task_route.hpp"

#include <chrono>
#include <string>
#include <thread>

#include "runtime/json/json_channel.hpp"
#include "runtime/tasks/coop.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

std::string encoded(const AwkValue& v) { return textOf(awkChannelEncode(v)); }

AwkValue decoded(const std::string& text) { return awkChannelDecode(newAwkValue(text)); }

[[noreturn]] void unknownHandle(const char* op, const AwkValue& h) {
  throw TaskError(std::string(op) + ": '" + textOf(h) + "' names no task or channel");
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
    if (!coopWaitTurn()) return newAwkValue("");
    // Every other task waits too: give the worker time instead of spinning.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

AwkValue dkTaskSend(const AwkValue& h, const AwkValue& v) {
  if (isCoopHandle(h)) {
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
  unknownHandle("send", h);
}

AwkValue dkTaskRecv(const AwkValue& h) {
  if (isCoopHandle(h)) return awkChannelDecode(coopRecv(h));
  std::string t = textOf(h);
  if (isThreadHandle(t)) return decoded(threadRecvText(h));
  if (isLiveCoprocToken(h)) return coprocRecv(h, -1);
  unknownHandle("recv", h);
}

AwkValue dkTaskRecvTimeout(const AwkValue& h, int64_t ms) {
  if (ms < 0) ms = 0;
  std::string t = textOf(h);
  if (isCoopHandle(h) || isThreadHandle(t)) {
    // Both carriers are polled so that the time-out holds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      AwkValue got = dkTaskTryRecv(h);
      if (structTypeName(got).view() == "Some") return structGetField(got, "value");
      if (std::chrono::steady_clock::now() >= deadline) return newAwkValue("");
      if (isCoopHandle(h)) {
        if (!coopCanSend(h) && !coopCanRecv(h)) return newAwkValue("");
        if (!coopWaitTurn()) return newAwkValue("");
      } else {
        if (!threadIsAlive(t) && !threadCanRecv(t)) return dkTaskRecv(h);
        if (coopModeActive() && !coopWaitTurn()) return newAwkValue("");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  if (isLiveCoprocToken(h)) return coprocRecv(h, ms);
  unknownHandle("recv_timeout", h);
}

AwkValue dkTaskTryRecv(const AwkValue& h) {
  if (isCoopHandle(h)) {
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
  return awkNone();
}

AwkValue dkTaskTrySend(const AwkValue& h, const AwkValue& v) {
  if (isCoopHandle(h)) {
    if (!coopCanSend(h)) return newAwkValue(0);
    coopSendRouted(h, awkChannelEncode(v));
    return newAwkValue(1);
  }
  std::string t = textOf(h);
  if (isThreadHandle(t)) return newAwkValue(threadTrySendRouted(t, encoded(v)) ? 1 : 0);
  if (isLiveCoprocToken(h))
    return newAwkValue(coprocSendLine(coprocTokenOf(h), encoded(v)) ? 1 : 0);
  return newAwkValue(0);
}

bool dkTaskCanRecv(const AwkValue& h) {
  if (isCoopHandle(h)) return coopCanRecv(h);
  std::string t = textOf(h);
  if (isThreadHandle(t)) return threadCanRecv(t);
  if (isLiveCoprocToken(h)) return coprocCanRead(coprocTokenOf(h));
  return false;
}

bool dkTaskCanSend(const AwkValue& h) {
  if (isCoopHandle(h)) return coopCanSend(h);
  std::string t = textOf(h);
  if (isThreadHandle(t)) return threadCanSend(t);
  if (isLiveCoprocToken(h)) return true;
  return false;
}

void dkTaskClose(const AwkValue& h) {
  if (isCoopHandle(h)) return coopCloseRouted(h);
  std::string t = textOf(h);
  if (isThreadHandle(t)) return threadCloseRouted(t);
  if (isLiveCoprocToken(h)) dkNativeCoprocClose(h);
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
  return 0;
}

AwkValue dkChannelNew(const AwkValue& kind) {
  (void)kind;
  if (coopModeActive()) return coopChannelNew();
  throw TaskError("Channel: only coop channels are available in this build");
}

int64_t dkSelect(const std::vector<AwkValue>& handles) {
  if (handles.empty()) return 0;
  for (;;) {
    for (size_t i = 0; i < handles.size(); ++i)
      if (dkTaskCanRecv(handles[i])) return int64_t(i) + 1;
    if (coopModeActive()) {
      if (!coopWaitTurn()) return 0;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace ombrix
