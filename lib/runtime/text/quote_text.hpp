// One escaper for the string literals the back ends and dumps write: each
// output language is a set of rules, not a copy of the loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix {

struct QuoteRules {
  // Pairs: a byte, then the letter its escape is spelled with ("\n" as n).
  std::string_view named;
  // Bytes written as a backslash and themselves (the quote, the backslash).
  std::string_view backslashed;
  // How any other byte that may not stand raw is spelled: \xHH, \xhh or \u00hh.
  enum Other : uint8_t { hexUpper, hexLower, unicode4 } other;
  // Bytes from 0x80 up are escaped too; control bytes and 0x7f always are.
  bool highBytes;
};

// s between double quotes under the rules.
std::string quoteText(std::string_view s, const QuoteRules& rules);

// JavaScript and TypeScript: the six letter escapes, \xhh for the rest.
inline constexpr QuoteRules kJsQuote{"\bb\tt\nn\vv\ff\rr", "\"\\", QuoteRules::hexLower, true};
// JSON: \t \n \r, \u00hh for other control bytes; UTF-8 passes through.
inline constexpr QuoteRules kJsonQuote{"\tt\nn\rr", "\"\\", QuoteRules::unicode4, false};
// Nim string literals, and any text shown so that every byte can be read:
// \xHH for every byte outside printable ASCII.
inline constexpr QuoteRules kHexQuote{"", "\\\"'", QuoteRules::hexUpper, true};

}  // namespace ombrix
