// The one shape of a service entry: every handle checked in argument order,
// the runtime procedure called once on the table's values, and its result
// handed back as a new handle, a number or a fixed zero; a failure stays
// pending and the entry returns 0.
#pragma once

#include <utility>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// A handle in an optional position: any negative handle is absent and the
// procedure receives the number `dflt` instead.
struct AbiOptHandle {
  int h;
  double dflt;
};

// Step one, for every argument in order: a required handle must name a
// table entry; an optional one only when it is given.
inline void abiServiceCheck(AbiState& s, int h) { (void)abiValueAt(s, h); }
inline void abiServiceCheck(AbiState& s, AbiOptHandle a) {
  if (a.h >= 0) (void)abiValueAt(s, a.h);
}

// What the procedure receives: a required handle's entry in place (valid
// for the call: nothing appends to the table meanwhile), an optional one's
// copy or its default.
inline const AwkValue& abiServiceArg(AbiState& s, int h) { return s.ombrixVals[size_t(h)]; }
inline AwkValue abiServiceArg(AbiState& s, AbiOptHandle a) {
  if (a.h < 0) return newAwkValueNum(a.dflt);
  return s.ombrixVals[size_t(a.h)];
}

// The procedure's result, the handles checked first. The checks run left to
// right (a fold), so the failure reported names the first bad handle
// whichever order the compiler evaluates the call's arguments in.
template <auto Op, class... A>
[[gnu::always_inline]] inline decltype(auto) abiServiceCall(AbiState& s, A... args) {
  (abiServiceCheck(s, args), ...);
  return Op(abiServiceArg(s, args)...);
}

// Result kinds.
template <auto Op, class... A>
inline int abiServiceHandle(A... args) noexcept {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, abiServiceCall<Op>(s, args...)); });
}
template <auto Op, class... A>
inline double abiServiceNumber(A... args) noexcept {
  return abiGuard(0.0, [&](AbiState& s) { return abiNumberOf(abiServiceCall<Op>(s, args...)); });
}
template <auto Op, class... A>
inline double abiServiceZero(A... args) noexcept {
  return abiGuard(0.0, [&](AbiState& s) {
    abiServiceCall<Op>(s, args...);
    return 0.0;
  });
}

// The network entries' forms of the same steps, one at a time.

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
