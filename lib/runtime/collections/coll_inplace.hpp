// In-place operations at the two ends of a collection (enqueue, push, dequeue,
// pop, peek) and the services every in-place writer shares: the frozen test,
// the detach that keeps the object, list storage switches and the copy counter.
#pragma once

#include <string_view>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

// Raises ValueError "ombrix: cannot <verb> a frozen collection (value is
// immutable)" when coll is present and frozen.
void checkNotFrozen(const DorrikinCollection* coll, std::string_view verb);
// Write access that keeps the collection object: a shared storage is replaced
// by a private copy inside the same object.
void cowEnsureWritableInPlace(const AwkValue& v);

// Writers fail on a value that holds no collection and on a kind that cannot
// take the element, rather than answer as if they stored.
AwkValue awkEnqueue(const AwkValue& coll, const AwkValue& v);
AwkValue awkPushFront(const AwkValue& coll, const AwkValue& v);
AwkValue awkDequeue(const AwkValue& coll);
AwkValue awkPopFront(const AwkValue& coll);
AwkValue awkPopBack(const AwkValue& coll);
AwkValue awkPeekFront(const AwkValue& coll);
AwkValue awkPeekBack(const AwkValue& coll);

// A boxed element as a value: a nested collection as that same object.
AwkValue toAwkValue(const CollectionVal& element);

void listNativeAppend(DorrikinCollection& list, const NativeMapValue& slot);
void listUseBoxedStorage(DorrikinCollection& list);
void listDropNative(DorrikinCollection* coll);

AwkValue awkValueCowCopies();
void valueCowCopiesReset();

}  // namespace ombrix
