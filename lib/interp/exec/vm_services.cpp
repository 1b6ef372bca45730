// The interpreter services the bytecode VM and the JIT call; see the header.
#include "interp/exec/vm_services.hpp"

#include <cmath>

#include "interp/eval/arith_ops.hpp"
#include "interp/eval/cells.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/support/interp_procs.hpp"
#include "runtime/text/fields.hpp"

namespace ombrix {

// Gives the VM and the JIT their access to interpreter state: swapping hook closures, pushing and
// popping frames, finding and testing cells, and handing a loop's flow back. isCurrentParam and
// nativeIntsInScope look at the top of in.frames, so they see a tier's function only while its
// frame is pushed. The leaf evaluator stands apart: evalLeafNum walks a return expression in plain
// doubles and touches neither cells nor the interpreter.
void setActionHook(Interp& in, decltype(ActionHook::fn) fn, Ref<RtObject> env) {
  installHook(in.actionHook, fn, std::move(env));
}
void setMainLoopHook(Interp& in, decltype(MainLoopHook::fn) fn, Ref<RtObject> env) {
  installHook(in.mainLoopHook, fn, std::move(env));
}
void setLoopHook(Interp& in, decltype(LoopHook::fn) fn, Ref<RtObject> env) {
  installHook(in.loopHook, fn, std::move(env));
}
void setFuncHook(Interp& in, decltype(FuncHook::fn) fn, Ref<RtObject> env) {
  installHook(in.funcHook, fn, std::move(env));
}
void setFuncIntNativeHook(Interp& in, decltype(FuncIntNativeHook::fn) fn, Ref<RtObject> env) {
  installHook(in.funcIntNativeHook, fn, std::move(env));
}

double fieldNumSlow(Interp& in, int64_t n) { return toNum(interpGetField(in, n)); }

Frame initFrame(Node* fn, bool wantNum, bool wantInt, int64_t poolRow) noexcept {
  return Frame{fn, wantNum, wantInt, poolRow};
}

void pushFrame(Interp& in, const Frame& f) { in.frames.push_back(f); }

// Popping with no frame left does nothing.
void popFrame(Interp& in) noexcept {
  if (!in.frames.empty()) in.frames.pop_back();
}

bool isCurrentParam(Interp& in, std::string_view name) {
  // A frame may carry no function; it then has no parameters to match, and outer frames are not
  // searched.
  if (in.frames.empty() || !in.frames.back().fn) return false;
  for (const std::string& p : in.frames.back().fn->fnParams())
    if (p == name) return true;
  return false;
}

bool isIntParamOf(Node* fn, std::string_view name) {
  if (!fn || !fn->fnHasIntParams()) return false;
  const StrList& params = fn->fnParams();
  // The first parameter of that name decides, even if a later duplicate is an integer. The flag
  // list may be shorter than the parameter list; a parameter past its end counts as not an
  // integer.
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] == name) return i < fn->fnIntParams().size() && fn->fnIntParams()[i];
  return false;
}

CellRef poolCellRef(Interp& in, int64_t row, int64_t col) {
  if (row < 0 || col < 0 || size_t(row) >= in.cellPool.size()) return CellRef();
  const std::vector<CellRef>& r = in.cellPool[size_t(row)];
  return size_t(col) < r.size() ? r[size_t(col)] : CellRef();
}

// Not a pure query: the cell found is promoted in place. An empty lookup result is passed on as it
// is.
CellRef lookupScalarCell(Interp& in, std::string_view name) {
  CellRef c = lookupCell(in, name);
  if (c) promoteToScalar(*c);
  return c;
}

void ensureRunChunkPools(Interp& in, size_t depth) {
  // Only the first pool's size is tested, so the five must always grow together. With depth 3 and
  // three entries, each grows to four; pools never shrink here.
  if (in.runChunkSlotsPool.size() > depth) return;
  in.runChunkSlotsPool.resize(depth + 1);
  in.runChunkArrsPool.resize(depth + 1);
  in.runChunkStackPool.resize(depth + 1);
  in.runChunkNumStackPool.resize(depth + 1);
  in.runChunkForInPool.resize(depth + 1);
}

void setLoopReturnFlow(Interp& in, ExecFlow&& flow) {
  ExecFlow& f = in.loopReturnFlow;
  // A return value left from an earlier hand-back is dropped first, since the new flow overwrites
  // retVal only when it is a return itself. A next after a return would otherwise keep the old
  // value alive.
  if (f.kind == ckReturn) f.retVal = AwkValue();
  f.retNum = flow.retNum;
  f.retInt = flow.retInt;
  f.kind = flow.kind;
  if (flow.kind == ckReturn) f.retVal = std::move(flow.retVal);
  in.loopReturnPending = true;
}

int64_t getNF(Interp& in) { return getNF(in.rf); }
Str getORS(const Interp& in) { return in.awkORS; }
Str getOFS(const Interp& in) { return in.awkOFS; }
Str getOFMT(const Interp& in) { return in.awkOFMT; }
Str getSUBSEP(const Interp& in) { return in.awkSUBSEP; }

bool nativeIntsInScope(const Interp& in) noexcept {
  if (!in.nativeIntLets.empty() || !in.nativeIntGlobals.empty()) return true;
  if (in.frames.empty() || !in.frames.back().fn) return false;
  // Any declared parameter type answers true, not just an integer one, so true means only that
  // narrowing may matter.
  for (const TypeExprRef& t : in.frames.back().fn->fnParamTypes())
    if (t) return true;
  return false;
}

// Native flags are tested first, then the box, and the word only when there is no box.
bool cellIsNumeric(const Cell* c) {
  if (!c || c->kind != ckScalar) return false;
  if (c->isNativeInt || c->isNativeFloat) return true;
  if (c->scalarBox) {
    const AwkValue& v = c->scalarBox->value;
    if (v.extKind != vekScalar) return false;
    if (!(v.flags & flagStrValid)) return true;
    // An unclassified value with a valid number and an empty string is numeric without running the
    // classification below.
    if (v.strVal.empty() && (v.flags & flagNumValid) && !(v.flags & flagClassified)) return true;
    // The strnum decision on a copy: asking must not change the cell.
    AwkValue x = v;
    classifyValue(x);
    return (x.flags & flagNumValid) && !(x.flags & flagIsStr);
  }
  if (wordIsDouble(c->word)) return true;
  // The top bit must be ruled out before the tag is read: a non-double word with it set is not a
  // number, whatever its tag.
  if (c->word >> 63) return false;
  switch (wordTag(c->word)) {
    case 0:
    case 1:
    case 5:
    case 6:
      return true;
    default:
      return false;
  }
}

bool cellExactInt(const Cell* c, double& x) {
  if (!cellIsNumeric(c)) return false;
  x = cellGetNum(*c);
  // The bound is 2^53, exclusive, because 2^53 + 1 would round to it. NaN and the infinities fail
  // the same comparison. x is already written when this answers false, so 3.5 leaves 3.5 in x; a
  // non-numeric cell leaves x untouched.
  return std::fabs(x) < 9007199254740992.0 && x == std::trunc(x) && !(x == 0 && std::signbit(x));
}

namespace {

// Holds the argument array by reference, so it must not outlive the evalLeafNum call that builds
// it.
struct LeafEnv {
  Node* fn;
  const double (&args)[8];
};

// The first matching parameter wins. An unknown name, or a ninth parameter, reads as 0.
double leafArg(const LeafEnv& env, const std::string& name) {
  const StrList& params = env.fn->fnParams();
  for (size_t i = 0; i < params.size() && i < 8; ++i)
    if (params[i] == name) return env.args[i];
  return 0;
}

double evalLeafExpr(const LeafEnv& env, const Node* e) {
  if (!e) return 0;
  switch (e->kind()) {
    case nkNumber:
      return e->numVal();
    case nkVar:
      return leafArg(env, e->varName());
    case nkBinary: {
      const BinOp op = e->binOp();
      const double l = evalLeafExpr(env, e->binL().get());
      // The right operand is evaluated only when the left one does not settle the result, so r
      // must not be computed before these two tests.
      if (op == boAnd) return l != 0 && evalLeafExpr(env, e->binR().get()) != 0 ? 1 : 0;
      if (op == boOr) return l != 0 || evalLeafExpr(env, e->binR().get()) != 0 ? 1 : 0;
      const double r = evalLeafExpr(env, e->binR().get());
      // The tree walker's own arithmetic and comparisons (a NaN makes <=
      // and >= hold, as the value comparison gives).
      if (op <= boPow) return arithOf(op, l, r);
      return compareFloat(op, l, r) ? 1 : 0;
    }
    case nkUnary: {
      const double a = evalLeafExpr(env, e->unOperand().get());
      switch (e->unOp()) {
        case uoNeg:
          return -a;
        case uoPos:
          return a;
        // Every other unary operator is taken as logical not; NaN gives 0, as it does not equal 0.
        default:
          return a == 0 ? 1 : 0;
      }
    }
    case nkTernary:
      // Only the chosen branch is evaluated. A NaN condition picks the then branch.
      return evalLeafExpr(env, e->ternCond().get()) == 0 ? evalLeafExpr(env, e->ternElse().get())
                                                         : evalLeafExpr(env, e->ternThen().get());
    case nkCall: {
      const std::string& n = e->callName();
      const NodeList& a = e->callArgs();
      // A missing argument counts as 0, so exp() gives 1.
      const double x = a.empty() ? 0 : evalLeafExpr(env, a[0].get());
      if (n == "sqrt") return std::sqrt(x);
      if (n == "sin") return std::sin(x);
      if (n == "cos") return std::cos(x);
      if (n == "exp") return std::exp(x);
      if (n == "log") return std::log(x);
      if (n == "int") return awkIntNum(x);  // the tree walker's int()
      if (n == "atan2") return std::atan2(x, a.size() > 1 ? evalLeafExpr(env, a[1].get()) : 0);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

double evalLeafNum(Node* fn, const double (&args)[8]) {
  if (!fn) return 0;
  return evalLeafExpr(LeafEnv{fn, args}, fn->fnLeafExpr().get());
}

double estimateRemainingRecords(Interp& in) {
  if (!in.mainSrc) return -1;
  const auto [pos, size] = inputProgress(in.mainSrc.get());
  const double fnr = in.awkFNR;
  // Input without a known position reports -1 and stops here. The last test keeps a mean length of
  // 0, as from an infinite FNR, out of the division.
  if (pos <= 0 || size <= 0 || fnr < 1 || double(pos) / fnr <= 0) return -1;
  if (size <= pos) return 0;
  // At byte 1000 of 5000 after 10 records the mean is 100 bytes, so 4000 / 100 gives 40 records.
  return double(size - pos) / (double(pos) / fnr);
}

int64_t storeNativeIntOfValue(Interp& in, Node* node, Cell& c, const AwkValue& v) {
  Node* target = node->asgnTarget().get();
  Node* value = node->asgnValue().get();
  promoteToScalar(c);
  // Checked before v is converted, so a frozen target is reported even when v would also fail to
  // convert.
  if (c.frozen) raiseFrozenBinding(target->varName());
  return updateNativeIntCell(in, node, c,
                             readValueToIntTyped(v, nativeIntTypeOf(in, target->varName()),
                                                 uint8_t(node->overflowMode), value));
}

}  // namespace ombrix
