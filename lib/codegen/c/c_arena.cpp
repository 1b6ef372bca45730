// Arena regions.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_arena.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

void emitArenaBlock(const Node*, const LowerCtx&) {
  throw CEmitUnsupported("unsupported statement in --emit-c: with arena");
}

void collectRegionJumps(const Node*, bool, const std::string&) {}

std::string jumpRegionName(const Node*) { return ""; }

}  // namespace ombrix
