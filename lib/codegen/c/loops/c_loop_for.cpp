// C-style for loops: the header texts, then the first shape that takes the
// loop among the limb-array loop, the 4-lane vector loop, the guarded
// typed-array loop, the hoisted-pointer loop and the plain loop. Every fast
// shape runs only under a run-time guard, with the plain loop beside it.
#include <optional>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "codegen/c/stmt/c_stmt_hoisted_store.hpp"

namespace ombrix {

namespace {

struct ForTexts {
  std::string init, cond, post;
  std::string head() const { return "for (" + init + "; " + cond + "; " + post + ") {"; }
};

// The loop head, the reset unless native, the body one level deeper, the
// closing brace; all at cx's indent.
void emitForLoop(const Node* body, const ForTexts& t, bool allNative, LowerCtx& cx) {
  cx.line(t.head());
  if (loopResetsValues(allNative, cx)) cx.line("  ombrix_v_reset();");
  emitActionStmts(body, cx.deeper());
  cx.line("}");
}

// The body copy that addresses the arrays through their hoisted pointers at
// the index variable.
void emitHoistedCopy(const Node* body, const ForTexts& t, bool allNative,
                     const std::vector<std::string>& arrays, const std::string& iv, LowerCtx& cx) {
  CEmitState& st = cemitState();
  NameSet set = st.hoistedArrays;
  for (const std::string& a : arrays) set.insert(a);
  StateRestore h(st.hoistedArrays, set);
  StateRestore hv(st.hoistIndexVar, iv);
  StateRestore r(st.reservedLoopArrays, set);
  StateRestore rv(st.reservedLoopVar, iv);
  emitForLoop(body, t, allNative, cx);
}

// The guarded pair: the fast copy when every array holds the range,
// otherwise the ordinary loop.
void emitGuardedPair(const Node* body, const ForTexts& t, bool allNative,
                     const std::vector<std::string>& arrays, const std::string& iv,
                     const std::string& guard, LowerCtx& cx) {
  emitHoistReloads(arrays, cx);
  cx.line("if (" + guard + ") {");
  LowerCtx in = cx.deeper();
  emitHoistedCopy(body, t, allNative, arrays, iv, in);
  cx.line("} else {");
  emitForLoop(body, t, allNative, in);
  cx.line("}");
}

bool emitLimbLoop(const Node* n, const ForTexts& t, bool allNative, LowerCtx& cx) {
  if (n->noVectorize) return false;
  LimbLoopPlan p = analyzeLimbArrayLoop(n, cx);
  if (!p.ok) return false;
  // Every index lies in 1 .. bound: one comparison per array, on the bound
  // taken once (the body does not write it).
  std::string b = emitIntCtx(p.bound, cx);
  std::string guard;
  for (const std::string& a : p.arrays) {
    if (!guard.empty()) guard += " && ";
    guard += numBaseVar(a) + " != NULL && (" + b + ") < (long long)" + numLenVar(a);
  }
  emitGuardedPair(n->fcBody().get(), t, allNative, p.arrays, p.iv, guard, cx);
  return true;
}

bool emitTypedLoop(const Node* n, const ForTexts& t, bool allNative, LowerCtx& cx) {
  if (n->noVectorize) return false;
  TypedLoopPlan p = analyzeTypedArrayLoop(n, cx);
  if (!p.ok || rawArraysIncludeParam(cx)) return false;
  std::string bound = emitExpr(p.bound, cx);
  std::string guard;
  for (const std::string& a : p.arrays) {
    if (!guard.empty()) guard += " && ";
    guard += numBaseVar(a) + " != NULL && (double)" + numLenVar(a) +
             (p.inclusive ? " > (" : " >= (") + bound + ")";
  }
  emitGuardedPair(n->fcBody().get(), t, allNative, p.arrays, p.iv, guard, cx);
  return true;
}

// Room for the range a counted loop fills, taken once before it runs, so
// the storage is not moved again and again as it grows one slot at a
// time. Only room is set aside: nothing changes if the loop stops early.
// Taking room may move the storage, so a raw array's element pointer is
// loaded again after it.
void emitFillRoom(const Node* n, LowerCtx& cx) {
  FillRoomPlan p = analyzeFillRoom(n, cx);
  if (p.arrays.empty()) return;
  const CEmitState& st = cemitState();
  std::string calls;
  for (const std::string& a : p.arrays) {
    calls += " ombrix_arr_reserve(" + arrSlotExpr(a, cx) + ", (long)__awk_room + 1L);";
    if (st.bodyRawReads.contains(a) || st.bodyRawWrites.contains(a))
      calls += " " + reloadHoistedPointers(a, cx);
  }
  // Small ranges grow cheaply; the upper test keeps the conversion defined.
  cx.line("{ double __awk_room = (" + emitExpr(p.bound, cx) +
          "); if (__awk_room >= 64.0 && __awk_room < 1e15) {" + calls + " } }");
}

}  // namespace

void emitHoistReloads(const std::vector<std::string>& arrays, LowerCtx& cx) {
  for (const std::string& a : arrays) cx.line(hoistedPointerReload(a, cx));
}

void stmtForCLoop(const Node* n, LowerCtx& cx);

void stmtForC(const Node* n, LowerCtx& outer) {
  LowerCtx cx = outer;  // the header's lets are visible to the whole statement only
  if (n->fcHasLet()) {
    for (const NodeRef& d : n->fcLetDecls())
      if (d && !cx.localSlots.contains(d->declName()))
        cx.localSlots.put(d->declName(), cx.takeLocalSlot());
  }
  // A frozen let of the header refuses later stores through its own flag,
  // declared in a block of the loop's own so a later loop may declare it
  // again.
  const Node* head = n->fcInit().get();
  if (head && head->kind() == nkExprStmt) head = head->esExpr().get();
  const int* frozenSlot =
      head && head->kind() == nkLet && head->declFrozen() && letTakesFrozenFlag(head->declName())
          ? cx.localSlots.find(head->declName())
          : nullptr;
  if (frozenSlot) {
    cemitState().frozenLetFlags.insert(head->declName());
    std::string flag = frozenFlagOf(head->declName(), cx);
    cx.line("{");
    cx.line("int " + flag + " = 0; (void)" + flag + ";");
  }
  stmtForCLoop(n, cx);
  if (frozenSlot) cx.line("}");
}

void stmtForCLoop(const Node* n, LowerCtx& cx) {
  const Node* cond = n->fcCond().get();
  const Node* body = n->fcBody().get();
  ForTexts t;
  t.init = emitForHeaderExpr(n->fcInit().get(), cx);
  t.cond = cond ? cbool(cond, cx) : "1";
  t.post = emitForHeaderExpr(n->fcPost().get(), cx);
  bool allNative = !n->fcHasLet() && isNativeExprStmt(n->fcInit().get(), cx) &&
                   (!cond || isNativeLoopExpr(cond, cx)) &&
                   isNativeExprStmt(n->fcPost().get(), cx) && isNativeStmt(body, cx, false, true);
  if (emitLimbLoop(n, t, allNative, cx)) return;
  // The index's sign fact holds for everything emitted from here on; the
  // header texts above were made without it.
  CEmitState& st = cemitState();
  IndexSignFact fact = analyzeIndexSignFact(n, cx);
  std::optional<StateRestore<OrderedTable<int>>> factScope;
  if (fact.ok) {
    factScope.emplace(st.nonNegVars);
    st.nonNegVars.put(fact.iv, int(fact.fact));
  }
  if (!n->noVectorize && emitAutovecFor(n, t.init, t.cond, t.post, allNative, cx)) return;
  if (emitTypedLoop(n, t, allNative, cx)) return;
  if (!n->noVectorize &&
      emitCappedHoistedLoop(n, cond, body, false, t.cond, t.init, t.post, allNative, cx))
    return;
  // The room comes first: a loop pragma must stand right before its loop.
  emitFillRoom(n, cx);
  if (n->noVectorize) emitNoVectorizePragmas(*cx.lines, cx.indent);
  emitForLoop(body, t, allNative, cx);
}

}  // namespace ombrix
