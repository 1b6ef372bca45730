// The frame and register split of a unit that may yield: a backward
// liveness pass over its statements puts every local live across a
// suspension point into the coroutine frame; the others stay registers.
#pragma once

#include "frontend/analysis/yield_analysis.hpp"

namespace ombrix {

struct FrameSplit {
  StrList frame;  // in locals order
  StrList regs;
};

// Fills unit.locals and unit.localIndex: parameters, then let/local
// declarations in walk order, each name once. Statics are not locals.
void collectLocals(YieldUnit& unit);

// Needs mayYield solved. A unit that cannot yield keeps every local in regs.
FrameSplit frameSplit(const YieldCtx& ctx, const YieldUnit& unit);

}  // namespace ombrix
