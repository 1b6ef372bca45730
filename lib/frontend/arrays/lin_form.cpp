// Linear-form arithmetic with every overflow test made before the
// operation, and the translation of index and bound expressions into forms.
#include "frontend/arrays/lin_form.hpp"

#include <climits>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// t + m into the table; false on overflow. A zero sum removes the key.
bool addTerm(std::unordered_map<std::string, int64_t>& terms, const std::string& key, int64_t m) {
  auto it = terms.find(key);
  int64_t t = it == terms.end() ? 0 : it->second;
  int64_t s;
  if (__builtin_add_overflow(t, m, &s)) return false;
  if (s == 0) {
    if (it != terms.end()) terms.erase(it);
  } else if (it != terms.end()) {
    it->second = s;
  } else {
    terms.emplace(key, s);
  }
  return true;
}

// x * k within signed 64 bits, by division against the limits.
bool mulFits(int64_t x, int64_t k) {
  if (x == 0 || k == 0) return true;
  if (x > 0) return k > 0 ? x <= INT64_MAX / k : k >= INT64_MIN / x;
  return k > 0 ? x >= INT64_MIN / k : x >= INT64_MAX / k;
}

// The constant rule of scaleLinForm: a factor of 0 or 1 needs no test;
// otherwise neither may be the smallest value and |x| <= MAX / |k|.
bool scaleFits(int64_t x, int64_t k) {
  if (x == 0 || x == 1 || k == 0 || k == 1) return true;
  if (x == INT64_MIN || k == INT64_MIN) return false;
  int64_t ax = x < 0 ? -x : x, ak = k < 0 ? -k : k;
  return ax <= INT64_MAX / ak;
}

bool hasText(const std::string& s, char a, char b) {
  return s.find(a) != std::string::npos || s.find(b) != std::string::npos;
}

}  // namespace

std::optional<int64_t> intLiteralValue(const Node* node) {
  if (!node || node->kind() != nkNumber) return std::nullopt;
  double v = node->numVal();
  // -2^63 <= v < 2^63; NaN fails both.
  if (!(v >= -9223372036854775808.0) || !(v < 9223372036854775808.0)) return std::nullopt;
  const std::string& text = node->numText();
  if (!text.empty()) {
    if (text.find('.') != std::string::npos) return std::nullopt;
    if (hasText(text, 'e', 'E') && !hasText(text, 'x', 'X')) return std::nullopt;
  }
  int64_t i = static_cast<int64_t>(v);
  if (static_cast<double>(i) != v) return std::nullopt;
  return i;
}

LinForm constLinForm(int64_t k) { return LinForm{k, {}}; }

LinForm varLinForm(const std::string& key) { return LinForm{0, {{key, 1}}}; }

OptLinForm negLinForm(const LinForm& f) {
  if (f.c == INT64_MIN) return std::nullopt;
  LinForm out{-f.c, {}};
  for (const auto& [k, coef] : f.terms) {
    if (coef == INT64_MIN) return std::nullopt;
    out.terms.emplace(k, -coef);
  }
  return out;
}

OptLinForm addLinForm(const LinForm& a, const LinForm& b) {
  LinForm out;
  if (__builtin_add_overflow(a.c, b.c, &out.c)) return std::nullopt;
  out.terms = a.terms;
  for (const auto& [k, coef] : b.terms)
    if (!addTerm(out.terms, k, coef)) return std::nullopt;
  return out;
}

OptLinForm subLinForm(const LinForm& a, const LinForm& b) {
  OptLinForm nb = negLinForm(b);
  if (!nb) return std::nullopt;
  return addLinForm(a, *nb);
}

OptLinForm scaleLinForm(const LinForm& f, int64_t k) {
  if (!scaleFits(f.c, k)) return std::nullopt;
  LinForm out{f.c * k, {}};
  if (k == 0) return out;
  for (const auto& [key, coef] : f.terms) {
    if (!scaleFits(coef, k)) return std::nullopt;
    out.terms.emplace(key, coef * k);
  }
  return out;
}

OptLinForm shiftLinForm(const LinForm& form, int64_t k) {
  int64_t c;
  if (__builtin_add_overflow(form.c, k, &c)) return std::nullopt;
  LinForm out{c, form.terms};
  return out;
}

bool linFormEqual(const LinForm& a, const LinForm& b) {
  if (a.c != b.c || a.terms.size() != b.terms.size()) return false;
  for (const auto& [k, coef] : a.terms) {
    auto it = b.terms.find(k);
    if (it == b.terms.end() || it->second != coef) return false;
  }
  return true;
}

bool linFormScalable(const LinForm& f, int64_t k) {
  if (!mulFits(f.c, k)) return false;
  for (const auto& [key, coef] : f.terms)
    if (!mulFits(coef, k)) return false;
  return true;
}

std::vector<std::string> termKeys(const LinForm& f) {
  std::vector<std::string> out;
  out.reserve(f.terms.size());
  for (const auto& [k, coef] : f.terms) out.push_back(k);
  return out;
}

OptLinForm linFormOf(const Node* expr, const ScopeCtx& sc) {
  if (!expr) return std::nullopt;
  switch (expr->kind()) {
    case nkNumber:
      if (auto v = intLiteralValue(expr)) return constLinForm(*v);
      return std::nullopt;
    case nkVar:
      if (expr->varName() == "NF" || expr->varIsBuiltinScalar()) return std::nullopt;
      return varLinForm(fnVarKey(resolveVarRef(sc, expr->varName())));
    case nkBinary: {
      OptLinForm l = linFormOf(expr->binL().get(), sc);
      if (!l) return std::nullopt;
      OptLinForm r = linFormOf(expr->binR().get(), sc);
      if (!r) return std::nullopt;
      switch (expr->binOp()) {
        case boAdd:
          return addLinForm(*l, *r);
        case boSub:
          return subLinForm(*l, *r);
        case boMul:
          if (l->terms.empty()) return scaleLinForm(*r, l->c);
          if (r->terms.empty()) return scaleLinForm(*l, r->c);
          return std::nullopt;
        default:
          return std::nullopt;
      }
    }
    case nkUnary:
      if (expr->unOp() == uoPos) return linFormOf(expr->unOperand().get(), sc);
      if (expr->unOp() == uoNeg) {
        OptLinForm f = linFormOf(expr->unOperand().get(), sc);
        return f ? negLinForm(*f) : std::nullopt;
      }
      return std::nullopt;
    case nkCoerce:
      return linFormOf(expr->coerceExpr().get(), sc);
    default:
      return std::nullopt;
  }
}

OptLinForm linFormExcluding(const Node* expr, const ScopeCtx& sc,
                            const std::unordered_set<std::string>& excluded) {
  OptLinForm f = linFormOf(expr, sc);
  if (!f) return std::nullopt;
  for (const auto& [k, coef] : f->terms)
    if (excluded.count(k)) return std::nullopt;
  return f;
}

}  // namespace ombrix
