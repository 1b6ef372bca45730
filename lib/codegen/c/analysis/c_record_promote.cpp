// Boxed globals held in C doubles for the whole record loop. A global the
// record rules only update (`n++`, `s += $2`, `x = x * 2 + 1`) costs two
// runtime calls a record in its slot. While the loop runs nothing else can
// see the slot when the rules call no user function, run no lambda and read
// no getline: such a global is read once before the first record and
// stored back when the loop ends, by its last record or by exit. An operand
// assignment of the input's walk may store into it between two records:
// where one can, the runtime holds the C double and gives it back to the
// slot before the assignment and reads it again after.
//  - every mention of it in the rules is a store of a number into it, or a
//    read, taken as a number, inside such a store into it: its value at
//    entry is used only where the slot's value would be made a number;
//  - each store sets its flag, and only a flagged global is stored back,
//    so the unset value, a text from BEGIN or a -v text stay as they were
//    when no record stored into it.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/analysis/c_promote_walk.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Built-ins that reach no variable but through their arguments.
constexpr std::string_view kPlainBuiltins[] = {
    "length",  "substr",  "index", "split",  "sub",   "gsub",  "match", "sprintf",
    "tolower", "toupper", "int",   "sqrt",   "exp",   "log",   "sin",   "cos",
    "atan2",   "rand",    "srand", "system", "close", "fflush"};

bool isStmtKind(NodeKind k) {
  switch (k) {
    case nkBlock:
    case nkExprStmt:
    case nkPrint:
    case nkPrintf:
    case nkIf:
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
    case nkBreak:
    case nkContinue:
    case nkNext:
    case nkNextfile:
    case nkExit:
    case nkDelete:
      return true;
    default:
      return false;
  }
}

struct RecordScan : PromoteStmtWalk<RecordScan> {
  const CEmitCtx& ctx;
  bool ok = true;
  NameSet seen;  // boxed globals the rules name
  NameSet bad;   // named where the slot's own value would show

  explicit RecordScan(const CEmitCtx& c) : ctx(c) {}

  bool boxedGlobal(const std::string& v) const {
    if (!ctx.varSlots.contains(v) || isSpecialScalarName(v) || isSpecialArrayName(v)) return false;
    return !isNativeNumGlobal(v, ctx.analysis, ctx.varSlots) &&
           !ctx.analysis.nativeIntGlobals.contains(v);
  }

  void name(const std::string& v, bool allowed) {
    if (!boxedGlobal(v)) return;
    seen.insert(v);
    if (!allowed) bad.insert(v);
  }

  void any(const Node* n) {
    if (!n) return;
    if (isStmtKind(n->kind()))
      stmt(n);
    else
      expr(n, false, nullptr);
  }

  void children(const Node* n) {
    forEachChild(n, [&](const Node* c) { any(c); });
  }

  // arith: the value is taken as a number here; owner: the global the
  // enclosing assignment stores into, whose own reads are allowed.
  void expr(const Node* n, bool arith, const std::string* owner) {
    if (!ok || !n) return;
    switch (n->kind()) {
      case nkNumber:
      case nkString:
      case nkRegex:
        return;
      case nkVar:
        if (n->varIsFuncRef() || n->varIsBuiltinScalar()) return;
        name(n->varName(), arith && owner && *owner == n->varName());
        return;
      case nkField:
        expr(n->fldExpr().get(), true, nullptr);
        return;
      case nkBinary: {
        BinOp op = n->binOp();
        if (hasTraitDispatchOp(op, ctx.analysis)) {
          ok = false;
          return;
        }
        bool a = isArithOp(op);
        expr(n->binL().get(), a, a ? owner : nullptr);
        expr(n->binR().get(), a, a ? owner : nullptr);
        return;
      }
      case nkUnary: {
        if (hasTraitDispatchUnary(n->unOp(), ctx.analysis)) {
          ok = false;
          return;
        }
        bool a = n->unOp() == uoNeg || n->unOp() == uoPos;
        expr(n->unOperand().get(), a, a ? owner : nullptr);
        return;
      }
      case nkTernary:
        expr(n->ternCond().get(), false, nullptr);
        expr(n->ternThen().get(), arith, owner);
        expr(n->ternElse().get(), arith, owner);
        return;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr: {
        const Node* t = n->incrTarget().get();
        if (t && t->kind() == nkVar)
          name(t->varName(), true);
        else
          any(t);
        return;
      }
      case nkAssign: {
        if (n->asgnDeclType()) {
          ok = false;
          return;
        }
        const Node* t = n->asgnTarget().get();
        const Node* v = n->asgnValue().get();
        if (t && t->kind() == nkVar && boxedGlobal(t->varName())) {
          name(t->varName(), n->asgnOp() != aoAssign || isArithValue(v));
          expr(v, n->asgnOp() != aoAssign || isArithValue(v), &t->varName());
          return;
        }
        any(t);
        expr(v, false, nullptr);
        return;
      }
      case nkCall:
        if (!n->callIsBuiltin() || std::find(std::begin(kPlainBuiltins), std::end(kPlainBuiltins),
                                             n->callName()) == std::end(kPlainBuiltins)) {
          ok = false;
          return;
        }
        for (const NodeRef& a : n->callArgs()) expr(a.get(), false, nullptr);
        return;
      case nkIndex:
      case nkConcat:
      case nkMatch:
      case nkIn:
        children(n);
        return;
      default:
        // Anything else may run code of the program's or reach a global by
        // other means.
        ok = false;
    }
  }

  void part(const Node* n) { any(n); }

  void otherStmt(const Node* n) {
    if (n->kind() == nkForIn) name(n->fiVar(), false);
    if (isStmtKind(n->kind()))
      children(n);
    else
      ok = false;
  }
};

bool isRecordRule(const Node* it) {
  if (!it || it->kind() != nkRule || !it->rulePattern()) return false;
  NodeKind k = it->rulePattern()->kind();
  return k == nkPatAlways || k == nkPatExpr || k == nkRegex || k == nkPatRange;
}

}  // namespace

void planRecordPromotions(const CEmitCtx& ctx) {
  CEmitState& st = cemitState();
  st.recordPromoted.clear();
  if (ctx.reactor || st.hasThreadHatch || st.hasSignalRules) return;
  RecordScan scan(ctx);
  for (const NodeRef& it : ctx.program->items()) {
    if (!isRecordRule(it.get())) continue;
    const Node* pat = it->rulePattern().get();
    if (pat->kind() == nkPatExpr) scan.expr(pat->peExpr().get(), false, nullptr);
    if (pat->kind() == nkPatRange) {
      scan.expr(pat->prFrom().get(), false, nullptr);
      scan.expr(pat->prTo().get(), false, nullptr);
    }
    scan.stmt(it->ruleAction().get());
    if (!scan.ok) return;
  }
  // A declared type converts what is stored: such a global keeps its slot.
  NameSet typed;
  walkPreOrder(ctx.program.get(), [&](const Node* c) {
    if (c->kind() == nkAssign && c->asgnDeclType() && c->asgnTarget() &&
        c->asgnTarget()->kind() == nkVar)
      typed.insert(c->asgnTarget()->varName());
    return true;
  });
  const AnalysisResult& an = ctx.analysis;
  for (const std::string& v : scan.seen) {
    if (scan.bad.contains(v) || typed.contains(v) || st.lambdaNames.contains(v) ||
        st.borrowedNames.contains(v) || st.exactIntVars.contains(fnVarKey("", v)))
      continue;
    if (!isNumericGlobal(an, v) && !an.overrideGuardEligible.contains(v) &&
        !an.needsUninitSentinel.contains(v))
      continue;
    st.recordPromoted.insert(v);
  }
}

std::string recordPromotedCName(std::string_view name, const SlotMap& varSlots) {
  std::string k = std::to_string(varSlots.find(name) ? *varSlots.find(name) : -1);
  // Every mention is a store, or a read inside one: the flag says stored.
  // A call, whose effects are sequenced, where two mentions share one
  // expression.
  return "(*_awk_rl_at(&_awk_rl_set_" + k + ", &awk_rl_" + k + "))";
}

std::string recordPromotedDecls(const CEmitCtx& ctx) {
  std::string s;
  if (!cemitState().recordPromoted.empty())
    s += "static inline double* _awk_rl_at(int* set, double* v) {\n  *set = 1;\n  return v;\n}\n";
  for (const std::string& v : cemitState().recordPromoted) {
    std::string k = std::to_string(*ctx.varSlots.find(v));
    s += "static double awk_rl_" + k + ";\nstatic int _awk_rl_set_" + k + ";\n";
  }
  return s;
}

std::string recordPromotedLoads(const CEmitCtx& ctx) {
  std::string s;
  // Where an operand assignment may store into one while the loop runs,
  // the runtime keeps the C double and the slot in step around it.
  const bool held = cemitState().nativeGlobalsOff;
  for (const std::string& v : cemitState().recordPromoted) {
    std::string k = std::to_string(*ctx.varSlots.find(v));
    if (held)
      s += "  ombrix_g_hold_num(" + k + ", &awk_rl_" + k + ", &_awk_rl_set_" + k + ");\n";
    else
      s += "  awk_rl_" + k + " = ombrix_g_num(" + k + ");\n";
  }
  return s;
}

std::string recordPromotedStores(const CEmitCtx& ctx) {
  std::string s;
  for (const std::string& v : cemitState().recordPromoted) {
    std::string k = std::to_string(*ctx.varSlots.find(v));
    s += "  if (_awk_rl_set_" + k + ") {\n    _awk_rl_set_" + k + " = 0;\n    ombrix_g_set_num(" +
         k + ", awk_rl_" + k + ");\n  }\n";
  }
  if (!cemitState().recordPromoted.empty() && cemitState().nativeGlobalsOff)
    s += "  ombrix_g_hold_end();\n";
  return s;
}

}  // namespace ombrix
