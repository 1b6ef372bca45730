// Increment and decrement on any assignable target: native-int and
// native-float bindings unboxed, integer context in int64, every other
// target through addToTarget (slot, dense element, substring key, lvalue).
#include "interp/exec/incdec.hpp"

#include <cmath>

#include "interp/eval/coll_elems.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/lvalue_ref.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/support/array_procs.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/struct_ops.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// An exact integer past 2^53 as the int slots give it: its digits with its
// number, no string flag.
bool isWideIntValue(const AwkValue& v) {
  return v.extKind == vekScalar && v.flags == (flagStrValid | flagNumValid | flagClassified) &&
         !(std::fabs(v.numVal) < 9007199254740992.0);
}

bool incrSubstrKey(Interp& in, Node* target, double step, double& nv) {
  if (target->kind() != nkIndex || target->idxIndices().size() != 1) return false;
  Node* call = target->idxIndices()[0].get();
  if (call->kind() != nkCall || !call->callIsBuiltin() || call->callName() != "substr")
    return false;
  const NodeList& args = call->callArgs();
  if (args.size() != 2 && args.size() != 3) return false;
  Cell* c = indexTargetArrayCell(in, target);
  if (!c || (c->kind != ckArray && c->kind != ckIntArray)) return false;
  AwkValue sv;
  evalExpr(in, args[0].get(), sv);
  Str s = toStrConvfmt(sv, in.awkCONVFMT.view());
  double m = evalSubstrPos(in, args[1].get());
  double n = args.size() == 3 ? evalSubstrPos(in, args[2].get()) : 0;
  std::string_view key = awkSubstrView(s.view(), m, args.size() == 3, n);
  nv = addAtKeyBytes(*c, key, step);
  return true;
}

}  // namespace

StepResult addToTarget(Interp& in, Node* target, double step, bool wantOld) {
  if (target->kind() == nkIndex) {
    AwkValue base = readIndexBase(in, target);
    if (base.extKind == vekCollection) {
      StepResult r;
      stepCollElem(in, target, base, step, r.oldVal, r.newVal);
      return r;
    }
    // The keyed add gives the sum alone, and the old value is not always
    // the sum less the step in doubles (0.1 + 1 - 1): a post-step's value
    // takes the general road, which reads it.
    double nv;
    if (!wantOld && incrSubstrKey(in, target, step, nv)) return {nv - step, nv};
  }
  if (target->kind() == nkFieldAccess) {
    AwkValue st = structFieldTarget(in, target);
    AwkValue old =
        structFieldOp(st, target->faField(), step > 0 ? "post++" : "post--", newAwkValueUninit());
    double o = toNum(old);
    return {o, o + step};
  }
  LvalueSlot slot;
  if (resolveLvalueSlot(in, target, slot)) {
    AwkValue old;
    slotReadValue(in, slot, old);
    double o = toNum(old);
    fusedWriteNum(in, slot, o + step, target);
    return {o, o + step};
  }
  if (target->kind() == nkVar) {
    double o = readTargetNum(in, target);
    assignLvalue(in, target, newAwkValueNum(o + step));
    return {o, o + step};
  }
  // $(i++)++: the field number, or the subscripts, run once.
  LvalueRef ref = resolveLvalue(in, target);
  double o = toNum(readLvalueRef(in, ref));
  assignLvalueRef(in, ref, newAwkValueNum(o + step));
  return {o, o + step};
}

void evalExprIncrDecr(Interp& in, Node* node, AwkValue& out, bool valueUsed) {
  NodeKind k = node->kind();
  bool pre = k == nkPreIncr || k == nkPreDecr;
  double step = (k == nkPreIncr || k == nkPostIncr) ? 1.0 : -1.0;
  Node* target = node->incrTarget().get();
  if (node->incrIsIntTarget() && !in.frames.empty()) {
    setIntValue(out, evalInt(in, node));
    return;
  }
  if (target->kind() == nkVar) {
    if (Cell* c = nativeIntCellOf(in, target)) {
      if (c->frozen) raiseFrozenBinding(target->varName());
      setIntValue(out, stepNativeIntCell(in, node, *c));
      return;
    }
    if (isNativeFloatVar(in, target)) {
      CellRef c = resolveVarCellRef(in, target);
      promoteToScalar(*c);
      if (c->frozen) raiseFrozenBinding(target->varName());
      double o = cellGetNum(*c);
      setCellNativeFloat(*c, o + step);
      setNumValue(out, pre ? c->nativeFloat : o);
      return;
    }
  }
  if (target->kind() == nkIndex) {
    // An element of a collection of integers is its exact int64, past
    // 2^53 too, its old value as well at the top.
    AwkValue base = readIndexBase(in, target);
    if (base.extKind == vekCollection) {
      int64_t o, n;
      if (stepCollIntElem(in, target, base, step > 0 ? 1 : -1, o, n)) {
        setIntValue(out, pre ? n : o);
        return;
      }
      StepResult r;
      stepCollElem(in, target, base, step, r.oldVal, r.newVal);
      setNumValue(out, pre ? r.newVal : r.oldVal);
      return;
    }
  }
  if (target->kind() == nkFieldAccess) {
    // The struct module's step: an int field's value is its whole integer,
    // past 2^53 too, the old one as well.
    AwkValue st = structFieldTarget(in, target);
    const char* op = pre ? (step > 0 ? "pre++" : "pre--") : (step > 0 ? "post++" : "post--");
    AwkValue r;
    if (!missingFieldStep(st, target->faField(), op, r))
      r = structFieldOp(st, target->faField(), op, newAwkValueUninit());
    if (isWideIntValue(r))
      out = std::move(r);
    else
      setNumValue(out, toNum(r));
    return;
  }
  StepResult r = addToTarget(in, target, step, !pre && valueUsed);
  setNumValue(out, pre ? r.newVal : r.oldVal);
}

}  // namespace ombrix
