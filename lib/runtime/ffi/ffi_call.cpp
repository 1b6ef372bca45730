// Calls through a function pointer cast to the fixed slot shape; unused
// slots are zero, and a callee with fewer parameters ignores them.
#include "runtime/ffi/ffi_call.hpp"

namespace ombrix {

namespace {

using IntFn = int64_t (*)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, double, double,
                          double, double, double, double, double, double);
using DblFn = double (*)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, double, double,
                         double, double, double, double, double, double);

}  // namespace

void ffiCallSlots(void* fn, const int64_t (&i)[kFfiIntSlots], const double (&d)[kFfiDoubleSlots],
                  bool retDouble, int64_t& intResult, double& dblResult) {
  intResult = 0;
  dblResult = 0;
  if (retDouble) {
    auto f = reinterpret_cast<DblFn>(fn);
    dblResult =
        f(i[0], i[1], i[2], i[3], i[4], i[5], d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  } else {
    auto f = reinterpret_cast<IntFn>(fn);
    intResult =
        f(i[0], i[1], i[2], i[3], i[4], i[5], d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  }
}

}  // namespace ombrix
