// The cooperative carrier: tasks run as coroutines on the interpreter's own
// thread and talk through unbounded channels named "coop:<id>"; actor tasks
// also answer queued calls. Everything is per thread; switches happen only
// where a task waits, by one waiting rule that also detects deadlock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// Runs body as the first task and schedules until every task has ended;
// raises again a failure that ended the run, else reports the first task
// that failed.
void coopRun(std::function<void()> body);
using CoopBodyMaker =
    std::function<std::function<void()>(const AwkValue& inCh, const AwkValue& outCh)>;
// A new task; its handle is its output channel.
AwkValue coopSpawn(const std::string& name, const CoopBodyMaker& maker, int64_t stackMiB,
                   bool servesRpc);
void coopKill(const AwkValue& handle);
bool coopIsAlive(const AwkValue& handle);
int64_t coopExitCode(const AwkValue& handle);
bool coopModeActive() noexcept;
bool coopDeadlockDetected() noexcept;
// One waiting step for a caller that polls something outside the channels;
// false when it must give up.
bool coopWaitTurn();
// coopWaitTurn for a caller that polls the coop channels ids (a select):
// a value sent to one of them is activity, not a deadlock.
bool coopWaitTurnOn(const std::vector<int64_t>& ids);
// Every other task waits on a coop channel that nothing queued can wake, so
// only the caller can ever run again: it may block its thread outright.
bool coopOthersStuck();
// coopWaitTurn for a receive from the worker of a thread slot: while that
// worker cannot answer, the caller counts as a task unable to run.
bool coopWaitTurnOnThread(int slot);
// coopWaitTurn for a receive from a live child process: the child may still
// answer, so the wait never counts towards a deadlock.
bool coopWaitTurnOnProcess();
// The lowest thread slot another task waits to receive from, or -1.
int coopLowestThreadWaitSlot();
// Consulted before a deadlock is declared (live hatch threads).
void coopSetExternalActivityHook(bool (*hook)());

// Handles and channels.
bool isCoopHandle(const AwkValue& v);
// Raises for a coop handle used on a hatch thread worker: it names a channel
// of the hatching thread's scheduler, which no other thread may touch.
void coopRefuseForeign(const char* op, const AwkValue& handle);
int64_t coopChanId(const AwkValue& v);
AwkValue coopChannelNew();
void coopSend(const AwkValue& handle, const AwkValue& value);
void coopSendRouted(const AwkValue& handle, const AwkValue& value);
// (closed, value): waits by the waiting rule while the channel is empty.
std::pair<bool, AwkValue> coopRecvOrClosed(const AwkValue& handle);
AwkValue coopRecv(const AwkValue& handle);
std::pair<bool, AwkValue> coopTryRecv(const AwkValue& handle);
bool coopCanRecv(const AwkValue& handle);
bool coopCanSend(const AwkValue& handle);
// A receive would not wait: a value is queued, or the channel is closed
// (or gone), which answers at once.
bool coopRecvReady(const AwkValue& handle);
void coopClose(const AwkValue& handle);
void coopCloseAndDiscard(const AwkValue& handle);
void coopCloseRouted(const AwkValue& handle);

// Calls to actor tasks.
struct CoopRpcRequest {
  std::string method;
  std::vector<AwkValue> args;
  AwkValue replyTo;
};
void coopRpcEnqueue(const AwkValue& server, CoopRpcRequest req);
std::vector<CoopRpcRequest> coopRpcTake(int64_t serverId);
void coopRpcReply(const CoopRpcRequest& req, const AwkValue& value);
// What a serving task does next: 0 a message, 1 input closed, 2 calls pending.
std::pair<int, AwkValue> coopServeRecv(const AwkValue& inCh, int64_t serverId);

}  // namespace ombrix
