// Inline hit paths of the variable lookups in cells.cpp (node facts, the
// global cell cache), for the evaluators' hottest loops; every miss goes to
// the out-of-line function, which fills the caches.
#pragma once

#include "frontend/tree/node.hpp"
#include "interp/eval/cells.hpp"
#include "interp/exec/interp.hpp"

namespace ombrix {

inline uint8_t varFactsFast(Interp& in, Node* var) {
  const unsigned shift = in.frames.empty() ? 0 : 4;
  uint8_t f = uint8_t((var->varFacts().load() >> shift) & 0xF);
  return f != 0 ? f : varFactsOutsideLets(in, var);
}

inline Cell* resolveVarCellFast(Interp& in, Node* var) {
  const int64_t s = var->varSlot();
  if (s < 0 && in.letScopes.empty()) {
    if (const GlobalCellCache* gc = in.globalCellCache.get()) {
      const GlobalCellCache::Entry& e =
          gc->entries[(reinterpret_cast<uintptr_t>(var) >> 4) & (GlobalCellCache::kSize - 1)];
      if (e.node.get() == var) return e.cell;
    }
  } else if (s > 0 && !in.frames.empty()) {
    // A parameter with its cell in place: the same hit as resolveVarCell's.
    const size_t row = size_t(in.frames.back().poolRow);
    if (row < in.cellPool.size()) {
      const std::vector<CellRef>& cells = in.cellPool[row];
      if (size_t(s) <= cells.size())
        if (Cell* c = cells[size_t(s - 1)].get()) return c;
    }
  }
  return resolveVarCell(in, var);
}

// The lane of integer parameter slot `slot` in the running call; nil when
// the running row has no such slot.
[[gnu::always_inline]] inline const int64_t* intParamLane(const Interp& in, int64_t slot) noexcept {
  if (in.frames.empty()) return nullptr;
  const size_t row = size_t(in.frames.back().poolRow);
  if (row >= in.intCellPool.size() || slot < 0 || size_t(slot) >= in.intCellPool[row].size())
    return nullptr;
  return &in.intCellPool[row][size_t(slot)];
}

// The number an integer parameter's slot holds in the running call, read
// as evalInt reads it; false when the row has no such slot.
inline bool intParamNum(Interp& in, Node* var, double& x) {
  const int64_t* p = intParamLane(in, var->varIntSlot());
  if (!p) return false;
  x = double(*p);
  return true;
}

}  // namespace ombrix
