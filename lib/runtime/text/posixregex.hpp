// The one `Regex` type of the runtime and what uses it: the compile cache
// behind `compileAwkEre`, the leftmost-longest search with its literal fast
// paths, capture groups, literal replacement (the gsub stepping rule) and
// splitting. Subjects are byte strings and may hold NUL bytes. Matching runs
// on RE2 (linear time); the platform matcher keeps what RE2 cannot express.
#pragma once

#include <regex.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/regex_analysis.hpp"
#include "runtime/text/regex_byteclass.hpp"
#include "runtime/value/rt_object.hpp"

namespace re2 {
class RE2;
}

namespace ombrix {

// For each byte, the atoms of a simple alternative that take it (bit j for
// atom j): one load per byte instead of a set test per live atom.
struct SimpleAltTable {
  uint64_t atomsTaking[256] = {};
  ByteClassScan first;  // the bytes a match can begin with
};

// Every simple alternative of a pattern as one automaton, their states side
// by side in one word (when they fit): a yes-or-no test is then one pass
// with one table load per byte, whatever the number of alternatives.
struct SimpleUnion {
  uint64_t taking[256] = {};  // states whose atom takes the byte
  uint64_t loopMask = 0, skipMask = 0;
  uint64_t startAny = 0;   // start states of alternatives not anchored by ^
  uint64_t startZero = 0;  // start states of those anchored by ^
  uint64_t acceptAny = 0;  // accepting states of alternatives without $
  uint64_t acceptEnd = 0;  // those of alternatives ending in $
  ByteClassScan firstAny;  // the bytes an unanchored match can begin with
};

// A compiled AWK ERE, shared by the cache, regex values and callers; matching
// only reads it, so one Regex may be used by several threads at once.
struct Regex : RtObject {
  Regex();
  ~Regex();

  // Exactly one engine is set: RE2 for every pattern it can express with
  // the same matches, else the platform matcher.
  re2::RE2* fast = nullptr;
  regex_t* handle = nullptr;
  // Capture groups follow the platform's rules: for an RE2 pattern its
  // handle is compiled from posixText on first use.
  std::string posixText;
  bool groupsRefused = false;  // posixText would expand beyond the bound
  mutable std::atomic<regex_t*> groupHandle{nullptr};
  bool isLiteral = false;     // not empty, no ERE meta byte
  bool emptyPattern = false;  // the pattern text is empty
  std::string literalBytes;   // the pattern when isLiteral
  std::vector<std::string> requiredLiterals;
  std::vector<FixedAlt> fixedAlts;
  // Set when every alternative is simple: lets a yes-or-no test run
  // without the platform matcher.
  std::vector<SimpleAlt> simpleAlts;
  // One per simple alternative when there are few enough for the bounds
  // search to use them (empty otherwise).
  std::vector<SimpleAltTable> simpleTables;
  bool hasSimpleUnion = false;
  // The pattern is one byte set, alone or with `+` (`[0-9]+`): its bounds
  // need no automaton.
  bool hasByteRun = false;
  SimpleUnion simpleUnion;
  ByteSet fixedFirst;  // union of the first sets of fixedAlts
  // The one byte of fixedFirst when it has exactly one, else -1: lets the
  // scan jump between candidates with memchr.
  int fixedFirstByte = -1;
  ByteClassScan fixedFirstScan;
  // The fixed alternatives longest first (equally long ones give the same
  // bounds), each with its text when every position is one byte; and for
  // each byte, the probes (bit k for probe k) whose alternative begins with
  // it.
  struct FixedProbe {
    uint32_t alt = 0;
    std::string text;
  };
  std::vector<FixedProbe> fixedProbes;
  std::vector<uint64_t> fixedByFirst;
  // The set of a byte run (hasByteRun), and whether it repeats (`+`).
  ByteClassScan runScan;
  bool runPlus = false;

  bool compiled() const noexcept { return fast != nullptr || handle != nullptr; }
};

// The compiled pattern, answered from this thread's 256-entry cache when it
// can be. Raises ValueError for a rejected pattern (nothing is cached then).
Ref<Regex> compileAwkEre(std::string_view pattern);

// Drops the least recently used entry of this thread's cache.
void evictLeastRecentlyUsed();

// Creates this thread's cache ahead of first use (module start-up).
void initRegexModule();

// Introspection of this thread's cache, for diagnostics and tests.
size_t regexCacheSize();
bool regexCacheHolds(std::string_view pattern);

// A match as inclusive byte indices; empty at p is (p, p - 1); none is (-1, -1).
struct MatchBounds {
  int64_t first = -1;
  int64_t last = -1;
  bool found() const noexcept { return first >= 0; }
  int64_t length() const noexcept { return last - first + 1; }
};

// Compiles translated text for the engine that can run it (what
// compileAwkEre does after the limits and passes); raises ValueError
// "invalid regex: " followed by the text.
void compileEngine(Regex& r, const std::string& translated);

// Leftmost-longest match beginning at or after start; `^` matches only at 0.
MatchBounds findBounds(std::string_view s, const Regex& re, int64_t start);
// For a pattern with hasByteRun: the next run at or after from, as
// [first, end); false when there is none. A run is never empty.
inline bool findByteRun(std::string_view s, const Regex& re, size_t from, size_t& first,
                        size_t& end) noexcept {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  first = re.runScan.find<true>(b, from, n);
  if (first >= n) return false;
  end = re.runPlus ? re.runScan.find<false>(b, first + 1, n) : first + 1;
  return true;
}
// Whether the pattern matches anywhere in s: the same answer as
// findBounds(s, re, 0).found(), but the matcher may stop at the first match
// it sees instead of settling where the leftmost-longest one ends.
bool regexTest(std::string_view s, const Regex& re);
// The scan used for fixed alternatives: leftmost, then longest.
MatchBounds fixedFind(std::string_view s, const Regex& re, int64_t start);
// Capture group k (0 to 31) of the leftmost match at or after start.
MatchBounds findGroupBounds(std::string_view s, const Regex& re, int k, int64_t start);

// Every match replaced by `replacement` taken literally, with AWK's gsub rule
// for empty matches ('x*' over "abc" by "-" gives "-a-b-c-").
std::string replaceAllLiteral(std::string_view s, const Regex& re, std::string_view replacement);

// The pieces between non-empty matches, and the rest after the last one;
// always at least one piece. Pieces view into s. The Into form reuses `out`.
std::vector<std::string_view> splitByRegex(std::string_view s, const Regex& re);
void splitByRegexInto(std::string_view s, const Regex& re, std::vector<std::string_view>& out);

}  // namespace ombrix
