// The element operations emitted C calls: read as a number, as text or as
// a value handle, store, add, test and delete one element, in one form per
// subscript shape (C string, double, native integer, variable, field, byte).
#include "runtime/abi/core/abi_element_ops.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/value/value_number.hpp"

using namespace ombrix;

// The seven operations of one subscript form. PARAMS are the key
// parameters, VIA(op) applies an operation to the subscript they give.
#define OMBRIX_ELEMENT_FORM(SUF, PARAMS, VIA)                                            \
  double ombrix_a_get_num##SUF(int h, PARAMS) {                                          \
    return abiGuard(0.0, [&](AbiState& s) { return VIA(AbiOpGetNum{}); });               \
  }                                                                                      \
  const char* ombrix_a_get_str##SUF(int h, PARAMS) {                                     \
    return abiGuard<const char*>(nullptr, [&](AbiState& s) {                             \
      AwkValue v = VIA(AbiOpValue{});                                                    \
      return rootPush(s, abiConvText(s, v));                                             \
    });                                                                                  \
  }                                                                                      \
  int ombrix_v_arr##SUF(int h, PARAMS) {                                                 \
    return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, VIA(AbiOpValue{})); }); \
  }                                                                                      \
  void ombrix_a_set##SUF(int h, PARAMS, int vh) {                                        \
    abiGuardVoid([&](AbiState& s) { VIA(AbiOpSet{vh}); });                               \
  }                                                                                      \
  double ombrix_a_incr##SUF(int h, PARAMS, double d) {                                   \
    return abiGuard(0.0, [&](AbiState& s) { return VIA(AbiOpIncr{d}); });                \
  }                                                                                      \
  int ombrix_a_in##SUF(int h, PARAMS) {                                                  \
    return abiGuard(0, [&](AbiState& s) { return VIA(AbiOpIn{}); });                     \
  }                                                                                      \
  void ombrix_a_del##SUF(int h, PARAMS) {                                                \
    abiGuardVoid([&](AbiState& s) { VIA(AbiOpDel{}); });                                 \
  }

#define OMBRIX_VIA_TEXT(op) abiViaText(s, h, cText(key), op)
#define OMBRIX_VIA_NUM(op) abiViaNum(s, h, x, op)
#define OMBRIX_VIA_INT(op) abiViaInt(s, h, k, op)
#define OMBRIX_VIA_VAR(op) abiViaVar(s, h, kind, slot, op)
#define OMBRIX_VIA_FIELD(op) abiViaField(s, h, n, op)
#define OMBRIX_VIA_BYTE(op) abiViaByte(s, h, b, op)
#define OMBRIX_COMMA ,

extern "C" {

OMBRIX_ELEMENT_FORM(, const char* key, OMBRIX_VIA_TEXT)
OMBRIX_ELEMENT_FORM(_f, double x, OMBRIX_VIA_NUM)
OMBRIX_ELEMENT_FORM(_i, long long k, OMBRIX_VIA_INT)
OMBRIX_ELEMENT_FORM(_k, int kind OMBRIX_COMMA int slot, OMBRIX_VIA_VAR)
OMBRIX_ELEMENT_FORM(_fk, int n, OMBRIX_VIA_FIELD)
OMBRIX_ELEMENT_FORM(_b, int b, OMBRIX_VIA_BYTE)

// A field that is not read in place stores through a value handle, as the
// other set forms do; the handle stays until the next value reset.
void ombrix_a_set_num_fk(int h, int n, double x) {
  abiGuardVoid([&](AbiState& s) {
    abiFlushIfPooled(s, h);
    std::string_view f;
    if (abiFieldBytes(s, n, f)) {
      AbiOpSetNum{x}.bytes(s, abiArrayOf(s, h), f.data(), f.size());
      return;
    }
    int vh = abiPushValue(s, newAwkValueNum(x));
    Str t = abiFieldText(s, n);
    AbiOpSet{vh}.text(s, abiArrayOf(s, h), t.view());
  });
}

}  // extern "C"

namespace {

// `a[$i] += $j` (or `-=`, neg non-zero) in one call: the record is split
// once as far as both fields, the key is hashed from field i's bytes and
// its slot fetched while the number is read from field j's, and a key
// already present allocates nothing. Anything else (an assigned field, a
// pooled array, a field outside the record's bytes) takes the two separate
// operations, the number first as the separate calls read it.
[[gnu::noinline]] double incrFieldKeyed(int h, int kf, int nf, int neg) noexcept {
  return abiGuard(0.0, [&](AbiState& s) {
    RecordFields& rf = s.gOmbrixRF;
    std::string_view kt, nt;
    if (kf >= 1 && kf <= kMaxFieldNumber && nf >= 1 && nf <= kMaxFieldNumber) {
      ensureFieldSplit(rf, kf > nf ? kf : nf);
      if (fieldSourceSpan(rf, kf, kt) && fieldSourceSpan(rf, nf, nt) && !abiHasPool(s, h)) {
        AbiArr a = abiArrayOf(s, h);
        uint64_t hash = keyBytesHash(kt.data(), kt.size());
        if (a.ga) a.ga->prefetchBytes(hash);
        double x;
        if (!plainDecimalWithin(nt.data(), nt.size(), rf.record.storageEnd(), x))
          x = awkParseFloatBytes(nt.data(), int64_t(nt.size()));
        return AbiOpIncr{neg ? -x : x}.bytes(s, a, kt.data(), kt.size(), hash);
      }
    }
    double x = ombrix_field_num(nf);
    if (s.failed) return 0.0;
    return abiViaField(s, h, kf, AbiOpIncr{neg ? -x : x});
  });
}

// Whether handle h is a general array and nothing else, without a pooled
// store: the one incrFieldKeyed's in-place sum serves.
inline AwkArray* plainGeneralArray(AbiState& s, int h) noexcept {
  AwkArray* ga = abiArrayPeek(s, h).ga;
  return ga != nullptr && !abiHasPool(s, h) ? ga : nullptr;
}

}  // namespace

extern "C" {

// The common case of incrFieldKeyed, which calls nothing, so that it saves
// no registers: both fields found by the record's scan and read in place, a
// plain decimal number, a general array without a pooled store, and a key
// of under 8 bytes that its byte-key table holds as a plain number. Every
// other case is incrFieldKeyed's from the start.
double ombrix_a_incr_fk_fnum(int h, int kf, int nf, int neg) {
  AbiState* sp = abiReadyState();
  if (sp == nullptr) return incrFieldKeyed(h, kf, nf, neg);
  AbiState& s = *sp;
  RecordFields& rf = s.gOmbrixRF;
  // fieldSourceSpan's test of a field the split has reached and no store
  // replaced, as one unsigned compare a field: this path is a leaf.
  const uint64_t split = uint64_t(rf.splitCount);
  const size_t gens = rf.cacheGen.size();
  if (uint64_t(int64_t(kf) - 1) >= split || uint64_t(int64_t(nf) - 1) >= split ||
      (size_t(kf) < gens && rf.cacheGen[size_t(kf)] == rf.gen) ||
      (size_t(nf) < gens && rf.cacheGen[size_t(nf)] == rf.gen))
    return incrFieldKeyed(h, kf, nf, neg);
  AwkArray* ga = plainGeneralArray(s, h);
  const FieldBounds& kb = rf.bounds[size_t(kf) - 1];
  const size_t kn = size_t(kb.end - kb.start);
  if (ga == nullptr || kn >= 8) return incrFieldKeyed(h, kf, nf, neg);
  const char* text = rf.record.data();
  const uint64_t w = loadBytesLE(text + kb.start, kn);
  const uint64_t hash = shortKeyHash(w, kn);
  ga->prefetchBytes(hash);
  const FieldBounds& nb = rf.bounds[size_t(nf) - 1];
  double x;
  if (!plainDecimalWithin(text + nb.start, size_t(nb.end - nb.start), rf.record.storageEnd(), x))
    return incrFieldKeyed(h, kf, nf, neg);
  double* e = ga->bkPlainNumShort(w, kn, hash);
  if (e == nullptr) return incrFieldKeyed(h, kf, nf, neg);
  return *e += neg ? -x : x;
}

}  // extern "C"
