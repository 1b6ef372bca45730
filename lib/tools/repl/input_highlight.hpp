// Colours for the line being edited: the language's own lexer classifies
// each token, and the theme picks the ANSI colour of its class.
#pragma once

#include <string>
#include <string_view>

#include "frontend/lex/token.hpp"
#include "tools/repl/repl_settings.hpp"

namespace ombrix {

int tokenColourClass(TokenKind kind);
size_t tokenSpanLength(std::string_view line, const Token& tok);
std::string colourize(std::string_view text, ReplTheme theme, int cls);
std::string highlightLine(std::string_view text, ReplTheme theme);

}  // namespace ombrix
