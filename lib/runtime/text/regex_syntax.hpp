// Reads translated ERE text the way the C library's regcomp reads it and
// plans how to compile it: RE2 syntax with the same meaning when every
// construct has one, else POSIX text with redundant repetition removed and a
// bound on what regcomp would expand it to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix {

struct RegexPlan {
  // The text parsed as regcomp would accept it. When false only posixCost
  // is set, from a lenient reading: regcomp decides within that bound (and
  // reports the error).
  bool understood = false;
  // Every construct has an RE2 spelling with the same matches.
  bool re2Expressible = false;
  std::string re2Text;
  // What regcomp is given: the translated text itself, or a rewrite with the
  // same matches when stacked or nested repetition could be collapsed.
  std::string posixText;
  // About how many nodes regcomp would build from posixText (each `+` and
  // interval copies its operand); saturates.
  uint64_t posixCost = 0;
};

// The most nodes regcomp is allowed to build for one pattern: its compile
// time and memory grow with this, so a larger estimate is refused up front.
inline constexpr uint64_t RegexMaxPosixCost = uint64_t(1) << 21;

RegexPlan planRegex(std::string_view translated);

}  // namespace ombrix
