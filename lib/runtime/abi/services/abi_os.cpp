// The operating-system entries of compiled programs: process and user
// identity, the environment, the working directory, signals, alarms,
// sleeping and the end of the process, each one call of the OS utilities.
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"

using namespace ombrix;

namespace {

// As the interpreter ends it: the open output files flushed first (a
// failing one has reported itself), then the runtime's exit path.
[[noreturn]] void exitFlushed(const AwkValue& code) {
  try {
    flushAllOutFiles();
  } catch (...) {
  }
  dkNativeOsExit(code);
}

}  // namespace

extern "C" {

int ombrix_os_getcwd(void) { return abiServiceHandle<dkNativeOsGetcwd>(); }
int ombrix_os_hostname(void) { return abiServiceHandle<dkNativeOsHostname>(); }
double ombrix_os_getpid(void) { return abiServiceNumber<dkNativeOsGetpid>(); }
double ombrix_os_getppid(void) { return abiServiceNumber<dkNativeOsGetppid>(); }
double ombrix_os_getuid(void) { return abiServiceNumber<dkNativeOsGetuid>(); }
double ombrix_os_geteuid(void) { return abiServiceNumber<dkNativeOsGeteuid>(); }
double ombrix_os_getgid(void) { return abiServiceNumber<dkNativeOsGetgid>(); }
double ombrix_os_getegid(void) { return abiServiceNumber<dkNativeOsGetegid>(); }
double ombrix_os_setenv(int name, int value) {
  return abiServiceNumber<dkNativeOsSetenv>(name, value);
}
double ombrix_os_unsetenv(int name) { return abiServiceNumber<dkNativeOsUnsetenv>(name); }
double ombrix_os_chdir(int path) { return abiServiceNumber<dkNativeOsChdir>(path); }
double ombrix_os_kill(int pid, int sig) { return abiServiceNumber<dkNativeOsKill>(pid, sig); }
double ombrix_os_raise(int sig) { return abiServiceNumber<dkNativeOsRaise>(sig); }
double ombrix_os_alarm(int seconds) { return abiServiceNumber<dkNativeOsAlarm>(seconds); }
double ombrix_os_sleep(int seconds) { return abiServiceNumber<dkNativeOsSleep>(seconds); }
double ombrix_os_sleep_vh(int seconds) { return abiServiceNumber<dkNativeOsSleep>(seconds); }
// A bad handle returns 0.0 with the failure pending: the program goes on.
double ombrix_os_exit(int code) { return abiServiceZero<exitFlushed>(code); }

}  // extern "C"
