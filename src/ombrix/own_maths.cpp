// The program's own trunc: the front end and the number conversions call it
// in most programs, and the maths library is opened only at the first call
// of one of its functions (lazy_libs.cpp), so this one must not be its.
#if defined(OMBRIX_LAZY_LIBM)
#include <cstdint>

// Exact for every double: below 2^52 in magnitude the conversion drops the
// fraction and the sign is put back (so -0.5 gives -0.0); from 2^52 on, and
// for infinities and NaNs, the value is already whole.
extern "C" double trunc(double x) noexcept {
  if (!(__builtin_fabs(x) < 4503599627370496.0)) return x;
  return __builtin_copysign(static_cast<double>(static_cast<int64_t>(x)), x);
}
#endif
