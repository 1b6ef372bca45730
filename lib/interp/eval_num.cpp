// Numeric and integer evaluation: `evalNum` computes float64 arithmetic
// without building values for literals, variables, elements and operators;
// `evalInt` keeps int64 precision with trapped overflow for expressions the
// analyses proved integer. Left-nested operator chains are folded in loops.
#include "interp/eval_num.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/node.hpp"
#include "interp/assign.hpp"
#include "interp/builtin_fast.hpp"
#include "interp/cells.hpp"
#include "interp/eval_expr.hpp"
#include "interp/eval_func.hpp"
#include "interp/eval_ops.hpp"
#include "interp/eval_stack.hpp"
#include "interp/incdec.hpp"
#include "interp/interp.hpp"
#include "interp/native_int.hpp"
#include "interp/typed_calls.hpp"
#include "interp/static_tests.hpp"
#include "interp/var_reads.hpp"
#include "runtime/awk_array.hpp"
#include "runtime/awk_int_array.hpp"
#include "runtime/bytes.hpp"
#include "runtime/runtime_error.hpp"
#include "runtime/value_number.hpp"

namespace ombrix {

namespace {

// 2 to the 63rd, the first double above the int64 range. INT64_MAX itself has no exact double, so
// range tests compare against this value.
constexpr double kTwo63 = 9223372036854775808.0;

// Relies on the enum placing the arithmetic operators first, with boPow the last of them. A new
// operator inserted before boPow would count as arithmetic.
inline bool isArith(BinOp op) noexcept { return op <= boPow; }

// The arithmetic of applyBin on an operator already known to be arithmetic.
inline double arith(BinOp op, double l, double r) {
  switch (op) {
    case boAdd: return l + r;
    case boSub: return l - r;
    case boMul: return l * r;
    case boDiv: return l / r;
    // fmod takes the sign of the left operand, so -7 % 3 gives -1.
    case boMod: return std::fmod(l, r);
    case boPow: return std::pow(l, r);
    default: throw ValueError("applyBin: not arithmetic");
  }
}

// The cached number is used when it is valid, except for a regex value, which goes through toNum
// whatever its flags say.
double valueNum(const AwkValue& v) {
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNum(v);
}

double viaValue(Interp& in, Node* e) {
  AwkValue v;
  evalExpr(in, e, v);
  return valueNum(v);
}

// The whole text must be decimal digits that fit in uint64; a sign, a fraction or an empty string
// fails. Values from 2^63 up keep their bits and turn negative: 18446744073709551615 becomes -1.
bool parseUnsignedBits(const std::string& t, int64_t& out) noexcept {
  uint64_t u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u, 10);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = std::bit_cast<int64_t>(u);
  return true;
}

double builtinCallNum(Interp& in, Node* e) {
  const std::string& name = e->callName();
  // One-argument sqrt works on doubles directly and builds no value.
  if (name == "sqrt" && e->callArgs().size() == 1) return std::sqrt(evalNum(in, e->callArgs()[0].get()));
  AwkValue v;
  // The fast unary path reports whether it handled the call; only if it did not does the general
  // builtin call run.
  if (!callBuiltinFastUnary(in, e, v)) v = callBuiltin(in, e);
  return valueNum(v);
}

double userCallNum(Interp& in, Node* e) {
  // An integer result is widened to double here, so beyond 2^53 it may be rounded. evalInt reaches
  // callIntFunction without that step.
  if (callReturnsInt(e)) return double(callIntFunction(in, e));
  return callNumFunction(in, e);
}

// Unary minus with operator implementations: a struct operand goes to its
// negation overload, whose result is not negated again.
double negateWithImpls(Interp& in, Node* operand) {
  AwkValue v;
  evalExpr(in, operand, v);
  if (v.extKind == vekStruct) {
    AwkValue r;
    // If no overload is found, the struct falls through and its ordinary number is negated.
    if (callOperatorImpl(in, "__trait_dispatch_neg", &v, 1, r)) return valueNum(r);
  }
  return -valueNum(v);
}

int64_t intOfCellValue(const Cell& c) {
  if (c.isNativeInt) return c.nativeInt;
  AwkValue v;
  cellGetValueInto(c, v);
  // Text is parsed as an integer before falling back to double, which keeps digits a double would
  // lose: "9007199254740993" stays exact, where a double gives 9007199254740992.
  if ((v.flags & flagStrValid) && !v.strVal.empty()) {
    int64_t n;
    if (parseSignedI64(v.strVal.view(), n)) return n;
    if (parseUnsignedAsI64(v.strVal.view(), n)) return n;
  }
  return truncSatI64(cellGetNum(c));
}

// Sources are tried from the most exact to the most general: the integer parameter lane, a native
// integer cell, a special variable through its value, then the scalar cell. A variable with no
// cell counts as 0.
int64_t intOfVar(Interp& in, Node* e) {
  if (e->varIsIntParam() && !in.frames.empty()) {
    size_t row = size_t(in.frames.back().poolRow);
    int64_t slot = e->varIntSlot();
    // The row and slot are both checked against the pool; if either is out of range, the lookup
    // goes on to the cells below.
    if (row < in.intCellPool.size() && slot >= 0 && size_t(slot) < in.intCellPool[row].size())
      return in.intCellPool[row][size_t(slot)];
  }
  if (Cell* c = nativeIntCellOf(in, e)) return c->nativeInt;
  if (e->varIsBuiltinScalar()) return truncSatI64(viaValue(in, e));
  Cell* c = scalarCellOf(in, e);
  return c ? intOfCellValue(*c) : 0;
}

int64_t intOfIndex(Interp& in, Node* e) {
  const NodeList& idx = e->idxIndices();
  if (idx.size() == 1) {
    AwkValue base = readIndexBase(in, e);
    if (base.extKind == vekCollection) {
      // Collection elements read through the value path of the index.
      AwkValue v;
      evalIndex(in, e, v);
      return valueToInt(v);
    }
  }
  Cell* c = resolveArrayCell(in, e);
  if (!c) return truncSatI64(viaValue(in, e));
  // Bytes are tested before promoteToArray, in the same order as evalIndexNum uses.
  if (c->kind == ckScalar && c->scalarBox && isBytesValue(c->scalarBox->value)) {
    AwkValue bytes = c->scalarBox->value;
    return truncSatI64(toNum(bytesGetIndex(bytes, evalNum(in, idx.empty() ? nullptr : idx[0].get()))));
  }
  promoteToArray(*c);
  if (idx.size() == 1) {
    // The subscript has not been evaluated on this path, so handing the whole node to evalIndexNum
    // still runs its side effects once.
    if (c->kind == ckArray) return truncSatI64(evalIndexNum(in, e));
    if (c->kind == ckIntArray && c->intArr) {
      AwkIntArray& ia = *c->intArr;
      AwkValue key;
      evalExpr(in, idx[0].get(), key);
      uint32_t d;
      // The dense lanes hold exact int64 values: no float round trip.
      if (key.extKind == vekScalar && (key.flags & (flagNumValid | flagStrValid)) == flagNumValid &&
          denseNumIndex(key.numVal, d) && int64_t(d) < ia.denseLen())
        return ia.denseAt(d);
      // The key is already evaluated, so a number outside the dense part is looked up by its text
      // rather than by evaluating the node again.
      Str ks = valueToStrFmt(key, in.awkCONVFMT.view());
      return truncSatI64(ia.get(ks.view()));
    }
    AwkValue key;
    evalExpr(in, idx[0].get(), key);
    Str ks = valueToStrFmt(key, in.awkCONVFMT.view());
    return truncSatI64(toNum(readArrayElem(in, *c, key, ks)));
  }
  std::vector<Node*> raw;
  raw.reserve(idx.size());
  for (const NodeRef& r : idx) raw.push_back(r.get());
  Str key = subscriptKey(in, int64_t(raw.size()), raw.data());
  return truncSatI64(toNum(readArrayCellElem(in, *c, key)));
}

// A literal is accepted by its digits alone, without asking the integer analysis.
bool intLiteralOrExpr(Interp& in, Node* n) {
  int64_t v;
  return parseIntLiteral(n, v) || isIntExpr(in, n);
}

int64_t intOfIntCall(Interp& in, Node* e) {
  // Dividing as int64 avoids rounding the operands: int(9007199254740993 / 1) stays exact, while
  // doubles would give 9007199254740992. C++ division truncates toward zero as int() does, so
  // int(-7 / 2) is -3.
  if (Node* d = matchIntOfDiv(e)) {
    Node* a = d->binL().get();
    Node* b = d->binR().get();
    if (intLiteralOrExpr(in, a) && intLiteralOrExpr(in, b)) {
      int64_t x = evalInt(in, a);
      int64_t y = evalInt(in, b);
      // A zero divisor and INT64_MIN / -1 are undefined in int64 division, so those two cases are
      // worked out in doubles and converted with truncSatI64.
      if (y != 0 && !(x == INT64_MIN && y == -1)) return x / y;
      return truncSatI64(double(x) / double(y));
    }
  }
  Node* arg = e->callArgs()[0].get();
  if (isIntExpr(in, arg)) return evalInt(in, arg);
  // The argument is still unevaluated here, so evaluating the whole call runs it only once.
  return truncSatI64(evalNum(in, e));
}

int64_t intOfCall(Interp& in, Node* e) {
  if (!e->callIsBuiltin()) {
    if (callReturnsInt(e)) return callIntFunction(in, e);
    return truncSatI64(evalNum(in, e));
  }
  size_t argc = e->callArgs().size();
  const std::string& name = e->callName();
  // With integer inference off, int() skips the exact path and goes through evalNum like other
  // builtins.
  if (name == "int" && argc == 1 && intInferEnabled()) return intOfIntCall(in, e);
  // When the collection has an integer element type, the result is taken from the value by
  // valueToInt instead of passing through evalNum's double.
  if (argc == 2 && (name == "get_path" || name == "GetPath") &&
      !varCollElemIntType(in, e->callArgs()[0].get()).empty()) {
    AwkValue v;
    evalExpr(in, e, v);
    return valueToInt(v);
  }
  return truncSatI64(evalNum(in, e));
}

// The overflow message names the source file by its base name.
std::string_view fileBaseName(const Node* n) noexcept {
  // The result borrows from the node's file name: "src/a.x" gives "a.x", and a name with no slash
  // is returned whole.
  std::string_view f = nodeFile(n);
  size_t slash = f.rfind('/');
  return slash == std::string_view::npos ? f : f.substr(slash + 1);
}

int64_t intOfUnary(Interp& in, Node* e) {
  Node* op = e->unOperand().get();
  switch (e->unOp()) {
    case uoNot:
      return evalCond(in, op) ? 0 : 1;
    case uoPos: {
      int64_t v;
      if (op && op->kind() == nkNumber && !op->numText().empty() && parseUnsignedBits(op->numText(), v))
        return v;
      if (isIntExpr(in, op)) return evalInt(in, op);
      return truncSatI64(evalNum(in, op));
    }
    case uoNeg: {
      int64_t u;
      // Negating in uint64 wraps without signed overflow. For -9223372036854775808 the digits
      // parse as 2^63, and 0 - 2^63 has the bits of INT64_MIN.
      if (op && op->kind() == nkNumber && !op->numText().empty() && parseUnsignedBits(op->numText(), u))
        return int64_t(0 - uint64_t(u));
      // Subtracting from 0 with a check catches the negation of INT64_MIN, which has no int64
      // result; the file and line are for the error message.
      if (isIntExpr(in, op)) return checkedSub(0, evalInt(in, op), fileBaseName(e), e->line);
      double f = evalNum(in, op);
      if (std::isnan(f)) return 0;
      // The limits are tested on f before the sign flips, so a very negative f gives INT64_MAX and
      // a very large one INT64_MIN. Without them the cast could be out of range, which is
      // undefined.
      if (f <= -kTwo63) return INT64_MAX;
      if (f >= kTwo63) return INT64_MIN;
      return int64_t(-f);
    }
  }
  return 0;
}

}  // namespace

double applyBin(BinOp op, double l, double r) {
  if (!isArith(op)) throw ValueError("applyBin: not arithmetic");
  return arith(op, l, r);
}

// The digits come first because numVal may be rounded. Text such as "1e3" is not all digits, fails
// both parses, and becomes 1000 from numVal.
int64_t literalIntValue(const Node* n) {
  const std::string& t = n->numText();
  if (!t.empty()) {
    int64_t v;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return v;
    if (parseUnsignedBits(t, v)) return v;
  }
  return truncSatI64(n->numVal());
}

// The flag toggles with each folded minus, so two of them cancel, and the sign is applied once to
// the final number.
double evalNum(Interp& in, Node* e) {
  bool negate = false;
  // Unary plus is transparent and unary minus a sign flip: both loop here.
  for (;;) {
    if (!e) return negate ? -0.0 : 0.0;
    // Checked on each turn, so a substituted call is also found beneath unary signs. It must
    // precede the dispatch on kind, which would run the call again.
    if (in.stacklessCallActive && e == in.stacklessCallNode) {
      double x = valueNum(in.stacklessCallValue);
      return negate ? -x : x;
    }
    if (e->kind() != nkUnary) break;
    UnOp op = e->unOp();
    if (op == uoPos) {
      e = e->unOperand().get();
      continue;
    }
    if (op == uoNeg) {
      // A minus may belong to a struct overload once operator implementations exist, so it cannot
      // be folded into the flag.
      if (in.hasOperatorImpls) {
        double x = negateWithImpls(in, e->unOperand().get());
        return negate ? -x : x;
      }
      negate = !negate;
      e = e->unOperand().get();
      continue;
    }
    break;
  }
  double x;
  switch (e->kind()) {
    case nkNumber:
      x = e->numVal();
      break;
    case nkVar:
      if (e->varIsBuiltinScalar()) {
        x = viaValue(in, e);
      } else {
        Cell* c = scalarCellOf(in, e);
        x = c ? cellGetNum(*c) : 0.0;
      }
      break;
    case nkIndex:
      x = evalIndexNum(in, e);
      break;
    case nkBinary: {
      if (!isArith(e->binOp())) {
        x = viaValue(in, e);
        break;
      }
      if (in.hasOperatorImpls) {
        // The operator evaluator dispatches a struct left operand to its
        // overload; other operands come out as plain arithmetic.
        x = viaValue(in, e);
        break;
      }
      // Fold a left-nested arithmetic chain without recursing down it.
      SmallStack<Node*> spine;
      Node* left = e;
      // The walk stops at the substituted call node so that evalNum below returns its held value
      // instead of unfolding it.
      while (left && left->kind() == nkBinary && isArith(left->binOp()) &&
             !(in.stacklessCallActive && left == in.stacklessCallNode)) {
        spine.push(left);
        left = left->binL().get();
      }
      // The leftmost operand comes first, then operators are popped innermost first. For 10 - 4 -
      // 3 the stack holds the outer minus below the inner one, so x goes 10, 6, 3. A long chain
      // thus uses no recursion for its depth.
      x = evalNum(in, left);
      while (!spine.empty()) {
        Node* b = spine.pop();
        double r = evalNum(in, b->binR().get());
        x = arith(b->binOp(), x, r);
      }
      break;
    }
    case nkCall:
      x = e->callIsBuiltin() ? builtinCallNum(in, e) : userCallNum(in, e);
      break;
    default:
      x = viaValue(in, e);
      break;
  }
  return negate ? -x : x;
}

int64_t evalInt(Interp& in, Node* e) {
  for (;;) {
    if (!e) return 0;
    // As in evalNum, the held value replaces the call, here truncated to int64.
    if (in.stacklessCallActive && e == in.stacklessCallNode)
      return truncSatI64(valueNum(in.stacklessCallValue));
    switch (e->kind()) {
      case nkNumber:
        return literalIntValue(e);
      case nkVar:
        return intOfVar(in, e);
      case nkIndex:
        return intOfIndex(in, e);
      case nkBinary:
        switch (e->binOp()) {
          case boAdd:
          case boSub:
          case boMul:
          case boMod: {
            // Separate statements fix the order, left before right, which matters when the
            // operands have side effects.
            int64_t l = evalInt(in, e->binL().get());
            int64_t r = evalInt(in, e->binR().get());
            return intBinaryOp(in, e, l, r, false);
          }
          case boDiv: {
            double r = evalNum(in, e->binR().get());
            double l = evalNum(in, e->binL().get());
            // Plain division is done in doubles and then truncated: 7 / 2 is 3.5 and gives 3.
            // Operands beyond 2^53 may be rounded, unlike in the int(a / b) path of intOfIntCall.
            return truncSatI64(l / r);
          }
          case boPow: {
            double l = evalNum(in, e->binL().get());
            double r = evalNum(in, e->binR().get());
            return truncSatI64(std::pow(l, r));
          }
          case boBitAnd:
          case boBitOr:
            return truncSatI64(viaValue(in, e));
          default:
            // The remaining binary operators, comparisons among them, yield their truth value as 1
            // or 0.
            return evalCond(in, e) ? 1 : 0;
        }
      case nkUnary:
        return intOfUnary(in, e);
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        return evalIntIncrDecr(in, e);
      case nkAssign:
        return evalIntAssign(in, e);
      case nkTernary:
        // Only the chosen branch is evaluated, and looping instead of recursing keeps nested
        // ternaries from deepening the stack.
        e = evalCond(in, e->ternCond().get()) ? e->ternThen().get() : e->ternElse().get();
        continue;
      case nkCall:
        return intOfCall(in, e);
      case nkCoerce:
        // The node's target type and overflow mode go along with the inner expression, so the
        // conversion happens under the coercion's own rules.
        return evalIntTyped(in, e->coerceExpr().get(), e->coerceTargetType(), e->overflowMode);
      default:
        return truncSatI64(viaValue(in, e));
    }
  }
}

}  // namespace ombrix
