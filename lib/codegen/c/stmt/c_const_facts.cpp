// Facts that a plain variable holds a non-negative integer (or one of at
// least 1), learned from `x = <literal>` when no later statement of the
// list can break them, and withdrawn when the list ends.
#include <cmath>

#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool isSpecialName(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "NR",   "NF",     "FS",     "RS",      "FNR",     "OFS",      "ORS",     "ARGC",
      "OFMT", "RSTART", "SUBSEP", "RLENGTH", "CONVFMT", "FILENAME", "ENVIRON", "ARGV"};
  for (std::string_view s : kNames)
    if (n == s) return true;
  return false;
}

// Only literals below 2^53 give facts: every such integer is exact and the
// test needs no conversion.
bool smallNonNegInt(const Node* v, double& out) {
  if (!v || v->kind() != nkNumber) return false;
  double x = v->numVal();
  if (!(x >= 0 && x < 9007199254740992.0) || x != std::floor(x)) return false;
  out = x;
  return true;
}

bool isPureBuiltin(std::string_view n) {
  static constexpr std::string_view kPure[] = {
      "sin",     "cos",   "sqrt",   "exp",    "log",   "atan2",   "int",
      "rand",    "srand", "length", "substr", "index", "tolower", "toupper",
      "sprintf", "i8",    "i16",    "i32",    "i64",   "u8",      "u16",
      "u32",     "u64",   "f32",    "f64",    "uint",  "float",   "byte"};
  for (std::string_view s : kPure)
    if (n == s) return true;
  return false;
}

// A call that may write the variable: any but the pure built-ins and the
// functions the analysis inlines.
bool hasEffectfulCall(const Node* stmt, const AnalysisResult& an) {
  bool found = false;
  walkPreOrder(stmt, [&](const Node* n) {
    if (found) return false;
    if (n->kind() == nkCall && (n->callIsBuiltin() ? !isPureBuiltin(n->callName())
                                                   : !an.inlineFuncs.contains(n->callName())))
      found = true;
    return !found;
  });
  return found;
}

struct NonNegKillScan {
  std::string_view name;
  bool ok = true;
};

// Clears `ok` at the first node that may leave the variable negative or no
// integer: a new binding of the name, a getline, a for-in over it, a
// decrement, or any assignment but `+=` of an integral literal of at least 1.
void scanNonNegKill(const Node* node, NonNegKillScan& state) {
  walkPreOrder(node, [&](const Node* n) {
    if (!state.ok) return false;
    switch (n->kind()) {
      case nkLet:
      case nkLocal:
      case nkStatic:
        if (n->declName() == state.name || n->declOriginalName() == state.name) state.ok = false;
        return state.ok;
      case nkGetline:
        state.ok = false;
        return false;
      case nkForIn:
        if (n->fiVar() == state.name) state.ok = false;
        return state.ok;
      case nkPreDecr:
      case nkPostDecr: {
        const Node* t = n->incrTarget().get();
        if (t && t->kind() == nkVar && t->varName() == state.name) state.ok = false;
        return state.ok;
      }
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        if (t && t->kind() == nkVar && t->varName() == state.name) {
          double x = 0;
          if (!(n->asgnOp() == aoAdd && smallNonNegInt(n->asgnValue().get(), x) && x >= 1.0))
            state.ok = false;
        }
        return state.ok;
      }
      default:
        return true;
    }
  });
}

bool keepsNonNegFact(const Node* stmt, const std::string& name, const AnalysisResult& an) {
  if (!stmt) return true;
  if (hasEffectfulCall(stmt, an)) return false;
  NonNegKillScan state{name};
  scanNonNegKill(stmt, state);
  return state.ok;
}

// A fact-giving assignment: `x = <literal>` of a plain variable, with the
// fact's code (2: at least 1, 1: non-negative).
struct NonNegAssign {
  bool found = false;
  std::string name;
  int code = 0;
};

NonNegAssign nonNegAssignFact(const Node* stmt) {
  NonNegAssign r;
  if (!stmt || stmt->kind() != nkAssign || stmt->asgnOp() != aoAssign) return r;
  const Node* t = stmt->asgnTarget().get();
  if (!t || t->kind() != nkVar || t->varIsBuiltinScalar() || isSpecialName(t->varName())) return r;
  double x = 0;
  if (!smallNonNegInt(stmt->asgnValue().get(), x)) return r;
  r.found = true;
  r.name = t->varName();
  r.code = x >= 1.0 ? 2 : 1;
  return r;
}

}  // namespace

void recordNonNegFact(const Node* stmt, const NodeList& list, size_t index, ConstFactLog& undo,
                      const AnalysisResult& analysis) {
  NonNegAssign f = nonNegAssignFact(stmt);
  if (!f.found) return;
  for (size_t j = index + 1; j < list.size(); ++j)
    if (!keepsNonNegFact(list[j].get(), f.name, analysis)) return;
  CEmitState& st = cemitState();
  const int* old = st.nonNegVars.find(f.name);
  undo.push_back({f.name, old != nullptr, old ? *old : 0});
  st.nonNegVars.put(f.name, f.code);
}

void restoreNonNegFacts(ConstFactLog& undo) {
  CEmitState& st = cemitState();
  for (size_t i = undo.size(); i-- > 0;) {
    const ConstFactUndo& u = undo[i];
    if (u.hadEntry)
      st.nonNegVars.put(u.name, int(u.previous));
    else
      st.nonNegVars.erase(u.name);
  }
  undo.clear();
}

}  // namespace ombrix
