// The impl checks: every trait impl against its trait (declared, required
// methods present, no extra methods, no field collisions, no ambiguous
// method names) and, when strict, against a known type.
#pragma once

#include <string>
#include <string_view>

#include "frontend/checks/trait_ctx.hpp"

namespace ombrix {

struct ImplCheckResult {
  bool ok = true;
  std::string error;
  TraitRegistry traitReg;
  ImplRegistry implReg;
  InherentRegistry inherentReg;
};

// Reads the program and changes nothing in it.
ImplCheckResult checkImpls(Node* program, bool strict);

// The built-in value type names an impl may be for ("int", "str", ...).
bool isValueTypeName(std::string_view name);

}  // namespace ombrix
