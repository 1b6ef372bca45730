// List entry points of compiled code. The fast paths touch only a List that
// may be written in place (no sharing, no aliasing, not frozen) and never
// coerce; everything else goes to the general store, read or enqueue.
#include "runtime/collections/coll_fast_list.hpp"

#include <cmath>
#include <limits>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;

// A List that the fast paths may write in place, nil otherwise.
DorrikinCollection* eligibleList(const AwkValue& v) noexcept {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind != ckList || c->cowShared || c->cowAliased || c->frozen) return nullptr;
  return c;
}

// The fast store's position: a whole number, else (a fraction, NaN, out of
// range) the most negative int64, never a position, so that the general
// store refuses it as the language does.
int64_t fastIndex(double x) noexcept {
  if (!(x >= -kTwo63 && x < kTwo63) || x != std::trunc(x)) return INT64_MIN;
  return int64_t(x);
}

bool untypedOrNumber(const DorrikinCollection& c) noexcept {
  std::string_view t = c.elemType.view();
  return t.empty() || t == "number";
}

// The element types for which an integer needs no coercion in boxed storage.
bool takesBoxedInt(const DorrikinCollection& c) noexcept {
  std::string_view t = c.elemType.view();
  return t.empty() || t == "number" || t == "int" || t == "i64";
}

// A float the native float storage may keep as it is: an f32 list takes
// only what single precision holds; anything else goes to the general store,
// whose conversion follows the list's mode.
bool fitsFloatElem(const DorrikinCollection& c, double x) noexcept {
  if (c.elemType.view() != "f32" || std::isnan(x) || std::isinf(x)) return true;
  if (std::fabs(x) > double(std::numeric_limits<float>::max())) return false;
  return double(float(x)) == x;
}

bool boxed(const DorrikinCollection& c) noexcept {
  return c.list().listNativeValueKind == nmvkNone;
}

int64_t listLength(const DorrikinCollection& c) noexcept {
  return boxed(c) ? int64_t(c.list().listData.size()) : listNativeLen(c);
}

// Puts the element at i (0 <= i <= length) of a boxed list.
void boxedPut(DorrikinCollection& c, size_t i, AwkValue v) {
  std::vector<CollectionVal>& d = c.list().listData;
  if (i == d.size())
    d.push_back(CollectionVal::ofScalar(std::move(v)));
  else
    d[i] = CollectionVal::ofScalar(std::move(v));
  c.jsonPure = false;
}

template <class T>
void nativePut(DorrikinCollection& c, std::vector<T>& d, size_t i, T x) {
  if (i == d.size())
    d.push_back(x);
  else
    d[i] = x;
  c.list().listDataDirty = true;
  c.jsonPure = false;
}

}  // namespace

bool awkListFastNumSet(const AwkValue& list, double index, double x) {
  DorrikinCollection* c = eligibleList(list);
  if (!c) return false;
  ListStore& s = c->list();
  if (s.listNativeValueKind == nmvkFloat) {
    int64_t i = fastIndex(index);
    if (i < 0 || size_t(i) > s.listFloatData.size() || !fitsFloatElem(*c, x)) return false;
    nativePut(*c, s.listFloatData, size_t(i), x);
    return true;
  }
  if (s.listNativeValueKind != nmvkNone || !untypedOrNumber(*c)) return false;
  int64_t i = fastIndex(index);
  if (i < 0 || size_t(i) > s.listData.size()) return false;
  boxedPut(*c, size_t(i), newAwkValueNum(x));
  return true;
}

bool awkListFastNumPush(const AwkValue& list, double x) {
  DorrikinCollection* c = eligibleList(list);
  if (!c) return false;
  ListStore& s = c->list();
  if (s.listNativeValueKind == nmvkFloat) {
    if (!fitsFloatElem(*c, x)) return false;
    nativePut(*c, s.listFloatData, s.listFloatData.size(), x);
    return true;
  }
  if (s.listNativeValueKind != nmvkNone || !untypedOrNumber(*c)) return false;
  boxedPut(*c, s.listData.size(), newAwkValueNum(x));
  return true;
}

AwkValue awkListSetNum(const AwkValue& list, double index, double x) {
  if (awkListFastNumSet(list, index, x)) return newAwkValueNum(x);
  return awkSetPath1Num(list, index, newAwkValueNum(x));
}

AwkValue awkListPushNum(const AwkValue& list, double x) {
  if (awkListFastNumPush(list, x)) return newAwkValueNum(x);
  return awkEnqueue(list, newAwkValueNum(x));
}

double awkListSetFloat(const AwkValue& list, int64_t i, double x) {
  if (DorrikinCollection* c = eligibleList(list)) {
    std::vector<double>& d = c->list().listFloatData;
    if (c->list().listNativeValueKind == nmvkFloat && i >= 0 && size_t(i) <= d.size() &&
        fitsFloatElem(*c, x)) {
      nativePut(*c, d, size_t(i), x);
      return x;
    }
  }
  if (awkListFastNumSet(list, double(i), x)) return x;
  awkSetPath1Num(list, double(i), newAwkValueNum(x));
  return x;
}

double awkListPushFloat(const AwkValue& list, double x) {
  if (!awkListFastNumPush(list, x)) awkEnqueue(list, newAwkValueNum(x));
  return x;
}

int64_t awkListSetInt(const AwkValue& list, int64_t i, int64_t n) {
  if (DorrikinCollection* c = eligibleList(list)) {
    ListStore& s = c->list();
    if (s.listNativeValueKind == nmvkInt && i >= 0 && size_t(i) <= s.listIntData.size()) {
      // A value the element type cannot hold takes the general store, whose
      // conversion follows the list's mode (a loss stops the run under fail).
      int64_t m = ombrixIntNormalize(n, c->elemType.view());
      if (m == n)
        nativePut(*c, s.listIntData, size_t(i), m);
      else
        awkSetPath1Num(list, double(i), newAwkValue(n));
      return m;
    }
    if (boxed(*c) && takesBoxedInt(*c) && i >= 0 && size_t(i) <= s.listData.size()) {
      boxedPut(*c, size_t(i), newAwkValue(n));
      return n;
    }
  }
  awkSetPath1Num(list, double(i), newAwkValue(n));
  return n;
}

int64_t awkListPushInt(const AwkValue& list, int64_t n) {
  if (DorrikinCollection* c = eligibleList(list)) {
    ListStore& s = c->list();
    if (s.listNativeValueKind == nmvkInt) {
      int64_t m = ombrixIntNormalize(n, c->elemType.view());
      if (m == n)
        nativePut(*c, s.listIntData, s.listIntData.size(), m);
      else
        awkEnqueue(list, newAwkValue(n));
      return m;
    }
    if (boxed(*c) && takesBoxedInt(*c)) {
      boxedPut(*c, s.listData.size(), newAwkValue(n));
      return n;
    }
  }
  awkEnqueue(list, newAwkValue(n));
  return n;
}

double awkListGetFloat(const AwkValue& list, int64_t i) {
  DorrikinCollection* c = heldCollection(list);
  if (c && c->kind == ckList && i >= 0) {
    const ListStore& s = c->list();
    if (s.listNativeValueKind == nmvkFloat && size_t(i) < s.listFloatData.size())
      return s.listFloatData[size_t(i)];
    // A native list's boxed form may be stale: only boxed storage is read here.
    if (s.listNativeValueKind == nmvkNone && size_t(i) < s.listData.size() &&
        s.listData[size_t(i)].kind == cvkScalar)
      return toNum(s.listData[size_t(i)].scalarVal);
  }
  return toNum(awkGetPath1Num(list, double(i)));
}

int64_t awkListGetInt(const AwkValue& list, int64_t i) {
  DorrikinCollection* c = heldCollection(list);
  if (c && c->kind == ckList && i >= 0) {
    const ListStore& s = c->list();
    if (s.listNativeValueKind == nmvkInt && size_t(i) < s.listIntData.size())
      return s.listIntData[size_t(i)];
    if (s.listNativeValueKind == nmvkNone && size_t(i) < s.listData.size() &&
        s.listData[size_t(i)].kind == cvkScalar)
      return awkValToInt64Exact(s.listData[size_t(i)].scalarVal);
  }
  return awkValToInt64Exact(awkGetPath1Num(list, double(i)));
}

int64_t awkListLen(const AwkValue& v) {
  DorrikinCollection* c = heldCollection(v);
  if (c && c->kind == ckList) return listLength(*c);
  return truncSatI64(toNum(awkLengthCollection(v)));
}

}  // namespace ombrix
