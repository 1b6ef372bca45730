// Start and end of a compiled program and of its worker threads, the value
// table's two native entries, capability scopes and failed assertions.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_redirect.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/collections/vec_values.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/region.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/system/stack_limit.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"

namespace ombrix {

const char* rootPush(AbiState& s, const char* p, size_t n) {
  s.rgTopLen = n;
  if (n == 0) return s.rgTop = "";
  if (regionDepth() > 0)
    s.rgTop = regionCStr(p, n);
  else
    s.rgTop = s.ombrixArena.put(p, n);
  return s.rgTop;
}

namespace {

std::once_flag gModulesOnce;

// Every runtime module's start-up, once per process, in the order the
// interpreter's main uses.
void initRuntimeModules() {
  std::call_once(gModulesOnce, [] {
    initValueModule();
    initBytesModule();
    initStructModule();
    initCollectionsModule();
    initVecModule();
    initSignalsModule();
    initIoModule();
    initRegexModule();
    raiseStackLimit();
  });
}

void resetSpecials(AbiState& s) {
  s.gOmbrixFS = Str(" ");
  s.gOmbrixOFS = Str(" ");
  s.gOmbrixORS = Str("\n");
  s.gOmbrixRS = Str("\n");
  s.gOmbrixSUBSEP = Str("\x1c");
  s.gOmbrixCONVFMT = Str("%.6g");
  s.gOmbrixOFMT = Str("%.6g");
  s.gOmbrixTextHeldMask = 0;
  for (AwkValue& v : s.gOmbrixTextHeld) v = AwkValue();
  abiSpecialsChanged(s);
}

void resetInputWalk(AbiState& s) {
  s.gOmbrixARGV = nullptr;
  s.gOmbrixENVIRON = nullptr;
  s.gOmbrixArgvRaw = nullptr;
  s.gOmbrixArgvRawCount = 0;
  s.gOmbrixARGC = 0;
  s.gOmbrixFILENAME = Str();
  abiDropTextHeld(s, 7);
  s.gOmbrixArgIdx = 1;
  s.gOmbrixUsedStdin = false;
  s.gOmbrixAnyFileOpened = false;
  s.gOmbrixInputExitCode = 0;
}

void resetValueTables(AbiState& s) {
  s.ombrixVals.clear();
  s.ombrixVals.push_back(abiEmptyValue());
  s.ombrixIterBuf.clear();
  s.ombrixFrames.clear();
  s.ombrixFrameDepth = 0;
  tAbiResetDue = true;
  s.ombrixPfStack.clear();
  s.gOmbrixPrintStage.clear();
  s.ombrixTempArrays.clear();
  s.ombrixFreeArrays.clear();
  s.ombrixRetVal = abiEmptyValue();
  // Ids index the list: the maps into it go with it.
  s.ombrixReList.clear();
  s.ombrixReCache.clear();
  s.ombrixReLitCache.fill({});
  s.ombrixReIdOfRegex.clear();
  s.gOmbrixRStart = s.gOmbrixRLength = 0;
}

void resizeArrays(AbiState& s, size_t n) {
  abiArraysClear(s);
  for (size_t i = 0; i < n; i++) abiArrayAdd(s);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

namespace {

// The thread-local variables of a unit built by a compiler without
// thread-local storage (tcc): each variable's anchor in the unit gets a
// number once, and each thread a zeroed block per number, as the variable
// would start.
std::atomic<long> gTlsNumbers{0};

struct TlsBlocks {
  std::vector<void*> blocks;
  ~TlsBlocks() {
    for (void* b : blocks) std::free(b);
  }
};
thread_local TlsBlocks tTlsBlocks;

long tlsNumber(long* anchor) {
  long n = __atomic_load_n(anchor, __ATOMIC_ACQUIRE);
  if (n) return n;
  long mine = gTlsNumbers.fetch_add(1) + 1;
  long expected = 0;
  if (__atomic_compare_exchange_n(anchor, &expected, mine, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return mine;
  return expected;
}

}  // namespace

extern "C" {

void ombrix_rt_init(void) {
  try {
    initRuntimeModules();
  } catch (...) {
    abiRecordFailure(std::current_exception());
    return;
  }
  abiGuardVoid([](AbiState& s) {
    abiResetCounter(s.gOmbrixNR, s.gOmbrixNRValue);
    abiResetCounter(s.gOmbrixFNR, s.gOmbrixFNRValue);
    s.gOmbrixRecord = Str();
    s.gOmbrixRecordDirty = false;
    abiForgetRecordType(s);
    resetSpecials(s);
    s.ombrixArena.clear();
    s.ombrixRegionOwned.clear();
    regionReset();
    s.ombrixGlobals.clear();
    resizeArrays(s, 0);
    resetValueTables(s);
    s.ombrixReCache.clear();
    s.ombrixReLitCache.fill({});
    s.ombrixOpenInFiles.clear();
    s.ombrixOpenInCmds.clear();
    closeGvTable(s.ombrixGvFiles);
    closeGvTable(s.ombrixGvCmds);
    if (s.gOmbrixGvMainSrc) gvClose(s.gOmbrixGvMainSrc.get());
    s.gOmbrixGvMainSrc = nullptr;
    abiDropRedirections();
    if (s.gOmbrixCurSrc) closeGetlineSource(s.gOmbrixCurSrc.get());
    s.gOmbrixCurSrc = nullptr;
    resetInputWalk(s);
    s.gOmbrixGlobalNames.clear();
    s.gOmbrixIntCells.clear();
  });
}

void* ombrix_tls_slot(long* anchor, long size) {
  size_t i = size_t(tlsNumber(anchor) - 1);
  std::vector<void*>& v = tTlsBlocks.blocks;
  if (i < v.size() && v[i]) return v[i];
  if (i >= v.size()) v.resize(i + 1, nullptr);
  void* p = std::calloc(1, size > 0 ? size_t(size) : 1);
  if (!p) {
    static const char kMsg[] = "ombrix: out of memory\n";
    (void)!write(2, kMsg, sizeof kMsg - 1);
    _exit(2);
  }
  return v[i] = p;
}

void ombrix_thread_init(int globals, int arrays) {
  abiGuardVoid([&](AbiState& s) {
    s.ombrixArena.clear();
    s.ombrixThreadOutput.clear();
    if (globals < 0) abiRangeFailure("global count", globals);
    s.ombrixGlobals.assign(size_t(globals), abiEmptyValue());
    if (arrays < 0) abiRangeFailure("array count", arrays);
    resizeArrays(s, size_t(arrays));
    // The hatch bridge put the worker's arguments in the table before the
    // entry began: the entry's handles to them must stay valid.
    std::vector<AwkValue> args;
    size_t n = std::min(s.ombrixHatchArgs, s.ombrixVals.size() - 1);
    args.reserve(n);
    for (size_t i = 1; i <= n; ++i) args.push_back(std::move(s.ombrixVals[i]));
    s.ombrixHatchArgs = 0;
    resetValueTables(s);
    for (AwkValue& v : args) s.ombrixVals.push_back(std::move(v));
    tAbiResetDue = true;
    s.gOmbrixStrictParagraphNewlineSplit = false;
    s.gOmbrixRF = RecordFields();
    abiResetCounter(s.gOmbrixNR, s.gOmbrixNRValue);
    abiResetCounter(s.gOmbrixFNR, s.gOmbrixFNRValue);
    s.gOmbrixRecord = Str();
    s.gOmbrixRecordDirty = false;
    abiForgetRecordType(s);
    s.ombrixOpenInFiles.clear();
    s.ombrixOpenInCmds.clear();
    s.gOmbrixGvMainSrc = nullptr;
    s.ombrixGvFiles.clear();
    s.ombrixGvCmds.clear();
    resetInputWalk(s);
    // A worker starts as a new program without operands: ARGV holds only
    // ARGV[0], built from no raw command line on first use.
    s.gOmbrixARGC = 1;
    s.gOmbrixARGV = nullptr;
    s.gOmbrixENVIRON = nullptr;
    resetSpecials(s);
    abiThreadInitHook(s);
  });
}

void ombrix_close_all_outputs(void) {
  abiGuardVoid([](AbiState& s) { abiCloseAllOutputs(s); });
}

void ombrix_rt_shutdown(void) {
  AbiState& s = abi();
  abiReportPending();
  if (s.failed) return;  // a worker's failure goes to its carrier
  // Every source and output is closed, whatever an earlier close did; a
  // failed write or close was reported where it happened and ends the run
  // with status 2 here.
  auto quietly = [](auto&& f) {
    try {
      f();
    } catch (const StdoutClosed&) {
      exitOnClosedStdout();
    } catch (...) {
      abiRecordFailure(std::current_exception());
    }
  };
  for (InputTable* t : {&s.ombrixOpenInFiles, &s.ombrixOpenInCmds})
    for (InputEntry& e : *t) quietly([&] { closeGetlineSource(e.source.get()); });
  for (GvTable* t : {&s.ombrixGvFiles, &s.ombrixGvCmds})
    for (GvEntry& e : *t) quietly([&] { gvClose(e.source.get()); });
  if (s.gOmbrixGvMainSrc) quietly([&] { gvClose(s.gOmbrixGvMainSrc.get()); });
  s.gOmbrixGvMainSrc = nullptr;
  if (s.gOmbrixCurSrc) quietly([&] { closeGetlineSource(s.gOmbrixCurSrc.get()); });
  s.gOmbrixCurSrc = nullptr;
  quietly([&] { abiCloseAllOutputs(s); });
  if (s.failed) abiReportPending();
  if (outputFailed()) abiExit(2, "");
  // A receive that could never complete ended the program's run as a
  // deadlock: reported after its output, status 2.
  if (threadCurrentSlot() < 0 && channelRecvDeadlocked())
    abiExit(2, takeChannelRecvDeadlockReport() ? recvDeadlockReport() : "");
}

// The end of a program's main: what the run made is left to the process
// exit, as the interpreter leaves it, instead of being freed piece by
// piece (a large array's pages are given back once, by the exit). A worker
// thread's record is still freed when the worker ends, and so is the
// record of any thread but the process's first (a program run on a thread
// of its own, a host's thread), which ends before the process does.
void ombrix_rt_leave(void) {
  if (threadCurrentSlot() >= 0 || ::gettid() != ::getpid()) return;
  abiKeepStateAtExit();
}

namespace {
std::string assertText(const char* msg, int line) {
  return msg ? std::string("assertion failed: ") + msg
             : "assertion failed at line " + std::to_string(line);
}
}  // namespace

void ombrix_assert_fail(const char* msg, int line) { abiExit(1, assertText(msg, line)); }

// A failed assert of the program's main: the message now; the program then
// leaves as by `exit 1`, so END still runs.
void ombrix_assert_note(const char* msg, int line) {
  writeStderrQuiet(assertText(msg, line) + "\n");
}

}  // extern "C"

namespace ombrix {

void abiCloseAllOutputs(AbiState&) {
  // The redirections belong to the whole program: a worker that ends
  // leaves them open for the others and only flushes.
  if (threadCurrentSlot() >= 0) return abiFflush("");
  // The pipes close first and standard output is flushed after them, as
  // the interpreter ends a run: what a command prints at its close comes
  // before the program's own unflushed lines.
  std::exception_ptr first;
  try {
    abiCloseRedirections();
  } catch (...) {
    first = std::current_exception();
  }
  try {
    flushStdout();
  } catch (const StdoutClosed&) {
    throw;
  } catch (...) {
    if (!first) first = std::current_exception();
  }
  if (first) std::rethrow_exception(first);
}

int ombrix_val_push(const AwkValue& v) noexcept {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, AwkValue(v)); });
}

AwkValue ombrix_val_get(int h) noexcept {
  return abiGuard(AwkValue(), [&](AbiState& s) { return abiValueAt(s, h); });
}

}  // namespace ombrix
