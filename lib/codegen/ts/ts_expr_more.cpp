// The expression kinds the main expression switch hands on: range and `?`
// values, and the refusal of every kind that only exists before the front
// end has expanded or lowered it; the comparison of integer operands that
// hold a remainder.

#include "codegen/ts/ts_emitter.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

namespace {

// Digits that fit an int64: the literal such a comparison reads exactly.
bool isStepLiteral(const Node* e) {
  const std::string& t = e->numText();
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return false;
  std::string d = intDigits(t);
  return d.size() < 19 || (d.size() == 19 && d <= "9223372036854775807");
}

}  // namespace

// Integer arithmetic over declared integers, int64 literals and declared
// integer results, with + - * % and signs: as a value a remainder by zero
// there is NaN, but the interpreter compares two such operands by their
// int64 steps, in which that remainder is 0.
bool TsEmitter::remIntTree(const Node* e, RemTreeFacts& facts, int depth) const {
  if (!e || depth > 64) return false;
  switch (e->kind()) {
    case nkNumber:
      return isStepLiteral(e);
    case nkVar:
      return !e->varIsFuncRef() && !intTypeOf(e).empty() &&
             (isLocal(e->varName()) || !unsetInts.count(e->varName()));
    case nkUnary: {
      const Node* x = e->unOperand().get();
      // -0 is the negative zero no integer holds.
      if (e->unOp() == uoNeg && x && x->kind() == nkNumber && x->numVal() == 0) return false;
      return (e->unOp() == uoNeg || e->unOp() == uoPos) && remIntTree(x, facts, depth + 1);
    }
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return false;
      if (op == boMod) facts.remainder = true;
      return remIntTree(e->binL().get(), facts, depth + 1) &&
             remIntTree(e->binR().get(), facts, depth + 1);
    }
    case nkCall:
      return !e->callIsBuiltin() && !callIntType(e).empty();
    default:
      return false;
  }
}

// Such a tree as the bigint of its int64 steps.
std::string TsEmitter::remIntSteps(const Node* e) {
  switch (e->kind()) {
    case nkNumber:
      return bigintLiteral(e->numText());
    case nkUnary: {
      std::string x = remIntSteps(e->unOperand().get());
      if (e->unOp() == uoPos) return x;
      return e->overflowMode == omWrap ? "BigInt.asIntN(64, -" + x + ")"
                                       : "rt_i64_neg(" + x + ", " + tsQuote(whereOf(e)) + ")";
    }
    case nkBinary: {
      std::string a = remIntSteps(e->binL().get());
      std::string b = remIntSteps(e->binR().get());
      if (e->binOp() == boMod) return "rt_i64_rem_step(" + a + ", " + b + ")";
      BinOp op = e->binOp();
      std::string x = i64Op(op == boAdd ? '+' : op == boSub ? '-' : '*', a, b, e);
      // Arithmetic in a narrow declared type keeps to its range.
      if (const NarrowRange* w = narrowRange(intTypeOf(e)))
        return "BigInt(" + toWidth("Number(" + x + ")", *w, e) + ")";
      return x;
    }
    default: {
      TsExpr v = emitTsExpr(e);
      return v.ty == tyBig ? v.text : "rt_i64_sat(" + tsToVal(v) + ")";
    }
  }
}

// The interpreter compares integer operands by their steps only in a
// program that declares an integer let or global, or in a function with a
// declared integer parameter; then a tree of literals alone is one too.
bool TsEmitter::intStepCompareInPlay() const {
  if (!analysis.nativeIntLets.empty() || !analysis.nativeIntGlobals.empty()) return true;
  if (!curFn) return false;
  const std::set<int64_t>* params = analysis.intParams.find(curFn->fnName());
  return params && !params->empty();
}

// The comparison of two such operands, one of them holding a remainder;
// none where the interpreter compares the values.
std::optional<TsExpr> TsEmitter::remIntCompare(const Node* n) {
  BinOp op = n->binOp();
  if (op != boLt && op != boLe && op != boGt && op != boGe && op != boEq && op != boNe)
    return std::nullopt;
  const Node* l = n->binL().get();
  const Node* r = n->binR().get();
  // An operator implementation only ever takes a struct.
  if (intInferOff() || !l || !r || (l->kind() == nkNumber && r->kind() == nkNumber))
    return std::nullopt;
  RemTreeFacts facts;
  if (!remIntTree(l, facts, 0) || !remIntTree(r, facts, 0) || !facts.remainder ||
      !intStepCompareInPlay())
    return std::nullopt;
  std::string a = remIntSteps(l);
  std::string b = remIntSteps(r);
  const char* sym = op == boLt   ? "<"
                    : op == boLe ? "<="
                    : op == boGt ? ">"
                    : op == boGe ? ">="
                    : op == boEq ? "==="
                                 : "!==";
  // As in binaryOp: after a "<", nothing tsc could read as type arguments.
  if (op == boLt && !b.empty() && b[0] == '(') b = "0n + " + b;
  return TsExpr{"(" + a + " " + sym + " " + b + ")", tyBool};
}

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
