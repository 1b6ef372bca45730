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

VarBounds boundsOf(const Node* expr, const ScopeCtx& sc, const BoundsEnv& env) {
  while (expr && expr->kind() == nkCoerce) expr = expr->coerceExpr().get();
  VarBounds none;
  if (!expr) return none;
  switch (expr->kind()) {
    case nkNumber: {
      std::optional<int64_t> n = intLiteralValue(expr);
      if (!n) return none;
      VarBounds b;
      b.hasLo = true;
      b.lo = *n;
      if (*n != INT64_MAX) b.uppers.push_back(constLinForm(*n + 1));
      return b;
    }
    case nkVar: {
      if (!isPlainIntVar(expr)) return none;
      auto it = env.find(fnVarKey(resolveVarRef(sc, expr->varName())));
      return it == env.end() ? none : it->second;
    }
    case nkBinary: {
      const Node* l = expr->binL().get();
      const Node* r = expr->binR().get();
      bool lNum = l && l->kind() == nkNumber, rNum = r && r->kind() == nkNumber;
      switch (expr->binOp()) {
        case boAdd:
        case boSub: {
          const Node* lit = nullptr;
          const Node* operand = nullptr;
          if (expr->binOp() == boAdd) {
            if (rNum) {
              lit = r;
              operand = l;
            } else if (lNum) {
              lit = l;
              operand = r;
            }
          } else if (rNum) {
            lit = r;
            operand = l;
          }
          if (!lit) {
            // Only x + x: 2x < 2u.
            if (expr->binOp() != boAdd || !isPlainIntVar(l) || !isPlainIntVar(r) ||
                l->varName() != r->varName())
              return none;
            auto it = env.find(fnVarKey(resolveVarRef(sc, l->varName())));
            return it == env.end() ? none : scaled(it->second, 2);
          }
          std::optional<int64_t> v = intLiteralValue(lit);
          if (!v) return none;
          int64_t w = *v;
          if (expr->binOp() == boSub) {
            if (w == INT64_MIN) return none;
            w = -w;
          }
          return shifted(boundsOf(operand, sc, env), w);
        }
        case boMul: {
          const Node* lit = lNum ? l : rNum ? r : nullptr;
          if (!lit) return none;
          const Node* operand = lit == l ? r : l;
          std::optional<int64_t> k = intLiteralValue(lit);
          if (!k || *k < 1) return none;
          if (operand && operand->kind() == nkVar && !isPlainIntVar(operand)) return none;
          return scaled(boundsOf(operand, sc, env), *k);
        }
        default:
          return none;
      }
    }
    default:
      return none;
  }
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
