// Argument and result conversions shared by the network built-ins.
#pragma once

#include <cstdint>

#include "runtime/system/capability.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

inline int64_t netInt(const AwkValue& v) { return truncSatI64(toNum(v)); }
inline AwkValue netNum(double x) { return newAwkValueNum(x); }
inline void requireNet() { capabilityRequire(capNet, "net"); }

}  // namespace ombrix
