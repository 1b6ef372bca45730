// What the struct, collection, path and reflection entries share: the guard
// of the members that end the program on a refused change, value results
// pushed as handles, and numeric results read off a value.
#pragma once

#include <cstddef>
#include <exception>
#include <string_view>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

struct DorrikinStruct;

// Writes the refusal's message and ends the process with status 2; on a
// hatch worker's thread the refusal stays pending instead, as the worker's
// failure, which the thread carrier reports when the worker's entry returns.
void abiEndOnRefusal(std::exception_ptr e) noexcept;

// abiGuard for a member that changes a collection or struct: a refused
// change (ValueError, AwkFatalError) writes its message and ends the process
// with status 2 (a worker's stays pending); any other failure stays pending.
template <class R, class F>
inline R abiGuardEnding(R zero, F&& body) noexcept {
  AbiState& s = abi();
  if (__builtin_expect(s.failed, 0)) return zero;
  try {
    return body(s);
  } catch (const ValueError&) {
    abiEndOnRefusal(std::current_exception());
  } catch (const AwkFatalError&) {
    abiEndOnRefusal(std::current_exception());
  } catch (...) {
    abiRecordFailure(std::current_exception());
  }
  return zero;
}
template <class F>
inline void abiGuardEndingVoid(F&& body) noexcept {
  abiGuardEnding(0, [&](AbiState& s) {
    body(s);
    return 0;
  });
}

// The number a result value stands for: its cached number, else the number
// of its text.
inline double abiNumberOf(const AwkValue& v) {
  if (v.flags & flagNumValid) return v.numVal;
  AwkValue copy = v;
  return toNum(copy);
}

// Copies of the values behind n handles, checked in array order.
std::vector<AwkValue> abiValuesOf(AbiState& s, const int* hs, int n);

// (k in v) / ((k1, k2) in v) on the collection a value holds: a present Dict
// key or List position along the path; for a Set, Queue or Deque an element
// equal to the one key. False for anything else or no keys.
bool abiValueHasElem(const AwkValue& base, const AwkValue* keys, size_t n);

// An element's integer: its exact digits where it has text, else its
// number saturated.
int64_t abiElemInt(const AwkValue& v);
// x[k] op= r (op 0 add, 1 subtract, 2 multiply) on an element of a
// collection of integers: the element's integer and r in int64, saturating
// at the bounds as the element store of a number past them does.
int64_t abiElemIntUpdate(const AwkValue& old, int op, int64_t r);

// The struct a field store on `v` goes into; a value that is no struct is
// refused with the interpreter's message.
DorrikinStruct& abiStructStoreTarget(const AwkValue& v, std::string_view field);

// Iterators started at frame depth `frameDepth` or deeper are dropped; the
// frame pop calls it with the depth of the frame it ends, so a loop left by
// return or by a failure leaves no iterator behind.
void abiDropDictIters(AbiState& s, size_t frameDepth) noexcept;

}  // namespace ombrix
