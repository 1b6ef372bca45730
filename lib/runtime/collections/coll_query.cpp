// Queries and whole-collection transforms: emptiness, keys, values, items,
// search, sort, reverse, merge, extend and slice. Arguments of the wrong kind
// give neutral results; every collection returned is new.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/collections/collections.hpp"
#include "runtime/collections/value_equality.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

AwkValue flag(bool b) { return newAwkValueNum(b ? 1 : 0); }

// The stored number is used when flagNumValid is set; toNum runs just for values that carry text
// alone.
double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

// A nested collection and a scalar never match, whatever their text. Two collections are compared
// by content and two scalars by the language's own equality.
bool elementMatches(const CollectionVal& elem, const CollectionVal& needle) {
  if (elem.kind != needle.kind) return false;
  if (elem.kind == cvkCollection) return collectionEqual(elem.collVal.get(), needle.collVal.get());
  return awkEqualValues(elem.scalarVal, needle.scalarVal);
}

int64_t positionOf(const ElementSeq& seq, const CollectionVal& needle) {
  for (size_t i = 0; i < seq.size(); ++i)
    if (elementMatches(seq[i], needle)) return int64_t(i);
  return -1;
}

// The needle as the element type stores it, when that is exact: a value the
// type cannot hold unchanged is in no typed collection, and a search never
// warns or raises.
bool exactNeedle(const AwkValue& v, std::string_view elemType, NativeMapValue& out) {
  // The needle takes the same form nativeMapSlot gives a stored element, so the two can be
  // compared slot to slot.
  NativeMapValueKind k = nativeMapValueKind(elemType);
  if (k == nmvkString) {
    out = NativeMapValue::ofString(convfmtStr(v));
    return true;
  }
  if (k != nmvkInt && k != nmvkFloat) return false;
  double x = numberOf(v);
  // From 2^53 up a double no longer tells neighbouring integers apart: 9007199254740993 would be
  // found as 9007199254740992. Such a text is therefore compared by its digits.
  if (k == nmvkInt && (elemType == "int" || elemType == "i64") && (v.flags & flagStrValid) &&
      !v.strVal.empty() && std::fabs(x) >= 9007199254740992.0) {
    out = NativeMapValue::ofInt(awkValToInt64Exact(v));
    return true;
  }
  double y = ombrixCoerceNumeric(elemType, x);
  // A value that the coercion changes cannot be an element: 300 does not fit i8, so the search
  // answers no instead of matching whatever 300 narrows to.
  if (std::isnan(x) || y != x) return false;
  out = k == nmvkInt ? NativeMapValue::ofInt(truncSatI64(y)) : NativeMapValue::ofFloat(y);
  return true;
}

bool slotMatches(const NativeMapValue& e, const NativeMapValue& needle) {
  if (e.kind != needle.kind) return false;
  switch (e.kind) {
    case nmvkInt:
      return e.intValue == needle.intValue;
    case nmvkFloat:
      return e.floatValue == needle.floatValue;
    case nmvkString:
      return e.stringValue == needle.stringValue;
    default:
      return false;
  }
}

// Searches the native storage directly, so the boxed form need not be rebuilt for a lookup. The
// caller makes sure that c has native storage and that v is a scalar.
bool nativeContains(DorrikinCollection& c, const AwkValue& v) {
  NativeMapValue needle;
  if (!exactNeedle(v, c.elemType, needle)) return false;
  if (c.kind == ckSet) {
    for (const NativeMapValue& e : c.set().setNativeData)
      if (slotMatches(e, needle)) return true;
    return false;
  }
  const ListStore& s = c.list();
  // A List keeps integers and floats in plain vectors of their own and other kinds as tagged
  // slots, while a Set keeps tagged slots for every kind.
  switch (s.listNativeValueKind) {
    case nmvkInt:
      return needle.kind == nmvkInt && std::find(s.listIntData.begin(), s.listIntData.end(),
                                                 needle.intValue) != s.listIntData.end();
    case nmvkFloat:
      if (needle.kind != nmvkFloat) return false;
      for (double x : s.listFloatData)
        if (x == needle.floatValue) return true;
      return false;
    default:
      for (const NativeMapValue& e : s.listNativeData)
        if (slotMatches(e, needle)) return true;
      return false;
  }
}

int compareBytes(const Str& a, const Str& b) {
  int r = compareStr(a, b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Slice bounds: truncation toward zero, saturating by sign (NaN by its sign
// bit), so out-of-range bounds clamp to the ends.
int64_t sliceBound(const AwkValue& v) {
  double x = numberOf(v);
  // A NaN with a clear sign bit becomes INT64_MAX: as the low bound it gives an empty slice, as
  // the high bound it reaches the end.
  if (std::isnan(x)) return std::signbit(x) ? INT64_MIN : INT64_MAX;
  return truncSatI64(x);
}

void storeDeepEntries(const AwkValue& v, DictBoxedMap& m) {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind != ckDict) return;
  // dictData is emptied when native storage is switched on, so without this step a typed Dict
  // would merge as if it had no entries.
  ensureDictDataSynced(c);
  for (const auto& e : c->dict().dictData) m.put(e.key, cloneCollectionVal(e.value));
}

}  // namespace

// Counts the boxed elements alone, which is why elementSequence brings them up to date first. A
// default sequence has no collection and counts as empty.
size_t ElementSeq::size() const noexcept {
  if (!coll_) return 0;
  switch (coll_->kind) {
    case ckList:
      return coll_->list().listData.size();
    case ckSet:
      return coll_->set().setData.size();
    case ckQueue:
    case ckDeque:
      return coll_->deque().dequeData.size();
    default:
      return 0;
  }
}

// There is no bounds or null check: i must be below size(), which also rules out the default
// sequence.
const CollectionVal& ElementSeq::operator[](size_t i) const noexcept {
  switch (coll_->kind) {
    case ckList:
      return coll_->list().listData[i];
    case ckSet:
      return coll_->set().setData[i];
    default:
      return coll_->deque().dequeData[i];
  }
}

// Dicts and values that are not collections give an empty sequence, so callers can loop without
// testing the kind. The sequence reads the collection's own elements, not a copy.
ElementSeq elementSequence(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind == ckDict) return ElementSeq();
  ensureSequenceDataSynced(c);
  return ElementSeq(c);
}

AwkValue listValueOf(std::vector<CollectionVal> elements) {
  Ref<DorrikinCollection> c = newCollection(ckList);
  c->list().listData = std::move(elements);
  cowInitializeCollection(c.get());
  return newAwkValue(c.get());
}

// Duplicates are not removed here: the caller must pass elements that are already distinct.
AwkValue setValueOf(std::vector<CollectionVal> elements) {
  Ref<DorrikinCollection> c = newCollection(ckSet);
  c->set().setData = std::move(elements);
  cowInitializeCollection(c.get());
  return newAwkValue(c.get());
}

AwkValue awkIsEmpty(const AwkValue& v) {
  if (DorrikinCollection* c = heldCollection(v)) return flag(collectionCount(*c) == 0);
  // A scalar is empty when its text is, so the number 0, whose text is "0", is not empty.
  Str s = (v.flags & flagStrValid) ? v.strVal : toStr(v);
  return flag(s.empty());
}

namespace {

// A set is keyed by its members: they are both its keys and its values.
AwkValue setMembersList(const AwkValue& v) {
  std::vector<CollectionVal> out;
  ElementSeq seq = elementSequence(v);
  out.reserve(seq.size());
  for (size_t i = 0; i < seq.size(); ++i) out.push_back(seq[i]);
  return listValueOf(std::move(out));
}

}  // namespace

// A List, Queue, Deque or scalar has no keys here and gives an empty List, not its positions.
AwkValue awkKeys(const AwkValue& v) {
  std::vector<CollectionVal> out;
  DorrikinCollection* c = heldCollection(v);
  if (c && c->kind == ckSet) return setMembersList(v);
  if (c && c->kind == ckDict) {
    ensureDictDataSynced(c);
    out.reserve(c->dict().dictData.size());
    // Keys come out as text even for a Dict with integer keys, because the rebuild writes them
    // with int64ToStr: key 7 is listed as "7".
    for (const auto& e : c->dict().dictData)
      out.push_back(CollectionVal::ofScalar(newAwkValue(e.key)));
  }
  return listValueOf(std::move(out));
}

AwkValue awkValues(const AwkValue& v) {
  std::vector<CollectionVal> out;
  DorrikinCollection* c = heldCollection(v);
  if (c && c->kind == ckSet) return setMembersList(v);
  if (c && c->kind == ckDict) {
    ensureDictDataSynced(c);
    out.reserve(c->dict().dictData.size());
    for (const auto& e : c->dict().dictData) out.push_back(e.value);
  }
  return listValueOf(std::move(out));
}

// Each entry becomes a List of two, key then value. Unlike awkKeys and awkValues, a Set gives an
// empty List.
AwkValue awkItems(const AwkValue& v) {
  std::vector<CollectionVal> out;
  DorrikinCollection* c = heldCollection(v);
  if (c && c->kind == ckDict) {
    ensureDictDataSynced(c);
    out.reserve(c->dict().dictData.size());
    for (const auto& e : c->dict().dictData) {
      std::vector<CollectionVal> pair;
      pair.reserve(2);
      pair.push_back(CollectionVal::ofScalar(newAwkValue(e.key)));
      pair.push_back(e.value);
      AwkValue p = listValueOf(std::move(pair));
      out.push_back(toCollectionVal(p));
    }
  }
  return listValueOf(std::move(out));
}

AwkValue awkContains(const AwkValue& coll, const AwkValue& v) {
  DorrikinCollection* c = heldCollection(coll);
  if (!c) return flag(false);
  bool needleIsColl = heldCollection(v) != nullptr;
  if (c->kind == ckDict) {
    if (needleIsColl) {
      ensureDictDataSynced(c);
      return flag(false);
    }
    const DictStore& d = c->dict();
    // The needle is truncated to an integer key, so asking for 2.7 looks up key 2.
    if (d.dictNativeKeyInt && d.dictNativeValueKind != nmvkNone)
      return flag(d.dictIntNativeData.contains(truncSatI64(numberOf(v))));
    Str key = toStr(v);
    if (d.dictNativeValueKind != nmvkNone) return flag(d.dictStrNativeData.contains(key));
    return flag(d.dictData.contains(key));
  }
  bool native = (c->kind == ckList && c->list().listNativeValueKind != nmvkNone) ||
                (c->kind == ckSet && c->set().setNativeValueKind != nmvkNone);
  // Native storage holds scalars only, so a collection as needle skips this and takes the general
  // scan, where the differing kinds give no match.
  if (native && !needleIsColl) return flag(nativeContains(*c, v));
  return flag(positionOf(elementSequence(coll), toCollectionVal(v)) >= 0);
}

// Positions count from 0, and -1 stands for no match, for a Dict and for a value that is not a
// collection.
AwkValue awkIndexOf(const AwkValue& coll, const AwkValue& v) {
  return newAwkValueNum(double(positionOf(elementSequence(coll), toCollectionVal(v))));
}

// Two numbers compare by value, any other pair by the bytes of its text: 9 sorts before 10, but
// the text "10" before "9".
int sortCmp(const CollectionVal& a, const CollectionVal& b) {
  if (a.kind == cvkScalar && b.kind == cvkScalar) {
    const AwkValue& x = a.scalarVal;
    const AwkValue& y = b.scalarVal;
    if (isNumberValue(x) && isNumberValue(y)) {
      double p = toNum(x), q = toNum(y);
      if (p == q) return 0;
      // With a NaN both tests fail and the answer is 1 in either order, which is the inconsistency
      // awkSort has to tolerate.
      return p < q ? -1 : 1;
    }
    return compareBytes(toStr(x), toStr(y));
  }
  return compareBytes(formatCollectionVal(a), formatCollectionVal(b));
}

AwkValue awkSort(const AwkValue& v) {
  ElementSeq seq = elementSequence(v);
  std::vector<CollectionVal> a;
  a.reserve(seq.size());
  for (size_t i = 0; i < seq.size(); ++i) a.push_back(seq[i]);
  // Bottom-up stable merge sort in the fixed order of its runs, so that even
  // inconsistent comparisons (NaN) give one defined result.
  int64_t n = int64_t(a.size());
  std::vector<CollectionVal> left;
  for (int64_t w = 1; w < n; w *= 2) {
    // m is the last index of a left run, and runs are laid out from the end, so a short one falls
    // at the front. With n = 5 and w = 2, m = 2 merges 1..2 with 3..4 and leaves 0 for the next
    // width.
    for (int64_t m = n - 1 - w; m >= 0; m -= 2 * w) {
      // The two runs are already in order across their border, so there is nothing to merge.
      if (sortCmp(a[size_t(m)], a[size_t(m + 1)]) <= 0) continue;
      int64_t lo = std::max<int64_t>(m - w + 1, 0), hi = m + w;
      left.clear();
      // Moving the left run out frees its slots. The write index k then stays below j while left
      // still has elements, so no unread right element is overwritten, and right elements left at
      // the end are already in place.
      for (int64_t i = lo; i <= m; ++i) left.push_back(std::move(a[size_t(i)]));
      size_t i = 0;
      int64_t j = m + 1, k = lo;
      while (i < left.size() && j <= hi) {
        // On a tie the left element goes first, which keeps the sort stable.
        if (sortCmp(left[i], a[size_t(j)]) <= 0)
          a[size_t(k++)] = std::move(left[i++]);
        else
          a[size_t(k++)] = std::move(a[size_t(j++)]);
      }
      while (i < left.size()) a[size_t(k++)] = std::move(left[i++]);
    }
  }
  return listValueOf(std::move(a));
}

AwkValue awkReverse(const AwkValue& v) {
  ElementSeq seq = elementSequence(v);
  std::vector<CollectionVal> out;
  out.reserve(seq.size());
  // The test comes before the decrement, so the body sees size - 1 down to 0 and an empty sequence
  // never enters with a wrapped index.
  for (size_t i = seq.size(); i-- > 0;) out.push_back(seq[i]);
  return listValueOf(std::move(out));
}

AwkValue awkMerge(const AwkValue& a, const AwkValue& b) {
  Ref<DorrikinCollection> c = newCollection(ckDict);
  DictBoxedMap& m = c->dict().dictData;
  m.reserve(32);
  storeDeepEntries(a, m);
  // b is stored after a, so for a key in both, b's value is the last one put.
  storeDeepEntries(b, m);
  cowInitializeCollection(c.get());
  return newAwkValue(c.get());
}

void addItems(const AwkValue& v, std::vector<CollectionVal>& acc) {
  ElementSeq seq = elementSequence(v);
  acc.reserve(acc.size() + seq.size());
  for (size_t i = 0; i < seq.size(); ++i) acc.push_back(cloneCollectionVal(seq[i]));
}

// Neither argument is changed. Duplicates stay, elements are deep copies, and a Dict or scalar
// adds nothing.
AwkValue awkExtend(const AwkValue& a, const AwkValue& b) {
  std::vector<CollectionVal> acc;
  addItems(a, acc);
  addItems(b, acc);
  return listValueOf(std::move(acc));
}

AwkValue awkSlice(const AwkValue& v, const AwkValue& lo, const AwkValue& hi) {
  ElementSeq seq = elementSequence(v);
  int64_t n = int64_t(seq.size());
  int64_t l = sliceBound(lo), h = sliceBound(hi);
  // The range is half-open and a negative bound does not count from the end: for five elements, -2
  // and 3 give positions 0 to 2, and 1.9 and 99 give 1 to 4.
  int64_t start = l > 0 ? l : 0, stop = h < n ? h : n;
  std::vector<CollectionVal> out;
  // Crossed bounds give an empty List; the test also keeps a negative difference from becoming a
  // huge size_t in reserve.
  if (start < stop) {
    out.reserve(size_t(stop - start));
    for (int64_t i = start; i < stop; ++i) out.push_back(cloneCollectionVal(seq[size_t(i)]));
  }
  return listValueOf(std::move(out));
}

}  // namespace ombrix
