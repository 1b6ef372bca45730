// The linear-time engine behind `Regex::fast` (RE2), reached through one
// table of functions: a compiled program that never compiles a pattern links
// without it, and RE2 with the C++ locale code it brings was a third of a
// small program's executable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace ombrix {

struct FastRegexEngine {
  // The compiled program, or null when the engine does not take the text.
  re2::RE2* (*compile)(const std::string& text);
  void (*release)(re2::RE2* program);
  // The leftmost-longest match at or after `from`: its first byte and length.
  bool (*find)(const re2::RE2& program, std::string_view s, size_t from, size_t& first,
               size_t& length);
  // Whether the program matches anywhere in s.
  bool (*test)(const re2::RE2& program, std::string_view s);
};

// The engine when it is part of the program, else null: patterns then go to
// the platform matcher. A program that compiles patterns takes it in by
// calling linkRegexEngine once (ombrix and its tools at start-up, compiled
// programs through ombrix_regex_link_engine).
const FastRegexEngine* fastRegexEngine() noexcept;
void linkRegexEngine() noexcept;

}  // namespace ombrix
