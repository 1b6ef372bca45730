// Channels between processes: shared-memory rings ("shm:" + the path of a
// 66048-byte file: a header with two process-shared semaphores and a 65536-
// byte ring of length-prefixed messages) and FIFO channels (the FIFO's path;
// a message is one line). Files this process created are removed at exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

constexpr uint32_t kShmRingCapacity = 65536;
constexpr size_t kShmFileSize = 512 + kShmRingCapacity;

void registerCreatedChannel(const std::string& path);
// Removes the path when this process created it as a channel (or, in a
// hatchling, when its spawner did); false (and nothing removed) otherwise.
bool removeCreatedChannel(const std::string& path);
// A hatchling whose spawner has gone ends (status 1) instead of waiting.
void hatchOrphanCheck();

// Shared-memory rings; paths are the text after "shm:".
std::string dkShmChannelNew();
// False when the message was refused (too large, or no ring at the path).
bool shmSend(const std::string& path, std::string_view msg);
bool shmTrySend(const std::string& path, std::string_view msg);
// The next message; nothing when no ring is at the path or the time-out
// (ms, negative: none) passed.
std::optional<std::string> shmRecv(const std::string& path, int64_t timeoutMs);
bool shmCanRecv(const std::string& path);
// A receive would not wait: a message is there, or the ring was removed
// (the channel is closed and its receive answers at once).
bool shmRecvReady(const std::string& path);
bool shmCanSend(const std::string& path);

// FIFO channels.
// The private directory (mkdtemp, 0700) that this process's FIFO channels
// are made in, created on first use and removed at exit; "" when it cannot
// be made.
std::string fifoChannelDir();
std::string dkFifoChannelNew();
// A send that could never complete (nothing else can receive) raises the
// channel deadlock; so does the shared-memory send.
bool fifoSend(const std::string& path, std::string_view line);
// Only when the whole line goes in without waiting.
bool fifoTrySend(const std::string& path, std::string_view line);
// One line, never more: readers in several processes share the lines. A
// half-written line stays held for this process's next receive. Nothing
// when the FIFO is gone (closed) or the time-out passed.
std::optional<std::string> fifoRecv(const std::string& path, int64_t timeoutMs);
bool fifoCanRecv(const std::string& path);
// As shmRecvReady, for FIFOs.
bool fifoRecvReady(const std::string& path);
// A reader has it open and a line of up to a page would not wait.
bool fifoCanSend(const std::string& path);
// Closes this process's reading side of the FIFO.
void fifoForget(const std::string& path);
// The same once no line is left in it: lines sent before a Close are still
// received here, then the receive reports the channel closed.
void fifoRelease(const std::string& path);

class ChannelStall;
// Whether a receive from any of these channels (FIFO paths, "shm:" rings)
// could never complete: each was made here, nothing outside this process's
// threads may send to it or close it, and no other thread can (the stall
// counts the caller as waiting; seen is channelActivity() read before the
// look that found them empty). threads: the caller also waits on thread
// handles (watched by the stall), which only other threads can make ready.
bool channelRecvStuck(const std::vector<std::string>& handles, ChannelStall& stall, uint64_t seen,
                      bool threads = false);
bool channelRecvStuck(const std::string& handle, ChannelStall& stall, uint64_t seen);
// A uniquely named FIFO in dir (the temporary directory when empty).
AwkValue dkNativePipeSafe(const AwkValue& dir, const AwkValue& mode);

}  // namespace ombrix

namespace ombrix {
// Records, before the hatch settings are cleared, that this process is a
// hatchling of its current parent (the orphan rule watches that parent).
void markHatchling();
}  // namespace ombrix
