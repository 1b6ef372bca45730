// Vec loads and stores. Every check (shape, offset, kind, frozen, range, array
// keys) runs before the first lane moves, so a failure leaves the target as
// it was; only a List's element coercion can stop a store part way.
#include "runtime/collections/vec_loadstore.hpp"

#include <string>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/collections/vec_kernels.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/awk_num_array.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

using std::to_string;

// Builds the message for a source or target of the wrong kind. Collections and Vecs are named by
// their type, and whatever is left is shown by its text after the word scalar.
std::string unusable(const char* dir, const AwkValue& x) {
  std::string m = std::string(dir) + " expects a bytes, List, or array view, got ";
  if (x.extKind == vekCollection) {
    DorrikinCollection* c = heldCollection(x);
    return m + (c ? collectionKindName(c->kind) : "collection");
  }
  if (DrVec* box = vecBoxOf(x)) return m + vecTypeName(box);
  return m + "scalar " + std::string(toStr(x).view());
}

// A List keeps its elements either in native storage or in listData, and listNativeValueKind tells
// which one holds the length.
int64_t listLength(const DorrikinCollection& c) {
  return c.list().listNativeValueKind != nmvkNone ? listNativeLen(c)
                                                  : int64_t(c.list().listData.size());
}

// The range is half open, so offset 2 with 4 lanes reads [2..6).
std::string sliceText(int64_t off, int64_t n) {
  return "[" + to_string(off) + ".." + to_string(off + n) + ")";
}

AwkValue loadFromList(DorrikinCollection& c, int64_t elem, int64_t lanes, int64_t off) {
  // The whole slice is tested once here, so the loop below can index without further checks. A
  // slice that ends exactly at the length is accepted: offset 4 with 4 lanes fits a List of 8.
  int64_t len = listLength(c);
  if (off < 0 || off + lanes > len)
    ombrixRaiseFatal("load: slice " + sliceText(off, lanes) + " out of range for List of length " +
                     to_string(len));
  Ref<DrVec> box = newDrVec(elem, lanes);
  const ListStore& s = c.list();
  for (int64_t i = 0; i < lanes; ++i) {
    int64_t k = off + i;
    if (s.listNativeValueKind == nmvkInt) {
      // Native integers go into the lane as their 64-bit pattern. A detour through a double would
      // lose low bits above 2^53.
      putLane(box.get(), i, uint64_t(s.listIntData[size_t(k)]));
    } else if (s.listNativeValueKind != nmvkNone) {
      // The other native kinds are first turned into a runtime value, so that laneBitsOf applies
      // the same conversion as for generic elements.
      putLane(box.get(), i, laneBitsOf(nativeMapSlotValue(listNativeSlot(c, k))));
    } else {
      const CollectionVal& cv = s.listData[size_t(k)];
      // This can be found only while reading, but the List is not modified by a load, so stopping
      // midway leaves nothing to undo.
      if (cv.kind == cvkCollection)
        ombrixRaiseFatal("Vec lane value must be a number, got a collection");
      putLane(box.get(), i, laneBitsOf(cv.scalarVal));
    }
  }
  return newAwkValueVec(box.get());
}

void storeIntoList(const AwkValue& dst, DorrikinCollection& c, const DrVec* box, int64_t off) {
  if (c.frozen) ombrixRaiseFatal(frozenCollectionMessage("modify"));
  int64_t len = listLength(c);
  if (off < 0 || off + box->lanes > len)
    ombrixRaiseFatal("store: slice " + sliceText(off, box->lanes) +
                     " out of range for List of length " + to_string(len));
  // Comes after the frozen and range checks, so a refused store does not set off copy-on-write,
  // and before the first write, so the lanes go into storage that may be changed.
  cowEnsureWritableInPlace(dst);
  std::string_view type = c.elemType.view();
  // These two element types take the lane bits unconverted when the List stores native integers,
  // and they skip the coercion further down in any case.
  const bool fullWidth = type == "u64" || type == "uint";
  for (int64_t i = 0; i < box->lanes; ++i) {
    int64_t bits = getLaneBits(box, i);
    // The store is looked up again for each lane, so the branch below follows the storage the List
    // has at that moment, also after listStoreAt has run.
    ListStore& s = c.list();
    if (s.listNativeValueKind == nmvkInt && fullWidth) {
      // Full 64-bit patterns, never through a float.
      s.listIntData[size_t(off + i)] = bits;
      // A direct write to listIntData bypasses listStoreAt, so the flag has to be set by hand.
      s.listDataDirty = true;
      continue;
    }
    AwkValue x = scalarOfBits(box->elem, bits);
    // An untyped List takes the scalar as it is. For a typed one the coercion may reject a lane:
    // if the third fails, the first two are already stored.
    if (!type.empty() && !fullWidth) x = coerceValForCollection(x, type, c.elemMode.view());
    listStoreAt(c, off + i, x);
  }
}

// The key tests shared by array loads and stores: all before any element.
template <class Arr>
void checkArrayKeys(const char* dir, Arr* arr, int64_t off, int64_t lanes) {
  // Both failures below share this text, for example "store: slice [3..7) out of range for array";
  // the second adds the first index that is missing.
  std::string head =
      std::string(dir) + ": slice " + sliceText(off, lanes) + " out of range for array";
  if (!arr || off < 0) ombrixRaiseFatal(head);
  // Arrays may have gaps, so a length test is not enough and each key is looked up. Offset 3 with
  // 4 lanes needs the keys 3, 4, 5 and 6.
  for (int64_t j = 0; j < lanes; ++j)
    if (!arr->contains(double(off + j)))
      ombrixRaiseFatal(head + " (missing index " + to_string(off + j) + ")");
}

}  // namespace

std::pair<int64_t, int64_t> checkLoadShape(const AwkValue& elemName, const AwkValue& lanesV) {
  std::string name = elemName.flags & flagStrValid ? std::string(elemName.strVal.view())
                                                   : std::string(toStr(elemName).view());
  int64_t lanes = intArg(lanesV, "Vec lane count");
  // An empty string means the shape is valid, so findVecElem below is asked just for names that
  // passed.
  std::string err = vecShapeError(name, lanes);
  if (!err.empty()) ombrixRaiseFatal(err);
  return {findVecElem(name), lanes};
}

AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanesV, const AwkValue& src,
                   const AwkValue& offset) {
  // Shape and offset are checked before the source, so a call with several bad arguments reports
  // the shape first.
  auto [elem, lanes] = checkLoadShape(elemName, lanesV);
  int64_t off = intArg(offset, "load offset");
  if (src.extKind == vekBytes) {
    const DorrikinBytes& b = requireBytesView(src);
    // For bytes the offset and n count bytes, while for Lists and arrays the offset counts
    // elements. Four lanes of element code 2 need 4 << 2 = 16 bytes.
    int64_t n = lanes << (elem & 3);
    if (off < 0 || off + n > b.len)
      ombrixRaiseFatal("load: offset " + to_string(off) + ".." + to_string(off + n) +
                       " out of range for bytes of length " + to_string(b.len));
    Ref<DrVec> box = newDrVec(elem, lanes);
    ombrix_simdvec_load(int32_t(elem), int32_t(lanes), bytesPtr(&b) + off, box->data);
    return newAwkValueVec(box.get());
  }
  if (src.extKind == vekCollection) {
    DorrikinCollection* c = heldCollection(src);
    // Raises for collections other than Lists, and also when the value holds no collection object.
    if (!c || c->kind != ckList) ombrixRaiseFatal(unusable("load", src));
    return loadFromList(*c, elem, lanes, off);
  }
  ombrixRaiseFatal(unusable("load", src));
}

AwkValue rtVecStore(const AwkValue& dst, const AwkValue& offset, const AwkValue& v) {
  // The Vec is checked before the target is looked at. On success v itself is returned, so a store
  // can be used as an expression.
  Ref<DrVec> box = needVec(v, "store");
  int64_t off = intArg(offset, "store offset");
  if (dst.extKind == vekBytes) {
    DorrikinBytes& b = requireBytesView(dst);
    if (b.buf->isFrozen())
      ombrixRaiseFatal("ombrix: cannot modify a frozen bytes value (value is immutable)");
    // The range is tested against the length of the view, not of the whole buffer. The view's base
    // is added only when the address is formed below.
    int64_t n = box->lanes * box->laneWidth();
    if (off < 0 || off + n > b.len)
      ombrixRaiseFatal("store: offset " + to_string(off) + ".." + to_string(off + n) +
                       " out of range for bytes of length " + to_string(b.len));
    // Unfrozen storage is always in memory (mappings are frozen).
    ombrix_simdvec_store(int32_t(box->elem), int32_t(box->lanes), box->data,
                         b.buf->data.get() + b.base + off);
    return v;
  }
  if (dst.extKind == vekCollection) {
    DorrikinCollection* c = heldCollection(dst);
    if (!c || c->kind != ckList) ombrixRaiseFatal(unusable("store", dst));
    storeIntoList(dst, *c, box.get(), off);
    return v;
  }
  ombrixRaiseFatal(unusable("store", dst));
}

namespace {

// The array forms of load and store differ only in how one lane is read from
// or written to an element.
template <class Arr, class LaneOf>
AwkValue loadFromArray(const AwkValue& elemName, const AwkValue& lanesV, Arr* arr,
                       const AwkValue& offset, LaneOf laneOf) {
  auto [elem, lanes] = checkLoadShape(elemName, lanesV);
  int64_t off = intArg(offset, "load offset");
  // Once this returns, arr is not null and the keys off to off + lanes - 1 are present, which the
  // loop and the laneOf callbacks rely on.
  checkArrayKeys("load", arr, off, lanes);
  Ref<DrVec> box = newDrVec(elem, lanes);
  for (int64_t j = 0; j < lanes; ++j) putLane(box.get(), j, laneOf(double(off + j)));
  return newAwkValueVec(box.get());
}

template <class Arr, class StoreLane>
AwkValue storeIntoArray(Arr* arr, const AwkValue& offset, const AwkValue& v, StoreLane store) {
  Ref<DrVec> box = needVec(v, "store");
  int64_t off = intArg(offset, "store offset");
  checkArrayKeys("store", arr, off, box->lanes);
  // The callback also gets the box, because the bits alone do not tell which element type they
  // belong to.
  for (int64_t j = 0; j < box->lanes; ++j) store(double(off + j), *box, getLaneBits(box.get(), j));
  return v;
}

}  // namespace

AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanesV, AwkIntArray* arr,
                   const AwkValue& offset) {
  // Integer elements skip laneBitsOf: truncSatI64 turns the number into a 64-bit integer whose
  // pattern goes to putLane.
  return loadFromArray(elemName, lanesV, arr, offset,
                       [arr](double k) { return uint64_t(truncSatI64(arr->get(k))); });
}

AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanesV, AwkNumArray* arr,
                   const AwkValue& offset) {
  // The plain number is wrapped in a value so that it follows the same lane conversion as List
  // elements.
  return loadFromArray(elemName, lanesV, arr, offset,
                       [arr](double k) { return laneBitsOf(newAwkValueNum(arr->get(k))); });
}

AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanesV, AwkArray* arr,
                   const AwkValue& offset) {
  return loadFromArray(elemName, lanesV, arr, offset,
                       [arr](double k) { return laneBitsOf((*arr)[k]); });
}

AwkValue rtVecStore(AwkIntArray* arr, const AwkValue& offset, const AwkValue& v) {
  return storeIntoArray(arr, offset, v,
                        [arr](double k, const DrVec&, int64_t bits) { arr->set(k, double(bits)); });
}

AwkValue rtVecStore(AwkNumArray* arr, const AwkValue& offset, const AwkValue& v) {
  return storeIntoArray(arr, offset, v, [arr](double k, const DrVec& box, int64_t bits) {
    // This array holds plain numbers, so only the numeric part of the scalar is kept; the AwkArray
    // form below stores the whole value.
    arr->set(k, scalarOfBits(box.elem, bits).numVal);
  });
}

AwkValue rtVecStore(AwkArray* arr, const AwkValue& offset, const AwkValue& v) {
  return storeIntoArray(arr, offset, v, [arr](double k, const DrVec& box, int64_t bits) {
    arr->set(k, scalarOfBits(box.elem, bits));
  });
}

}  // namespace ombrix
