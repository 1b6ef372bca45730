// The fixed-width vector built-ins of the interpreter (`_vec_splat`,
// `_vec_lane`, `_vec_bin`, `_vec_load`, `_vec_store` ...): the Vec part of the
// vector, compression, temporary-file and database family.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The operation of a `_vec_` name, or -1.
int32_t vecBuiltinOp(std::string_view name);
void runVecBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);
// The family protocol for the `_vec_` names.
bool callBuiltinVec(Interp& in, Node* call, AwkValue& result);

}  // namespace ombrix
