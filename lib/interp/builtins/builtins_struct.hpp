// The struct, enum and reflection built-ins of the interpreter: `TypeName`,
// `StructType`, `Fields`, `GetField`, `SetField`, `MakeStruct`, `MakeEnum`,
// `EnumInfo` and `CollectionInfo` as one dispatcher family.
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// Claims the nine names (true, result filled); declines any other.
bool callBuiltinStruct(Interp& in, Node* call, AwkValue& result);

}  // namespace ombrix
