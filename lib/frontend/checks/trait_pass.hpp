// The trait pass: validates traits, impls, method calls and generic bounds
// and lowers them, so that the program leaving it holds only plain functions
// and calls.
#pragma once

#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

struct TraitCheckResult {
  bool ok = true;
  std::string error;
};

TraitCheckResult checkTraits(Node* program, bool strict, TypeMode mode);

// Declares each built-in trait (Eq, Add, Index, Dynamic, ...) that the
// program implements without declaring it; a second call adds nothing.
void injectBuiltinTraits(Node* program);

}  // namespace ombrix
