// The decompression, temporary-file, database, wall-clock, assertion and
// pattern-count rows of the vector, compression, temporary-file and
// database family (the `_vec_` rows live in builtins_vec).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The row of such a name, or -1.
int32_t tempDbBuiltinOp(std::string_view name);
void runTempDbBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);

}  // namespace ombrix
