// Numeric and integer evaluation: `evalNum` computes float64 arithmetic
// without building values for literals, variables, elements and operators;
// `evalInt` keeps int64 precision with trapped overflow for expressions the
// analyses proved integer. Left-nested operator chains are folded in loops.
#include "interp/eval/eval_num.hpp"
#include "interp/eval/int_param_ops.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/node.hpp"
#include "interp/eval/arith_ops.hpp"
#include "interp/eval/builtin_fast.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_cond.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/eval/int_facts.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/incdec.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/exec/num_calls.hpp"
#include "interp/exec/typed_calls.hpp"
#include "interp/exec/user_calls.hpp"
#include "interp/exec/vm_services.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/small_stack.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo53 = 9007199254740992.0;

inline bool isArith(BinOp op) noexcept { return op <= boPow; }

double valueNum(const AwkValue& v) {
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNum(v);
}

// The rare routes stay out of line: their values and clean-ups would
// otherwise weigh on every evalNum frame.
[[gnu::noinline]] double viaValue(Interp& in, Node* e) {
  AwkValue v;
  evalExpr(in, e, v);
  return valueNum(v);
}

bool parseUnsignedBits(const std::string& t, int64_t& out) noexcept {
  uint64_t u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u, 10);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  out = std::bit_cast<int64_t>(u);
  return true;
}

[[gnu::noinline]] double builtinCallNum(Interp& in, Node* e) {
  const std::string& name = e->callName();
  if (name == "sqrt" && e->callArgs().size() == 1)
    return std::sqrt(evalNum(in, e->callArgs()[0].get()));
  AwkValue v;
  if (!callBuiltinFastUnary(in, e, v)) v = callBuiltin(in, e);
  return valueNum(v);
}

[[gnu::noinline]] double userCallNum(Interp& in, Node* e) {
  if (double x; tryNumCall(in, e, x)) return x;
  // The plain route first: its test implies the call is no integer call.
  Node* fn = e->callTarget().load();
  if (fn && isPlainBodyCall(in, e, fn)) return callPlainNumFunction(in, e, fn);
  if (callReturnsInt(e)) return double(callIntFunction(in, e));
  return callNumFunction(in, e);
}

// Unary minus with operator implementations: a struct operand goes to its
// negation overload, whose result is not negated again.
[[gnu::noinline]] double negateWithImpls(Interp& in, Node* operand) {
  AwkValue v;
  evalExpr(in, operand, v);
  if (v.extKind == vekStruct) {
    AwkValue r;
    if (callOperatorImpl(in, "__trait_dispatch_neg", &v, 1, r)) return valueNum(r);
  }
  return -valueNum(v);
}

int64_t intOfCellValue(const Cell& c) {
  if (c.isNativeInt) return c.nativeInt;
  AwkValue v;
  cellGetValueInto(c, v);
  return intOfValueExact(v);
}

int64_t intOfVar(Interp& in, Node* e) {
  if (e->varIsIntParam())
    if (const int64_t* p = intParamLane(in, e->varIntSlot())) return *p;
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
  if (c->kind == ckScalar && c->scalarBox && isBytesValue(c->scalarBox->value)) {
    AwkValue bytes = c->scalarBox->value;
    return truncSatI64(
        toNum(bytesGetIndex(bytes, evalNum(in, idx.empty() ? nullptr : idx[0].get()))));
  }
  promoteToArray(*c);
  if (idx.size() == 1) {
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

bool intLiteralOrExpr(Interp& in, Node* n) {
  int64_t v;
  return parseIntLiteral(n, v) || isIntExpr(in, n);
}

int64_t intOfIntCall(Interp& in, Node* e) {
  RemByZeroShield shield(in);
  if (Node* d = matchIntOfDiv(e)) {
    Node* a = d->binL().get();
    Node* b = d->binR().get();
    // A divisor known only at run time is tested there: 0 and -1 take the
    // float quotient, as a literal 0 or -1 does.
    if ((isExactIntDivisor(b) || !isIntLiteralTree(b)) && intLiteralOrExpr(in, a) &&
        intLiteralOrExpr(in, b)) {
      int64_t x = evalInt(in, a);
      int64_t y = evalInt(in, b);
      if (y != 0 && y != -1) return x / y;
      return truncSatI64(double(x) / double(y));
    }
  }
  Node* arg = e->callArgs()[0].get();
  if (isIntExpr(in, arg)) return evalInt(in, arg);
  return truncSatI64(evalNum(in, e));
}

int64_t intOfCall(Interp& in, Node* e) {
  if (!e->callIsBuiltin()) {
    // Resolved before the question: the first call of an integer function
    // gives its exact result as every later one does.
    callTargetOf(in, e);
    if (callReturnsInt(e)) return callIntFunction(in, e);
    return truncSatI64(evalNum(in, e));
  }
  size_t argc = e->callArgs().size();
  const std::string& name = e->callName();
  if (name == "int" && argc == 1 && in.intInferOn) return intOfIntCall(in, e);
  // i64 of an integer text holds its digits, which its double would round.
  if ((argc == 1 && name == "i64") || (argc == 2 && (name == "get_path" || name == "GetPath") &&
                                       !varCollElemIntType(in, e->callArgs()[0].get()).empty())) {
    AwkValue v;
    evalExpr(in, e, v);
    return valueToInt(v);
  }
  return truncSatI64(evalNum(in, e));
}

// The overflow message names the source file by its base name.
std::string_view fileBaseName(const Node* n) noexcept {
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
      if (op && op->kind() == nkNumber && !op->numText().empty() &&
          parseUnsignedBits(op->numText(), v))
        return v;
      if (signKeepsInt(in, e)) return evalInt(in, op);
      return truncSatI64(evalNum(in, op));
    }
    case uoNeg: {
      int64_t u;
      if (op && op->kind() == nkNumber && !op->numText().empty() &&
          parseUnsignedBits(op->numText(), u))
        return int64_t(0 - uint64_t(u));
      if (signKeepsInt(in, e)) {
        int64_t x = evalInt(in, op);
        // Under the wrap pragma the most negative value negates to itself.
        if (e->overflowMode == omWrap) return int64_t(0 - uint64_t(x));
        return checkedSub(0, x, fileBaseName(e), e->line);
      }
      double f = evalNum(in, op);
      if (std::isnan(f)) return 0;
      if (f <= -kTwo63) return INT64_MAX;
      if (f >= kTwo63) return INT64_MIN;
      return int64_t(-f);
    }
  }
  return 0;
}

bool isChainLink(Interp& in, const Node* n) noexcept {
  return n && n->kind() == nkBinary && isArith(n->binOp()) && !(in.substitutesSelfCall(n));
}

// evalNum of a number literal or a variable that is no built-in, without
// the full evaluator's frame; false for any other operand.
inline bool numLeaf(Interp& in, Node* n, double& x) {
  if (!n || in.stacklessCallActive) return false;
  if (n->kind() == nkNumber) {
    x = n->numVal();
    return true;
  }
  if (n->kind() != nkVar || n->varIsBuiltinScalar()) return false;
  Cell* c = resolveVarCellFast(in, n);
  if (!c) {
    x = 0.0;
    return true;
  }
  promoteToScalar(*c);
  // cellGetNum, with a native integer's number read inline too.
  if (!(c->isNativeInt || c->isNativeStr) && !c->scalarBox && wordIsDouble(c->word)) [[likely]]
    x = std::bit_cast<double>(c->word);
  else
    x = c->isNativeInt ? double(c->nativeInt) : cellGetNumSlow(*c);
  return true;
}

// A user call, the other common operand, needs none of evalNum's steps.
[[gnu::noinline]] double numOperandRest(Interp& in, Node* n) {
  if (n && n->kind() == nkCall && !n->callIsBuiltin() && !in.stacklessCallActive)
    return userCallNum(in, n);
  return evalNum(in, n);
}

inline double numOperandOf(Interp& in, Node* n) {
  double x;
  return numLeaf(in, n, x) ? x : numOperandRest(in, n);
}

// Folds a left-nested arithmetic chain of two links or more without
// recursing down it. Out of line: the spine's stack would otherwise weigh
// on every frame that folds one operator.
[[gnu::noinline]] double evalLongArithChain(Interp& in, Node* e) {
  SmallStack<Node*> spine;
  Node* left = e;
  while (isChainLink(in, left)) {
    spine.push(left);
    left = left->binL().get();
  }
  double x = numOperandOf(in, left);
  while (!spine.empty()) {
    Node* b = spine.pop();
    double r = numOperandOf(in, b->binR().get());
    x = arithOf(b->binOp(), x, r);
  }
  return x;
}

// One arithmetic operator, the common case, folded here; longer chains go
// to the loop above. Out of line: evalNum's frame stays small.
[[gnu::noinline]] double evalArithChain(Interp& in, Node* e) {
  Node* left = e->binL().get();
  if (isChainLink(in, left)) return evalLongArithChain(in, e);
  double l = numOperandOf(in, left);
  return arithOf(e->binOp(), l, numOperandOf(in, e->binR().get()));
}

// The cell of a plain variable outside let scopes that is no integer
// binding, for the statement path; nil when the general path must decide.
Cell* fastNumTargetCell(Interp& in, Node* t, uint8_t& facts) {
  if (!t || t->kind() != nkVar || in.comptimeMode || !in.letScopes.empty()) return nullptr;
  facts = varFactsFast(in, t);
  if (facts & vfNotPlain) return nullptr;
  return resolveVarCellFast(in, t);
}

// The store of the slot path: frozen cells refuse, native floats stay native.
inline void writeCellNum(Cell& c, double x) {
  if (c.frozen) throw ValueError("ombrix: cannot reassign frozen scalar (slot is immutable)");
  if (!(c.isNativeInt || c.isNativeFloat) && !c.scalarBox && !std::isnan(x)) {
    // cellSetNum's effect on a cell without native parts or a box.
    c.isNativeStr = false;
    c.word = std::bit_cast<uint64_t>(x);
    return;
  }
  if (c.isNativeFloat)
    setCellNativeFloat(c, x);
  else
    cellSetNum(c, x);
}

// evalNum of an assignment's right side, entering the chain fold or the
// leaf read directly when the node is one.
inline double rightSideNum(Interp& in, Node* v) {
  double x;
  if (numLeaf(in, v, x)) return x;
  if (!in.hasOperatorImpls && isChainLink(in, v)) return evalArithChain(in, v);
  return evalNum(in, v);
}

// The array cell of a one-subscript element target, when the general paths
// would take their element slot: a plain array (an unset cell becomes one),
// a subscript other than the substring-key form.
Cell* fastElemArrayCell(Interp& in, Node* target) {
  if (!target || target->kind() != nkIndex) return nullptr;
  const NodeList& subs = target->idxIndices();
  if (subs.size() != 1 || !subs[0]) return nullptr;
  Node* k = subs[0].get();
  if (k->kind() == nkCall && k->callIsBuiltin() && k->callName() == "substr") return nullptr;
  Cell* c = resolveArrayCell(in, target);
  if (!c) return nullptr;
  if (c->kind == ckUnset) promoteToArray(*c);
  return c->kind == ckArray ? c : nullptr;
}

// The cell's array once the operands have run: they may have deleted it.
AwkArray& arrayAfterOperands(Cell& c) {
  if (c.kind != ckArray) promoteToArray(c);
  if (c.kind != ckArray || !c.arr)
    throw ValueError("can't assign to a scalar; it's used as an array");
  return *c.arr;
}

// The element of a subscript value: dense by number where the number
// allows, else by its CONVFMT text; created when absent.
AwkValue& elemOfKey(Interp& in, AwkArray& a, const AwkValue& key) {
  uint32_t idx;
  if (key.extKind == vekScalar && (key.flags & (flagNumValid | flagStrValid)) == flagNumValid &&
      denseNumIndex(key.numVal, idx))
    return denseElemSlot(a, idx);
  Str ks = toStrConvfmt(key, in.awkCONVFMT.view());
  return a[ks];
}

// A right side whose evaluation cannot change the record: a number, a
// variable, or a field named by a number from 1 on ($0 could rebuild it).
bool leavesRecordAlone(const Node* v) {
  if (!v) return true;
  switch (v->kind()) {
    case nkNumber:
    case nkVar:
      return true;
    case nkField: {
      const Node* x = v->fldExpr().get();
      return x && x->kind() == nkNumber && x->numVal() >= 1;
    }
    default:
      return false;
  }
}

// arr[k] op= v and arr[k]++: the subscript, then the right side, then one
// element lookup (the right side may add elements).
bool fastElemUpdate(Interp& in, Node* target, AssignOp op, Node* value, double step) {
  Cell* c = fastElemArrayCell(in, target);
  if (!c) return false;
  Node* sub = target->idxIndices()[0].get();
  AwkValue key;
  std::string_view text;
  bool direct = false;
  double r;
  if (sub->kind() == nkField && leavesRecordAlone(value)) {
    // c[$i]++, s[$1] += $2: a field's key is its text, read in place from
    // the record, which the right side leaves alone; else `key` holds the
    // field's value. The text is taken after the right side, whose field
    // read may grow the field cache that holds it.
    const int64_t n = fieldNumberNamed(in, sub);
    r = value ? evalNum(in, value) : 0;
    direct = fieldTextAt(in, n, text, key);
  } else {
    evalExpr(in, sub, key);
    r = value ? evalNum(in, value) : 0;
  }
  AwkArray& a = arrayAfterOperands(*c);
  AwkValue& e = direct ? a[text] : elemOfKey(in, a, key);
  e = newAwkValueNum(value ? applyAssign(op, toNum(e), r) : toNum(e) + step);
  return true;
}

// ++ and -- of a native integer or float global, its cell found.
[[gnu::always_inline]] inline void fastNativeStep(Interp& in, Node* node, Cell& c, uint8_t facts,
                                                  double step) {
  promoteToScalar(c);
  if (c.frozen) raiseFrozenBinding(node->incrTarget()->varName());
  if (facts & vfNativeIntGlobal)
    stepNativeIntStmt(in, node, c, step);
  else
    setCellNativeFloat(c, cellGetNum(c) + step);
}

// The orders of evaluation are those of the general paths: the old value is
// read after the right side.
bool fastNumAssign(Interp& in, Node* node) {
  if (node->asgnIsIntTarget() && !in.frames.empty()) return false;
  AssignOp op = node->asgnOp();
  Node* target = node->asgnTarget().get();
  Node* value = node->asgnValue().get();
  if (target && target->kind() == nkIndex)
    return op != aoAssign && fastElemUpdate(in, target, op, value, 0);
  uint8_t facts = 0;
  Cell* c = fastNumTargetCell(in, target, facts);
  if (!c) return false;
  if (facts & (vfNativeFloat | vfNativeIntGlobal)) {
    if (facts & vfNativeIntGlobal) return assignNativeIntStmt(in, node, op, value, *c);
    if (op == aoAssign && isRefLiteral(value)) return false;
    promoteToScalar(*c);
    if (c->frozen) raiseFrozenBinding(target->varName());
    markDeclaredF32(*c, node);
    double r;
    if (value && value->kind() == nkField && value->fldExpr()) [[unlikely]] {
      // x op= $k: the field's number read where it lies, no value made.
      Node* k = value->fldExpr().get();
      r = fieldNum(in, fieldNumberOf(k->kind() == nkNumber ? k->numVal() : evalNum(in, k)));
    } else {
      r = rightSideNum(in, value);
    }
    Cell& k = *c;
    if ((k.isNativeFloat & k.nativeFloatSet) && !(k.isNativeInt | k.isNativeStr) && !k.scalarBox &&
        wordIsDouble(k.word)) [[likely]] {
      // Already a native float and nothing else: its double is its word,
      // and only the number and the word change.
      const double x =
          fitCellFloat(k, op == aoAssign ? r : compoundArith(op, std::bit_cast<double>(k.word), r));
      k.nativeFloat = x;
      k.word = wordOfDouble(x);
    } else {
      setCellNativeFloat(k, op == aoAssign ? r : compoundArith(op, cellGetNum(k), r));
    }
    return true;
  }
  if (op == aoAssign) return false;
  promoteToScalar(*c);
  // A native integer reached by reference is fitted to its type there.
  if (c->frozen || c->kind != ckScalar || c->isNativeInt) return false;
  double r = rightSideNum(in, value);
  promoteToScalar(*c);
  writeCellNum(*c, compoundArith(op, cellGetNum(*c), r));
  return true;
}

bool fastNumIncr(Interp& in, Node* node) {
  if (node->incrIsIntTarget() && !in.frames.empty()) return false;
  NodeKind k = node->kind();
  double step = (k == nkPreIncr || k == nkPostIncr) ? 1.0 : -1.0;
  Node* target = node->incrTarget().get();
  if (target && target->kind() == nkIndex) return fastElemUpdate(in, target, aoAdd, nullptr, step);
  uint8_t facts = 0;
  Cell* c = fastNumTargetCell(in, target, facts);
  if (!c) return false;
  if (facts & (vfNativeFloat | vfNativeIntGlobal)) {
    fastNativeStep(in, node, *c, facts, step);
    return true;
  }
  promoteToScalar(*c);
  if (c->frozen || c->kind != ckScalar || c->isNativeInt) return false;
  writeCellNum(*c, cellGetNum(*c) + step);
  return true;
}

}  // namespace

RunDivisorQuotient intOfRunDivisor(Interp& in, Node* call, int64_t& q, double& f) {
  if (!in.intInferOn) return rdqNone;
  Node* d = matchIntOfDiv(call);
  if (!d) return rdqNone;
  Node* a = d->binL().get();
  Node* b = d->binR().get();
  if (isIntLiteralTree(b) || !intLiteralOrExpr(in, a) || !intLiteralOrExpr(in, b)) return rdqNone;
  RemByZeroShield shield(in);
  int64_t x = evalInt(in, a);
  int64_t y = evalInt(in, b);
  // A zero quotient takes its sign from the division: int(-1 / 3) is -0,
  // which printf's %f shows.
  if (y != 0 && y != -1 && x / y != 0) {
    q = x / y;
    return rdqExact;
  }
  f = double(x) / double(y);
  return rdqFloat;
}

double evalNumArith(Interp& in, Node* e) { return evalArithChain(in, e); }

double evalSubstrPos(Interp& in, Node* e) {
  // Literals and plain variables read the same either way.
  if (e && (e->kind() == nkBinary || e->kind() == nkUnary) && isIntExpr(in, e))
    return double(evalInt(in, e));
  return evalNum(in, e);
}

bool execNumStmtFast(Interp& in, Node* e) {
  if (in.stacklessCallActive || in.hasOperatorImpls) return false;
  switch (e->kind()) {
    case nkAssign:
      return fastNumAssign(in, e);
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return fastNumIncr(in, e);
    default:
      return false;
  }
}

double applyBin(BinOp op, double l, double r) {
  if (!isArith(op)) throw ValueError("applyBin: not arithmetic");
  return arithOf(op, l, r);
}

namespace {

// literalIntValue, with whether the literal is a small integer (its number
// then its exact value) decided once per node.
[[gnu::noinline]] int64_t literalIntSlow(Interp& in, Node* e) {
  const int64_t v = literalIntValue(e);
  int64_t p;
  const bool small = parseIntLiteral(e, p) && p == v && v > -int64_t(kTwo53) &&
                     v < int64_t(kTwo53) && double(v) == e->numVal();
  intfacts::addFacts(e, in.bindStamp, 0,
                     intfacts::kLiteralKnown | (small ? intfacts::kLiteralSmallInt : 0));
  return v;
}

// evalInt of an integer parameter or of a literal known to be a small
// integer, read in place; false for any other node.
inline bool intLeaf(Interp& in, Node* n, int64_t& v) {
  if (!n) return false;
  if (n->kind() == nkNumber) {
    if (!(intfacts::factsOf(n, in.bindStamp) & intfacts::kLiteralSmallInt)) return false;
    v = int64_t(n->numVal());
    return true;
  }
  if (n->kind() != nkVar || !n->varIsIntParam()) return false;
  const int64_t* p = intParamLane(in, n->varIntSlot());
  if (!p) return false;
  v = *p;
  return true;
}

inline int64_t literalIntOf(Interp& in, Node* e) {
  const uint64_t w = intfacts::factsOf(e, in.bindStamp);
  if (w & intfacts::kLiteralSmallInt) return int64_t(e->numVal());
  if (w & intfacts::kLiteralKnown) return literalIntValue(e);
  return literalIntSlow(in, e);
}

}  // namespace

bool decideSmallIntLiteral(Interp& in, Node* n) {
  literalIntSlow(in, n);
  return (intfacts::factsOf(n, in.bindStamp) & intfacts::kLiteralSmallInt) != 0;
}

bool decideIntParamLiteral(Interp& in, Node* e) {
  using namespace intfacts;
  const BinOp op = e->binOp();
  const Node* l = e->binL().get();
  Node* r = e->binR().get();
  bool shape = (op == boAdd || op == boSub || (op >= boLt && op <= boNe)) && l && r &&
               l->kind() == nkVar && l->varIsIntParam() && l->varIntSlot() >= 0 &&
               r->kind() == nkNumber;
  if (shape) {
    const uint64_t lw = factsOf(r, in.bindStamp);
    shape = (lw & kLiteralKnown) ? (lw & kLiteralSmallInt) != 0 : decideSmallIntLiteral(in, r);
  }
  if (shape && (op == boAdd || op == boSub)) {
    // The sum's type decides whether it narrows; until the general route
    // has typed the node, ask again.
    const uint64_t w = factsOf(e, in.bindStamp);
    if (!(w & kTypeKnown)) return false;
    shape = typeNeedsNoNarrowing(w);
  }
  addFacts(e, in.bindStamp, 0, kParamLitKnown | (shape ? kParamLit : 0));
  return shape;
}

bool decideVarLiteral(Interp& in, Node* e) {
  using namespace intfacts;
  const BinOp op = e->binOp();
  const Node* l = e->binL().get();
  const Node* r = e->binR().get();
  const bool shape = (op == boAdd || op == boSub) && l && r && l->kind() == nkVar &&
                     !l->varIsIntParam() && !l->varIsBuiltinScalar() && !l->varIsFuncRef() &&
                     r->kind() == nkNumber;
  addFacts(e, in.bindStamp, 0, kVarLitKnown | (shape ? kVarLit : 0));
  return shape;
}

double evalNum(Interp& in, Node* e) {
  bool negate = false;
  // Unary plus is transparent and unary minus a sign flip: both loop here.
  for (;;) {
    if (!e) return negate ? -0.0 : 0.0;
    if (in.substitutesSelfCall(e)) {
      double x = valueNum(in.stacklessCallValue);
      return negate ? -x : x;
    }
    if (e->kind() == nkTernary) {
      // The chosen branch takes the node's place, in numeric context; a
      // comparison condition goes straight to its evaluator.
      Node* c = e->ternCond().get();
      bool t = c && c->kind() == nkBinary && c->binOp() >= boLt && c->binOp() <= boNe &&
                       !in.stacklessCallActive
                   ? evalComparison(in, c)
                   : evalCond(in, c);
      e = t ? e->ternThen().get() : e->ternElse().get();
      continue;
    }
    if (e->kind() != nkUnary) break;
    UnOp op = e->unOp();
    if (op == uoPos) {
      e = e->unOperand().get();
      continue;
    }
    if (op == uoNeg) {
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
      } else if (Cell* c = resolveVarCellFast(in, e)) {
        promoteToScalar(*c);
        x = cellGetNum(*c);
      } else {
        x = 0.0;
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
      x = evalArithChain(in, e);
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
    if (in.substitutesSelfCall(e)) return truncSatI64(valueNum(in.stacklessCallValue));
    switch (e->kind()) {
      case nkNumber:
        return literalIntOf(in, e);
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
            Node* left = e->binL().get();
            if (left && left->kind() == nkBinary) {
              BinOp lop = left->binOp();
              if (lop == boAdd || lop == boSub || lop == boMul || lop == boMod)
                return evalIntChain(in, e);
            }
            // An integer parameter or a small literal on each side, as in
            // `n - 1`: read in place.
            int64_t l, r;
            if (!intLeaf(in, left, l)) l = evalInt(in, left);
            if (!intLeaf(in, e->binR().get(), r)) r = evalInt(in, e->binR().get());
            return intBinaryOp(in, e, l, r, false);
          }
          case boDiv: {
            double l = evalNum(in, e->binL().get());
            double r = evalNum(in, e->binR().get());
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
        e = evalCond(in, e->ternCond().get()) ? e->ternThen().get() : e->ternElse().get();
        continue;
      case nkCall:
        return intOfCall(in, e);
      case nkCoerce:
        return evalIntTyped(in, e->coerceExpr().get(), e->coerceTargetType(), e->overflowMode);
      case nkFieldAccess: {
        // An int slot's value carries its digits: read them, not the double.
        AwkValue v;
        evalExpr(in, e, v);
        return valueToInt(v);
      }
      default:
        return truncSatI64(viaValue(in, e));
    }
  }
}

}  // namespace ombrix
