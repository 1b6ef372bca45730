// The array of a handle as the C ABI's entries find it: its integer array,
// else its float array, else its general array; the key texts and hashes
// the subscript forms share; and the hooks through which the pooled
// two-part store and the for-in snapshots follow element operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/abi/core/abi_state.hpp"
#include "runtime/value/array_fastkeys.hpp"

namespace ombrix {

// Exactly one pointer is set: the storage the handle dispatches to.
struct AbiArr {
  AwkIntArray* ia = nullptr;
  AwkNumArray* na = nullptr;
  AwkArray* ga = nullptr;
};

[[noreturn]] void abiArrayHandleFailure(int h);
// The element entries' way when handle h has no storage of theirs: the
// failure of a scalar used as an array, else `zero` as before. Only the
// missing-array arms call it, so the array paths pay nothing for it.
[[gnu::cold]] double abiNoArray(AbiState& s, int h, double zero);
// Drops the storage of handle h, which a -v made a scalar holding v.
void abiArrayMakeScalar(AbiState& s, int h, AwkValue v);
// The value of the scalar a -v made of handle h, or nil when it is none.
AwkValue* abiScalarArrayValue(AbiState& s, int h);

// The array of handle h, with no storage set when the handle names none.
[[gnu::always_inline]] inline AbiArr abiArrayPeek(AbiState& s, int h) noexcept {
  AbiArr a;
  if (AwkIntArray* ia = s.ombrixIntArrays.at(h))
    a.ia = ia;
  else if (h >= 0 && size_t(h) < s.ombrixNumArrays.size() && s.ombrixNumArrays[size_t(h)])
    a.na = s.ombrixNumArrays[size_t(h)].get();
  else if (h >= 0 && size_t(h) < s.ombrixArrays.size())
    a.ga = s.ombrixArrays[size_t(h)].get();
  return a;
}
// Records that the program used handle h as an array (see ombrixArrayMade).
[[gnu::always_inline]] inline void abiNoteArrayUse(AbiState& s, int h) noexcept {
  if (size_t(h) < s.ombrixArrayMade.size()) s.ombrixArrayMade[size_t(h)] = 1;
}
// The array of handle h; an index failure when the handle names none.
[[gnu::always_inline]] inline AbiArr abiArrayOf(AbiState& s, int h) {
  AbiArr a = abiArrayPeek(s, h);
  if (!a.ia && !a.na && !a.ga) [[unlikely]]
    abiArrayHandleFailure(h);
  abiNoteArrayUse(s, h);
  return a;
}

// Writes the handle's pooled two-part keys into its array, resets the
// store (its cells dropped), and its cell count (0 when switched off).
void abiFlushPool2D(AbiState& s, int h);
void abiResetPool2D(AbiState& s, int h);
int64_t abiPool2DCellCount(AbiState& s, int h);
// The flush before an operation that reads the array by text or bytes: a
// handle without a pooled store pays one table test.
[[gnu::always_inline]] inline bool abiHasPool(AbiState& s, int h) {
  return h >= 0 && size_t(h) < s.ombrixPool2D.size() && s.ombrixPool2D[size_t(h)];
}
[[gnu::always_inline]] inline void abiFlushIfPooled(AbiState& s, int h) {
  if (abiHasPool(s, h)) abiFlushPool2D(s, h);
}

// Drops the for-in snapshots of frame depths at or above frameDepth (a
// returning call drops its own loops, the next record the main frame's).
void abiDropIterSnapshots(AbiState& s, size_t frameDepth);

// The hash of a subscript given as bytes, as the arrays' byte-key tables
// compute it.
inline uint64_t keyBytesHash(const char* p, size_t n) noexcept { return byteKeyHash(p, n); }

// A number as a subscript or as text: integral values as integers, others
// through CONVFMT.
Str abiNumText(const AbiState& s, double x);
// A value's text under CONVFMT.
Str abiConvText(const AbiState& s, const AwkValue& v);

// The integer path: a dense-eligible subscript k (below 200,000,000)
// reaches the dense part by index, growing it within the density limit;
// only a refused growth takes the element to the hash part under its text.
double abiDenseGetNum(const AbiArr& a, uint32_t k);
AwkValue abiDenseValue(const AbiArr& a, uint32_t k);
void abiDenseSet(const AbiArr& a, uint32_t k, const AwkValue& v);
double abiDenseIncr(const AbiArr& a, uint32_t k, double d);
bool abiDenseIn(const AbiArr& a, uint32_t k);
void abiDenseDel(const AbiArr& a, uint32_t k);

}  // namespace ombrix
