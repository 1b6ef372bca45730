// Copy-on-write value semantics of collections (owner records, sharing,
// aliasing, detaching writes, one-level storage copies) and deep freezing.
// Collections copy only when a write reaches storage that another holder sees.
#include <stdexcept>
#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"

namespace ombrix {

std::atomic<int64_t> valueCowCopies{0};

namespace {

void addOwners(ValueCowBuffer& b, int64_t d) {
  if (__builtin_add_overflow(b.owners, d, &b.owners))
    throw std::overflow_error("ombrix: copy-on-write owner count overflow");
}

// Calls f on every nested collection of the boxed storage that the rules
// count as holders: a Dict's values only while its boxed form is current.
template <class F>
void forEachNested(DorrikinCollection& c, F&& f) {
  auto visit = [&](const CollectionVal& cv) {
    if (cv.kind == cvkCollection && cv.collVal) f(cv.collVal.get());
  };
  switch (c.kind) {
    case ckList:
      for (const CollectionVal& cv : c.list().listData) visit(cv);
      break;
    case ckSet:
      for (const CollectionVal& cv : c.set().setData) visit(cv);
      break;
    case ckQueue:
    case ckDeque: {
      const CollDeque& d = c.deque().dequeData;
      for (size_t i = 0; i < d.size(); ++i) visit(d[i]);
      break;
    }
    case ckDict:
      if (!c.dict().dictDataDirty)
        for (const auto& e : c.dict().dictData) visit(e.value);
      break;
  }
}

// Whether a new holder of c needs a share of its own: a holder has bound
// the value collection already. The first holder binds it and takes c.
bool bindNeedsShare(DorrikinCollection& c) {
  if (!c.cowBuffer || c.cowAliased) return false;
  if (c.cowBound) return true;
  c.cowBound = true;
  return false;
}

template <class M>
void rebuildMap(M& dst, const M& src) {
  dst.clear();
  dst.reserve(src.size() < 32 ? 32 : src.size());
  for (const auto& e : src) dst.put(e.key, e.value);
}

}  // namespace

// A share gave every holder's object a first level of its own, so leaving the
// record is all a write needs; an object that several parents hold as that
// same object must be copied instead. It counts as the write's copy, which
// the share made ahead.
bool cowLeaveSharedBuffer(DorrikinCollection& c, ValueCowBuffer& b) {
  if (c.cowRetained) return false;
  addOwners(b, -1);
  valueCowCopies.fetch_add(1, std::memory_order_relaxed);
  c.cowBuffer = cowToken();
  c.cowShared = false;
  c.cowBound = true;
  c.jsonPure = false;
  return true;
}

Ref<ValueCowBuffer> cowToken() { return Ref<ValueCowBuffer>(new ValueCowBuffer()); }

int64_t cowOwners(const DorrikinCollection& coll) noexcept {
  ValueCowBuffer* b = asCowBuffer(coll.cowBuffer.get());
  return b ? b->owners : 0;
}

DorrikinCollection* cowInitializeCollection(DorrikinCollection* coll) {
  if (!coll || coll->cowBuffer) return coll;
  coll->cowBuffer = cowToken();
  coll->cowBound = false;
  forEachNested(*coll, [](DorrikinCollection* n) { cowRetainCollection(n); });
  return coll;
}

DorrikinCollection* cowRetainCollection(DorrikinCollection* coll) {
  if (!coll) return coll;
  if (ValueCowBuffer* b = asCowBuffer(coll->cowBuffer.get())) {
    addOwners(*b, 1);
    coll->cowShared = b->owners >= 2;
    coll->cowRetained = true;
  }
  return coll;
}

Ref<DorrikinCollection> cowShareCollection(DorrikinCollection* src) {
  if (!src) return nullptr;
  ValueCowBuffer* b = asCowBuffer(src->cowBuffer.get());
  if (!b) return Ref<DorrikinCollection>(src);
  addOwners(*b, 1);
  src->cowShared = true;
  Ref<DorrikinCollection> n = newCollection(src->kind);
  n->cowBuffer = src->cowBuffer;
  n->cowShared = true;
  n->cowBound = true;
  n->cowAliased = false;
  n->jsonPure = src->jsonPure;
  cowCopyMetadata(*n, *src);
  cowCopyStorage(*n, *src, false);
  return n;
}

AwkValue cowShareValue(AwkValue v) {
  DorrikinCollection* c = heldCollection(v);
  if (c && bindNeedsShare(*c)) return newAwkValue(cowShareCollection(c).get());
  return v;
}

AwkValue cowReturnValue(AwkValue v) {
  DorrikinCollection* c = heldCollection(v);
  if (!c || !c->cowBuffer || c->cowAliased || !c->cowBound) return v;
  Ref<DorrikinCollection> n = cowShareCollection(c);
  // The binding that receives the result takes this share as it is.
  n->cowBound = false;
  return newAwkValue(n.get());
}

void cowUnbindValue(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (c && c->cowBuffer && !c->cowAliased) c->cowBound = false;
}

CollectionVal toPlacedCollectionVal(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (!c) return CollectionVal::ofScalar(v);
  // Straight to the element's reference, without a value in between.
  return CollectionVal::ofCollection(bindNeedsShare(*c) ? cowShareCollection(c)
                                                        : Ref<DorrikinCollection>(c));
}

CollectionVal toPlacedCollectionVal(const DorrikinCollection& parent, const AwkValue& v) {
  return parent.cowAliased ? toCollectionVal(v) : toPlacedCollectionVal(v);
}

AwkValue cowAliasValue(const AwkValue& v) {
  if (DorrikinCollection* c = heldCollection(v)) {
    if (c->cowBuffer) {
      c->cowShared = false;
      c->cowBound = false;
      c->cowAliased = true;
      c->jsonPure = false;
    }
  }
  return v;
}

AwkValue cowWritable(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (!c) throw ValueError("ombrix: value+COW mutation expects a value collection");
  if (!c->cowBuffer) throw ValueError("ombrix: value+COW mutation received a reference collection");
  ValueCowBuffer* b = asCowBuffer(c->cowBuffer.get());
  if (!c->cowShared || !b || b->owners < 2) {
    c->jsonPure = false;
    return v;
  }
  Ref<DorrikinCollection> n = newCollection(c->kind);
  n->cowBuffer = cowToken();
  n->cowShared = false;
  n->cowBound = true;
  n->cowAliased = false;
  n->jsonPure = false;
  cowCopyMetadata(*n, *c);
  cowCopyStorage(*n, *c, true);
  // Count the detach only once the copy exists, so a failed copy leaves the
  // source's bookkeeping as it was.
  addOwners(*b, -1);
  valueCowCopies.fetch_add(1, std::memory_order_relaxed);
  c->cowShared = b->owners >= 2;
  return newAwkValue(n.get());
}

AwkValue cowValueResult(const DorrikinCollection& src, AwkValue w) {
  DorrikinCollection* c = heldCollection(w);
  if (c && c != &src && !src.cowBound) c->cowBound = false;
  return w;
}

void cowCopyMetadata(DorrikinCollection& dst, const DorrikinCollection& src) {
  dst.elemType = src.elemType;
  dst.keyType = src.keyType;
  dst.elemMode = src.elemMode;
  dst.frozen = src.frozen;
}

void cowCopyStorage(DorrikinCollection& dst, const DorrikinCollection& src, bool rebuild) {
  switch (src.kind) {
    case ckList: {
      const ListStore& s = src.list();
      ListStore& d = dst.list();
      d.listNativeValueKind = s.listNativeValueKind;
      d.listDataDirty = s.listDataDirty;
      // Vector copies give the same contents either way; a rebuild sizes the
      // new arrays exactly.
      if (rebuild) {
        d.listIntData.assign(s.listIntData.begin(), s.listIntData.end());
        d.listFloatData.assign(s.listFloatData.begin(), s.listFloatData.end());
        d.listNativeData.assign(s.listNativeData.begin(), s.listNativeData.end());
        d.listData.assign(s.listData.begin(), s.listData.end());
      } else {
        d.listIntData = s.listIntData;
        d.listFloatData = s.listFloatData;
        d.listNativeData = s.listNativeData;
        d.listData = s.listData;
      }
      break;
    }
    case ckSet: {
      const SetStore& s = src.set();
      SetStore& d = dst.set();
      d.setNativeValueKind = s.setNativeValueKind;
      d.setDataDirty = s.setDataDirty;
      d.setNativeData.assign(s.setNativeData.begin(), s.setNativeData.end());
      d.setData.assign(s.setData.begin(), s.setData.end());
      break;
    }
    case ckQueue:
    case ckDeque: {
      const CollDeque& s = src.deque().dequeData;
      CollDeque& d = dst.deque().dequeData;
      d.clear();
      for (size_t i = 0; i < s.size(); ++i) d.pushBack(s[i]);
      break;
    }
    case ckDict: {
      const DictStore& s = src.dict();
      DictStore& d = dst.dict();
      d.dictDataDirty = s.dictDataDirty;
      d.dictNativeKeyInt = s.dictNativeKeyInt;
      d.dictNativeValueKind = s.dictNativeValueKind;
      if (rebuild) {
        if (s.dictDataDirty)
          d.dictData.clear();
        else
          rebuildMap(d.dictData, s.dictData);
        rebuildMap(d.dictIntNativeData, s.dictIntNativeData);
        rebuildMap(d.dictStrNativeData, s.dictStrNativeData);
      } else {
        d.dictData = s.dictData;
        d.dictIntNativeData = s.dictIntNativeData;
        d.dictStrNativeData = s.dictStrNativeData;
      }
      break;
    }
  }
  // Both parents now hold each nested collection.
  forEachNested(const_cast<DorrikinCollection&>(src),
                [](DorrikinCollection* n) { cowRetainCollection(n); });
}

void freezeCollectionDeep(DorrikinCollection* coll) {
  // An explicit work list: long nested chains must not recurse, and a frozen
  // collection is never visited twice, which also ends cycles.
  std::vector<DorrikinCollection*> work;
  if (coll) work.push_back(coll);
  auto hook = collectionHooks.freezeScalarHook;
  while (!work.empty()) {
    DorrikinCollection* c = work.back();
    work.pop_back();
    if (c->frozen) continue;
    if (c->kind == ckDict)
      ensureDictDataSynced(c);
    else
      ensureSequenceDataSynced(c);
    c->frozen = true;
    auto visit = [&](const CollectionVal& cv) {
      if (cv.kind == cvkCollection) {
        if (cv.collVal && !cv.collVal->frozen) work.push_back(cv.collVal.get());
      } else if (hook) {
        hook(cv.scalarVal);
      }
    };
    switch (c->kind) {
      case ckList:
        for (const CollectionVal& cv : c->list().listData) visit(cv);
        break;
      case ckSet:
        for (const CollectionVal& cv : c->set().setData) visit(cv);
        break;
      case ckQueue:
      case ckDeque: {
        const CollDeque& d = c->deque().dequeData;
        for (size_t i = 0; i < d.size(); ++i) visit(d[i]);
        break;
      }
      case ckDict:
        for (const auto& e : c->dict().dictData) visit(e.value);
        break;
    }
  }
}

void awkFreezeCollectionValue(const AwkValue& v) {
  if (DorrikinCollection* c = heldCollection(v)) freezeCollectionDeep(c);
}

std::string frozenCollectionMessage(std::string_view verb) {
  std::string m = "ombrix: cannot ";
  m.append(verb);
  m.append(" a frozen collection (value is immutable)");
  return m;
}

void raiseFrozenCollection(std::string_view verb) {
  throw ValueError(frozenCollectionMessage(verb));
}

}  // namespace ombrix
