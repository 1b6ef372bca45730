// The expression kinds the main expression switch hands on: range and `?`
// values, and the refusal of every kind that only exists before the front
// end has expanded or lowered it.
#include "codegen/ts/ts_emitter.hpp"

namespace ombrix {

TsExpr TsEmitter::emitTsExprMore(const Node* n) {
  switch (n->kind()) {
    case nkRange: {
      // The bounds are numbers: integer arithmetic there is in doubles.
      DoubleCtxScope ctx(doubleCtx, 1);
      std::string lo = tsToNum(emitTsExpr(n->rangeLo().get()));
      std::string hi = tsToNum(emitTsExpr(n->rangeHi().get()));
      return {"rt_range(" + lo + ", " + hi + ", " + (n->rangeHalfOpen() ? "true" : "false") + ")",
              tyVal};
    }
    case nkTry:
      return {"rt_try(" + tsToVal(emitTsExpr(n->tryExpr().get())) + ")", tyVal};
    default:
      tsErr(std::string(nodeKindName(n->kind())) +
                " must be folded/lowered before TypeScript emission",
            n);
  }
}

}  // namespace ombrix
