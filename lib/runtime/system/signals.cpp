// The signal table, the async-signal-safe recording handler and the polling
// side. The handler only stores the sender record and one pending mark.
#include "runtime/system/signals.hpp"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace ombrix {

// Lets a signal handler record what arrived and ordinary code collect it later by polling.
// installHandler directs a signal to ombrixSignalAction, which fills gSigRec and then sets a mark
// in gPendingSig; checkPendingSignal takes the mark and getSiginfo reads the record. This table
// translates between names and numbers and decides which signals count as catchable. Whether a
// signal was ignored at start must be saved in gInheritedIgnored before its disposition first
// changes, because the system then reports only the new one.
const SignalEntry kSigTable[] = {
    {"SIGHUP", SIGHUP, true},       {"SIGINT", SIGINT, true},    {"SIGQUIT", SIGQUIT, true},
    {"SIGTERM", SIGTERM, true},     {"SIGUSR1", SIGUSR1, true},  {"SIGUSR2", SIGUSR2, true},
    {"SIGPIPE", SIGPIPE, true},     {"SIGALRM", SIGALRM, true},  {"SIGCHLD", SIGCHLD, false},
    {"SIGCONT", SIGCONT, false},    {"SIGTSTP", SIGTSTP, false}, {"SIGABRT", SIGABRT, true},
    {"SIGWINCH", SIGWINCH, false},  {"SIGXCPU", SIGXCPU, true},  {"SIGXFSZ", SIGXFSZ, true},
    {"SIGVTALRM", SIGVTALRM, true}, {"SIGPROF", SIGPROF, true},  {"SIGIO", SIGIO, false},
#ifdef SIGINFO
    {"SIGINFO", SIGINFO, false},
#endif
    {"SIGURG", SIGURG, false},      {"SIGTTIN", SIGTTIN, true},  {"SIGTTOU", SIGTTOU, true},
};
// Computed here, where the array's length is known; the header declares it without one.
const size_t kSigTableSize = sizeof kSigTable / sizeof kSigTable[0];

int32_t gActiveSignal = 0;

namespace {

// Array slots run from 0 to 63, so each function that indexes by signal number checks its range
// first.
constexpr int kMaxSig = 64;

// Lock-free atomics are async-signal-safe; relaxed order is enough because a
// mark is only a flag and the record is read after the mark is seen.
std::atomic<int32_t> gPendingSig[kMaxSig];
// Holds the latest signal of its number only: a second one before the poll overwrites the first.
struct AtomicRecord {
  std::atomic<int64_t> pid{0}, uid{0}, code{0}, status{0};
};
AtomicRecord gSigRec[kMaxSig];
// Whether each signal was ignored when the program started: 0 not asked yet,
// 1 no, 2 yes. Asked at the first question or just before ombrix first
// changes the signal, not at start (21 system calls a start did not need).
std::atomic<uint8_t> gInheritedIgnored[kMaxSig];

bool isBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimBlanks(std::string_view s) noexcept {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

void ombrixSignalAction(int sig, siginfo_t* info, void*) {
  if (sig < 0 || sig >= kMaxSig) return;
  if (info != nullptr) {
    gSigRec[sig].pid.store(info->si_pid, std::memory_order_relaxed);
    gSigRec[sig].uid.store(int64_t(uint64_t(info->si_uid)), std::memory_order_relaxed);
    gSigRec[sig].code.store(info->si_code, std::memory_order_relaxed);
    // si_status carries a child's exit status or signal, so it is read for SIGCHLD only; for other
    // signals the stored status stays 0.
    if (sig == SIGCHLD) gSigRec[sig].status.store(info->si_status, std::memory_order_relaxed);
  }
  // Set after the record is stored. It is a flag, not a count: three SIGUSR1 between two polls are
  // taken as one.
  gPendingSig[sig].store(1, std::memory_order_relaxed);
}

void installHandler(int32_t num) noexcept {
  // Has to come before sigaction, or the query would find the recording handler and note the
  // signal as not ignored.
  noteInheritedSignal(num);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = ombrixSignalAction;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;  // no SA_RESTART: blocked calls fail with EINTR
  sigaction(num, &sa, nullptr);
}

}  // namespace

// Accepts a name in either case, with or without "SIG", or a decimal number: " int " becomes
// "SIGINT". A number is not checked against the table, so "999" returns 999 and callers must check
// the range.
int32_t signalNumByName(std::string_view name) {
  std::string_view t = trimBlanks(name);
  if (t.empty()) return -1;
  if (t == "0" || t == "SIG0") return 0;
  if (t[0] >= '0' && t[0] <= '9') {
    int32_t n = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    // Refuses numbers too large for int32_t and trailing characters, as in "15x".
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return -1;
    return n;
  }
  std::string up;
  up.reserve(t.size() + 3);
  for (char c : t) up += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  if (up.compare(0, 3, "SIG") != 0) up.insert(0, "SIG");
  for (size_t i = 0; i < kSigTableSize; i++)
    if (up == kSigTable[i].name) return kSigTable[i].num;
  if (up == "SIGPOLL") return SIGIO;
#ifdef SIGINFO
  if (up == "SIGINFO") return SIGINFO;
#endif
  // These two have numbers but no table row, since no process can catch them; isCatchableSignal
  // therefore refuses them, and signalNameByNum gives "SIG9" for SIGKILL.
  if (up == "SIGKILL") return SIGKILL;
  if (up == "SIGSTOP") return SIGSTOP;
  return -1;
}

std::string signalNameByNum(int32_t num) {
  for (size_t i = 0; i < kSigTableSize; i++)
    if (kSigTable[i].num == num) return kSigTable[i].name;
  return "SIG" + std::to_string(num);
}

bool isCatchableSignal(int32_t num) noexcept {
  for (size_t i = 0; i < kSigTableSize; i++)
    if (kSigTable[i].num == num) return true;
  return false;
}

std::vector<int32_t> catchAllSignals() {
  std::vector<int32_t> out;
  for (size_t i = 0; i < kSigTableSize; i++)
    if (kSigTable[i].inCatchAll) out.push_back(kSigTable[i].num);
  return out;
}

// Passing no new action makes sigaction a pure query. A failed query counts as not ignored.
bool currentSignalIgnored(int32_t num) noexcept {
  if (num <= 0 || num >= kMaxSig) return false;
  struct sigaction old;
  if (sigaction(num, nullptr, &old) != 0) return false;
  // The flag is tested first because sa_handler is meaningful only when SA_SIGINFO is clear.
  return !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

// Goes by the disposition in force now, not the one inherited at start.
void installSignal(int32_t num, bool force) noexcept {
  if (num <= 0) return;
  if (!force && currentSignalIgnored(num)) return;
  installHandler(num);
}

// Takes signals by number, not by arrival: with SIGTERM (15) and SIGINT (2) both pending, this
// call returns 2 and the next 15.
int32_t checkPendingSignal() noexcept {
  for (int i = 1; i < kMaxSig; i++) {
    if (gPendingSig[i].load(std::memory_order_relaxed) != 0) {
      gPendingSig[i].store(0, std::memory_order_relaxed);
      return i;
    }
  }
  return -1;
}

bool hasPendingSignal() noexcept {
  for (int i = 1; i < kMaxSig; i++)
    if (gPendingSig[i].load(std::memory_order_relaxed) != 0) return true;
  return false;
}

void clearPendingSignal(int32_t num) noexcept {
  if (num > 0 && num < kMaxSig) gPendingSig[num].store(0, std::memory_order_relaxed);
}

// An out-of-range number gives a record of zeros. Taking the pending mark does not clear the
// record, which lasts until the next signal of that number.
SigRecord getSiginfo(int64_t num) noexcept {
  SigRecord r;
  if (num < 0 || num >= kMaxSig) return r;
  const AtomicRecord& a = gSigRec[num];
  r.pid = a.pid.load(std::memory_order_relaxed);
  r.uid = a.uid.load(std::memory_order_relaxed);
  r.code = a.code.load(std::memory_order_relaxed);
  r.status = a.status.load(std::memory_order_relaxed);
  return r;
}

bool signalForce(std::string_view name) noexcept {
  int32_t n;
  // Building the upper-case name can allocate and throw, which must not escape a noexcept
  // function.
  try {
    n = signalNumByName(name);
  } catch (...) {
    return false;
  }
  if (n < 1 || !isCatchableSignal(n)) return false;
  installHandler(n);
  return true;
}

// Answers for the start of the program, so the result stays the same after a handler is installed.
bool signalIgnored(std::string_view name) noexcept {
  int32_t n;
  try {
    n = signalNumByName(name);
  } catch (...) {
    return false;
  }
  if (n < 1 || n >= kMaxSig) return false;
  noteInheritedSignal(n);
  return gInheritedIgnored[n].load(std::memory_order_relaxed) == 2;
}

// The first answer stands: once the entry is 1 or 2, later calls leave it alone.
void noteInheritedSignal(int32_t num) noexcept {
  if (num < 1 || num >= kMaxSig || gInheritedIgnored[num].load(std::memory_order_relaxed) != 0)
    return;
  gInheritedIgnored[num].store(currentSignalIgnored(num) ? 2 : 1, std::memory_order_relaxed);
}

void ignoreSignalNotingInherited(int32_t num) noexcept {
  if (num < 1 || num >= kMaxSig) return;
  // What signal(num, SIG_IGN) installs.
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  ign.sa_flags = SA_RESTART;
  struct sigaction old {};
  if (::sigaction(num, &ign, &old) != 0) return;
  // A nonzero entry was noted earlier and is kept, since old may by now be a disposition set by
  // this program.
  if (gInheritedIgnored[num].load(std::memory_order_relaxed) == 0) {
    const bool wasIgnored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
    gInheritedIgnored[num].store(wasIgnored ? 2 : 1, std::memory_order_relaxed);
  }
}

// Overwrites entries already noted, unlike noteInheritedSignal, so a call after dispositions have
// changed would record those instead of the inherited ones.
void captureInheritedIgnored() noexcept {
  for (size_t i = 0; i < kSigTableSize; i++) {
    int32_t n = kSigTable[i].num;
    if (n >= 1 && n < kMaxSig)
      gInheritedIgnored[n].store(currentSignalIgnored(n) ? 2 : 1, std::memory_order_relaxed);
  }
}

void resetSignalDefault(int32_t num) noexcept {
  if (!isCatchableSignal(num)) return;
  noteInheritedSignal(num);
  // Restored before the unblocking below, so a signal held back by the mask meets the default
  // action, not the recording handler. The mask change affects the calling thread only.
  signal(num, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, num);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void initSignalsModule() noexcept {}

}  // namespace ombrix
