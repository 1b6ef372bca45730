// The formatter engine: re-renders a source from its token list so that only
// whitespace changes (blanks between tokens, indentation, empty lines,
// escaped line breaks). It never builds a syntax tree and keeps no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"

namespace ombrix {

// The lexer's tokens of source with comments kept, without tkEof and
// tkNewline. Raises LexError.
std::vector<Token> significantTokens(std::string_view source, Dialect dialect);
// A comment's text; any other token's source bytes; empty for a range that
// is empty or runs past the source.
std::string_view tokenLexeme(const Token& tok, std::string_view source);
// The token's line plus the line breaks inside its lexeme.
std::int64_t tokenEndLine(const Token& tok, std::string_view source);
// True when a backslash line continuation stands between prev and cur.
bool escapedLineBreak(std::string_view source, const Token& prev, const Token& cur);
// From `start` (the token after a `?`): the index just after the `:` that
// closes that `?`, or -1 when it is no ternary.
std::int64_t findTernaryColon(const std::vector<Token>& tokens, std::string_view source,
                              std::int64_t start);

// What needsSpace knows of the pair besides the two kinds.
struct SpaceFlags {
  bool prevBinary = false;  // prev is a binary +, - or !
  bool curTernaryColon = false;
  bool curNonTernaryQuestion = false;
  bool prevPostfix = false;
  bool curPostfix = false;
  bool adjacent = false;  // cur starts where prev ends in the source
  // cur is a `[` whose `]` touches a `(`: after a name, whether it touches
  // the name decides between a subscript and a generic call.
  bool curBracketBeforeParen = false;
};
// Whether one blank separates prev and cur on one output line.
bool needsSpace(TokenKind prev, TokenKind cur, const SpaceFlags& flags);
// Four blanks per level.
std::string indentText(std::int64_t depth);

// The formatted text; empty for a source without tokens. Raises LexError.
std::string formatSource(std::string_view source, Dialect dialect);

}  // namespace ombrix
