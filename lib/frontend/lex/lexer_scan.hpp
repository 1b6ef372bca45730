// Internal interface between the lexer core and its scanners (literals in
// lexer_literals.cpp, words, directives and operators in lexer_words.cpp).
// Not for use outside the lexer.
#pragma once

#include <string_view>

#include "frontend/lex/lexer.hpp"

namespace ombrix {

// ASCII classes: the lexer never consults the locale.
constexpr bool isDigitByte(char c) { return c >= '0' && c <= '9'; }
constexpr bool isLetterByte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isIdentStart(char c) { return isLetterByte(c) || c == '_'; }
constexpr bool isIdentByte(char c) { return isIdentStart(c) || isDigitByte(c); }
constexpr bool isHexByte(char c) {
  return isDigitByte(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline bool atEnd(const Lexer& lx) { return lx.pos >= static_cast<std::int64_t>(lx.src.size()); }
// The byte `ahead` places after pos, or NUL past the end.
inline char peekByte(const Lexer& lx, std::int64_t ahead = 0) {
  auto i = lx.pos + ahead;
  return i < static_cast<std::int64_t>(lx.src.size()) ? lx.src[static_cast<std::size_t>(i)] : '\0';
}

// The one way the position moves, so line and col always describe pos.
inline void advance(Lexer& lx) {
  if (lx.src[static_cast<std::size_t>(lx.pos)] == '\n') {
    ++lx.line;
    lx.col = 1;
  } else {
    ++lx.col;
  }
  ++lx.pos;
}
// Advance over n bytes known to hold no line feed.
inline void advanceInLine(Lexer& lx, std::int64_t n) {
  lx.pos += n;
  lx.col += n;
}
// Length of the identifier run starting at offset `from`.
std::int64_t identRunLength(std::string_view src, std::int64_t from);

[[noreturn]] void err(const Lexer& lx, std::string_view reason);

// True when offset p has only spaces, tabs and carriage returns before it on its line.
bool atLineStart(std::string_view src, std::int64_t p);
// True when the "#" at offset p starts a hash directive in this dialect.
bool beginsHashDirective(const Lexer& lx, std::int64_t p);
// True when the ":" at pos starts a colon directive in this dialect.
bool beginsColonDirective(const Lexer& lx);

// Scanners: each starts at pos, returns a token with kind, line, col and payload.
Token scanNumber(Lexer& lx);
Token scanString(Lexer& lx);
Token scanRegex(Lexer& lx);
Token scanDivide(Lexer& lx);
Token scanWord(Lexer& lx);
Token scanColonDirective(Lexer& lx);
Token scanHashDirective(Lexer& lx);
Token scanOperator(Lexer& lx);

}  // namespace ombrix
