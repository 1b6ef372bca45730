// The bracketed part of an element reference, read the same way by every
// grammar route that meets one: `[i, ...]` subscripts, or in dorrik a
// `[lo:hi]` slice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/parse/parser.hpp"

namespace ombrix {

// What stood between the brackets: a slice when `hi` is set (its low bound
// is subs[0]), otherwise the subscripts in order.
struct SubscriptList {
  NodeList subs;
  NodeRef hi;
};

// From '[' (the current token) through ']'; the two descriptions name the
// ']' expected after a slice and after subscripts.
SubscriptList parseSubscriptList(Parser& p, std::string_view sliceClose,
                                 std::string_view subsClose);

// `name[...]` from its '[': the element, or in dorrik a slice of the variable.
NodeRef parseSubscripted(Parser& p, const std::string& name, std::int64_t line, std::int64_t col);

}  // namespace ombrix
