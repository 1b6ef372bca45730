// Integer literals whose digits a double would round, and the struct fields
// that keep such digits: the C and Nim back ends box them alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"

namespace ombrix {

// How a back end writes the value of such a literal: an int64, the int64
// minimum (which neither C nor Nim writes as a negated literal), or past
// the int64 maximum a u64.
enum WideLiteralKind : uint8_t { wlNone, wlInt64, wlInt64Min, wlU64 };

struct WideLiteral {
  WideLiteralKind kind = wlNone;
  std::string digits;  // the exact digits, with a leading '-' when negative
};

// The literal (signed or not) from 2^53 up whose digits a double would
// round; kind wlNone for any other node.
WideLiteral wideIntLiteral(const Node* n);

// The decimal digits of a number literal from 2^53 up that a u64 holds
// whole, or "" for any other node: what a u64 binding stores of it.
std::string u64LiteralDigitsOf(const Node* n);

// The entry an integer-keyed dictionary's key v names: the key's double
// truncated and saturated, so that keys past 2^53 name the entry their
// double names, as the interpreter keys them.
int64_t intDictKeyOf(int64_t v) noexcept;

// Whether the structs that declare the field make it an integer: 1 all of
// them, 0 none, -1 some. `structs` holds (name, field names) pairs and
// `isIntAt(name, i)` tells whether that struct declares its field i an
// integer.
template <class Structs, class IsIntAt>
int structFieldIntness(const Structs& structs, std::string_view field, IsIntAt isIntAt) {
  bool someInt = false, someOther = false;
  for (const auto& [name, fields] : structs) {
    auto at = std::find(fields.begin(), fields.end(), field);
    if (at == fields.end()) continue;
    (isIntAt(name, static_cast<size_t>(at - fields.begin())) ? someInt : someOther) = true;
  }
  return someInt && someOther ? -1 : someInt ? 1 : 0;
}

}  // namespace ombrix
