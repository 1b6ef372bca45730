// ANSI highlighting: the source with an SGR colour sequence around each
// coloured token and every other byte untouched, so that removing the
// sequences gives the source back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/lex/token.hpp"

namespace ombrix {

// 0 none, 1 dark, 2 light.
enum HighlightTheme : std::uint8_t { htNone = 0, htDark = 1, htLight = 2 };

// "none" 0, "light" 2, any other word 1, compared without regard to case.
HighlightTheme highlightThemeFromWord(std::string_view word);
// The SGR parameter text for a token kind, empty for no colour.
std::string_view ansiColourFor(TokenKind kind, HighlightTheme theme);
// The keywords proper (BEGIN, if, struct, ...), the words the highlighter
// colours as keywords and the language server describes on hover.
bool isKeywordKind(TokenKind kind);
// Every kind whose name begins with "tkDirective".
bool isDirectiveKind(TokenKind kind);
// Never raises: a source that does not tokenize comes back unchanged.
std::string highlightAnsi(std::string_view source, Dialect dialect, HighlightTheme theme);

}  // namespace ombrix
