// The literal escaper under each output language's rules: the letter
// escapes, the backslashed bytes, and how control, DEL and high bytes are
// spelled; letters that name escapes pass through as themselves.
#include "runtime/text/quote_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ombrix {
namespace {

TEST(QuoteText, EachLanguageSpellsEveryKindOfByte) {
  using namespace std::string_literals;
  struct Row {
    const char* lang;
    const QuoteRules* rules;
    std::string in, out;
  } rows[] = {
      {"js", &kJsQuote, "\b\t\n\v\f\r\"\\", R"("\b\t\n\v\f\r\"\\")"},
      {"js", &kJsQuote, "\0\x01\x1b\x7f\x80\xff"s, R"("\x00\x01\x1b\x7f\x80\xff")"},
      {"js", &kJsQuote, "'btn rv", R"("'btn rv")"},
      {"json", &kJsonQuote, "\t\n\r\"\\", R"("\t\n\r\"\\")"},
      {"json", &kJsonQuote, "\b\v\f\x1b\x7f", R"("\u0008\u000b\u000c\u001b\u007f")"},
      {"json", &kJsonQuote, "\xc3\xa9'btn", "\"\xc3\xa9'btn\""},
      {"nim", &kHexQuote, "\\\"'", R"("\\\"\'")"},
      {"nim", &kHexQuote, "\n\t\x1b\x7f\x80\xab", R"("\x0A\x09\x1B\x7F\x80\xAB")"},
      {"nim", &kHexQuote, "", R"("")"},
  };
  for (const Row& r : rows) EXPECT_EQ(quoteText(r.in, *r.rules), r.out) << r.lang << " " << r.out;
}

}  // namespace
}  // namespace ombrix
