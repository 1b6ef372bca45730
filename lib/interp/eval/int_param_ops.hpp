// An integer parameter's lane in the running call read in place, and the
// two shapes recursion repeats on every call: `n - 1` given to an integer
// parameter and `n < 2`, each computed in int64 without the typing routes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "frontend/tree/node.hpp"
#include "interp/eval/int_facts.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/exec/interp.hpp"

namespace ombrix {

// Decides, once per node and interpreter, whether the binary node e is an
// integer parameter beside a small integer literal (intfacts::kParamLit);
// for arithmetic, also that its type needs no narrowing. Undecided while
// the node's integer type is not yet known.
bool decideIntParamLiteral(Interp& in, Node* e);

// The shape fact of the binary node e, decided on first use.
[[gnu::always_inline]] inline bool isIntParamLiteral(Interp& in, Node* e) {
  const uint64_t w = intfacts::factsOf(e, in.bindStamp);
  if (w & intfacts::kParamLitKnown) return (w & intfacts::kParamLit) != 0;
  return decideIntParamLiteral(in, e);
}

// The operands of a node with the shape: the payloads read directly, since
// the fact has settled their kinds.
struct IntParamLiteral {
  int64_t slot;
  int64_t k;
};
[[gnu::always_inline]] inline IntParamLiteral intParamLiteralOf(const Node* e) noexcept {
  const auto* b = static_cast<const BinaryFields*>(e->rawPayload());
  const auto* v = static_cast<const VarFields*>(b->binL.get()->rawPayload());
  const auto* n = static_cast<const NumberFields*>(b->binR.get()->rawPayload());
  return {v->varIntSlot.load(), int64_t(n->numVal)};
}

// evalInt of `p + k` or `p - k` (p an integer parameter, k a small integer
// literal, a type that needs no narrowing): true with the sum in `out`.
// False, with nothing evaluated, for any other node and on overflow, which
// the general route then raises or wraps as the node says.
[[gnu::always_inline]] inline bool intParamStep(Interp& in, Node* e, int64_t& out) {
  if (e->kind() != nkBinary || !isIntParamLiteral(in, e)) return false;
  const BinOp op = static_cast<const BinaryFields*>(e->rawPayload())->binOp;
  if (op != boAdd && op != boSub) return false;
  const IntParamLiteral s = intParamLiteralOf(e);
  const int64_t* p = intParamLane(in, s.slot);
  if (!p) return false;
  return !(op == boAdd ? __builtin_add_overflow(*p, s.k, &out)
                       : __builtin_sub_overflow(*p, s.k, &out));
}

// A comparison of an integer parameter with a small integer literal, as
// the number routes would decide it (both sides are exact integers): true
// with the answer in `truth`; false, with nothing evaluated, otherwise. Let
// scopes and compile-time runs resolve names their own way.
[[gnu::always_inline]] inline bool compareIntParamLiteral(Interp& in, Node* e, bool& truth) {
  if (!isIntParamLiteral(in, e) || in.comptimeMode || !in.letScopes.empty()) return false;
  const IntParamLiteral s = intParamLiteralOf(e);
  const int64_t* p = intParamLane(in, s.slot);
  if (!p) return false;
  const int64_t a = *p;
  switch (static_cast<const BinaryFields*>(e->rawPayload())->binOp) {
    case boLt:
      truth = a < s.k;
      return true;
    case boLe:
      truth = a <= s.k;
      return true;
    case boGt:
      truth = a > s.k;
      return true;
    case boGe:
      truth = a >= s.k;
      return true;
    case boEq:
      truth = a == s.k;
      return true;
    case boNe:
      truth = a != s.k;
      return true;
    default:
      return false;
  }
}

// Decides, once per node and interpreter, intfacts::kVarLit of the binary
// node e.
bool decideVarLiteral(Interp& in, Node* e);

// evalNumArith of `v + k` or `v - k` (kVarLit) where v's cell holds a plain
// double, as an argument of the next call usually is: true with the sum in
// `x`; false, with nothing evaluated, for anything else.
[[gnu::always_inline]] inline bool plainVarStep(Interp& in, Node* e, double& x) {
  if (e->kind() != nkBinary) return false;
  const uint64_t w = intfacts::factsOf(e, in.bindStamp);
  if (!(w & intfacts::kVarLitKnown) ? !decideVarLiteral(in, e) : !(w & intfacts::kVarLit))
    return false;
  if (in.comptimeMode || !in.letScopes.empty() || in.hasOperatorImpls) return false;
  const auto* b = static_cast<const BinaryFields*>(e->rawPayload());
  Node* v = b->binL.get();
  if (varFactsFast(in, v) & kVfNotPlainBoxed) return false;
  const Cell* c = resolveVarCellFast(in, v);
  if (!c || c->kind != ckScalar || c->scalarBox || c->isNativeInt || c->isNativeFloat ||
      c->isNativeStr || !wordIsDouble(c->word))
    return false;
  const double a = std::bit_cast<double>(c->word);
  const double k = static_cast<const NumberFields*>(b->binR.get()->rawPayload())->numVal;
  x = b->binOp == boAdd ? a + k : a - k;
  return true;
}

}  // namespace ombrix
