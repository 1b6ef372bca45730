// Native strings: pointer and length pairs that emitted C passes by value
// instead of value handles, their joins and conversions, array elements by
// native-string subscript, and the appends that grow a variable's own string
// in place so `s = s x` loops stay linear.
#include "runtime/abi/core/abi_nstr.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

void nstrBadView(ombrix_nstr_t x) {
  if (x.n < 0) abiRangeFailure("native string length", x.n);
  throw std::invalid_argument("native string of length " + std::to_string(x.n) + " has no bytes");
}

ombrix_nstr_t nstrRoot(AbiState& s, const char* p, size_t n) {
  if (n == 0) return {"", 0};
  return {s.ombrixArena.put(p, n), long(n)};
}

AbiArrayOf abiArrayFor(AbiState& s, int h) {
  if (h < 0 || size_t(h) >= s.ombrixArrays.size()) abiArrayHandleFailure(h);
  // A subscript text reaches the array itself, so the pooled two-part keys
  // are written into it first, as the string-subscript forms do.
  abiFlushIfPooled(s, h);
  abiNoteArrayUse(s, h);
  AbiArrayOf a;
  a.ints = s.ombrixIntArrays.at(h);
  if (a.ints) return a;
  if (size_t(h) < s.ombrixNumArrays.size()) a.nums = s.ombrixNumArrays[size_t(h)].get();
  if (a.nums) return a;
  a.general = s.ombrixArrays[size_t(h)].get();
  if (!a.general) abiArrayHandleFailure(h);
  return a;
}

namespace {

// The string-subscript element operations on the three storages. The shared
// handle dispatch of the array entries replaces these once it lands; until
// then they reach AwkIntArray, AwkNumArray and AwkArray directly.
AwkValue elemValue(AbiArrayOf a, std::string_view key) {
  if (a.ints) return newAwkValueNum(a.ints->get(key));
  if (a.nums) return a.nums->arrGetBoxedStr(key);
  return (*a.general)[key];
}

double elemNum(AbiArrayOf a, std::string_view key) {
  if (a.ints) return a.ints->get(key);
  if (a.nums) return a.nums->get(key);
  return toNum((*a.general)[key]);
}

void elemSet(AbiArrayOf a, std::string_view key, const AwkValue& v) {
  if (a.ints)
    a.ints->set(key, toNum(v));
  else if (a.nums)
    a.nums->set(key, toNum(v));
  else
    a.general->set(key, v);
}

double elemIncr(AbiArrayOf a, std::string_view key, double d) {
  if (a.ints) return a.ints->incrBy(key, d);
  if (a.nums) return a.nums->incrBy(key, d);
  return a.general->incrBy(key, d);
}

bool elemIn(AbiArrayOf a, std::string_view key) {
  if (a.ints) return a.ints->contains(key);
  if (a.nums) return a.nums->contains(key);
  return a.general->contains(key);
}

void elemDel(AbiArrayOf a, std::string_view key) {
  if (a.ints)
    a.ints->del(key);
  else if (a.nums)
    a.nums->del(key);
  else
    a.general->del(key);
}

constexpr uint8_t kStringFlags = flagStrValid | flagIsStr | flagClassified;

// The variable becomes its CONVFMT text followed by the bytes: in place when
// it is a plain scalar with a string of its own.
void appendConv(const AbiState& s, AwkValue& v, std::string_view bytes) {
  if ((v.flags & flagStrValid) && v.extKind == vekScalar) {
    v.strVal.appendShort(bytes.data(), bytes.size());
    v.flags = kStringFlags;
    return;
  }
  Str t = abiConvText(s, v);
  t.append(bytes);
  v = newAwkValue(std::move(t));
}

// The same text; a field value or a number is first made a string of its
// own, then grown in place.
void appendSlotInPlace(const AbiState& s, AwkValue& v, std::string_view bytes) {
  if ((v.flags & (flagStrValid | flagFromFieldSrc)) != flagStrValid)
    v = newAwkValue(abiConvText(s, v));
  v.strVal.appendShort(bytes.data(), bytes.size());
  v.flags = kStringFlags;
  v.dropBox();
}

void strConcatAssign(const AbiState& s, AwkValue& v, std::string_view bytes) {
  if ((v.flags & flagFromFieldSrc) || !(v.flags & flagStrValid)) v = newAwkValue(abiConvText(s, v));
  appendStrBytes(v, bytes.data(), int64_t(bytes.size()));
}

// `s = x s`: the bytes go in front of the variable's own text, in place
// when its buffer has room there, so prepending loops stay linear.
void strPrependAssign(const AbiState& s, AwkValue& v, std::string_view bytes) {
  if ((v.flags & flagFromFieldSrc) || !(v.flags & flagStrValid)) v = newAwkValue(abiConvText(s, v));
  if (!bytes.empty()) v.strVal.prepend(bytes.data(), bytes.size());
  v.flags = kStringFlags;
  if (v.extKind != vekScalar || v.extRef) v.dropBox();
}

long checkedTotal(long total, long n) {
  if (n < 0) abiRangeFailure("native string length", n);
  long sum;
  if (__builtin_add_overflow(total, n, &sum))
    throw std::overflow_error("native string concatenation overflows");
  return sum;
}

// The element of a general array that an append grows, found or made in
// place: a canonical integer subscript in the dense part, anything else in
// the hash part.
AwkValue& appendTarget(AwkArray& g, std::string_view key) {
  if (g.km().active()) g.kmFlush();
  if (g.bk().active) g.bkFlush();
  return g[key];
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

ombrix_nstr_t ombrix_nstr_empty(void) {
  return abiGuard(kNoString, [](AbiState&) { return ombrix_nstr_t{"", 0}; });
}

ombrix_nstr_t ombrix_nstr_lit(const char* p, long n) {
  return abiGuard(kNoString, [&](AbiState& s) { return nstrRoot(s, nstrView({p, n})); });
}

ombrix_nstr_t ombrix_nstr_of_cstr(const char* p) {
  return abiGuard(kNoString, [&](AbiState& s) {
    if (!p) return ombrix_nstr_t{"", 0};
    // The text the last call handed out keeps its length: a number's text
    // under a %c CONVFMT may hold a NUL byte.
    if (p == s.rgTop) return nstrRoot(s, p, s.rgTopLen);
    return nstrRoot(s, p, std::strlen(p));
  });
}

ombrix_nstr_t ombrix_nstr_of_vh(int h) {
  return abiGuard(kNoString, [&](AbiState& s) {
    const AwkValue& v = abiValueAt(s, h);
    if (v.flags & flagStrValid) return nstrRoot(s, v.strVal.view());
    return nstrRoot(s, abiConvText(s, v).view());
  });
}

ombrix_nstr_t ombrix_nstr_of_arr_i(int h, long long i) {
  return abiGuard(kNoString, [&](AbiState& s) {
    AbiArrayOf a = abiArrayFor(s, h);
    if (a.general) {
      // A dense element with its text is read in place, never created.
      if (AwkValue* e = a.general->packedElemPtr(double(i)); e && (e->flags & flagStrValid))
        return nstrRoot(s, e->strVal.view());
    }
    AwkValue v;
    if (i >= 0 && i < (long long)kDenseKeyLimit) {
      if (a.ints)
        v = newAwkValueNum(a.ints->get(double(i)));
      else if (a.general)
        v = (*a.general)[double(i)];
      else
        v = a.nums->arrGetBoxedStr(int64ToStr(i).view());
    } else {
      v = elemValue(a, int64ToStr(i).view());
    }
    return nstrRoot(s, abiConvText(s, v).view());
  });
}

ombrix_nstr_t ombrix_nstr_cat(ombrix_nstr_t a, ombrix_nstr_t b) {
  return abiGuard(kNoString, [&](AbiState& s) {
    long total = checkedTotal(checkedTotal(0, a.n), b.n);
    std::string_view x = nstrView(a), y = nstrView(b);
    if (total == 0) return ombrix_nstr_t{"", 0};
    char* d = s.ombrixArena.reserve(size_t(total));
    if (!x.empty()) std::memcpy(d, x.data(), x.size());
    if (!y.empty()) std::memcpy(d + x.size(), y.data(), y.size());
    return ombrix_nstr_t{s.ombrixArena.commit(size_t(total)), total};
  });
}

ombrix_nstr_t ombrix_nstr_catn(const ombrix_nstr_t* parts, int count) {
  return abiGuard(kNoString, [&](AbiState& s) {
    if (count <= 0) return ombrix_nstr_t{"", 0};
    if (!parts) throw std::invalid_argument("native string list is missing");
    long total = 0;
    for (int i = 0; i < count; i++) {
      total = checkedTotal(total, parts[i].n);
      nstrView(parts[i]);
    }
    if (total == 0) return ombrix_nstr_t{"", 0};
    char* d = s.ombrixArena.reserve(size_t(total));
    size_t at = 0;
    for (int i = 0; i < count; i++) {
      if (parts[i].n <= 0) continue;
      std::memcpy(d + at, parts[i].p, size_t(parts[i].n));
      at += size_t(parts[i].n);
    }
    return ombrix_nstr_t{s.ombrixArena.commit(size_t(total)), total};
  });
}

double ombrix_nstr_len(ombrix_nstr_t x) {
  return abiGuard(0.0, [&](AbiState&) { return double(nstrView(x).size()); });
}

const char* ombrix_nstr_cstr(ombrix_nstr_t x) {
  return abiGuard(static_cast<const char*>(nullptr), [&](AbiState&) { return x.p; });
}

int ombrix_nstr_box(ombrix_nstr_t x) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, newAwkValue(Str(nstrView(x)))); });
}

int ombrix_v_nstr(ombrix_nstr_t x) { return ombrix_nstr_box(x); }

ombrix_nstr_t ombrix_l_set_nstr(int slot, ombrix_nstr_t x) {
  return abiGuard(kNoString, [&](AbiState& s) {
    AwkValue& v = abiLocal(s, slot);
    v = newAwkValue(Str(nstrView(x)));
    return x;
  });
}

void ombrix_g_set_nstr(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) {
    AwkValue& v = abiGlobal(s, slot);
    v = newAwkValue(Str(nstrView(x)));
  });
}

ombrix_nstr_t ombrix_a_iter_key_nstr(int i) {
  return abiGuard(kNoString, [&](AbiState& s) {
    if (s.ombrixIterBuf.empty()) abiRangeFailure("for-in key", i);
    const std::vector<Str>& keys = s.ombrixIterBuf.back().keys;
    if (i < 0 || size_t(i) >= keys.size()) abiRangeFailure("for-in key", i);
    return nstrRoot(s, keys[size_t(i)].view());
  });
}

ombrix_nstr_t ombrix_a_live_next_nstr(int h, long* cursor) {
  return abiGuard(kNoString, [&](AbiState& s) {
    AbiArrayOf a = abiArrayFor(s, h);
    if (!cursor) throw std::invalid_argument("live iteration has no cursor");
    int64_t c = *cursor;
    Str key;
    bool found = a.ints   ? a.ints->nextKeyLive(c, key)
                 : a.nums ? a.nums->nextKeyLive(c, key)
                          : a.general->nextKeyLive(c, key);
    *cursor = long(c);
    if (!found) return kNoString;
    // The live key stays set, so the live-key setters see it too.
    s.ombrixLiveKey.assign(key.data(), key.size());
    return nstrRoot(s, key.view());
  });
}

// Array elements by native-string subscript: the string-subscript forms.

int ombrix_v_arr_n(int h, ombrix_nstr_t k) {
  return abiGuard(0, [&](AbiState& s) {
    std::string_view key = nstrView(k);
    return abiPushValue(s, elemValue(abiArrayFor(s, h), key));
  });
}

void ombrix_a_set_n(int h, ombrix_nstr_t k, int vh) {
  abiGuardVoid([&](AbiState& s) {
    std::string_view key = nstrView(k);
    AbiArrayOf a = abiArrayFor(s, h);
    elemSet(a, key, abiValueAt(s, vh));
  });
}

int ombrix_a_in_n(int h, ombrix_nstr_t k) {
  return abiGuard(0, [&](AbiState& s) {
    std::string_view key = nstrView(k);
    return elemIn(abiArrayFor(s, h), key) ? 1 : 0;
  });
}

double ombrix_a_incr_n(int h, ombrix_nstr_t k, double d) {
  return abiGuard(0.0, [&](AbiState& s) {
    std::string_view key = nstrView(k);
    return elemIncr(abiArrayFor(s, h), key, d);
  });
}

double ombrix_a_get_num_n(int h, ombrix_nstr_t k) {
  return abiGuard(0.0, [&](AbiState& s) {
    std::string_view key = nstrView(k);
    return elemNum(abiArrayFor(s, h), key);
  });
}

const char* ombrix_a_get_str_n(int h, ombrix_nstr_t k) {
  return abiGuard(static_cast<const char*>(nullptr), [&](AbiState& s) {
    std::string_view key = nstrView(k);
    AwkValue v = elemValue(abiArrayFor(s, h), key);
    return rootPush(s, abiConvText(s, v));
  });
}

void ombrix_a_del_n(int h, ombrix_nstr_t k) {
  abiGuardVoid([&](AbiState& s) {
    std::string_view key = nstrView(k);
    elemDel(abiArrayFor(s, h), key);
  });
}

// Appends.

void ombrix_g_append_nstr(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { appendConv(s, abiGlobal(s, slot), nstrView(x)); });
}

void ombrix_l_append_nstr(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { appendConv(s, abiLocal(s, slot), nstrView(x)); });
}

void ombrix_a_append_nstr(int h, const char* k, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) {
    std::string_view bytes = nstrView(x);
    std::string_view key = cText(k);
    AbiArrayOf a = abiArrayFor(s, h);
    if (a.general) {
      appendConv(s, appendTarget(*a.general, key), bytes);
      return;
    }
    // Typed storage takes the joined text through its ordinary store, as
    // its element type.
    Str t = abiConvText(s, elemValue(a, key));
    t.append(bytes);
    elemSet(a, key, newAwkValue(std::move(t)));
  });
}

void ombrix_str_concat_assign(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { appendSlotInPlace(s, abiLocal(s, slot), nstrView(x)); });
}

void ombrix_str_concat_assign_g(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { appendSlotInPlace(s, abiGlobal(s, slot), nstrView(x)); });
}

void ombrix_l_str_concat_assign(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { strConcatAssign(s, abiLocal(s, slot), nstrView(x)); });
}

void ombrix_g_str_concat_assign(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { strConcatAssign(s, abiGlobal(s, slot), nstrView(x)); });
}

void ombrix_l_str_prepend_assign(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { strPrependAssign(s, abiLocal(s, slot), nstrView(x)); });
}

void ombrix_g_str_prepend_assign(int slot, ombrix_nstr_t x) {
  abiGuardVoid([&](AbiState& s) { strPrependAssign(s, abiGlobal(s, slot), nstrView(x)); });
}

}  // extern "C"
