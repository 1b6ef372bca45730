// The small types every C emitter routine shares: slot maps, the function
// table and the output line list.
#pragma once

#include <string>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Name to slot, walked in registration order (slots are 0, 1, 2 ... in that
// order and never renumbered).
using SlotMap = OrderedTable<int>;
// Function name to its nkFunctionDef node.
using FuncDefMap = OrderedTable<NodeRef>;
// C lines without terminators; emitters only append.
using CLines = std::vector<std::string>;

}  // namespace ombrix
