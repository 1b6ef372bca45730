// The array tables by handle: a general array per handle, with the float,
// integer and pooled forms beside it where a handle uses them; the start-up
// calls that make and type them; and the helpers every array entry shares.
#include "runtime/abi/core/abi_arrays.hpp"

#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/printf.hpp"
#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

// Keeps one storage entry per array handle in parallel tables (general, float, integer, pooled)
// plus a side list of handles that became scalars. abiArrayAdd appends to each storage table at
// once, so one index fits them all. ombrix_a_init must run first, since the typing calls return
// quietly for a handle outside the tables; they then put a float or integer array in its place.
// Lookups that find no storage end in abiArrayHandleFailure or abiNoArray, which consult the
// scalar list to choose the message.
void abiArraysClear(AbiState& s) {
  s.ombrixArrays.clear();
  s.ombrixNumArrays.clear();
  s.ombrixIntArrays.clear();
  s.ombrixPool2D.clear();
  s.ombrixScalarArrays.clear();
  s.ombrixArrayMade.clear();
}

int abiArrayAdd(AbiState& s) {
  s.ombrixArrays.push_back(newAwkArray());
  s.ombrixNumArrays.push_back(nullptr);
  s.ombrixIntArrays.push(nullptr);
  s.ombrixPool2D.push_back(nullptr);
  // Adds a use flag only when the flags are exactly one short: with three arrays before the call,
  // 3 + 1 == 4 appends one.
  if (s.ombrixArrayMade.size() + 1 == s.ombrixArrays.size()) s.ombrixArrayMade.push_back(0);
  return int(s.ombrixArrays.size() - 1);
}

AwkValue* abiScalarArrayValue(AbiState& s, int h) {
  for (AbiScalarArray& a : s.ombrixScalarArrays)
    if (a.handle == h) return &a.value;
  return nullptr;
}

void abiArrayHandleFailure(int h) {
  if (abiScalarArrayValue(abi(), h))
    throw ValueError("can't assign to a scalar; it's used as an array");
  abiRangeFailure("array handle", h);
}

double abiNoArray(AbiState& s, int h, double zero) {
  if (abiScalarArrayValue(s, h))
    throw ValueError("can't assign to a scalar; it's used as an array");
  return zero;
}

void abiArrayMakeScalar(AbiState& s, int h, AwkValue v) {
  if (h < 0 || size_t(h) >= s.ombrixArrays.size()) abiArrayHandleFailure(h);
  // With these three entries empty, abiArrayPeek finds no storage and later array use reaches the
  // scalar failure.
  s.ombrixArrays[size_t(h)] = nullptr;
  s.ombrixNumArrays[size_t(h)] = nullptr;
  s.ombrixIntArrays.set(h, nullptr);
  // An existing entry is overwritten, keeping one per handle, because the lookup stops at its
  // first match.
  if (AwkValue* held = abiScalarArrayValue(s, h))
    *held = std::move(v);
  else
    s.ombrixScalarArrays.push_back({h, std::move(v)});
}

void abiDropIterSnapshots(AbiState& s, size_t frameDepth) {
  // Stops at the first shallower snapshot from the back: depths 1, 2, 3 with frameDepth 2 leave
  // only 1.
  while (!s.ombrixIterBuf.empty() && s.ombrixIterBuf.back().frameDepth >= frameDepth)
    s.ombrixIterBuf.pop_back();
}

Str abiNumText(const AbiState& s, double x) {
  return toStrConvfmtSlow(newAwkValueNum(x), s.gOmbrixCONVFMT.view());
}

Str abiConvText(const AbiState& s, const AwkValue& v) {
  return ombrixConv(v, s.gOmbrixCONVFMT.view());
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// An array a call passes: one a -v made a scalar fails as the interpreter's
// call does.
int ombrix_a_arg(int h) {
  return abiGuard(0, [&](AbiState& s) {
    if (abiScalarArrayValue(s, h)) throw ValueError("array parameter received a scalar argument");
    return h;
  });
}

void ombrix_a_init(int n) {
  abiGuardVoid([&](AbiState& s) {
    // Tested before the clear, so a negative count leaves the existing tables as they were.
    if (n < 0) abiRangeFailure("array count", n);
    abiArraysClear(s);
    for (int i = 0; i < n; i++) abiArrayAdd(s);
  });
}

void ombrix_a_set_num_array(int h) {
  abiGuardVoid([&](AbiState& s) {
    if (h < 0 || size_t(h) >= s.ombrixNumArrays.size()) return;
    s.ombrixNumArrays[size_t(h)] = newAwkNumArray();
    if (size_t(h) < s.ombrixArrays.size()) s.ombrixArrays[size_t(h)] = nullptr;
    // abiArrayPeek asks the integer table first, so an entry left here would hide the new float
    // array.
    s.ombrixIntArrays.set(h, nullptr);
  });
}

void ombrix_a_set_int_array(int h, int narrow) {
  abiGuardVoid([&](AbiState& s) {
    if (h < 0 || int64_t(h) >= s.ombrixIntArrays.len) return;
    Ref<AwkIntArray> a = newAwkIntArray(narrow != 0);
    s.ombrixIntArrays.set(h, a.get());
    // The general array may stay, since the integer entry is found before it.
    if (size_t(h) < s.ombrixNumArrays.size()) s.ombrixNumArrays[size_t(h)] = nullptr;
  });
}

const char* ombrix_subsep(void) {
  return abiGuard<const char*>(nullptr, [](AbiState& s) { return rootPush(s, s.gOmbrixSUBSEP); });
}

}  // extern "C"
