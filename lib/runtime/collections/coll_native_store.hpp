// Element stores that write one element into a List's storage or one slot into
// a native Dict's table once the caller has decided to store. The path stores,
// the compiled-code fast paths and the Vec module all go through these.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

// n wrapped to a fixed-width element type: "i8".."i32" sign-extend the low
// bits, "u8", "byte", "u16", "u32" zero-extend them; every other word keeps n.
int64_t ombrixIntNormalize(int64_t n, std::string_view elemType) noexcept;

// Replaces native element i (0 <= i < native length). A slot of another kind
// for an int or float list, or another position, is a defect of the caller.
// Leaves listDataDirty alone.
void listNativeSet(DorrikinCollection& list, int64_t i, const NativeMapValue& slot);

// Stores v (already coerced; frozen test and write access done by the caller)
// at position i: below the length it replaces, at the length it appends, any
// other position stores nothing. A collection value, or a value the native
// array cannot hold, switches the list to boxed storage first.
void listStoreAt(DorrikinCollection& list, int64_t i, const AwkValue& v);

// Write access for a Dict that stays the same object: shared storage gets its
// own buffer. Does not count as a copy.
void detachNativeMapForWrite(DorrikinCollection* dict);

// Slot stores of native Dicts. A value that is no native Dict of the right key
// form is returned unchanged (even when frozen); a frozen native Dict raises
// ValueError "ombrix: cannot modify a frozen collection (value is immutable)".
// The float key saturates to int64 (NaN as 0).
AwkValue setDictIntNative(const AwkValue& dict, double key, const NativeMapValue& slot);
// key as an integer-keyed Dict's key type holds it: one the type cannot
// hold converts under the Dict's mode, as the interpreter's stores convert
// it (a loss stops the run under fail, warns under warn, wraps under
// coerce). The writers of compiled code take their keys through it.
int64_t dictIntKeyFor(const AwkValue& dict, int64_t key);
// The same with the int64 key itself, so keys beyond 2^53 stay exact.
AwkValue setDictIntNativeExact(const AwkValue& dict, int64_t key, const NativeMapValue& slot);
AwkValue setDictStringNative(const AwkValue& dict, std::string_view key,
                             const NativeMapValue& slot);

// Which native table a value's Dict keeps: int keys, string keys, or none.
DorrikinCollection* intNativeDictOf(const AwkValue& v) noexcept;
DorrikinCollection* stringNativeDictOf(const AwkValue& v) noexcept;

}  // namespace ombrix
