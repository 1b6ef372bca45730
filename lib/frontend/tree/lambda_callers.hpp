// The names a lambda default may find bound where it runs. A default runs
// at each call that leaves its argument out, in the scope of the code that
// calls the lambda, so a name it reads is that code's local where the code
// binds one; compiled back ends, which evaluate it in the lambda, refuse
// such defaults.
#pragma once

#include <set>
#include <string>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Whether n may run a function value: a call through a variable (a name
// `declared` does not give as a function or a struct), an invocation, a
// hatch, or a built-in that calls the function it is given.
bool mayCallValue(const Node* n, FunctionRef<bool(const std::string&)> declared);
// Whether one frame's code may: a nested lambda's body is a frame of its own.
bool frameCallsValues(const Node* body, FunctionRef<bool(const std::string&)> declared);

// The parameters and lets of every function and lambda whose own code may
// call a function value (a call through a variable, an invocation, a hatch,
// or a built-in that calls the function it is given), and every name such a
// lambda's body reads, which may be one of its captures. Empty for a program
// without lambdas.
std::set<std::string> lambdaCallerBoundNames(const Node* program);

// The first name a default reads that is in `bound`, else null.
const std::string* defaultReadOf(const Node* dflt, const std::set<std::string>& bound);

}  // namespace ombrix
