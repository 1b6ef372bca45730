// The interpreter's array increments by key slice: a[substr(s, m, n)] += d
// hands the slice and its hash over, so no key string is built unless the
// element has to be stored under a string key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ombrix {

class AwkArray;
class AwkIntArray;

// Old numeric value + delta, stored as a number value; answers the sum. h is
// byteKeyHash of the key bytes.
double incrBytesHashed(AwkArray& a, const char* p, size_t n, uint64_t h, double delta);
// The same on an integer array: the stored element saturates (a byte array
// keeps the low 8 bits); the answer is the unsaturated sum.
double incrNumBytesHashed(AwkIntArray& a, const char* p, size_t n, uint64_t h, double delta);

}  // namespace ombrix
