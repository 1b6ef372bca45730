// Inline hit paths of the variable lookups in cells.cpp (node facts, the
// global cell cache), for the evaluators' hottest loops; every miss goes to
// the out-of-line function, which fills the caches.
#pragma once

#include "frontend/node.hpp"
#include "interp/cells.hpp"
#include "interp/interp.hpp"

namespace ombrix {

inline uint8_t varFactsFast(Interp& in, Node* var) {
  const unsigned shift = in.frames.empty() ? 0 : 4;
  uint8_t f = uint8_t((var->varFacts().load() >> shift) & 0xF);
  return f != 0 ? f : varFactsOutsideLets(in, var);
}

inline Cell* resolveVarCellFast(Interp& in, Node* var) {
  if (var->varSlot() < 0 && in.letScopes.empty()) {
    if (const GlobalCellCache* gc = in.globalCellCache.get()) {
      const GlobalCellCache::Entry& e =
          gc->entries[(reinterpret_cast<uintptr_t>(var) >> 4) & (GlobalCellCache::kSize - 1)];
      if (e.node.get() == var) return e.cell;
    }
  }
  return resolveVarCell(in, var);
}

}  // namespace ombrix
