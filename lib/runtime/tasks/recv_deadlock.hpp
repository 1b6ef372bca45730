#pragma once

// A receive that could never complete, kept apart from the channels so that
// the end of a compiled run can ask about it without linking them.

namespace ombrix {

// What a run ends with when a receive could never complete, as a coop
// deadlock ends one: the report on standard error and status 2. A run that
// ran no coop tasks names its threads instead (recvDeadlockReport).
inline constexpr const char* kRecvDeadlockReport =
    "ombrix: coop deadlock - every hatched worker is blocked on recv and no one can send";
inline constexpr const char* kThreadRecvDeadlockReport =
    "ombrix: deadlock - every thread is blocked on recv or select and no one can send";

// The report of a receive or select that could never complete: the coop
// deadlock's in a run under the coop scheduler, else the threads'. The code
// generators choose by whether the program hatches coop tasks.
constexpr const char* recvDeadlockReportFor(bool coop) noexcept {
  return coop ? kRecvDeadlockReport : kThreadRecvDeadlockReport;
}

// Records that this process ran its program under the coop scheduler.
void noteCoopRun() noexcept;
// The report for this process's run.
const char* recvDeadlockReport() noexcept;
// Writes that report and a newline to standard error, flushed.
void writeRecvDeadlockReport() noexcept;

// Whether a receive on a channel of this process found that nothing could
// ever send to it or close it (it then answered as a closed channel does).
bool channelRecvDeadlocked() noexcept;
// Records that finding.
void noteChannelRecvDeadlock() noexcept;
// True the first time it is asked after that finding: the report goes out
// once, whichever end of the run comes to it first.
bool takeChannelRecvDeadlockReport() noexcept;

}  // namespace ombrix
