// Loops whose index the bounds prover capped: the typed arrays they index
// get their element pointers reloaded right before the loop, and when every
// array is long enough for the cap the loop runs with direct element
// accesses (optionally through restricted pointer copies); otherwise the
// ordinary loop runs. A short array is first grown to the cap, but only when
// the loop is sure to store every slot up to the cap anyway: a loop that may
// stop early must not make an array as long as a bound it never reaches.
#include <algorithm>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "frontend/tree/ast_queries.hpp"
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

bool isVarNamed(const Node* n, std::string_view v) {
  return n && n->kind() == nkVar && !n->varIsBuiltinScalar() && n->varName() == v;
}

const Node* exprOf(const Node* s) { return s && s->kind() == nkExprStmt ? s->esExpr().get() : s; }

const Node* storeTargetOf(const Node* e) {
  if (!e) return nullptr;
  if (e->kind() == nkAssign) return e->asgnTarget().get();
  return isStepKind(e->kind()) ? e->incrTarget().get() : nullptr;
}

bool isStoreAt(const Node* e, std::string_view arr, std::string_view v) {
  const Node* t = storeTargetOf(exprOf(e));
  return t && t->kind() == nkIndex && t->idxArr() == arr && t->idxIndices().size() == 1 &&
         isVarNamed(t->idxIndices()[0].get(), v);
}

// v++, ++v or v += 1.
bool isUnitStep(const Node* e, std::string_view v) {
  e = exprOf(e);
  if (!e) return false;
  if (e->kind() == nkPostIncr || e->kind() == nkPreIncr)
    return isVarNamed(e->incrTarget().get(), v);
  const Node* k = e->kind() == nkAssign && e->asgnOp() == aoAdd ? e->asgnValue().get() : nullptr;
  return k && isVarNamed(e->asgnTarget().get(), v) && k->kind() == nkNumber && k->numVal() == 1.0;
}

// Stores into and declarations of the scalar.
int writesOf(const Node* body, std::string_view v) {
  int n = 0;
  walkPreOrder(body, [&](const Node* x) {
    const Node* t = storeTargetOf(x);
    if (t && t->kind() == nkVar && t->varName() == v) ++n;
    if ((x->kind() == nkLet || x->kind() == nkLocal || x->kind() == nkStatic) && x->declName() == v)
      ++n;
    if (x->kind() == nkBlock)
      for (const NodeRef& d : x->blkLetDecls())
        if (d && d->declName() == v) ++n;
    if (x->kind() == nkForC)
      for (const NodeRef& d : x->fcLetDecls())
        if (d && d->declName() == v) ++n;
    return true;
  });
  return n;
}

// The expression holding the index's first value when the loop, once
// entered, runs to its bound storing arr[v] in every iteration before v
// steps by one (v being its index): nothing in the body leaves the loop or
// skips a statement and the bound does not change. Nil when that is not
// certain. Such a loop stores every slot from that first value up to the
// cap, so growing arr to the cap beforehand costs no memory the loop would
// not take, provided the first value is not past arr's length.
const Node* fillStart(const Node* loop, const Node* cond, const Node* body, std::string_view arr) {
  if (cond->binOp() != boLt && cond->binOp() != boLe) return nullptr;
  const Node* iv = cond->binL().get();
  const Node* bound = cond->binR().get();
  if (!iv || iv->kind() != nkVar || iv->varIsBuiltinScalar()) return nullptr;
  const std::string& v = iv->varName();
  if (!isPureArithExpr(bound) || mentionsFieldOrNF(bound)) return nullptr;
  bool ok = true;
  walkPreOrder(bound, [&](const Node* x) {
    if (x->kind() == nkVar && (x->varName() == v || writesOf(body, x->varName()) > 0)) ok = false;
    return ok;
  });
  walkPreOrder(body, [&](const Node* x) {
    switch (x->kind()) {
      case nkBreak:
      case nkContinue:
      case nkNext:
      case nkNextfile:
      case nkExit:
      case nkReturn:
      case nkAssert:
      case nkSelect:
      case nkHatch:
      case nkLambda:
      case nkInvoke:
      case nkGetline:
      case nkGetval:
      case nkForIn:
      case nkDelete:
        ok = false;
        break;
      case nkCall:
        if (!x->callIsBuiltin()) ok = false;
        break;
      default:
        break;
    }
    return ok;
  });
  if (!ok) return nullptr;
  const NodeList* stmts = body->kind() == nkBlock ? &body->blkStmts() : nullptr;
  auto at = [&](size_t i) { return stmts ? (*stmts)[i].get() : body; };
  size_t count = stmts ? stmts->size() : 1;
  size_t store = count;
  for (size_t i = 0; i < count && store == count; ++i)
    if (isStoreAt(at(i), arr, v)) store = i;
  if (store == count) return nullptr;
  if (loop->kind() == nkForC) {
    const Node* init = exprOf(loop->fcInit().get());
    if (loop->fcHasLet() || !init || init->kind() != nkAssign || init->asgnOp() != aoAssign ||
        !isVarNamed(init->asgnTarget().get(), v) || !isPureArithExpr(init->asgnValue().get()) ||
        !isUnitStep(loop->fcPost().get(), v) || writesOf(body, v) != 0)
      return nullptr;
    return init->asgnValue().get();
  }
  if (writesOf(body, v) != 1) return nullptr;
  for (size_t j = store + 1; j < count; ++j)
    if (isUnitStep(at(j), v)) return iv;
  return nullptr;
}

// A typed array the capped loop may address directly: integer storage, raw
// in the body being emitted (so every store of the body goes through the
// hoisted store, which in range keeps the storage in place).
bool cappedCandidate(std::string_view a, const LowerCtx& cx) {
  const CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  return (st.bodyRawWrites.contains(a) || st.bodyRawReads.contains(a)) &&
         isNumArrayVar(a, cx.fnName, an, cx.localSlots) &&
         isNativeIntArray(a, cx.fnName, an, cx.localSlots) &&
         isRawReadIntArray(a, cx.fnName, an, cx.localSlots) &&
         !isU8ArrayVar(a, cx.fnName, an, cx.localSlots);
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
  if (loopResetsValues(allNative, cx)) cx.line("  ombrix_v_reset();");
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
  // The bound stands in the guards and in the condition: it must not change
  // anything when evaluated once more.
  if (!isEffectFreeExpr(cond->binR().get(), an)) return false;
  const LinForm& cap = capIt->second;
  std::vector<std::string> indexed;
  collectIndexedArrays(body, indexed);
  std::vector<std::string> hoist;
  std::vector<int64_t> shifts;
  for (const std::string& a : indexed) {
    if (st.rangeHoists.contains(a)) continue;  // an enclosing loop owns it
    if (!cappedCandidate(a, cx)) continue;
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
  // A parameter may share its storage with any raw array of the body.
  std::vector<std::string> reloads = hoist;
  if (anyParam)
    for (const NameSet* set : {&st.bodyRawReads, &st.bodyRawWrites})
      for (const std::string& a : *set)
        if (!contains(reloads, a)) reloads.push_back(a);
  std::string b = "(" + emitExpr(cond->binR().get(), cx) + ")";
  if (cond->binOp() == boLe) b += " + 1";
  // Pointers are taken afresh: an earlier statement may have moved them.
  emitHoistReloads(reloads, cx);
  std::vector<std::string> checks, grows;
  for (size_t i = 0; i < hoist.size(); ++i) {
    const std::string& a = hoist[i];
    std::string bm = shifts[i] > 0 ? b + " + " + std::to_string(shifts[i]) : b;
    checks.push_back(numLenVar(a) + " >= (" + bm + ")");
    const Node* start = shifts[i] == 0 ? fillStart(loop, cond, body, a) : nullptr;
    // The first index must not lie past the end (the slots between would
    // stay unstored); the upper test keeps the conversion defined.
    if (start) {
      std::string s = "(" + emitExpr(start, cx) + ")";
      grows.push_back("  if (" + s + " >= 0.0 && (double)" + numLenVar(a) + " >= " + s + " && " +
                      s + " == (double)(long)" + s + " && (" + bm +
                      ") < 1e15) ombrix_arr_int_reserve(" + arrSlotExpr(a, cx) + ", (long)(" + bm +
                      "));");
    }
  }
  auto joined = [](const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& c : v) out += (out.empty() ? "" : " && ") + c;
    return out;
  };
  if (!grows.empty()) {
    cx.line("if (!(" + joined(checks) + ")) {");
    for (const std::string& g : grows) cx.line(g);
    LowerCtx in = cx.deeper();
    emitHoistReloads(reloads, in);
    cx.line("}");
  }
  bool canRestrict = true;
  for (const std::string& a : indexed)
    if (!contains(hoist, a) && !st.rangeHoists.contains(a)) canRestrict = false;
  if (anyParam && canRestrict)
    for (size_t i = 0; i < hoist.size(); ++i)
      for (size_t j = i + 1; j < hoist.size(); ++j)
        checks.push_back("(const void*)" + numBaseVar(hoist[i]) + " != (const void*)" +
                         numBaseVar(hoist[j]));
  cx.line("if (" + joined(checks) + ") {");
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
