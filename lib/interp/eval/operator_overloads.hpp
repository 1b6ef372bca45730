// Binary operators whose left operand is a struct: the program's operator
// implementations (`__trait_dispatch_*` functions) are called by name, and
// an operator without one keeps its ordinary AWK meaning.
#pragma once

#include "interp/exec/interp.hpp"

namespace ombrix {

// node is an nkBinary whose left operand has been evaluated to left, a
// struct; the right operand is evaluated here when the operator needs it.
AwkValue evalStructBinary(Interp& in, Node* node, const AwkValue& left);

}  // namespace ombrix
