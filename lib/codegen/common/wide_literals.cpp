/*
 * Classifies wide integer literals by comparing their digit text, so that no double gets to round
 * them.
 */
#include "codegen/common/wide_literals.hpp"

#include <charconv>

#include "frontend/tree/ast_queries.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

WideLiteral wideIntLiteral(const Node* n) {
  WideLiteral w;
  w.digits = exactWideIntLiteral(n);
  const std::string& t = w.digits;
  if (t.empty()) return w;
  // At 19 digits text order equals numeric order: 9223372036854775808 sorts above the maximum and
  // becomes wlU64.
  if (t[0] != '-' && (t.size() > 19 || (t.size() == 19 && t > "9223372036854775807")))
    w.kind = wlU64;
  else if (t == "-9223372036854775808")
    w.kind = wlInt64Min;
  else
    w.kind = wlInt64;
  return w;
}

std::string u64LiteralDigitsOf(const Node* n) {
  // The negated test also turns away NaN.
  if (!n || n->kind() != nkNumber || !(n->numVal() >= 9007199254740992.0)) return "";
  const std::string& t = n->numText();
  uint64_t u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u, 10);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return "";
  return std::to_string(u);
}

int64_t intDictKeyOf(int64_t v) noexcept { return truncSatI64(static_cast<double>(v)); }

}  // namespace ombrix
