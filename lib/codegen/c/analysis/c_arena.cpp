// Arena regions: a `with arena` block opens a region, registers the slots it
// owns, runs its statements and leaves the region; jumps that leave the
// block early are recorded so the dispatcher leaves the region first.
#include "codegen/c/analysis/c_arena.hpp"

#include "codegen/c/cemit_state.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// A jump already tied to a region keeps it: an outer arena block collects before its body is
// emitted, so a return inside two nested blocks carries the outer region's name.
bool recorded(const CEmitState& st, const Node* n) {
  for (const RegionJump& j : st.regionJumps)
    if (j.jump == n && !j.regionVar.empty()) return true;
  return false;
}

}  // namespace

void emitArenaBlock(const Node* block, const LowerCtx& cx) {
  CEmitState& st = cemitState();
  std::string r = "__awk_rg" + std::to_string(++st.regionCounter);
  // Must come before the body is emitted, so that each jump's region can be looked up when its
  // statement is lowered.
  collectRegionJumps(block, false, r);
  int before = *cx.nextLocalSlot;
  // The body is buffered because the ownership calls must precede it in the output, yet the slots
  // it takes are known only afterwards. If the counter goes from 3 to 5, slots 3 and 4 are
  // registered as the half-open range 3, 5.
  CLines body;
  LowerCtx inner = cx.into(body);
  inner.indent += "  ";
  emitBlockStmts(block, inner);
  int after = *cx.nextLocalSlot;
  cx.line("{ int " + r + " = ombrix_region_enter();");
  if (before < after)
    cx.line("  ombrix_region_own_l(" + r + ", " + std::to_string(before) + ", " +
            std::to_string(after) + ");");
  for (const std::string& name : block->blkArenaOwned()) {
    if (name.rfind("__ombrix_let_", 0) == 0) continue;
    if (const int* s = cx.localSlots.find(name)) {
      // Slots in that range are owned already; an outer local in slot 1 is registered alone, as 1,
      // 2.
      if (*s < before || *s >= after)
        cx.line("  ombrix_region_own_l(" + r + ", " + std::to_string(*s) + ", " +
                std::to_string(*s + 1) + ");");
    } else if (const int* g = cx.varSlots ? cx.varSlots->find(name) : nullptr) {
      cx.line("  ombrix_region_own_g(" + r + ", " + std::to_string(*g) + ");");
    }
  }
  for (std::string& l : body) cx.lines->push_back(std::move(l));
  cx.line("  ombrix_region_leave(" + r + "); }");
}

void collectRegionJumps(const Node* node, bool inLoop, const std::string& regionVar) {
  if (!node) return;
  CEmitState& st = cemitState();
  switch (node->kind()) {
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
      inLoop = true;
      break;
    case nkBreak:
    case nkContinue:
      // Within a loop nested in the block, these end only that loop and stay in the region.
      if (!inLoop && !recorded(st, node)) st.regionJumps.push_back({node, regionVar});
      break;
    case nkNext:
    case nkNextfile:
    case nkExit:
    case nkReturn:
      if (!recorded(st, node)) st.regionJumps.push_back({node, regionVar});
      break;
    // A return in a lambda leaves the lambda, not the block around it.
    case nkLambda:
      return;
    default:
      break;
  }
  forEachChild(node, [&](const Node* c) { collectRegionJumps(c, inLoop, regionVar); });
}

std::string jumpRegionName(const Node* jump) {
  for (const RegionJump& j : cemitState().regionJumps)
    if (j.jump == jump) return j.regionVar;
  return "";
}

}  // namespace ombrix
