// The dispatcher of built-in calls: the typed conversions and the names it
// serves itself, then the families of built-ins in their fixed order; the
// argument helpers the families share; and forceNum, the cached numeric view.
#pragma once

#include "interp/exec/interp.hpp"

namespace ombrix {

// A family claims a call (true, result filled) or declines it (false).
using BuiltinFamily = bool (*)(Interp& in, Node* call, AwkValue& result);

double forceNum(AwkValue& v);
// The argument i of a built-in call, or the run-time index error.
Node* builtinArg(Node* call, size_t i);

// The value of argument i of a built-in call.
inline AwkValue builtinArgValue(Interp& in, Node* call, size_t i) {
  AwkValue v;
  evalExpr(in, builtinArg(call, i), v);
  return v;
}

// The value operations of the table-driven families, by arity.
using ValueOp1 = AwkValue (*)(const AwkValue&);
using ValueOp2 = AwkValue (*)(const AwkValue&, const AwkValue&);
using ValueOp3 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);

// The operation on the call's first arguments, evaluated left to right.
AwkValue applyToArgs(Interp& in, Node* call, ValueOp1 f);
AwkValue applyToArgs(Interp& in, Node* call, ValueOp2 f);
AwkValue applyToArgs(Interp& in, Node* call, ValueOp3 f);

}  // namespace ombrix
