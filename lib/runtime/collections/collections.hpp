// The operations of the collection module: copy-on-write and freezing, element
// typing and native storage, construction, printing, equality and length,
// queries and transforms, set algebra and deep copy. Values in, values out;
// the object model itself is collection_box.hpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// ---- copy-on-write and freezing --------------------------------------------

// Detaching copies made by value-semantics writes; process-wide.
extern std::atomic<int64_t> valueCowCopies;

Ref<ValueCowBuffer> cowToken();
// Gives a freshly filled collection its buffer and retains its nested
// collections; returns the same pointer (no reference is taken).
DorrikinCollection* cowInitializeCollection(DorrikinCollection* coll);
// One more owner of the collection's storage; returns the same pointer.
DorrikinCollection* cowRetainCollection(DorrikinCollection* coll);
// A collection for a second holder: a new object sharing the buffer, or the
// same object for a reference collection.
Ref<DorrikinCollection> cowShareCollection(DorrikinCollection* src);
AwkValue cowShareValue(AwkValue v);
// A function's result that a holder outliving the call still binds (a
// global, a caller's variable, an element): a share of its own, unbound.
AwkValue cowReturnValue(AwkValue v);
// A function's result held by a binding that ends with the call (its own
// let or parameter): unbound, so the caller's binding takes it alone and a
// write through that binding needs no copy.
void cowUnbindValue(const AwkValue& v);
// The result w of a value mutation of src: a copy made of a collection no
// variable binds (a call's result) is as unbound as its source, so the
// binding that takes it holds it alone and a later write needs no copy.
AwkValue cowValueResult(const DorrikinCollection& src, AwkValue w);
// The element that stores v inside another collection: placing is a binding,
// so a collection a variable holds is placed as a holder of its own, and one
// placed first is taken as bound by the next holder.
CollectionVal toPlacedCollectionVal(const AwkValue& v);
// The same into parent: an aliased parent holds references, so it takes the
// collection itself.
CollectionVal toPlacedCollectionVal(const DorrikinCollection& parent, const AwkValue& v);
AwkValue cowAliasValue(const AwkValue& v);
// The value to write into: the same collection or a private copy. Raises
// ValueError for a value without a collection or a reference collection.
AwkValue cowWritable(const AwkValue& v);
// Lets a holder's own object leave the owner record it shares before a write;
// false (nothing changed) for an object several parents hold as itself.
bool cowLeaveSharedBuffer(DorrikinCollection& c, ValueCowBuffer& b);
void cowCopyMetadata(DorrikinCollection& dst, const DorrikinCollection& src);
void cowCopyStorage(DorrikinCollection& dst, const DorrikinCollection& src, bool rebuild);
// The buffer's owner count, 0 when the collection has none.
int64_t cowOwners(const DorrikinCollection& coll) noexcept;

void freezeCollectionDeep(DorrikinCollection* coll);
void awkFreezeCollectionValue(const AwkValue& v);
// "ombrix: cannot <verb> a frozen collection (value is immutable)".
std::string frozenCollectionMessage(std::string_view verb);
[[noreturn]] void raiseFrozenCollection(std::string_view verb);

// ---- element typing and native storage -------------------------------------

NativeMapValueKind nativeMapValueKind(std::string_view typeWord) noexcept;
bool nativeMapKeyIsInt(std::string_view typeWord) noexcept;
// A collection or a struct has no number: stored where a number is declared,
// the 0 kept in its place loses the whole value. Reports that loss (raised,
// or written as a warning); any other value passes silently.
void reportNoNumberLoss(const AwkValue& v, std::string_view typeName, bool warnOnly,
                        std::string_view context);
AwkValue coerceValForCollection(const AwkValue& v, std::string_view elemType,
                                std::string_view elemMode);
// The exact path of the full-width words ("int", "i64"): a value with text
// whose number reaches 2^53 becomes the integer its digits spell, or the
// saturated one (a loss, reported when judged) when they spell none in
// range. False, with out untouched, for every other value or word.
bool coerceWideIntText(const AwkValue& v, std::string_view type, bool judged, bool warnOnly,
                       std::string_view context, AwkValue& out);
// The exact path of the narrow integer words: a value with text whose number
// reaches 2^53 and whose digits spell an int64 becomes that integer's low
// bits, the loss judged with both integers whole. False, with out untouched,
// for every other value or word.
bool coerceWideTextNarrow(const AwkValue& v, std::string_view type, bool judged, bool warnOnly,
                          std::string_view context, AwkValue& out);
// The conversion of a value to a declared number type: a loss judged
// (raised, or a warning when warnOnly) with the context after the message,
// or silent; u64 by its digits; with keepWideInt, "int" and "i64" as above.
AwkValue coerceToDeclared(const AwkValue& v, std::string_view type, bool judged, bool warnOnly,
                          std::string_view context, bool keepWideInt);
int64_t awkValToInt64Exact(const AwkValue& v);
NativeMapValue nativeMapSlot(const AwkValue& v, std::string_view elemType,
                             std::string_view elemMode);
AwkValue nativeMapSlotValue(const NativeMapValue& slot);
// A slot's value read under the element type (a u64 slot's bits are unsigned).
AwkValue nativeMapSlotValue(const NativeMapValue& slot, std::string_view elemType);
int64_t listNativeLen(const DorrikinCollection& list) noexcept;
NativeMapValue listNativeSlot(const DorrikinCollection& list, int64_t i);
void ensureSequenceDataSynced(DorrikinCollection* coll);
void ensureDictDataSynced(DorrikinCollection* coll);
void enableNativeSequence(DorrikinCollection& coll);
void enableNativeMap(DorrikinCollection& coll);
void tagCollectionTyping(DorrikinCollection* coll, std::string_view elemType,
                         std::string_view keyType, std::string_view elemMode);
void tagCollectionTypingNative(DorrikinCollection* coll, std::string_view elemType,
                               std::string_view keyType, std::string_view elemMode);
AwkValue awkTagCollection(const AwkValue& v, std::string_view elemType, std::string_view keyType,
                          std::string_view elemMode);
AwkValue awkTagCollectionNative(const AwkValue& v, std::string_view elemType,
                                std::string_view keyType, std::string_view elemMode);
// The element count from the authoritative storage, rebuilding nothing.
int64_t collectionCount(const DorrikinCollection& coll) noexcept;

// ---- construction, printing, equality, length ------------------------------

Ref<DorrikinCollection> newListCollection(const AwkValue* values, size_t n);
Ref<DorrikinCollection> newValueListCollection(const AwkValue* values, size_t n);
AwkValue awkValueList(const AwkValue* values, size_t n);
Ref<DorrikinCollection> newTypedIntListCollection(std::string_view elemType,
                                                  std::string_view elemMode, const int64_t* items,
                                                  size_t n);
Ref<DorrikinCollection> newTypedFloatListCollection(std::string_view elemType,
                                                    std::string_view elemMode, const double* items,
                                                    size_t n);
Ref<DorrikinCollection> newTypedDictStringCollection(std::string_view elemType,
                                                     std::string_view elemMode, const Str* keys,
                                                     size_t nKeys, const NativeMapValue* values,
                                                     size_t nValues);
Ref<DorrikinCollection> newTypedDictIntCollection(std::string_view elemType,
                                                  std::string_view elemMode, const int64_t* keys,
                                                  size_t nKeys, const NativeMapValue* values,
                                                  size_t nValues);
Ref<DorrikinCollection> newSetCollection(const AwkValue* values, size_t n);
// Appends a copy unless an equal element is present.
void addToSet(std::vector<CollectionVal>& elements, const CollectionVal& cv);
Ref<DorrikinCollection> newQueueCollection(const AwkValue* values, size_t n);
Ref<DorrikinCollection> newDequeCollection(const AwkValue* values, size_t n);
Ref<DorrikinCollection> newDictCollection(const AwkValue* keys, size_t nKeys,
                                          const AwkValue* values, size_t nValues);
Ref<DorrikinCollection> newValueDictCollection(const AwkValue* keys, size_t nKeys,
                                               const AwkValue* values, size_t nValues);
AwkValue awkValueDict(const AwkValue* keys, size_t nKeys, const AwkValue* values, size_t nValues);
// The append of compiled code: returns the list value to keep.
AwkValue awkValuePush(const AwkValue& list, const AwkValue& v);

Str formatCollection(DorrikinCollection* coll);
Str formatCollectionVal(const CollectionVal& cv);
// Appending forms, for callers building larger text.
void appendCollectionText(std::string& out, DorrikinCollection* coll);
void appendCollectionValText(std::string& out, const CollectionVal& cv);
bool collectionEqual(DorrikinCollection* a, DorrikinCollection* b);
bool collectionValEqual(const CollectionVal& x, const CollectionVal& y);
AwkValue awkLengthCollection(const AwkValue& v);

// Fills the value hook table's collection slots and the struct module's
// collection operations; idempotent.
void initCollectionsModule() noexcept;

// ---- queries and whole-collection transforms -------------------------------

// The element sequence of a value: a List's or Set's boxed elements (brought
// up to date first), a Queue's or Deque's from the front; empty otherwise.
class ElementSeq {
 public:
  ElementSeq() = default;
  explicit ElementSeq(DorrikinCollection* c) : coll_(c) {}
  size_t size() const noexcept;
  const CollectionVal& operator[](size_t i) const noexcept;
  DorrikinCollection* collection() const noexcept { return coll_; }

 private:
  DorrikinCollection* coll_ = nullptr;  // borrowed; nil for no elements
};
ElementSeq elementSequence(const AwkValue& v);

// A new List (untyped, boxed, initialised) taking over the elements.
AwkValue listValueOf(std::vector<CollectionVal> elements);
AwkValue setValueOf(std::vector<CollectionVal> elements);

AwkValue awkIsEmpty(const AwkValue& v);
AwkValue awkKeys(const AwkValue& v);
AwkValue awkValues(const AwkValue& v);
AwkValue awkItems(const AwkValue& v);
AwkValue awkContains(const AwkValue& coll, const AwkValue& v);
AwkValue awkIndexOf(const AwkValue& coll, const AwkValue& v);
int sortCmp(const CollectionVal& a, const CollectionVal& b);
AwkValue awkSort(const AwkValue& v);
AwkValue awkReverse(const AwkValue& v);
AwkValue awkMerge(const AwkValue& a, const AwkValue& b);
void addItems(const AwkValue& v, std::vector<CollectionVal>& acc);
AwkValue awkExtend(const AwkValue& a, const AwkValue& b);
AwkValue awkSlice(const AwkValue& v, const AwkValue& lo, const AwkValue& hi);

// ---- set algebra ------------------------------------------------------------

AwkValue awkUnion(const AwkValue& a, const AwkValue& b);
AwkValue awkIntersection(const AwkValue& a, const AwkValue& b);
AwkValue awkDifference(const AwkValue& a, const AwkValue& b);
AwkValue awkIsSubset(const AwkValue& a, const AwkValue& b);
void addSetItems(const AwkValue& v, std::vector<CollectionVal>& acc);

// ---- deep copy ----------------------------------------------------------------

CollectionVal cloneCollectionVal(const CollectionVal& cv);
Ref<DorrikinCollection> cloneCollection(DorrikinCollection* coll);
AwkValue awkCloneCollection(const AwkValue& v);
AwkValue awkIntentCopy(const AwkValue& v, bool bound);

}  // namespace ombrix
