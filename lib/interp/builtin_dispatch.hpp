// The dispatcher of built-in calls: the typed conversions and the names it
// serves itself, then the families of built-ins in their fixed order; and
// forceNum, the cached numeric view of any value.
#pragma once

#include "interp/interp.hpp"

namespace ombrix {

// A family claims a call (true, result filled) or declines it (false).
using BuiltinFamily = bool (*)(Interp& in, Node* call, AwkValue& result);

double forceNum(AwkValue& v);
// The argument i of a built-in call, or the run-time index error.
Node* builtinArg(Node* call, size_t i);

}  // namespace ombrix
