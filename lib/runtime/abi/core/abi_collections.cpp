// The collection built-ins of compiled programs: thin bridges from value
// handles to the collection module. Operands are the table entries in
// place, so in-place changes reach every holder of the same collection.
#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_make.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/enums_reflect.hpp"

using namespace ombrix;

namespace {

// One operand, a new handle of the result.
template <AwkValue (*Op)(const AwkValue&)>
int unaryToHandle(int h) {
  return abiGuard(0, [&](AbiState& s) {
    // The result is a separate value before it is pushed: the push may reallocate the value table,
    // which would leave a reference from abiValueAt dangling.
    AwkValue r = Op(abiValueAt(s, h));
    return abiPushValue(s, std::move(r));
  });
}

template <AwkValue (*Op)(const AwkValue&, const AwkValue&)>
int binaryToHandle(int a, int b) {
  return abiGuard(0, [&](AbiState& s) {
    // Looking up the first operand in its own statement fixes the order of the checks, so a bad
    // `a` is reported before a bad `b`. The second lookup does not grow the table, so x stays
    // valid across it.
    const AwkValue& x = abiValueAt(s, a);
    AwkValue r = Op(x, abiValueAt(s, b));
    return abiPushValue(s, std::move(r));
  });
}

template <AwkValue (*Op)(const AwkValue&)>
double unaryToNumber(int h) {
  // Reads the number straight off the result, its cached number or else that of its text, so no
  // handle is pushed.
  return abiGuard(0.0, [&](AbiState& s) { return abiNumberOf(Op(abiValueAt(s, h))); });
}

template <AwkValue (*Op)(const AwkValue&, const AwkValue&)>
double binaryToNumber(int a, int b) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& x = abiValueAt(s, a);
    return abiNumberOf(Op(x, abiValueAt(s, b)));
  });
}

// The members that change a collection in place end the program on a
// refused change.
template <AwkValue (*Op)(const AwkValue&)>
int changeToHandle(int h) {
  // A ValueError or AwkFatalError ends the process with status 2, or stays pending on a worker.
  // Any other exception is recorded and 0 returned, and with a failure already pending the body
  // does not run at all. Since 0 is also the first handle of the table, the result alone does not
  // show a failure.
  return abiGuardEnding(0, [&](AbiState& s) {
    AwkValue r = Op(abiValueAt(s, h));
    return abiPushValue(s, std::move(r));
  });
}

template <AwkValue (*Op)(const AwkValue&, const AwkValue&)>
int changeToHandle2(int a, int b) {
  return abiGuardEnding(0, [&](AbiState& s) {
    // Op receives the table entry itself, not a copy, so its change is made on the collection that
    // entry holds.
    const AwkValue& x = abiValueAt(s, a);
    AwkValue r = Op(x, abiValueAt(s, b));
    return abiPushValue(s, std::move(r));
  });
}

// Fixes the second argument to true, giving awkIntentCopy the one-operand signature that
// unaryToHandle takes as its template argument.
AwkValue intentCopyBound(const AwkValue& v) { return awkIntentCopy(v, true); }

template <AwkValue (*Op)(const AwkValue&, std::string_view, std::string_view, std::string_view)>
int tagCollection(int h, const char* elemType, const char* keyType, const char* elemMode) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue copy = abiValueAt(s, h);
    // What Op returns is dropped and the caller gets its own handle h back, so only what Op does
    // through the copy remains and the value table does not grow.
    Op(copy, cText(elemType), cText(keyType), cText(elemMode));
    return h;
  });
}

}  // namespace

extern "C" {

int ombrix_bi_value_push(int list, int v) { return changeToHandle2<awkValuePush>(list, v); }

int ombrix_tag_collection(int h, const char* elemType, const char* keyType, const char* elemMode) {
  return tagCollection<awkTagCollection>(h, elemType, keyType, elemMode);
}

// Bound first, as a declaration binds it, so tagging never retypes a
// collection another variable holds; then left unbound for the cell that
// takes it.
int ombrix_tag_collection_native(int h, const char* elemType, const char* keyType,
                                 const char* elemMode) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue bound = awkTagCollectionNative(cowShareValue(abiValueAt(s, h)), cText(elemType),
                                            cText(keyType), cText(elemMode));
    // A value that holds no collection passes through untouched, and the bound mark is cleared
    // only on a collection with cowBuffer set. This comes before the push, so the entry behind the
    // new handle is already unbound.
    if (DorrikinCollection* c = heldCollection(bound))
      if (c->cowBuffer) c->cowBound = false;
    return abiPushValue(s, std::move(bound));
  });
}

// The bridge sets the result form of each entry below: the ToNumber ones return a double and use
// no handle, the ToHandle ones push a new value.
double ombrix_bi_length(int h) { return unaryToNumber<awkLengthCollection>(h); }
double ombrix_bi_is_empty(int h) { return unaryToNumber<awkIsEmpty>(h); }
int ombrix_bi_keys(int h) { return unaryToHandle<awkKeys>(h); }
int ombrix_bi_values(int h) { return unaryToHandle<awkValues>(h); }
int ombrix_bi_items(int h) { return unaryToHandle<awkItems>(h); }
int ombrix_bi_clone(int h) { return unaryToHandle<awkCloneCollection>(h); }
int ombrix_bi_intent_copy(int h) { return unaryToHandle<intentCopyBound>(h); }
double ombrix_bi_contains(int c, int v) { return binaryToNumber<awkContains>(c, v); }
double ombrix_bi_index_of(int c, int v) { return binaryToNumber<awkIndexOf>(c, v); }
// Sort, reverse, merge and extend take the plain guard, so a refusal from them does not go through
// abiGuardEnding and its exit with status 2.
int ombrix_bi_sort(int h) { return unaryToHandle<awkSort>(h); }
int ombrix_bi_reverse(int h) { return unaryToHandle<awkReverse>(h); }
int ombrix_bi_merge(int a, int b) { return binaryToHandle<awkMerge>(a, b); }
int ombrix_bi_extend(int a, int b) { return binaryToHandle<awkExtend>(a, b); }

int ombrix_bi_slice(int c, int lo, int hi) {
  return abiGuard(0, [&](AbiState& s) {
    // Three operands fit none of the templates, so the lookups are written out; c is checked
    // first, then lo, then hi, all before awkSlice starts.
    const AwkValue& x = abiValueAt(s, c);
    const AwkValue& l = abiValueAt(s, lo);
    AwkValue r = awkSlice(x, l, abiValueAt(s, hi));
    return abiPushValue(s, std::move(r));
  });
}

int ombrix_bi_union(int a, int b) { return binaryToHandle<awkUnion>(a, b); }
int ombrix_bi_intersection(int a, int b) { return binaryToHandle<awkIntersection>(a, b); }
int ombrix_bi_difference(int a, int b) { return binaryToHandle<awkDifference>(a, b); }
double ombrix_bi_is_subset(int a, int b) { return binaryToNumber<awkIsSubset>(a, b); }
// Entries that add or remove an element use the changeToHandle forms, whose refusals end the
// program, while the peeks use unaryToHandle.
int ombrix_bi_enqueue(int c, int v) { return changeToHandle2<awkEnqueue>(c, v); }
int ombrix_bi_dequeue(int c) { return changeToHandle<awkDequeue>(c); }
int ombrix_bi_peek_front(int c) { return unaryToHandle<awkPeekFront>(c); }
int ombrix_bi_push_front(int c, int v) { return changeToHandle2<awkPushFront>(c, v); }
int ombrix_bi_pop_front(int c) { return changeToHandle<awkPopFront>(c); }
int ombrix_bi_peek_back(int c) { return unaryToHandle<awkPeekBack>(c); }
int ombrix_bi_pop_back(int c) { return changeToHandle<awkPopBack>(c); }
int ombrix_bi_collection_info(int h) { return unaryToHandle<awkCollectionInfo>(h); }

int ombrix_bi_make_collection(int kind, int items, int values, int elemType, int keyType,
                              int elemMode, int frozen) {
  return abiGuard(0, [&](AbiState& s) {
    const int hs[7] = {kind, items, values, elemType, keyType, elemMode, frozen};
    // Run only for its range check, as the values are dropped. The indexing below is unchecked, so
    // a handle of -1, or of 5 in a table of five values, has to fail here.
    for (int h : hs) abiValueAt(s, h);
    const std::vector<AwkValue>& t = s.ombrixVals;
    AwkValue r =
        awkMakeCollection(t[size_t(kind)], t[size_t(items)], t[size_t(values)], t[size_t(elemType)],
                          t[size_t(keyType)], t[size_t(elemMode)], t[size_t(frozen)]);
    return abiPushValue(s, std::move(r));
  });
}

}  // extern "C"
