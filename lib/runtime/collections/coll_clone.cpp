// Deep copy of collections: new objects at every depth, scalars copied, other
// boxes shared; the copy is unfrozen and starts with a fresh owner record.
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/collections/collections.hpp"

namespace ombrix {

namespace {

template <class M>
void copyNativeMap(M& dst, const M& src) {
  // Leaves `dst` with the entries of `src` alone, and reserves for the known count before the
  // puts.
  dst.clear();
  dst.reserve(src.size());
  for (const auto& e : src) dst.put(e.key, e.value);
}

// One deep copy in progress. The walk keeps its own work list, so a long
// nested chain is copied without recursion; each source collection is copied
// once, so a collection reached again (a cycle) refers to its own copy.
class CloneWalk {
 public:
  // Needs a non-null root. copyOf makes the root's copy and queues it; each fill then queues the
  // nested collections it meets, until none is left. For a chain A, B, C the copies are made in
  // that order and get their owner records as C, B, A. The records wait until the filling is over,
  // since initialising a copy looks at the children it stores.
  Ref<DorrikinCollection> run(DorrikinCollection* root) {
    Ref<DorrikinCollection> result = copyOf(root);
    while (!work_.empty()) {
      // The pair is taken by value because pop_back destroys the entry and fill may grow `work_`.
      auto [src, dst] = work_.back();
      work_.pop_back();
      fill(*dst, *src);
    }
    // Children were made after their parents: initialising in reverse gives
    // each child its buffer before its parent retains it.
    for (size_t i = made_.size(); i-- > 0;) cowInitializeCollection(made_[i].get());
    return result;
  }

 private:
  // Returns the copy of `src` straight away, possibly still empty: its storage is filled when the
  // work list reaches it. `src` must not be null.
  Ref<DorrikinCollection> copyOf(DorrikinCollection* src) {
    if (DorrikinCollection* done = findCopy(src)) return Ref<DorrikinCollection>(done);
    Ref<DorrikinCollection> c = newCollection(src->kind);
    c->elemType = src->elemType;
    c->keyType = src->keyType;
    c->elemMode = src->elemMode;
    // Registered before any child is looked at, so a path leading back to `src` finds this copy
    // and queues nothing new.
    addCopy(src, c.get());
    made_.push_back(c);
    work_.emplace_back(src, c.get());
    return c;
  }
  // A null reference is kept as one here, since copyOf reads its argument without a test.
  CollectionVal copyVal(const CollectionVal& cv) {
    if (cv.kind != cvkCollection) return CollectionVal::ofScalar(cv.scalarVal);
    return CollectionVal::ofCollection(cv.collVal ? copyOf(cv.collVal.get()) : nullptr);
  }
  // Fills one level only. Nested collections are stored as references to copies that may still be
  // empty, which keeps the call depth constant however deep the nesting goes.
  void fill(DorrikinCollection& c, const DorrikinCollection& src) {
    switch (src.kind) {
      case ckList: {
        const ListStore& s = src.list();
        ListStore& d = c.list();
        if (s.listNativeValueKind == nmvkNone) {
          d.listData.reserve(s.listData.size());
          for (const CollectionVal& cv : s.listData) d.listData.push_back(copyVal(cv));
        } else {
          d.listNativeValueKind = s.listNativeValueKind;
          d.listIntData = s.listIntData;
          d.listFloatData = s.listFloatData;
          d.listNativeData = s.listNativeData;
          d.listDataDirty = true;
        }
        break;
      }
      case ckSet: {
        const SetStore& s = src.set();
        SetStore& d = c.set();
        if (s.setNativeValueKind == nmvkNone) {
          d.setData.reserve(s.setData.size());
          for (const CollectionVal& cv : s.setData) d.setData.push_back(copyVal(cv));
        } else {
          // Native elements contain no collections, so nothing is queued; the boxed `setData`
          // stays empty and is marked out of date.
          d.setNativeValueKind = s.setNativeValueKind;
          d.setNativeData = s.setNativeData;
          d.setDataDirty = true;
        }
        break;
      }
      case ckQueue:
      case ckDeque: {
        const CollDeque& s = src.deque().dequeData;
        CollDeque& d = c.deque().dequeData;
        for (size_t i = 0; i < s.size(); ++i) d.pushBack(copyVal(s[i]));
        break;
      }
      case ckDict: {
        const DictStore& s = src.dict();
        DictStore& d = c.dict();
        if (!s.dictDataDirty) {
          d.dictData.reserve(s.dictData.size());
          for (const auto& e : s.dictData) d.dictData.put(e.key, copyVal(e.value));
        }
        // The flag is carried over as it is: set, it tells readers that the boxed table left empty
        // above does not count and the native tables do.
        d.dictDataDirty = s.dictDataDirty;
        d.dictNativeKeyInt = s.dictNativeKeyInt;
        d.dictNativeValueKind = s.dictNativeValueKind;
        copyNativeMap(d.dictIntNativeData, s.dictIntNativeData);
        copyNativeMap(d.dictStrNativeData, s.dictStrNativeData);
        break;
      }
    }
  }
  // Few nested collections are the rule: scan them, hash only many.
  DorrikinCollection* findCopy(const DorrikinCollection* src) const {
    // Once `index_` has entries it holds every pair and `copies_` is empty, so a miss here is
    // final.
    if (!index_.empty()) {
      auto it = index_.find(src);
      return it == index_.end() ? nullptr : it->second;
    }
    for (const auto& p : copies_)
      if (p.first == src) return p.second;
    return nullptr;
  }
  void addCopy(const DorrikinCollection* src, DorrikinCollection* dst) {
    if (!index_.empty()) {
      index_.emplace(src, dst);
      return;
    }
    copies_.emplace_back(src, dst);
    // The 33rd pair triggers the move: all 33 go into `index_`, `copies_` is emptied, and later
    // pairs go to the index directly.
    if (copies_.size() > 32) {
      index_.insert(copies_.begin(), copies_.end());
      copies_.clear();
    }
  }

  // Source and copy of each collection met so far, while there are at most 32.
  std::vector<std::pair<const DorrikinCollection*, DorrikinCollection*>> copies_;
  std::unordered_map<const DorrikinCollection*, DorrikinCollection*> index_;
  // Copies made but not yet filled, with their sources; the last one added is filled first.
  std::vector<std::pair<const DorrikinCollection*, DorrikinCollection*>> work_;
  // Owns a reference to every copy, which keeps the bare pointers in the other members valid, and
  // records the order of creation for the final pass.
  std::vector<Ref<DorrikinCollection>> made_;
};

}  // namespace

// Each call on a collection starts a walk of its own, so two calls on the same collection give two
// copies; inside one walk copyVal gives the same copy both times.
CollectionVal cloneCollectionVal(const CollectionVal& cv) {
  if (cv.kind == cvkCollection)
    return CollectionVal::ofCollection(cloneCollection(cv.collVal.get()));
  return CollectionVal::ofScalar(cv.scalarVal);
}

Ref<DorrikinCollection> cloneCollection(DorrikinCollection* coll) {
  if (!coll) return nullptr;
  return CloneWalk().run(coll);
}

AwkValue awkCloneCollection(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (!c) return v;
  return newAwkValue(cloneCollection(c).get());
}

// With `bound` set the copy counts as already taken by a holder, so the next one to bind it gets a
// share instead of this object. Otherwise the first binding takes the copy itself.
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
