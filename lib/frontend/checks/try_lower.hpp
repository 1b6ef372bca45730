// `?` propagation on Option and Result: each operator is checked against the
// operand's static type and the enclosing function's return type, then
// rewritten into plain statements (a temporary, a loop of StructType tests
// and an early return) placed before the statement that holds it.
#pragma once

#include <string>

#include "frontend/checks/trait_ctx.hpp"

namespace ombrix {

// "" on success, else the first error. Function bodies, rule actions, impl
// methods and default method bodies are lowered.
std::string lowerTryPropagation(Node* program, TypeMode mode, const NameListTable& structDefs);

// "__try_" + hint + "_" + a process-wide counter (never reused).
std::string freshTryName(std::string_view hint);

}  // namespace ombrix
