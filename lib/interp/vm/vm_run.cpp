// The chunk runner and its slot binding. Every operation reads and writes
// the interpreter's own cells with the tree walker's conversions, so a
// promoted construct prints what the tree walker would.
#include "interp/vm/vm_run.hpp"
#include "interp/eval/static_tests.hpp"

#include <bit>
#include <cmath>
#include <deque>

#include "interp/eval/arith_ops.hpp"
#include "interp/eval/builtin_fast.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_cond.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/exec/signals_interp.hpp"
#include "interp/exec/typed_calls.hpp"
#include "interp/exec/user_calls.hpp"
#include "interp/exec/vm_services.hpp"
#include "interp/vm/vm_convert.hpp"
#include "interp/vm/vm_records.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

thread_local int64_t tRunDepth = 0;

// Nested chunk runs of self calls beyond this go to the tree walker.
constexpr int64_t kMaxSelfDepth = 200;

struct RunDepthGuard {
  int64_t depth;
  RunDepthGuard() : depth(tRunDepth++) {}
  ~RunDepthGuard() { --tRunDepth; }
};

constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;

// Integer operands ride the number stack as int64 bit patterns.
inline double intBits(int64_t v) noexcept { return std::bit_cast<double>(v); }
inline int64_t bitsInt(double d) noexcept { return std::bit_cast<int64_t>(d); }

// An int64 +, - or * without overflow; false when it overflows (r wraps).
inline bool intArith(BinOp op, int64_t a, int64_t b, int64_t& r) noexcept {
  switch (op) {
    case boAdd:
      return !__builtin_add_overflow(a, b, &r);
    case boSub:
      return !__builtin_sub_overflow(a, b, &r);
    case boMod:
      // A remainder by zero (the tree walker's NaN for the whole value)
      // and INT64_MIN % -1 are its cases alone.
      if (b == 0 || (a == INT64_MIN && b == -1)) [[unlikely]] {
        r = 0;
        return false;
      }
      r = a % b;
      return true;
    default:
      return !__builtin_mul_overflow(a, b, &r);
  }
}

// storeNativeInt on a cell that already holds a plain native integer: the
// integer and its small-integer word, nothing else to clear.
inline void storeNativeIntInPlace(Cell& c, int64_t v) {
  if (!c.scalarBox && !c.isNativeStr && !c.isNativeFloat) [[likely]] {
    c.nativeInt = v;
    c.word = wordOfSmallInt(v);
  } else {
    storeNativeInt(c, v);
  }
}

// The recorded node on the tree walker, its value pushed unless the
// instruction's result is unused. Gives the stack height after.
inline int64_t evalNodeOnStack(Interp& in, Node* node, bool voidCtx, AwkValue* st, int64_t sp) {
  if (voidCtx) {
    AwkValue discard;
    evalExpr(in, node, discard);
    return sp;
  }
  evalExpr(in, node, st[sp]);
  return sp + 1;
}

// A cell holding a native integer and nothing else, unfrozen: its integer
// may be updated in place.
inline bool nativeIntAlone(const Cell& c) noexcept {
  return c.isNativeInt && c.kind == ckScalar && !c.frozen && !c.scalarBox && !c.isNativeStr &&
         !c.isNativeFloat;
}

// opNativeIntPost when the cell is not a lone native integer or the step
// overflows: a native integer steps through the general store; anything
// else (frozen, no integer, int64's limit) is the recorded node on the tree
// walker, with its checks and errors. Gives the stack height after.
[[gnu::noinline]] int64_t nativeIntPostSlow(Interp& in, const VmInstr& I, Node* node, Cell& c,
                                            AwkValue* st, int64_t sp) {
  int64_t r;
  if (c.kind == ckScalar && c.isNativeInt && !c.frozen &&
      !__builtin_add_overflow(c.nativeInt, int64_t(I.aux), &r)) {
    const int64_t v = c.nativeInt;
    storeNativeInt(c, r);
    if (!I.voidCtx) setIntValue(st[sp++], v);
  } else {
    sp = evalNodeOnStack(in, node, I.voidCtx, st, sp);
  }
  return sp;
}

// t = "lit" ... t: the prefix in front of the cell's own text, or the
// recorded assignment on the tree walker (which gives every other cell its
// general path and its errors). Gives the stack height after.
[[gnu::noinline]] int64_t prependVar(Interp& in, const VmInstr& I, const VmChunk& ch, Cell& c,
                                     AwkValue* st, int64_t sp) {
  const std::string_view prefix = ch.constVals[size_t(I.redirTarget) + 1].strVal.view();
  if (vmPrependVar(in, c, prefix, I.voidCtx ? nullptr : &st[sp])) return I.voidCtx ? sp : sp + 1;
  return evalNodeOnStack(in, ch.consts[size_t(I.redirTarget)].get(), I.voidCtx, st, sp);
}

// An integer parameter of the innermost call, as the tree walker reads it:
// the raw int64 in the call's integer pool row.
inline int64_t intParamOf(Interp& in, int64_t slot, Node* var) {
  if (const int64_t* p = intParamLane(in, slot)) return *p;
  return var ? evalInt(in, var) : 0;
}

// The element at an integer key (created when missing) as a store into an
// int64 converts it: false past the int64 range, where the store traps or
// wraps. Out of line: the dispatch loop's register use is sensitive to what
// its cases hold.
[[gnu::noinline]] bool elemAsInt(Interp& in, Cell& arr, int64_t key, int64_t& out) {
  AwkValue e;
  setIntValue(e, key);
  vmLoadElem(in, arr, e);
  return valueToIntWidth(e, intTypeOf("i64"), false, out);
}

// a[p] = v (v on the stack), a[p] = q and a[p] = b[q], p and q integer
// parameters: the value as the general opcodes give it (the stack's, an
// integer parameter's read, an element read), stored at p's value.
// Gives the stack height after.
[[gnu::noinline]] int64_t storeAtIntKey(Interp& in, const VmInstr& I, Cell* const* arrs,
                                        AwkValue* st, int64_t sp) {
  AwkValue key;
  setIntValue(key, intParamOf(in, I.redirTarget, nullptr));
  if (I.op == opStoreArrIntParam) {
    vmStoreElem(in, *arrs[I.target], key, st[sp - 1]);
    return I.voidCtx ? sp - 1 : sp;
  }
  AwkValue v;
  if (I.op == opStoreArrIntParamVar) {
    setIntValue(v, intParamOf(in, I.aux, nullptr));
  } else {
    setIntValue(v, intParamOf(in, I.aux & 0xFFFF, nullptr));
    vmLoadElem(in, *arrs[I.aux >> 16], v);
  }
  vmStoreElem(in, *arrs[I.target], key, v);
  if (!I.voidCtx) st[sp++] = std::move(v);
  return sp;
}

// Two pure numbers below 2^53 compare as floats, as on the tree walker;
// anything else goes to the tree walker's comparison of the node, whose
// operands the compiler proved free of effects.
inline bool compareTop(Interp& in, const AwkValue& a, const AwkValue& b, BinOp op, Node* node) {
  if (isPureNumber(a) && isPureNumber(b) && std::fabs(a.numVal) < kTwo53 &&
      std::fabs(b.numVal) < kTwo53)
    return compareFloat(op, a.numVal, b.numVal);
  return evalComparison(in, node);
}

inline double cellNum(Cell& c) {
  if (c.kind == ckUnset) return 0;
  if (c.kind != ckScalar) promoteToScalar(c);
  return cellGetNum(c);
}

// An operand read of a numeric comparison: a plain double word is trusted;
// any other cell is left unread (a read may cache a number in its box) and
// the comparison goes to the tree walker, which reads it its own way.
inline double cellNumForCompare(Cell& c, bool& impure) {
  // A native float's word is its double (only float slots bind one).
  if (c.kind == ckScalar && !c.scalarBox && !(c.isNativeInt || c.isNativeStr) &&
      wordIsDouble(c.word))
    return std::bit_cast<double>(c.word);
  // A native integer (an inferred one, read as a number): its double.
  if (c.kind == ckScalar && c.isNativeInt && !c.isNativeStr && !c.scalarBox) [[likely]]
    return double(c.nativeInt);
  impure = true;
  return 0;
}

// compoundArith, with aoAssign storing the number read (the native-float
// store of any right side).
inline double updateArith(AssignOp op, double a, double b) {
  return op == aoAssign ? b : compoundArith(op, a, b);
}

// cellSetNum, with the plain case and a native float written in place: a
// number other than NaN is the word itself, and a native float keeps it in
// its double too. The double is read only while isNativeFloat is set, so a
// plain cell takes it as well: one store, no test, for either kind.
inline void setCellNum(Cell& c, double x) {
  if (!c.scalarBox && !(c.isNativeInt | c.isNativeStr) && !std::isnan(x)) [[likely]] {
    c.word = std::bit_cast<uint64_t>(x);
    c.nativeFloat = x;
  } else if (c.isNativeFloat && !c.isNativeInt && !c.scalarBox) {
    c.isNativeStr = false;
    c.nativeFloat = x;
    c.word = wordOfDouble(x);
  } else {
    cellSetNum(c, x);
  }
}

// toAwkBool, with the number a condition leaves (opMatch, comparisons)
// decided in place: a classified plain number is true when non-zero.
inline bool truthOf(const AwkValue& v) {
  if (v.extKind == vekScalar && v.flags == (flagNumValid | flagClassified)) return v.numVal != 0;
  return toAwkBool(v);
}

// newAwkValueNum(x) written into a stack entry in place.
inline void putNum(AwkValue& o, double x) noexcept {
  o.dropBox();
  o.strVal.clear();
  o.numVal = x;
  o.flags = flagNumValid | flagClassified;
}

// setIntValue(o, n) written in place: within 2^53 an integer is its
// double (integral numbers print as integers); beyond it, its exact text.
inline void putInt(AwkValue& o, int64_t n) {
  if (intFitsDouble(n)) [[likely]]
    putNum(o, double(n));
  else
    setIntValue(o, n);
}

inline Cell& storeCell(Cell& c, const VmChunk& ch, int64_t slot) {
  if (c.kind != ckScalar) promoteToScalar(c);
  if (c.frozen) raiseFrozenBinding(ch.varNames[size_t(slot)]);
  return c;
}

// Whether slot i may hold the cell: a native binding only in a slot the
// compiler gave the native forms (native integers or floats), never in
// another.
inline bool slotHoldsCell(const VmChunk& ch, size_t i, const Cell& c) {
  const uint8_t kind = i < ch.varNative.size() ? ch.varNative[i] : uint8_t(kSlotPlain);
  // A native float keeps its double in its word too, so the float slot's
  // reads are the plain reads; its stores come only from the numeric forms.
  if (kind == kSlotNativeFloat) return !c.isNativeInt && !c.isNativeStr && c.nativeType.empty();
  if (c.isNativeFloat || c.isNativeStr || c.nativeFloatSet) return false;
  if (kind == kSlotNativeInt) return true;
  return !c.isNativeInt && c.nativeType.empty();
}

thread_local std::vector<std::vector<Cell*>> tSelfSlotRows;

}  // namespace

void callSelf(Interp& in, const VmChunk& ch, Node* call, AwkValue& out) {
  Node* fn = ch.fnNode.get();
  if (signalDeliveryDue(in)) deliverPendingSignals(in);
  BoundCall bound(in, call, fn);
  Frame frame{fn, false, false, bound.row()};
  ExecFlow flow;
  {
    FramePush top(in, frame);
    size_t d = size_t(tRunDepth);
    if (tSelfSlotRows.size() <= d) tSelfSlotRows.resize(d + 1);
    std::vector<Cell*>& slots = tSelfSlotRows[d];
    if (bindChunkSlots(in, ch, slots)) {
      runChunkCell(in, ch, slots.data(), flow);
      if (flow.kind == ckReturn) {
        out = std::move(flow.retVal);
        return;
      }
      if (flow.kind == ckReturnNum) {
        setNumValue(out, flow.retNum);
        return;
      }
      if (flow.kind == ckNext || flow.kind == ckNextfile || flow.kind == ckExit)
        throwRecordStatus(flow.kind);
      out = uninitScalarValue();
      return;
    }
  }
  runFunctionBodyTreeWalk(in, fn, frame, out);
}

namespace {

// The call's target when it is a leaf function the fast path may take:
// tracing off, resolved, not known to be a non-leaf, no named arguments,
// one argument per parameter; the leaf test is decided on first use.
Node* leafCallee(Interp& in, Node* call) {
  if (in.traceEnabled || call->callIsIntTarget()) return nullptr;
  Node* fn = call->callTarget().load();
  if (!fn || fn->kind() != nkFunctionDef) return nullptr;
  int8_t state = fn->fnLeafFast().loadAcquire();
  if (state < 0) return nullptr;
  for (const std::string& nm : call->callArgNames())
    if (!nm.empty()) return nullptr;
  if (call->callArgs().size() != fn->fnParams().size()) return nullptr;
  if (state == 0 && decideLeafFunction(in, fn) < 0) return nullptr;
  // Native parameters take the interpreter's binder.
  if (fn->fnHasIntParams() || !in.nativeFloatBindings.empty()) return nullptr;
  const NodeKind k = fn->fnLeafExpr()->kind();
  return k == nkNumber || k == nkBinary || k == nkUnary || k == nkCall ? fn : nullptr;
}

// A bare variable argument, which the binder reads from its cell.
bool plainVarArg(const Node* a) {
  return a->kind() == nkVar && !a->varIsBuiltinScalar() && !a->varIsFuncRef();
}

// An argument's value as the binder takes it: a bare variable's from its
// cell, a numeric expression's as a number, any other by evaluation.
void evalLeafArg(Interp& in, Node* a, AwkValue& v) {
  if (plainVarArg(a)) {
    if (Cell* c = resolveVarCell(in, a))
      cellGetValueInto(*c, v);
    else
      v = uninitScalarValue();
  } else if (isNumberValuedArg(in, a)) {
    setNumValue(v, evalNum(in, a));
  } else {
    evalExpr(in, a, v);
  }
}

// Gives back a leaf call's frame and row on every exit.
struct LeafRow {
  Interp& in;
  ~LeafRow() {
    popFrame(in);
    releasePoolRow(in);
  }
};

}  // namespace

void callBuiltinNode(Interp& in, Node* call, AwkValue& out) {
  out = AwkValue();
  if (callBuiltinFastUnary(in, call, out)) return;
  out = callBuiltin(in, call);
}

void callOther(Interp& in, Node* call, AwkValue& out) {
  Node* fn = leafCallee(in, call);
  if (!fn) {
    evalExpr(in, call, out);
    return;
  }
  const NodeList& args = call->callArgs();
  const size_t n = args.size();
  // What the binder would refuse, refused before anything is evaluated.
  for (const NodeRef& a : args) {
    if (!a || a->kind() == nkRegex) {
      evalExpr(in, call, out);
      return;
    }
    if (plainVarArg(a.get())) {
      Cell* c = resolveVarCell(in, a.get());
      if (!c || c->kind != ckScalar) {
        evalExpr(in, call, out);
        return;
      }
    }
  }
  // Each argument's value as the binder takes it; while they are plain
  // numbers only their doubles are kept.
  double nums[8] = {};
  AwkValue v;
  size_t i = 0;
  for (; i < n; ++i) {
    evalLeafArg(in, args[i].get(), v);
    if (!isPureNumber(v)) break;
    nums[i] = v.numVal;
  }
  if (i == n) {
    setNumValue(out, evalLeafNum(fn, nums));
    return;
  }
  // A value that is not a plain number (a string compares as a string):
  // the values are bound, and the expression run by the tree walker.
  AwkValue vals[8];
  for (size_t j = 0; j < i; ++j) setNumValue(vals[j], nums[j]);
  vals[i] = std::move(v);
  for (size_t j = i + 1; j < n; ++j) evalLeafArg(in, args[j].get(), vals[j]);
  int64_t row = acquirePoolRow(in);
  try {
    sizePoolRow(in, row, int64_t(n));
    for (size_t j = 0; j < n; ++j) poolSetScalar(in, row, int64_t(j), vals[j]);
  } catch (...) {
    in.callDepth = row;
    throw;
  }
  pushFrame(in, initFrame(fn, false, false, row));
  LeafRow scope{in};
  setNumValue(out, evalNum(in, fn->fnLeafExpr().get()));
}

namespace {

// The pool row of a self call bound by the chunk, claimed as the binder
// claims it; the end gives back the row and any unset cells shared below.
struct SelfCallRow {
  Interp& in;
  size_t mark;
  int64_t row;
  explicit SelfCallRow(Interp& in) : in(in), mark(tSharedUnsetCount), row(in.callDepth++) {}
  ~SelfCallRow() {
    if (tSharedUnsetCount != mark) releaseSharedUnsetFrom(mark);
    if (in.callDepth > 0) --in.callDepth;
  }
  SelfCallRow(const SelfCallRow&) = delete;
  SelfCallRow& operator=(const SelfCallRow&) = delete;
};

// Binds the array slots (after the variable slots) and the variable slots
// from `varFrom` on; false when a name holds a cell the chunk cannot hold. A
// name that holds a scalar, a collection or a native array in an array slot
// keeps the construct on the tree walker, which gives such programs their
// own errors and element rules. A function chunk's parameter slots have no
// node: they take the running call's cells.
bool bindNamedSlots(Interp& in, const VmChunk& ch, size_t varFrom, Cell** slots) {
  const size_t nv = ch.varNodes.size();
  for (size_t i = 0; i < ch.arrNodes.size(); ++i) {
    Cell* c = resolveArrayCell(in, ch.arrNodes[i].get());
    if (!c || !arraySlotCellOk(*c)) return false;
    slots[nv + i] = c;
  }
  for (size_t i = varFrom; i < nv; ++i) {
    Cell* c =
        ch.varNodes[i] ? resolveVarCell(in, ch.varNodes[i]) : lookupParamCell(in, int64_t(i) + 1);
    // A parameter used only as an array: its array slot binds the cell.
    if (c && i < ch.arrayParams.size() && ch.arrayParams[i]) {
      slots[i] = c;
      continue;
    }
    if (!c || (c->kind != ckUnset && c->kind != ckScalar) || !slotHoldsCell(ch, i, *c))
      return false;
    slots[i] = c;
  }
  return true;
}

// Binds the chunk's slots for a call at `row`: parameters straight from the
// row, the other names through the interpreter's lookup.
bool bindSelfSlots(Interp& in, const VmChunk& ch, size_t row, Cell** slots) {
  const size_t np = size_t(ch.paramSlots);
  const std::vector<CellRef>& cells = in.cellPool[row];
  for (size_t j = 0; j < np; ++j) slots[j] = cells[j].get();
  return bindNamedSlots(in, ch, np, slots);
}

}  // namespace

namespace {

// Binds a compiled self call's arguments by value into `row`, as the
// binder binds plain parameters; missing ones are fresh unset locals.
[[gnu::always_inline]] inline void bindSelfArgs(Interp& in, const VmChunk& ch, const VmInstr& call,
                                                const AwkValue* vals, const double* nums,
                                                int64_t row) {
  const size_t n = size_t(ch.paramSlots), r = size_t(row);
  // Recursion finds its row at the size it needs (pointer compares: the
  // sizes would divide).
  auto* cr = in.cellPool.data() + r;
  auto* orow = in.cellPoolOwned.data() + r;
  if (!(cr < in.cellPool.data() + in.cellPool.size() &&
        orow < in.cellPoolOwned.data() + in.cellPoolOwned.size() &&
        cr->data() + n == cr->data() + cr->size() && orow->size() == n))
    sizePoolRow(in, row, int64_t(n));
  const size_t argc = size_t(call.target);
  const uint32_t mask = uint32_t(call.aux);
  if (mask & uint32_t(kSelfIntArgs)) {
    // Integer parameters: the raw int64 in the call's integer row and the
    // parameter's cell as a native integer, as the binder binds them.
    reserveIntPoolRow(in, row, int64_t(n));
    int64_t* ints = in.intCellPool[r].data();
    for (size_t j = 0; j < n; ++j) {
      const int64_t v = j < argc ? bitsInt(nums[j]) : 0;
      ints[j] = v;
      poolSetInt(in, row, int64_t(j), v);
    }
    return;
  }
  CellRef* cells = in.cellPool[r].data();
  const uint8_t* owned = in.cellPoolOwned[r].data();
  for (size_t j = 0; j < n; ++j) {
    if (j >= argc) {
      poolResetUnset(in, row, int64_t(j));
    } else if ((mask >> j) & 1u) {
      // The binder's numeric store: a plain owned cell takes the word.
      const double x = *nums++;
      Cell* c = cells[j].get();
      if (c && owned[j] && isPlainScalarCell(*c) && !std::isnan(x)) {
        c->word = std::bit_cast<uint64_t>(x);
        c->frozen = false;
      } else {
        poolSetNum(in, row, int64_t(j), x);
      }
    } else {
      poolSetScalar(in, row, int64_t(j), *vals++);
    }
  }
}

}  // namespace

void callSelfCompiled(Interp& in, const VmChunk& ch, const VmInstr& call, const AwkValue* vals,
                      const double* nums, ExecFlow& flow) {
  Node* fn = ch.fnNode.get();
  if (signalDeliveryDue(in)) deliverPendingSignals(in);
  SelfCallRow sr(in);
  const size_t r = size_t(sr.row);
  bindSelfArgs(in, ch, call, vals, nums, sr.row);
  // The frame carries the caller's want, as the tree walker's numeric call
  // route sets it.
  Frame frame{fn, (call.aux & kSelfResultNum) != 0, false, sr.row};
  if (tRunDepth + 1 < kMaxSelfDepth) {
    FramePush top(in, frame);
    // Small frames bind on the C stack; the row's cells stay put while the
    // call runs, the slots only name them.
    constexpr size_t kLocalSlots = 8;
    Cell* local[kLocalSlots];
    std::vector<Cell*> more;
    Cell** slots = local;
    const size_t nv = ch.varNodes.size() + ch.arrNodes.size();
    if (nv > kLocalSlots) {
      more.resize(nv);
      slots = more.data();
    }
    if (bindSelfSlots(in, ch, r, slots)) {
      runChunkCell(in, ch, slots, flow);
      if (flow.kind == ckNext || flow.kind == ckNextfile || flow.kind == ckExit)
        throwRecordStatus(flow.kind);
      if (flow.kind != ckReturn && flow.kind != ckReturnNum) {
        flow.kind = ckReturn;
        flow.retVal = uninitScalarValue();
      }
      return;
    }
  }
  // Deep recursion, or a name the chunk cannot hold: the tree walker runs
  // this call in the row already bound.
  flow.kind = ckReturn;
  runFunctionBodyTreeWalk(in, fn, frame, flow.retVal);
}

int64_t chunkRunDepth() noexcept { return tRunDepth; }

bool hasTypedParams(const Node* fn) {
  for (const auto& t : fn->fnParamTypes())
    if (t) return true;
  return false;
}

bool onlyIntTypedParams(const Node* fn) {
  const auto& types = fn->fnParamTypes();
  const BoolList& ip = fn->fnIntParams();
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i] && !(fn->fnHasIntParams() && i < ip.size() && ip[i])) return false;
  return true;
}

bool vmRunAllowed(const Interp& in) {
  // Native-integer globals are fine: chunks update them only through the
  // native forms and hand every other use to the tree walker. Native lets
  // are out of sight while no let scope is open. Native floats are fine
  // too: only the slots compiled for them bind their cells, and chunks store
  // only numbers into those (vm_compile).
  if (in.hasOperatorImpls || in.comptimeMode || in.traceEnabled || !in.letScopes.empty() ||
      in.stacklessCallActive)
    return false;
  if (!in.frames.empty()) {
    const Node* fn = in.frames.back().fn;
    if (fn && !onlyIntTypedParams(fn)) return false;
  }
  return true;
}

bool bindChunkSlots(Interp& in, const VmChunk& chunk, std::vector<Cell*>& slots) {
  slots.resize(chunk.varNodes.size() + chunk.arrNodes.size());
  return bindNamedSlots(in, chunk, 0, slots.data());
}

void prepareChunkConsts(Interp& in, VmChunk& chunk) {
  chunk.constVals.assign(chunk.consts.size(), AwkValue());
  chunk.constNums.assign(chunk.consts.size(), 0.0);
  for (size_t i = 0; i < chunk.consts.size(); ++i) {
    Node* n = chunk.consts[i].get();
    if (n && n->kind() == nkNumber) chunk.constNums[i] = n->numVal();
    if (n && (n->kind() == nkNumber || n->kind() == nkString)) evalExpr(in, n, chunk.constVals[i]);
  }
}

namespace {

// A self call run inside the caller's dispatch loop: where to resume, the
// caller's stack heights and slots, and the call's pool row.
struct InlineCall {
  int64_t pc;
  int64_t sp;
  int64_t nsp;
  Cell* const* slots;  // the caller's
  int64_t row;
  bool wantNum;
};

// Per run depth: the open inline calls. A deque: deeper runs grow it while
// shallower runs hold references into it.
struct InlineStacks {
  std::vector<InlineCall> calls;
};
thread_local std::deque<InlineStacks> tInline;

// Ends one inline call: its frame, its pool row and its share of the run
// depth. Its binding shared no caller cell (no argument is a bare
// variable), and every call it made gave back its own.
inline void endInlineCall(Interp& in, const InlineCall&) noexcept {
  in.frames.pop_back();
  if (in.callDepth > 0) --in.callDepth;
  --tRunDepth;
}

// The open inline calls of a run, in a per-depth array sized once (they nest
// at most kMaxSelfDepth deep). On an error or signal leaving the run, those
// still open end as the nested runs would have ended.
struct InlineUnwind {
  Interp& in;
  InlineCall* calls = nullptr;
  int64_t n = 0;
  bool open() const noexcept { return n > 0; }
  ~InlineUnwind() {
    while (n > 0) endInlineCall(in, calls[--n]);
  }
};

}  // namespace

FlowKind runChunkCell(Interp& in, const VmChunk& ch, Cell* const* runSlots, ExecFlow& flow,
                      SliceBudget* budget) {
  flow.reset();
  RunDepthGuard guard;
  size_t d = size_t(guard.depth);
  Cell* const* slots = runSlots;
  InlineUnwind unwind{in};
  // Pointer compares: the rows' sizes would divide.
  if (in.runChunkStackPool.data() + d >= in.runChunkStackPool.data() + in.runChunkStackPool.size())
      [[unlikely]]
    in.runChunkStackPool.resize(d + 1);
  if (in.runChunkNumStackPool.data() + d >=
      in.runChunkNumStackPool.data() + in.runChunkNumStackPool.size()) [[unlikely]]
    in.runChunkNumStackPool.resize(d + 1);
  std::vector<AwkValue>& stv = in.runChunkStackPool[d];
  std::vector<double>& nsv = in.runChunkNumStackPool[d];
  if (stv.size() < size_t(ch.maxStack) + 1) stv.resize(size_t(ch.maxStack) + 1);
  if (nsv.size() < size_t(ch.maxNumStack) + 1) nsv.resize(size_t(ch.maxNumStack) + 1);
  AwkValue* st = stv.data();
  double* ns = nsv.data();
  // For-in frames, sized once: a nested run may grow the pool's outer
  // vector, which moves the rows but not their storage.
  RunForInFrame* fi = nullptr;
  if (ch.maxForIn > 0) {
    if (in.runChunkForInPool.size() <= d) in.runChunkForInPool.resize(d + 1);
    if (in.runChunkForInPool[d].size() < size_t(ch.maxForIn))
      in.runChunkForInPool[d].resize(size_t(ch.maxForIn));
    fi = in.runChunkForInPool[d].data();
  }
  int64_t fip = 0;
  Cell* const* arrs = slots + ch.varNodes.size();
  int64_t backJumps = 0;
  int64_t sp = 0, nsp = 0;
  const VmInstr* code = ch.code.data();
  Node* const* consts = reinterpret_cast<Node* const*>(ch.consts.data());
  static_assert(sizeof(NodeRef) == sizeof(Node*), "a node reference is one pointer");
  const double* constNums = ch.constNums.data();
  int64_t pc = 0;
  // Set by a number read of a cell that is not a plain number; only the
  // numeric comparison reads and clears it.
  bool impure = false;
  for (;;) {
    const VmInstr& I = code[pc++];
    switch (I.op) {
      case opConst:
        st[sp++] = ch.constVals[size_t(I.target)];
        break;
      case opConstNum:
        ns[nsp++] = constNums[I.target];
        break;
      case opLoadVar: {
        Cell& c = *slots[I.target];
        if (c.kind != ckScalar) promoteToScalar(c);
        // A plain number word (or a native float's, which holds its double)
        // reads as cellGetValueInto would give it.
        if (!c.scalarBox && !(c.isNativeInt || c.isNativeStr) && wordIsDouble(c.word))
          putNum(st[sp++], std::bit_cast<double>(c.word));
        else if (I.aux != 3)
          cellGetValueInto(c, st[sp++]);
        else if (c.isNativeInt && !c.scalarBox && !c.isNativeStr)
          putInt(st[sp++], c.nativeInt);
        else
          evalExpr(in, consts[I.redirTarget], st[sp++]);
        break;
      }
      case opLoadVarNum:
        // aux 1 marks the operands of a numeric comparison; aux 2 reads a
        // native integer as int64.
        if (I.aux == 2) {
          const Cell& c = *slots[I.target];
          if (c.kind == ckScalar && c.isNativeInt) [[likely]] {
            ns[nsp++] = intBits(c.nativeInt);
          } else {
            impure = true;
            ns[nsp++] = 0;
          }
          break;
        }
        ns[nsp++] = I.aux ? cellNumForCompare(*slots[I.target], impure) : cellNum(*slots[I.target]);
        break;
      case opConstInt:  // aux 1: onto the number stack as int64
        ns[nsp++] = intBits(I.target);
        break;
      case opLoadIntParamI:  // aux 1: onto the number stack as int64
        ns[nsp++] = intBits(intParamOf(in, I.target, nullptr));
        break;
      case opIntArith: {
        int64_t a, b;
        if (I.aux & 12) {  // a variable and the literal after the node
          b = int64_t(constNums[I.target + 1]);
          if (I.aux & 8) {
            a = intParamOf(in, I.redirTarget, nullptr);
          } else {
            const Cell& c = *slots[I.redirTarget];
            if (c.kind == ckScalar && c.isNativeInt) [[likely]] {
              a = c.nativeInt;
            } else {
              impure = true;
              a = 0;
            }
          }
          ++nsp;
        } else {
          b = bitsInt(ns[--nsp]);
          a = bitsInt(ns[nsp - 1]);
        }
        int64_t r;
        if (!intArith(I.binOp, a, b, r)) [[unlikely]] {
          Node* node = consts[I.target];
          if (node->overflowMode == omWrap && I.binOp != boMod) {
            // r holds the wrapped result the tree walker gives.
          } else if ((I.aux & 3) == 1) {
            // The consumer hands its node back: the tree walker raises
            // the overflow in its own order of checks.
            impure = true;
          } else {
            r = intBinaryOp(in, node, a, b, true);
          }
        }
        ns[nsp - 1] = intBits(r);
        break;
      }
      case opClampInt: {  // aux 1: an integer expression's value
        const int64_t v = bitsInt(ns[--nsp]);
        if (impure) [[unlikely]] {
          impure = false;
          sp = evalNodeOnStack(in, consts[I.redirTarget], I.voidCtx, st, sp);
        } else if (!I.voidCtx) {
          setIntValue(st[sp++], v);
        }
        break;
      }
      case opAssignIntParamArr:
      case opAssignIntParamArrK:
      case opAssignIntParam:
      case opIncrIntParam: {
        // An integer parameter's update on the call's integer row and its
        // cell; the recorded node runs on the tree walker whenever the fast
        // form does not apply (frozen, overflow, wrapping).
        Node* node = consts[I.target];
        int64_t v = 0;
        size_t k = size_t(I.aux);
        bool converts = true;
        if (I.op == opAssignIntParam) {
          v = bitsInt(ns[--nsp]);
        } else if (I.op != opIncrIntParam) {
          // n = a[m], n = a[K]: the element (created when missing) as the
          // tree walker converts it; one past the range takes its route.
          converts = elemAsInt(
              in, *arrs[I.redirTarget],
              I.op == opAssignIntParamArr ? intParamOf(in, I.aux, nullptr) : int64_t(I.aux), v);
          k = size_t(node->asgnIntSlot().load());
        }
        bool fast = converts && !impure && !in.frames.empty();
        impure = false;
        int64_t* slotp = nullptr;
        Cell* cell = nullptr;
        if (fast) {
          const size_t row = size_t(in.frames.back().poolRow);
          fast = row < in.intCellPool.size() && k < in.intCellPool[row].size() &&
                 row < in.cellPool.size() && k < in.cellPool[row].size();
          if (fast) {
            slotp = &in.intCellPool[row][k];
            cell = in.cellPool[row][k].get();
            fast = cell && cell->kind == ckScalar && cell->isNativeInt && !cell->frozen &&
                   node->overflowMode != omWrap;
          }
        }
        int64_t old = 0, r = 0;
        if (fast) {
          old = *slotp;
          if (I.op != opIncrIntParam) {
            fast = plainIntOp(I.asgnOp, old, v, r);
          } else {
            const bool up = node->kind() == nkPreIncr || node->kind() == nkPostIncr;
            fast = plainIntOp(up ? aoAdd : aoSub, old, 1, r);
          }
        }
        if (!fast) {
          sp = evalNodeOnStack(in, node, I.voidCtx, st, sp);
          break;
        }
        *slotp = r;
        storeNativeIntInPlace(*cell, r);
        if (!I.voidCtx)
          setIntValue(st[sp++],
                      (node->kind() == nkPostIncr || node->kind() == nkPostDecr) ? old : r);
        break;
      }
      case opJumpIfNumCmpFalsy: {
        double l, r;
        if ((I.aux & 3) == 3) {
          // A native integer against the literal after the node.
          const Cell& c = *slots[I.aux >> 3];
          bool t;
          if (c.kind == ckScalar && c.isNativeInt) [[likely]]
            t = cmpOrdered<int64_t>(I.cmpOp, c.nativeInt, int64_t(constNums[I.redirTarget + 1]));
          else
            t = evalComparison(in, consts[I.redirTarget]);
          if (!t) pc = I.target;
          break;
        }
        if ((I.aux & 3) == 2) {
          // A variable against the literal after the comparison's node.
          l = cellNumForCompare(*slots[I.aux >> 2], impure);
          r = constNums[I.redirTarget + 1];
        } else {
          nsp -= 2;
          l = ns[nsp];
          r = ns[nsp + 1];
        }
        if (I.aux == 1) {  // int64 operands
          bool t;
          if (!impure) [[likely]] {
            t = cmpOrdered<int64_t>(I.cmpOp, bitsInt(l), bitsInt(r));
          } else {
            impure = false;
            t = evalComparison(in, consts[I.redirTarget]);
          }
          if (!t) pc = I.target;
          break;
        }
        bool t;
        if (!impure && std::fabs(l) < kTwo53 && std::fabs(r) < kTwo53) {
          t = compareFloat(I.cmpOp, l, r);
        } else {
          impure = false;
          t = evalComparison(in, consts[I.redirTarget]);
        }
        if (!t) pc = I.target;
        break;
      }
      case opStoreVar:
        cellAssignValue(storeCell(*slots[I.target], ch, I.target), st[sp - 1]);
        break;
      case opStoreVarNum: {
        double x = ns[--nsp];
        setCellNum(storeCell(*slots[I.target], ch, I.target), x);
        if (!I.voidCtx) setNumValue(st[sp++], x);
        break;
      }
      case opCompoundVar: {
        // aoAssign: a native float's store of the number read.
        double r = toNum(st[--sp]);
        Cell& c = storeCell(*slots[I.target], ch, I.target);
        double nv = updateArith(I.asgnOp, cellGetNum(c), r);
        setCellNum(c, nv);
        if (!I.voidCtx) setNumValue(st[sp++], nv);
        break;
      }
      case opCompoundVarNumFast: {
        double r = ns[--nsp];
        Cell& c = storeCell(*slots[I.target], ch, I.target);
        double nv = compoundArith(I.asgnOp, cellGetNum(c), r);
        setCellNum(c, nv);
        if (!I.voidCtx) setNumValue(st[sp++], nv);
        break;
      }
      case opPostVar: {
        Cell& c = storeCell(*slots[I.target], ch, I.target);
        double o = cellGetNum(c);
        setCellNum(c, I.asgnOp == aoAdd ? o + 1 : o - 1);
        if (!I.voidCtx) setNumValue(st[sp++], o);
        break;
      }
      case opBinaryNum: {
        double b = toNum(st[--sp]);
        double a = toNum(st[sp - 1]);
        setNumValue(st[sp - 1], arithOf(I.binOp, a, b));
        break;
      }
      case opBinaryNumFast: {
        if (I.aux) {  // a variable and a literal
          ns[nsp++] = arithOf(I.binOp, cellNum(*slots[I.target]), constNums[I.redirTarget]);
          break;
        }
        double b = ns[--nsp];
        ns[nsp - 1] = arithOf(I.binOp, ns[nsp - 1], b);
        break;
      }
      case opNegNum:
        ns[nsp - 1] = -ns[nsp - 1];
        break;
      case opNeg:
        setNumValue(st[sp - 1], -toNum(st[sp - 1]));
        break;
      case opPos:
        setNumValue(st[sp - 1], toNum(st[sp - 1]));
        break;
      case opCompare: {
        sp -= 2;
        bool t = compareTop(in, st[sp], st[sp + 1], I.cmpOp, consts[I.redirTarget]);
        setTruthValue(st[sp++], t);
        break;
      }
      case opLoadIntParamNum:
        ns[nsp++] = double(intParamOf(in, I.target, nullptr));
        break;
      case opLoadIntParam:
        setIntValue(st[sp++], intParamOf(in, I.target, consts[I.redirTarget]));
        break;
      case opJumpIfIntParamCmpFalsy:
        if (!cmpOrdered<int64_t>(I.cmpOp, intParamOf(in, I.redirTarget, nullptr),
                                 intParamOf(in, I.aux, nullptr)))
          pc = I.target;
        break;
      case opJumpIfIntParamConstCmpFalsy:
        // The literal is integral and below 2^53, so its double is exact.
        if (!cmpOrdered<int64_t>(I.cmpOp, intParamOf(in, I.redirTarget, nullptr),
                                 int64_t(consts[size_t(I.aux)]->numVal())))
          pc = I.target;
        break;
      case opJumpIfCmpFalsy:
        sp -= 2;
        if (!compareTop(in, st[sp], st[sp + 1], I.cmpOp, consts[I.redirTarget])) pc = I.target;
        break;
      case opMatch:
        setTruthValue(st[sp++], evalCond(in, consts[I.target]));
        break;
      case opJumpIfFalsy:
        if (!truthOf(st[--sp])) pc = I.target;
        break;
      case opJumpIfTruthy:
        if (truthOf(st[--sp])) pc = I.target;
        break;
      case opJump:
        // A backward jump starts an iteration: signals arrive there, as
        // they do per iteration on the tree walker.
        if (I.target < pc && signalDeliveryDue(in)) deliverPendingSignals(in);
        // Every backward jump counts (an inner loop's iterations are the
        // slice's work too), but a slice ends only between iterations of
        // the run's own chunk, with nothing in flight (never inside an
        // inline self call).
        if (budget && budget->limit > 0 && I.target < pc && ++backJumps >= budget->limit &&
            I.target == 0 && sp == 0 && nsp == 0 && fip == 0 && !unwind.open()) {
          budget->stopped = true;
          return ckNone;
        }
        pc = I.target;
        break;
      case opPop:
        --sp;
        break;
      case opEvalNode: {
        Node* n = consts[I.target];
        if (I.aux == 1) {  // a statement handed back whole
          execStmt(in, n, flow);
          if (flow.kind != ckNone) {
            if (unwind.open() &&
                (flow.kind == ckNext || flow.kind == ckNextfile || flow.kind == ckExit))
              throwRecordStatus(flow.kind);
            return flow.kind;
          }
        } else if (I.aux == 2) {  // read as a number
          const double x = evalNum(in, n);
          if (!I.voidCtx) setNumValue(st[sp++], x);
        } else {
          sp = evalNodeOnStack(in, n, I.voidCtx, st, sp);
        }
        break;
      }
      case opNext:
        // Inside an inline call these cross a function boundary, as from
        // a nested run: they leave as the interpreter's signal.
        if (unwind.open()) throwRecordStatus(ckNext);
        flow.kind = ckNext;
        return ckNext;
      case opNextfile:
        closeMainInput(in);
        if (unwind.open()) throwRecordStatus(ckNextfile);
        flow.kind = ckNextfile;
        return ckNextfile;
      case opExit:
      case opLoopReturn:
        execStmt(in, consts[I.target], flow);
        if (unwind.open() &&
            (flow.kind == ckNext || flow.kind == ckNextfile || flow.kind == ckExit))
          throwRecordStatus(flow.kind);
        return flow.kind;
      case opCallSelf: {
        if (I.aux != kSelfArgsUnbound) {
          int64_t nn = 0;
          for (uint32_t m = uint32_t(I.aux) & ~uint32_t(kSelfResultNum | kSelfIntArgs); m;
               m &= m - 1)
            ++nn;
          sp -= I.target - nn;
          nsp -= nn;
          if (tRunDepth + 1 < kMaxSelfDepth && ch.varNodes.size() == size_t(ch.paramSlots) &&
              ch.maxForIn == 0 && ch.arrayParams.empty()) {
            // The call runs in this loop: no nested run, its frame and
            // slots stacked here. Array slots name globals, so the run's
            // own array slots serve every level; a chunk with array
            // parameters, whose arrays are the call's, and one with for-in
            // loops, whose frames are per run, call themselves through
            // nested runs.
            if (signalDeliveryDue(in)) deliverPendingSignals(in);
            if (!unwind.calls) {
              if (tInline.size() <= d) tInline.resize(d + 1);
              std::vector<InlineCall>& calls = tInline[d].calls;
              if (calls.size() < size_t(kMaxSelfDepth) + 1) calls.resize(size_t(kMaxSelfDepth) + 1);
              unwind.calls = calls.data();
              // Each frame uses at most the chunk's stack heights above its
              // caller's, and frames nest at most kMaxSelfDepth deep: sized
              // once, the stacks never move during the run.
              const size_t vals = size_t(ch.maxStack + 1) * (kMaxSelfDepth + 1);
              const size_t nums = size_t(ch.maxNumStack + 1) * (kMaxSelfDepth + 1);
              std::vector<AwkValue>& stv = in.runChunkStackPool[d];
              if (stv.size() < vals) stv.resize(vals);
              st = stv.data();
              std::vector<double>& nsv = in.runChunkNumStackPool[d];
              if (nsv.size() < nums) nsv.resize(nums);
              ns = nsv.data();
            }
            // Written in place; counted once its frame is pushed.
            InlineCall& call = unwind.calls[unwind.n];
            call.pc = pc;
            call.sp = sp;
            call.nsp = nsp;
            call.slots = slots;
            call.row = in.callDepth++;
            call.wantNum = (I.aux & kSelfResultNum) != 0;
            try {
              bindSelfArgs(in, ch, I, st + sp, ns + nsp, call.row);
            } catch (...) {
              if (in.callDepth > 0) --in.callDepth;
              throw;
            }
            in.frames.push_back(Frame{ch.fnNode.get(), call.wantNum, false, call.row});
            ++tRunDepth;
            ++unwind.n;
            // The callee's stacks start where the caller's end.
            // Every variable is a parameter: the slots are the row's cells,
            // which stay put while the call runs (only this call binds row).
            static_assert(sizeof(CellRef) == sizeof(Cell*), "a cell reference is one pointer");
            slots = reinterpret_cast<Cell* const*>(in.cellPool[size_t(call.row)].data());
            pc = 0;
            break;
          }
          // The callee's result travels in this run's flow, which holds
          // nothing until this run returns.
          callSelfCompiled(in, ch, I, st + sp, ns + nsp, flow);
          if (I.aux & kSelfResultNum)
            ns[nsp++] = flow.kind == ckReturnNum ? flow.retNum : toNum(flow.retVal);
          else if (flow.kind == ckReturnNum)
            setNumValue(st[sp++], flow.retNum);
          else
            st[sp++] = std::move(flow.retVal);
          flow.kind = ckNone;
          break;
        }
        Node* call = consts[I.redirTarget];
        if (guard.depth + 1 >= kMaxSelfDepth) {
          // Deep recursion continues on the tree walker and its stackless
          // runner.
          evalExpr(in, call, st[sp++]);
          break;
        }
        callSelf(in, ch, call, st[sp++]);
        break;
      }
      case opNativeIntPost: {
        // x++ and x-- (aux the step, 1 or -1): a native integer alone in its cell,
        // unfrozen and away from the limits, steps in place; the rest is
        // out of line.
        Cell& c = *slots[I.target];
        const int64_t v = c.nativeInt;
        int64_t r;
        if (nativeIntAlone(c) && !__builtin_add_overflow(v, int64_t(I.aux), &r)) [[likely]] {
          c.nativeInt = r;
          c.word = wordOfSmallInt(r);
          if (!I.voidCtx) putInt(st[sp++], v);
          break;
        }
        sp = nativeIntPostSlow(in, I, consts[I.redirTarget], c, st, sp);
        break;
      }
      case opStoreNativeIntVal: {
        // x = v, v a read no integer rule types (on the stack): a number
        // within int64 is truncated into a lone native integer in place;
        // text, other updates and other cells are converted and stored
        // out of line as the tree walker stores them.
        Cell& c = *slots[I.target];
        AwkValue& v = st[sp - 1];
        int64_t r;
        if (I.asgnOp == aoAssign && nativeIntAlone(c) && isPureNumber(v) && v.numVal >= -kTwo63 &&
            v.numVal < kTwo63) [[likely]] {
          r = int64_t(v.numVal);
          c.nativeInt = r;
          c.word = wordOfSmallInt(r);
        } else {
          r = storeNativeIntOfValue(in, consts[I.redirTarget], c, v);
        }
        if (I.voidCtx)
          --sp;
        else
          setIntValue(v, r);
        break;
      }
      case opNativeIntCompound: {
        // x op= K on a native integer: done here when the cell holds an
        // unfrozen integer and the result fits; anything else is the
        // recorded node on the tree walker, with its checks and errors.
        // aux 1: K is an int64 on the number stack.
        int64_t ki;
        bool fast = true;
        if (I.aux == 2) {  // K the constant after the node
          ki = int64_t(constNums[I.redirTarget + 1]);
        } else if (I.aux == 1) {
          ki = bitsInt(ns[--nsp]);
          fast = !impure;
          impure = false;
        } else {
          ki = int64_t(st[--sp].numVal);
        }
        Cell& c = *slots[I.target];
        Node* node = consts[I.redirTarget];
        int64_t v = 0, r = 0;
        fast = fast && c.kind == ckScalar && c.isNativeInt && !c.frozen;
        if (fast) {
          v = c.nativeInt;
          switch (I.asgnOp) {
            case aoAssign:
              r = ki;
              break;
            case aoAdd:
              fast = !__builtin_add_overflow(v, ki, &r);
              break;
            case aoSub:
              fast = !__builtin_sub_overflow(v, ki, &r);
              break;
            default:
              fast = !__builtin_mul_overflow(v, ki, &r);
              break;
          }
        }
        if (fast) {
          storeNativeIntInPlace(c, r);
          if (!I.voidCtx) setIntValue(st[sp++], r);
        } else {
          sp = evalNodeOnStack(in, node, I.voidCtx, st, sp);
        }
        break;
      }
      // ---- fields, arrays, output and for-in (vm_records) ----
      case opLoadField:
        if (I.aux > 0) {
          vmLoadFieldAt(in, I.target, st[sp++]);
        } else if (I.aux == 0) {
          double x = toNum(st[sp - 1]);
          vmLoadField(in, x, st[sp - 1]);
        } else {
          // The field's number, the value never made.
          if (I.aux == kFieldNumAt)
            ns[nsp++] = fieldNum(in, I.target);
          else
            ns[nsp - 1] = fieldNum(in, fieldNumberOf(ns[nsp - 1]));
        }
        break;
      case opStoreField:  // value, field number
        vmStoreField(in, st[sp - 1], st[sp - 2]);
        --sp;
        break;
      case opLoadNF:
        vmLoadNF(in, st[sp++]);
        break;
      case opLoadArr:
        vmLoadElem(in, *arrs[I.target], st[sp - 1]);
        break;
      case opLoadArrIntParam:
        setIntValue(st[sp], intParamOf(in, I.redirTarget, nullptr));
        vmLoadElem(in, *arrs[I.target], st[sp]);
        ++sp;
        break;
      case opStoreArrIntParam:  // value; the key is an integer parameter
      case opStoreArrIntParamVar:
      case opCopyArrIntParam:
        sp = storeAtIntKey(in, I, arrs, st, sp);
        break;
      case opStoreArr:  // key, value
        vmStoreElem(in, *arrs[I.target], st[sp - 2], st[sp - 1]);
        if (I.voidCtx) {
          sp -= 2;
        } else {
          st[sp - 2] = std::move(st[sp - 1]);
          --sp;
        }
        break;
      case opCompoundArr: {  // key, value
        double r = toNum(st[sp - 1]);
        vmCompoundElem(in, *arrs[I.target], st[sp - 2], I.asgnOp, r,
                       I.voidCtx ? nullptr : &st[sp - 2]);
        sp -= I.voidCtx ? 2 : 1;
        break;
      }
      case opPostArr:  // key
        vmPostElem(in, *arrs[I.target], st[sp - 1], I.asgnOp == aoAdd ? 1.0 : -1.0,
                   I.voidCtx ? nullptr : &st[sp - 1]);
        if (I.voidCtx) --sp;
        break;
      case opAppendVarStr:  // appended text; aux 1: none, a prefix
        if (I.aux == 1) [[unlikely]] {
          sp = prependVar(in, I, ch, *slots[I.target], st, sp);
          break;
        }
        vmAppendVar(in, *slots[I.target], ch.varNames[size_t(I.target)], st[sp - 1],
                    I.voidCtx ? nullptr : &st[sp - 1]);
        if (I.voidCtx) --sp;
        break;
      case opAppendArrStr:  // appended text, key
        vmAppendElem(in, *arrs[I.target], st[sp - 1], st[sp - 2],
                     I.voidCtx ? nullptr : &st[sp - 2]);
        sp -= I.voidCtx ? 2 : 1;
        break;
      case opInArr: {
        bool t = vmInElem(in, *arrs[I.target], st[sp - 1]);
        setTruthValue(st[sp - 1], t);
        break;
      }
      case opDeleteKey:
        --sp;
        vmDeleteElem(in, *arrs[I.target], st[sp]);
        break;
      case opDeleteArr:
        vmDeleteAll(*arrs[I.target]);
        break;
      case opJoinKey:
        sp -= I.target - 1;
        vmJoinKey(in, &st[sp - 1], I.target);
        break;
      case opConcat:
        vmConcat(in, st[sp - 2], st[sp - 1]);
        --sp;
        break;
      case opPrint:
        sp -= I.target;
        vmPrint(in, I, I.redirect != rkNone ? consts[I.redirTarget] : nullptr, st + sp, I.target);
        break;
      case opPrintf:
        sp -= I.target;
        vmPrintf(in, I, I.redirect != rkNone ? consts[I.redirTarget] : nullptr, st + sp, I.target);
        break;
      case opGetline:
        evalGetline(in, consts[I.target], st[sp++]);
        break;
      case opCallBuiltin:
      case opCallOther:
        // One call site: a second one changes the dispatch loop's register
        // use elsewhere (self calls lose about 1.5 %).
        (I.op == opCallOther ? callOther : callBuiltinNode)(in, consts[I.target], st[sp++]);
        break;
      case opForInInit:
        vmForInInit(*arrs[I.target], fi[fip++]);
        break;
      case opForInNext: {
        RunForInFrame& f = fi[fip - 1];
        if (f.pos >= f.keys.size()) {
          pc = I.target;
          break;
        }
        // Each key starts an iteration: signals arrive there, as on the
        // tree walker.
        if (signalDeliveryDue(in)) deliverPendingSignals(in);
        break;
      }
      case opForInStoreVar:
        vmForInStore(in, fi[fip - 1], *slots[I.target], ch.consts[size_t(I.redirTarget)].get());
        break;
      case opForInPop:
        fi[--fip].keys.clear();
        break;
      case opHalt:
        return ckNone;
      case opReturn: {
        // What is returned: 1 a number on the number stack, 2 a value on
        // the value stack, 0 nothing. aux 2 returns a variable, read here as
        // opLoadVar reads it.
        int ret = I.aux == 1 ? 1 : I.target ? 2 : 0;
        if (I.aux == kReturnByCaller) {
          // Evaluated while the call's frame is on top: its parameters, and
          // the want the tree walker's return reads.
          Node* rv = consts[I.redirTarget];
          const Frame& top = in.frames.back();
          if (top.wantNum) {
            ns[nsp++] = evalReturnNum(in, top.fn, rv);
            ret = 1;
          } else if (top.wantInt && !unwind.open()) {
            flow.retInt = evalReturnInt(in, top.fn, rv);
            flow.kind = ckReturnInt;
            return ckReturnInt;
          } else {
            evalExpr(in, rv, st[sp++]);
          }
        } else if (I.aux == 2) {
          Cell& c = *slots[I.redirTarget];
          if (c.kind != ckScalar) promoteToScalar(c);
          if (!c.scalarBox && !(c.isNativeInt || c.isNativeFloat || c.isNativeStr) &&
              wordIsDouble(c.word)) {
            ns[nsp++] = std::bit_cast<double>(c.word);
            ret = 1;
          } else {
            cellGetValueInto(c, st[sp++]);
          }
        }
        // A collection leaves the frame as the tree walker's return hands it.
        if (ret == 2 && st[sp - 1].extKind == vekCollection)
          shareReturnedCollection(
              in, consts[I.aux == kReturnByCaller ? I.redirTarget : I.target - 1], st[sp - 1]);
        if (unwind.open()) {
          // The end of an inline self call: the result goes to the caller.
          const InlineCall& call = unwind.calls[--unwind.n];
          endInlineCall(in, call);
          slots = call.slots;
          pc = call.pc;
          if (ret == 1) {
            double x = ns[--nsp];
            sp = call.sp;
            nsp = call.nsp;
            if (call.wantNum)
              ns[nsp++] = x;
            else
              setNumValue(st[sp++], x);
          } else if (ret == 2) {
            const int64_t at = --sp;
            sp = call.sp;
            nsp = call.nsp;
            if (call.wantNum) {
              ns[nsp++] = toNum(st[at]);
            } else {
              if (at != sp) st[sp] = std::move(st[at]);
              ++sp;
            }
          } else {
            sp = call.sp;
            nsp = call.nsp;
            if (call.wantNum)
              ns[nsp++] = 0;
            else
              st[sp++] = uninitScalarValue();
          }
          break;
        }
        // A function chunk's return: the value travels in the flow.
        if (ret == 1) {
          flow.retNum = ns[--nsp];
          flow.kind = ckReturnNum;
          return ckReturnNum;
        }
        if (ret == 2)
          flow.retVal = std::move(st[--sp]);
        else
          flow.retVal = uninitScalarValue();
        flow.kind = ckReturn;
        return ckReturn;
      }
      default:
        // The compilers emit no other opcode yet.
        throw ValueError("bytecode VM: unsupported opcode " + std::string(opcodeName(I.op)));
    }
  }
}

namespace {
thread_local std::vector<std::vector<Cell*>> tValueRunRows;
}  // namespace

namespace {

// The slots a run binds, through the cache when it can serve; nil when a
// slot names a cell the chunk cannot hold.
// A chunk without slots binds nothing and is still bound: its rows are
// empty, and their data() would read as a failed binding.
Cell* const kNoSlots[1] = {nullptr};
Cell* const* rowData(const std::vector<Cell*>& row) { return row.empty() ? kNoSlots : row.data(); }

Cell* const* slotsForRun(Interp& in, const VmChunk& chunk, SlotCache* cache) {
  bool cacheable = cache && in.frames.empty() && in.letScopes.empty();
  if (cacheable && cache->built)
    return chunkSlotsStillValid(chunk, cache->cells.data()) ? rowData(cache->cells) : nullptr;
  if (cacheable) {
    if (!bindChunkSlots(in, chunk, cache->cells)) return nullptr;
    cache->built = true;
    return rowData(cache->cells);
  }
  size_t d = size_t(chunkRunDepth());
  if (tValueRunRows.size() <= d) tValueRunRows.resize(d + 1);
  if (!bindChunkSlots(in, chunk, tValueRunRows[d])) return nullptr;
  return rowData(tValueRunRows[d]);
}

}  // namespace

bool bindChunkForRun(Interp& in, const VmChunk& chunk, SlotCache* cache) {
  return slotsForRun(in, chunk, cache) != nullptr;
}

bool runChunkToValueSlow(Interp& in, const VmChunk& chunk, SliceBudget* budget, SlotCache* cache,
                         AwkValue* out, ExecFlow& flow) {
  if (budget) budget->stopped = false;
  Cell* const* slots = slotsForRun(in, chunk, cache);
  if (!slots) return false;
  FlowKind kind = runChunkCell(in, chunk, slots, flow, budget);
  if (out) {
    if (kind == ckReturn && chunk.fnNode)
      *out = flow.retVal;
    else
      setEmptyResult(*out);
  }
  return true;
}

}  // namespace ombrix
