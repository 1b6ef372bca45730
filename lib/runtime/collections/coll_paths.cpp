// Key paths: how a key names a list position or a dictionary key, and the
// reads, stores, existence tests and deletes along a path of keys. Reads and
// tests never change contents; stores and deletes copy only shared storage.
#include "runtime/collections/coll_paths.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Resolves one key or a run of keys against a collection and reads, stores, tests or deletes at
// the place found. Stores and deletes on a root value pass a gate first (frozen test, then write
// access), step through the nested collections, and hand the last one to setPathStore or
// deletePathStore, which do no frozen test of their own. Where a native array or table is in use
// it holds the current contents and the boxed copy may be stale, so code that needs boxed elements
// syncs first. A List position of -1 means throughout that the key names no position.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr std::string_view kAssignVerb = "assign into";
constexpr std::string_view kDeleteVerb = "delete from";

AwkValue missing() { return newAwkValue(Str()); }
AwkValue flag(bool b) { return newAwkValueNum(b ? 1 : 0); }

double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

// The position a float names: whole, not negative, below 2^63.
int64_t floatPosition(double x) noexcept {
  // The negated test also catches NaN, and the kTwo63 bound must hold before the cast, because
  // converting an out-of-range double to int64_t is undefined. So 2.0 gives 2, while 2.5, -1 and
  // NaN give -1.
  if (!(x >= 0) || x >= kTwo63 || x != std::trunc(x)) return -1;
  return int64_t(x);
}

// Integer Dict keys truncate and saturate where list positions are refused: 2.9 reaches key 2
// here, but names no position in floatPosition.
int64_t intKeyOf(const AwkValue& k) { return truncSatI64(numberOf(k)); }
Str strKeyOf(const AwkValue& k) { return (k.flags & flagStrValid) ? k.strVal : toStr(k); }

// Clears cowShared and cowBound along with setting cowAliased, so the three flags never describe
// two states at once. An object without a cowBuffer is left untouched.
void markAliased(DorrikinCollection* c) noexcept {
  if (!c || !c->cowBuffer) return;
  c->cowShared = false;
  c->cowBound = false;
  c->cowAliased = true;
  c->jsonPure = false;
}

// Reference semantics spread downward from an aliased parent.
void aliasFrom(const DorrikinCollection& parent, const CollectionVal& cv) noexcept {
  if (parent.cowAliased && cv.kind == cvkCollection) markAliased(cv.collVal.get());
}

// Even a plain read can change the nested object's flags: under an aliased parent the child is
// marked before it is handed out.
AwkValue readElement(const DorrikinCollection& parent, const CollectionVal& cv) {
  aliasFrom(parent, cv);
  return toAwkValue(cv);
}

bool listNative(const DorrikinCollection& c) noexcept {
  return c.list().listNativeValueKind != nmvkNone;
}

// A native list must be measured by its native array, because native stores only set listDataDirty
// and leave listData behind.
int64_t listLength(const DorrikinCollection& c) noexcept {
  return listNative(c) ? listNativeLen(c) : int64_t(c.list().listData.size());
}

AwkValue listRead(const DorrikinCollection& c, int64_t p) {
  if (p < 0 || p >= listLength(c)) return missing();
  if (listNative(c)) return nativeMapSlotValue(listNativeSlot(c, p), c.elemType);
  return readElement(c, c.list().listData[size_t(p)]);
}

bool dictIntNative(const DorrikinCollection& c) noexcept {
  return c.kind == ckDict && c.dict().dictNativeKeyInt;
}
// Does not test the kind, unlike dictIntNative, so callers establish ckDict first.
bool dictStrNative(const DorrikinCollection& c) noexcept {
  return !c.dict().dictNativeKeyInt && c.dict().dictNativeValueKind != nmvkNone;
}

AwkValue dictReadInt(const DorrikinCollection& c, int64_t k) {
  const NativeMapValue* s = c.dict().dictIntNativeData.find(k);
  return s ? nativeMapSlotValue(*s, c.elemType) : missing();
}

AwkValue dictReadStr(const DorrikinCollection& c, std::string_view k) {
  if (dictStrNative(c)) {
    const NativeMapValue* s = c.dict().dictStrNativeData.find(k);
    return s ? nativeMapSlotValue(*s, c.elemType) : missing();
  }
  const CollectionVal* cv = c.dict().dictData.find(k);
  return cv ? readElement(c, *cv) : missing();
}

// Range elements exist from the low bound up to the high bound only.
AwkValue rangeRead(const RangeBox& r, const AwkValue& key) {
  // Range keys truncate rather than having to be whole, so 2.7 reads element 2.
  int64_t i = truncSatI64(numberOf(key));
  int64_t n;
  try {
    n = rangeCount(r);
  } catch (const std::overflow_error&) {
    // A count too large for int64 is treated as the largest one, so elements at low positions can
    // still be read instead of the read failing.
    n = INT64_MAX;
  }
  if (i < 0 || i >= n) return missing();
  return newAwkValueNum(rangeElem(r, i));
}

// ---- store refusals: a store that cannot place the value says so ------------

[[noreturn]] void refuseAssign(const std::string& what) {
  throw ValueError("ombrix: cannot assign into " + what);
}
[[noreturn]] void refuseNoCollection() { refuseAssign("a value that holds no collection"); }
[[noreturn]] void refusePosition(const DorrikinCollection& c, int64_t p) {
  std::string kind = collectionKindName(c.kind);
  // A negative p is the marker from listIndexKey or floatPosition, not a position the program
  // wrote, so the message leaves the number out.
  if (p < 0) refuseAssign("a " + kind + ": the key names no position");
  refuseAssign("a " + kind + ": position " + std::to_string(p) + " is past its end");
}
[[noreturn]] void refuseReference(const DorrikinCollection& c) {
  refuseAssign(std::string("a reference ") + collectionKindName(c.kind));
}
[[noreturn]] void refuseScalarStep(const DorrikinCollection& c, int64_t p) {
  refuseAssign(std::string("a ") + collectionKindName(c.kind) + ": the element at position " +
               std::to_string(p) + " is not a collection");
}

// An empty elemType means no declared element type, and the value goes in as it came.
AwkValue coercedElem(const DorrikinCollection& c, const AwkValue& v) {
  if (c.elemType.empty()) return v;
  return coerceValForCollection(v, c.elemType.view(), c.elemMode.view());
}

AwkValue coercedKey(const DorrikinCollection& c, const AwkValue& k) {
  if (c.keyType.empty()) return k;
  return coerceValForCollection(k, c.keyType.view(), c.elemMode.view());
}

// Coerces before checking the position, so a conversion that raises does so ahead of the position
// error. The check must stay here, because listStoreAt silently ignores a bad position. In a list
// of length 3, positions 0 to 2 replace, 3 appends and 4 is refused. Returns the coerced value,
// not the one passed in.
AwkValue listStore(DorrikinCollection& list, int64_t p, const AwkValue& v) {
  AwkValue x = coercedElem(list, v);
  if (p < 0 || p > listLength(list)) refusePosition(list, p);
  listStoreAt(list, p, x);
  return x;
}

// The native slot stores take the collection as a value: this one, already
// writable, so their frozen test and detach find nothing to do.
void putIntSlot(DorrikinCollection& d, double k, const NativeMapValue& slot) {
  setDictIntNative(newAwkValue(&d), k, slot);
}

void putStrSlot(DorrikinCollection& d, std::string_view k, const NativeMapValue& slot) {
  setDictStringNative(newAwkValue(&d), k, slot);
}

void putBoxed(DorrikinCollection& d, std::string_view k, const AwkValue& x) {
  CollectionVal cv = toPlacedCollectionVal(d, x);
  // The new element takes on the parent's aliasing before it is linked in, as elements do when
  // they are read out.
  aliasFrom(d, cv);
  d.dict().dictData.put(Str(k), std::move(cv));
}

// A Dict stepped through by a longer path holds a nested collection next,
// which native tables cannot: the Dict leaves native storage first.
void dictUseBoxedStorage(DorrikinCollection& d) {
  DictStore& s = d.dict();
  // The sync has to come before the native tables are cleared, since entries may exist only there
  // until the boxed table is rebuilt.
  ensureDictDataSynced(&d);
  if (s.dictNativeValueKind == nmvkNone && !s.dictNativeKeyInt) return;
  s.dictNativeValueKind = nmvkNone;
  s.dictNativeKeyInt = false;
  s.dictIntNativeData.clear();
  s.dictStrNativeData.clear();
  // With the native tables empty, a flag left dirty would call for a rebuild of the boxed table
  // from nothing.
  s.dictDataDirty = false;
}

// The same switch as for a Dict: sync first, then drop the native array and the dirty flag.
void setUseBoxedStorage(DorrikinCollection& set) {
  SetStore& s = set.set();
  ensureSequenceDataSynced(&set);
  if (s.setNativeValueKind == nmvkNone) return;
  s.setNativeValueKind = nmvkNone;
  s.setNativeData.clear();
  s.setDataDirty = false;
}

// Containers that a path creates are Dicts, even inside a List. The copy-on-write set-up runs
// before the aliasing, because markAliased skips an object that has no cowBuffer.
Ref<DorrikinCollection> newContainer(bool aliased) {
  Ref<DorrikinCollection> d = newCollection(ckDict);
  cowInitializeCollection(d.get());
  if (aliased) markAliased(d.get());
  return d;
}

// The element slot at position p of a sequence kind, nil when there is none.
CollectionVal* sequenceSlot(DorrikinCollection& c, int64_t p) {
  if (p < 0) return nullptr;
  switch (c.kind) {
    case ckList:
      // Native elements are not stored as CollectionVal, so there is no slot to point at; they are
      // scalars, and a path could not step into one anyway. The returned pointer is good only
      // until the container next changes.
      if (listNative(c) || p >= int64_t(c.list().listData.size())) return nullptr;
      return &c.list().listData[size_t(p)];
    case ckSet:
      ensureSequenceDataSynced(&c);
      if (p >= int64_t(c.set().setData.size())) return nullptr;
      return &c.set().setData[size_t(p)];
    case ckQueue:
    case ckDeque:
      if (p >= int64_t(c.deque().dequeData.size())) return nullptr;
      return &c.deque().dequeData[size_t(p)];
    default:
      return nullptr;
  }
}

bool holdsNested(const CollectionVal* cv) noexcept {
  return cv && cv->kind == cvkCollection && cv->collVal;
}

// One step of a path store: the nested collection under the key, created
// when missing where the kind allows. `valueForm` decides the copy step.
enum class StepForm { reference, value };

// Gives the next collection of a path in writable form. If write access produced a copy, the copy
// must go back into the slot, or the parent would keep the old child and the later store would be
// lost. The reference form also passes the parent's aliasing down; the value form does not.
Ref<DorrikinCollection> childAfterStep(CollectionVal& slot, bool aliased, StepForm form) {
  if (form == StepForm::reference) {
    auto [child, replaced] = writableChild(slot.collVal.get(), aliased);
    if (replaced) slot.collVal = child;
    return child;
  }
  Ref<DorrikinCollection> child = slot.collVal;
  if (child->cowBuffer) {
    AwkValue w = cowWritable(newAwkValue(child.get()));
    DorrikinCollection* n = heldCollection(w);
    if (n != child.get()) {
      slot.collVal = Ref<DorrikinCollection>(n);
      child = slot.collVal;
    }
  }
  return child;
}

// Steps into the collection under key. A Dict or List replaces a missing or scalar element with a
// new Dict: with d["a"] = 1, a store to d["a"]["b"] drops the 1. Set, Queue and Deque can only be
// stepped through where a nested collection already sits.
Ref<DorrikinCollection> storeStep(DorrikinCollection& c, const AwkValue& key, StepForm form) {
  bool aliased = form == StepForm::reference && c.cowAliased;
  Ref<DorrikinCollection> child;
  if (c.kind == ckDict) {
    ensureDictDataSynced(&c);
    Str ks = strKeyOf(coercedKey(c, key));
    CollectionVal* slot = c.dict().dictData.find(ks.view());
    // The second test keeps this shortcut to Dicts already boxed. With native tables in use, an
    // edit to the boxed table alone would not reach the table that reads consult.
    if (holdsNested(slot) && c.dict().dictNativeValueKind == nmvkNone) {
      child = childAfterStep(*slot, aliased, form);
    } else {
      dictUseBoxedStorage(c);
      child = newContainer(aliased);
      c.dict().dictData.put(ks, CollectionVal::ofCollection(child));
    }
  } else {
    int64_t p = listIndexKey(key);
    CollectionVal* slot = sequenceSlot(c, p);
    if (holdsNested(slot)) {
      child = childAfterStep(*slot, aliased, form);
    } else if (c.kind == ckList) {
      // A position equal to the length is allowed, so the new Dict is appended; one further is
      // refused. A native list also arrives here, and listStoreAt turns it boxed because the new
      // element is a collection.
      if (p < 0 || p > listLength(c)) refusePosition(c, p);
      child = newContainer(aliased);
      listStoreAt(c, p, newAwkValue(child.get()));
    } else {
      int64_t n = collectionCount(c);
      // Separates the two refusals: a position outside the collection, and an element that exists
      // but cannot be stepped into.
      if (p < 0 || p >= n) refusePosition(c, p);
      refuseScalarStep(c, p);
    }
  }
  // setPathStore does not look at the frozen flag, so each collection stepped into has to be
  // tested here.
  checkNotFrozen(child.get(), kAssignVerb);
  return child;
}

// ---- existence and deletes ----------------------------------------------------

bool dictHas(const DorrikinCollection& c, const AwkValue& key) {
  if (c.dict().dictNativeKeyInt) return c.dict().dictIntNativeData.contains(intKeyOf(key));
  Str ks = strKeyOf(key);
  if (dictStrNative(c)) return c.dict().dictStrNativeData.contains(ks.view());
  return c.dict().dictData.contains(ks.view());
}

void listErase(DorrikinCollection& c, int64_t p) {
  // Deleting at a position that does not exist is no error and changes nothing.
  if (p < 0 || p >= listLength(c)) return;
  ListStore& s = c.list();
  switch (s.listNativeValueKind) {
    case nmvkNone:
      s.listData.erase(s.listData.begin() + p);
      // Returns early because the boxed list is itself the storage; only the native arrays leave a
      // boxed copy out of date.
      return;
    case nmvkInt:
      s.listIntData.erase(s.listIntData.begin() + p);
      break;
    case nmvkFloat:
      s.listFloatData.erase(s.listFloatData.begin() + p);
      break;
    default:
      s.listNativeData.erase(s.listNativeData.begin() + p);
      break;
  }
  s.listDataDirty = true;
}

// Callers have ruled out integer-keyed tables, so a native value kind here means the string-keyed
// table.
void dictEraseStr(DorrikinCollection& c, std::string_view k) {
  DictStore& d = c.dict();
  if (d.dictNativeValueKind != nmvkNone) {
    d.dictStrNativeData.erase(k);
    d.dictDataDirty = true;
  } else {
    d.dictData.erase(k);
  }
}

void dictEraseInt(DorrikinCollection& c, int64_t k) {
  c.dict().dictIntNativeData.erase(k);
  c.dict().dictDataDirty = true;
}

}  // namespace

// ---- the key rule ---------------------------------------------------------------

int64_t listIndexKey(const AwkValue& key) {
  // Only scalars and enums can name a position. A key that carries text beside its number must
  // also have text that spells the same position in plain digits. So "7" and "07" both give 7,
  // while "1e1" gives -1 although its number is 10.
  if (key.extKind != vekScalar && key.extKind != vekEnum) return -1;
  int64_t n = floatPosition(numberOf(key));
  if (n < 0) return -1;
  if (!(key.flags & flagStrValid) || key.strVal.empty()) return n;
  std::string_view t = key.strVal.view();
  uint64_t parsed = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return -1;
    uint64_t d = uint64_t(ch - '0');
    // Tests for overflow before multiplying. For 9223372036854775808 the last step has parsed =
    // 922337203685477580 and d = 8; the limit is 922337203685477579, so the key is refused.
    if (parsed > (uint64_t(INT64_MAX) - d) / 10) return -1;
    parsed = parsed * 10 + d;
  }
  // Catches text whose number was rounded: "9007199254740993" beside the nearest double,
  // 9007199254740992, differs by one and names no position.
  return int64_t(parsed) == n ? n : -1;
}

// ---- reads ------------------------------------------------------------------------

AwkValue awkGetPath(const AwkValue& root, const AwkValue* keys, size_t n) {
  if (n == 0) return root;
  if (n == 1) return awkGetPath1(root, keys[0]);
  return getPathWalk(root, keys, n);
}

void refuseScalarSubscript(const AwkValue& base) {
  // Unset values pass here, as do bytes and ranges, which hold no collection but can be
  // subscripted.
  if (heldCollection(base) || base.extKind == vekBytes || base.extKind == vekRange ||
      isUnsetValue(base))
    return;
  throw ValueError("can't assign to a scalar; it's used as an array");
}

void refuseParamSubscript(const AwkValue& param) {
  // A parameter is held to a stricter rule: an unset one is refused here, though
  // refuseScalarSubscript would let it through.
  if (isUnsetValue(param)) throw ValueError("can't assign to a scalar; it's used as an array");
  refuseScalarSubscript(param);
}

namespace {

// Declared scalar elements under int or str keys: the Dict keeps native
// tables, or kept them until a path stored a nested collection in it. Its
// absent keys read alike either way.
bool declaresScalarDict(const DorrikinCollection& c) {
  if (c.kind != ckDict) return false;
  if (c.dict().dictNativeValueKind != nmvkNone) return true;
  std::string_view k = c.keyType.view();
  // Covers a Dict that dictUseBoxedStorage has emptied of native tables: the declared types remain
  // and still answer for it.
  return nativeMapValueKind(c.elemType.view()) != nmvkNone && (k == "str" || nativeMapKeyIsInt(k));
}

}  // namespace

// With a single key, an absent entry of such a Dict reads as an uninitialized value rather than as
// missing(). Longer paths keep the ordinary answer.
AwkValue awkReadElem(const AwkValue& base, const AwkValue* keys, size_t n) {
  if (n == 1) {
    const DorrikinCollection* c = heldCollection(base);
    if (c && declaresScalarDict(*c) && awkExistsPath1(base, keys[0]).numVal == 0)
      return newAwkValueUninit();
  }
  return awkGetPath(base, keys, n);
}

// Answers ranges, Lists and Dicts directly. Sets, Queues, Deques and values without a collection
// go through getPathWalk, which gives missing() when there is nothing to index.
AwkValue awkGetPath1(const AwkValue& root, const AwkValue& key) {
  if (root.extKind == vekRange) {
    if (RangeBox* r = asRangeBox(root.extRef)) return rangeRead(*r, key);
  }
  if (DorrikinCollection* c = heldCollection(root)) {
    switch (c->kind) {
      case ckList:
        return listRead(*c, listIndexKey(key));
      case ckDict:
        if (c->dict().dictNativeKeyInt) return dictReadInt(*c, intKeyOf(key));
        return dictReadStr(*c, strKeyOf(key).view());
      default:
        break;
    }
  }
  return getPathWalk(root, &key, 1);
}

// Avoids building a key value for the two cases that need only the number. A number has no text to
// compare, so floatPosition alone decides the list position.
AwkValue awkGetPath1Num(const AwkValue& root, double key) {
  if (DorrikinCollection* c = heldCollection(root)) {
    if (dictIntNative(*c)) return dictReadInt(*c, truncSatI64(key));
    if (c->kind == ckList) return listRead(*c, floatPosition(key));
  }
  return awkGetPath1(root, newAwkValueNum(key));
}

// Takes the text directly only where keys are text. A List or an integer-keyed Dict still needs
// the full key rule, so those go on as a boxed key.
AwkValue awkGetPath1Str(const AwkValue& root, std::string_view key) {
  if (DorrikinCollection* c = heldCollection(root)) {
    if (c->kind == ckDict && !c->dict().dictNativeKeyInt) return dictReadStr(*c, key);
  }
  return awkGetPath1(root, newAwkValue(key));
}

// Follows the keys one level at a time and creates nothing. cur holds a reference to the
// collection being read, so it stays alive while its element is taken.
AwkValue getPathWalk(const AwkValue& root, const AwkValue* keys, size_t n) {
  CollectionVal cur = toCollectionVal(root);
  for (size_t i = 0; i < n; ++i) {
    // A path that goes on past a scalar ends here as missing; native elements arrive as scalars,
    // so they stop at the next key.
    if (cur.kind != cvkCollection || !cur.collVal) return missing();
    DorrikinCollection& c = *cur.collVal;
    const AwkValue& key = keys[i];
    CollectionVal next;
    switch (c.kind) {
      case ckList: {
        int64_t p = listIndexKey(key);
        if (p < 0 || p >= listLength(c)) return missing();
        if (listNative(c))
          next = CollectionVal::ofScalar(nativeMapSlotValue(listNativeSlot(c, p), c.elemType));
        else
          next = c.list().listData[size_t(p)];
        break;
      }
      case ckSet:
      case ckQueue:
      case ckDeque: {
        const CollectionVal* slot = sequenceSlot(c, listIndexKey(key));
        if (!slot) return missing();
        next = *slot;
        break;
      }
      case ckDict: {
        const DictStore& d = c.dict();
        if (d.dictNativeKeyInt) {
          const NativeMapValue* s = d.dictIntNativeData.find(intKeyOf(key));
          if (!s) return missing();
          next = CollectionVal::ofScalar(nativeMapSlotValue(*s, c.elemType));
        } else if (dictStrNative(c)) {
          Str ks = strKeyOf(key);
          const NativeMapValue* s = d.dictStrNativeData.find(ks.view());
          if (!s) return missing();
          next = CollectionVal::ofScalar(nativeMapSlotValue(*s, c.elemType));
        } else {
          Str ks = strKeyOf(key);
          const CollectionVal* cv = d.dictData.find(ks.view());
          if (!cv) return missing();
          next = *cv;
        }
        break;
      }
    }
    // Must run before cur is replaced, because c refers to the object that cur keeps alive.
    aliasFrom(c, next);
    cur = std::move(next);
  }
  return toAwkValue(cur);
}

// ---- stores -----------------------------------------------------------------------

AwkValue setPathStore(DorrikinCollection& coll, const AwkValue& key, const AwkValue& v) {
  // The caller has already done the frozen test and obtained write access. Each case returns the
  // value as coerced to the element type.
  switch (coll.kind) {
    case ckDict: {
      AwkValue k = coercedKey(coll, key);
      AwkValue x = coercedElem(coll, v);
      const DictStore& d = coll.dict();
      // A native Dict takes its value as a slot of the declared type; a boxed one can also take
      // nested collections.
      if (d.dictNativeValueKind != nmvkNone) {
        NativeMapValue slot = nativeMapSlot(x, coll.elemType.view(), coll.elemMode.view());
        if (d.dictNativeKeyInt)
          putIntSlot(coll, toNum(k), slot);
        else
          putStrSlot(coll, strKeyOf(k).view(), slot);
      } else {
        putBoxed(coll, strKeyOf(k).view(), x);
      }
      return x;
    }
    case ckList:
      return listStore(coll, listIndexKey(key), v);
    case ckSet: {
      // A Set without a cowBuffer counts as a reference and takes no positional store; Queue and
      // Deque follow the same rule.
      if (!coll.cowBuffer) refuseReference(coll);
      AwkValue x = coercedElem(coll, v);
      int64_t p = listIndexKey(key);
      ensureSequenceDataSynced(&coll);
      std::vector<CollectionVal>* elems = &coll.set().setData;
      // Unlike a List, a Set has no append position: with three elements, only 0 to 2 can be
      // replaced.
      if (p < 0 || p >= int64_t(elems->size())) refusePosition(coll, p);
      CollectionVal cv = toPlacedCollectionVal(coll, x);
      // A store never shrinks the set: a value equal to another element is
      // refused rather than merged into it.
      for (size_t i = 0; i < elems->size(); ++i)
        if (int64_t(i) != p && collectionValEqual((*elems)[i], cv))
          refuseAssign("a Set: the value is already an element");
      // Switches storage only after the refusals above, so a refused store leaves the native array
      // in place.
      setUseBoxedStorage(coll);
      elems = &coll.set().setData;
      aliasFrom(coll, cv);
      // The new value goes to the end, not to position p: storing 9 at position 0 of 1, 2, 3
      // leaves 2, 3, 9.
      elems->erase(elems->begin() + p);
      elems->push_back(std::move(cv));
      return x;
    }
    case ckQueue:
    case ckDeque: {
      if (!coll.cowBuffer) refuseReference(coll);
      AwkValue x = coercedElem(coll, v);
      int64_t p = listIndexKey(key);
      CollDeque& d = coll.deque().dequeData;
      // Only an existing element can be replaced; position == size does not append here.
      if (p < 0 || p >= int64_t(d.size())) refusePosition(coll, p);
      CollectionVal cv = toPlacedCollectionVal(coll, x);
      aliasFrom(coll, cv);
      d[size_t(p)] = std::move(cv);
      return x;
    }
  }
  return v;
}

AwkValue setPathStoreNum(DorrikinCollection& coll, double key, const AwkValue& v) {
  if (coll.kind == ckList) return listStore(coll, floatPosition(key), v);
  return setPathStore(coll, newAwkValueNum(key), v);
}

// For a Dict without integer keys the text is the key itself, so no key value is built. Other
// collections take the general store.
AwkValue setPathStoreStr(DorrikinCollection& coll, std::string_view key, const AwkValue& v) {
  if (coll.kind == ckDict && !coll.dict().dictNativeKeyInt) {
    AwkValue x = coercedElem(coll, v);
    if (dictStrNative(coll))
      putStrSlot(coll, key, nativeMapSlot(x, coll.elemType.view(), coll.elemMode.view()));
    else
      putBoxed(coll, key, x);
    return x;
  }
  return setPathStore(coll, newAwkValue(key), v);
}

namespace {

// Tests for frozen before asking for write access, so a refused store does not first detach shared
// storage. The detach happens inside the same object, which keeps c valid afterwards.
DorrikinCollection& writableRoot(const AwkValue& root) {
  DorrikinCollection* c = heldCollection(root);
  if (!c) refuseNoCollection();
  checkNotFrozen(c, kAssignVerb);
  cowEnsureWritableInPlace(root);
  return *c;
}

}  // namespace

AwkValue awkSetPath1(const AwkValue& root, const AwkValue& key, const AwkValue& v) {
  return setPathStore(writableRoot(root), key, v);
}
// Gives the key in the form a Dict's key type converts it to. Lists, other kinds and values
// without a collection get the key back unchanged.
AwkValue awkStoredKey(const AwkValue& base, const AwkValue& key) {
  const DorrikinCollection* c = heldCollection(base);
  // A frozen one refuses the store before its key is looked at.
  return c && c->kind == ckDict && !c->frozen ? coercedKey(*c, key) : key;
}
AwkValue awkSetPath1Num(const AwkValue& root, double key, const AwkValue& v) {
  return setPathStoreNum(writableRoot(root), key, v);
}
AwkValue awkSetPath1Str(const AwkValue& root, std::string_view key, const AwkValue& v) {
  return setPathStoreStr(writableRoot(root), key, v);
}

// Returns the child to write to, and whether it is a new object that the caller must link into the
// parent's slot. Aliasing is marked first, so cowWritable sees the updated flags. A null child, or
// one without a cowBuffer, comes back as it is.
std::pair<Ref<DorrikinCollection>, bool> writableChild(DorrikinCollection* child,
                                                       bool parentAliased) {
  if (parentAliased) markAliased(child);
  if (!child || !child->cowBuffer) return {Ref<DorrikinCollection>(child), false};
  AwkValue w = cowWritable(newAwkValue(child));
  DorrikinCollection* r = heldCollection(w);
  // The Ref is taken while w still holds the object, so a fresh copy cannot be freed in between.
  return {Ref<DorrikinCollection>(r), r != child};
}

// Stores through the root object itself. With keys a, b, c it steps through a and b, creating
// Dicts where allowed, and stores at c.
AwkValue awkSetPath(const AwkValue& root, const AwkValue* keys, size_t n, const AwkValue& v) {
  if (n == 0) refuseAssign("an empty key path");
  if (n == 1) return awkSetPath1(root, keys[0], v);
  Ref<DorrikinCollection> c(&writableRoot(root));
  for (size_t i = 0; i + 1 < n; ++i) c = storeStep(*c, keys[i], StepForm::reference);
  return setPathStore(*c, keys[n - 1], v);
}

// The value form works on what cowWritable gives for root, so callers must use the returned value:
// the store may have gone into a copy.
AwkValue awkValueSetPath(const AwkValue& root, const AwkValue* keys, size_t n, const AwkValue& v) {
  AwkValue w = cowWritable(root);
  if (n == 0) refuseAssign("an empty key path");
  Ref<DorrikinCollection> c = getCollection(w);
  checkNotFrozen(c.get(), kAssignVerb);
  for (size_t i = 0; i + 1 < n; ++i) c = storeStep(*c, keys[i], StepForm::value);
  awkSetPath1(newAwkValue(c.get()), keys[n - 1], v);
  return cowValueResult(*heldCollection(root), std::move(w));
}

// Chooses the form by the root: one with a cowBuffer gets the value form, and its result is left
// with cowBound cleared; any other is written in place and returned. A root without a collection
// takes the second way and is refused there.
AwkValue awkIntentSetPath(const AwkValue& root, const AwkValue* keys, size_t n, const AwkValue& v) {
  DorrikinCollection* c = heldCollection(root);
  if (c && c->cowBuffer) {
    AwkValue r = awkValueSetPath(root, keys, n, v);
    DorrikinCollection* rc = heldCollection(r);
    if (rc && rc->cowBuffer) rc->cowBound = false;
    return r;
  }
  awkSetPath(root, keys, n, v);
  return root;
}

// ---- existence ----------------------------------------------------------------------

AwkValue awkExistsPath1(const AwkValue& root, const AwkValue& key) {
  DorrikinCollection* c = heldCollection(root);
  if (!c) return flag(false);
  switch (c->kind) {
    case ckList: {
      int64_t p = listIndexKey(key);
      return flag(p >= 0 && p < listLength(*c));
    }
    case ckDict:
      return flag(dictHas(*c, key));
    // Sets, Queues and Deques answer 0 for any key, though awkGetPath1 can read them by position.
    default:
      return flag(false);
  }
}

// Keeps to the same shortcuts as awkGetPath1Num, so a number key is tested by the rule it is read
// by.
AwkValue awkExistsPath1Num(const AwkValue& root, double key) {
  if (DorrikinCollection* c = heldCollection(root)) {
    if (dictIntNative(*c)) return flag(c->dict().dictIntNativeData.contains(truncSatI64(key)));
    if (c->kind == ckList) {
      int64_t p = floatPosition(key);
      return flag(p >= 0 && p < listLength(*c));
    }
  }
  return awkExistsPath1(root, newAwkValueNum(key));
}

AwkValue awkExistsPath1Str(const AwkValue& root, std::string_view key) {
  if (DorrikinCollection* c = heldCollection(root)) {
    if (c->kind == ckDict && !c->dict().dictNativeKeyInt) {
      if (dictStrNative(*c)) return flag(c->dict().dictStrNativeData.contains(key));
      return flag(c->dict().dictData.contains(key));
    }
  }
  return awkExistsPath1(root, newAwkValue(key));
}

// Walks without creating, syncing or marking anything. The bare pointer c is enough because root
// keeps the whole chain alive and nothing changes on the way.
AwkValue awkExistsPath(const AwkValue& root, const AwkValue* keys, size_t n) {
  DorrikinCollection* c = heldCollection(root);
  if (n == 0 || !c) return flag(false);
  if (n == 1) return awkExistsPath1(root, keys[0]);
  for (size_t i = 0; i < n; ++i) {
    bool last = i + 1 == n;
    const CollectionVal* cv = nullptr;
    if (c->kind == ckList) {
      int64_t p = listIndexKey(keys[i]);
      if (p < 0 || p >= listLength(*c)) return flag(false);
      if (last) return flag(true);
      // Native storage holds no nested collections, so with keys still left the path cannot exist.
      if (listNative(*c)) return flag(false);
      cv = &c->list().listData[size_t(p)];
    } else if (c->kind == ckDict) {
      if (!dictHas(*c, keys[i])) return flag(false);
      if (last) return flag(true);
      if (c->dict().dictNativeKeyInt || dictStrNative(*c)) return flag(false);
      // dictHas has just found this key in the boxed table, so the find returns an entry.
      cv = c->dict().dictData.find(strKeyOf(keys[i]).view());
    } else {
      return flag(false);
    }
    if (!holdsNested(cv)) return flag(false);
    c = cv->collVal.get();
  }
  return flag(false);
}

// ---- deletes ------------------------------------------------------------------------

void deletePathStore(DorrikinCollection& coll, const AwkValue& key) {
  // The key means different things by kind: a position in a List, Queue or Deque, an entry in a
  // Dict, but the element itself in a Set, so deleting 7 from a Set of 5 and 7 removes the 7.
  switch (coll.kind) {
    case ckList:
      listErase(coll, listIndexKey(key));
      return;
    case ckDict:
      if (coll.dict().dictNativeKeyInt)
        dictEraseInt(coll, intKeyOf(key));
      else
        dictEraseStr(coll, strKeyOf(key).view());
      return;
    case ckSet: {
      // By value: the boxed form is brought up to date, and a native set
      // loses the same position from its native array.
      ensureSequenceDataSynced(&coll);
      SetStore& s = coll.set();
      CollectionVal needle = toCollectionVal(key);
      for (size_t i = 0; i < s.setData.size(); ++i) {
        if (!collectionValEqual(s.setData[i], needle)) continue;
        s.setData.erase(s.setData.begin() + int64_t(i));
        // After the sync, position i is the same element in both arrays. Erasing from both keeps
        // them in step, so the boxed copy need not be marked dirty.
        if (s.setNativeValueKind != nmvkNone && i < s.setNativeData.size())
          s.setNativeData.erase(s.setNativeData.begin() + int64_t(i));
        return;
      }
      return;
    }
    case ckQueue:
    case ckDeque: {
      // Without a cowBuffer the delete does nothing, where the matching store raises an error.
      if (!coll.cowBuffer) return;
      int64_t p = listIndexKey(key);
      CollDeque& d = coll.deque().dequeData;
      if (p >= 0 && p < int64_t(d.size())) d.eraseAt(size_t(p));
      return;
    }
  }
}

// Sends the number straight to the integer table or list; other kinds need it as a key value.
void deletePathStoreNum(DorrikinCollection& coll, double key) {
  if (dictIntNative(coll)) return dictEraseInt(coll, truncSatI64(key));
  if (coll.kind == ckList) return listErase(coll, floatPosition(key));
  deletePathStore(coll, newAwkValueNum(key));
}

void deletePathStoreStr(DorrikinCollection& coll, std::string_view key) {
  if (coll.kind == ckDict && !coll.dict().dictNativeKeyInt) return dictEraseStr(coll, key);
  deletePathStore(coll, newAwkValue(key));
}

namespace {

// A value without a collection gives null, which makes the delete a no-op instead of the error a
// store raises. The frozen test comes before the detach, as for stores.
DorrikinCollection* deletableRoot(const AwkValue& root) {
  DorrikinCollection* c = heldCollection(root);
  if (!c) return nullptr;
  checkNotFrozen(c, kDeleteVerb);
  cowEnsureWritableInPlace(root);
  return c;
}

}  // namespace

AwkValue awkDeletePath1(const AwkValue& root, const AwkValue& key) {
  if (DorrikinCollection* c = deletableRoot(root)) deletePathStore(*c, key);
  return missing();
}
AwkValue awkDeletePath1Num(const AwkValue& root, double key) {
  if (DorrikinCollection* c = deletableRoot(root)) deletePathStoreNum(*c, key);
  return missing();
}
AwkValue awkDeletePath1Str(const AwkValue& root, std::string_view key) {
  if (DorrikinCollection* c = deletableRoot(root)) deletePathStoreStr(*c, key);
  return missing();
}

AwkValue awkDeletePath(const AwkValue& root, const AwkValue* keys, size_t n) {
  if (n == 0 || !heldCollection(root)) return missing();
  if (n == 1) return awkDeletePath1(root, keys[0]);
  // The root gets write access before the path is followed, so its storage may be detached even
  // when a later key turns out to be missing.
  Ref<DorrikinCollection> c(deletableRoot(root));
  for (size_t i = 0; i + 1 < n; ++i) {
    CollectionVal* slot = nullptr;
    if (c->kind == ckDict) {
      ensureDictDataSynced(c.get());
      slot = c->dict().dictData.find(strKeyOf(keys[i]).view());
    } else if (c->kind == ckList) {
      // A native list yields no slot, and Sets, Queues and Deques are not stepped through at all;
      // either way the delete ends below without a change.
      slot = sequenceSlot(*c, listIndexKey(keys[i]));
    }
    if (!holdsNested(slot)) return missing();
    // A shared child is copied and linked back into its slot before going deeper, so the delete
    // does not reach other holders of that storage.
    c = childAfterStep(*slot, false, StepForm::value);
  }
  // deletableRoot tested only the root; the nested collection about to lose the key needs a test
  // of its own.
  checkNotFrozen(c.get(), kDeleteVerb);
  deletePathStore(*c, keys[n - 1]);
  return missing();
}

}  // namespace ombrix
