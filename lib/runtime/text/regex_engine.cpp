// RE2 behind the fast engine's table, in longest-match, Latin-1, POSIX-syntax
// mode. The matcher names this file's table only weakly: a static link takes
// RE2 in where something calls linkRegexEngine.
#include "runtime/text/regex_engine.hpp"

#include <re2/re2.h>

#include <cstdint>

namespace ombrix {

extern const FastRegexEngine kRe2Engine;

namespace {

// RE2's budget for one pattern's program and lazily built DFA states (its
// own default): the cache holds up to 256 patterns per thread, so this bounds
// their memory. A program over it is left to the platform matcher; DFA
// states over it make RE2 fall back to its linear-time NFA.
constexpr int64_t kRe2MaxMem = int64_t(8) << 20;

const RE2::Options& re2Options() {
  static const RE2::Options opts = [] {
    RE2::Options o;
    o.set_longest_match(true);
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_posix_syntax(true);
    o.set_one_line(true);  // ^ and $ at the ends of the subject only
    o.set_log_errors(false);
    o.set_max_mem(kRe2MaxMem);
    return o;
  }();
  return opts;
}

inline re2::StringPiece piece(std::string_view s) noexcept {
  return re2::StringPiece(s.data() ? s.data() : "", s.size());
}

RE2* compileRe2(const std::string& text) {
  auto* program = new RE2(text, re2Options());
  if (program->ok()) return program;
  delete program;
  return nullptr;
}

void releaseRe2(RE2* program) { delete program; }

bool findRe2(const RE2& program, std::string_view s, size_t from, size_t& first, size_t& length) {
  re2::StringPiece text = piece(s), m;
  if (!program.Match(text, from, text.size(), RE2::UNANCHORED, &m, 1)) return false;
  first = size_t(m.data() - text.data());
  length = m.size();
  return true;
}

// No submatch: the DFA alone, stopping at the first match it sees.
bool testRe2(const RE2& program, std::string_view s) {
  re2::StringPiece text = piece(s);
  return program.Match(text, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

}  // namespace

const FastRegexEngine kRe2Engine = {compileRe2, releaseRe2, findRe2, testRe2};

void linkRegexEngine() noexcept {}

}  // namespace ombrix

extern "C" {

// Called by a compiled program that may compile a pattern; the call is what
// takes the engine into its link.
void ombrix_regex_link_engine(void) { ombrix::linkRegexEngine(); }
}
