// Function bodies on the tree walker: the frame and capability scope around
// a body (popped on every exit), the body's flow turned into the call's
// value, tail calls rebound into the same pool row in a loop so that deep
// tail recursion uses no native stack, and operator implementations by name.
#include "interp/eval/eval_func.hpp"

#include <string>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/node.hpp"
#include "interp/eval/cells.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/user_calls.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Pops what execFunctionBody pushed, also when the body raises.
struct BodyScope {
  Interp& in;
  bool capPushed;
  ~BodyScope() {
    in.frames.pop_back();
    if (capPushed) capabilityScopePop();
  }
};

struct DepthGuard {
  Interp& in;
  ~DepthGuard() { releasePoolRow(in); }
};

bool isIntParam(Node* fn, size_t j) {
  return fn->fnHasIntParams() && j < fn->fnIntParams().size() && fn->fnIntParams()[j];
}

void ensureIntSlot(Interp& in, int64_t row, size_t j) {
  auto& ints = in.intCellPool[size_t(row)];
  if (ints.size() <= j) ints.resize(j + 1, 0);
}

void bindStaged(Interp& in, int64_t row, size_t j, StagedArg& a) {
  switch (a.kind) {
    case takValue:
      poolSetScalar(in, row, int64_t(j), a.val);
      return;
    case takCell:
      // The caller's own cell: shared, so the slot is not ours to recycle.
      poolBindShared(in, row, int64_t(j), a.cell.get());
      return;
    case takInt:
      ensureIntSlot(in, row, j);
      in.intCellPool[size_t(row)][j] = a.intVal;
      poolSetInt(in, row, int64_t(j), a.intVal);
      return;
  }
}

int64_t satInt(double x) noexcept { return truncSatI64(x); }

}  // namespace

void execScopedFunctionBody(Interp& in, Node* fn, Frame& frame, ExecFlow& flow) {
  // The frame first: a push that raises (a spent call budget) must leave
  // no capability scope behind.
  in.frames.push_back(frame);
  BodyScope scope{in, false};
  capabilityScopePush(fn->fnCapabilities());
  scope.capPushed = true;
  execBlock(in, fn->fnBody().get(), flow);
}

void runFunctionBodyTreeWalk(Interp& in, Node* fn, Frame& frame, AwkValue& out) {
  ExecFlow flow;
  bool discarded = false;  // a link of the chain was a call statement
  for (;;) {
    execFunctionBody(in, fn, frame, flow);
    if (discarded && flow.kind >= ckReturn && flow.kind <= ckReturnInt) flow.kind = ckNone;
    switch (flow.kind) {
      case ckNone:
        out = uninitScalarValue();
        return;
      case ckReturn:
        out = std::move(flow.retVal);
        return;
      case ckReturnNum:
        setNumValue(out, flow.retNum);
        return;
      case ckReturnInt:
        setIntValue(out, flow.retInt);
        return;
      case ckBreak:
        throw ValueError("break used outside a loop (line " + std::to_string(fn->line) + ")");
      case ckContinue:
        throw ValueError("continue used outside a loop (line " + std::to_string(fn->line) + ")");
      case ckNext:
      case ckNextfile:
      case ckExit:
        throwRecordStatus(flow.kind);
      case ckTailCall: {
        bool discards = false;
        Node* target = rebindPendingTailCall(in, frame.poolRow, discards);
        discarded = discarded || discards;
        fn = target;
        frame.fn = target;
        frame.wantNum = false;
        frame.wantInt = false;
        continue;
      }
    }
  }
}

Node* rebindPendingTailCall(Interp& in, int64_t row, bool& discards) {
  Node* target = in.tcTargetFn;
  Node* call = in.tcNode;
  if (!target || !call) throw ValueError("tail call without a target");
  // Take the staged arguments out first: binding may run code that stages
  // another call.
  std::vector<StagedArg> staged = std::move(in.tcStagedArgs);
  in.tcStagedArgs.clear();
  discards = in.tcDiscardsValue;
  rebindStagedArgsInto(in, call, target, row, int64_t(staged.size()), staged);
  return target;
}

void rebindStagedArgsInto(Interp& in, Node* call, Node* fn, int64_t row, int64_t count,
                          std::vector<StagedArg>& staged) {
  const StrList& params = fn->fnParams();
  size_t n = params.size();
  sizePoolRow(in, row, int64_t(n));
  if (size_t(row) < in.cellPoolOwned.size()) {
    auto& owned = in.cellPoolOwned[size_t(row)];
    std::fill(owned.begin(), owned.end(), uint8_t(0));
  }
  if (fn->fnHasIntParams()) reserveIntPoolRow(in, row, int64_t(n));
  size_t given = count < 0 ? 0 : size_t(count);
  if (given > staged.size()) given = staged.size();
  bool named = false;
  if (call && call->kind() == nkCall)
    for (const std::string& nm : call->callArgNames())
      if (!nm.empty()) named = true;
  if (!named) {
    for (size_t j = 0; j < n; ++j) {
      if (j < given) {
        bindStaged(in, row, j, staged[j]);
      } else {
        bindLeftOutParam(in, fn, row, j);
      }
    }
    return;
  }
  const ArgBinding b = bindNamedArgs(call->callArgNames(), given, params);
  if (!b.error.empty())
    throw ValueError("call to '" + shownName(fn->fnName()) + "': " + b.error + " (line " +
                     std::to_string(call->line) + ")");
  for (size_t j = 0; j < n; ++j) bindLeftOutParam(in, fn, row, j);
  for (size_t j = 0; j < n; ++j)
    if (b.slots[j] >= 0) bindStaged(in, row, j, staged[size_t(b.slots[j])]);
}

bool callOperatorImpl(Interp& in, std::string_view name, const AwkValue* args, int64_t count,
                      AwkValue& out) {
  out = AwkValue();
  NodeRef* found = in.functions.find(name);
  if (!found || !*found) return false;
  Node* fn = found->get();
  int64_t row = acquirePoolRow(in);
  DepthGuard depth{in};
  size_t n = fn->fnParams().size();
  sizePoolRow(in, row, int64_t(n));
  if (fn->fnHasIntParams()) reserveIntPoolRow(in, row, int64_t(n));
  for (size_t i = 0; i < n; ++i) {
    bool intP = isIntParam(fn, i);
    if (int64_t(i) < count) {
      poolSetScalar(in, row, int64_t(i), args[i]);
      if (intP) {
        ensureIntSlot(in, row, i);
        in.intCellPool[size_t(row)][i] = satInt(toNum(args[i]));
      }
    } else {
      poolResetUnset(in, row, int64_t(i));
      if (intP) {
        ensureIntSlot(in, row, i);
        in.intCellPool[size_t(row)][i] = 0;
      }
    }
  }
  Frame frame{fn, false, false, row};
  runFunctionBodyTreeWalk(in, fn, frame, out);
  return true;
}

void setOutputSink(Interp& in, const OutputSinkHook& sink) {
  // Copying the slot takes a reference to the new environment before the
  // old one is released.
  in.outputSink = sink;
}

}  // namespace ombrix
