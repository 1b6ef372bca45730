// Linear forms over program variables (c + sum of coefficient * variable),
// the shape of every upper bound and loop cap of the bounds prover. All
// arithmetic is exact: an operation that would leave signed 64 bits gives
// no form, never a wrapped one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ombrix {

struct Node;
struct ScopeCtx;

// Variables keyed by fnVarKey; a coefficient is never 0.
struct LinForm {
  int64_t c = 0;
  std::unordered_map<std::string, int64_t> terms;
  bool operator==(const LinForm&) const = default;
};

using OptLinForm = std::optional<LinForm>;

// The integer an nkNumber literal is written as; none for a fraction, a
// decimal exponent or a value outside signed 64 bits.
std::optional<int64_t> intLiteralValue(const Node* node);

LinForm constLinForm(int64_t k);
LinForm varLinForm(const std::string& key);
OptLinForm negLinForm(const LinForm& f);
OptLinForm addLinForm(const LinForm& a, const LinForm& b);
OptLinForm subLinForm(const LinForm& a, const LinForm& b);
OptLinForm scaleLinForm(const LinForm& f, int64_t k);
// The form plus k; none when the constant overflows.
OptLinForm shiftLinForm(const LinForm& form, int64_t k);
bool linFormEqual(const LinForm& a, const LinForm& b);
// f * k (k > 0) stays within signed 64 bits.
bool linFormScalable(const LinForm& f, int64_t k);
std::vector<std::string> termKeys(const LinForm& f);

// The form of an integer expression of literals, variables, +, -, products
// by a constant, unary signs and coercions; none for anything else.
OptLinForm linFormOf(const Node* expr, const ScopeCtx& sc);
// linFormOf, none when it mentions an excluded key.
OptLinForm linFormExcluding(const Node* expr, const ScopeCtx& sc,
                            const std::unordered_set<std::string>& excluded);

}  // namespace ombrix
