// Signals programs may name: the name/number table, the recording handler,
// the pending marks and sender records taken at safe points, and the record
// of signals inherited as ignored. Rules never run inside the handler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// The name inline: a table of pointers is relocated data, written at every
// start.
struct SignalEntry {
  char name[12];
  int32_t num;  // the host's number
  bool inCatchAll;
};

// The catchable signals in their fixed order (host numbers; the host has no
// SIGINFO, so the table holds 21 rows).
extern const SignalEntry kSigTable[];
extern const size_t kSigTableSize;

struct SigRecord {
  int64_t pid = 0;
  int64_t uid = 0;
  int64_t code = 0;
  int64_t status = 0;
};

// The signal whose rule is running now (0 when none); set by the code that
// delivers rules.
extern int32_t gActiveSignal;

int32_t signalNumByName(std::string_view name);
std::string signalNameByNum(int32_t num);
bool isCatchableSignal(int32_t num) noexcept;
std::vector<int32_t> catchAllSignals();
// Installs the recording handler; without force an ignored disposition is
// kept.
void installSignal(int32_t num, bool force) noexcept;
// Takes the lowest pending signal (clearing its mark); -1 when none.
int32_t checkPendingSignal() noexcept;
// True when some signal 1..63 is pending (the mark is left set).
bool hasPendingSignal() noexcept;
// Forgets a pending mark of signal num.
void clearPendingSignal(int32_t num) noexcept;
SigRecord getSiginfo(int64_t num) noexcept;
bool signalForce(std::string_view name) noexcept;
bool signalIgnored(std::string_view name) noexcept;
bool currentSignalIgnored(int32_t num) noexcept;
// Records whether signal num was ignored at start, if not yet recorded:
// call before any change to its disposition (the functions here do).
void noteInheritedSignal(int32_t num) noexcept;
// Records all of them as they are now.
void captureInheritedIgnored() noexcept;
// Ignores signal num, recording first what it inherited from the
// disposition the same call replaces (one system call, not a query and a
// change).
void ignoreSignalNotingInherited(int32_t num) noexcept;
void resetSignalDefault(int32_t num) noexcept;

// Start-up of the module. The inherited ignores are recorded when first
// asked for or before ombrix first changes a signal, not here.
void initSignalsModule() noexcept;

}  // namespace ombrix
