// The escaper of quote_text.hpp.
#include "runtime/text/quote_text.hpp"

namespace ombrix {

std::string quoteText(std::string_view s, const QuoteRules& rules) {
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kLower[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (unsigned char c : s) {
    char letter = 0;
    for (size_t k = 0; k + 1 < rules.named.size(); k += 2)
      if (rules.named[k] == char(c)) letter = rules.named[k + 1];
    if (letter) {
      out += '\\';
      out += letter;
    } else if (rules.backslashed.find(char(c)) != std::string_view::npos) {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && rules.highBytes)) {
      const char* hex = rules.other == QuoteRules::hexUpper ? kUpper : kLower;
      out += rules.other == QuoteRules::unicode4 ? "\\u00" : "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace ombrix
