// The time entries of compiled programs: the wall clock, the monotonic
// clock and sleeping, each one call of the OS utilities.
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/system/os_utils.hpp"

using namespace ombrix;

extern "C" {

double ombrix_time_now_vh(void) { return abiServiceNumber<rtTimeNow>(); }
double ombrix_time_sleep(int seconds) { return abiServiceNumber<dkNativeTimeSleep>(seconds); }
double ombrix_time_sleep_vh(int seconds) { return abiServiceNumber<dkNativeTimeSleep>(seconds); }
double ombrix_time_monotonic(void) { return abiServiceNumber<dkNativeTimeMonotonic>(); }

}  // extern "C"
