// Fast paths of the commonest built-in calls, tried before the general
// dispatcher's families: one-argument calls, bit operations and length,
// substr/index/split/regex, and the classic AWK built-ins. Each family
// claims a call (true, result filled) or declines it silently (false).
#pragma once

#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

struct Interp;
struct Node;
struct Regex;

bool callBuiltinFastUnary(Interp& in, Node* call, AwkValue& result);
bool callBuiltinFastNum(Interp& in, Node* call, AwkValue& result);
bool callBuiltinStrFast(Interp& in, Node* call, AwkValue& result);
bool callBuiltinClassic(Interp& in, Node* call, AwkValue& result);

// The compiled regex of an argument: a regex literal from the compile
// cache, a regex value's own, else the value's string compiled.
Ref<Regex> regexOfNode(Interp& in, Node* arg);
// A regex literal's compiled pattern, kept with the node after the first
// call (which compiles through the cache and raises for an invalid one).
const Regex& literalRegex(Node* re);

// Where a field or element argument's value is stored, read in place.
enum SlotRefKind : uint8_t { srNone = 0, srRecord = 1, srValue = 2 };
struct SlotRef {
  SlotRefKind kind = srNone;
  AwkValue* value = nullptr;  // srValue: valid until the fields or the array change
};
SlotRef elementSlotRef(Interp& in, Node* n);

}  // namespace ombrix
