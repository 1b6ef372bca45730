// Typed Lists and Dicts of compiled programs: element reads, stores and
// compound assignments on C scalars, and the Dict iterator, a snapshot of a
// typed Dict's keys and values that a compiled for-in loop walks by position.
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_fast_dict.hpp"
#include "runtime/collections/coll_fast_list.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

void abiDropDictIters(AbiState& s, size_t frameDepth) noexcept {
  std::vector<AbiDictIter>& its = s.ombrixDictIters;
  while (!its.empty() && size_t(its.back().frameDepth) >= frameDepth) its.pop_back();
}

}  // namespace ombrix

using namespace ombrix;

namespace {

// A name declared Dict may hold a collection of another kind (a List given
// to a Dict binding keeps its kind), or a Dict that left its native tables
// when a nested collection was stored in it: its elements are then read and
// written the general way, as the interpreter reads and writes them.
bool heldBoxedDict(const AwkValue& v) {
  if (v.extKind != vekCollection) return false;
  const DorrikinCollection* c = heldCollection(v);
  return c && c->kind == ckDict && c->dict().dictNativeValueKind == nmvkNone;
}

bool heldGeneralForm(const AwkValue& v) {
  if (v.extKind != vekCollection) return false;
  const DorrikinCollection* c = heldCollection(v);
  return c && (c->kind != ckDict || c->dict().dictNativeValueKind == nmvkNone);
}

AwkValue generalElement(const AwkValue& v, double key) {
  AwkValue k = newAwkValueNum(key);
  return awkReadElem(v, &k, 1);
}

AwkValue generalElement(const AwkValue& v, long long key) { return generalElement(v, double(key)); }

AwkValue generalElement(const AwkValue& v, const char* key) {
  AwkValue k = newAwkValue(cText(key));
  return awkReadElem(v, &k, 1);
}

// An element store into a frozen Dict with native values is refused in the
// interpreter's words: the slot writers would call it a modification.
void refuseFrozenNativeStore(const AwkValue& d) {
  if (d.extKind != vekCollection) return;
  const DorrikinCollection* c = heldCollection(d);
  if (c && c->frozen && c->kind == ckDict) raiseFrozenCollection("assign into");
}

// A subscript store into a declared Dict that holds a scalar (a let with no
// initialiser holds 0) is refused as the interpreter's subscript refuses it;
// the element writers would drop the value or word it otherwise.
void refuseScalarTarget(const AwkValue& d) {
  if (d.extKind != vekCollection) refuseScalarSubscript(d);
}

// The store into such a collection, as the interpreter's element store:
// true when it was one. A frozen native Dict is refused here.
bool storeGeneralForm(const AwkValue& d, double key, const AwkValue& v) {
  if (!heldGeneralForm(d)) {
    refuseFrozenNativeStore(d);
    return false;
  }
  awkSetPath1Num(d, key, v);
  return true;
}

bool storeGeneralForm(const AwkValue& d, const char* key, const AwkValue& v) {
  if (!heldGeneralForm(d)) {
    refuseFrozenNativeStore(d);
    return false;
  }
  awkSetPath1Str(d, cText(key), v);
  return true;
}

// The Dict behind a value: nil for a value that holds no collection; a
// collection of another kind has no native value kind to read.
DorrikinCollection* dictOf(const AwkValue& v) {
  if (v.extKind != vekCollection) return nullptr;
  DorrikinCollection* c = heldCollection(v);
  if (c && c->kind != ckDict)
    throw std::runtime_error(
        "variant access: field 'dictNativeValueKind' read on a collection "
        "of kind " +
        std::string(collectionKindEnumName(c->kind)));
  return c;
}

NativeMapValueKind valueKindOf(const AwkValue& v) {
  DorrikinCollection* c = dictOf(v);
  return c ? c->dict().dictNativeValueKind : nmvkNone;
}

double applyCompound(double cur, double x, int code) {
  switch (code) {
    case 0:
      return cur + x;
    case 1:
      return cur - x;
    case 2:
      return cur * x;
    case 3:
      return cur / x;
    case 4:
      return std::fmod(cur, x);
    case 5:
      return std::pow(cur, x);
    default:
      return x;
  }
}

double slotNumber(const NativeMapValue& e) {
  switch (e.kind) {
    case nmvkInt:
      return double(e.intValue);
    case nmvkFloat:
      return e.floatValue;
    case nmvkString: {
      AwkValue t = newAwkValue(e.stringValue);
      return toNum(t);
    }
    default:
      return 0;  // a missing key reads as the empty value
  }
}

// A key of a native Dict, given as a C number or as a C string; the Dict's
// own key form decides which table is read and written.
struct DictKey {
  bool isNum;
  double num;
  std::string_view text;
};

NativeMapValue readSlot(const AwkValue& d, const DorrikinCollection& c, const DictKey& k) {
  if (c.dict().dictNativeKeyInt)
    return getDictIntNative(d, k.isNum ? k.num : awkParseFloat(k.text));
  if (k.isNum) return getDictStringNative(d, toStr(newAwkValueNum(k.num)).view());
  return getDictStringNative(d, k.text);
}

void storeNumber(const AwkValue& d, DorrikinCollection& c, const DictKey& k, double x) {
  const DictStore& st = c.dict();
  NativeMapValue slot = nativeMapSlot(newAwkValueNum(x), c.elemType.view(), c.elemMode.view());
  if (slot.kind == nmvkNone) {
    // No element type word: the table's own kind decides.
    if (st.dictNativeValueKind == nmvkInt)
      slot = NativeMapValue::ofInt(truncSatI64(x));
    else if (st.dictNativeValueKind == nmvkFloat)
      slot = NativeMapValue::ofFloat(x);
    else
      slot = NativeMapValue::ofString(toStr(newAwkValueNum(x)));
  }
  if (st.dictNativeKeyInt)
    setDictIntNativeExact(d, dictIntKeyFor(d, truncSatI64(k.isNum ? k.num : awkParseFloat(k.text))),
                          slot);
  else if (k.isNum)
    setDictStringNative(d, toStr(newAwkValueNum(k.num)).view(), slot);
  else
    setDictStringNative(d, k.text, slot);
}

// The compound assignment and the increment: 0 for anything but a Dict with
// native values; the computed number otherwise (the old one for a postfix step).
template <class Update>
double updateNative(int h, const DictKey& k, Update&& update) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    DorrikinCollection* c = d.extKind == vekCollection ? heldCollection(d) : nullptr;
    if (!c || c->kind != ckDict) {
      refuseScalarTarget(d);
      return 0.0;
    }
    if (c->dict().dictNativeValueKind == nmvkNone) {
      AwkValue key = k.isNum ? newAwkValueNum(k.num) : newAwkValue(k.text);
      AwkValue at = awkStoredKey(d, key);
      auto [stored, result] = update(toNum(awkGetPath1(d, at)));
      awkSetPath1(d, at, newAwkValueNum(stored));
      return result;
    }
    // An element update is an assignment, as the interpreter words it.
    if (c->frozen) raiseFrozenCollection("assign into");
    // Read where the store writes: under the key the key type makes.
    DictKey at = k;
    if (c->dict().dictNativeKeyInt)
      at = DictKey{
          true, double(dictIntKeyFor(d, truncSatI64(k.isNum ? k.num : awkParseFloat(k.text)))), {}};
    double cur = slotNumber(readSlot(d, *c, at));
    auto [stored, result] = update(cur);
    storeNumber(d, *c, at, stored);
    return result;
  });
}

template <class Key, class Read>
double readNum(int h, Key key, Read&& read) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (heldBoxedDict(d)) return toNum(generalElement(d, key));
    return read(d, valueKindOf(d));
  });
}

// A numeric Dict whose declared value type is narrower than the slot (f32,
// i32, u8...): a store converts under that type, as the general store does.
DorrikinCollection* narrowValuedDictOf(const AwkValue& d, NativeMapValueKind k) {
  if (k != nmvkInt && k != nmvkFloat) return nullptr;
  DorrikinCollection* c = dictOf(d);
  if (!c) return nullptr;
  std::string_view e = c->elemType.view();
  if (e.empty() || e == "i64" || e == "int" || e == "f64" || e == "float") return nullptr;
  return c;
}

template <class Key, class Store>
int storeNum(int h, Key key, double x, Store&& store) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (storeGeneralForm(d, key, newAwkValueNum(x))) return h;
    refuseScalarTarget(d);
    store(d, valueKindOf(d));
    return h;
  });
}

AbiDictIter& iterAt(AbiState& s, int id) {
  if (id < 0 || size_t(id) >= s.ombrixDictIters.size()) abiRangeFailure("dict iterator", id);
  return s.ombrixDictIters[size_t(id)];
}

template <class T>
const T& iterItem(const std::vector<T>& seq, long long i) {
  if (i < 0 || (unsigned long long)i >= seq.size()) abiRangeFailure("iterator position", i);
  return seq[size_t(i)];
}

template <class Entry>
void snapshotValue(AbiDictIter& it, const Entry& e) {
  if (e.value.kind == nmvkInt)
    it.intVals.push_back(e.value.intValue);
  else if (e.value.kind == nmvkFloat)
    it.floatVals.push_back(e.value.floatValue);
}

}  // namespace

extern "C" {

// ---- the typed Dict built-ins ----

double ombrix_bi_dict_i_num(int h, double key) {
  return readNum(h, key, [&](const AwkValue& d, NativeMapValueKind k) -> double {
    if (k == nmvkInt) return double(getDictIntV(d, key));
    if (k == nmvkFloat) return getDictIntFloatV(d, key);
    return 0;
  });
}

double ombrix_bi_dict_s_num(int h, const char* key) {
  return readNum(h, key, [&](const AwkValue& d, NativeMapValueKind k) -> double {
    if (k == nmvkInt) return double(getDictStringIntV(d, cText(key)));
    if (k == nmvkFloat) return getDictStringFloatV(d, cText(key));
    return 0;
  });
}

int ombrix_bi_dict_i_str(int h, double key) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return abiPushValue(s, generalElement(d, key));
    return abiPushValue(s, getDictIntElemV(d, key));
  });
}

int ombrix_bi_dict_s_str(int h, const char* key) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return abiPushValue(s, generalElement(d, key));
    return abiPushValue(s, getDictStringElemV(d, cText(key)));
  });
}

int ombrix_bi_dict_i_set_num(int h, double key, double x) {
  return storeNum(h, key, x, [&](const AwkValue& d, NativeMapValueKind k) {
    if (DorrikinCollection* c = narrowValuedDictOf(d, k)) {
      storeNumber(d, *c, DictKey{true, key, {}}, x);
      return;
    }
    if (k == nmvkInt)
      setDictIntIntV(d, key, x);
    else if (k == nmvkFloat)
      setDictIntFloatV(d, key, x);
  });
}

int ombrix_bi_dict_s_set_num(int h, const char* key, double x) {
  return storeNum(h, key, x, [&](const AwkValue& d, NativeMapValueKind k) {
    if (DorrikinCollection* c = narrowValuedDictOf(d, k)) {
      storeNumber(d, *c, DictKey{false, 0, cText(key)}, x);
      return;
    }
    if (k == nmvkInt)
      setDictStringIntV(d, cText(key), x);
    else if (k == nmvkFloat)
      setDictStringFloatV(d, cText(key), x);
  });
}

int ombrix_bi_dict_i_set_str(int h, double key, int v) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (storeGeneralForm(d, key, abiValueAt(s, v))) return h;
    refuseScalarTarget(d);
    Str t = convfmtStr(abiValueAt(s, v));
    setDictIntStringV(d, key, t.view());
    return h;
  });
}

int ombrix_bi_dict_s_set_str(int h, const char* key, int v) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (storeGeneralForm(d, key, abiValueAt(s, v))) return h;
    refuseScalarTarget(d);
    Str t = convfmtStr(abiValueAt(s, v));
    setDictStringStringV(d, cText(key), t.view());
    return h;
  });
}

double ombrix_bi_dict_i_compound_num(int h, double key, double x, int code) {
  return updateNative(h, DictKey{true, key, {}}, [&](double cur) {
    double n = applyCompound(cur, x, code);
    return std::pair<double, double>(n, n);
  });
}

double ombrix_bi_dict_s_compound_num(int h, const char* key, double x, int code) {
  return updateNative(h, DictKey{false, 0, cText(key)}, [&](double cur) {
    double n = applyCompound(cur, x, code);
    return std::pair<double, double>(n, n);
  });
}

double ombrix_bi_dict_i_step_num(int h, double key, double delta, int postfix) {
  return updateNative(h, DictKey{true, key, {}}, [&](double cur) {
    double n = cur + delta;
    return std::pair<double, double>(n, postfix ? cur : n);
  });
}

double ombrix_bi_dict_s_step_num(int h, const char* key, double delta, int postfix) {
  return updateNative(h, DictKey{false, 0, cText(key)}, [&](double cur) {
    double n = cur + delta;
    return std::pair<double, double>(n, postfix ? cur : n);
  });
}

// ---- typed List and Dict accessors ----

void ombrix_list_int_push(int h, long long n) {
  abiGuardEndingVoid([&](AbiState& s) { awkListPushInt(abiValueAt(s, h), int64_t(n)); });
}

long long ombrix_list_int_get(int h, long long i) {
  return abiGuard(
      0LL, [&](AbiState& s) -> long long { return awkListGetInt(abiValueAt(s, h), int64_t(i)); });
}

void ombrix_list_int_set(int h, long long i, long long n) {
  abiGuardEndingVoid([&](AbiState& s) { awkListSetInt(abiValueAt(s, h), int64_t(i), int64_t(n)); });
}

void ombrix_list_float_push(int h, double x) {
  abiGuardEndingVoid([&](AbiState& s) { awkListPushFloat(abiValueAt(s, h), x); });
}

double ombrix_list_float_get(int h, long long i) {
  return abiGuard(0.0, [&](AbiState& s) { return awkListGetFloat(abiValueAt(s, h), int64_t(i)); });
}

void ombrix_list_float_set(int h, long long i, double x) {
  abiGuardEndingVoid([&](AbiState& s) { awkListSetFloat(abiValueAt(s, h), int64_t(i), x); });
}

long long ombrix_list_len(int h) {
  return abiGuard(0LL, [&](AbiState& s) -> long long { return awkListLen(abiValueAt(s, h)); });
}

void ombrix_dict_str_int_set(int h, const char* key, long long n) {
  abiGuardEndingVoid([&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    // The integer is spelled out only for the general store: the native
    // one keeps its bits. set_path into a scalar (a Dict let with no
    // initialiser holds 0) names no subscript: the general store refuses it,
    // as the interpreter's set_path does.
    if (d.extKind != vekCollection || heldGeneralForm(d)) {
      awkSetPath1Str(d, cText(key), newAwkValue(int64_t(n)));
      return;
    }
    refuseFrozenNativeStore(d);
    setDictStringIntNativeV(d, cText(key), int64_t(n));
  });
}

long long ombrix_dict_str_int_get(int h, const char* key) {
  return abiGuard(0LL, [&](AbiState& s) -> long long {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return truncSatI64(toNum(generalElement(d, key)));
    return getDictStringIntV(d, cText(key));
  });
}

void ombrix_dict_int_int_set(int h, long long key, long long n) {
  abiGuardEndingVoid([&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (d.extKind != vekCollection || heldGeneralForm(d)) {
      awkSetPath1Num(d, double(key), newAwkValue(int64_t(n)));
      return;
    }
    refuseFrozenNativeStore(d);
    setDictIntIntNativeV(d, int64_t(key), int64_t(n));
  });
}

long long ombrix_dict_int_int_get(int h, long long key) {
  return abiGuard(0LL, [&](AbiState& s) -> long long {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return truncSatI64(toNum(generalElement(d, key)));
    return getDictIntNativeV(d, int64_t(key));
  });
}

// The element as a value: an absent key reads as the uninitialised value
// (equal to "" and to 0) and is not created.
int ombrix_dict_str_int_get_vh(int h, const char* key) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return abiPushValue(s, generalElement(d, key));
    return abiPushValue(s, getDictStringIntValueV(d, cText(key)));
  });
}

int ombrix_dict_int_int_get_vh(int h, long long key) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return abiPushValue(s, generalElement(d, key));
    return abiPushValue(s, getDictIntIntValueV(d, int64_t(key)));
  });
}

void ombrix_dict_str_float_set(int h, const char* key, double x) {
  abiGuardEndingVoid([&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (d.extKind != vekCollection) {
      awkSetPath1Str(d, cText(key), newAwkValueNum(x));
      return;
    }
    if (!storeGeneralForm(d, key, newAwkValueNum(x))) setDictStringFloatV(d, cText(key), x);
  });
}

double ombrix_dict_str_float_get(int h, const char* key) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return toNum(generalElement(d, key));
    return getDictStringFloatV(d, cText(key));
  });
}

void ombrix_dict_int_float_set(int h, long long key, double x) {
  abiGuardEndingVoid([&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (d.extKind != vekCollection) {
      awkSetPath1Num(d, double(key), newAwkValueNum(x));
      return;
    }
    if (!storeGeneralForm(d, double(key), newAwkValueNum(x)))
      setDictIntFloatNativeV(d, int64_t(key), x);
  });
}

double ombrix_dict_int_float_get(int h, long long key) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& d = abiValueAt(s, h);
    if (heldGeneralForm(d)) return toNum(generalElement(d, key));
    return getDictIntFloatNativeV(d, int64_t(key));
  });
}

// ---- the Dict iterator ----

int ombrix_dict_iter_start(int h) {
  return abiGuard(0, [&](AbiState& s) {
    if (s.ombrixDictIters.size() >= size_t(INT_MAX))
      abiRangeFailure("dict iterator", (long long)s.ombrixDictIters.size());
    AbiDictIter it;
    it.frameDepth = s.ombrixFrameDepth;
    const DorrikinCollection* c = nullptr;
    if (h >= 0 && size_t(h) < s.ombrixVals.size()) {
      const AwkValue& v = s.ombrixVals[size_t(h)];
      if (v.extKind == vekCollection) c = heldCollection(v);
    }
    if (c && c->kind == ckDict) {
      const DictStore& d = c->dict();
      if (d.dictNativeKeyInt) {
        it.intKeys.reserve(d.dictIntNativeData.size());
        for (const auto& e : d.dictIntNativeData) {
          it.intKeys.push_back(e.key);
          snapshotValue(it, e);
        }
      } else if (d.dictNativeValueKind != nmvkNone) {
        it.strKeys.reserve(d.dictStrNativeData.size());
        for (const auto& e : d.dictStrNativeData) {
          it.strKeys.push_back(e.key);
          snapshotValue(it, e);
        }
      }
    }
    s.ombrixDictIters.push_back(std::move(it));
    return int(s.ombrixDictIters.size() - 1);
  });
}

long long ombrix_dict_iter_len(int id) {
  return abiGuard(0LL, [&](AbiState& s) -> long long {
    if (id < 0 || size_t(id) >= s.ombrixDictIters.size()) return 0;
    const AbiDictIter& it = s.ombrixDictIters[size_t(id)];
    return (long long)(it.intKeys.empty() ? it.strKeys.size() : it.intKeys.size());
  });
}

long long ombrix_dict_iter_int_key(int id, long long i) {
  return abiGuard(0LL,
                  [&](AbiState& s) -> long long { return iterItem(iterAt(s, id).intKeys, i); });
}

ombrix_nstr_t ombrix_dict_iter_str_key(int id, long long i) {
  return abiGuard(ombrix_nstr_t{nullptr, 0}, [&](AbiState& s) {
    const Str& k = iterItem(iterAt(s, id).strKeys, i);
    if (k.empty()) return ombrix_nstr_t{"", 0};
    return ombrix_nstr_t{k.data(), long(k.size())};
  });
}

long long ombrix_dict_iter_int_val(int id, long long i) {
  return abiGuard(0LL,
                  [&](AbiState& s) -> long long { return iterItem(iterAt(s, id).intVals, i); });
}

double ombrix_dict_iter_float_val(int id, long long i) {
  return abiGuard(0.0, [&](AbiState& s) { return iterItem(iterAt(s, id).floatVals, i); });
}

void ombrix_dict_iter_end(int id) {
  abiGuardVoid([&](AbiState& s) {
    // Nested loops end in reverse order of starting: only the innermost goes.
    if (id >= 0 && size_t(id) + 1 == s.ombrixDictIters.size()) s.ombrixDictIters.pop_back();
  });
}

}  // extern "C"
