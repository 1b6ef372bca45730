// The integer arrays of compiled Nim programs: an `AwkIntArray` until a store
// arrives that no lane holds (a fraction, a text, a number past int64), then
// an AWK array with the same elements, exactly as the interpreter's integer
// cells turn. Elements are reached by their subscript text; the int64 dense
// part is handed out for code that indexes it in place.
#include <atomic>
#include <new>
#include <string_view>
#include <vector>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/int_lanes.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

namespace {

struct NimIntArray {
  std::atomic<int64_t> refs{1};
  Ref<AwkIntArray> ints;  // set until the first store no lane holds
  Ref<AwkArray> elems;    // set from then on
};

NimIntArray& holder(void* p) { return *static_cast<NimIntArray*>(p); }

std::string_view view(const char* p, long n) {
  return std::string_view(p ? p : "", n > 0 ? size_t(n) : 0);
}

AwkValue& val(void* p) { return *static_cast<AwkValue*>(p); }
const AwkValue& val(const void* p) { return *static_cast<const AwkValue*>(p); }

AwkArray& demoted(NimIntArray& h) {
  if (!h.elems) {
    h.elems = intArrayElements(*h.ints);
    h.ints = Ref<AwkIntArray>();
  }
  return *h.elems;
}

// The store of a value whose lane number (when it has one) is x.
void storeValue(NimIntArray& h, std::string_view key, bool lane, double x, const AwkValue& v) {
  if (h.ints && lane) {
    h.ints->set(key, x);
    return;
  }
  demoted(h).set(key, v);
}

}  // namespace

extern "C" {

void* ombrix_nia_new(int narrow) {
  return abiGuardReported<void*>(nullptr, [&] {
    auto* h = new NimIntArray();
    h->ints = newAwkIntArray(narrow != 0);
    return static_cast<void*>(h);
  });
}

void ombrix_nia_retain(void* a) {
  if (a) holder(a).refs.fetch_add(1, std::memory_order_relaxed);
}

void ombrix_nia_release(void* a) {
  if (a && holder(a).refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete &holder(a);
}

void ombrix_nia_get(void* a, const char* k, long n, void* out) {
  abiGuardReported(0, [&] {
    NimIntArray& h = holder(a);
    if (h.ints)
      val(out) = newAwkValueNum(h.ints->get(view(k, n)));
    else
      val(out) = (*h.elems)[view(k, n)];
    return 0;
  });
}

double ombrix_nia_get_num(void* a, const char* k, long n) {
  return abiGuardReported(0.0, [&] {
    NimIntArray& h = holder(a);
    if (h.ints) return h.ints->get(view(k, n));
    return toNum((*h.elems)[view(k, n)]);
  });
}

void ombrix_nia_set(void* a, const char* k, long n, const void* v) {
  abiGuardReported(0, [&] {
    double x = 0;
    bool lane = intLaneValue(val(v), x);
    storeValue(holder(a), view(k, n), lane, x, val(v));
    return 0;
  });
}

long long ombrix_nia_set_int(void* a, const char* k, long n, long long v) {
  return abiGuardReported(v, [&] {
    // The integer as a value reads back as its float: that is what a lane keeps.
    double x = double(v);
    bool lane = intLaneHolds(x);
    NimIntArray& h = holder(a);
    if (h.ints && lane)
      h.ints->set(view(k, n), x);
    else
      demoted(h).set(view(k, n), newAwkValue(int64_t(v)));
    return v;
  });
}

// The same under a whole-number subscript below 2^53 (its key is its
// digits): no key text is made.
long long ombrix_nia_set_int_i(void* a, long long k, long long v) {
  return abiGuardReported(v, [&] {
    double x = double(v);
    bool lane = intLaneHolds(x);
    NimIntArray& h = holder(a);
    if (h.ints && lane) {
      h.ints->set(double(k), x);
    } else {
      Str key = int64ToStr(k);
      demoted(h).set(key.view(), newAwkValue(int64_t(v)));
    }
    return v;
  });
}

double ombrix_nia_set_num(void* a, const char* k, long n, double v) {
  return abiGuardReported(v, [&] {
    storeValue(holder(a), view(k, n), intLaneHolds(v), v, newAwkValueNum(v));
    return v;
  });
}

// Two stores under one subscript: v1 into a1 first, then v2 into a2, so the
// same array twice keeps v2.
void ombrix_nia_set_int_pair(void* a1, void* a2, const char* k, long n, long long v1,
                             long long v2) {
  ombrix_nia_set_int(a1, k, n, v1);
  ombrix_nia_set_int(a2, k, n, v2);
}

double ombrix_nia_incr(void* a, const char* k, long n, double d) {
  return abiGuardReported(0.0, [&] {
    NimIntArray& h = holder(a);
    std::string_view key = view(k, n);
    if (!h.ints) return h.elems->incrBy(key, d);
    double nv = h.ints->get(key) + d;
    storeValue(h, key, intLaneHolds(nv), nv, newAwkValueNum(nv));
    return nv;
  });
}

int ombrix_nia_in(void* a, const char* k, long n) {
  return abiGuardReported(0, [&] {
    NimIntArray& h = holder(a);
    return (h.ints ? h.ints->contains(view(k, n)) : h.elems->contains(view(k, n))) ? 1 : 0;
  });
}

void ombrix_nia_del(void* a, const char* k, long n) {
  abiGuardReported(0, [&] {
    NimIntArray& h = holder(a);
    // A dense slot stays an element: its lane goes back to 0.
    if (h.ints)
      h.ints->del(view(k, n));
    else
      h.elems->del(view(k, n));
    return 0;
  });
}

void ombrix_nia_clear(void* a) {
  abiGuardReported(0, [&] {
    NimIntArray& h = holder(a);
    if (h.ints)
      h.ints->clear();
    else
      h.elems->clear();
    return 0;
  });
}

double ombrix_nia_len(void* a) {
  if (!a) return 0.0;
  NimIntArray& h = holder(a);
  return double(h.ints ? h.ints->len() : h.elems->len());
}

// A for-in walk's keys, read with ombrix_nb_keys_at and freed with
// ombrix_nb_keys_free.
void* ombrix_nia_keys_new(void* a, long* n) {
  return abiGuardReported<void*>(nullptr, [&] {
    NimIntArray& h = holder(a);
    auto* keys = new std::vector<Str>();
    int64_t cursor = 0;
    Str key;
    if (h.ints)
      while (h.ints->nextKeyLive(cursor, key)) keys->push_back(std::move(key));
    else
      while (h.elems->nextKeyLive(cursor, key)) keys->push_back(std::move(key));
    *n = long(keys->size());
    return static_cast<void*>(keys);
  });
}

// The int64 dense part as {length, base}: valid until the next store, nil
// once the array holds AWK elements or keeps byte lanes.
void* ombrix_nia_view(void* a) {
  NimIntArray& h = holder(a);
  if (!h.ints || h.ints->narrowU8()) return nullptr;
  return h.ints->viewAddr();
}

// The dense part made at least n slots long (within the dense key limit),
// each new slot a 0 element: for a loop that stores every index up to n,
// which grows it so anyway.
void ombrix_nia_reserve(void* a, long long n) {
  abiGuardReported(0, [&] {
    NimIntArray& h = holder(a);
    if (h.ints && !h.ints->narrowU8() && n > h.ints->denseLen()) h.ints->intArrPackedGrowTo(n);
    return 0;
  });
}

// The array as an AWK array (retained for the caller), for the operations
// that take one: from then on it holds AWK elements.
void* ombrix_nia_elements(void* a) {
  return abiGuardReported<void*>(nullptr, [&] {
    AwkArray& arr = demoted(holder(a));
    arr.retain();
    return static_cast<void*>(&arr);
  });
}

}  // extern "C"
