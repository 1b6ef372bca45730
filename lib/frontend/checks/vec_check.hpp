// The static Vec type checker: infers the Vec[elem, lanes] type of
// expressions from annotations and context, reports the first misuse, and
// lowers every Vec operation to the "_vec_" built-in calls.
#pragma once

#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

struct VecCheckResult {
  bool ok = true;
  std::string error;
};

// A program that mentions Vec nowhere is left untouched.
VecCheckResult checkVecTypes(Node* program);

}  // namespace ombrix
