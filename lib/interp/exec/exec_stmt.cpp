// Statement execution: the block executor and one case per statement kind.
// Control leaves statements as an ExecFlow status (break, continue, return,
// next, nextfile, exit), so a rule that runs `next` on every record pays no
// exception; loops hand the leaving kinds to their caller unchanged.
#include "interp/exec/exec_stmt.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/static_tests.hpp"
#include "runtime/collections/collections.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/tree/node_ctors.hpp"
#include "interp/builtins/builtins_tasks.hpp"
#include "interp/eval/eval_cond.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/incdec.hpp"
#include "interp/exec/let_scopes.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/exec/print_output.hpp"
#include "interp/exec/run_program.hpp"
#include "interp/exec/signals_interp.hpp"
#include "interp/exec/user_calls.hpp"
#include "runtime/tasks/channels.hpp"
#include "runtime/tasks/coop.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/task_route.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// A loop condition that is a comparison, the usual bound test, goes
// straight to its evaluator: evalCond would dispatch to it on every pass.
inline bool isComparisonNode(const Node* cond) {
  return cond && cond->kind() == nkBinary && cond->binOp() >= boLt && cond->binOp() <= boNe;
}

inline bool loopCond(Interp& in, Node* cond, bool isComparison) {
  return isComparison ? evalComparison(in, cond) : evalCond(in, cond);
}

// A loop the VM ran to its end: its leaving flow, if any, comes back here.
void takeLoopReturn(Interp& in, ExecFlow& flow) {
  if (in.loopReturnPending) {
    flow = std::move(in.loopReturnFlow);
    in.loopReturnPending = false;
    in.loopReturnFlow = ExecFlow();
  }
}

bool offerLoop(Interp& in, Node* loop, int64_t hint) {
  return in.loopHook.fn && in.loopHook(in, loop, hint);
}

void execWhile(Interp& in, Node* stmt, ExecFlow& flow) {
  Node* cond = stmt->whCond().get();
  Node* body = stmt->whBody().get();
  const bool cmp = isComparisonNode(cond);
  ExecFlow bf;
  for (;;) {
    if (offerLoop(in, stmt, 1)) {
      takeLoopReturn(in, flow);
      return;
    }
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    if (!loopCond(in, cond, cmp)) return;
    execStmt(in, body, bf);
    if (bf.kind == ckBreak) return;
    if (isLeavingFlow(bf.kind)) {
      flow = std::move(bf);
      return;
    }
  }
}

void execDoWhile(Interp& in, Node* stmt, ExecFlow& flow) {
  Node* cond = stmt->dwCond().get();
  Node* body = stmt->dwBody().get();
  ExecFlow bf;
  for (;;) {
    if (offerLoop(in, stmt, 1)) {
      takeLoopReturn(in, flow);
      return;
    }
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    execStmt(in, body, bf);
    if (bf.kind == ckBreak) return;
    if (isLeavingFlow(bf.kind)) {
      flow = std::move(bf);
      return;
    }
    if (!evalCond(in, cond)) return;
  }
}

void execIf(Interp& in, Node* stmt, ExecFlow& flow) {
  // The chosen branch's flow is the statement's flow; else-if chains loop
  // here instead of nesting.
  for (;;) {
    Node* next = evalCond(in, stmt->ifCond().get()) ? stmt->ifThen().get() : stmt->ifElse().get();
    if (!next) return;
    if (next->kind() != nkIf) {
      execStmt(in, next, flow);
      return;
    }
    stmt = next;
  }
}

void execStructDef(Interp& in, Node* stmt) {
  // A new struct name may turn calls into constructors: the functions'
  // cached binding facts are decided again.
  if (!in.structDefs.contains(stmt->structName())) in.bindStamp = nextBindStamp();
  in.structDefs.put(stmt->structName(), stmt->structFields());
  for (const TypeExprRef& t : stmt->structFieldTypes())
    if (t && fieldKindForType(t->name) == sfInt) in.intStructFields = true;
}

void execAssert(Interp& in, Node* stmt, ExecFlow& flow) {
  if (evalCond(in, stmt->assertCond().get())) return;
  std::string text;
  if (Node* msg = stmt->assertMsg().get()) {
    text = "assertion failed: ";
    text += evalStr(in, msg).view();
  } else {
    text = "assertion failed at line " + std::to_string(stmt->line);
  }
  // Inside a protected evaluation (a test body) the assert fails what runs,
  // as a check would, and the run goes on.
  if (in.containDepth > 0) throw ValueError(text);
  writeLineTo(2, text);
  in.exitCode = 1;
  flow.kind = ckExit;
}

}  // namespace

void closeMainInput(Interp& in) {
  if (in.mainSrc) {
    closeGetlineSource(in.mainSrc.get());
    in.mainSrc.reset();
  }
}

void setExitCodeFrom(Interp& in, Node* exitNode) {
  if (Node* code = exitNode->exCode().get()) in.exitCode = truncSatI64(evalNum(in, code));
}

FlowKind flowOfSignal(SignalKind k) noexcept {
  switch (k) {
    case skNext:
      return ckNext;
    case skNextfile:
      return ckNextfile;
    default:
      return ckExit;
  }
}

void throwRecordStatus(FlowKind k) {
  switch (k) {
    case ckNext:
      throw InterpSignal(skNext);
    case ckNextfile:
      throw InterpSignal(skNextfile);
    default:
      throw InterpSignal(skExit);
  }
}

void raiseNextfileSignal(Interp& in) {
  closeMainInput(in);
  throw InterpSignal(skNextfile);
}

void raiseExitSignal(Interp& in, Node* exitNode) {
  if (exitNode) setExitCodeFrom(in, exitNode);
  throw InterpSignal(skExit);
}

void execBlock(Interp& in, Node* block, ExecFlow& flow) {
  flow.reset();
  if (!block) return;
  if (block->kind() != nkBlock) {
    execStmt(in, block, flow);
    return;
  }
  if (block->blkArena()) {
    execArenaBlock(in, block, flow);
    return;
  }
  LetScopeGuard scope(in, block->blkHasLet());
  for (const NodeRef& s : block->blkStmts()) {
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    execStmt(in, s.get(), flow);
    if (flow.kind != ckNone) return;
  }
  if (signalDeliveryDue(in)) deliverPendingSignals(in);
}

void execStmt(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  if (!stmt) return;
  switch (stmt->kind()) {
    case nkExport:
      if (Node* init = stmt->exInit().get()) execStmt(in, init, flow);
      return;
    case nkStructDef:
      execStructDef(in, stmt);
      return;
    case nkEnumDef:
    case nkTraitDef:
    case nkImplDef:
      return;
    case nkBlock:
      execBlock(in, stmt, flow);
      return;
    case nkLet:
      execStmtLet(in, stmt, flow);
      return;
    case nkLocal:
    case nkStatic:
      throw ValueError("unlowered dorrikin declaration");
    case nkExprStmt:
      execStmtExpr(in, stmt, flow);
      return;
    case nkPrint:
      execPrint(in, stmt);
      return;
    case nkPrintf:
      execPrintf(in, stmt);
      return;
    case nkIf:
      execIf(in, stmt, flow);
      return;
    case nkWhile:
      execWhile(in, stmt, flow);
      return;
    case nkDoWhile:
      execDoWhile(in, stmt, flow);
      return;
    case nkForC:
      execStmtForC(in, stmt, flow);
      return;
    case nkForIn:
      execStmtForIn(in, stmt, flow);
      return;
    case nkBreak:
      flow.kind = ckBreak;
      return;
    case nkContinue:
      flow.kind = ckContinue;
      return;
    case nkNext:
      flow.kind = ckNext;
      return;
    case nkNextfile:
      closeMainInput(in);
      flow.kind = ckNextfile;
      return;
    case nkExit:
      setExitCodeFrom(in, stmt);
      flow.kind = ckExit;
      return;
    case nkAssert:
      execAssert(in, stmt, flow);
      return;
    case nkReturn:
      execStmtReturn(in, stmt, flow);
      return;
    case nkDelete:
      execStmtDelete(in, stmt, flow);
      return;
    case nkFreeze:
      execStmtFreeze(in, stmt, flow);
      return;
    case nkSelect:
      execStmtSelect(in, stmt, flow);
      return;
    default: {
      if (execNumStmtFast(in, stmt)) return;
      AwkValue discard;
      evalExpr(in, stmt, discard);
      return;
    }
  }
}

void execStmtExpr(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  Node* e = stmt->esExpr().get();
  if (!e) return;
  // A call in tail position leaves the body as a staged tail call; its value
  // is discarded, so `function f() { g() }` still answers the uninitialised
  // value.
  if (stmt->isTailCall && !in.frames.empty() && stageTailCall(in, e, true)) {
    flow.kind = ckTailCall;
    return;
  }
  if (execNumStmtFast(in, e)) return;
  AwkValue discard;
  if (e->kind() == nkAssign)
    evalAssign(in, e, false, discard);
  else if (e->kind() == nkPostIncr || e->kind() == nkPostDecr)
    evalExprIncrDecr(in, e, discard, false);
  else
    evalExpr(in, e, discard);
}

void execStmtForC(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  LetScopeGuard scope(in, stmt->fcHasLet());
  Node* cond = stmt->fcCond().get();
  Node* post = stmt->fcPost().get();
  Node* body = stmt->fcBody().get();
  const bool cmp = isComparisonNode(cond);
  ExecFlow bf;
  if (Node* init = stmt->fcInit().get()) execStmt(in, init, bf);
  for (;;) {
    if (offerLoop(in, stmt, 1)) {
      takeLoopReturn(in, flow);
      return;
    }
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    if (cond && !loopCond(in, cond, cmp)) return;
    // The commonest body and step (an expression statement, an increment)
    // skip the statement dispatch.
    if (body && body->kind() == nkExprStmt)
      execStmtExpr(in, body, bf);
    else
      execStmt(in, body, bf);
    if (bf.kind == ckBreak) return;
    if (isLeavingFlow(bf.kind)) {
      flow = std::move(bf);
      return;
    }
    if (post && !execNumStmtFast(in, post)) execStmt(in, post, bf);
  }
}

namespace {

// Whether a returned variable's binding ends with the frame: a let of the
// function or a parameter it holds itself (not one bound to the caller's
// variable), so the result needs no share of its own.
bool returnsFrameOwned(Interp& in, Node* rv) {
  if (rv->kind() != nkVar) return false;
  CellRef c = resolveVarCellRef(in, rv);
  if (!c) return false;
  int64_t s = rv->varSlot();
  if (s > 0) {
    const auto& modes = in.frames.back().fn->fnParamModes();
    ParamMode m = size_t(s - 1) < modes.size() ? modes[size_t(s - 1)] : pmDefault;
    return m == pmDefault || m == pmCopy;
  }
  return letCellOfVarBorrowed(in, rv) == c.get();
}

}  // namespace

void shareReturnedCollection(Interp& in, Node* rv, AwkValue& v) {
  if (v.extKind != vekCollection || in.frames.empty()) return;
  if (returnsFrameOwned(in, rv))
    cowUnbindValue(v);
  else
    v = cowReturnValue(std::move(v));
}

void execStmtReturn(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  Node* rv = stmt->retVal().get();
  if (!rv) {
    setEmptyResult(flow.retVal);
    flow.kind = ckReturn;
    return;
  }
  if (stmt->isTailCall && !in.frames.empty() && stageTailCall(in, rv, false)) {
    flow.kind = ckTailCall;
    return;
  }
  if (!in.frames.empty()) {
    const Frame& top = in.frames.back();
    if (top.wantNum) {
      flow.retNum = evalReturnNum(in, top.fn, rv);
      flow.kind = ckReturnNum;
      return;
    }
    if (top.wantInt) {
      flow.retInt = evalReturnInt(in, top.fn, rv);
      flow.kind = ckReturnInt;
      return;
    }
  }
  evalExpr(in, rv, flow.retVal);
  shareReturnedCollection(in, rv, flow.retVal);
  flow.kind = ckReturn;
}

Cell* statementArrayCell(Interp& in, std::string_view name, CacheCell<int64_t>& slotCache) {
  if (!in.frames.empty()) {
    const Frame& top = in.frames.back();
    const StrList& params = top.fn->fnParams();
    int64_t s = slotCache.load();
    // A cached position is checked again: a signal action can run while a
    // function's frame is on top.
    if (s > 0 && (size_t(s - 1) >= params.size() || params[size_t(s - 1)] != name)) s = 0;
    if (s == 0) {
      s = -1;
      for (size_t i = 0; i < params.size(); ++i) {
        if (params[i] == name) {
          s = int64_t(i) + 1;
          break;
        }
      }
      slotCache.store(s);
    }
    if (s > 0) {
      auto& row = in.cellPool[size_t(top.poolRow)];
      if (size_t(s - 1) < row.size() && row[size_t(s - 1)]) return row[size_t(s - 1)].get();
    }
  }
  return globalOrLetCell(in, name);
}

void execStmtDelete(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  const std::string& name = stmt->delArr();
  Cell* c = statementArrayCell(in, name, stmt->delSlot());
  if (RtObject* coll = cellIndexCollection(*c)) {
    deleteCollElem(in, stmt, coll);
    return;
  }
  promoteToArray(*c);
  const NodeList& idx = stmt->delIndices();
  if (idx.empty()) {
    if (c->kind == ckIntArray)
      c->intArr->clear();
    else
      c->arr->clear();
    return;
  }
  Str key;
  AwkValue k;
  uint32_t di = 0;
  bool dense = false;
  if (idx.size() > 1) {
    key = joinedSubscripts(in, idx);
  } else {
    evalExpr(in, idx[0].get(), k);
    dense = isPureNumber(k) && denseNumIndex(k.numVal, di);
  }
  // The subscripts ran first: the cell's kind is read after them.
  if (c->kind == ckIntArray) {
    // Every dense slot stays an element: deleting one resets its lane.
    AwkIntArray& a = *c->intArr;
    if (dense && int64_t(di) < a.denseLen()) {
      a.setIntKey(int64_t(di), 0);
      return;
    }
    if (idx.size() == 1) key = toStrConvfmt(k, in.awkCONVFMT.view());
    a.del(key.view());
    return;
  }
  AwkArray& a = *c->arr;
  if (dense) {
    a.del(k.numVal);
    return;
  }
  if (idx.size() == 1) key = toStrConvfmt(k, in.awkCONVFMT.view());
  a.del(key.view());
}

void execStmtFreeze(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  Node* t = stmt->freezeTarget().get();
  if (t && t->kind() == nkVar && !isSpecialVarName(t->varName()) && !t->varIsBuiltinScalar()) {
    CellRef c = resolveVarCellRef(in, t);
    if (c) {
      promoteToScalar(*c);
      if (c->kind == ckScalar) {
        AwkValue v = cellGetValue(*c);
        if (!v.extRef) {
          c->frozen = true;
          return;
        }
      }
    }
  }
  // A collection, struct or bytes value (or any other target): the value
  // itself becomes immutable.
  AwkValue v;
  evalExpr(in, t, v);
  freezeValueDeep(v);
}

// The guards are polled in their order; the first ready one runs. With no
// guard ready the default runs, else the statement waits: a scheduler turn
// inside the coroutine scheduler (counted as blocked on the coop channels it
// polls), a short sleep outside it. A wait that nothing can ever end (only
// receives, from channels nothing can send to) ends as a deadlock: the
// statement runs no guard, and the run ends with the deadlock report.
void execStmtSelect(Interp& in, Node* stmt, ExecFlow& flow) {
  flow.reset();
  const std::vector<SelectGuard>& guards = stmt->selGuards();
  const SelectGuard* fallback = nullptr;
  bool sends = false;
  for (const SelectGuard& g : guards) {
    if (g.sgKind == sgkDefault) fallback = &g;
    if (g.sgKind == sgkSend) sends = true;
  }
  std::vector<int64_t> coopIds;
  std::vector<AwkValue> waitedOn;
  std::unique_ptr<ChannelStall> stall;
  if (signalDeliveryDue(in)) deliverPendingSignals(in);
  for (unsigned round = 1;; ++round) {
    coopIds.clear();
    waitedOn.clear();
    uint64_t seen = channelActivity();
    for (const SelectGuard& g : guards) {
      if (g.sgKind == sgkDefault) continue;
      AwkValue h;
      evalExpr(in, g.sgChan.get(), h);
      if (g.sgKind == sgkRecv) {
        if (!taskRecvReady(h)) {
          if (isCoopHandle(h)) coopIds.push_back(coopChanId(h));
          waitedOn.push_back(std::move(h));
          continue;
        }
        AwkValue m = taskRecvValue(h);
        if (!g.sgBind.empty()) {
          NodeRef var = newVar(g.sgBind, g.sgLine, g.sgCol, stmt->srcFile);
          assignLvalue(in, var.get(), m);
        }
      } else {
        if (!taskSendReady(h)) continue;
        AwkValue v;
        evalExpr(in, g.sgValue.get(), v);
        taskSendValue(h, v);
      }
      if (g.sgBlock) execStmt(in, g.sgBlock.get(), flow);
      return;
    }
    if (fallback) {
      if (fallback->sgBlock) execStmt(in, fallback->sgBlock.get(), flow);
      return;
    }
    if (coopModeActive()) {
      if (!coopWaitTurnOn(coopIds)) return;  // the run is winding down
    } else {
      hatchOrphanCheck();
      // Asked every twentieth round, about 100 ms apart; a signal action
      // may send.
      if (!sends && !in.hasSignalHandlers && round % 20 == 0) {
        if (!stall) stall = std::make_unique<ChannelStall>();
        if (selectRecvStuck(waitedOn, *stall, seen)) {
          noteChannelRecvDeadlock();
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
  }
}

void runReplFragment(Interp& in, Node* program) {
  for (const NodeRef& itemRef : program->items()) {
    Node* item = itemRef.get();
    if (item->kind() == nkRule) {
      Node* action = item->ruleAction().get();
      if (!action) continue;
      ExecFlow flow;
      execBlock(in, action, flow);
      switch (flow.kind) {
        case ckNone:
          break;
        case ckBreak:
          throw ValueError("break used outside a loop");
        case ckContinue:
          throw ValueError("continue used outside a loop");
        case ckNext:
        case ckNextfile:
        case ckExit:
          throwRecordStatus(flow.kind);
        default:
          throw ValueError("return used outside a function");
      }
    } else if (item->kind() == nkFunctionDef) {
      if (NodeRef* old = in.functions.find(item->fnName()); old && old->get() != item)
        in.replacedFunctions.push_back(*old);
      in.functions.put(item->fnName(), itemRef);
      ++in.functionsGen;
    }
  }
}

}  // namespace ombrix
