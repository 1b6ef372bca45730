// while loops that walk typed arrays from both ends (lo < hi, the body
// touching elements only at lo and hi while moving them towards each
// other): when both starting positions lie inside every array the loop runs
// with direct element accesses, otherwise the ordinary loop runs.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "frontend/tree/ast_walk.hpp"

#include <algorithm>

namespace ombrix {

namespace {

bool subscriptsByTwoPointers(const Node* body, std::string_view arr, const TwoPtrLoop& pair) {
  return allSubscriptsOf(body, arr, [&](const Node* element) {
    const NodeList& idx = element->idxIndices();
    const Node* k = idx.size() == 1 ? idx[0].get() : nullptr;
    return k && k->kind() == nkVar && !k->varIsBuiltinScalar() &&
           (k->varName() == pair.loVar || k->varName() == pair.hiVar);
  });
}

// An integer array the body writes raw: the array analysis approved every
// store of the program as an integer, and every store of this body goes
// through the hoisted store, which in range never moves the storage. So
// unlike a capped loop's arrays its stored values need no typing here (a
// literal or an element read is not a native integer expression).
bool twoPointerArray(const std::string& a, const LowerCtx& cx) {
  const CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  return st.bodyRawWrites.contains(a) && isNumArrayVar(a, cx.fnName, an, cx.localSlots) &&
         isNativeIntArray(a, cx.fnName, an, cx.localSlots) &&
         isRawReadIntArray(a, cx.fnName, an, cx.localSlots) &&
         isRawWriteIntArray(a, cx.fnName, an, cx.localSlots) &&
         !isU8ArrayVar(a, cx.fnName, an, cx.localSlots);
}

}  // namespace

bool emitTwoPointerLoop(const Node* loop, const Node* cond, const Node* body,
                        const std::string& condText, bool allNative, LowerCtx& cx) {
  CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  if (st.hasSignalRules || !st.boundsFacts) return false;
  auto it = st.boundsFacts->twoPtr.find(loop);
  if (it == st.boundsFacts->twoPtr.end()) return false;
  if (hasUnsafeLoopCall(body, an) || bodyMutatesArrays(body)) return false;
  if (!cond || cond->kind() != nkBinary || !cond->binL() || !cond->binR()) return false;
  const TwoPtrLoop& pair = it->second;
  std::vector<std::string> indexed;
  collectIndexedArrays(body, indexed);
  std::vector<std::string> hoist;
  for (const std::string& a : indexed) {
    if (st.rangeHoists.contains(a)) continue;
    if (!twoPointerArray(a, cx)) continue;
    if (subscriptsByTwoPointers(body, a, pair)) hoist.push_back(a);
  }
  if (hoist.empty()) return false;
  if (!paramHoistAllowed(hoist, body, cx)) return false;
  std::string n = std::to_string(++st.twoPtrCounter);
  std::string tl = "__awk_tplo" + n, th = "__awk_tphi" + n;
  const Node* l = cond->binL().get();
  const Node* r = cond->binR().get();
  bool ints = isNativeIntExpr(l, cx.fnName, an, cx.localSlots) &&
              isNativeIntExpr(r, cx.fnName, an, cx.localSlots);
  emitHoistReloads(hoist, cx);
  if (ints)
    cx.line("{ long long " + tl + " = (" + emitIntCtx(l, cx) + "); long long " + th + " = (" +
            emitIntCtx(r, cx) + "); (void)" + tl + "; (void)" + th + ";");
  else
    cx.line("{ double " + tl + " = (" + emitExpr(l, cx) + "); double " + th + " = (" +
            emitExpr(r, cx) + "); (void)" + tl + "; (void)" + th + ";");
  std::string checks;
  auto add = [&](const std::string& c) { checks += (checks.empty() ? "" : " && ") + c; };
  for (const std::string& a : hoist) {
    std::string nl = numLenVar(a);
    add(numBaseVar(a) + " != NULL");
    add(ints ? tl + " < " + nl : tl + " < (double)" + nl);
    add(ints ? th + " < " + nl : th + " < (double)" + nl);
  }
  if (ints) {
    add(tl + " >= 0");
    add(th + " >= 0");
  } else {
    add(tl + " >= 0.0");
    add(th + " >= 0.0");
    add(tl + " == (double)(long)" + tl);
    add(th + " == (double)(long)" + th);
  }
  cx.line("if (" + checks + ") {");
  LowerCtx in = cx.deeper();
  {
    StateRestore saved(st.rangeHoists);
    for (const std::string& a : hoist) {
      RangeHoist h;
      h.loVar = pair.loVar;
      h.hiVar = pair.hiVar;
      st.rangeHoists.put(a, h);
    }
    emitLoopText(body, true, condText, "", "", allNative, in);
  }
  cx.line("} else {");
  emitLoopText(body, true, condText, "", "", allNative, in);
  cx.line("} }");
  return true;
}

}  // namespace ombrix
