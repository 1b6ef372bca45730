// What the service entries share: optional handles with their defaults,
// the number result of a procedure, and its value moved in as a new handle.
#pragma once

#include <utility>

#include "runtime/abi/abi_core.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// A negative handle is absent and gives the number `def`; a present one is a
// copy of its element (an index failure at or past the table's end).
inline AwkValue abiOptArg(AbiState& s, int h, double def) {
  if (h < 0) return newAwkValueNum(def);
  return abiValueAt(s, h);
}

// The stored number when it is valid, else the value's numeric conversion.
inline double abiNumResult(const AwkValue& v) { return toNum(v); }

inline int abiNewHandle(AbiState& s, AwkValue v) { return abiPushValue(s, std::move(v)); }

}  // namespace ombrix
