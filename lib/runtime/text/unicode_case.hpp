// Full Unicode upper-casing, lower-casing and case folding of UTF-8 text,
// with the context and language rules of the special-casing data (final
// sigma, Turkic and Lithuanian dots) for the built-in `_utf8_case`.
#pragma once

#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

enum CaseOp : int { coUpper = 0, coLower = 1, coFold = 2 };

// Any number other than 1 and 2 means upper case.
CaseOp caseOpOf(double x) noexcept;
// "tr", "az", "TR", "AZ" are Turkic; "lt", "LT" Lithuanian; anything else none.
int caseLangOf(std::string_view lang) noexcept;

Str unicodeCase(std::string_view s, CaseOp op, int lang);
AwkValue rtUtf8Case(const AwkValue& s, const AwkValue& op, const AwkValue& lang);

}  // namespace ombrix
