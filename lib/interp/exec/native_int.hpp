// Native 64-bit integer evaluation: checked arithmetic with the overflow
// error, narrowing to declared widths, the declared integer type of an
// expression, and integer-context assignment and increment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/tree/int_type_names.hpp"
#include "interp/eval/int_facts.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/value/int_fit.hpp"

namespace ombrix {

[[noreturn]] void raiseIntOverflow(std::string_view file, int64_t line);
int64_t checkedAdd(int64_t a, int64_t b, std::string_view file, int64_t line);
int64_t checkedSub(int64_t a, int64_t b, std::string_view file, int64_t line);
int64_t checkedMul(int64_t a, int64_t b, std::string_view file, int64_t line);
// The assignment's operator on m and v in int64; false on overflow and for
// the operators the general update computes.
inline bool plainIntOp(AssignOp op, int64_t m, int64_t v, int64_t& r) noexcept {
  switch (op) {
    case aoAssign:
      r = v;
      return true;
    case aoAdd:
      return !__builtin_add_overflow(m, v, &r);
    case aoSub:
      return !__builtin_sub_overflow(m, v, &r);
    case aoMul:
      return !__builtin_mul_overflow(m, v, &r);
    default:
      return false;
  }
}

// The node's file by its base name, as the overflow messages name it;
// "source" when the node has no file of its own.
inline std::string_view nodeFile(const Node* n) noexcept {
  if (!n || n->srcFile.empty()) return "source";
  std::string_view f = n->srcFile;
  size_t slash = f.rfind('/');
  return slash == std::string_view::npos ? f : f.substr(slash + 1);
}

int64_t fitIntTypeChecked(int64_t v, std::string_view t, bool wrap, std::string_view file,
                          int64_t line);
int64_t narrowIntResultSlow(int64_t v, std::string_view t, uint8_t wrap, const Node* node);
inline int64_t narrowIntResult(int64_t v, std::string_view t, uint8_t wrap, const Node* node) {
  return isNarrowIntType(t) ? narrowIntResultSlow(v, t, wrap, node) : v;
}
int64_t floatToIntTypedSlow(std::string_view t, bool wrap, std::string_view file, int64_t line,
                            double x);
// A number converted to the integer type t: truncated, "integer overflow"
// (or wrapped) out of range. Inline for i64 and int within range.
inline int64_t floatToIntTyped(std::string_view t, bool wrap, std::string_view file, int64_t line,
                               double x) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (x >= -kTwo63 && x < kTwo63 && isFullWideName(t)) return int64_t(x);
  return floatToIntTypedSlow(t, wrap, file, line, x);
}
int64_t saturateToInt(double x) noexcept;
std::string_view intTypeOfExpr(Interp& in, Node* node);
// Whether any binary node can take an integer type in this run at all
// (binaryTypesApply's tests, none of them per node): false lets arithmetic
// skip the per-node test.
inline bool intArithTypesMayApply(const Interp& in) noexcept {
  return in.dialect == dlDorrik || !in.intParams.empty() ||
         (!in.inferredIntsOnly && (!in.nativeIntLets.empty() || !in.nativeIntGlobals.empty()));
}
// Arithmetic (+ - * %) the integer rules type, such as dorrik's literals:
// exact, with the overflow error, on the body route and never in doubles.
inline bool isIntTypedArith(Interp& in, Node* e) {
  return e->kind() == nkBinary && e->binOp() <= boMod && e->binOp() != boDiv &&
         !intTypeOfExpr(in, e).empty();
}
// A sign (the unary node) keeps the exact integer of what it is over when
// that is an integer expression or typed by the integer rules (dorrik's
// literal arithmetic, a ?: between such arms): -(c ? a : b) negates as
// 0 - (c ? a : b) does.
inline bool signKeepsInt(Interp& in, Node* sign) {
  return isIntExpr(in, sign) || !intTypeOfExpr(in, sign->unOperand().get()).empty();
}
inline bool frameHasIntParams(const Interp& in) {
  return !in.frames.empty() && in.frames.back().fn && in.frames.back().fn->fnHasIntParams();
}
// The node's facts `f` (intfacts::factsOf) say it is arithmetic that no
// integer rule types in the running frame: evalIntTyped computes it as a
// number (evalNumArith) and converts that.
inline bool computedAsNumber(const Interp& in, const Node* node, uint64_t f) {
  using namespace intfacts;
  if ((f & (kIntExprKnown | kIntExpr | kTypeKnown | kTypeMask)) != (kIntExprKnown | kTypeKnown))
    return false;
  if (node->binOp() > boPow || in.hasOperatorImpls) return false;
  return !(f & kTypeFrameSensitive) || frameHasIntParams(in) == ((f & kTypeFrameBit) != 0);
}
int64_t evalIntTyped(Interp& in, Node* node, std::string_view t, uint8_t wrap);
// What a `return` in fn gives a caller that wants a native integer, before
// a declared result type narrows it. In dorrik, and for any other result,
// arithmetic no integer rule types (a product with 1.5, a sum over an
// untyped parameter) is computed as numbers and truncated, as a typed let
// computes it, never over truncated operands; integer arithmetic, and every
// other value, as evalInt reads them (exact past 2^53, a text's digits
// whole). Elsewhere an int, i64 or bool result is evalInt's integer context.
int64_t evalReturnInt(Interp& in, const Node* fn, Node* e);
// The declared type of a native integer binding. Inferred globals are plain
// i64 and have no entry: most programs look nothing up.
inline std::string_view nativeIntTypeOf(const Interp& in, const std::string& name) {
  if (in.nativeIntTypes.empty()) return "i64";
  if (const std::string* t = in.nativeIntTypes.find(name)) return *t;
  return "i64";
}
// A value read from a variable, field or built-in, for a binding of declared
// type t: its text as an integer where it is one (exact past 2^53), else its
// number converted; errors carry `at`'s location.
int64_t readValueToIntTyped(const AwkValue& v, std::string_view t, uint8_t wrap, const Node* at);
int64_t intBinaryOp(Interp& in, Node* node, int64_t a, int64_t b, bool skipNarrow);
// evalInt of a +, -, * or % node whose left operand is one too: the chain is
// evaluated and typed from its first operand up, in one pass.
int64_t evalIntChain(Interp& in, Node* top);
int64_t intRemainder(int64_t a, int64_t b) noexcept;
// Records that an integer remainder by zero ran at the current call depth
// (Interp::remByZeroAt keeps the shallowest).
inline void noteRemByZero(Interp& in) noexcept {
  const int64_t at = in.callDepth + 1;
  if (in.remByZeroAt == 0 || at < in.remByZeroAt) in.remByZeroAt = at;
}
// int() takes its argument as an integer: a remainder by zero inside it is
// the integer 0 there, and no NaN for the value around the call.
struct RemByZeroShield {
  Interp& in;
  const int64_t saved;
  explicit RemByZeroShield(Interp& i) noexcept : in(i), saved(i.remByZeroAt) {}
  ~RemByZeroShield() { in.remByZeroAt = saved; }
  RemByZeroShield(const RemByZeroShield&) = delete;
  RemByZeroShield& operator=(const RemByZeroShield&) = delete;
};
int64_t assignIntParamOp(Interp& in, Node* node, int64_t v, Cell* cell);
// A store into a cell held as a native integer by a path that is no integer
// assignment (getline, for-in, sub and gsub, a reference parameter, a
// name=value operand): the value fitted to the declared type as a direct
// store fits it (errors at `at`). An integer parameter of any active call
// gets it in its pool slot and its cell alike, a narrow typed binding in its
// cell. False when the cell is neither, nothing stored.
bool storeTypedIntCell(Interp& in, Cell& cell, const AwkValue& v, const Node* at);
// Before a reference parameter binds var's cell: a native integer declared
// narrow names its type in the cell, for storeTypedIntCell.
void markNarrowIntCell(Interp& in, const Node* var, Cell& cell);
int64_t assignIntParamChecked(Interp& in, Node* node, int64_t v);
int64_t evalIntAssign(Interp& in, Node* node);
int64_t incrIntParam(Interp& in, Node* node);
int64_t evalIntIncrDecr(Interp& in, Node* node);
// The assignment node's operation on a native integer cell (its target), in
// the target's declared type; the result stored and returned. The cell is a
// scalar and not frozen.
int64_t assignNativeIntCell(Interp& in, Node* node, Cell& cell);
// The statement `x op= v` (its value unused; op and value the node's, as the
// caller read them) on native integer global x's cell, found by the
// target's facts outside let scopes and compile-time runs: true when done,
// false where the general assignment must run it (a reference literal or a
// concatenation stored).
bool assignNativeIntStmt(Interp& in, Node* node, AssignOp op, Node* value, Cell& cell);
// Its second half: the update by a right side already converted to int64.
int64_t updateNativeIntCell(Interp& in, Node* node, Cell& cell, int64_t v);
// ++/-- of the node on its target's native integer cell; the value of the
// expression returned. Inline for an i64 target away from the limits; the
// rest (wrapping, narrow types, the overflow error) out of line.
int64_t stepNativeIntCellSlow(Interp& in, Node* node, Cell& c);
int64_t valueToInt(const AwkValue& v);
bool numOperandFast(Interp& in, Node* node, double& x);
bool canCompareAsInt(Interp& in, Node* node, bool& truth);
bool arrayHasKey(const AwkArray& arr, std::string_view key);
inline void storeNativeInt(Cell& c, int64_t v) {
  if (c.isNativeInt && !c.scalarBox && !c.isNativeStr && !c.isNativeFloat) [[likely]] {
    // Already a native integer alone: its number and word change.
    c.nativeInt = v;
    c.word = wordOfSmallInt(v);
    return;
  }
  c.nativeInt = v;
  c.isNativeInt = true;
  c.isNativeStr = false;
  c.isNativeFloat = false;
  if (c.scalarBox) c.scalarBox.reset();
  c.word = wordOfSmallInt(v);
}
inline int64_t stepNativeIntCell(Interp& in, Node* node, Cell& c) {
  const NodeKind k = node->kind();
  const int64_t m = c.nativeInt;
  // The add's own overflow flag is the test for int64's ends.
  int64_t n;
  if (!in.nativeIntTypes.empty() || node->overflowMode == omWrap ||
      __builtin_add_overflow(m, (k == nkPreIncr || k == nkPostIncr) ? 1 : -1, &n)) [[unlikely]]
    return stepNativeIntCellSlow(in, node, c);
  storeNativeInt(c, n);
  return (k == nkPreIncr || k == nkPreDecr) ? n : m;
}
// The statement x++ or x-- on native integer global x's cell, a scalar and
// not frozen; step is the node's +1 or -1, which the caller has at hand.
inline void stepNativeIntStmt(Interp& in, Node* node, Cell& c, double step) {
  int64_t n;
  if (!in.nativeIntTypes.empty() || node->overflowMode == omWrap ||
      __builtin_add_overflow(c.nativeInt, int64_t(step), &n)) [[unlikely]] {
    stepNativeIntCellSlow(in, node, c);
    return;
  }
  storeNativeInt(c, n);
}

}  // namespace ombrix
