// Binary, unary and index expressions. Each fast-paths what the analyses
// typed (integer expressions, dense literal subscripts) and otherwise
// follows the AWK value model: float64 arithmetic, AWK comparisons, elements
// created by reading them.
#include "interp/exec/eval_ops.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "frontend/tree/ast_queries.hpp"
#include "interp/eval/arith_ops.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/operator_overloads.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/native_int.hpp"
#include "runtime/collections/operator_fallback.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

Str joinedSubscripts(Interp& in, const NodeList& subs) {
  // Subscript lists are short: their nodes go on the stack.
  Node* small[8];
  std::vector<Node*> big;
  Node** nodes = small;
  if (subs.size() > 8) {
    big.resize(subs.size());
    nodes = big.data();
  }
  for (size_t i = 0; i < subs.size(); ++i) nodes[i] = subs[i].get();
  return subscriptKey(in, int64_t(subs.size()), nodes);
}

void setNumValue(AwkValue& out, double x) {
  out.dropBox();
  out.strVal.clear();
  out.numVal = x;
  out.flags = flagNumValid | flagClassified;
}

void setIntValue(AwkValue& out, int64_t n) {
  if (intFitsDouble(n)) {
    setNumValue(out, double(n));
    return;
  }
  out.dropBox();
  out.strVal = int64ToStr(n);
  out.numVal = double(n);
  out.flags = flagStrValid | flagNumValid | flagClassified;
}

bool setWideLiteralValue(AwkValue& out, const Node* n) {
  std::string t = exactWideIntLiteral(n);
  if (t.empty()) return false;
  out.dropBox();
  out.numVal = std::strtod(t.c_str(), nullptr);
  out.strVal = Str(t);
  out.flags = flagStrValid | flagNumValid | flagClassified;
  return true;
}

bool setU64LiteralValue(AwkValue& out, const Node* n) {
  if (!n || n->kind() != nkNumber || !(n->numVal() >= 9007199254740992.0)) return false;
  const std::string& t = n->numText();
  uint64_t u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u, 10);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = u64Value(u);
  return true;
}

void setEmptyResult(AwkValue& out) {
  out.dropBox();
  out.strVal.clear();
  out.numVal = 0;
  out.flags = flagStrValid | flagNumValid | flagIsStr;
}

namespace {

[[noreturn]] void overloadOnly(BinOp op) {
  throw ValueError(op == boBitAnd ? "'&' is not defined for operand; it is overload-only"
                                  : "'|' is not defined for operand; it is overload-only");
}

// With operator implementations in the program the left operand is a value
// first, so that a struct can be dispatched to its implementation.
void evalOverloaded(Interp& in, Node* node, AwkValue& out) {
  BinOp op = node->binOp();
  AwkValue l;
  evalExpr(in, node->binL().get(), l);
  if (l.extKind == vekStruct) {
    out = evalStructBinary(in, node, l);
    return;
  }
  switch (op) {
    case boAdd:
    case boSub:
    case boMul:
    case boDiv:
    case boMod:
    case boPow: {
      double a = toNum(l);
      double b = evalNum(in, node->binR().get());
      setNumValue(out, arithOf(op, a, b));
      return;
    }
    case boAnd:
      setTruthValue(out, toAwkBool(l) && evalCond(in, node->binR().get()));
      return;
    case boOr:
      setTruthValue(out, toAwkBool(l) || evalCond(in, node->binR().get()));
      return;
    case boBitAnd:
    case boBitOr:
      overloadOnly(op);
    default:
      break;
  }
  AwkValue r;
  evalExpr(in, node->binR().get(), r);
  bool t = false;
  switch (op) {
    case boLt:
      t = operatorLess(l, r);
      break;
    case boLe:
      t = !operatorLess(r, l);
      break;
    case boGt:
      t = operatorLess(r, l);
      break;
    case boGe:
      t = !operatorLess(l, r);
      break;
    case boEq:
      t = operatorEqual(l, r);
      break;
    default:
      t = !operatorEqual(l, r);
      break;
  }
  setTruthValue(out, t);
}

// Integer arithmetic read as a value: a remainder by zero inside it, at
// this call depth, makes the whole value NaN, as float64 arithmetic would
// (the int64 steps carry 0 for it). Nested value contexts and calls keep
// their own record; the outer one is restored, merged, on every exit.
struct RemByZeroScope {
  Interp& in;
  const int64_t outer;
  explicit RemByZeroScope(Interp& i) noexcept : in(i), outer(i.remByZeroAt) { i.remByZeroAt = 0; }
  bool hit() const noexcept { return in.remByZeroAt == in.callDepth + 1; }
  ~RemByZeroScope() {
    if (outer != 0 && (in.remByZeroAt == 0 || outer < in.remByZeroAt)) in.remByZeroAt = outer;
  }
};

void setIntArithValue(Interp& in, Node* node, AwkValue& out) {
  RemByZeroScope scope(in);
  const int64_t r = evalInt(in, node);
  if (scope.hit())
    setNumValue(out, -std::numeric_limits<double>::quiet_NaN());
  else
    setIntValue(out, r);
}

}  // namespace

void evalExprBinary(Interp& in, Node* node, AwkValue& out) {
  BinOp op = node->binOp();
  if (op <= boMod && op != boDiv && !intTypeOfExpr(in, node).empty()) {
    if (op != boMod) {
      setIntArithValue(in, node, out);
      return;
    }
    RemByZeroScope scope(in);
    int64_t x = evalInt(in, node->binL().get());
    int64_t y = evalInt(in, node->binR().get());
    if (scope.hit())
      setNumValue(out, -std::numeric_limits<double>::quiet_NaN());
    else if (y == 0 || (x == INT64_MIN && y == -1))
      setNumValue(out, std::fmod(double(x), double(y)));
    else
      setIntValue(out, x % y);
    return;
  }
  if (in.hasOperatorImpls) {
    // Integer operands are never structs: they compare as they do where no
    // implementation exists.
    if (op >= boLt && op <= boNe) {
      if (bool truth; canCompareAsInt(in, node, truth)) {
        setTruthValue(out, truth);
        return;
      }
    }
    evalOverloaded(in, node, out);
    return;
  }
  switch (op) {
    case boAdd:
    case boSub:
    case boMul:
    case boDiv:
    case boMod:
    case boPow: {
      double a = evalNum(in, node->binL().get());
      double b = evalNum(in, node->binR().get());
      setNumValue(out, arithOf(op, a, b));
      return;
    }
    case boBitAnd:
    case boBitOr:
      overloadOnly(op);
    default:
      setTruthValue(out, evalCond(in, node));
      return;
  }
}

void evalUnary(Interp& in, Node* node, AwkValue& out) {
  UnOp op = node->unOp();
  Node* operand = node->unOperand().get();
  // An integer operand is never a struct: its sign stays exact, as it does
  // without operator implementations.
  if (in.hasOperatorImpls && op != uoPos && !(op == uoNeg && signKeepsInt(in, node))) {
    AwkValue v;
    evalExpr(in, operand, v);
    if (v.extKind == vekStruct &&
        callOperatorImpl(in, op == uoNot ? "__trait_dispatch_lnot" : "__trait_dispatch_neg", &v, 1,
                         out))
      return;
    if (op == uoNot)
      setTruthValue(out, !toAwkBool(v));
    else
      setNumValue(out, -toNum(v));
    return;
  }
  if (op == uoNot) {
    setTruthValue(out, evalCond(in, node));
    return;
  }
  if (signKeepsInt(in, node)) {
    setIntArithValue(in, node, out);
    return;
  }
  double a = evalNum(in, operand);
  setNumValue(out, op == uoNeg ? -a : a);
}

void evalIndex(Interp& in, Node* node, AwkValue& out) {
  const NodeList& subs = node->idxIndices();
  AwkValue base = readIndexBase(in, node);
  if (base.extKind == vekCollection) {
    readCollElem(in, node, base, out);
    return;
  }
  Cell* a = resolveArrayCell(in, node);
  if (a->kind == ckScalar) {
    AwkValue v = cellGetValue(*a);
    // One byte of a bytes value; further subscripts are ignored.
    if (isBytesValue(v)) {
      out = bytesGetIndex(v, subs.empty() ? 0.0 : evalNum(in, subs[0].get()));
      return;
    }
  }
  promoteToArray(*a);
  if (subs.size() == 1) {
    uint32_t idx;
    if (a->kind == ckArray && !gNoDenseIdxFastpath && literalDenseIndex(subs[0].get(), idx)) {
      out = denseElemSlot(*a->arr, idx);
      return;
    }
    AwkValue k;
    evalExpr(in, subs[0].get(), k);
    // An integer array's dense lanes are read by the number: no key text.
    if (a->kind == ckIntArray && isPureNumber(k) && denseNumIndex(k.numVal, idx)) {
      setNumValue(out, a->intArr->get(k.numVal));
      return;
    }
    Str key = toStrConvfmt(k, in.awkCONVFMT.view());
    out = readArrayElem(in, *a, k, key);
    return;
  }
  Str key = joinedSubscripts(in, subs);
  out = readArrayCellElem(in, *a, key);
}

}  // namespace ombrix
