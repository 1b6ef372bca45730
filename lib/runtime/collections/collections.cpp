// Construction of every collection kind, the value-semantics append of
// compiled code, the printed form, structural equality and length, and the
// start-up that plugs them into the value and struct hook tables.
#include "runtime/collections/collections.hpp"
#include "runtime/collections/coll_paths.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "runtime/collections/value_equality.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Uses the text already stored in the value when flagStrValid says it is current, and converts
// through toStr otherwise. Boxed dict keys and the length of a non-collection value both go
// through here.
Str keyTextOf(const AwkValue& v) { return (v.flags & flagStrValid) ? v.strVal : toStr(v); }

// Serves lists, queues and deques. Each kind other than ckList takes the deque branch, so passing
// ckSet or ckDict would end the process in the deque() accessor's kind check.
Ref<DorrikinCollection> sequenceOf(CollectionKind kind, const AwkValue* values, size_t n) {
  Ref<DorrikinCollection> c = newCollection(kind);
  if (kind == ckList) {
    std::vector<CollectionVal>& d = c->list().listData;
    d.reserve(n);
    for (size_t i = 0; i < n; ++i) d.push_back(toPlacedCollectionVal(values[i]));
  } else {
    CollDeque& d = c->deque().dequeData;
    for (size_t i = 0; i < n; ++i) d.pushBack(toPlacedCollectionVal(values[i]));
  }
  // newCollection hands back a box with a nil cowBuffer, the state awkValuePush reports as a
  // reference collection. The constructors here fill the store first and run this setup as their
  // last step.
  cowInitializeCollection(c.get());
  return c;
}

// Pairs of collections being compared on this thread, also across re-entry
// through the struct comparison: a pair met again inside itself is taken as
// equal, since a cycle adds no difference of its own. Deep nesting looks pairs
// up in a hash set instead of scanning the path.
struct ComparePath {
  using Pair = std::pair<const DorrikinCollection*, const DorrikinCollection*>;
  // The mix is not symmetric: swapping the two pointers gives a different hash. It therefore
  // relies on norm having ordered the pair first.
  struct PairHash {
    size_t operator()(const Pair& p) const noexcept {
      return std::hash<const void*>{}(p.first) * 31 ^ std::hash<const void*>{}(p.second);
    }
  };
  std::vector<Pair> path;
  std::unordered_set<Pair, PairHash> index;  // used once path is long
  static constexpr size_t kScanLimit = 32;

  // Puts the pair in one fixed order, so comparing (a, b) and later (b, a) counts as the same
  // pair. std::less is used because the built-in < on unrelated pointers has no guaranteed total
  // order.
  static Pair norm(const DorrikinCollection* a, const DorrikinCollection* b) {
    return std::less<const DorrikinCollection*>{}(a, b) ? Pair(a, b) : Pair(b, a);
  }
  // The limit tested here must match the one in push and pop: the index is empty while the path
  // holds 32 pairs or fewer, and mirrors the whole path from the 33rd on.
  bool contains(const DorrikinCollection* a, const DorrikinCollection* b) const {
    Pair p = norm(a, b);
    if (path.size() <= kScanLimit) return std::find(path.begin(), path.end(), p) != path.end();
    return index.count(p) != 0;
  }
  // Crossing the limit copies the whole path into the index: the 33rd push inserts all 33 pairs,
  // the 34th only its own. Callers check contains first, so a pair is on the path at most once and
  // pop can erase it by value.
  void push(const DorrikinCollection* a, const DorrikinCollection* b) {
    path.push_back(norm(a, b));
    if (path.size() == kScanLimit + 1)
      index.insert(path.begin(), path.end());
    else if (path.size() > kScanLimit)
      index.insert(path.back());
  }
  // Works in reverse of push and must read path.back() before dropping it. Going from 33 pairs to
  // 32 empties the index, so the next crossing fills it afresh with no leftover pairs.
  void pop() {
    if (path.size() > kScanLimit) index.erase(path.back());
    if (path.size() == kScanLimit + 1) index.clear();
    path.pop_back();
  }
};
thread_local ComparePath comparePath;

void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  out.append(s);
  out.push_back('"');
}

// Collections being printed on this thread, also across re-entry through the
// struct printer: a collection met again inside itself prints as "[...]".
// Deep nesting looks them up in a hash set instead of scanning the path.
struct PrintPath {
  std::vector<const DorrikinCollection*> path;
  std::unordered_set<const DorrikinCollection*> index;  // used once path is long
  static constexpr size_t kScanLimit = 32;

  bool contains(const DorrikinCollection* c) const {
    if (path.size() <= kScanLimit) return std::find(path.begin(), path.end(), c) != path.end();
    return index.count(c) != 0;
  }
  void push(const DorrikinCollection* c) {
    path.push_back(c);
    if (path.size() == kScanLimit + 1)
      index.insert(path.begin(), path.end());
    else if (path.size() > kScanLimit)
      index.insert(c);
  }
  void pop() {
    if (path.size() > kScanLimit) index.erase(path.back());
    if (path.size() == kScanLimit + 1) index.clear();
    path.pop_back();
  }
};
thread_local PrintPath printPath;

// One collection being printed: how far its elements have been written.
struct PrintFrame {
  // Borrowed pointer: the caller holds the outermost collection, and each nested one is held by
  // the element that led to it.
  DorrikinCollection* coll;
  // For a sequence this is the index of the next element; for a dict it only tells whether a comma
  // is due, the position being kept in the iterators.
  size_t next = 0;
  DictBoxedMap::ConstIterator it{nullptr, nullptr};
  DictBoxedMap::ConstIterator end{nullptr, nullptr};
};

// Counts boxed elements only. A list or set with native storage must go through
// ensureSequenceDataSynced first, or the count may be stale. A dict gives 0 because it is walked
// by iterator instead.
size_t sequenceLength(const DorrikinCollection& c) {
  switch (c.kind) {
    case ckList:
      return c.list().listData.size();
    case ckSet:
      return c.set().setData.size();
    case ckQueue:
    case ckDeque:
      return c.deque().dequeData.size();
    default:
      return 0;
  }
}

// The index must be below sequenceLength, as nothing here checks it. A dict falls into the default
// branch and ends the process in the deque() accessor.
const CollectionVal& sequenceAt(const DorrikinCollection& c, size_t i) {
  switch (c.kind) {
    case ckList:
      return c.list().listData[i];
    case ckSet:
      return c.set().setData[i];
    default:
      return c.deque().dequeData[i];
  }
}

// Strings are written in quotes and other scalars bare, so a list holding the number 5 and the
// string a prints as [5, "a"].
void appendScalarText(std::string& out, const AwkValue& v) {
  if (v.flags == 0 && v.extKind == vekScalar) {
    // The all-zero uninitialised value has no text of its own: it is "".
    out.append("\"\"");
    return;
  }
  if (v.flags & flagClassified) {
    Str text = toStr(v);
    if (v.flags & flagIsStr)
      appendQuoted(out, text.view());
    else
      out.append(text.view());
    return;
  }
  // Classification writes into the value it is given, so it runs on a copy and the stored element
  // stays as it was.
  AwkValue x = v;
  classifyValue(x);
  Str text = toStr(x);
  if (x.flags & flagIsStr)
    appendQuoted(out, text.view());
  else
    out.append(text.view());
}

// Order does not matter: {1, 2} equals {2, 1}. Searching in one direction is enough because
// addToSet keeps elements distinct and the sizes already match. The cost grows with the product of
// the two sizes, and nested collections re-enter collectionEqual.
bool setsEqual(const std::vector<CollectionVal>& a, const std::vector<CollectionVal>& b) {
  if (a.size() != b.size()) return false;
  for (const CollectionVal& x : a) {
    bool found = false;
    for (const CollectionVal& y : b)
      if (collectionValEqual(x, y)) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

Str formatCollHook(RtObject* o) {
  if (!o) return Str("[]");
  if (o->tag != RtTag::rtCollection) collectionDefect("collection hook given a foreign box");
  return formatCollection(static_cast<DorrikinCollection*>(o));
}

// Two nil boxes are equal, but nil differs from an empty list even though both print as "[]". The
// tags are checked before the casts, since a cast of another box type would read foreign memory.
bool collEqualHook(RtObject* a, RtObject* b) {
  if (!a || !b) return !a && !b;
  if (a->tag != RtTag::rtCollection || b->tag != RtTag::rtCollection)
    collectionDefect("collection hook given a foreign box");
  return collectionEqual(static_cast<DorrikinCollection*>(a), static_cast<DorrikinCollection*>(b));
}

// The length comes back as a number value and is narrowed to an integer here; a list of three
// elements passes through 3.0 and gives 3.
int64_t collLengthHook(const AwkValue& v) { return truncSatI64(toNum(awkLengthCollection(v))); }

// The local Ref keeps the shared collection held until newAwkValue has wrapped it.
AwkValue shareForStruct(DorrikinCollection* c) {
  Ref<DorrikinCollection> n = cowShareCollection(c);
  return newAwkValue(n.get());
}

}  // namespace

Ref<DorrikinCollection> newListCollection(const AwkValue* values, size_t n) {
  return sequenceOf(ckList, values, n);
}
Ref<DorrikinCollection> newValueListCollection(const AwkValue* values, size_t n) {
  return sequenceOf(ckList, values, n);
}
// The temporary Ref lives to the end of the full expression, so the new list is still held while
// newAwkValue wraps the bare pointer.
AwkValue awkValueList(const AwkValue* values, size_t n) {
  return newAwkValue(newListCollection(values, n).get());
}
Ref<DorrikinCollection> newQueueCollection(const AwkValue* values, size_t n) {
  return sequenceOf(ckQueue, values, n);
}
Ref<DorrikinCollection> newDequeCollection(const AwkValue* values, size_t n) {
  return sequenceOf(ckDeque, values, n);
}

namespace {

// A List whose native array of `kind` is authoritative from the start.
template <class T>
Ref<DorrikinCollection> typedListOf(std::string_view elemType, std::string_view elemMode,
                                    NativeMapValueKind kind, std::vector<T> ListStore::*data,
                                    const T* items, size_t n) {
  Ref<DorrikinCollection> c = newCollection(ckList);
  c->elemType = Str(elemType);
  c->elemMode = Str(elemMode);
  ListStore& s = c->list();
  s.listNativeValueKind = kind;
  (s.*data).assign(items, items + n);
  // Marks the boxed listData, still empty here, as behind the native array. Readers of boxed
  // elements, such as printing and equality, call ensureSequenceDataSynced before they look at it.
  s.listDataDirty = true;
  cowInitializeCollection(c.get());
  return c;
}

}  // namespace

Ref<DorrikinCollection> newTypedIntListCollection(std::string_view elemType,
                                                  std::string_view elemMode, const int64_t* items,
                                                  size_t n) {
  return typedListOf(elemType, elemMode, nmvkInt, &ListStore::listIntData, items, n);
}

Ref<DorrikinCollection> newTypedFloatListCollection(std::string_view elemType,
                                                    std::string_view elemMode, const double* items,
                                                    size_t n) {
  return typedListOf(elemType, elemMode, nmvkFloat, &ListStore::listFloatData, items, n);
}

// String- and integer-keyed typed dicts differ only in the key type and the
// native store it selects.
template <typename Key>
static Ref<DorrikinCollection> newTypedDictCollection(std::string_view elemType,
                                                      std::string_view elemMode, const Key* keys,
                                                      size_t nKeys, const NativeMapValue* values,
                                                      size_t nValues) {
  constexpr bool intKeys = std::is_same_v<Key, int64_t>;
  Ref<DorrikinCollection> c = newCollection(ckDict);
  c->elemType = Str(elemType);
  c->elemMode = Str(elemMode);
  c->keyType = Str(intKeys ? "i64" : "str");
  DictStore& d = c->dict();
  // Selects which of the two native maps is in use; it has to agree with the map filled below, so
  // both follow from the same compile-time test.
  d.dictNativeKeyInt = intKeys;
  d.dictNativeValueKind = nativeMapValueKind(elemType);
  d.dictDataDirty = true;
  auto& data = [&d]() -> auto& {
    if constexpr (intKeys)
      return d.dictIntNativeData;
    else
      return d.dictStrNativeData;
  }
  ();
  // Surplus keys or values are ignored: three keys with two values give two entries. A repeated
  // key keeps its first position and takes the last value, as put replaces in place.
  size_t n = std::min(nKeys, nValues);
  data.reserve(n);
  for (size_t i = 0; i < n; ++i) data.put(keys[i], values[i]);
  cowInitializeCollection(c.get());
  return c;
}

Ref<DorrikinCollection> newTypedDictStringCollection(std::string_view elemType,
                                                     std::string_view elemMode, const Str* keys,
                                                     size_t nKeys, const NativeMapValue* values,
                                                     size_t nValues) {
  return newTypedDictCollection(elemType, elemMode, keys, nKeys, values, nValues);
}

Ref<DorrikinCollection> newTypedDictIntCollection(std::string_view elemType,
                                                  std::string_view elemMode, const int64_t* keys,
                                                  size_t nKeys, const NativeMapValue* values,
                                                  size_t nValues) {
  return newTypedDictCollection(elemType, elemMode, keys, nKeys, values, nValues);
}

// Keeps the first of several equal elements, in insertion order, so 1, 2, 1 is stored as 1, 2.
// Every insertion scans the elements already present, which makes building a set of n distinct
// elements quadratic.
void addToSet(std::vector<CollectionVal>& elements, const CollectionVal& cv) {
  for (const CollectionVal& e : elements)
    if (collectionValEqual(e, cv)) return;
  elements.push_back(cv);
}

Ref<DorrikinCollection> newSetCollection(const AwkValue* values, size_t n) {
  Ref<DorrikinCollection> c = newCollection(ckSet);
  std::vector<CollectionVal>& d = c->set().setData;
  for (size_t i = 0; i < n; ++i) addToSet(d, toPlacedCollectionVal(values[i]));
  cowInitializeCollection(c.get());
  return c;
}

// Keys are reduced to their text, so two keys with the same text share one entry, and the later
// value wins at the earlier position. As in the typed dicts, the shorter of the two arrays sets
// the number of entries.
Ref<DorrikinCollection> newDictCollection(const AwkValue* keys, size_t nKeys,
                                          const AwkValue* values, size_t nValues) {
  Ref<DorrikinCollection> c = newCollection(ckDict);
  size_t n = std::min(nKeys, nValues);
  DictBoxedMap& m = c->dict().dictData;
  m.reserve(n);
  for (size_t i = 0; i < n; ++i) m.put(keyTextOf(keys[i]), toPlacedCollectionVal(values[i]));
  cowInitializeCollection(c.get());
  return c;
}
Ref<DorrikinCollection> newValueDictCollection(const AwkValue* keys, size_t nKeys,
                                               const AwkValue* values, size_t nValues) {
  return newDictCollection(keys, nKeys, values, nValues);
}
AwkValue awkValueDict(const AwkValue* keys, size_t nKeys, const AwkValue* values, size_t nValues) {
  return newAwkValue(newDictCollection(keys, nKeys, values, nValues).get());
}

// Checks and converts first, then obtains a writable list and appends to it. The order matters:
// each refusal raised before cowWritable leaves the argument as it was.
AwkValue awkValuePush(const AwkValue& list, const AwkValue& v) {
  DorrikinCollection* src = heldCollection(list);
  if (!src) throw ValueError("ombrix: value+COW mutation expects a value collection");
  if (!src->cowBuffer)
    throw ValueError("ombrix: value+COW mutation received a reference collection");
  // Must come before the list() calls below, because that accessor aborts the process on another
  // kind instead of throwing an error the program can handle.
  if (src->kind != ckList) throw ValueError("ombrix: ValuePush expects a value List");
  // A frozen List refuses the push like every other mutation.
  if (src->frozen) raiseFrozenCollection("push onto");
  // A collection stays boxed unless the type makes a number of it, as every
  // numeric store does.
  NativeMapValueKind nk = src->list().listNativeValueKind;
  // A list retagged since it went native no longer matches its array: it
  // takes the push in boxed form rather than lose the element.
  bool native = nk != nmvkNone && nativeMapValueKind(src->elemType) == nk &&
                (heldCollection(v) == nullptr || nk == nmvkInt || nk == nmvkFloat);
  // Convert before detaching: a refused value leaves the list and the copy
  // counter untouched.
  NativeMapValue slot;
  AwkValue item;
  // Three cases: a native slot for a list in native form, a value coerced to the element type for
  // a typed list in boxed form, and the value unchanged for an untyped list.
  if (native)
    slot = nativeMapSlot(v, src->elemType, src->elemMode);
  else if (!src->elemType.empty())
    item = coerceValForCollection(v, src->elemType, src->elemMode);
  else
    item = v;
  AwkValue w = cowWritable(list);
  // The writable collection may be a different object from src, so the store is looked up again
  // through w; appending through src could change a list that other copies still see.
  DorrikinCollection* c = heldCollection(w);
  ListStore& s = c->list();
  if (native) {
    // Native storage is authoritative: the element goes there.
    if (s.listNativeValueKind == nmvkInt)
      s.listIntData.push_back(slot.intValue);
    else if (s.listNativeValueKind == nmvkFloat)
      s.listFloatData.push_back(slot.floatValue);
    else
      s.listNativeData.push_back(std::move(slot));
    s.listDataDirty = true;
    return cowValueResult(*src, std::move(w));
  }
  // The boxed elements are brought up to date before the native arrays are cleared, because until
  // then some elements may exist only in those arrays. With the kind set to nmvkNone, later pushes
  // take the boxed path.
  if (s.listNativeValueKind != nmvkNone) {
    // A nested collection cannot be native: leave native storage first.
    ensureSequenceDataSynced(c);
    s.listNativeValueKind = nmvkNone;
    s.listIntData.clear();
    s.listFloatData.clear();
    s.listNativeData.clear();
  }
  s.listData.push_back(toCollectionVal(item));
  return cowValueResult(*src, std::move(w));
}

// Keeps its own stack of open collections and always continues with the innermost one. A nested
// collection pushes a frame, and its parent resumes at the next element once that frame closes.
void appendCollectionText(std::string& out, DorrikinCollection* coll) {
  if (!coll) {
    out.append("[]");
    return;
  }
  // An explicit walk: printing a long nested chain must not recurse.
  std::vector<PrintFrame> frames;
  // The path may already hold collections from an outer print that reached this one through a
  // struct. Only entries above this mark belong to this call, and the guard removes them even if
  // an exception cuts the walk short.
  size_t base = printPath.path.size();
  struct Unwind {
    size_t base;
    ~Unwind() {
      while (printPath.path.size() > base) printPath.pop();
    }
  } unwind{base};
  auto open = [&](DorrikinCollection* c) {
    if (printPath.contains(c)) {
      out.append(c->kind == ckDict ? "{...}" : "[...]");
      return;
    }
    PrintFrame f{c};
    if (c->kind == ckDict) {
      // Syncing may change the boxed map, so it has to happen before the iterators are taken.
      ensureDictDataSynced(c);
      const DictBoxedMap& m = c->dict().dictData;
      f.it = m.begin();
      f.end = m.end();
      out.push_back('{');
    } else {
      ensureSequenceDataSynced(c);
      out.push_back('[');
    }
    // The path and the frame stack grow together here and shrink together when a collection
    // closes; dropping only one would make later siblings look like cycles or hide real ones.
    printPath.push(c);
    frames.push_back(f);
  };
  open(coll);
  while (!frames.empty()) {
    PrintFrame& f = frames.back();
    const CollectionVal* cv;
    if (f.coll->kind == ckDict) {
      if (f.it == f.end) {
        out.push_back('}');
        frames.pop_back();
        printPath.pop();
        continue;
      }
      if (f.next++) out.append(", ");
      appendQuoted(out, f.it->key.view());
      out.append(": ");
      cv = &f.it->value;
      // The position moves on before the value is printed: open may grow the frame vector, after
      // which f no longer refers to a live frame. cv stays usable because it points into the
      // collection, not into the frame.
      ++f.it;
    } else {
      if (f.next == sequenceLength(*f.coll)) {
        out.push_back(']');
        frames.pop_back();
        printPath.pop();
        continue;
      }
      if (f.next) out.append(", ");
      cv = &sequenceAt(*f.coll, f.next++);
    }
    if (cv->kind == cvkCollection) {
      if (cv->collVal)
        open(cv->collVal.get());
      else
        out.append("[]");
    } else {
      appendScalarText(out, cv->scalarVal);
    }
  }
}

void appendCollectionValText(std::string& out, const CollectionVal& cv) {
  if (cv.kind == cvkCollection)
    appendCollectionText(out, cv.collVal.get());
  else
    appendScalarText(out, cv.scalarVal);
}

Str formatCollection(DorrikinCollection* coll) {
  std::string out;
  appendCollectionText(out, coll);
  return Str(out);
}

Str formatCollectionVal(const CollectionVal& cv) {
  std::string out;
  appendCollectionValText(out, cv);
  return Str(out);
}

// Returns at the first difference and true once every frame is used up. An early return leaves
// pairs on comparePath, which the guard removes down to the size found at entry, keeping those of
// an outer comparison.
bool collectionEqual(DorrikinCollection* a, DorrikinCollection* b) {
  // An explicit walk over pairs of Lists, Queues, Deques and Dicts, so long
  // nested chains compare without recursion; a Set compares by search.
  struct Frame {
    DorrikinCollection* a;
    DorrikinCollection* b;
    size_t next = 0;
    DictBoxedMap::ConstIterator it{nullptr, nullptr};
    DictBoxedMap::ConstIterator end{nullptr, nullptr};
  };
  std::vector<Frame> frames;
  struct Unwind {
    size_t base;
    ~Unwind() {
      while (comparePath.path.size() > base) comparePath.pop();
    }
  } unwind{comparePath.path.size()};
  // The third result means undecided: a frame was pushed, and the main loop will compare its
  // contents.
  enum { unequal, equal, entered };
  auto enter = [&](DorrikinCollection* x, DorrikinCollection* y) -> int {
    // The same object equals itself without a look at its elements; this also covers two nil
    // references, so the next test only has to reject a single nil.
    if (x == y) return equal;
    if (!x || !y || x->kind != y->kind) return unequal;
    if (comparePath.contains(x, y)) return equal;
    Frame f{x, y};
    if (x->kind == ckDict) {
      ensureDictDataSynced(x);
      ensureDictDataSynced(y);
      const DictBoxedMap& m = x->dict().dictData;
      // With equal sizes and unique keys, looking up each key of x in y is enough: if all are
      // found, y can have no extra key. Order plays no part, so {"a": 1, "b": 2} equals {"b": 2,
      // "a": 1}.
      if (m.size() != y->dict().dictData.size()) return unequal;
      f.it = m.begin();
      f.end = m.end();
    } else {
      ensureSequenceDataSynced(x);
      ensureSequenceDataSynced(y);
      if (sequenceLength(*x) != sequenceLength(*y)) return unequal;
    }
    // Pushed before the set comparison, which re-enters collectionEqual for nested elements and
    // must find this pair there if a set leads back to itself. A set is settled at once and gets
    // no frame, so its pair is popped right after.
    comparePath.push(x, y);
    if (x->kind == ckSet) {
      bool same = setsEqual(x->set().setData, y->set().setData);
      comparePath.pop();
      return same ? equal : unequal;
    }
    frames.push_back(f);
    return entered;
  };
  int first = enter(a, b);
  if (first != entered) return first == equal;
  while (!frames.empty()) {
    Frame& f = frames.back();
    const CollectionVal* x;
    const CollectionVal* y;
    if (f.a->kind == ckDict) {
      if (f.it == f.end) {
        frames.pop_back();
        comparePath.pop();
        continue;
      }
      x = &f.it->value;
      // The iterator walks only the first dict; the second is searched by key, and a missing key
      // settles the answer.
      y = f.b->dict().dictData.find(f.it->key);
      ++f.it;
      if (!y) return false;
    } else {
      if (f.next == sequenceLength(*f.a)) {
        frames.pop_back();
        comparePath.pop();
        continue;
      }
      x = &sequenceAt(*f.a, f.next);
      y = &sequenceAt(*f.b, f.next);
      ++f.next;
    }
    if (x->kind != y->kind) return false;
    if (x->kind == cvkScalar) {
      if (!awkEqualValues(x->scalarVal, y->scalarVal)) return false;
      continue;
    }
    // An equal result needs no further work, and an entered pair is handled by the next rounds of
    // the loop. f must not be used after this call, since a pushed frame may move the vector.
    if (enter(x->collVal.get(), y->collVal.get()) == unequal) return false;
  }
  return true;
}

// A scalar never equals a collection. Sets use this for both membership and comparison, so a
// change in what counts as equal also changes which elements addToSet drops.
bool collectionValEqual(const CollectionVal& x, const CollectionVal& y) {
  if (x.kind != y.kind) return false;
  if (x.kind == cvkCollection) return collectionEqual(x.collVal.get(), y.collVal.get());
  return awkEqualValues(x.scalarVal, y.scalarVal);
}

// A range is counted from its box without building its elements, and a collection gives its
// element count. Anything else falls through to the size of its text, so the number 123 has length
// 3.
AwkValue awkLengthCollection(const AwkValue& v) {
  if (v.extKind == vekRange && v.extRef) {
    if (RangeBox* r = asRangeBox(v.extRef)) return newAwkValueNum(double(rangeCount(*r)));
  }
  if (DorrikinCollection* c = heldCollection(v)) return newAwkValueNum(double(collectionCount(*c)));
  return newAwkValueNum(double(keyTextOf(v).size()));
}

// Only stores function pointers, so a repeated call changes nothing. The value and struct code
// reaches collections through these tables, which must be filled before a collection is printed,
// compared or measured that way.
void initCollectionsModule() noexcept {
  valueHooks.formatCollHandler = &formatCollHook;
  valueHooks.collEqualHandler = &collEqualHook;
  valueHooks.collLengthHandler = &collLengthHook;
  collectionHooks.freezeCollectionValue = &awkFreezeCollectionValue;
  collectionHooks.cowShareCollection = &shareForStruct;
  collectionHooks.newListCollection = &awkValueList;
  collectionHooks.getPath = &awkGetPath1;
}

}  // namespace ombrix
