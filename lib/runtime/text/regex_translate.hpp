// From an AWK extended regular expression to text the C library's regcomp
// accepts: the size limits that bound the compiler's work, the three rewrite
// passes (escapes, bracket ranges, literal braces) and the compile step.
#pragma once

#include <regex.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr size_t RegexMaxPatternLen = 65536;
inline constexpr int RegexMaxInterval = 1000;
inline constexpr int RegexMaxIntervalProduct = 100000;
// The optional copies intervals expand to (x{m,n} has n - m, multiplied by
// every enclosing repetition): ten times what a pattern written by hand
// reaches, and about 0.1 s and 150 MB of compile at the bound.
inline constexpr uint64_t RegexMaxIntervalExpansion = 10000;
// The platform compiler parses groups recursively (about 600 bytes of stack a
// level): deeper nesting would overflow a thread's stack instead of failing.
inline constexpr size_t RegexMaxGroupDepth = 1000;

// The 14 bytes that are special somewhere in an ERE.
bool isEreMetaChar(unsigned char c) noexcept;

// A well-formed interval `{m}`, `{m,}` or `{m,n}` starting at s[pos] == '{'.
// Counts saturate at RegexMaxInterval + 1, so any digit string is safe.
struct EreInterval {
  int lower = 0;
  int upper = 0;
  bool hasUpper = false;
  size_t end = 0;  // index just past the '}'
};
bool parseEreInterval(std::string_view s, size_t pos, EreInterval& out) noexcept;

// Index just past the ']' closing the bracket expression whose '[' is at pos
// (closed = true), or s.size() with closed = false.
size_t scanBracketEnd(std::string_view s, size_t pos, bool& closed) noexcept;

// A bracket expression of the pattern as written is never closed. The
// rewrite passes leave such a bracket as it stands, and regcomp, for which a
// backslash is a plain member, may close it where AWK does not ("[\]").
bool hasUnclosedBracket(std::string_view pattern) noexcept;

// Index just past an octal escape starting with the backslash at pos, its
// byte in value; pos itself when there is none (including a zero byte).
size_t parseOctalEscape(std::string_view s, size_t pos, int& value) noexcept;

// Raises ValueError with the length, interval, interval-product or group
// depth message.
void checkRegexLimits(std::string_view pattern);

// The deepest nesting of '(' as regcomp reads the text (a backslash inside a
// bracket expression is an ordinary member there).
size_t ereGroupDepth(std::string_view s) noexcept;

std::string stripUndefinedLetterEscapes(std::string_view s);
std::string fixReversedBracketRanges(std::string_view s);
std::string rewriteBracketMembers(std::string_view body);
std::string translateBracketOctalEscapes(std::string_view body);
std::string escapeLiteralBraces(std::string_view s);

// The three passes in their order: what `re` is given.
std::string translateAwkEre(std::string_view pattern);

// Compiles translated text with REG_EXTENDED into a new heap regex_t (the
// caller owns it: regfree, then delete). Raises ValueError "invalid regex: "
// followed by the text; text nested deeper than RegexMaxGroupDepth is refused
// the same way.
regex_t* re(const std::string& text);

// Releases a handle from `re` or the raw C compile function; nullptr is ignored.
void freeRegexHandle(regex_t* handle) noexcept;

}  // namespace ombrix
