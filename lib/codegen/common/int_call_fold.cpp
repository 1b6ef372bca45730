#include "codegen/common/int_call_fold.hpp"

#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

// Every step as the interpreter's integer evaluation takes it: a step past
// the range traps (wraps under the overflow pragma), a remainder by zero
// is 0. False where the interpreter does not take the tree as an integer.
bool foldSteps(const Node* e, IntCallFold& f, int depth) {
  if (!e || depth > 200) return false;
  int64_t v = 0;
  switch (e->kind()) {
    case nkNumber:
      if (!parseIntLiteral(e, v)) return false;
      f.value = v;
      return true;
    case nkUnary: {
      const Node* x = e->unOperand().get();
      if (e->unOp() != uoNeg && e->unOp() != uoPos) return false;
      // -0 is the negative zero, which no integer holds.
      if (e->unOp() == uoNeg && x && x->kind() == nkNumber && x->numVal() == 0) return false;
      if (!foldSteps(x, f, depth + 1)) return false;
      if (e->unOp() == uoNeg) {
        int64_t r = 0;
        if (__builtin_sub_overflow(int64_t(0), f.value, &r) && !f.overflowAt) f.overflowAt = e;
        f.value = r;
      }
      return true;
    }
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return false;
      IntCallFold r;
      if (!foldSteps(e->binL().get(), f, depth + 1) || !foldSteps(e->binR().get(), r, depth + 1))
        return false;
      if (!f.overflowAt) f.overflowAt = r.overflowAt;
      const int64_t a = f.value, b = r.value;
      bool over = false;
      switch (op) {
        case boAdd:
          over = __builtin_add_overflow(a, b, &f.value);
          break;
        case boSub:
          over = __builtin_sub_overflow(a, b, &f.value);
          break;
        case boMul:
          over = __builtin_mul_overflow(a, b, &f.value);
          break;
        default:
          f.value = b == 0 || (a == INT64_MIN && b == -1) ? 0 : a % b;
          break;
      }
      if (over && e->overflowMode != omWrap && !f.overflowAt) f.overflowAt = e;
      return true;
    }
    case nkCall: {
      const Node* d = intCallOperand(e);
      if (!d) return false;
      if (d->kind() != nkBinary || d->binOp() != boDiv) return foldSteps(d, f, depth + 1);
      if (!isExactIntDivisor(d->binR().get())) return false;
      IntCallFold r;
      if (!foldSteps(d->binL().get(), f, depth + 1) || !foldSteps(d->binR().get(), r, depth + 1))
        return false;
      if (!f.overflowAt) f.overflowAt = r.overflowAt;
      // The divisor is at least 2 or at most -2 here, or 1.
      if (!f.overflowAt) f.value /= r.value;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool foldIntOfLiterals(const Node* call, IntCallFold& out) {
  const Node* d = intCallOperand(call);
  if (!d) return false;
  IntCallFold f;
  if (d->kind() == nkBinary && d->binOp() == boDiv && !isExactIntDivisor(d->binR().get())) {
    // A divisor no literal tree gives is tested when it runs: by 0 or -1,
    // or to a zero quotient, the double quotient.
    const Node* b = d->binR().get();
    if (isIntLiteralTree(b)) return false;
    IntCallFold r;
    if (!foldSteps(d->binL().get(), f, 0) || !foldSteps(b, r, 0)) return false;
    if (!f.overflowAt) f.overflowAt = r.overflowAt;
    if (!f.overflowAt) {
      if (r.value == 0 || r.value == -1 || f.value / r.value == 0) return false;
      f.value /= r.value;
    }
  } else if (!foldSteps(call, f, 0) || (!f.overflowAt && f.value == 0)) {
    return false;
  }
  out = f;
  return true;
}

}  // namespace ombrix
