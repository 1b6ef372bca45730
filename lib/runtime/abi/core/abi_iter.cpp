// Arrays as a whole: the keys of a for-in loop (a snapshot per loop, kept
// on a per-thread stack so nested loops keep their own keys, or a cursor
// over the live array), clearing, and the `length` built-in.
#include <climits>
#include <cstring>
#include <stdexcept>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/strfuncs.hpp"

namespace ombrix {

namespace {

template <class F>
auto withArray(const AbiArr& a, F&& f) {
  if (a.ia) return f(*a.ia);
  if (a.na) return f(*a.na);
  return f(*a.ga);
}

// Key i of the innermost loop's snapshot.
const Str& snapshotKey(AbiState& s, int i) {
  if (s.ombrixIterBuf.empty()) throw std::out_of_range("no for-in loop is active");
  const std::vector<Str>& keys = s.ombrixIterBuf.back().keys;
  if (i < 0 || size_t(i) >= keys.size()) abiRangeFailure("for-in key", i);
  return keys[size_t(i)];
}

int64_t valueLength(const AbiState& s, const AwkValue& v) {
  if ((v.flags & flagStrValid) || v.extKind != vekScalar) return awkLength(v);
  return int64_t(abiConvText(s, v).size());
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_a_iter_start(int h) {
  return abiGuard(0, [&](AbiState& s) {
    abiFlushIfPooled(s, h);
    AbiArr a = abiArrayOf(s, h);
    s.ombrixIterBuf.emplace_back();
    AbiIterSnapshot& snap = s.ombrixIterBuf.back();
    snap.frameDepth = size_t(s.ombrixFrameDepth);
    withArray(a, [&](auto& arr) {
      // The walk's first step moves the pending fast-path keys in, so len
      // counts every key it will give.
      snap.keys.reserve(size_t(arr.len()));
      int64_t cursor = 0;
      Str key;
      while (arr.nextKeyLive(cursor, key)) snap.keys.push_back(std::move(key));
      return 0;
    });
    if (snap.keys.size() > size_t(INT_MAX))
      abiRangeFailure("for-in key count", (long long)snap.keys.size());
    return int(snap.keys.size());
  });
}

void ombrix_a_iter_end(void) {
  abiGuardVoid([](AbiState& s) {
    if (!s.ombrixIterBuf.empty()) s.ombrixIterBuf.pop_back();
  });
}

const char* ombrix_a_iter_key(int i) {
  return abiGuard<const char*>(nullptr,
                               [&](AbiState& s) { return rootPush(s, snapshotKey(s, i)); });
}

// A loop variable takes each key as a string, as the interpreter stores it:
// a key that looks numeric still compares and prints as its text.
void ombrix_l_set_iterkey(int slot, int i) {
  abiGuardVoid([&](AbiState& s) {
    const Str& k = snapshotKey(s, i);
    abiLocal(s, slot) = newAwkValue(k);
  });
}

void ombrix_g_set_iterkey(int slot, int i) {
  abiGuardVoid([&](AbiState& s) {
    const Str& k = snapshotKey(s, i);
    abiGlobal(s, slot) = newAwkValue(k);
  });
}

const char* ombrix_a_live_next(int h, long* cursor) {
  return abiGuard<const char*>(nullptr, [&](AbiState& s) -> const char* {
    if (!cursor) throw std::invalid_argument("for-in cursor is a null pointer");
    abiFlushIfPooled(s, h);
    AbiArr a = abiArrayOf(s, h);
    int64_t c = *cursor;
    Str key;
    bool found = withArray(a, [&](auto& arr) { return arr.nextKeyLive(c, key); });
    *cursor = long(c);
    if (!found) return nullptr;
    s.ombrixLiveKey.assign(key.data(), key.size());
    return s.ombrixLiveKey.c_str();
  });
}

void ombrix_l_set_livekey(int slot) {
  abiGuardVoid(
      [&](AbiState& s) { abiLocal(s, slot) = newAwkValue(std::string_view(s.ombrixLiveKey)); });
}

void ombrix_g_set_livekey(int slot) {
  abiGuardVoid(
      [&](AbiState& s) { abiGlobal(s, slot) = newAwkValue(std::string_view(s.ombrixLiveKey)); });
}

void ombrix_a_clear(int h) {
  abiGuardVoid([&](AbiState& s) {
    if (h >= 0 && size_t(h) < s.ombrixPool2D.size() && s.ombrixPool2D[size_t(h)])
      abiResetPool2D(s, h);
    withArray(abiArrayOf(s, h), [](auto& arr) {
      arr.clear();
      return 0;
    });
  });
}

double ombrix_bi_length_str(const char* p) {
  return abiGuard(0.0, [&](AbiState&) { return p ? double(std::strlen(p)) : 0.0; });
}

double ombrix_bi_length_arr(int h) {
  return abiGuard(0.0, [&](AbiState& s) {
    // An array a -v made a scalar: the length of its text.
    if (const AwkValue* v = abiScalarArrayValue(s, h)) [[unlikely]]
      return double(awkLength(*v));
    int64_t pooled = 0;
    if (h >= 0 && size_t(h) < s.ombrixPool2D.size() && s.ombrixPool2D[size_t(h)])
      pooled = abiPool2DCellCount(s, h);
    int64_t own = withArray(abiArrayOf(s, h), [](auto& arr) { return int64_t(arr.len()); });
    int64_t n;
    if (__builtin_add_overflow(pooled, own, &n)) throw std::overflow_error("array length overflow");
    return double(n);
  });
}

double ombrix_bi_length_rec(void) {
  return abiGuard(0.0, [](AbiState& s) {
    if (abiRecordIsNumber(s)) return double(awkLength(newAwkValueNum(s.gOmbrixRecordNum)));
    return double(ombrixCurrentRecordText(s).size());
  });
}

double ombrix_g_length(int slot) {
  return abiGuard(0.0, [&](AbiState& s) { return double(valueLength(s, abiGlobal(s, slot))); });
}

double ombrix_l_length(int slot) {
  return abiGuard(0.0, [&](AbiState& s) { return double(valueLength(s, abiLocal(s, slot))); });
}

}  // extern "C"
