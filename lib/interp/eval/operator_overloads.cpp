// Struct operands of two-operand expressions: one row per operator names the
// dispatch function and how its result is read; the fallbacks are float
// arithmetic, AWK ordering and value equality. `&` and `|` exist only as
// overloads.
#include "interp/eval/operator_overloads.hpp"

#include <cmath>
#include <string_view>

#include "interp/eval/eval_cond.hpp"
#include "interp/eval/eval_func.hpp"
#include "runtime/collections/value_equality.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// How a dispatch function's result becomes the expression's value.
enum ResultUse : uint8_t { ruValue, ruCmpLt, ruCmpLe, ruCmpGt, ruCmpGe, ruEq, ruNe };

struct OverloadRow {
  std::string_view fn;  // empty: the operator never dispatches
  ResultUse use;
};

// Indexed by BinOp.
constexpr OverloadRow kOverloadRows[] = {
    {"__trait_dispatch_add", ruValue},   // boAdd
    {"__trait_dispatch_sub", ruValue},   // boSub
    {"__trait_dispatch_mul", ruValue},   // boMul
    {"__trait_dispatch_div", ruValue},   // boDiv
    {"__trait_dispatch_mod", ruValue},   // boMod
    {"", ruValue},                       // boPow
    {"__trait_dispatch_cmp", ruCmpLt},   // boLt
    {"__trait_dispatch_cmp", ruCmpLe},   // boLe
    {"__trait_dispatch_cmp", ruCmpGt},   // boGt
    {"__trait_dispatch_cmp", ruCmpGe},   // boGe
    {"__trait_dispatch_eq", ruEq},       // boEq
    {"__trait_dispatch_eq", ruNe},       // boNe
    {"", ruValue},                       // boAnd
    {"", ruValue},                       // boOr
    {"__trait_dispatch_band", ruValue},  // boBitAnd
    {"__trait_dispatch_bor", ruValue},   // boBitOr
};
static_assert(sizeof(kOverloadRows) / sizeof(kOverloadRows[0]) == size_t(boBitOr) + 1,
              "one overload row per binary operator");

AwkValue truth(bool b) { return newAwkValueNum(b ? 1.0 : 0.0); }

// The cached number when there is one, else the number of a copy.
double numOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

AwkValue readResult(ResultUse use, const AwkValue& r) {
  if (use == ruValue) return r;
  double c = toNum(r);
  switch (use) {
    // NaN answers false for every ordering.
    case ruCmpLt:
      return truth(c < 0);
    case ruCmpLe:
      return truth(c <= 0);
    case ruCmpGt:
      return truth(c > 0);
    case ruCmpGe:
      return truth(c >= 0);
    case ruEq:
      return truth(c != 0);
    default:
      return truth(!(c != 0));
  }
}

AwkValue fallback(BinOp op, const AwkValue& l, const AwkValue& r) {
  switch (op) {
    case boAdd:
      return newAwkValueNum(toNum(l) + toNum(r));
    case boSub:
      return newAwkValueNum(toNum(l) - toNum(r));
    case boMul:
      return newAwkValueNum(toNum(l) * toNum(r));
    case boDiv:
      return newAwkValueNum(toNum(l) / toNum(r));
    case boMod:
      return newAwkValueNum(std::fmod(toNum(l), toNum(r)));
    case boLt:
      return truth(awkLess(l, r));
    case boLe:
      return truth(!awkLess(r, l));
    case boGt:
      return truth(awkLess(r, l));
    case boGe:
      return truth(!awkLess(l, r));
    case boEq:
      return truth(awkEqualValues(l, r));
    case boNe:
      return truth(!awkEqualValues(l, r));
    case boBitAnd:
      throw ValueError("'&' is not defined for operand; it is overload-only");
    default:
      throw ValueError("'|' is not defined for operand; it is overload-only");
  }
}

}  // namespace

AwkValue evalStructBinary(Interp& in, Node* node, const AwkValue& left) {
  BinOp op = node->binOp();
  Node* rightNode = node->binR().get();
  if (op == boOr) return truth(toAwkBool(left) || evalCond(in, rightNode));
  if (op == boAnd) return truth(toAwkBool(left) && evalCond(in, rightNode));
  AwkValue right;
  evalExpr(in, rightNode, right);
  if (op == boPow) return newAwkValueNum(std::pow(numOf(left), numOf(right)));
  const OverloadRow& row = kOverloadRows[op <= boBitOr ? op : boPow];
  AwkValue args[2] = {left, right};
  AwkValue result;
  if (callOperatorImpl(in, row.fn, args, 2, result)) return readResult(row.use, result);
  return fallback(op, args[0], args[1]);
}

}  // namespace ombrix
