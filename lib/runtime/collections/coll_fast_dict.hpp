// Dictionary entry points for compiled code that knows a Dict keeps a native
// table (int64 or string keys): slot reads and typed readers and writers on
// raw int64, float64 and string values. No general fallback: any other value
// reads as absent and is left unchanged by the writers.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// A copy of the slot under the key; kind nmvkNone when absent. The float key
// saturates to int64 (NaN as 0).
NativeMapValue getDictIntNative(const AwkValue& dict, double key);
NativeMapValue getDictStringNative(const AwkValue& dict, std::string_view key);

// Typed readers: an absent key gives 0, 0.0 or "".
int64_t getDictIntV(const AwkValue& dict, double key);
int64_t getDictStringIntV(const AwkValue& dict, std::string_view key);
double getDictIntFloatV(const AwkValue& dict, double key);
double getDictStringFloatV(const AwkValue& dict, std::string_view key);
Str getDictIntStringV(const AwkValue& dict, double key);
Str getDictStringStringV(const AwkValue& dict, std::string_view key);
// The int64 key itself, exact beyond 2^53.
int64_t getDictIntNativeV(const AwkValue& dict, int64_t key);
double getDictIntFloatNativeV(const AwkValue& dict, int64_t key);
// An integer element as a value; an absent one is the uninitialised value.
AwkValue getDictStringIntValueV(const AwkValue& dict, std::string_view key);
AwkValue getDictIntIntValueV(const AwkValue& dict, int64_t key);
// Any element as a value, as the language reads one: an absent key of a
// native Dict is the uninitialised value, not "".
AwkValue getDictStringElemV(const AwkValue& dict, std::string_view key);
AwkValue getDictIntElemV(const AwkValue& dict, double key);

// Typed writers: each returns a copy of dict (the same collection). A frozen
// native Dict raises "ombrix: cannot modify a frozen collection (value is
// immutable)". The float value of the Int writers saturates to int64; the
// Native writers convert n to the element type under the Dict's mode.
AwkValue setDictIntIntV(const AwkValue& dict, double key, double x);
AwkValue setDictStringIntV(const AwkValue& dict, std::string_view key, double x);
AwkValue setDictIntFloatV(const AwkValue& dict, double key, double x);
AwkValue setDictStringFloatV(const AwkValue& dict, std::string_view key, double x);
AwkValue setDictIntStringV(const AwkValue& dict, double key, std::string_view s);
AwkValue setDictStringStringV(const AwkValue& dict, std::string_view key, std::string_view s);
AwkValue setDictIntIntNativeV(const AwkValue& dict, int64_t key, int64_t n);
AwkValue setDictStringIntNativeV(const AwkValue& dict, std::string_view key, int64_t n);
AwkValue setDictIntFloatNativeV(const AwkValue& dict, int64_t key, double x);

}  // namespace ombrix
