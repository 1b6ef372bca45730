// MakeCollection and the JSON reader's Dict constructor: collections of a kind
// named at run time, filled position by position through the one-key read.
#include "runtime/collections/coll_make.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

Str textOf(const AwkValue& v) { return (v.flags & flagStrValid) ? v.strVal : toStr(v); }
double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

// Positions 0 to length - 1 of a source, read as a program would index it.
std::vector<AwkValue> positionsOf(const AwkValue& src) {
  double len = numberOf(awkLengthCollection(src));
  std::vector<AwkValue> out;
  if (!(len >= 1)) return out;
  int64_t n = truncSatI64(len);
  out.reserve(size_t(std::min<int64_t>(n, 1 << 20)));
  for (int64_t i = 0; i < n; ++i) out.push_back(awkGetPath1(src, newAwkValueNum(double(i))));
  return out;
}

}  // namespace

CollectionKind collectionKindFromName(std::string_view name) noexcept {
  if (name == "Queue") return ckQueue;
  if (name == "Deque") return ckDeque;
  if (name == "Dict") return ckDict;
  if (name == "Set") return ckSet;
  return ckList;
}

AwkValue awkMakeCollection(const AwkValue& kindName, const AwkValue& items, const AwkValue& keys,
                           const AwkValue& elemType, const AwkValue& keyType,
                           const AwkValue& elemMode, const AwkValue& frozen) {
  CollectionKind kind = collectionKindFromName(textOf(kindName).view());
  std::vector<AwkValue> elems = positionsOf(items);
  std::vector<AwkValue> keyVals;
  if (kind == ckDict) keyVals = positionsOf(keys);
  Str et = textOf(elemType), kt = textOf(keyType), em = textOf(elemMode);
  double fz = numberOf(frozen);
  bool freeze = fz != 0;  // NaN too
  if (freeze) {
    // Freezing is deep: nested collections that the sources still hold are
    // copied first, so the freeze never reaches another value's collection.
    for (AwkValue& e : elems)
      if (heldCollection(e)) e = awkCloneCollection(e);
  }
  Ref<DorrikinCollection> c;
  switch (kind) {
    case ckSet:
      c = newSetCollection(elems.data(), elems.size());
      break;
    case ckQueue:
      c = newQueueCollection(elems.data(), elems.size());
      break;
    case ckDeque:
      c = newDequeCollection(elems.data(), elems.size());
      break;
    case ckDict:
      c = newDictCollection(keyVals.data(), keyVals.size(), elems.data(), elems.size());
      break;
    case ckList:
      c = newListCollection(elems.data(), elems.size());
      break;
  }
  c->elemType = et;
  c->keyType = kt;
  c->elemMode = em;
  if (freeze) freezeCollectionDeep(c.get());
  return newAwkValue(c.get());
}

Ref<DorrikinCollection> newDictCollectionStrKeys(std::vector<Str>&& keys,
                                                 const std::vector<AwkValue>& values) {
  size_t p = std::min(keys.size(), values.size());
  Ref<DorrikinCollection> c = newCollection(ckDict);
  DictBoxedMap& m = c->dict().dictData;
  m.reserve(p);
  for (size_t k = 0; k < p; ++k) m.put(std::move(keys[k]), toPlacedCollectionVal(values[k]));
  cowInitializeCollection(c.get());
  return c;
}

}  // namespace ombrix
