// Formatting with proof: verifyFormattedTokens formats a source and refuses
// the result unless it tokenizes again to the same tokens and comments, is a
// fixed point of the formatter and reads the same under every other dialect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"

namespace ombrix {

enum FormatStatus : std::uint8_t {
  frOk = 0,
  frDoesNotTokenize = 1,
  frIdempotenceViolated = 2,
  frTokenDrift = 3,
  frCommentLost = 4,
  frDialectUnsafe = 5,
};

struct FormatResult {
  std::string text;  // empty when the input does not tokenize
  FormatStatus status = frOk;
  std::string message;  // what a failed check found; empty for frOk
};

// Never raises LexError; other errors pass through.
FormatResult verifyFormattedTokens(std::string_view source, Dialect dialect);

// The one-line label a refusal is reported under ("TOKEN DRIFT: ...");
// empty for frOk and frDoesNotTokenize.
std::string_view formatStatusLabel(FormatStatus status);

// The reports of the checks; each is empty when nothing differs (except
// firstDifferingLine, which is only called for texts that differ).
std::string firstDifferingLine(std::string_view pass1, std::string_view pass2);
std::string diffComments(const std::vector<std::string>& before,
                         const std::vector<std::string>& after);
std::string diffTokenStreams(const std::vector<Token>& before, std::string_view sourceBefore,
                             const std::vector<Token>& after, std::string_view sourceAfter);
std::string checkDialectSafety(std::string_view source, std::string_view formatted,
                               Dialect dialect);

// Lines split at "\r\n", "\n" or "\r"; a text without a final break still
// has its last line.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace ombrix
