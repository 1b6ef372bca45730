// Packed typed arrays for emitted C: integer arrays (int64 or byte lanes,
// every dense slot an element) and float arrays (presence and assigned flags
// per slot), reached by native keys so the hot path builds no key text, plus
// the raw pointers and reserves that hoisted loops use. An invalid handle is
// quiet: nothing stored, no failure left pending.
#include <charconv>
#include <cstdint>
#include <new>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/printf.hpp"

// The view's macros stand for these names in emitted C; here they are the
// out-of-line definitions the view falls back to.
#undef ombrix_arr_get_int_i
#undef ombrix_arr_get_int_i_raw
#undef ombrix_arr_set_int_i
#undef ombrix_arr_set_int_i_raw
#undef ombrix_arr_set2_int_i

namespace ombrix {

namespace {

constexpr long long kDenseCap = kDenseKeyLimit;

AwkIntArray* intAt(AbiState& s, int h) noexcept { return s.ombrixIntArrays.at(h); }
AwkNumArray* numAt(AbiState& s, int h) noexcept {
  return h >= 0 && size_t(h) < s.ombrixNumArrays.size() ? s.ombrixNumArrays[size_t(h)].get()
                                                        : nullptr;
}
AwkArray* genAt(AbiState& s, int h) noexcept {
  return h >= 0 && size_t(h) < s.ombrixArrays.size() ? s.ombrixArrays[size_t(h)].get() : nullptr;
}

inline bool denseInt(long long k) noexcept {
  return (unsigned long long)k < (unsigned long long)kDenseCap;
}

// Decimal text of an integer key, exact for every int64 (never through a
// double), built on the stack.
struct IntKey {
  char buf[24];
  size_t n;
  explicit IntKey(long long k) noexcept {
    n = size_t(std::to_chars(buf, buf + sizeof buf, k).ptr - buf);
  }
  std::string_view view() const noexcept { return {buf, n}; }
};

// ---- integer arrays ----

double intGetI(AwkIntArray* a, long long k) {
  if (!denseInt(k)) return a->get(IntKey(k).view());
  if (k < a->denseLen()) return double(a->denseAt(size_t(k)));
  if (a->hashCount() == 0) return 0.0;
  return a->get(double(k));
}

void intSetI(AwkIntArray* a, long long k, double v) {
  if (denseInt(k))
    a->setIntKey(k, v);
  else
    a->set(IntKey(k).view(), v);
}

double intIncrF(AwkIntArray* a, double x, double d) {
  double nv = a->get(x) + d;
  a->set(x, nv);
  return nv;
}

double intIncrI(AwkIntArray* a, long long k, double d) {
  if (denseInt(k)) return intIncrF(a, double(k), d);
  IntKey key(k);
  double nv = a->get(key.view()) + d;
  a->set(key.view(), nv);
  return nv;
}

// The paired store of loops writing one key of two arrays. setIntKey stores
// in place below the dense length and appends at it, so storing each in turn
// (the first array completed before the second) is the pair's whole rule;
// the same array twice appends once and the second store overwrites.
void intSet2(AbiState& s, int ha, int hb, long long k, double va, double vb) {
  if (AwkIntArray* a = intAt(s, ha))
    intSetI(a, k, va);
  else
    abiNoArray(s, ha, 0.0);
  if (AwkIntArray* b = intAt(s, hb))
    intSetI(b, k, vb);
  else
    abiNoArray(s, hb, 0.0);
}

// ---- numeric operations on any kind (float array first) ----

// The dense index of a number key, or -1.
inline long long denseOfF(double x) noexcept {
  uint32_t i;
  return denseNumIndex(x, i) ? (long long)i : -1;
}

// Which of a handle's arrays a numeric operation works on.
struct NumTarget {
  AwkNumArray* num = nullptr;
  AwkIntArray* ia = nullptr;
  AwkArray* gen = nullptr;
  bool valid() const noexcept { return num || ia || gen; }
};

NumTarget numTarget(AbiState& s, int h) noexcept {
  NumTarget t;
  if ((t.num = numAt(s, h))) return t;
  if ((t.ia = intAt(s, h))) return t;
  t.gen = genAt(s, h);
  return t;
}

// k is the dense index or -1; key builds the subscript text otherwise.
template <class KeyFn>
double numGet(AbiState& s, int h, const NumTarget& t, long long k, bool raw, KeyFn key) {
  if (t.num) {
    AwkNumArray* a = t.num;
    if (k >= 0) {
      if (raw && k < a->packedLen()) return a->packedData()[k];
      return a->get(double(k));  // grows, or strands and reads the text
    }
    return a->get(key().view());
  }
  if (t.gen) {
    AwkValue& v = k >= 0 ? (*t.gen)[double(k)] : (*t.gen)[key().view()];
    return (v.flags & flagNumValid) ? v.numVal : toNum(v);
  }
  // Integer arrays are served by the callers: no storage at all is left.
  return abiNoArray(s, h, 0.0);
}

template <class KeyFn>
void numSet(AbiState& s, int h, const NumTarget& t, long long k, double v, KeyFn key) {
  if (t.num) {
    if (k >= 0)
      t.num->set(double(k), v);
    else
      t.num->set(key().view(), v);
  } else if (t.gen) {
    if (k >= 0)
      t.gen->set(double(k), newAwkValueNum(v));
    else
      t.gen->set(key().view(), newAwkValueNum(v));
  } else {
    abiNoArray(s, h, 0.0);
  }
}

template <class KeyFn>
double numIncr(AbiState& s, int h, const NumTarget& t, long long k, double d, bool raw, KeyFn key) {
  if (t.num) {
    AwkNumArray* a = t.num;
    if (k >= 0) {
      if (raw) {
        // The slot is known to hold the element's value: no zeroing first.
        if (a->growPackedNum(k + 1)) {
          double nv = a->packedData()[k] + d;
          a->set(double(k), nv);
          return nv;
        }
        a->markDenseStranded();
      }
      return a->incrBy(double(k), d);
    }
    return a->incrBy(key().view(), d);
  }
  if (t.gen) {
    if (k >= 0) return t.gen->incrBy(IntKey(k).view(), d);
    return t.gen->incrBy(key().view(), d);
  }
  return abiNoArray(s, h, 0.0);
}

double getNumF(AbiState& s, int h, double x, bool raw) {
  NumTarget t = numTarget(s, h);
  if (t.ia) return t.ia->get(x);
  return numGet(s, h, t, denseOfF(x), raw, [&] { return abiNumText(s, x); });
}

double getNumI(AbiState& s, int h, long long k, bool raw) {
  NumTarget t = numTarget(s, h);
  if (t.ia) return intGetI(t.ia, k);
  return numGet(s, h, t, denseInt(k) ? k : -1, raw, [&] { return Str(IntKey(k).view()); });
}

double setNumF(AbiState& s, int h, double x, double v) {
  NumTarget t = numTarget(s, h);
  if (t.ia)
    t.ia->set(x, v);
  else
    numSet(s, h, t, denseOfF(x), v, [&] { return abiNumText(s, x); });
  return v;
}

double setNumI(AbiState& s, int h, long long k, double v) {
  NumTarget t = numTarget(s, h);
  if (t.ia)
    intSetI(t.ia, k, v);
  else
    numSet(s, h, t, denseInt(k) ? k : -1, v, [&] { return Str(IntKey(k).view()); });
  return v;
}

double incrNumF(AbiState& s, int h, double x, double d, bool raw) {
  NumTarget t = numTarget(s, h);
  if (t.ia) return intIncrF(t.ia, x, d);
  return numIncr(s, h, t, denseOfF(x), d, raw, [&] { return abiNumText(s, x); });
}

double incrNumI(AbiState& s, int h, long long k, double d, bool raw) {
  NumTarget t = numTarget(s, h);
  if (t.ia) return intIncrI(t.ia, k, d);
  return numIncr(s, h, t, denseInt(k) ? k : -1, d, raw, [&] { return Str(IntKey(k).view()); });
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// ---- integer arrays: raw storage and reserve ----

long long* ombrix_arr_int_data(int h) {
  return abiGuard((long long*)nullptr, [&](AbiState& s) -> long long* {
    AwkIntArray* a = intAt(s, h);
    return a ? reinterpret_cast<long long*>(a->packedData()) : nullptr;
  });
}

unsigned char* ombrix_arr_int8_data(int h) {
  return abiGuard((unsigned char*)nullptr, [&](AbiState& s) -> unsigned char* {
    AwkIntArray* a = intAt(s, h);
    return a ? a->packed8Data() : nullptr;
  });
}

long ombrix_arr_int_len(int h) {
  return abiGuard(0L, [&](AbiState& s) -> long {
    AwkIntArray* a = intAt(s, h);
    return a ? long(a->denseLen()) : 0L;
  });
}

void ombrix_arr_int_reserve(int h, long n) {
  abiGuardVoid([&](AbiState& s) {
    AwkIntArray* a = intAt(s, h);
    // Every reserved slot becomes an element, so the dense cap bounds it.
    if (a && n >= 1 && a->denseLen() < n) a->intArrPackedGrowTo(n < kDenseCap ? n : kDenseCap);
  });
}

// ---- integer arrays: elements ----

double ombrix_arr_get_int_f(int h, double x) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkIntArray* a = intAt(s, h);
    return a ? a->get(x) : abiNoArray(s, h, 0.0);
  });
}

double ombrix_arr_get_int_i(int h, long long k) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkIntArray* a = intAt(s, h);
    return a ? intGetI(a, k) : abiNoArray(s, h, 0.0);
  });
}

double ombrix_arr_set_int_f(int h, double x, double v) {
  return abiGuard(0.0, [&](AbiState& s) {
    if (AwkIntArray* a = intAt(s, h))
      a->set(x, v);
    else
      abiNoArray(s, h, 0.0);
    return v;
  });
}

double ombrix_arr_set_int_i(int h, long long k, double v) {
  return abiGuard(0.0, [&](AbiState& s) {
    if (AwkIntArray* a = intAt(s, h))
      intSetI(a, k, v);
    else
      abiNoArray(s, h, 0.0);
    return v;
  });
}

void ombrix_arr_set2_int_i(int ha, int hb, long long k, double va, double vb) {
  abiGuardVoid([&](AbiState& s) { intSet2(s, ha, hb, k, va, vb); });
}

double ombrix_arr_incr_int_f(int h, double x, double d) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkIntArray* a = intAt(s, h);
    return a ? intIncrF(a, x, d) : abiNoArray(s, h, d);
  });
}

double ombrix_arr_incr_int_i(int h, long long k, double d) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkIntArray* a = intAt(s, h);
    return a ? intIncrI(a, k, d) : abiNoArray(s, h, d);
  });
}

// Integer lanes have no presence flags: the raw forms are the plain ones.
double ombrix_arr_get_int_f_raw(int h, double x) { return ombrix_arr_get_int_f(h, x); }
double ombrix_arr_get_int_i_raw(int h, long long k) { return ombrix_arr_get_int_i(h, k); }
double ombrix_arr_set_int_f_raw(int h, double x, double v) { return ombrix_arr_set_int_f(h, x, v); }
double ombrix_arr_set_int_i_raw(int h, long long k, double v) {
  return ombrix_arr_set_int_i(h, k, v);
}
double ombrix_arr_incr_int_f_raw(int h, double x, double d) {
  return ombrix_arr_incr_int_f(h, x, d);
}
double ombrix_arr_incr_int_i_raw(int h, long long k, double d) {
  return ombrix_arr_incr_int_i(h, k, d);
}

// ---- float arrays: raw storage and reserve ----

double* ombrix_arr_num_data(int h) {
  return abiGuard((double*)nullptr, [&](AbiState& s) -> double* {
    AwkNumArray* a = numAt(s, h);
    return a && a->packedLen() > 0 ? a->packedData() : nullptr;
  });
}

long ombrix_arr_num_len(int h) {
  return abiGuard(0L, [&](AbiState& s) -> long {
    AwkNumArray* a = numAt(s, h);
    return a ? long(a->packedLen()) : 0L;
  });
}

void ombrix_arr_num_reserve(int h, long n) {
  abiGuardVoid([&](AbiState& s) {
    AwkNumArray* a = numAt(s, h);
    if (a && n >= 1 && a->packedLen() < n) a->numArrPackedGrowTo(n);
  });
}

void ombrix_arr_reserve(int h, long n) {
  // Room only, left untouched until filled: a loop that stops early costs
  // address space, not memory, and the cap keeps that space modest.
  constexpr long kRoomCap = 1L << 24;
  if (n < 1) return;
  abiGuardVoid([&](AbiState& s) {
    size_t m = size_t(n < kRoomCap ? n : kRoomCap);
    NumTarget t = numTarget(s, h);
    try {
      if (t.num)
        t.num->reserveDense(m);
      else if (t.ia)
        t.ia->reserveDense(m);
      else if (t.gen)
        t.gen->reserveDense(m);
    } catch (const std::bad_alloc&) {
      // A hint the system cannot grant: the array grows as it fills.
    }
  });
}

unsigned char* ombrix_arr_num_packedset(int h) {
  return abiGuard((unsigned char*)nullptr, [&](AbiState& s) -> unsigned char* {
    AwkNumArray* a = numAt(s, h);
    return a && a->packedLen() > 0 ? a->packedSetData() : nullptr;
  });
}

unsigned char* ombrix_arr_num_assignedset(int h) {
  return abiGuard((unsigned char*)nullptr, [&](AbiState& s) -> unsigned char* {
    AwkNumArray* a = numAt(s, h);
    return a && a->packedLen() > 0 ? a->packedAssignedData() : nullptr;
  });
}

// ---- numeric elements of any kind ----

double ombrix_arr_get_num_f(int h, double x) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkNumArray* a = numAt(s, h);
    if (a && denseOfF(x) >= 0) return a->get(x);  // the loop's case, first
    return getNumF(s, h, x, false);
  });
}
double ombrix_arr_get_num_f_raw(int h, double x) {
  return abiGuard(0.0, [&](AbiState& s) { return getNumF(s, h, x, true); });
}
double ombrix_arr_get_num_i(int h, long long k) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkNumArray* a = numAt(s, h);
    if (a && denseInt(k)) return a->get(double(k));
    return getNumI(s, h, k, false);
  });
}
double ombrix_arr_get_num_i_raw(int h, long long k) {
  return abiGuard(0.0, [&](AbiState& s) { return getNumI(s, h, k, true); });
}
double ombrix_arr_set_num_f(int h, double x, double v) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkNumArray* a = numAt(s, h);
    if (a && denseOfF(x) >= 0) {
      a->set(x, v);
      return v;
    }
    return setNumF(s, h, x, v);
  });
}
double ombrix_arr_set_num_f_raw(int h, double x, double v) { return ombrix_arr_set_num_f(h, x, v); }
double ombrix_arr_set_num_i(int h, long long k, double v) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkNumArray* a = numAt(s, h);
    if (a && denseInt(k)) {
      a->set(double(k), v);
      return v;
    }
    return setNumI(s, h, k, v);
  });
}
double ombrix_arr_set_num_i_raw(int h, long long k, double v) {
  return ombrix_arr_set_num_i(h, k, v);
}
double ombrix_arr_incr_num_f(int h, double x, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return incrNumF(s, h, x, d, false); });
}
double ombrix_arr_incr_num_f_raw(int h, double x, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return incrNumF(s, h, x, d, true); });
}
double ombrix_arr_incr_num_i(int h, long long k, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return incrNumI(s, h, k, d, false); });
}
double ombrix_arr_incr_num_i_raw(int h, long long k, double d) {
  return abiGuard(0.0, [&](AbiState& s) { return incrNumI(s, h, k, d, true); });
}

}  // extern "C"
