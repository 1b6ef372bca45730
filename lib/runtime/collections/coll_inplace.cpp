// Enqueue, push, dequeue, pop and peek on collections where they stand, and
// the frozen test and in-place detach that every in-place writer runs first.
// Queues and deques are ring buffers; a List front operation shifts.
#include "runtime/collections/coll_inplace.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

namespace {

// Adds, removes and reads elements at the ends of a collection, changing the collection object
// itself so that its holders see the change. A write finds the held collection, refuses a frozen
// one, converts the element to the element type, leaves any shared copy-on-write buffer through
// cowEnsureWritableInPlace, and only then touches storage. Lists and Sets may keep a native array
// beside a boxed vector; a dirty flag marks the boxed one as stale, and code that needs it syncs
// or switches to it first.
AwkValue emptyValue() { return newAwkValue(Str()); }

// A writer that could not place the element says so instead of returning as
// if it had stored it.
[[noreturn]] void refuseStore(std::string_view verb, std::string_view what) {
  std::string m = "ombrix: cannot ";
  m.append(verb);
  m.push_back(' ');
  m.append(what);
  throw ValueError(m);
}

// A collection without a copy-on-write buffer is named as a reference one, so a refused Set reads
// differently from a refused value.
[[noreturn]] void refuseKind(std::string_view verb, const DorrikinCollection& c) {
  std::string what = "a ";
  if (!c.cowBuffer) what.append("reference ");
  what.append(collectionKindName(c.kind));
  refuseStore(verb, what);
}

// Either returns a collection that may be written or throws, so callers use the result without a
// null test. It runs before any conversion or detach, so a refused write changes nothing.
DorrikinCollection* writerTarget(const AwkValue& coll, std::string_view verb) {
  DorrikinCollection* c = heldCollection(coll);
  if (!c) refuseStore(verb, "a value that holds no collection");
  checkNotFrozen(c, verb);
  return c;
}

AwkValue coerced(const DorrikinCollection& c, const AwkValue& v) {
  if (c.elemType.empty()) return v;
  return coerceValForCollection(v, c.elemType.view(), c.elemMode.view());
}

// Native storage takes the element only while the element type still names
// the array's kind; a list retagged since would get a slot it cannot hold.
bool nativeTakes(const DorrikinCollection& c, NativeMapValueKind k, const CollectionVal& item) {
  return k != nmvkNone && item.kind == cvkScalar && nativeMapValueKind(c.elemType.view()) == k;
}

}  // namespace

void checkNotFrozen(const DorrikinCollection* coll, std::string_view verb) {
  if (coll && coll->frozen) raiseFrozenCollection(verb);
}

void cowEnsureWritableInPlace(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (!c) return;
  // Cleared even when no copy is needed, because the caller is about to change the contents.
  c->jsonPure = false;
  if (!c->cowBuffer || !c->cowShared) return;
  ValueCowBuffer* b = asCowBuffer(c->cowBuffer.get());
  // With no other owner left the shared flag is out of date; dropping it avoids a needless copy.
  if (!b || b->owners <= 1) {
    c->cowShared = false;
    return;
  }
  // Tested before anything is copied or counted, so the throw leaves the buffer's owners and the
  // counter as they were.
  if (valueCowCopies.load(std::memory_order_relaxed) == INT64_MAX)
    throw std::overflow_error("ombrix: copy-on-write copy count overflow");
  // True means the detach is already done and no copy has to follow.
  if (cowLeaveSharedBuffer(*c, *b)) return;
  // The copy is built in a separate collection, so an exception during copying leaves the
  // original's storage and the owner count intact.
  Ref<DorrikinCollection> t = newCollection(c->kind);
  t->cowBuffer = cowToken();
  t->cowBound = true;
  cowCopyMetadata(*t, *c);
  cowCopyStorage(*t, *c, true);
  // The copy exists: only now does the bookkeeping change.
  valueCowCopies.fetch_add(1, std::memory_order_relaxed);
  // b belongs to the buffer that c still holds, so the count must drop before cowBuffer is
  // replaced below. With 3 owners, 2 stay on the old buffer and c goes on with its own.
  b->owners -= 1;
  switch (c->kind) {
    case ckList:
      c->list() = std::move(t->list());
      break;
    case ckSet:
      c->set() = std::move(t->set());
      break;
    case ckQueue:
    case ckDeque:
      c->deque() = std::move(t->deque());
      break;
    case ckDict:
      c->dict() = std::move(t->dict());
      break;
  }
  c->cowBuffer = std::move(t->cowBuffer);
  c->cowShared = false;
  c->cowBound = true;
}

AwkValue awkEnqueue(const AwkValue& coll, const AwkValue& v) {
  static constexpr std::string_view verb = "enqueue onto";
  DorrikinCollection* c = writerTarget(coll, verb);
  // A Dict needs a key, so it is refused here; a Set is refused only when it has no copy-on-write
  // buffer.
  if (c->kind == ckDict || (c->kind == ckSet && !c->cowBuffer)) refuseKind(verb, *c);
  // Conversion and placing come before the detach, so a value that cannot be converted costs no
  // copy and leaves the collection as it was.
  AwkValue x = coerced(*c, v);
  CollectionVal item = toPlacedCollectionVal(*c, x);
  switch (c->kind) {
    case ckList: {
      cowEnsureWritableInPlace(coll);
      ListStore& s = c->list();
      if (nativeTakes(*c, s.listNativeValueKind, item)) {
        listNativeAppend(*c, nativeMapSlot(x, c->elemType.view(), c->elemMode.view()));
        // listNativeAppend does not mark the boxed form stale, so its caller has to.
        s.listDataDirty = true;
      } else {
        // One element that the native array cannot take, such as a nested collection, moves the
        // whole list to boxed storage.
        listUseBoxedStorage(*c);
        s.listData.push_back(std::move(item));
      }
      break;
    }
    case ckSet: {
      cowEnsureWritableInPlace(coll);
      SetStore& s = c->set();
      if (nativeTakes(*c, s.setNativeValueKind, item)) {
        NativeMapValue slot = nativeMapSlot(x, c->elemType.view(), c->elemMode.view());
        bool present = false;
        // A linear scan keeps the elements distinct: adding 3 to {1, 3} stores nothing, yet the
        // call still returns 3.
        for (const NativeMapValue& e : s.setNativeData)
          if (nativeSlotsEqual(e, slot)) {
            present = true;
            break;
          }
        if (!present) s.setNativeData.push_back(std::move(slot));
        s.setDataDirty = true;
      } else {
        if (s.setNativeValueKind != nmvkNone) {
          // A nested collection cannot be native: the set goes boxed first.
          ensureSequenceDataSynced(c);
          // The sync must come first, since it reads the native array that is cleared next.
          s.setNativeValueKind = nmvkNone;
          s.setNativeData.clear();
          s.setDataDirty = false;
        }
        addToSet(s.setData, item);
      }
      break;
    }
    case ckQueue:
    case ckDeque:
      cowEnsureWritableInPlace(coll);
      c->deque().dequeData.pushBack(std::move(item));
      break;
    case ckDict:
      break;
  }
  return x;
}

AwkValue awkPushFront(const AwkValue& coll, const AwkValue& v) {
  static constexpr std::string_view verb = "push onto";
  DorrikinCollection* c = writerTarget(coll, verb);
  // A Set or a Dict has no front to take the element.
  if (c->kind == ckSet || c->kind == ckDict) refuseKind(verb, *c);
  AwkValue x = coerced(*c, v);
  CollectionVal item = toPlacedCollectionVal(*c, x);
  if (c->kind == ckList) {
    ensureSequenceDataSynced(c);
    cowEnsureWritableInPlace(coll);
    // Front insertion works on boxed storage only, so a native int or float list stops being
    // native here.
    listUseBoxedStorage(*c);
    std::vector<CollectionVal>& d = c->list().listData;
    d.insert(d.begin(), std::move(item));
  } else {
    cowEnsureWritableInPlace(coll);
    c->deque().dequeData.pushFront(std::move(item));
  }
  return x;
}

namespace {

// Removes the front or back element; the empty string value when there is
// none or the kind has no ends.
AwkValue removeEnd(const AwkValue& coll, std::string_view verb, bool front) {
  DorrikinCollection* c = heldCollection(coll);
  if (!c) return emptyValue();
  checkNotFrozen(c, verb);
  switch (c->kind) {
    case ckQueue:
    case ckDeque: {
      // Tested before the detach, so removing from an empty shared queue makes no copy.
      if (c->deque().dequeData.empty()) return emptyValue();
      cowEnsureWritableInPlace(coll);
      CollDeque& d = c->deque().dequeData;
      return toAwkValue(front ? d.popFront() : d.popBack());
    }
    case ckList: {
      // A native list's listData may be stale, so its emptiness means nothing until the list is
      // boxed.
      listUseBoxedStorage(*c);
      if (c->list().listData.empty()) return emptyValue();
      cowEnsureWritableInPlace(coll);
      // The detach may have replaced the store, so boxed form is ensured again; on a list already
      // boxed this returns at once.
      listUseBoxedStorage(*c);
      std::vector<CollectionVal>& d = c->list().listData;
      CollectionVal e;
      if (front) {
        // The element is moved out before its slot is erased, which would destroy it.
        e = std::move(d.front());
        d.erase(d.begin());
      } else {
        e = std::move(d.back());
        d.pop_back();
      }
      return toAwkValue(e);
    }
    default:
      return emptyValue();
  }
}

AwkValue peekEnd(const AwkValue& coll, bool front) {
  DorrikinCollection* c = heldCollection(coll);
  if (!c) return emptyValue();
  if (c->kind == ckQueue || c->kind == ckDeque) {
    CollDeque& d = c->deque().dequeData;
    if (d.empty()) return emptyValue();
    return toAwkValue(front ? d.front() : d.back());
  }
  if (c->kind == ckList) {
    // Peeking only syncs the boxed form; unlike removeEnd it does not give up native storage, and
    // it needs neither the frozen test nor a detach.
    ensureSequenceDataSynced(c);
    const std::vector<CollectionVal>& d = c->list().listData;
    if (d.empty()) return emptyValue();
    return toAwkValue(front ? d.front() : d.back());
  }
  return emptyValue();
}

}  // namespace

AwkValue awkDequeue(const AwkValue& coll) { return removeEnd(coll, "dequeue from", true); }
AwkValue awkPopFront(const AwkValue& coll) { return awkDequeue(coll); }
AwkValue awkPopBack(const AwkValue& coll) { return removeEnd(coll, "pop from", false); }
AwkValue awkPeekFront(const AwkValue& coll) { return peekEnd(coll, true); }
AwkValue awkPeekBack(const AwkValue& coll) { return peekEnd(coll, false); }

AwkValue toAwkValue(const CollectionVal& element) {
  if (element.kind == cvkCollection) return newAwkValue(element.collVal.get());
  return element.scalarVal;
}

void listNativeAppend(DorrikinCollection& list, const NativeMapValue& slot) {
  ListStore& s = list.list();
  switch (s.listNativeValueKind) {
    case nmvkFloat:
      // A slot of the wrong kind would otherwise append its unused number field as if it were the
      // element.
      if (slot.kind != nmvkFloat) collectionDefect("float list given a slot of another kind");
      s.listFloatData.push_back(slot.floatValue);
      break;
    case nmvkInt:
      if (slot.kind != nmvkInt) collectionDefect("int list given a slot of another kind");
      s.listIntData.push_back(slot.intValue);
      break;
    default:
      s.listNativeData.push_back(slot);
      break;
  }
}

void listUseBoxedStorage(DorrikinCollection& list) {
  ListStore& s = list.list();
  if (s.listNativeValueKind == nmvkNone) return;
  // Must run while the native kind and arrays are still set, because the boxed elements are
  // rebuilt from them.
  ensureSequenceDataSynced(&list);
  s.listNativeValueKind = nmvkNone;
  s.listIntData.clear();
  s.listFloatData.clear();
  s.listNativeData.clear();
  s.listDataDirty = false;
}

void listDropNative(DorrikinCollection* coll) {
  if (coll && coll->kind == ckList && coll->list().listNativeValueKind != nmvkNone)
    listUseBoxedStorage(*coll);
}

AwkValue awkValueCowCopies() {
  // The int64 count is returned as a float64, so it is exact up to 2^53.
  return newAwkValueNum(double(valueCowCopies.load(std::memory_order_relaxed)));
}

void valueCowCopiesReset() { valueCowCopies.store(0, std::memory_order_relaxed); }

}  // namespace ombrix
