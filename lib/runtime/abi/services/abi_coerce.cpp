// Fixed-width coercions and bit operations of compiled code on doubles: one
// saturating conversion to 64 bits, then the low bits each width keeps.
// Pure and failure-free, so no guard and no state.
#include <cmath>
#include <cstdint>

#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/value_number.hpp"

using ombrix::truncSatI64;

namespace {

inline uint64_t bitsOf(double x) noexcept { return uint64_t(truncSatI64(x)); }

// A count outside 0..63 (after truncation) clears the result; NaN counts 0.
inline bool shiftCountOf(double c, unsigned& n) noexcept {
  n = 0;
  if (std::isnan(c)) return true;
  double t = std::trunc(c);
  if (t < 0 || t > 63) return false;
  n = unsigned(t);
  return true;
}

}  // namespace

extern "C" {

double ombrixCoerceI64(double x) { return double(truncSatI64(x)); }
double ombrixCoerceI32(double x) { return double(int32_t(uint32_t(bitsOf(x)))); }
double ombrixCoerceI16(double x) { return double(int16_t(uint16_t(bitsOf(x)))); }
double ombrixCoerceI8(double x) { return double(int8_t(uint8_t(bitsOf(x)))); }
double ombrixCoerceU64(double x) { return double(bitsOf(x)); }
double ombrixCoerceU32(double x) { return double(uint32_t(bitsOf(x))); }
double ombrixCoerceU16(double x) { return double(uint16_t(bitsOf(x))); }
double ombrixCoerceU8(double x) { return double(uint8_t(bitsOf(x))); }
double ombrixCoerceF32(double x) { return ombrix::toNearestFloat(x); }

double ombrixBitAnd(double a, double b) { return double(int64_t(bitsOf(a) & bitsOf(b))); }
double ombrixBitOr(double a, double b) { return double(int64_t(bitsOf(a) | bitsOf(b))); }
double ombrixBitXor(double a, double b) { return double(int64_t(bitsOf(a) ^ bitsOf(b))); }

double ombrixBitLShift(double a, double count) {
  unsigned n;
  if (!shiftCountOf(count, n)) return 0.0;
  return double(int64_t(bitsOf(a) << n));
}

double ombrixBitRShift(double a, double count) {
  unsigned n;
  if (!shiftCountOf(count, n)) return 0.0;
  return double(int64_t(bitsOf(a) >> n));
}

double ombrixBitCompl(double x, int width) {
  uint64_t c = ~bitsOf(x);
  switch (width) {
    case 8:
      return double(c & 0xFFu);
    case 16:
      return double(c & 0xFFFFu);
    case 32:
      return double(c & 0xFFFFFFFFu);
    default:
      return double(int64_t(c));
  }
}

}  // extern "C"
