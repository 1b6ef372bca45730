// Native Dict entry points of compiled code: reads look the key up in the
// native table directly and convert the slot found; writes build one slot and
// hand it to the slot stores, which do the frozen test and the detach.
#include "runtime/collections/coll_fast_dict.hpp"

#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Gives null both for a missing key and for a value that intNativeDictOf does not accept, so the
// readers built on it treat the two alike. The pointer leads into the table and must not be kept
// across a write.
const NativeMapValue* intSlot(const AwkValue& dict, int64_t key) noexcept {
  DorrikinCollection* c = intNativeDictOf(dict);
  return c ? c->dict().dictIntNativeData.find(key) : nullptr;
}

const NativeMapValue* strSlot(const AwkValue& dict, std::string_view key) noexcept {
  DorrikinCollection* c = stringNativeDictOf(dict);
  return c ? c->dict().dictStrNativeData.find(key) : nullptr;
}

// Reads any slot as a signed integer: floats are cut by truncSatI64, strings are parsed as numbers
// first, and a missing or empty slot gives 0.
int64_t slotInt(const NativeMapValue* s) noexcept {
  if (!s) return 0;
  switch (s->kind) {
    case nmvkInt:
      return s->intValue;
    case nmvkFloat:
      return truncSatI64(s->floatValue);
    case nmvkString:
      return truncSatI64(awkParseFloat(s->stringValue.view()));
    default:
      return 0;
  }
}

// The slot itself does not say whether its bits are signed; only the Dict's element type does, so
// readers that care must pass the Dict along.
bool holdsU64(const AwkValue& dict) noexcept {
  DorrikinCollection* c = heldCollection(dict);
  return c && isU64TypeName(c->elemType.view());
}

// A u64 Dict's int slot holds the value's bits: they read back unsigned.
double slotFloat(const AwkValue& dict, const NativeMapValue* s) noexcept {
  // Example: a slot whose `intValue` is -1 reads as -1.0 in a signed Dict, but in a u64 Dict the
  // same bits are 18446744073709551615, which as a double rounds to 2 to the power 64.
  if (!s) return 0;
  switch (s->kind) {
    case nmvkInt:
      return holdsU64(dict) ? double(uint64_t(s->intValue)) : double(s->intValue);
    case nmvkFloat:
      return s->floatValue;
    case nmvkString:
      return awkParseFloat(s->stringValue.view());
    default:
      return 0;
  }
}

Str slotString(const NativeMapValue* s) {
  if (!s) return Str();
  switch (s->kind) {
    case nmvkInt:
      return int64ToStr(s->intValue);
    case nmvkFloat:
      return toStr(newAwkValueNum(s->floatValue));
    case nmvkString:
      return s->stringValue;
    default:
      return Str();
  }
}

// n as the element type of the Dict the value holds, if any: one the type
// cannot hold converts under the Dict's mode, as every other store does (a
// loss stops the run under fail, warns under warn, wraps under coerce).
int64_t normalizedFor(const AwkValue& dict, int64_t n) {
  DorrikinCollection* c = heldCollection(dict);
  // A number the element type holds unchanged goes on without being boxed. Only one that would
  // change takes the slower path through nativeMapSlot, which is given the Dict's mode to decide
  // what happens.
  if (!c || ombrixIntNormalize(n, c->elemType.view()) == n) return n;
  return nativeMapSlot(newAwkValue(n), c->elemType.view(), c->elemMode.view()).intValue;
}

}  // namespace

// Returns the slot by value, so the result outlives later changes to the table; a missing key
// gives a default-constructed slot.
NativeMapValue getDictIntNative(const AwkValue& dict, double key) {
  const NativeMapValue* s = intSlot(dict, truncSatI64(key));
  return s ? *s : NativeMapValue();
}

NativeMapValue getDictStringNative(const AwkValue& dict, std::string_view key) {
  const NativeMapValue* s = strSlot(dict, key);
  return s ? *s : NativeMapValue();
}

// A missing key reads as 0, the same as a stored 0; callers that must tell them apart use
// getDictIntIntValueV.
int64_t getDictIntV(const AwkValue& dict, double key) {
  return slotInt(intSlot(dict, truncSatI64(key)));
}
int64_t getDictStringIntV(const AwkValue& dict, std::string_view key) {
  return slotInt(strSlot(dict, key));
}
double getDictIntFloatV(const AwkValue& dict, double key) {
  return slotFloat(dict, intSlot(dict, truncSatI64(key)));
}
double getDictStringFloatV(const AwkValue& dict, std::string_view key) {
  return slotFloat(dict, strSlot(dict, key));
}
Str getDictIntStringV(const AwkValue& dict, double key) {
  return slotString(intSlot(dict, truncSatI64(key)));
}
Str getDictStringStringV(const AwkValue& dict, std::string_view key) {
  return slotString(strSlot(dict, key));
}
// Takes the key as an integer from start to end. A key passed as a double loses exactness above 2
// to the power 53: 9007199254740993 would arrive as 9007199254740992 and find another entry.
int64_t getDictIntNativeV(const AwkValue& dict, int64_t key) { return slotInt(intSlot(dict, key)); }
double getDictIntFloatNativeV(const AwkValue& dict, int64_t key) {
  return slotFloat(dict, intSlot(dict, key));
}

namespace {

// Unlike slotInt, keeps a missing key distinct by returning an uninitialised value, and boxes the
// int slot of a u64 Dict as unsigned, so large values do not turn negative.
AwkValue slotIntValue(const AwkValue& dict, const NativeMapValue* s) {
  if (!s) return newAwkValueUninit();
  if (s->kind == nmvkInt && holdsU64(dict)) return u64Value(uint64_t(s->intValue));
  return newAwkValue(slotInt(s));
}

}  // namespace

AwkValue getDictStringIntValueV(const AwkValue& dict, std::string_view key) {
  return slotIntValue(dict, strSlot(dict, key));
}
AwkValue getDictIntIntValueV(const AwkValue& dict, int64_t key) {
  return slotIntValue(dict, intSlot(dict, key));
}

// A native hit is returned as text whatever the slot's kind, and a native miss as an uninitialised
// value. A value without a native string table is not treated as a miss: it goes to the general
// element read with a path of one key.
AwkValue getDictStringElemV(const AwkValue& dict, std::string_view key) {
  if (DorrikinCollection* c = stringNativeDictOf(dict)) {
    const NativeMapValue* s = c->dict().dictStrNativeData.find(key);
    return s ? newAwkValue(slotString(s)) : newAwkValueUninit();
  }
  AwkValue k = newAwkValue(key);
  return awkReadElem(dict, &k, 1);
}
AwkValue getDictIntElemV(const AwkValue& dict, double key) {
  if (DorrikinCollection* c = intNativeDictOf(dict)) {
    const NativeMapValue* s = c->dict().dictIntNativeData.find(truncSatI64(key));
    return s ? newAwkValue(slotString(s)) : newAwkValueUninit();
  }
  // The general read gets the key as the double it was, whereas the native lookup above uses it
  // cut to an integer.
  AwkValue k = newAwkValueNum(key);
  return awkReadElem(dict, &k, 1);
}

// The key is first fitted to the Dict by dictIntKeyFor, because the exact store takes it as final.
// The store may detach from shared storage, so callers must go on with the returned value and not
// with `dict`.
AwkValue setDictIntIntV(const AwkValue& dict, double key, double x) {
  return setDictIntNativeExact(dict, dictIntKeyFor(dict, truncSatI64(key)),
                               NativeMapValue::ofInt(truncSatI64(x)));
}
AwkValue setDictStringIntV(const AwkValue& dict, std::string_view key, double x) {
  return setDictStringNative(dict, key, NativeMapValue::ofInt(truncSatI64(x)));
}
AwkValue setDictIntFloatV(const AwkValue& dict, double key, double x) {
  return setDictIntNativeExact(dict, dictIntKeyFor(dict, truncSatI64(key)),
                               NativeMapValue::ofFloat(x));
}
AwkValue setDictStringFloatV(const AwkValue& dict, std::string_view key, double x) {
  return setDictStringNative(dict, key, NativeMapValue::ofFloat(x));
}
AwkValue setDictIntStringV(const AwkValue& dict, double key, std::string_view s) {
  return setDictIntNativeExact(dict, dictIntKeyFor(dict, truncSatI64(key)),
                               NativeMapValue::ofString(Str(s)));
}
AwkValue setDictStringStringV(const AwkValue& dict, std::string_view key, std::string_view s) {
  return setDictStringNative(dict, key, NativeMapValue::ofString(Str(s)));
}
// Key and value are both fitted to the Dict before the store is entered, so a number refused under
// the fail mode stops the run with the table still unchanged.
AwkValue setDictIntIntNativeV(const AwkValue& dict, int64_t key, int64_t n) {
  key = dictIntKeyFor(dict, key);
  return setDictIntNativeExact(dict, key, NativeMapValue::ofInt(normalizedFor(dict, n)));
}
AwkValue setDictStringIntNativeV(const AwkValue& dict, std::string_view key, int64_t n) {
  return setDictStringNative(dict, key, NativeMapValue::ofInt(normalizedFor(dict, n)));
}
// The key needs no truncation here, only the fitting by dictIntKeyFor; the number goes into a
// float slot as it is.
AwkValue setDictIntFloatNativeV(const AwkValue& dict, int64_t key, double x) {
  return setDictIntNativeExact(dict, dictIntKeyFor(dict, key), NativeMapValue::ofFloat(x));
}

}  // namespace ombrix
