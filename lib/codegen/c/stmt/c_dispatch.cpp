// The statement dispatcher: sets up the block's local scope, hands each
// statement to the lowering for its kind, inserts signal polls, writes
// break and continue, leaves arena regions before jumps, and refuses the
// kinds compiled programs do not support.
#include "codegen/c/stmt/c_dispatch.hpp"

#include "codegen/c/analysis/c_arena.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/stmt/c_field_batch.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "codegen/c/stmt/c_print.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

std::string regionLeave(const std::string& r) { return "ombrix_region_leave(" + r + ");"; }

std::string_view trimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  return s.substr(i);
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || (s[n - 1] >= '\t' && s[n - 1] <= '\r'))) --n;
  return s.substr(0, n);
}

// A struct declared in a body registers its name when the statement runs,
// turning later calls of that name into constructors; calls are bound once
// here, so the statement is nothing only when no call names the struct or
// the program declares the same struct at the top.
void stmtStructDef(const Node* st) {
  const std::string& name = st->structName();
  if (const auto* top = cemitState().structFields.find(name); top && *top == st->structFields())
    return;
  bool called = false;
  walkPreOrder(cemitState().programRoot.get(), [&](const Node* c) {
    if (c->kind() == nkCall && c->callName() == name) called = true;
    return !called;
  });
  if (called)
    throw CEmitUnsupported(
        "a struct declared inside a body that a call names is interp-only for now; run with "
        "--interp: " +
        name);
}

// Whether a freeze statement anywhere names the variable.
bool freezeNames(const std::string& name) {
  bool named = false;
  walkPreOrder(cemitState().programRoot.get(), [&](const Node* n) {
    if (n->kind() == nkFreeze && n->freezeTarget() && n->freezeTarget()->kind() == nkVar &&
        n->freezeTarget()->varName() == name)
      named = true;
    return !named;
  });
  return named;
}

// Whether a let is written as a C variable of its own (a native number, a
// struct's fields, the flag a freeze reads) rather than in its slot: such a
// variable is scoped to the block it is declared in. A frozen let's own
// flag is read only by a freeze statement: a later store is refused.
bool letIsCVariable(const Node* let, const LowerCtx& cx) {
  const std::string& name = let->declName();
  if (cemitState().structLocals.find(name) ||
      (letTakesFrozenFlag(name) && (!let->declFrozen() || freezeNames(name))))
    return true;
  const AnalysisResult& an = *cx.analysis;
  if (cx.localSlots.find(name))
    return isIntLet(name, an, cx.localSlots) ||
           isNativeNumLocal(name, cx.fnName, an, cx.localSlots);
  // Asked as the let will be, once it has its slot, past the parameters.
  SlotMap probe = cx.localSlots;
  probe.put(name, 1 << 30);
  return isIntLet(name, an, probe) || isNativeNumLocal(name, cx.fnName, an, probe);
}

// A let standing alone as a body of st, or as a body of an if or a loop
// that is itself such a body, held in a C variable: that variable would be
// scoped to the body while the name outlives the statement.
const Node* cVariableBodyLet(const Node* st, const LowerCtx& cx) {
  std::vector<const Node*> lets;
  collectBodyLets(st, lets);
  for (const Node* let : lets)
    if (letIsCVariable(let, cx)) return let;
  return nullptr;
}

void lowerOne(const Node* st, const NodeList& list, size_t i, size_t& skip, LowerCtx& cx) {
  if (const Node* let = cVariableBodyLet(st, cx))
    throw CEmitUnsupported(
        "a let held in a C variable that is the whole body of an if or a loop is interp-only for "
        "now; run with --interp: " +
        shownName(let->declName()));
  switch (st->kind()) {
    case nkBlock:
      emitActionStmts(st, cx);
      return;
    case nkExport:
      if (st->exInit()) emitActionStmts(st->exInit().get(), cx);
      return;
    case nkLet:
      stmtLet(st, cx);
      declareLetFrozenFlag(st, cx);
      return;
    case nkPrint:
      stmtPrint(st, cx);
      return;
    case nkPrintf:
      stmtPrintf(st, cx);
      return;
    case nkIf:
      stmtIf(st->ifCond().get(), st->ifThen().get(), st->ifElse().get(), false, cx);
      return;
    case nkTernary:
      stmtIf(st->ternCond().get(), st->ternThen().get(), st->ternElse().get(), true, cx);
      return;
    case nkWhile:
      if (!emitLoopWithPromotedGlobals(st, cx, emitWhileLoop)) emitWhileLoop(st, cx);
      return;
    case nkDoWhile:
      emitDoWhileLoop(st, cx);
      return;
    case nkForC:
      if (!emitLoopWithPromotedGlobals(st, cx, stmtForC)) stmtForC(st, cx);
      return;
    case nkForIn:
      stmtForIn(st, cx);
      return;
    case nkBreak:
    case nkContinue: {
      std::string r = jumpRegionName(st);
      if (!r.empty()) cx.line(regionLeave(r));
      cx.line(st->kind() == nkBreak ? "break;" : "continue;");
      return;
    }
    case nkNext:
    case nkNextfile:
    case nkAssert: {
      std::string r = jumpRegionName(st);
      if (!r.empty()) cx.line(regionLeave(r));
      stmtControl(st, cx);
      return;
    }
    case nkExit: {
      CLines scratch;
      LowerCtx sc = cx.into(scratch);
      stmtControl(st, sc);
      std::string r = jumpRegionName(st);
      if (!r.empty() && !scratch.empty())
        scratch.back() = cx.indent + regionLeave(r) + " " + std::string(trimLeft(scratch.back()));
      for (std::string& l : scratch) cx.lines->push_back(std::move(l));
      return;
    }
    case nkReturn: {
      std::string r = jumpRegionName(st);
      if (r.empty()) {
        stmtReturn(st, cx);
        return;
      }
      CLines scratch;
      LowerCtx sc = cx.into(scratch);
      stmtReturn(st, sc);
      static constexpr std::string_view kEpi = " goto _awk_epi;";
      for (std::string& l : scratch) {
        if (l.size() >= kEpi.size() && l.compare(l.size() - kEpi.size(), kEpi.size(), kEpi) == 0)
          cx.lines->push_back(l.substr(0, l.size() - kEpi.size()) + " " + regionLeave(r) +
                              " goto _awk_epi;");
        else if (trim(l) == "continue;")
          cx.lines->push_back(cx.indent + regionLeave(r) + " continue;");
        else
          cx.lines->push_back(std::move(l));
      }
      return;
    }
    case nkDelete:
      stmtDelete(st, cx);
      return;
    case nkFreeze:
      stmtFreeze(st, cx);
      return;
    case nkPreIncr:
    case nkPostIncr:
      stmtIncDec(st, cx, true);
      return;
    case nkPreDecr:
    case nkPostDecr:
      stmtIncDec(st, cx, false);
      return;
    case nkAssign:
      if (i + 1 < list.size() && tryEmitPairStore(st, list[i + 1].get(), cx)) {
        skip = i + 1;
        return;
      }
      stmtAssign(st, cx);
      return;
    case nkCall:
      stmtCall(st, cx);
      return;
    case nkStructDef:
      stmtStructDef(st);
      return;
    case nkSelect:
      throw CEmitUnsupported(
          "select is interp-only for now (#64; --emit-c has no embedded interpreter); run with "
          "--interp");
    default:
      // An expression statement; what is none is refused there.
      stmtDiscardExpr(st, cx);
      return;
  }
}

}  // namespace

void emitActionStmts(const Node* node, const LowerCtx& outer) {
  if (!node) return;
  if (node->kind() == nkBlock && node->blkArena()) {
    emitArenaBlock(node, outer);
    return;
  }
  emitBlockStmts(node, outer);
}

void emitBlockStmts(const Node* node, const LowerCtx& outer) {
  if (!node) return;
  CEmitState& st = cemitState();
  LowerCtx cx = outer;  // the block's own scope
  cx.localSlots.reserve(32);
  if (node->kind() == nkBlock) {
    for (const NodeRef& d : node->blkLetDecls()) {
      if (!d) continue;
      const std::string& name = d->declName();
      if (!cx.localSlots.contains(name) && !st.structLocals.contains(name))
        cx.localSlots.put(name, cx.takeLocalSlot());
    }
  }
  NodeList single;
  const NodeList* list = &single;
  if (node->kind() == nkBlock)
    list = &node->blkStmts();
  else
    single.push_back(NodeRef(const_cast<Node*>(node)));
  if (node == st.promotedFlagBody) cx.line(st.promotedFlag + " = 1;");
  ConstFactLog undo;
  size_t skip = SIZE_MAX;
  // A run that reads its constant fields at once writes into batchLines
  // until its end; a signal rule may change the record between statements.
  CLines batchLines;
  CLines* blockLines = cx.lines;
  size_t batchEnd = 0;
  const bool batching = cx.bodyCtx == bcRecord && !st.hasSignalRules;
  for (size_t i = 0; i < list->size(); ++i) {
    if (batching && i == batchEnd && cx.lines != blockLines) {
      cx.lines = blockLines;
      closeFieldBatch(batchLines, cx);
    }
    if (batching && cx.lines == blockLines && i != skip) {
      batchEnd = fieldBatchRunEnd(*list, i, *cx.analysis);
      if (batchEnd > i) {
        batchLines.clear();
        openFieldBatch(*list, i, batchEnd, cx);
        cx.lines = &batchLines;
      }
    }
    if (i == skip) continue;
    if (st.hasSignalRules) cx.line("OMBRIX_SIG_POLL();");
    const Node* s = (*list)[i].get();
    if (!s) continue;
    if (s->kind() == nkExprStmt) {
      if (stmtSelfTailCall(s, cx)) continue;
      s = s->esExpr().get();
      if (!s) continue;
    }
    lowerOne(s, *list, i, skip, cx);
    fitRefParamStores(s, cx);
    recordNonNegFact(s, *list, i, undo, *cx.analysis);
  }
  if (cx.lines != blockLines) {
    cx.lines = blockLines;
    closeFieldBatch(batchLines, cx);
  }
  if (!list->empty() && st.hasSignalRules) cx.line("OMBRIX_SIG_POLL();");
  restoreNonNegFacts(undo);
}

}  // namespace ombrix
