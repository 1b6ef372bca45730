// Typed Lists and Dicts of Nim programs, by address: literals built straight
// into native storage, and element reads and stores of a Dict whose key and
// value types were declared, on native keys and values. Each entry takes its
// native way only where that is the interpreter's store or read exactly (a
// native table of the declared form, a conversion that changes nothing);
// everything else goes the general element way, as an untyped read or store
// would.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_fast_dict.hpp"
#include "runtime/collections/coll_fast_list.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/bytes.hpp"

using namespace ombrix;

namespace {

thread_local Str tTypedText;

const AwkValue& valAt(const void* p) { return *static_cast<const AwkValue*>(p); }
AwkValue& outAt(void* p) { return *static_cast<AwkValue*>(p); }

std::string_view viewOf(const char* p, long n) {
  return std::string_view(p ? p : "", n > 0 ? size_t(n) : 0);
}

ombrix_nstr_t handOutText(Str s) {
  tTypedText = std::move(s);
  std::string_view v = tTypedText.view();
  return ombrix_nstr_t{v.data(), long(v.size())};
}

bool isWideIntWord(std::string_view t) { return t == "i64" || t == "int"; }
bool isWideFloatWord(std::string_view t) { return t == "f64" || t == "float"; }

// The Dict behind a value when it keeps the native table of this key form.
DorrikinCollection* nativeDictOf(const AwkValue& v, bool intKeys) {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind != ckDict) return nullptr;
  const DictStore& d = c->dict();
  if (d.dictNativeValueKind == nmvkNone || d.dictNativeKeyInt != intKeys) return nullptr;
  return c;
}

// A store whose key and value convert to themselves under the Dict's
// declared types: what the general store would put in the slot is the slot
// given here. A frozen Dict takes the general way, which refuses it.
DorrikinCollection* storableDictOf(const AwkValue& v, bool intKeys, NativeMapValueKind kind) {
  DorrikinCollection* c = nativeDictOf(v, intKeys);
  if (!c || c->frozen || c->dict().dictNativeValueKind != kind) return nullptr;
  std::string_view k = c->keyType.view();
  if (intKeys ? !(k.empty() || isWideIntWord(k)) : !(k.empty() || k == "str")) return nullptr;
  std::string_view e = c->elemType.view();
  if (kind == nmvkInt && !isWideIntWord(e)) return nullptr;
  if (kind == nmvkFloat && !isWideFloatWord(e)) return nullptr;
  if (kind == nmvkString && e != "str") return nullptr;
  return c;
}

// The element a general read gives: the slot's value, the uninitialised
// value for an absent key of a typed Dict. A scalar where the declared Dict
// is (a let with no initialiser holds 0) refuses the subscript, read or
// store, as the interpreter's does.
AwkValue elemRead(const AwkValue& m, const AwkValue& key) {
  if (m.extKind == vekBytes && m.extRef) return bytesGetIndex(m, toNum(key));
  if (m.extKind != vekCollection) refuseScalarSubscript(m);
  return awkReadElem(m, &key, 1);
}

// A List whose storage is native of this kind and whose element type holds
// every value of it: an append there is the general append exactly.
DorrikinCollection* appendableListOf(const AwkValue& v, NativeMapValueKind kind) {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind != ckList || c->frozen || c->cowShared || c->cowAliased ||
      c->list().listNativeValueKind != kind)
    return nullptr;
  std::string_view e = c->elemType.view();
  return (kind == nmvkInt ? isWideIntWord(e) : isWideFloatWord(e)) ? c : nullptr;
}

// A List element by position as the general read gives it (the
// uninitialised value past either end).
AwkValue listElemRead(const AwkValue& l, long long i) {
  return awkGetPath1(l, newAwkValue(int64_t(i)));
}

AwkValue intKeyValue(long long key) { return newAwkValue(int64_t(key)); }

AwkValue valueAtInt(const AwkValue& m, long long key) {
  if (DorrikinCollection* c = nativeDictOf(m, true)) {
    const NativeMapValue* s = c->dict().dictIntNativeData.find(int64_t(key));
    return s ? nativeMapSlotValue(*s, c->elemType.view()) : newAwkValueUninit();
  }
  return elemRead(m, intKeyValue(key));
}

AwkValue valueAtStr(const AwkValue& m, std::string_view key) {
  if (DorrikinCollection* c = nativeDictOf(m, false)) {
    const NativeMapValue* s = c->dict().dictStrNativeData.find(key);
    return s ? nativeMapSlotValue(*s, c->elemType.view()) : newAwkValueUninit();
  }
  return elemRead(m, newAwkValue(Str(key)));
}

void storeGeneral(const AwkValue& m, const AwkValue& key, const AwkValue& v) {
  if (m.extKind == vekBytes && m.extRef) {
    (void)bytesSetIndex(m, toNum(key), toNum(v));
    return;
  }
  if (m.extKind != vekCollection) refuseScalarSubscript(m);
  (void)awkSetPath(m, &key, 1, v);
}

template <class R, class F>
R ending(R zero, F&& body) {
  R r = abiGuardEnding(zero, [&](AbiState&) { return body(); });
  abiReportPending();
  return r;
}

template <class F>
void endingVoid(F&& body) {
  abiGuardEndingVoid([&](AbiState&) { body(); });
  abiReportPending();
}

}  // namespace

extern "C" {

// ---- literals ----

void ombrix_nc_typed_list_int(const char* t, long tn, const char* m, long mn,
                              const long long* items, long n, void* dst) {
  endingVoid([&] {
    outAt(dst) = newAwkValue(newTypedIntListCollection(viewOf(t, tn), viewOf(m, mn),
                                                       reinterpret_cast<const int64_t*>(items),
                                                       n > 0 ? size_t(n) : 0)
                                 .get());
  });
}

void ombrix_nc_typed_list_float(const char* t, long tn, const char* m, long mn, const double* items,
                                long n, void* dst) {
  endingVoid([&] {
    outAt(dst) = newAwkValue(
        newTypedFloatListCollection(viewOf(t, tn), viewOf(m, mn), items, n > 0 ? size_t(n) : 0)
            .get());
  });
}

// The values come as one array per kind (the declared value type picks
// one); string keys and values as (pointer, length) pairs.
void ombrix_nc_typed_dict(int intKeys, const char* t, long tn, const char* m, long mn,
                          const long long* ikeys, const ombrix_nstr_t* skeys, int kind,
                          const long long* ivals, const double* fvals, const ombrix_nstr_t* svals,
                          long n, void* dst) {
  endingVoid([&] {
    size_t cnt = n > 0 ? size_t(n) : 0;
    std::vector<NativeMapValue> vs;
    vs.reserve(cnt);
    for (size_t i = 0; i < cnt; ++i) {
      if (kind == nmvkInt)
        vs.push_back(NativeMapValue::ofInt(int64_t(ivals[i])));
      else if (kind == nmvkFloat)
        vs.push_back(NativeMapValue::ofFloat(fvals[i]));
      else
        vs.push_back(NativeMapValue::ofString(Str(viewOf(svals[i].p, svals[i].n))));
    }
    std::string_view et = viewOf(t, tn), em = viewOf(m, mn);
    if (intKeys) {
      outAt(dst) =
          newAwkValue(newTypedDictIntCollection(et, em, reinterpret_cast<const int64_t*>(ikeys),
                                                cnt, vs.data(), cnt)
                          .get());
      return;
    }
    std::vector<Str> ks;
    ks.reserve(cnt);
    for (size_t i = 0; i < cnt; ++i) ks.emplace_back(viewOf(skeys[i].p, skeys[i].n));
    outAt(dst) =
        newAwkValue(newTypedDictStringCollection(et, em, ks.data(), cnt, vs.data(), cnt).get());
  });
}

// ---- reads ----

void ombrix_nc_dict_i_value(const void* d, long long key, void* dst) {
  endingVoid([&] { outAt(dst) = valueAtInt(valAt(d), key); });
}

void ombrix_nc_dict_s_value(const void* d, const char* key, long kn, void* dst) {
  endingVoid([&] { outAt(dst) = valueAtStr(valAt(d), viewOf(key, kn)); });
}

// The element's number: an absent key's is 0, as the uninitialised value's.
double ombrix_nc_dict_i_num(const void* d, long long key) {
  return ending(0.0, [&] {
    const AwkValue& m = valAt(d);
    if (nativeDictOf(m, true)) return getDictIntFloatNativeV(m, int64_t(key));
    AwkValue v = valueAtInt(m, key);
    return toNum(v);
  });
}

double ombrix_nc_dict_s_num(const void* d, const char* key, long kn) {
  return ending(0.0, [&] {
    const AwkValue& m = valAt(d);
    if (nativeDictOf(m, false)) return getDictStringFloatV(m, viewOf(key, kn));
    AwkValue v = valueAtStr(m, viewOf(key, kn));
    return toNum(v);
  });
}

// The element's integer where the Dict keeps int64 values, exact past 2^53.
long long ombrix_nc_dict_i_int(const void* d, long long key) {
  return ending(0LL, [&]() -> long long {
    const AwkValue& m = valAt(d);
    if (DorrikinCollection* c = nativeDictOf(m, true);
        c && c->dict().dictNativeValueKind == nmvkInt)
      return getDictIntNativeV(m, int64_t(key));
    AwkValue v = valueAtInt(m, key);
    return truncSatI64(toNum(v));
  });
}

long long ombrix_nc_dict_s_int(const void* d, const char* key, long kn) {
  return ending(0LL, [&]() -> long long {
    const AwkValue& m = valAt(d);
    if (DorrikinCollection* c = nativeDictOf(m, false);
        c && c->dict().dictNativeValueKind == nmvkInt)
      return getDictStringIntV(m, viewOf(key, kn));
    AwkValue v = valueAtStr(m, viewOf(key, kn));
    return truncSatI64(toNum(v));
  });
}

// The element's text under CONVFMT: an absent key's is empty.
ombrix_nstr_t ombrix_nc_dict_i_str(const void* d, long long key) {
  return ending(ombrix_nstr_t{"", 0}, [&] {
    const AwkValue& m = valAt(d);
    if (DorrikinCollection* c = nativeDictOf(m, true);
        c && c->dict().dictNativeValueKind == nmvkString)
      return handOutText(getDictIntStringV(m, double(key)));
    return handOutText(toStr(valueAtInt(m, key)));
  });
}

ombrix_nstr_t ombrix_nc_dict_s_str(const void* d, const char* key, long kn) {
  return ending(ombrix_nstr_t{"", 0}, [&] {
    const AwkValue& m = valAt(d);
    if (DorrikinCollection* c = nativeDictOf(m, false);
        c && c->dict().dictNativeValueKind == nmvkString)
      return handOutText(getDictStringStringV(m, viewOf(key, kn)));
    return handOutText(toStr(valueAtStr(m, viewOf(key, kn))));
  });
}

// ---- stores ----

void ombrix_nc_dict_i_set_int(const void* d, long long key, long long x) {
  endingVoid([&] {
    const AwkValue& m = valAt(d);
    if (storableDictOf(m, true, nmvkInt)) {
      cowEnsureWritableInPlace(m);
      (void)setDictIntIntNativeV(m, int64_t(key), int64_t(x));
      return;
    }
    storeGeneral(m, intKeyValue(key), newAwkValue(int64_t(x)));
  });
}

void ombrix_nc_dict_s_set_int(const void* d, const char* key, long kn, long long x) {
  endingVoid([&] {
    const AwkValue& m = valAt(d);
    if (storableDictOf(m, false, nmvkInt)) {
      cowEnsureWritableInPlace(m);
      (void)setDictStringIntNativeV(m, viewOf(key, kn), int64_t(x));
      return;
    }
    storeGeneral(m, newAwkValue(Str(viewOf(key, kn))), newAwkValue(int64_t(x)));
  });
}

// A number: native in a float Dict, and in an int Dict while it is an
// integer that a double holds exactly.
void ombrix_nc_dict_i_set_num(const void* d, long long key, double x) {
  endingVoid([&] {
    const AwkValue& m = valAt(d);
    if (storableDictOf(m, true, nmvkFloat)) {
      cowEnsureWritableInPlace(m);
      (void)setDictIntFloatNativeV(m, int64_t(key), x);
      return;
    }
    if (std::trunc(x) == x && std::fabs(x) < 9007199254740992.0 &&
        storableDictOf(m, true, nmvkInt)) {
      cowEnsureWritableInPlace(m);
      (void)setDictIntIntNativeV(m, int64_t(key), int64_t(x));
      return;
    }
    storeGeneral(m, intKeyValue(key), newAwkValueNum(x));
  });
}

void ombrix_nc_dict_s_set_num(const void* d, const char* key, long kn, double x) {
  endingVoid([&] {
    const AwkValue& m = valAt(d);
    std::string_view k = viewOf(key, kn);
    if (storableDictOf(m, false, nmvkFloat)) {
      cowEnsureWritableInPlace(m);
      (void)setDictStringFloatV(m, k, x);
      return;
    }
    if (std::trunc(x) == x && std::fabs(x) < 9007199254740992.0 &&
        storableDictOf(m, false, nmvkInt)) {
      cowEnsureWritableInPlace(m);
      (void)setDictStringIntNativeV(m, k, int64_t(x));
      return;
    }
    storeGeneral(m, newAwkValue(Str(k)), newAwkValueNum(x));
  });
}

void ombrix_nc_dict_i_set_str(const void* d, long long key, const char* s, long sn) {
  endingVoid([&] {
    const AwkValue& m = valAt(d);
    if (storableDictOf(m, true, nmvkString)) {
      cowEnsureWritableInPlace(m);
      (void)setDictIntNativeExact(m, int64_t(key), NativeMapValue::ofString(Str(viewOf(s, sn))));
      return;
    }
    storeGeneral(m, intKeyValue(key), newAwkValue(Str(viewOf(s, sn))));
  });
}

void ombrix_nc_dict_s_set_str(const void* d, const char* key, long kn, const char* s, long sn) {
  endingVoid([&] {
    const AwkValue& m = valAt(d);
    if (storableDictOf(m, false, nmvkString)) {
      cowEnsureWritableInPlace(m);
      (void)setDictStringStringV(m, viewOf(key, kn), viewOf(s, sn));
      return;
    }
    storeGeneral(m, newAwkValue(Str(viewOf(key, kn))), newAwkValue(Str(viewOf(s, sn))));
  });
}

// ---- typed List elements ----

// The element's integer where the List keeps int64 storage (exact past
// 2^53); an absent position's is 0, as the uninitialised value's number.
long long ombrix_nc_list_int(const void* l, long long i) {
  return ending(0LL, [&]() -> long long {
    const AwkValue& m = valAt(l);
    const DorrikinCollection* c = heldCollection(m);
    if (c && c->kind == ckList && c->list().listNativeValueKind == nmvkInt && i >= 0 &&
        size_t(i) < c->list().listIntData.size())
      return c->list().listIntData[size_t(i)];
    return truncSatI64(toNum(listElemRead(m, i)));
  });
}

// The element's number.
double ombrix_nc_list_num(const void* l, long long i) {
  return ending(0.0, [&]() -> double {
    const AwkValue& m = valAt(l);
    const DorrikinCollection* c = heldCollection(m);
    if (c && c->kind == ckList && i >= 0) {
      const ListStore& s = c->list();
      if (s.listNativeValueKind == nmvkFloat && size_t(i) < s.listFloatData.size())
        return s.listFloatData[size_t(i)];
      if (s.listNativeValueKind == nmvkInt && size_t(i) < s.listIntData.size())
        return double(s.listIntData[size_t(i)]);
    }
    return toNum(listElemRead(m, i));
  });
}

// Appends in native storage: 1 when done, 0 when the caller must take the
// general append (a narrow or rounding element type, another storage, a
// frozen or shared List, no List at all).
int ombrix_nc_list_push_int(const void* l, long long n) {
  return ending(0, [&] {
    const AwkValue& m = valAt(l);
    if (!appendableListOf(m, nmvkInt)) return 0;
    (void)awkListPushInt(m, int64_t(n));
    return 1;
  });
}

int ombrix_nc_list_push_num(const void* l, double x) {
  return ending(0, [&] {
    const AwkValue& m = valAt(l);
    if (!appendableListOf(m, nmvkFloat)) return 0;
    (void)awkListPushFloat(m, x);
    return 1;
  });
}

// Stores in native storage at a position within the List or at its end: 1
// when done, 0 when the caller must take the general store.
int ombrix_nc_list_set_int(const void* l, long long i, long long n) {
  return ending(0, [&] {
    const AwkValue& m = valAt(l);
    DorrikinCollection* c = appendableListOf(m, nmvkInt);
    if (!c || i < 0 || size_t(i) > c->list().listIntData.size()) return 0;
    (void)awkListSetInt(m, int64_t(i), int64_t(n));
    return 1;
  });
}

int ombrix_nc_list_set_num(const void* l, long long i, double x) {
  return ending(0, [&] {
    const AwkValue& m = valAt(l);
    DorrikinCollection* c = appendableListOf(m, nmvkFloat);
    if (!c || i < 0 || size_t(i) > c->list().listFloatData.size()) return 0;
    (void)awkListSetFloat(m, int64_t(i), x);
    return 1;
  });
}

}  // extern "C"
