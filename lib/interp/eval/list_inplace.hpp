// length, get_path, set_path and enqueue answered in place on the List a
// plain variable holds: no evaluation of the variable into a value and no
// copy of the List. Tried before the general built-in paths.
#pragma once

#include <cstdint>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// True with the result when handled; false (nothing evaluated but the
// variable lookup) when a condition fails.
bool callCollInPlace(Interp& in, Node* call, AwkValue& result);

// The list index a key names, or -1.
int64_t pathIndex(const AwkValue& key);

}  // namespace ombrix
