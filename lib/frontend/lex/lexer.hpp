// The one lexer of every dialect: turns a source text into the Token list the
// parser, formatter, highlighter and language server read. The dialect only
// switches words, operators and checks on or off.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"

namespace ombrix {

// The lexer's exception: message is "<reason> at line L, column C".
class LexError : public std::runtime_error {
 public:
  LexError(const std::string& message, std::int64_t line, std::int64_t col)
      : std::runtime_error(message), line(line), col(col) {}
  std::int64_t line;
  std::int64_t col;
  // The included file or used module being lexed; empty for the source
  // given to the parse (set by the parser, which knows the nesting).
  std::string srcFile;
};

// Scanning state of one pass over one source. The source is borrowed: it must
// outlive the lexer.
struct Lexer {
  std::string_view src;
  std::int64_t pos = 0;
  std::int64_t line = 1;
  std::int64_t col = 1;
  std::string filename;
  Dialect dialect = dlCommon2024;
  bool keepComments = false;
  std::string pendingComment;
  bool hasPendingComment = false;
  std::int64_t pendingCommentLine = 0;
  std::int64_t pendingCommentCol = 0;
  std::int64_t pendingCommentStart = 0;
  std::string pendingPatternName;
  std::int64_t parenDepth = 0;
  std::int64_t braceDepth = 0;
  bool nextParenIsControl = false;
  std::vector<std::int64_t> controlParens;
  bool skipNextNewline = false;
  bool slashIsDivide = false;
  bool seenToken = false;
  bool afterDo = false;
  std::vector<std::int64_t> doBraces;
  bool closedDoBrace = false;
  std::vector<std::int64_t> bracelessDos;
  TokenKind lastKind = tkEof;
};

Lexer newLexer(std::string_view src, Dialect dialect, bool keepComments, std::string_view filename);
// The next token; after the end of input every call returns tkEof again.
Token nextToken(Lexer& lx);
// Every token of src, ending with exactly one tkEof. Throws LexError.
std::vector<Token> tokenize(std::string_view src, Dialect dialect, bool keepComments,
                            std::string_view filename);

// The lexer's built-in name sets, also consulted by the parser's call grammars.
// The 25 classic names, exactly as listed (lint rules test this set).
bool isPosixBuiltinName(std::string_view name);
// The classic names that are built-ins in `d`: in the POSIX dialects "regex",
// "signal_force" and "signal_ignored" are ordinary names.
bool isPosixBuiltinNameFor(std::string_view name, Dialect d);
// The 298 built-in names of the dorrik family.
bool isExtendedBuiltinName(std::string_view name);
// Whether a call of name in `d` is the built-in's call (an override of the
// name aside): the classic names of d, and in the dorrik family the
// extended ones.
bool isBuiltinCallName(std::string_view name, Dialect d);
// The three sets as lists, each in its own fixed order (the language
// server's completion offers them so).
std::span<const std::string_view> posixBuiltinNames();
std::span<const std::string_view> coprocBuiltinNames();
std::span<const std::string_view> extendedBuiltinNames();

}  // namespace ombrix
