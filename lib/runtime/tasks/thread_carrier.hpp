// The thread carrier: 256 worker slots, each with a one-item rendezvous queue
// into the worker and one out of it, the handle texts "thread:S.G" (slot and
// generation, so a stale handle never reaches the slot's next worker), the
// routed task operations on them and the shutdown that counts results nobody
// collected. One mutex and one condition variable guard all of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix {

constexpr int kMaxThreadWorkers = 256;
// How the report of a rendezvous no thread can complete begins.
constexpr std::string_view kHatchDeadlockText =
    "deadlock: every thread is blocked on a hatch handle: ";
// Worker threads get this stack: 2 MiB less one page.
constexpr size_t kThreadWorkerStackBytes = 2093056;

using ThreadEntry = void (*)(int slot);

// Slot life: alloc, mark, start; the worker ends with exactly one finish,
// its last act (its entry returns right after, waiting for nothing), so a
// finished worker is joined at once. The slot is free again when the worker
// has finished and its hatcher has taken the result or closed the handle.
int threadAllocSlot();
void threadMarkIsFn(int slot, bool isFn);
void threadStartWorker(int slot, ThreadEntry entry);
void threadFinish(int slot, int64_t exitCode, bool failed, const std::string& failure);
void threadJoinSlot(int slot);

// Worker side. Emit answers whether the hatcher took the text.
bool threadWorkerEmit(int slot, const std::string& text);
// A worker's last message, its last act before it finishes (a function
// worker's result, an actor's unfinished last line): the receive that
// takes it returns once the worker has finished.
bool threadWorkerDeliverResult(int slot, const std::string& text);
// (closed, text).
std::pair<bool, std::string> threadWorkerRecvInput(int slot);
// The calling worker's slot plus one, 0 on every other thread; read inline
// because every print of compiled code asks.
extern thread_local constinit int tWorkerSlot1 __attribute__((tls_model("initial-exec")));
// The slot of the calling worker thread, or -1.
inline int threadCurrentSlot() noexcept { return tWorkerSlot1 - 1; }
// True on a worker whose slot runs a hatched function (its prints go to
// standard output, not to the parent line by line).
bool threadCurrentIsGoroutine();

// Handles.
std::string threadHandleForSlot(int slot);
bool isThreadHandle(std::string_view h) noexcept;
// The slot a handle names (its generation still current), or -1.
int threadSlotOf(std::string_view h);

// Routed operations; a value that names no live slot is answered as the
// carrier's "no thread handle" result.
void threadSendRouted(std::string_view h, const std::string& text);
std::string threadRecvRouted(std::string_view h);
bool threadTrySendRouted(std::string_view h, const std::string& text);
std::pair<bool, std::string> threadTryRecvRouted(std::string_view h);
bool threadCanSend(std::string_view h);
bool threadCanRecv(std::string_view h);
// A receive would not wait: an item is offered or the queue is closed.
bool threadRecvReady(std::string_view h);
void threadCloseRouted(std::string_view h);
// Close of a thread handle: a failure owed to the hatcher is raised.
void threadCloseChecked(std::string_view h);
// The calling worker fails on a handle its hatcher gave it that it cannot
// use: its failure is the hatcher's to see, also at a Close.
void threadOweFailure(int slot);
bool threadIsAlive(std::string_view h);
int64_t threadExitCode(std::string_view h);
std::string threadFailureMessage(int slot);
[[noreturn]] void threadRaiseRendezvousFailure(int slot, const char* op);

bool threadAnyWorkerLive();
// Some live worker runs, or waits for something that may come without the
// calling thread: one that only waits in a hand-off nobody here takes part
// in (delivering a result nobody receives, say) does not count.
bool threadAnyWorkerCanGoOn();
// slot's worker offers an item, has closed its output or has ended.
bool threadSlotAnswered(int slot);
// A receive from slot's worker can only be answered after the calling thread
// sends something: the worker offers nothing and every live worker waits
// with nothing to wake it.
bool threadCannotAnswer(int slot);

// Counts a change that may let a waiting receive go on: a message sent to a
// channel of this process, or a channel closed.
void noteChannelActivity() noexcept;
uint64_t channelActivity() noexcept;

// A receive from channels of this process that waits with nothing to take,
// where only this process's other threads could send to them or close them.
// It counts as one more waiting thread for the deadlock test of the
// hand-offs: when every thread of the process waits, none can go on and
// nothing was sent since the receive last found its channels empty, no
// thread ever will, and the receive answers as a closed channel does.
class ChannelStall {
 public:
  ChannelStall() = default;
  ChannelStall(const ChannelStall&) = delete;
  ChannelStall& operator=(const ChannelStall&) = delete;
  ~ChannelStall();
  // seen: channelActivity() read before the look that found the channels
  // empty. True once the deadlock is found (here or by another thread).
  bool stuck(uint64_t seen);
  // A select also waits on these thread handles: an item offered there, or
  // the queue closed, lets it go on. Its wait is broken only when no plain
  // receive is left to break, since ending those may make a handle ready.
  void watchThreads(const std::vector<std::string>& handles);

 private:
  void* waiter();
  void* waiter_ = nullptr;
  bool listed_ = false;
};
// The number of threads the process runs, those that only wait for the
// program's own large-stack thread left out; 0 when it cannot be read.
int processThreads();
// Whether a worker slot was ever handed out in this process.
bool threadAnySlotTaken() noexcept;
// Closes every input, abandons every output, joins every worker; the number
// of results dropped undelivered.
int64_t threadShutdown();
// Joins the workers that have ended, or only wind down with their queues
// closed, and that no one joined yet; waits for no other running one, so a
// run stopping at once may call it.
void threadJoinFinished() noexcept;
// threadShutdown and, when results were dropped, the deadlock line (once per
// process); 2 then, else 0.
int dkHatchThreadShutdown();

}  // namespace ombrix
