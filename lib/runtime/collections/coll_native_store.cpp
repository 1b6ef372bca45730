// Native element stores: one element into a List (native or boxed), one slot
// into an int- or string-keyed native Dict, and the in-place detach that gives
// a shared Dict its own buffer before the slot goes in.
#include "runtime/collections/coll_native_store.hpp"

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

struct IntWidthRow {
  std::string_view word;
  int bits;
  bool isSigned;
};

constexpr IntWidthRow kIntWidths[] = {
    {"i8", 8, true},    {"i16", 16, true},  {"i32", 32, true},  {"u8", 8, false},
    {"byte", 8, false}, {"u16", 16, false}, {"u32", 32, false},
};

// Reference semantics spread from an aliased list into a nested collection.
void markAliasedFrom(const DorrikinCollection& parent, const CollectionVal& cv) noexcept {
  if (!parent.cowAliased || cv.kind != cvkCollection) return;
  DorrikinCollection* c = cv.collVal.get();
  if (!c || !c->cowBuffer) return;
  c->cowShared = false;
  c->cowBound = false;
  c->cowAliased = true;
  c->jsonPure = false;
}

}  // namespace

int64_t ombrixIntNormalize(int64_t n, std::string_view elemType) noexcept {
  for (const IntWidthRow& r : kIntWidths) {
    if (r.word != elemType) continue;
    uint64_t mask = (uint64_t(1) << r.bits) - 1;
    uint64_t low = uint64_t(n) & mask;
    if (r.isSigned && (low >> (r.bits - 1)) != 0) return int64_t(low | ~mask);
    return int64_t(low);
  }
  return n;
}

void listNativeSet(DorrikinCollection& list, int64_t i, const NativeMapValue& slot) {
  ListStore& s = list.list();
  if (i < 0 || i >= listNativeLen(list)) collectionDefect("native list store outside its length");
  switch (s.listNativeValueKind) {
    case nmvkFloat:
      if (slot.kind != nmvkFloat) collectionDefect("float list given a slot of another kind");
      s.listFloatData[size_t(i)] = slot.floatValue;
      break;
    case nmvkInt:
      if (slot.kind != nmvkInt) collectionDefect("int list given a slot of another kind");
      s.listIntData[size_t(i)] = slot.intValue;
      break;
    case nmvkString:
      s.listNativeData[size_t(i)] = slot;
      break;
    default:
      collectionDefect("native store into a boxed list");
  }
}

void listStoreAt(DorrikinCollection& list, int64_t i, const AwkValue& v) {
  ListStore& s = list.list();
  // The native array takes the value only while the element type still names
  // its kind; a list retagged since would get a slot it cannot hold.
  if (s.listNativeValueKind != nmvkNone && !heldCollection(v) &&
      nativeMapValueKind(list.elemType.view()) == s.listNativeValueKind) {
    int64_t n = listNativeLen(list);
    if (i < 0 || i > n) return;
    NativeMapValue slot = nativeMapSlot(v, list.elemType.view(), list.elemMode.view());
    if (i == n)
      listNativeAppend(list, slot);
    else
      listNativeSet(list, i, slot);
    s.listDataDirty = true;
    return;
  }
  listUseBoxedStorage(list);
  CollectionVal cv = toPlacedCollectionVal(list, v);
  markAliasedFrom(list, cv);
  if (i < 0 || size_t(i) > s.listData.size()) return;
  if (size_t(i) == s.listData.size())
    s.listData.push_back(std::move(cv));
  else
    s.listData[size_t(i)] = std::move(cv);
}

void detachNativeMapForWrite(DorrikinCollection* dict) {
  if (!dict || !dict->cowShared) return;
  ValueCowBuffer* b = asCowBuffer(dict->cowBuffer.get());
  if (!b || b->owners <= 1) return;
  if (dict->kind != ckDict) collectionDefect("native map detach of another kind");
  // Every holder's object already carries tables of its own (sharing copies
  // them), so the detach keeps their contents and order and only leaves the
  // shared buffer; a stale boxed table is dropped, it is rebuilt on demand.
  DictStore& d = dict->dict();
  if (d.dictDataDirty) d.dictData.clear();
  b->owners -= 1;
  dict->cowBuffer = cowToken();
  dict->cowShared = false;
  dict->cowBound = true;
}

DorrikinCollection* intNativeDictOf(const AwkValue& v) noexcept {
  DorrikinCollection* c = heldCollection(v);
  return c && c->kind == ckDict && c->dict().dictNativeKeyInt ? c : nullptr;
}

DorrikinCollection* stringNativeDictOf(const AwkValue& v) noexcept {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind != ckDict) return nullptr;
  const DictStore& d = c->dict();
  return !d.dictNativeKeyInt && d.dictNativeValueKind != nmvkNone ? c : nullptr;
}

int64_t dictIntKeyFor(const AwkValue& dict, int64_t key) {
  DorrikinCollection* c = intNativeDictOf(dict);
  if (!c || c->keyType.empty() || ombrixIntNormalize(key, c->keyType.view()) == key) return key;
  checkNotFrozen(c, "modify");
  return truncSatI64(
      toNum(coerceValForCollection(newAwkValue(key), c->keyType.view(), c->elemMode.view())));
}

AwkValue setDictIntNativeExact(const AwkValue& dict, int64_t key, const NativeMapValue& slot) {
  DorrikinCollection* c = intNativeDictOf(dict);
  if (!c) return dict;
  checkNotFrozen(c, "modify");
  detachNativeMapForWrite(c);
  c->dict().dictIntNativeData.put(key, slot);
  c->dict().dictDataDirty = true;
  c->jsonPure = false;
  return dict;
}

AwkValue setDictIntNative(const AwkValue& dict, double key, const NativeMapValue& slot) {
  return setDictIntNativeExact(dict, truncSatI64(key), slot);
}

AwkValue setDictStringNative(const AwkValue& dict, std::string_view key,
                             const NativeMapValue& slot) {
  DorrikinCollection* c = stringNativeDictOf(dict);
  if (!c) return dict;
  checkNotFrozen(c, "modify");
  detachNativeMapForWrite(c);
  c->dict().dictStrNativeData.put(Str(key), slot);
  c->dict().dictDataDirty = true;
  c->jsonPure = false;
  return dict;
}

}  // namespace ombrix
