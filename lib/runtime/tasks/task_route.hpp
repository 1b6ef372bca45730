// The one task and channel vocabulary, routed by the text of a handle: coop
// handles to the cooperative scheduler, thread handles to the thread carrier,
// coprocess tokens to the coprocess table, "shm:" paths to shared-memory rings
// and any other text to a FIFO channel. Values travel encoded by the channel
// codec and are decoded on receipt.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue dkTaskSend(const AwkValue& h, const AwkValue& v);
AwkValue dkTaskRecv(const AwkValue& h);
// A negative time-out waits as 0.
AwkValue dkTaskRecvTimeout(const AwkValue& h, int64_t ms);
AwkValue dkTaskTryRecv(const AwkValue& h);                     // Some(value) or None
AwkValue dkTaskTrySend(const AwkValue& h, const AwkValue& v);  // 1 or 0
// True also for a closed channel: its receive does not wait.
bool dkTaskCanRecv(const AwkValue& h);
bool dkTaskCanSend(const AwkValue& h);
void dkTaskClose(const AwkValue& h);
bool dkTaskIsAlive(const AwkValue& h);
int64_t dkTaskExitCode(const AwkValue& h);
// Ends a task: a coop task is killed, a thread handle closed, a child
// process sent SIGKILL (force) or SIGTERM.
void dkTaskKill(const AwkValue& h, bool force);
int64_t dkChannelCapacity(const AwkValue& h);
AwkValue dkChannelNew(const AwkValue& kind);
// The index (from 1) of the first handle a receive would not block on,
// polling every 10 ms; 0 for no handles, and 0 when none can ever be ready
// (the run then ends with the deadlock report).
int64_t dkSelect(const std::vector<AwkValue>& handles);
class ChannelStall;
// Whether a select outside the coroutines, none of whose handles was ready
// (seen: channelActivity() read before the look), waits for ever: every
// handle is a channel of this process that nothing can send to or close, or
// a thread worker's handle that every other thread's waits keep from ready.
// Other tasks' handles (coroutines, child processes) are never taken for one.
bool selectRecvStuck(const std::vector<AwkValue>& handles, ChannelStall& stall, uint64_t seen);

// A receive from a thread handle while the coop scheduler runs: polls and
// lets the other coroutines run in between.
AwkValue recvThreadInCoop(const AwkValue& h);
// Raw (undecoded) text of a thread receive in either mode.
std::string threadRecvText(const AwkValue& h);

}  // namespace ombrix
