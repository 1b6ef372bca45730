// The element operations of the C ABI told once for every subscript form:
// each operation knows what it does on each array kind by key text, by key
// bytes and by dense index; each form turns its key parameters into one of
// those three and applies the operation.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/value/dense_front.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

struct AbiOpGetNum {
  using R = double;
  R text(AbiState&, const AbiArr& a, std::string_view k) const {
    if (a.ia) return a.ia->get(k);
    if (a.na) return a.na->get(k);
    return toNum((*a.ga)[k]);
  }
  R bytes(AbiState&, const AbiArr& a, const char* p, size_t n) const {
    uint64_t h = keyBytesHash(p, n);
    if (a.ia) return a.ia->getNumBytes(p, n, h);
    if (a.na) return a.na->getNumBytes(p, n, h);
    AwkValue e = a.ga->getBytes(p, n, h);
    return toNum(e);
  }
  R dense(AbiState&, const AbiArr& a, uint32_t k) const { return abiDenseGetNum(a, k); }
};

// The element as a value (text reads and value handles).
struct AbiOpValue {
  using R = AwkValue;
  R text(AbiState&, const AbiArr& a, std::string_view k) const {
    if (a.ia) return newAwkValueNum(a.ia->get(k));
    if (a.na) return a.na->arrGetBoxedStr(k);
    return (*a.ga)[k];
  }
  R bytes(AbiState&, const AbiArr& a, const char* p, size_t n) const {
    uint64_t h = keyBytesHash(p, n);
    if (a.ia) return newAwkValueNum(a.ia->getNumBytes(p, n, h));
    if (a.na) return a.na->getBoxedBytes(p, n, h);
    return a.ga->getBytes(p, n, h);
  }
  R dense(AbiState&, const AbiArr& a, uint32_t k) const { return abiDenseValue(a, k); }
};

// Stores the value of a value handle, read once the array is found.
struct AbiOpSet {
  using R = int;  // unused
  int vh;
  R text(AbiState& s, const AbiArr& a, std::string_view k) const {
    const AwkValue& v = abiValueAt(s, vh);
    if (a.ia)
      a.ia->set(k, toNum(v));
    else if (a.na)
      a.na->set(k, toNum(v));
    else
      a.ga->set(k, AwkValue(v));
    return 0;
  }
  R bytes(AbiState& s, const AbiArr& a, const char* p, size_t n) const {
    const AwkValue& v = abiValueAt(s, vh);
    uint64_t h = keyBytesHash(p, n);
    if (a.ia)
      a.ia->setNumBytes(p, n, h, toNum(v));
    else if (a.na)
      a.na->setNumBytes(p, n, h, toNum(v));
    else
      a.ga->setBytes(p, n, h, AwkValue(v));
    return 0;
  }
  R dense(AbiState& s, const AbiArr& a, uint32_t k) const {
    abiDenseSet(a, k, abiValueAt(s, vh));
    return 0;
  }
};

// Stores a number (the field form only).
struct AbiOpSetNum {
  using R = int;
  double x;
  R text(AbiState&, const AbiArr& a, std::string_view k) const {
    if (a.ia)
      a.ia->set(k, x);
    else if (a.na)
      a.na->set(k, x);
    else
      a.ga->set(k, newAwkValueNum(x));
    return 0;
  }
  R bytes(AbiState&, const AbiArr& a, const char* p, size_t n) const {
    uint64_t h = keyBytesHash(p, n);
    if (a.ia)
      a.ia->setNumBytes(p, n, h, x);
    else if (a.na)
      a.na->setNumBytes(p, n, h, x);
    else
      a.ga->setBytes(p, n, h, newAwkValueNum(x));
    return 0;
  }
};

struct AbiOpIncr {
  using R = double;
  double d;
  R text(AbiState&, const AbiArr& a, std::string_view k) const {
    if (a.ia) return a.ia->incrBy(k, d);
    if (a.na) return a.na->incrBy(k, d);
    return a.ga->incrBy(k, d);
  }
  R bytes(AbiState& s, const AbiArr& a, const char* p, size_t n) const {
    return bytes(s, a, p, n, keyBytesHash(p, n));
  }
  R bytes(AbiState&, const AbiArr& a, const char* p, size_t n, uint64_t h) const {
    if (a.ia) return a.ia->incrBytes(p, n, h, d);
    if (a.na) return a.na->incrBytes(p, n, h, d);
    return a.ga->incrBytes(p, n, h, d);
  }
  R dense(AbiState&, const AbiArr& a, uint32_t k) const { return abiDenseIncr(a, k, d); }
};

struct AbiOpIn {
  using R = int;
  R text(AbiState&, const AbiArr& a, std::string_view k) const {
    if (a.ia) return a.ia->contains(k);
    if (a.na) return a.na->contains(k);
    return a.ga->contains(k);
  }
  R bytes(AbiState&, const AbiArr& a, const char* p, size_t n) const {
    uint64_t h = keyBytesHash(p, n);
    if (a.ia) return a.ia->containsBytes(p, n, h);
    if (a.na) return a.na->containsBytes(p, n, h);
    return a.ga->containsBytes(p, n, h);
  }
  R dense(AbiState&, const AbiArr& a, uint32_t k) const { return abiDenseIn(a, k); }
};

struct AbiOpDel {
  using R = int;
  R text(AbiState&, const AbiArr& a, std::string_view k) const {
    if (a.ia)
      a.ia->del(k);
    else if (a.na)
      a.na->del(k);
    else
      a.ga->del(k);
    return 0;
  }
  R bytes(AbiState&, const AbiArr& a, const char* p, size_t n) const {
    uint64_t h = keyBytesHash(p, n);
    if (a.ia)
      a.ia->delBytes(p, n, h);
    else if (a.na)
      a.na->delBytes(p, n, h);
    else
      a.ga->delBytes(p, n, h);
    return 0;
  }
  R dense(AbiState&, const AbiArr& a, uint32_t k) const {
    abiDenseDel(a, k);
    return 0;
  }
};

// ---- the subscript forms ----

// The internal string form: the pooled keys are written first.
template <class Op>
typename Op::R abiViaText(AbiState& s, int h, std::string_view key, const Op& op) {
  abiFlushIfPooled(s, h);
  return op.text(s, abiArrayOf(s, h), key);
}

// A number: dense-eligible ones by index, others by their CONVFMT text.
template <class Op>
typename Op::R abiViaNum(AbiState& s, int h, double x, const Op& op) {
  uint32_t k;
  if (denseNumIndex(x, k)) return op.dense(s, abiArrayOf(s, h), k);
  Str t = abiNumText(s, x);
  return abiViaText(s, h, t.view(), op);
}

// A native integer: never through double, so texts beyond 2^53 stay exact.
template <class Op>
typename Op::R abiViaInt(AbiState& s, int h, long long k, const Op& op) {
  if ((unsigned long long)k < kDenseKeyLimit) return op.dense(s, abiArrayOf(s, h), uint32_t(k));
  Str t = int64ToStr(int64_t(k));
  return abiViaText(s, h, t.view(), op);
}

// The variable a `_k` key names, read where it lives.
AwkValue& abiKeyPtr(AbiState& s, int kind, int slot);

template <class Op>
typename Op::R abiViaVar(AbiState& s, int h, int kind, int slot, const Op& op) {
  AwkValue& v = abiKeyPtr(s, kind, slot);
  if ((v.flags & (flagNumValid | flagStrValid)) == flagNumValid) {
    uint32_t k;
    if (denseNumIndex(toNum(v), k)) return op.dense(s, abiArrayOf(s, h), k);
  }
  abiFlushIfPooled(s, h);
  AbiArr a = abiArrayOf(s, h);
  // Text from input keeps its spelling: the field text 007 is the key 007.
  if (v.flags & flagStrValid) return op.bytes(s, a, v.strVal.data(), v.strVal.size());
  Str t = abiConvText(s, v);
  return op.text(s, a, t.view());
}

// Field n of the current record: its bytes in place when the record holds
// them; false when the field's text must come from elsewhere (field 0, an
// assigned field, a number outside 1 .. 10,000,000).
// Inline: the record loop's keyed reads call it on every record.
inline bool abiFieldBytes(AbiState& s, int n, std::string_view& out) {
  if (n < 1 || n > kMaxFieldNumber) return false;
  return fieldSpan(s.gOmbrixRF, n, out);
}
// The text of field n as the field readers give it.
Str abiFieldText(AbiState& s, int n);

template <class Op>
typename Op::R abiViaField(AbiState& s, int h, int n, const Op& op) {
  abiFlushIfPooled(s, h);
  std::string_view f;
  if (abiFieldBytes(s, n, f)) return op.bytes(s, abiArrayOf(s, h), f.data(), f.size());
  Str t = abiFieldText(s, n);
  return op.text(s, abiArrayOf(s, h), t.view());
}

// A byte code: the prebuilt one-byte keys, 256 and above the empty key; no
// flush.
template <class Op>
typename Op::R abiViaByte(AbiState& s, int h, int b, const Op& op) {
  unsigned u = unsigned(b);
  const Str& key = ombrixByteKeyTab[u < 256 ? u : 256];
  return op.text(s, abiArrayOf(s, h), key.view());
}

}  // namespace ombrix
