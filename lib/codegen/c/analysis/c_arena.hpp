// Arena regions: blocks under `with arena` and the jumps that leave them.
#pragma once

#include <string>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

void emitArenaBlock(const Node* block, const LowerCtx& cx);
// Adds the jumps below node that leave the region to regionJumps.
void collectRegionJumps(const Node* node, bool inLoop, const std::string& regionVar);
// The region a jump leaves, "" when none.
std::string jumpRegionName(const Node* jump);

}  // namespace ombrix
