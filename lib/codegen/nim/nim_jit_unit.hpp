// JIT units through the Nim generator: the numeric code a unit may hold
// (its library carries its own copy of the runtime and never starts it, so
// it may call only entries that need no run state), and the reads of the
// record's fields and NF from the slots the JIT fills.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

struct CodegenCtx;

// Raises CodegenError naming the first construct of the unit's program that
// is more than arithmetic over its variables, constant fields and NF.
void checkJitUnitProgram(const Node* program, const CodegenCtx& ctx);

// The variable and element reads whose value a unit stores as it is: the
// value of a plain assignment (through conditionals and chained plain
// assignments) and a subscript. Such a copy would carry text (a strnum's,
// the empty text of an unset value) that the unit's float64 lacks, so
// those sources must hold plain numbers.
std::vector<const Node*> jitBareCopies(const Node* root);

// In a unit with field slots: the float64 read of NF or of `$k` with a
// slot; nothing otherwise.
std::optional<std::string> jitNFRead(const CodegenCtx& ctx);
std::optional<std::string> jitFieldRead(const CodegenCtx& ctx, const Node* field);

}  // namespace ombrix
