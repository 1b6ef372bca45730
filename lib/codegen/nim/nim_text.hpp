// Text pieces every Nim writer shares: string literals, indentation, source
// lines, and the unique identifiers that keep Nim's name rules apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// A Nim string literal: backslash, both quotes escaped; control bytes, 0x7F
// and every byte from 0x80 as \xHH.
std::string nimStrLit(std::string_view s);
// Two blanks per level.
std::string indentStr(size_t level);
// Lines end at LF, CRLF or a lone CR; the text after the last break is the
// last line (an empty text gives one empty line).
std::vector<std::string> splitSourceLines(std::string_view text);
// The lines joined by line feeds, with one final line feed.
std::string joinLines(const Lines& lines);

std::string sanitizeNimIdent(std::string_view candidate);
std::string nimNormalize(std::string_view ident);
bool isNimKeyword(std::string_view ident);
std::string uniqueNimIdent(CodegenCtx& ctx, std::string_view owner, std::string_view key,
                           std::string_view candidate);
std::string globalIdent(CodegenCtx& ctx, std::string_view name);
std::string specialVarIdent(std::string_view name);
bool isNimSpecialVar(std::string_view name);

}  // namespace ombrix
