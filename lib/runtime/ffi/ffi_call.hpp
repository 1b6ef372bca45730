// The one dynamic call shape of extern functions: six integer-class and eight
// floating arguments, which is how the x86-64 System V convention passes up
// to six and eight of each in any interleaving.
#pragma once

#include <cstdint>

namespace ombrix {

inline constexpr int kFfiIntSlots = 6;
inline constexpr int kFfiDoubleSlots = 8;

// Calls fn with the slots; the result is read as an integer (retDouble false)
// or as a double, the other one left zero.
void ffiCallSlots(void* fn, const int64_t (&ints)[kFfiIntSlots],
                  const double (&dbls)[kFfiDoubleSlots], bool retDouble, int64_t& intResult,
                  double& dblResult);

}  // namespace ombrix
