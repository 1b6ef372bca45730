// The strict native JSON parser (RFC 8259 text only) and its one-entry parse
// cache per thread. Text it does not accept gives the struct value
// "__JsonNativeDecline" instead of a result; collections it builds are marked
// jsonPure, at every level, so the native printer may reuse their text.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct DorrikinCollection;

// Raised inside the parser and the native printer to give up; only their
// entry points catch it.
class JsonDecline : public std::runtime_error {
 public:
  JsonDecline() : std::runtime_error("") {}
};

// Option bits of a parse.
constexpr int kNpNumbersAsText = 1;
constexpr int kNpRejectDuplicateKeys = 2;
constexpr int kNpStrictSurrogates = 4;

AwkValue awkJsonNativeParse(const AwkValue& text, const AwkValue& depth,
                            const AwkValue& numbersAsText, const AwkValue& rejectDuplicateKeys,
                            const AwkValue& strictSurrogates);
// The parse itself, without the cache: true and the value, or false when
// the text is declined.
bool npParseText(std::string_view text, int maxDepth, int flags, AwkValue& out);

[[noreturn]] void npDecline();
AwkValue npDeclineValue();
AwkValue jsonNullValue();
// True for the decline struct value.
bool isJsonNativeDecline(const AwkValue& v);

// Whether the collection and every collection nested in it are still as the
// parser left them (jsonPure all the way down).
bool npTreePure(const DorrikinCollection* c) noexcept;

}  // namespace ombrix
