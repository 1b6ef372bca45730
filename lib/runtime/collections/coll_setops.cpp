// Set algebra over the elements of any List, Set, Queue or Deque: union,
// intersection, difference and subset. Membership is element equality by
// linear scan (values have no hash); results hold deep copies.
#include "runtime/collections/collections.hpp"

namespace ombrix {

namespace {

bool containsEqual(const ElementSeq& seq, const CollectionVal& x) {
  for (size_t i = 0; i < seq.size(); ++i)
    if (collectionValEqual(x, seq[i])) return true;
  return false;
}

bool containsEqual(const std::vector<CollectionVal>& acc, const CollectionVal& x) {
  for (const CollectionVal& e : acc)
    if (collectionValEqual(e, x)) return true;
  return false;
}

// addToSet of a deep copy; the copy is made only for an element that is kept.
void addDistinctClone(std::vector<CollectionVal>& acc, const CollectionVal& x) {
  if (!containsEqual(acc, x)) acc.push_back(cloneCollectionVal(x));
}

}  // namespace

void addSetItems(const AwkValue& v, std::vector<CollectionVal>& acc) {
  ElementSeq seq = elementSequence(v);
  for (size_t i = 0; i < seq.size(); ++i) addDistinctClone(acc, seq[i]);
}

AwkValue awkUnion(const AwkValue& a, const AwkValue& b) {
  std::vector<CollectionVal> acc;
  addSetItems(a, acc);
  addSetItems(b, acc);
  return setValueOf(std::move(acc));
}

AwkValue awkIntersection(const AwkValue& a, const AwkValue& b) {
  std::vector<CollectionVal> acc;
  if (heldCollection(a) && heldCollection(b)) {
    ElementSeq as = elementSequence(a), bs = elementSequence(b);
    for (size_t i = 0; i < as.size(); ++i)
      if (containsEqual(bs, as[i])) addDistinctClone(acc, as[i]);
  }
  return setValueOf(std::move(acc));
}

AwkValue awkDifference(const AwkValue& a, const AwkValue& b) {
  std::vector<CollectionVal> acc;
  if (heldCollection(a)) {
    ElementSeq as = elementSequence(a), bs = elementSequence(b);
    for (size_t i = 0; i < as.size(); ++i)
      if (!containsEqual(bs, as[i])) addDistinctClone(acc, as[i]);
  }
  return setValueOf(std::move(acc));
}

AwkValue awkIsSubset(const AwkValue& a, const AwkValue& b) {
  bool subset = true;
  if (heldCollection(a)) {
    ElementSeq as = elementSequence(a), bs = elementSequence(b);
    for (size_t i = 0; i < as.size() && subset; ++i) subset = containsEqual(bs, as[i]);
  }
  return newAwkValueNum(subset ? 1 : 0);
}

}  // namespace ombrix
