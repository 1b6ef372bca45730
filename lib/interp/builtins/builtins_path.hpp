// The struct, enum, path and value-collection built-ins of the interpreter:
// the reflective struct names, get_path / set_path / exists_path /
// delete_path, the Value* constructors and stores, and the COW counter.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The family's operation for a name, or -1; the struct names of
// builtins_struct are not among them (callBuiltinStructPath tries those).
int32_t pathBuiltinOp(std::string_view name);
void runPathBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);
// The family protocol for the whole family (struct names included).
bool callBuiltinStructPath(Interp& in, Node* call, AwkValue& result);
// __intent_set_path (root, keys..., value): set_path by value, in the same
// order as set_path; the root variable is left as it is.
void runIntentSetPath(Interp& in, Node* call, AwkValue& result);

// The mode of parameter `pos` of a function node; pmDefault for nil, a
// negative position or one beyond the declared modes.
uint8_t paramModeAt(const Node* fn, int64_t pos);
// Parameter `pos` of fn is inout or copy: it holds its own value, so a store
// into it cannot be made in place. False for nil.
bool paramIsByValue(const Node* fn, int64_t pos);
// The function definition whose call is running, or nil outside one.
Node* runningFunctionDef(const Interp& in);

}  // namespace ombrix
