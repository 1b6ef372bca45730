// The general, lenient JSON reader: every text becomes some value (objects
// Dicts, arrays Lists, strings and numbers scalars). Malformed Unicode
// escapes are a catchable ValueError; text dropped past the nesting limit or
// after a malformed element is reported on standard error.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

constexpr int kJsonMaxDepth = 512;

// Reads the string form of v from its start; text after the first complete
// value is ignored.
AwkValue awkJsonParse(const AwkValue& v);
AwkValue awkJsonParseText(std::string_view text);
// The same reader for text that must be one well-formed document (bare words,
// trailing text, an empty text or too deep a nesting raise ValueError).
// With keepNumberText a number also keeps its text, as a strnum does.
AwkValue awkJsonParseStrict(std::string_view text, bool keepNumberText = false);

// Index of the quotation mark closing a JSON string whose content begins at
// start, or -1 (a backslash makes the next byte content; with allowControl
// bytes below 0x20 are content, else they give -1).
int64_t jsonStrRawEnd(std::string_view text, size_t start, bool allowControl) noexcept;

}  // namespace ombrix
