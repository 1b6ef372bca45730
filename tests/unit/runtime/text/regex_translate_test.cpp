// The ERE limits and the rewrite passes: each case is a pattern and the text
// regcomp receives, or the message a rejected pattern raises.
#include "runtime/text/regex_translate.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/value/runtime_error.hpp"

namespace ombrix {
namespace {

// Returns the message of the ValueError that the limit check raises, or "" when the pattern
// passes, so one table can hold accepted and refused patterns alike.
std::string limitMessage(const std::string& pattern) {
  try {
    checkRegexLimits(pattern);
  } catch (const ValueError& e) {
    return e.what();
  }
  return "";
}

const char* const kLength = "regex pattern rejected: length 65537 exceeds RegexMaxPatternLen 65536";
const char* const kInterval = "regex interval rejected: magnitude exceeds RegexMaxInterval 1000";
const char* const kProduct =
    "regex interval product rejected: nested magnitude product exceeds "
    "RegexMaxIntervalProduct 100000";

// The bound is inclusive: 65536 bytes pass and one more is refused, with the actual length in the
// message.
TEST(RegexLimits, PatternLength) {
  EXPECT_EQ(limitMessage(std::string(65536, 'a')), "");
  EXPECT_EQ(limitMessage(std::string(65537, 'a')), kLength);
}

TEST(RegexLimits, Intervals) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  // Stacked and nested magnitudes multiply. `(a{100}){1000}` gives exactly 100000 and passes,
  // `(a{101}){1000}` gives 101000 and `a{400}{300}` gives 120000, so both fail. The twenty-digit
  // count exceeds 64 bits and must still be reported as too large instead of wrapping to a small
  // number.
  const Case cases[] = {
      {"a{1000}", ""},          {"a{1001}", kInterval},
      {"a{1,1001}", kInterval}, {"a{99999999999999999999}", kInterval},
      {"a{10}{10}", ""},        {"a{400}{300}", kProduct},
      {"(a{100}){1000}", ""},   {"(a{101}){1000}", kProduct},
      {"a{0}{1000}", ""},       {"a{1000}|b{1000}", ""},  // '|' starts a new atom chain
      {"a*{1000}", ""},         {"a{5,2}", ""},           // upper below lower counts as the lower
      {"x{,5000}", ""},                                   // not an interval
      {"[{]{1001}", kInterval},                           // a bracket is one atom
      {"[a{1001}", ""},                                   // unclosed bracket ends the walk
      {"\\{{1000}", ""},        {")a{1000}", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(limitMessage(c.pattern), c.message) << c.pattern;
}

std::string repeated(const std::string& s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

std::string expansionMessage(uint64_t copies) {
  return "regex interval expansion rejected: " + std::to_string(copies) +
         " optional copies exceed RegexMaxIntervalExpansion 10000";
}

// x{m,n} expands to n - m optional copies, which enclosing repetitions copy
// again; exact counts add none.
TEST(RegexLimits, IntervalExpansion) {
  struct Case {
    std::string pattern;
    std::string message;
  };
  // Ten `a{1,1000}` make 10 * 999 = 9990 copies; `a{1,11}` adds 10 and lands on the limit,
  // `a{1,12}` adds 11 and breaks it. An enclosing `{1,100}` copies the inner 999 a hundred times
  // and adds 99 of its own: 99999. An open `{10,}` counts as eleven copies, 11 * 999 = 10989, and
  // `+` doubles its operand. Unlike the product, this sum runs on across `|`.
  const Case cases[] = {
      {repeated("a{1,1000}", 10) + "a{1,11}", ""},
      {repeated("a{1,1000}", 10) + "a{1,12}", expansionMessage(10001)},
      {repeated("a{1,1000}", 100), expansionMessage(99900)},
      {repeated("[[=a=]]{1,1000}", 400), expansionMessage(399600)},
      {"(a{1,1000}){1,100}", expansionMessage(99999)},
      {"(a{1,1000}){10}", ""},
      {"(a{1,1000}){10,}", expansionMessage(10989)},
      {"(a{1,1000}){5}+", ""},
      {"(a{1,1000}){6}+", expansionMessage(6 * 999 * 2)},
      {"(a{1,1000}){1,10}", ""},
      {repeated("a{1000}", 200), ""},
      {"(a{100}){1000}", ""},
      {repeated("[0-9]{1,3}\\.", 4) + repeated("(a|b{0,999})", 10), ""},
      {repeated("x{0,1000}|", 11), expansionMessage(11000)},
  };
  for (const Case& c : cases) EXPECT_EQ(limitMessage(c.pattern), c.message) << c.pattern;
}

// Wraps core in depth groups, so the nesting depth of the result is depth plus whatever core
// brings.
std::string nested(size_t depth, const std::string& core = "a") {
  return std::string(depth, '(') + core + std::string(depth, ')');
}

TEST(RegexLimits, GroupDepth) {
  EXPECT_EQ(limitMessage(nested(1000)), "");
  EXPECT_EQ(limitMessage(nested(1001)),
            "regex group nesting rejected: depth exceeds RegexMaxGroupDepth 1000");
  // Parentheses inside a bracket are members and escaped ones are literals, so neither adds depth,
  // however many there are.
  EXPECT_EQ(limitMessage("[(]" + std::string(2000, '[') + "]"), "");
  std::string escaped;
  for (int i = 0; i < 2000; ++i) escaped += "\\(";
  EXPECT_EQ(limitMessage(escaped), "");
}

TEST(RegexScan, GroupDepthAsRegcompReads) {
  struct Case {
    std::string s;
    size_t depth;
  };
  // Depth is the deepest point reached, not the number of groups: the siblings in `((a)(b))` give
  // 2. The stray `)` in `)(` does not take the count below zero, so the group after it still gives
  // 1.
  const Case cases[] = {
      {"((a)(b))", 2},      {"[(]((a))", 2}, {"\\(\\(", 0}, {")(", 1},
      {"[\\](((a)))]", 3},  // a backslash ends nothing inside brackets
      {"[[:alpha:]()]", 0}, {"[(", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ereGroupDepth(c.s), c.depth) << c.s;
}

TEST(RegexCompile, DeepNestingRefusedNotCrashing) {
  // The limit walk reads "[\]...]" as one bracket; regcomp would not.
  std::string text = "[\\]" + nested(20000) + "]";
  try {
    // Frees the handle if the compile succeeds after all, so that the failure is not joined by a
    // leak.
    freeRegexHandle(re(text));
    FAIL() << "compiled";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "invalid regex: " + text);
  }
}

TEST(RegexScan, BracketEnd) {
  struct Case {
    const char* s;
    size_t end;
    bool closed;
  };
  // The end is one past the closing bracket, or the length of the string when the bracket stays
  // open. A `]` that comes first, or straight after `^`, is a member: `[]a]x` ends at 4. An
  // escaped `]` does not close either, so `[a\]b]` ends at 6.
  const Case cases[] = {
      {"[abc]x", 5, true},  {"[]a]x", 4, true},        {"[^]a]", 5, true},
      {"[a\\]b]", 6, true}, {"[[:alpha:]]", 11, true}, {"[[:alpha]", 9, false},
      {"[abc", 4, false},   {"[", 1, false},           {"[[.-.]]", 7, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a scan that leaves the flag unset fails.
    bool closed = !c.closed;
    EXPECT_EQ(scanBracketEnd(c.s, 0, closed), c.end) << c.s;
    EXPECT_EQ(closed, c.closed) << c.s;
  }
}

TEST(RegexScan, OctalEscape) {
  struct Case {
    const char* s;
    size_t end;
    int value;
  };
  // An end of 0 means that no escape was read. At most three digits count: `\1234` stops after
  // 123, which is 83 or 'S'. Values keep their low byte, so `\777` (511) gives 0xFF. A zero byte
  // is refused here: `\400` is 256, whose low byte is 0, just like `\0`.
  const Case cases[] = {
      {"\\101", 4, 'A'}, {"\\777", 4, 0xFF}, {"\\1234", 4, 'S'}, {"\\0", 0, -1}, {"\\000", 0, -1},
      {"\\400", 0, -1},  {"\\8", 0, -1},     {"\\7", 2, 7},      {"\\", 0, -1},
  };
  for (const Case& c : cases) {
    int v = -1;
    EXPECT_EQ(parseOctalEscape(c.s, 0, v), c.end) << c.s;
    EXPECT_EQ(v, c.value) << c.s;
  }
}

TEST(RegexTranslate, Passes) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Both sides are std::string because some results hold a NUL byte, where a C string would end.
  // Reversed ranges are dropped: `[z-a]` has no members left and becomes a class that excludes
  // bytes 1 to 255, and its negation becomes the class of those bytes. The range in `[!-\]]` runs
  // over `[`, `\` and `]`, so it is cut to `!-Z` and the three are written separately, with `]`
  // first. An octal escape that yields an operator stays literal: `\056` becomes `\.`.
  const Case cases[] = {
      {"a\\y", "ay"},
      {"\\B\\d", "Bd"},
      {"a\\.b", "a\\.b"},
      {"\\/", "/"},  // a backslash before a byte with no meaning is dropped
      {"a\\8b", "a8b"},
      {"\\\"", "\""},
      {"\\<a\\>", "\\<a\\>"},  // the word anchors keep theirs
      {"\\056", "\\."},
      {"\\101", "A"},
      {"\\0", std::string(1, '\0')},  // the NUL byte, as in strings
      {"\\000", std::string(1, '\0')},
      {"\\400", std::string(1, '\0')},
      {"a\\08", std::string("a\0"
                            "8",
                            3)},
      {"\\1234", "S4"},
      {"\\777", "\xff"},
      {"\\173", "\\{"},
      {"a\\tb\\n", "a\tb\n"},
      {"a\\", "a\\"},
      {"[z-a]", "[^\x01-\xff]"},
      {"[^z-a]", "[\x01-\xff]"},
      {"[a-cz-a]", "[a-c]"},
      {"[a\\-z]", "[az-]"},
      {"[\\-^]", "[-^]"},  // a caret brought to the front stays literal
      {"[z-a^]", "\\^"},
      {"[z-a^b]", "[b^]"},
      {"[z-a^b\\-]", "[b^-]"},
      {"[^\\-^]", "[^^-]"},
      {"[\\101-\\132]", "[A-Z]"},
      {"[\\t]", "[\t]"},
      // Inside brackets an escape stands for its character; ']', '\\', '['
      // and '-' are placed where regcomp reads them as members.
      {"[\\]]", "[]]"},
      {"[]\\]]", "[]]"},
      {"[\\.]", "[.]"},
      {"[\\\\]", "[\\\\]"},
      {"[\\[:]", "[:[]"},
      {"[\\133]", "[[]"},
      {"[\\^]", "\\^"},
      {"[\\\"-\\/x]", "[\"-/x]"},
      {"[ \\-\\]\\\\a]", "[]\\\\ a-]"},
      {"[!-\\]]", "[]\\\\!-Z[]"},
      {"[Z-\\^]", "[]\\\\^Z[]"},
      {"[[:digit:]x]", "[[:digit:]x]"},
      {"[]a]", "[]a]"},
      {"[^]a]", "[^]a]"},
      {"[abc", "[abc"},
      {"\\[z-a]", "\\[z-a]"},
      {"x{,5}", "x\\{,5}"},
      {"x{", "x\\{"},
      {"x{2", "x\\{2"},
      {"a{2,3}b{4}c{5,}", "a{2,3}b{4}c{5,}"},
      {"}", "}"},
      {"[{]", "[{]"},
      {"\\{", "\\{"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(translateAwkEre(c.in), c.out) << c.in;
}

// These helpers take the text between the brackets, without the brackets. A reversed range alone
// leaves "", which the full pass has to turn into a class that regcomp accepts.
TEST(RegexTranslate, BracketMembers) {
  EXPECT_EQ(rewriteBracketMembers("a\\-z"), "az-");
  EXPECT_EQ(rewriteBracketMembers("z-a"), "");
  EXPECT_EQ(rewriteBracketMembers("[:alpha:]z-a"), "[:alpha:]");
  EXPECT_EQ(rewriteBracketMembers("a-\\"), "\\\\a-");
  // `\055` is the hyphen and `\133` the opening bracket. Decoded here they would act as bracket
  // syntax, so both stay escaped while `\101` becomes A.
  EXPECT_EQ(translateBracketOctalEscapes("\\101\\055\\1330"), "A\\055\\1330");
}

// The message quotes the text handed to regcomp, which is the translated pattern when the call
// comes through the translation.
TEST(RegexCompile, InvalidNamesTranslatedText) {
  try {
    regex_t* h = re("a|b(");
    freeRegexHandle(h);
    FAIL() << "compiled";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "invalid regex: a|b(");
  }
}

// An empty pattern is valid and must give a real handle; freeing a null handle must do nothing.
TEST(RegexCompile, EmptyTextCompiles) {
  regex_t* h = re("");
  ASSERT_NE(h, nullptr);
  freeRegexHandle(h);
  freeRegexHandle(nullptr);
}

}  // namespace
}  // namespace ombrix
