// Bounds of index expressions: a literal, a variable's facts, a shift by a
// literal, x + x and a product by a positive literal; everything else is
// unknown. Overflow drops the affected bound, never wraps it.
#include "frontend/arrays/bounds_env.hpp"

#include <algorithm>
#include <climits>

#include "frontend/arrays/lin_form.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

bool isPlainIntVar(const Node* n) {
  return n && n->kind() == nkVar && !n->varIsBuiltinScalar() && n->varName() != "NF";
}

bool mulFits(int64_t x, int64_t k) {
  if (x == 0 || k == 0) return true;
  if (x > 0) return k > 0 ? x <= INT64_MAX / k : k >= INT64_MIN / x;
  return k > 0 ? x >= INT64_MIN / k : x >= INT64_MAX / k;
}

VarBounds scaled(const VarBounds& b, int64_t k) {
  VarBounds out;
  if (!boundsScalable(b, k)) return out;
  out.hasLo = b.hasLo;
  out.lo = b.hasLo ? b.lo * k : 0;
  for (const LinForm& u : b.uppers)
    if (OptLinForm f = scaleLinForm(u, k)) out.uppers.push_back(std::move(*f));
  return out;
}

VarBounds shifted(const VarBounds& b, int64_t w) {
  VarBounds out;
  if (b.hasLo && !__builtin_add_overflow(b.lo, w, &out.lo))
    out.hasLo = true;
  else
    out.lo = 0;
  for (const LinForm& u : b.uppers)
    if (OptLinForm f = shiftLinForm(u, w)) out.uppers.push_back(std::move(*f));
  return out;
}

}  // namespace

namespace {

// The bounds of a literal, a variable or x + x; empty for anything else.
VarBounds leafBounds(const Node* e, const ScopeCtx& sc, const BoundsEnv& env) {
  VarBounds none;
  switch (e->kind()) {
    case nkNumber: {
      std::optional<int64_t> n = intLiteralValue(e);
      if (!n) return none;
      VarBounds b;
      b.hasLo = true;
      b.lo = *n;
      if (*n != INT64_MAX) b.uppers.push_back(constLinForm(*n + 1));
      return b;
    }
    case nkVar: {
      if (!isPlainIntVar(e)) return none;
      auto it = env.find(fnVarKey(resolveVarRef(sc, e->varName())));
      return it == env.end() ? none : it->second;
    }
    case nkBinary: {
      // Only x + x: 2x < 2u.
      const Node* l = e->binL().get();
      const Node* r = e->binR().get();
      if (e->binOp() != boAdd || !isPlainIntVar(l) || !isPlainIntVar(r) ||
          l->varName() != r->varName())
        return none;
      auto it = env.find(fnVarKey(resolveVarRef(sc, l->varName())));
      return it == env.end() ? none : scaled(it->second, 2);
    }
    default:
      return none;
  }
}

// One level between an expression and its operand: a shift by a literal
// or a product by a positive literal.
struct BoundsStep {
  bool scale;
  int64_t k;
};

}  // namespace

// Down the chain of shifts and products to its operand, then back up
// applying each level in turn, so that a long sum costs no native stack.
VarBounds boundsOf(const Node* expr, const ScopeCtx& sc, const BoundsEnv& env) {
  VarBounds none;
  std::vector<BoundsStep> steps;
  for (;;) {
    while (expr && expr->kind() == nkCoerce) expr = expr->coerceExpr().get();
    if (!expr) return none;
    if (expr->kind() != nkBinary) break;
    const Node* l = expr->binL().get();
    const Node* r = expr->binR().get();
    bool lNum = l && l->kind() == nkNumber, rNum = r && r->kind() == nkNumber;
    const Node* lit = nullptr;
    const Node* operand = nullptr;
    switch (expr->binOp()) {
      case boAdd:
        if (!lNum && !rNum) break;  // x + x, a leaf
        lit = rNum ? r : l;
        operand = rNum ? l : r;
        break;
      case boSub:
        // A number on the left of a subtraction bounds nothing.
        if (!rNum) return none;
        lit = r;
        operand = l;
        break;
      case boMul:
        if (!lNum && !rNum) return none;
        lit = lNum ? l : r;
        operand = lNum ? r : l;
        break;
      default:
        return none;
    }
    if (!lit) break;
    std::optional<int64_t> v = intLiteralValue(lit);
    if (!v) return none;
    if (expr->binOp() == boMul) {
      if (*v < 1) return none;
      if (operand && operand->kind() == nkVar && !isPlainIntVar(operand)) return none;
      steps.push_back({true, *v});
    } else {
      int64_t w = *v;
      if (expr->binOp() == boSub) {
        if (w == INT64_MIN) return none;
        w = -w;
      }
      steps.push_back({false, w});
    }
    expr = operand;
  }
  VarBounds b = leafBounds(expr, sc, env);
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (!b.hasLo && b.uppers.empty()) return none;
    b = it->scale ? scaled(b, it->k) : shifted(b, it->k);
  }
  return b;
}

IndexCert certOf(const Node* expr, const ScopeCtx& sc, const BoundsEnv& env) {
  VarBounds b = boundsOf(expr, sc, env);
  IndexCert c;
  c.nonNeg = b.hasLo && b.lo >= 0;
  c.hasLo = b.hasLo;
  c.lo = b.lo;
  c.uppers = std::move(b.uppers);
  return c;
}

bool boundsScalable(const VarBounds& b, int64_t k) {
  if (b.hasLo && !mulFits(b.lo, k)) return false;
  for (const LinForm& u : b.uppers)
    if (!linFormScalable(u, k)) return false;
  return true;
}

VarBounds meetBounds(const VarBounds& a, const VarBounds& b) {
  VarBounds m;
  if (a.hasLo && b.hasLo) {
    m.hasLo = true;
    m.lo = std::min(a.lo, b.lo);
  }
  for (const LinForm& u : a.uppers) {
    bool inB = std::any_of(b.uppers.begin(), b.uppers.end(),
                           [&u](const LinForm& v) { return linFormEqual(u, v); });
    bool seen = std::any_of(m.uppers.begin(), m.uppers.end(),
                            [&u](const LinForm& v) { return linFormEqual(u, v); });
    if (inB && !seen) m.uppers.push_back(u);
  }
  return m;
}

BoundsEnv joinBoundsEnvs(const BoundsEnv& a, const BoundsEnv& b) {
  BoundsEnv out;
  for (const auto& [key, va] : a) {
    auto it = b.find(key);
    if (it == b.end()) continue;
    VarBounds m = meetBounds(va, it->second);
    if (m.hasLo || !m.uppers.empty()) out.emplace(key, std::move(m));
  }
  return out;
}

}  // namespace ombrix
