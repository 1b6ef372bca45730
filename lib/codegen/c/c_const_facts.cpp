// Facts "this variable holds this non-negative integer here", recorded while
// a statement list is emitted and undone at its end.
#include "codegen/c/c_stmt.hpp"
#include "codegen/c/cemit_state.hpp"

namespace ombrix {

// Records nothing until the expression lowering reads the facts: an empty
// table is always sound.
void noteConstFact(const Node*, const NodeList&, size_t, ConstFactLog&, const AnalysisResult&) {}

void restoreConstFacts(ConstFactLog& undo) {
  OrderedTable<int64_t>& facts = cemitState().knownConsts;
  for (size_t i = undo.size(); i-- > 0;) {
    const ConstFactUndo& u = undo[i];
    if (u.hadEntry)
      facts.put(u.name, u.previous);
    else
      facts.erase(u.name);
  }
  undo.clear();
}

}  // namespace ombrix
