// Boxed globals held in C doubles for the length of one loop. A global that
// is numeric in every store but printed, subscripted or returned as it is
// stays in its runtime slot, which costs two calls each turn of a loop that
// updates it. A loop that calls nothing, can fail nowhere and touches no
// field, stream or array (but for reads of number arrays at native indices)
// cannot be observed from outside while it runs, so
// such a global is read once before the loop and stored back after it:
//  - its value at entry is used only where the slot's value would be made a
//    number (an operand of arithmetic, an updating assignment), unless the
//    loop's header stores a number into it first;
//  - it is stored back only when the loop stored into it: always when the
//    header does, else when the body ran, which then stored into it before
//    anything could leave the body.
// The unset value and a -v text thus show after the loop as they would.
#include <cmath>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_arena.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/analysis/c_promote_walk.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool isNonZeroLiteral(const Node* n) {
  return n && n->kind() == nkNumber && n->numVal() != 0.0 && std::isfinite(n->numVal());
}

struct GlobalUse {
  bool bareRead = false;  // read where its text or truth could matter
  bool written = false;   // stored into somewhere in the loop
  bool badWrite = false;  // a store of something that may be no number
};

struct LoopScan : PromoteStmtWalk<LoopScan> {
  const LowerCtx& cx;
  bool ok = true;
  OrderedTable<GlobalUse> uses;  // boxed globals named in the loop, in order

  explicit LoopScan(const LowerCtx& c) : cx(c) {}

  // A global the loop may hold in a C double, or null.
  GlobalUse* use(const Node* var) {
    const std::string& v = var->varName();
    if (cx.localSlots.contains(v) || !cx.varSlots->contains(v)) return nullptr;
    if (isNativeNumGlobal(v, *cx.analysis, *cx.varSlots) ||
        cx.analysis->nativeIntGlobals.contains(v))
      return nullptr;
    if (GlobalUse* u = uses.find(v)) return u;
    uses.put(v, GlobalUse{});
    return uses.find(v);
  }

  void target(const Node* t, bool numeric) {
    if (!t || t->kind() != nkVar) {
      ok = false;
      return;
    }
    if (GlobalUse* u = use(t)) {
      u->written = true;
      if (!numeric) u->badWrite = true;
    }
  }

  // `arith`: the value is taken as a number here.
  void expr(const Node* n, bool arith) {
    if (!ok || !n) return;
    switch (n->kind()) {
      case nkNumber:
        return;
      case nkVar:
        if (n->varIsFuncRef() || n->varIsBuiltinScalar() || isSpecialScalarName(n->varName()) ||
            isSpecialArrayName(n->varName())) {
          ok = false;
          return;
        }
        if (GlobalUse* u = use(n); u && !arith) u->bareRead = true;
        return;
      case nkBinary: {
        BinOp op = n->binOp();
        // A quotient or remainder by a C number (a nonzero literal, or a
        // loop counter held natively) is C arithmetic: a zero divisor gives
        // what the interpreter gives, with no failure to wait for.
        if ((op == boDiv || op == boMod) && !isNonZeroLiteral(n->binR().get()) &&
            !isNativeNumExpr(n->binR().get(), cx)) {
          ok = false;
          return;
        }
        if (op == boBitAnd || op == boBitOr || hasTraitDispatchOp(op, *cx.analysis)) {
          ok = false;
          return;
        }
        expr(n->binL().get(), isArithOp(op));
        expr(n->binR().get(), isArithOp(op));
        return;
      }
      case nkUnary:
        if (hasTraitDispatchUnary(n->unOp(), *cx.analysis)) {
          ok = false;
          return;
        }
        expr(n->unOperand().get(), n->unOp() != uoNot);
        return;
      case nkTernary:
        expr(n->ternCond().get(), false);
        expr(n->ternThen().get(), arith);
        expr(n->ternElse().get(), arith);
        return;
      case nkIndex:
        // An element of a number array at a native index: the read runs no
        // code of the program's, cannot fail and names no boxed global.
        if (!isNumArrayReadNativeIndex(n, cx)) ok = false;
        return;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        target(n->incrTarget().get(), true);
        return;
      case nkAssign:
        if (n->asgnDeclType()) {
          ok = false;
          return;
        }
        expr(n->asgnValue().get(), n->asgnOp() != aoAssign);
        target(n->asgnTarget().get(),
               n->asgnOp() != aoAssign || isArithValue(n->asgnValue().get()));
        return;
      default:
        ok = false;
    }
  }

  void part(const Node* n) { expr(n, false); }

  void otherStmt(const Node* n) {
    switch (n->kind()) {
      case nkBreak:
      case nkContinue:
        if (!jumpRegionName(n).empty()) ok = false;
        return;
      default:
        // Anything else may call, fail, read a field or leave the loop.
        if (isExprKind(n->kind()))
          expr(n, false);
        else
          ok = false;
    }
  }

  static bool isExprKind(NodeKind k) {
    return k == nkNumber || k == nkVar || k == nkBinary || k == nkUnary || k == nkTernary ||
           k == nkPreIncr || k == nkPreDecr || k == nkPostIncr || k == nkPostDecr || k == nkAssign;
  }
};

const Node* stmtExpr(const Node* s) {
  if (s && s->kind() == nkExprStmt) return s->esExpr().get();
  return s;
}

// The variable a statement stores a number into as its whole work, or null.
const Node* storedVar(const Node* s) {
  s = stmtExpr(s);
  if (!s) return nullptr;
  const Node* t = nullptr;
  switch (s->kind()) {
    case nkAssign:
      t = s->asgnTarget().get();
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      t = s->incrTarget().get();
      break;
    default:
      return nullptr;
  }
  return t && t->kind() == nkVar ? t : nullptr;
}

bool hasJump(const Node* n) {
  if (!n) return false;
  if (n->kind() == nkBreak || n->kind() == nkContinue) return true;
  bool found = false;
  forEachChild(n, [&](const Node* c) { found = found || hasJump(c); });
  return found;
}

// The globals every run of the body stores into before anything in it
// could leave it.
NameSet storedByEveryTurn(const Node* body) {
  NameSet out;
  NodeList single;
  const NodeList* list = &single;
  if (body && body->kind() == nkBlock)
    list = &body->blkStmts();
  else if (body)
    single.push_back(NodeRef(const_cast<Node*>(body)));
  for (const NodeRef& s : *list) {
    if (const Node* v = storedVar(s.get())) out.insert(v->varName());
    if (hasJump(s.get())) break;
  }
  return out;
}

// The globals a for loop's init stores a number into as its whole work.
NameSet storedByInit(const Node* init) {
  NameSet out;
  const Node* e = stmtExpr(init);
  while (e && e->kind() == nkAssign) {
    if (const Node* t = e->asgnTarget().get(); t && t->kind() == nkVar)
      if (e->asgnOp() != aoAssign || isArithValue(e->asgnValue().get())) out.insert(t->varName());
    e = e->asgnOp() == aoAssign ? e->asgnValue().get() : nullptr;
  }
  if (const Node* v = storedVar(init)) out.insert(v->varName());
  return out;
}

enum StoreBack : uint8_t { sbNone, sbAlways, sbIfBodyRan };

struct Promotion {
  std::string name;
  int slot = 0;
  StoreBack store = sbNone;
};

const Node* loopBody(const Node* n) {
  return n->kind() == nkWhile ? n->whBody().get() : n->fcBody().get();
}

std::vector<Promotion> planPromotions(const Node* n, const LowerCtx& cx) {
  std::vector<Promotion> out;
  const CEmitState& st = cemitState();
  if (st.hasThreadHatch || st.hasSignalRules || st.inSignalDispatcher || st.reactor) return out;
  LoopScan scan(cx);
  scan.stmt(n);
  if (!scan.ok) return out;
  NameSet init = n->kind() == nkForC ? storedByInit(n->fcInit().get()) : NameSet{};
  NameSet turn = storedByEveryTurn(loopBody(n));
  for (const auto& [name, u] : scan.uses) {
    // One the loop stores into is numeric in every store, boxed for what
    // its value before the first store, or a text from outside, would show.
    if (u.written && !isNumericGlobal(*cx.analysis, name) &&
        !cx.analysis->overrideGuardEligible.contains(name))
      continue;
    if (st.lambdaNames.contains(name) || st.exactIntVars.contains(fnVarKey("", name))) continue;
    if (u.badWrite) continue;
    bool always = init.contains(name);
    if (u.bareRead && !always) continue;
    if (u.written && !always && !turn.contains(name)) continue;
    const int* slot = cx.varSlots->find(name);
    if (!slot) continue;
    out.push_back(Promotion{name, *slot, !u.written ? sbNone : always ? sbAlways : sbIfBodyRan});
  }
  return out;
}

}  // namespace

bool emitLoopWithPromotedGlobals(const Node* n, LowerCtx& cx,
                                 void (*emitLoop)(const Node*, LowerCtx&)) {
  if (!n || (n->kind() != nkWhile && n->kind() != nkForC)) return false;
  std::vector<Promotion> plan = planPromotions(n, cx);
  if (plan.empty()) return false;
  CEmitState& st = cemitState();
  std::string flag = "awk_lpw_" + std::to_string(cx.nextTemp());
  bool needFlag = false;
  for (const Promotion& p : plan) needFlag = needFlag || p.store == sbIfBodyRan;
  CLines scratch;
  LowerCtx in = cx.into(scratch).deeper();
  {
    NameSet promoted = st.promotedGlobals;
    for (const Promotion& p : plan) promoted.insert(p.name);
    StateRestore g(st.promotedGlobals, std::move(promoted));
    StateRestore b(st.promotedFlagBody, needFlag ? loopBody(n) : nullptr);
    StateRestore f(st.promotedFlag, needFlag ? flag : std::string());
    emitLoop(n, in);
  }
  if (needFlag) {
    // A loop shape that writes the body some other way sets no flag: the
    // loop is written again with its globals in their slots.
    std::string set = flag + " = 1;";
    bool seen = false;
    for (const std::string& l : scratch) seen = seen || l.find(set) != std::string::npos;
    if (!seen) return false;
  }
  cx.line("{");
  LowerCtx out = cx.deeper();
  for (const Promotion& p : plan)
    out.line("double " + nativeGlobalCName(p.name, *cx.varSlots) + " = ombrix_g_num(" +
             std::to_string(p.slot) + ");");
  if (needFlag) out.line("int " + flag + " = 0;");
  for (std::string& l : scratch) cx.lines->push_back(std::move(l));
  for (const Promotion& p : plan) {
    if (p.store == sbNone) continue;
    std::string store = "ombrix_g_set_num(" + std::to_string(p.slot) + ", " +
                        nativeGlobalCName(p.name, *cx.varSlots) + ");";
    out.line(p.store == sbAlways ? store : "if (" + flag + ") " + store);
  }
  cx.line("}");
  return true;
}

}  // namespace ombrix
