// Loops whose index the bounds prover capped: the typed arrays they index
// get their element pointers reloaded right before the loop, and when every
// array is long enough for the cap the loop runs with direct element
// accesses (optionally through restricted pointer copies); otherwise the
// ordinary loop runs. Nothing is reserved: the fast form never creates
// elements the source loop would not create.
#include <algorithm>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Every subscript of the array in the body is one index proven at least 0
// and below the form, and there is at least one.
bool subscriptsCertified(const Node* body, std::string_view arr, const LinForm& form) {
  const CEmitState& st = cemitState();
  if (!st.boundsFacts) return false;
  // The prover keys each certificate by the element node, not its index.
  return allSubscriptsOf(body, arr, [&](const Node* element) {
    if (element->idxIndices().size() != 1) return false;
    const IndexCert& c = st.boundsFacts->certOf(element);
    return c.hasLo && c.lo >= 0 && certsCover(c.uppers, form);
  });
}

std::string elemPtrType(std::string_view arr, const LowerCtx& cx) {
  return isU8ArrayVar(arr, cx.fnName, *cx.analysis, cx.localSlots) ? "unsigned char*"
                                                                   : "long long*";
}

// "{ T N_rs = N; ... }" and "{ T __restrict N = N_rs; (void)N; ... }";
// the indent grows by two and the closing line is returned.
std::string emitRestrictBlock(const std::vector<std::string>& arrays, LowerCtx& cx) {
  std::string copies, restricted;
  for (const std::string& a : arrays) {
    std::string t = elemPtrType(a, cx);
    std::string nb = numBaseVar(a);
    copies += (copies.empty() ? "" : " ") + t + " " + nb + "_rs = " + nb + ";";
    restricted += (restricted.empty() ? "" : " ") + t + " __restrict " + nb + " = " + nb +
                  "_rs; (void)" + nb + ";";
  }
  cx.line("{ " + copies);
  cx.line("{ " + restricted);
  std::string closing = cx.indent + "} }";
  cx.indent += "  ";
  return closing;
}

}  // namespace

void emitLoopText(const Node* body, bool isWhile, const std::string& condText,
                  const std::string& initText, const std::string& updateText, bool allNative,
                  LowerCtx& cx) {
  cx.line(isWhile ? "while (" + condText + ") {"
                  : "for (" + initText + "; " + condText + "; " + updateText + ") {");
  if (!allNative) cx.line("  ombrix_v_reset();");
  emitActionStmts(body, cx.deeper());
  cx.line("}");
}

bool emitCappedHoistedLoop(const Node* loop, const Node* cond, const Node* body, bool isWhile,
                           const std::string& condText, const std::string& initText,
                           const std::string& updateText, bool allNative, LowerCtx& cx) {
  CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  if (st.hasSignalRules || !st.boundsFacts) return false;
  auto capIt = st.boundsFacts->loopCap.find(loop);
  if (capIt == st.boundsFacts->loopCap.end()) return false;
  if (!cond || cond->kind() != nkBinary || !cond->binR()) return false;
  if (hasUnsafeLoopCall(body, an) || bodyMutatesArrays(body)) return false;
  // The bound stands in the guard and in the condition: it must not change
  // anything when evaluated once more.
  if (!isEffectFreeExpr(cond->binR().get(), an)) return false;
  const LinForm& cap = capIt->second;
  std::vector<std::string> indexed;
  collectIndexedArrays(body, indexed);
  std::vector<std::string> hoist;
  std::vector<int64_t> shifts;
  for (const std::string& a : indexed) {
    if (st.rangeHoists.contains(a)) continue;  // an enclosing loop owns it
    if (!isHoistableIntArray(a, body, cx)) continue;
    for (int64_t m : {0, 1}) {
      OptLinForm f = shiftLinForm(cap, m);
      if (f && subscriptsCertified(body, a, *f)) {
        hoist.push_back(a);
        shifts.push_back(m);
        break;
      }
    }
  }
  if (hoist.empty()) return false;
  if (!paramHoistAllowed(hoist, body, cx)) return false;
  bool anyParam = rawArraysIncludeParam(cx);
  for (const std::string& a : hoist)
    if (isArrayParam(cx.fnName, a, an)) anyParam = true;
  std::string b = "(" + emitExpr(cond->binR().get(), cx) + ")";
  if (cond->binOp() == boLe) b += " + 1";
  // Pointers are taken afresh: an earlier statement may have moved them.
  emitHoistReloads(hoist, cx);
  std::vector<std::string> checks;
  for (size_t i = 0; i < hoist.size(); ++i) {
    std::string bm = shifts[i] > 0 ? b + " + " + std::to_string(shifts[i]) : b;
    checks.push_back(numBaseVar(hoist[i]) + " != NULL && (double)" + numLenVar(hoist[i]) + " >= (" +
                     bm + ")");
  }
  bool canRestrict = true;
  for (const std::string& a : indexed)
    if (!contains(hoist, a) && !st.rangeHoists.contains(a)) canRestrict = false;
  if (anyParam && canRestrict)
    for (size_t i = 0; i < hoist.size(); ++i)
      for (size_t j = i + 1; j < hoist.size(); ++j)
        checks.push_back("(const void*)" + numBaseVar(hoist[i]) + " != (const void*)" +
                         numBaseVar(hoist[j]));
  std::string guard;
  for (const std::string& c : checks) guard += (guard.empty() ? "" : " && ") + c;
  cx.line("if (" + guard + ") {");
  {
    StateRestore saved(st.rangeHoists);
    for (size_t i = 0; i < hoist.size(); ++i) {
      RangeHoist h;
      h.hasCap = true;
      h.cap = *shiftLinForm(cap, shifts[i]);
      st.rangeHoists.put(hoist[i], h);
    }
    LowerCtx in = cx.deeper();
    std::string closing;
    if (canRestrict) closing = emitRestrictBlock(hoist, in);
    emitLoopText(body, isWhile, condText, initText, updateText, allNative, in);
    if (!closing.empty()) cx.lines->push_back(closing);
  }
  cx.line("} else {");
  LowerCtx in = cx.deeper();
  emitLoopText(body, isWhile, condText, initText, updateText, allNative, in);
  cx.line("}");
  return true;
}

void emitNoVectorizePragmas(CLines& out, std::string_view indent) {
  out.push_back("#if defined(__clang__)");
  out.push_back(std::string(indent) + "#pragma clang loop vectorize(disable)");
  out.push_back("#elif defined(__GNUC__) && !defined(__TINYC__)");
  out.push_back(std::string(indent) + "#pragma GCC novector");
  out.push_back("#endif");
}

}  // namespace ombrix
