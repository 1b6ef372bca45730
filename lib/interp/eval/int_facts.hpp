// The integer typing facts an interpreter keeps on a node (Node::intFacts):
// whether the expression is an int64 expression, its integer type, and
// whether a literal is a small integer. Each is decided on first use and
// then read with one load, as long as the interpreter that decided it asks.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "frontend/tree/node.hpp"

namespace ombrix {

// Low half: the stamp of the interpreter that decided the facts (its
// bindStamp, never 0), so another interpreter, or a tree analysed again for
// it, decides afresh. High half: the facts, each with its own "known" bit.
namespace intfacts {
constexpr uint64_t kStampMask = 0xffffffffu;
constexpr uint64_t kIntExprKnown = uint64_t(1) << 32;
constexpr uint64_t kIntExpr = uint64_t(1) << 33;
constexpr uint64_t kTypeKnown = uint64_t(1) << 34;
constexpr unsigned kTypeShift = 35;  // four bits: index into kTypeNames, 0 none
constexpr uint64_t kTypeMask = uint64_t(15) << kTypeShift;
// The type was decided by whether the running function has integer
// parameters (the kelso and posix rule for binary operators), under the
// value in kTypeFrameBit: a frame of the other kind decides again.
constexpr uint64_t kTypeFrameSensitive = uint64_t(1) << 39;
constexpr uint64_t kTypeFrameBit = uint64_t(1) << 40;
constexpr uint64_t kLiteralKnown = uint64_t(1) << 41;
// The literal is an integer within 2^53: its number is its exact value.
constexpr uint64_t kLiteralSmallInt = uint64_t(1) << 42;
// A call node: the call names its resolved function and no struct has that
// name (callIsNoConstructor), so it is no struct constructor.
constexpr uint64_t kCallNoConstructor = uint64_t(1) << 43;
// A binary node: whether it is an integer parameter beside a small integer
// literal (`n - 1`, `n < 2`), of a type that needs no narrowing
// (interp/eval/int_param_ops.hpp).
constexpr uint64_t kParamLitKnown = uint64_t(1) << 44;
constexpr uint64_t kParamLit = uint64_t(1) << 45;
// A binary `v + k` or `v - k`: v a variable that is no integer parameter,
// built-in or function reference, k a number literal.
constexpr uint64_t kVarLitKnown = uint64_t(1) << 46;
constexpr uint64_t kVarLit = uint64_t(1) << 47;
// On a function node: whether its body is numeric (interp/exec/num_calls);
// on a call node: whether the call may run as a numeric function call.
constexpr uint64_t kNumRouteKnown = uint64_t(1) << 48;
constexpr uint64_t kNumRoute = uint64_t(1) << 49;
// Whether the expression is an int64 expression when remainders count as
// integer steps (the comparison gate without integer inference).
constexpr uint64_t kIntExprRemKnown = uint64_t(1) << 50;
constexpr uint64_t kIntExprRem = uint64_t(1) << 51;
// Whether a remainder is among the expression's arithmetic steps
// (stepsHoldRemainder): the tree alone decides it.
constexpr uint64_t kStepsRemKnown = uint64_t(1) << 52;
constexpr uint64_t kStepsRem = uint64_t(1) << 53;
// A returned expression: a return to a caller wanting an integer reads it in
// integer context (evalInt) whatever runs it, decided from facts that rest
// on no run-time binding (evalReturnInt).
constexpr uint64_t kReturnIntEval = uint64_t(1) << 54;

// The names a cached type can be; a type outside them is not cached.
inline constexpr std::string_view kTypeNames[] = {{},    "i8",  "u8",  "i16",  "u16",  "i32", "u32",
                                                  "i64", "int", "u64", "uint", "byte", "bool"};

// The index of t among kTypeNames (0 for the empty type), or -1.
inline int typeIndexOf(std::string_view t) noexcept {
  for (int i = 0; i < int(std::size(kTypeNames)); ++i)
    if (kTypeNames[i] == t) return i;
  return -1;
}

// The facts word of n if interpreter `stamp` decided it, else 0.
inline uint64_t factsOf(const Node* n, uint32_t stamp) noexcept {
  const uint64_t w = n->intFacts.load();
  return uint32_t(w & kStampMask) == stamp ? w : 0;
}

// Adds `bits` (clearing `clear` first) to n's facts for interpreter
// `stamp`; facts another interpreter decided are dropped. A race may lose
// one thread's facts, which are then decided again.
inline void addFacts(Node* n, uint32_t stamp, uint64_t clear, uint64_t bits) noexcept {
  uint64_t w = n->intFacts.load();
  if (uint32_t(w & kStampMask) != stamp) w = stamp;
  n->intFacts.store((w & ~clear) | bits);
}

// The facts say the node's integer type needs no narrowing (none, i64 or
// int) whatever frame runs it.
inline bool typeNeedsNoNarrowing(uint64_t w) noexcept {
  if ((w & (kTypeKnown | kTypeFrameSensitive)) != kTypeKnown) return false;
  const uint64_t idx = (w & kTypeMask) >> kTypeShift;
  return idx == 0 || idx == 7 || idx == 8;
}
}  // namespace intfacts

}  // namespace ombrix
