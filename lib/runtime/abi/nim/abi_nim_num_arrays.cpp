// The number arrays of compiled Nim programs: an `AwkNumArray` (float64
// lanes) until a store arrives that no lane keeps as it is (text, a numeric
// string, the uninitialised value, an integer past 2^53 with its digits),
// then an AWK array with the same elements, as the integer arrays turn. The
// view of the dense part is the holder's first field, kept current by every
// entry, so compiled code reads and writes present slots in place.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_num_array.hpp"
#include "runtime/value/int_lanes.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

namespace {

// Slots 0 ..< len; a slot is an element when present[i] is 1, and its value
// is base[i] when assigned[i] is 1 (else it reads as uninitialised). Compiled
// code may store into a present slot (base, then assigned); anything else
// goes through the entries. Empty once the array holds AWK elements.
struct NumView {
  int64_t len = 0;
  double* base = nullptr;
  const uint8_t* present = nullptr;
  uint8_t* assigned = nullptr;
};

struct NimNumArray {
  NumView view;  // first: compiled code reads it at the holder's address
  std::atomic<int64_t> refs{1};
  Ref<AwkNumArray> nums;  // set until the first store no lane keeps
  Ref<AwkArray> elems;    // set from then on
};
static_assert(std::is_standard_layout_v<NimNumArray>);
// The Nim side tells a number without text by these words of a value
// (value.nim, pureNumberOf).
static_assert(offsetof(AwkValue, numVal) == 16 && offsetof(AwkValue, flags) == 32 &&
              offsetof(AwkValue, extKind) == 33 && flagNumValid == 2 && vekScalar == 0);

NimNumArray& holder(void* p) { return *static_cast<NimNumArray*>(p); }

std::string_view view(const char* p, long n) {
  return std::string_view(p ? p : "", n > 0 ? size_t(n) : 0);
}

AwkValue& val(void* p) { return *static_cast<AwkValue*>(p); }
const AwkValue& val(const void* p) { return *static_cast<const AwkValue*>(p); }

// Any entry may move or grow the dense storage: the view follows it.
void refresh(NimNumArray& h) {
  if (!h.nums) {
    h.view = NumView{};
    return;
  }
  AwkNumArray& n = *h.nums;
  h.view.len = n.packedLen();
  h.view.base = n.packedData();
  h.view.present = n.packedSetPeek();
  h.view.assigned = n.packedAssignedData();
}

AwkArray& demoted(NimNumArray& h) {
  if (!h.elems) {
    h.elems = numArrayElements(*h.nums);
    h.nums = Ref<AwkNumArray>();
    refresh(h);
  }
  return *h.elems;
}

// An integer subscript names the element its digits name; below 2^53 the
// float subscript is the same number.
bool exactSub(long long k) { return k > -9007199254740992LL && k < 9007199254740992LL; }

}  // namespace

extern "C" {

void* ombrix_nna_new(void) {
  return abiGuardReported<void*>(nullptr, [&] {
    auto* h = new NimNumArray();
    h->nums = newAwkNumArray();
    refresh(*h);
    return static_cast<void*>(h);
  });
}

void ombrix_nna_retain(void* a) {
  if (a) holder(a).refs.fetch_add(1, std::memory_order_relaxed);
}

void ombrix_nna_release(void* a) {
  if (a && holder(a).refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete &holder(a);
}

// Reads create the element, as an AWK array's reads do.
void ombrix_nna_get(void* a, const char* k, long n, void* out) {
  abiGuardReported(0, [&] {
    NimNumArray& h = holder(a);
    if (h.nums)
      val(out) = h.nums->arrGetBoxedStr(view(k, n));
    else
      val(out) = (*h.elems)[view(k, n)];
    refresh(h);
    return 0;
  });
}

void ombrix_nna_get_i(void* a, long long k, void* out) {
  Str key = int64ToStr(k);
  std::string_view t = key.view();
  ombrix_nna_get(a, t.data(), long(t.size()), out);
}

double ombrix_nna_get_num(void* a, const char* k, long n) {
  return abiGuardReported(0.0, [&] {
    NimNumArray& h = holder(a);
    double x = h.nums ? h.nums->get(view(k, n)) : toNum((*h.elems)[view(k, n)]);
    refresh(h);
    return x;
  });
}

double ombrix_nna_get_num_i(void* a, long long k) {
  return abiGuardReported(0.0, [&] {
    NimNumArray& h = holder(a);
    double x;
    if (h.nums && exactSub(k)) {
      x = h.nums->get(double(k));
    } else {
      Str key = int64ToStr(k);
      x = h.nums ? h.nums->get(key.view()) : toNum((*h.elems)[key.view()]);
    }
    refresh(h);
    return x;
  });
}

void ombrix_nna_set(void* a, const char* k, long n, const void* v) {
  abiGuardReported(0, [&] {
    NimNumArray& h = holder(a);
    double x = 0;
    if (h.nums && numLaneValue(val(v), x))
      h.nums->set(view(k, n), x);
    else
      demoted(h).set(view(k, n), val(v));
    refresh(h);
    return 0;
  });
}

double ombrix_nna_set_num(void* a, const char* k, long n, double x) {
  return abiGuardReported(x, [&] {
    NimNumArray& h = holder(a);
    if (h.nums)
      h.nums->set(view(k, n), x);
    else
      h.elems->set(view(k, n), newAwkValueNum(x));
    refresh(h);
    return x;
  });
}

double ombrix_nna_set_num_i(void* a, long long k, double x) {
  return abiGuardReported(x, [&] {
    NimNumArray& h = holder(a);
    if (h.nums && exactSub(k)) {
      h.nums->set(double(k), x);
    } else {
      Str key = int64ToStr(k);
      if (h.nums)
        h.nums->set(key.view(), x);
      else
        h.elems->set(key, newAwkValueNum(x));
    }
    refresh(h);
    return x;
  });
}

// An integer value: a lane keeps it up to 2^53; past that the element is
// the integer exactly, and the array turns.
long long ombrix_nna_set_int_i(void* a, long long k, long long v) {
  if (exactSub(v) || v == 9007199254740992LL || v == -9007199254740992LL) {
    ombrix_nna_set_num_i(a, k, double(v));
    return v;
  }
  return abiGuardReported(v, [&] {
    NimNumArray& h = holder(a);
    Str key = int64ToStr(k);
    demoted(h).set(key, newAwkValue(int64_t(v)));
    return v;
  });
}

double ombrix_nna_incr(void* a, const char* k, long n, double d) {
  return abiGuardReported(0.0, [&] {
    NimNumArray& h = holder(a);
    double x = h.nums ? h.nums->incrBy(view(k, n), d) : h.elems->incrBy(view(k, n), d);
    refresh(h);
    return x;
  });
}

int ombrix_nna_in(void* a, const char* k, long n) {
  return abiGuardReported(0, [&] {
    NimNumArray& h = holder(a);
    return (h.nums ? h.nums->contains(view(k, n)) : h.elems->contains(view(k, n))) ? 1 : 0;
  });
}

void ombrix_nna_del(void* a, const char* k, long n) {
  abiGuardReported(0, [&] {
    NimNumArray& h = holder(a);
    if (h.nums)
      h.nums->del(view(k, n));
    else
      h.elems->del(view(k, n));
    refresh(h);
    return 0;
  });
}

void ombrix_nna_clear(void* a) {
  abiGuardReported(0, [&] {
    NimNumArray& h = holder(a);
    if (h.nums)
      h.nums->clear();
    else
      h.elems->clear();
    refresh(h);
    return 0;
  });
}

double ombrix_nna_len(void* a) {
  if (!a) return 0.0;
  NimNumArray& h = holder(a);
  return double(h.nums ? h.nums->len() : h.elems->len());
}

// A for-in walk's keys, read with ombrix_nb_keys_at and freed with
// ombrix_nb_keys_free.
void* ombrix_nna_keys_new(void* a, long* n) {
  return abiGuardReported<void*>(nullptr, [&] {
    NimNumArray& h = holder(a);
    auto* keys = new std::vector<Str>();
    int64_t cursor = 0;
    Str key;
    if (h.nums)
      while (h.nums->nextKeyLive(cursor, key)) keys->push_back(std::move(key));
    else
      while (h.elems->nextKeyLive(cursor, key)) keys->push_back(std::move(key));
    refresh(h);
    *n = long(keys->size());
    return static_cast<void*>(keys);
  });
}

// The dense part's view (see NumView): at a fixed address for the array's
// life, empty once the array holds AWK elements.
void* ombrix_nna_view(void* a) { return &holder(a).view; }

// The dense part made at least n slots long, each new slot absent (no
// element, so no count or walk sees it), for a loop whose stores reach
// every index below n: bounded, as the integer arrays' reserve is, so a
// bound past any dense part the program could fill allocates nothing.
void ombrix_nna_reserve(void* a, long long n) {
  abiGuardReported(0, [&] {
    NimNumArray& h = holder(a);
    if (h.nums && n > h.nums->packedLen() && n <= 200000000LL) {
      h.nums->numArrPackedGrowTo(n);
      refresh(h);
    }
    return 0;
  });
}

// The array as an AWK array (retained for the caller), for the operations
// that take one: from then on it holds AWK elements.
void* ombrix_nna_elements(void* a) {
  return abiGuardReported<void*>(nullptr, [&] {
    AwkArray& arr = demoted(holder(a));
    arr.retain();
    return static_cast<void*>(&arr);
  });
}

}  // extern "C"
