// Bulk transfer of Vec lanes: loads build a Vec from consecutive elements of a
// bytes value, a List or an AWK array, stores write the lanes back. Bytes move
// as raw little-endian lanes; Lists and arrays element by element.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/collections/vec_values.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

class AwkArray;
class AwkNumArray;
class AwkIntArray;

// The element name and lane count of a load, validated: (elem, lanes).
std::pair<int64_t, int64_t> checkLoadShape(const AwkValue& elemName, const AwkValue& lanes);

// Sources and targets that are values: bytes and Lists.
AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanes, const AwkValue& src,
                   const AwkValue& offset);
AwkValue rtVecStore(const AwkValue& dst, const AwkValue& offset, const AwkValue& v);

// Array sources and targets; a nil array is reported as out of range.
AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanes, AwkIntArray* arr,
                   const AwkValue& offset);
AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanes, AwkNumArray* arr,
                   const AwkValue& offset);
AwkValue rtVecLoad(const AwkValue& elemName, const AwkValue& lanes, AwkArray* arr,
                   const AwkValue& offset);
AwkValue rtVecStore(AwkIntArray* arr, const AwkValue& offset, const AwkValue& v);
AwkValue rtVecStore(AwkNumArray* arr, const AwkValue& offset, const AwkValue& v);
AwkValue rtVecStore(AwkArray* arr, const AwkValue& offset, const AwkValue& v);

}  // namespace ombrix
