// Signals in compiled programs: the recording handler only marks a signal
// pending; emitted code polls at safe points and runs the handler bodies
// inside an enter/leave bracket that is not re-entered and that puts back
// the error texts the interrupted code may be about to read.
#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/text/io_native.hpp"
#include "runtime/text/io_output.hpp"

namespace ombrix {

namespace {

// One number into the array of a handle, whichever form the handle uses.
void storeNumber(AbiState& s, int arr, const char* key, double x) {
  if (arr < 0 || size_t(arr) >= s.ombrixArrays.size()) abiRangeFailure("array handle", arr);
  int h = abiPushValue(s, newAwkValueNum(x));
  if (AwkIntArray* ia = s.ombrixIntArrays.at(arr)) return ia->set(std::string_view(key), x);
  if (AwkNumArray* na = s.ombrixNumArrays[size_t(arr)].get())
    return na->set(std::string_view(key), x);
  if (!s.ombrixArrays[size_t(arr)]) abiArrayHandleFailure(arr);
  s.ombrixArrays[size_t(arr)]->set(key, s.ombrixVals[size_t(h)]);
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_sig_num(const char* name) {
  return abiGuard(-1, [&](AbiState&) { return int(signalNumByName(cText(name))); });
}

void ombrix_sig_install(const char* name) {
  abiGuardVoid([&](AbiState&) { installSignal(signalNumByName(cText(name)), false); });
}

void ombrix_sig_install_catch_all(void) {
  abiGuardVoid([](AbiState&) {
    for (int32_t n : catchAllSignals()) installSignal(n, false);
  });
}

// A signal rule the program cannot have: the run goes on without it.
void ombrix_sig_report_uncatchable(const char* name) {
  abiGuardVoid([&](AbiState&) {
    writeStderr("ombrix: unknown or uncatchable signal '" + std::string(cText(name)) + "'\n");
  });
}

int ombrix_sig_has_pending(void) {
  return abiGuard(0, [](AbiState&) { return hasPendingSignal() ? 1 : 0; });
}

int ombrix_sig_enter(void) {
  return abiGuard(0, [](AbiState& s) {
    // Rules run on the thread that installed them, whatever threads exist.
    if (s.ombrixInSigHandler || !signalRulesRunHere()) return 0;
    s.ombrixSigSavedIoErr = getIoLastErrorRaw();
    s.ombrixSigSavedFsErr = getFsLastErrorRaw();
    s.ombrixSigPrevActive = gActiveSignal;
    s.ombrixInSigHandler = true;
    return 1;
  });
}

int ombrix_sig_next(void) {
  return abiGuard(-1, [](AbiState&) {
    int32_t n = checkPendingSignal();
    if (n >= 0) gActiveSignal = n;
    return int(n);
  });
}

void ombrix_sig_leave(void) {
  // Runs even with a failure pending: the exit path of a handler calls it.
  AbiState& s = abi();
  if (!s.ombrixInSigHandler) return;
  gActiveSignal = s.ombrixSigPrevActive;
  try {
    setIoLastErrorRaw(s.ombrixSigSavedIoErr);
    setFsLastErrorRaw(s.ombrixSigSavedFsErr);
  } catch (...) {
    abiRecordFailure(std::current_exception());
  }
  s.ombrixInSigHandler = false;
}

void ombrix_sig_bind(int sig, int nameSlot, int recordArray) {
  abiGuardVoid([&](AbiState& s) {
    if (nameSlot >= 0) abiGlobal(s, nameSlot) = newAwkValueFromField(signalNameByNum(sig));
    if (recordArray >= 0) {
      SigRecord r = getSiginfo(sig);
      storeNumber(s, recordArray, "pid", double(r.pid));
      storeNumber(s, recordArray, "uid", double(r.uid));
      storeNumber(s, recordArray, "code", double(r.code));
      storeNumber(s, recordArray, "status", double(r.status));
    }
  });
}

}  // extern "C"
