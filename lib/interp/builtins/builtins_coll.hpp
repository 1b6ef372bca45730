// The collection, Option and Result built-ins of the interpreter (keys, sort,
// push_front, unwrap_or, map, filter, reduce, find, dk_try ...) as one
// dispatcher family, and the Ok/Err struct builder other families share.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The family's operation for a name, or -1 when the family does not claim
// it. Resolving also runs the registry effect checks of the names that have
// them, so a call site that caches the operation checks them once.
int32_t collBuiltinOp(std::string_view name);
// Runs a resolved operation on the call.
void runCollBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);
// The family protocol: resolve, then run; false for a name it does not claim.
bool callBuiltinColl(Interp& in, Node* call, AwkValue& result);

// An `Ok` or `Err` struct around one payload, with the program's declared
// field list for that name when there is one.
AwkValue makeResultStruct(Interp& in, std::string_view variant, const AwkValue& payload);

}  // namespace ombrix
