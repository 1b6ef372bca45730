// Helpers shared by the lexer tests: token kinds of a source, and the message
// of the error it raises.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "frontend/lex/lexer.hpp"

namespace ombrix {
// Lets test failures show kind names rather than raw bytes.
inline void PrintTo(TokenKind k, std::ostream* os) { *os << tokenKindName(k); }
}  // namespace ombrix

namespace ombrix::lexertest {

inline std::vector<TokenKind> kindsOf(std::string_view src, Dialect d = dlCommon2024,
                                      bool comments = false) {
  std::vector<TokenKind> out;
  for (const Token& t : tokenize(src, d, comments, "t.awk")) out.push_back(t.kind);
  return out;
}

inline std::string kindNames(std::string_view src, Dialect d = dlCommon2024,
                             bool comments = false) {
  std::string out;
  for (TokenKind k : kindsOf(src, d, comments)) {
    if (!out.empty()) out += ' ';
    out += tokenKindName(k);
  }
  return out;
}

// The LexError message, or "no error".
inline std::string lexErrorOf(std::string_view src, Dialect d = dlCommon2024) {
  try {
    tokenize(src, d, false, "t.awk");
  } catch (const LexError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace ombrix::lexertest
