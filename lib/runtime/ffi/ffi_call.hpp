// The one dynamic call shape of extern functions: six integer-class and eight
// floating arguments, which is how the x86-64 System V convention passes up
// to six and eight of each in any interleaving.
#pragma once

#include <cstdint>

namespace ombrix {

inline constexpr int kFfiIntSlots = 6;
inline constexpr int kFfiDoubleSlots = 8;

// A number as a C int argument: NaN gives 0, anything else saturates to
// int64 and keeps its low 32 bits (what the int register carries).
inline int64_t ffiToCInt(double x) noexcept {
  if (x != x) return 0;
  if (x > 9.2e18) x = 9.2e18;
  if (x < -9.2e18) x = -9.2e18;
  return int64_t(int32_t(uint32_t(uint64_t(int64_t(x)))));
}

// Calls fn with the slots; the result is read as an integer (retDouble false)
// or as a double, the other one left zero.
void ffiCallSlots(void* fn, const int64_t (&ints)[kFfiIntSlots],
                  const double (&dbls)[kFfiDoubleSlots], bool retDouble, int64_t& intResult,
                  double& dblResult);

}  // namespace ombrix
