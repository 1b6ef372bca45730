// List entry points for compiled code that keeps indexes and elements in raw
// int64 and float64: a fast path on an unshared, unfrozen List's own storage,
// else the general path store, read or enqueue (whose errors propagate).
#pragma once

#include <cstdint>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// Fast paths only: true when the store or append was done in place.
bool awkListFastNumSet(const AwkValue& list, double index, double x);
bool awkListFastNumPush(const AwkValue& list, double x);

// Stores and appends. A store at a position beyond the end, or at no
// position, stores nothing and raises nothing.
AwkValue awkListSetNum(const AwkValue& list, double index, double x);
AwkValue awkListPushNum(const AwkValue& list, double x);
double awkListSetFloat(const AwkValue& list, int64_t i, double x);
double awkListPushFloat(const AwkValue& list, double x);
// The results are n wrapped to the element type when the list stores native
// ints, else n. A value the element type cannot hold goes to the general
// store, which converts it under the list's mode.
int64_t awkListSetInt(const AwkValue& list, int64_t i, int64_t n);
int64_t awkListPushInt(const AwkValue& list, int64_t n);

// Reads: a missing element gives 0.
double awkListGetFloat(const AwkValue& list, int64_t i);
int64_t awkListGetInt(const AwkValue& list, int64_t i);

// A List's length; for any other value its collection length truncated.
int64_t awkListLen(const AwkValue& v);

}  // namespace ombrix
