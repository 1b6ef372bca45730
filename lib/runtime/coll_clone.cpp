// Deep copy of collections: new objects at every depth, scalars copied, other
// boxes shared; the copy is unfrozen and starts with a fresh owner record.
#include <utility>

#include "runtime/collections.hpp"

namespace ombrix {

namespace {

// Source collections being copied on this thread with their copies: a
// collection reached again inside itself refers to its own copy, so a cycle is
// copied as a cycle instead of recursing without end.
thread_local std::vector<std::pair<const DorrikinCollection*, DorrikinCollection*>> cloning;

// Ties an entry of `cloning` to the lifetime of one cloneCollection call, so it leaves on a return
// and on an exception alike. Nested calls end before the outer one, so pop_back removes this
// scope's own entry.
struct CloneScope {
  CloneScope(const DorrikinCollection* s, DorrikinCollection* c) { cloning.emplace_back(s, c); }
  ~CloneScope() { cloning.pop_back(); }
};

template <class M>
void copyNativeMap(M& dst, const M& src) {
  dst.clear();
  dst.reserve(src.size());
  for (const auto& e : src) dst.put(e.key, e.value);
}

}  // namespace

// A collection element with a null reference stays a collection element with a null reference,
// because cloneCollection maps null to null.
CollectionVal cloneCollectionVal(const CollectionVal& cv) {
  if (cv.kind == cvkCollection) return CollectionVal::ofCollection(cloneCollection(cv.collVal.get()));
  return CollectionVal::ofScalar(cv.scalarVal);
}

Ref<DorrikinCollection> cloneCollection(DorrikinCollection* coll) {
  if (!coll) return nullptr;
  // `cloning` lists only the collections the walk is inside of, so the scan is as long as the
  // nesting is deep. For a list L that holds itself, the outer call registers L with its copy and
  // the inner call returns that copy, which then holds itself.
  for (const auto& p : cloning)
    if (p.first == coll) return Ref<DorrikinCollection>(p.second);
  Ref<DorrikinCollection> c = newCollection(coll->kind);
  // Must come before the switch: the children are copied there and may lead back to `coll`. `c`
  // keeps the copy alive while `cloning` holds its bare pointer.
  CloneScope scope(coll, c.get());
  switch (coll->kind) {
    case ckList: {
      const ListStore& s = coll->list();
      ListStore& d = c->list();
      if (s.listNativeValueKind == nmvkNone) {
        d.listData.reserve(s.listData.size());
        for (const CollectionVal& cv : s.listData) d.listData.push_back(cloneCollectionVal(cv));
      } else {
        // Native storage has no nested collections to walk, so the arrays are copied whole. The
        // boxed `listData` stays empty and the dirty flag marks it as out of date.
        d.listNativeValueKind = s.listNativeValueKind;
        d.listIntData = s.listIntData;
        d.listFloatData = s.listFloatData;
        d.listNativeData = s.listNativeData;
        d.listDataDirty = true;
      }
      break;
    }
    case ckSet: {
      const SetStore& s = coll->set();
      SetStore& d = c->set();
      if (s.setNativeValueKind == nmvkNone) {
        d.setData.reserve(s.setData.size());
        for (const CollectionVal& cv : s.setData) d.setData.push_back(cloneCollectionVal(cv));
      } else {
        d.setNativeValueKind = s.setNativeValueKind;
        d.setNativeData = s.setNativeData;
        d.setDataDirty = true;
      }
      break;
    }
    case ckQueue:
    case ckDeque: {
      const CollDeque& s = coll->deque().dequeData;
      CollDeque& d = c->deque().dequeData;
      for (size_t i = 0; i < s.size(); ++i) d.pushBack(cloneCollectionVal(s[i]));
      break;
    }
    case ckDict: {
      const DictStore& s = coll->dict();
      DictStore& d = c->dict();
      d.dictData.reserve(s.dictDataDirty ? 0 : s.dictData.size());
      // A dirty boxed table is out of date and is left out; the native tables below are copied in
      // either case.
      if (!s.dictDataDirty)
        for (const auto& e : s.dictData) d.dictData.put(e.key, cloneCollectionVal(e.value));
      d.dictDataDirty = s.dictDataDirty;
      d.dictNativeKeyInt = s.dictNativeKeyInt;
      d.dictNativeValueKind = s.dictNativeValueKind;
      copyNativeMap(d.dictIntNativeData, s.dictIntNativeData);
      copyNativeMap(d.dictStrNativeData, s.dictStrNativeData);
      break;
    }
  }
  c->elemType = coll->elemType;
  c->keyType = coll->keyType;
  c->elemMode = coll->elemMode;
  // Runs once the storage is filled, because it counts this copy as a holder of each nested
  // collection it finds there.
  cowInitializeCollection(c.get());
  return c;
}

AwkValue awkCloneCollection(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (!c) return v;
  return newAwkValue(cloneCollection(c).get());
}

AwkValue awkIntentCopy(const AwkValue& v, bool bound) {
  DorrikinCollection* c = heldCollection(v);
  if (!c) return v;
  Ref<DorrikinCollection> copy = cloneCollection(c);
  if (bound) {
    copy->cowBuffer = cowToken();
    copy->cowBound = true;
  }
  return newAwkValue(copy.get());
}

}  // namespace ombrix
