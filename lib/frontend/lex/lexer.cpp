// The lexer core: position tracking, blank/comment skipping, the state that
// decides whether a line end is a token and whether "/" divides, and the
// dispatch on a token's first byte to the scanners of lexer_*.cpp.
#include "frontend/lex/lexer.hpp"

#include <cstring>

#include "frontend/lex/lexer_scan.hpp"

namespace ombrix {

namespace {

// Turns source text into tokens one at a time, with the context held in the Lexer struct. Each
// nextToken call skips blanks, line ends and comments, picks a scanner by the first byte, then
// runs finishToken, which records what the token means for the one after it: whether a line end
// counts, whether a slash divides, which parentheses and braces are open. Since that state is
// built from tokens in order, scanning cannot start at an arbitrary offset and give the same
// answer. Errors leave as a LexError thrown by err.
constexpr bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Length of a line continuation (backslash, optional CR, LF) at p, else 0.
std::int64_t continuationLength(std::string_view src, std::int64_t p) {
  auto n = static_cast<std::int64_t>(src.size());
  if (p >= n || src[p] != '\\') return 0;
  if (p + 1 < n && src[p + 1] == '\n') return 2;
  if (p + 2 < n && src[p + 1] == '\r' && src[p + 2] == '\n') return 3;
  return 0;
}

// End offset of the comment starting at p (the next line feed or the end).
std::int64_t commentEnd(std::string_view src, std::int64_t p) {
  // p may equal the size: memchr then searches zero bytes and the end is returned. The line feed
  // itself is left out, so the caller still meets it as a line end.
  const void* nl = std::memchr(src.data() + p, '\n', src.size() - static_cast<std::size_t>(p));
  return nl ? static_cast<const char*>(nl) - src.data() : static_cast<std::int64_t>(src.size());
}

// A dorrik comment "#/ident/" (trimmed) announces a pattern name for the next token.
void notePatternName(Lexer& lx, std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && isLineBlank(text[b])) ++b;
  while (e > b && isLineBlank(text[e - 1])) --e;
  std::string_view t = text.substr(b, e - b);
  // Cleared before the checks, so a later comment of another form drops a name noted earlier.
  lx.pendingPatternName.clear();
  // The shortest form is "#/a/", 4 bytes; the substr below then takes 4 - 3 = 1 byte, so id[0]
  // exists.
  if (t.size() < 4 || t[0] != '#' || t[1] != '/' || t.back() != '/') return;
  std::string_view id = t.substr(2, t.size() - 3);
  if (!isIdentStart(id[0])) return;
  for (char c : id)
    if (!isIdentByte(c)) return;
  lx.pendingPatternName.assign(id);
}

// Skips blanks, line ends, continuations and comments; reports whether a line
// end was passed. With comments kept it stops right after a comment.
bool skipBlanksAndComments(Lexer& lx) {
  bool sawLineEnd = false;
  const auto n = static_cast<std::int64_t>(lx.src.size());
  while (lx.pos < n) {
    char c = lx.src[lx.pos];
    if (isLineBlank(c)) {
      advanceInLine(lx, 1);
    } else if (c == '\n') {
      advance(lx);
      sawLineEnd = true;
    } else if (c == '\\') {
      auto len = continuationLength(lx.src, lx.pos);
      if (len == 0) break;
      // A continuation holds a line feed, so it goes through advance to keep line and col right.
      // sawLineEnd stays as it was: a continued line yields no tkNewline.
      for (std::int64_t i = 0; i < len; ++i) advance(lx);
    } else if (c == '#') {
      // Asked before the comment is skipped, because a "#{." directive begins like a comment and
      // would be swallowed up to the line end.
      if (beginsHashDirective(lx, lx.pos)) break;
      std::int64_t start = lx.pos;
      std::int64_t end = commentEnd(lx.src, start);
      advanceInLine(lx, end - start);
      std::string_view text = lx.src.substr(start, end - start);
      if (isDorrikOnly(lx.dialect)) notePatternName(lx, text);
      if (lx.keepComments) {
        lx.pendingComment.assign(text);
        lx.pendingCommentLine = lx.line;
        lx.pendingCommentCol = lx.col;
        lx.pendingCommentStart = start;
        lx.hasPendingComment = true;
        break;
      }
    } else {
      break;
    }
  }
  return sawLineEnd;
}

// Whether the next word after blanks, line ends and comments is "else";
// leaves the lexer untouched.
bool nextWordIsElse(const Lexer& lx) {
  std::string_view src = lx.src;
  const auto n = static_cast<std::int64_t>(src.size());
  std::int64_t p = lx.pos;
  while (p < n) {
    char c = src[p];
    if (isLineBlank(c) || c == '\n') {
      ++p;
    } else if (auto len = continuationLength(src, p)) {
      p += len;
    } else if (c == '#' && !beginsHashDirective(lx, p)) {
      p = commentEnd(src, p);
    } else {
      break;
    }
  }
  // The run length keeps "elsewhere" out: its first four bytes match, but its run is 9.
  return src.substr(static_cast<std::size_t>(p), 4) == "else" && identRunLength(src, p) == 4;
}

Token positionedToken(const Lexer& lx, TokenKind kind) {
  Token t;
  t.kind = kind;
  t.line = lx.line;
  t.col = lx.col;
  t.srcFile = lx.filename;
  return t;
}

// State updates every scanned token goes through (not newline, eof, comment).
void finishToken(Lexer& lx, Token& tok) {
  const TokenKind k = tok.kind;
  bool ignoreNewline =
      k == tkElse || k == tkDo || k == tkAndAnd || k == tkOrOr || k == tkAmp || k == tkComma;
  bool divide = false;
  // A slash after one of these kinds divides, as in "x / 2"; otherwise it opens a regular
  // expression, as in "x ~ /2/". tkRParen is decided further down, since it depends on what the
  // parenthesis closes.
  switch (k) {
    case tkNumber:
    case tkString:
    case tkEre:
    case tkName:
    case tkBuiltin:
    case tkGetline:
    case tkTrue:
    case tkFalse:
    case tkIncr:
    case tkDecr:
    case tkRBracket:
    case tkDollar:
      divide = true;
      break;
    default:
      break;
  }
  // A do body without a brace: the depth is kept so that a while at the same depth is known to end
  // this do. It comes before the switch because a nested do sets afterDo again there.
  if (lx.afterDo && k != tkLBrace) {
    lx.bracelessDos.push_back(lx.braceDepth);
    lx.afterDo = false;
  }
  switch (k) {
    case tkFunction:
    case tkIf:
    case tkFor:
      lx.nextParenIsControl = true;
      break;
    case tkWhile: {
      bool endsDo = lx.closedDoBrace;
      if (!lx.bracelessDos.empty() && lx.bracelessDos.back() == lx.braceDepth) {
        lx.bracelessDos.pop_back();
        endsDo = true;
      }
      // The while that ends a do gets no control parenthesis, so the line end after its condition
      // still counts as a token. The while of a loop may have its body on the next line.
      if (!endsDo) lx.nextParenIsControl = true;
      lx.closedDoBrace = false;
      break;
    }
    case tkDo:
      lx.afterDo = true;
      break;
    case tkLBrace:
      ++lx.braceDepth;
      if (lx.afterDo) {
        lx.doBraces.push_back(lx.braceDepth);
        lx.afterDo = false;
      }
      ignoreNewline = true;
      break;
    case tkRBrace:
      if (lx.braceDepth > 0) {
        --lx.braceDepth;
        // A braced do body closes even at the outermost level (a snippet
        // or REPL line "do { ... }" then "while"): its while must follow.
        if (!lx.doBraces.empty() && lx.doBraces.back() == lx.braceDepth + 1) {
          lx.doBraces.pop_back();
          lx.closedDoBrace = true;
          ignoreNewline = true;
        } else if (lx.braceDepth > 0) {
          // Inside an outer block the line end between "}" and "else" is dropped. When the brace
          // just closed was the outermost, the line end is kept.
          ignoreNewline = nextWordIsElse(lx);
        }
      }
      break;
    case tkLParen:
      if (lx.nextParenIsControl) {
        lx.nextParenIsControl = false;
        // Stores the depth from before this parenthesis, which the matching ")" comes back to. In
        // "if ((a) && b)" 0 is stored; the ")" after a leaves depth 1, and the last one leaves 0
        // and matches.
        lx.controlParens.push_back(lx.parenDepth);
      }
      ++lx.parenDepth;
      break;
    case tkRParen:
      if (lx.parenDepth > 0) --lx.parenDepth;
      divide = true;
      if (!lx.controlParens.empty() && lx.controlParens.back() == lx.parenDepth) {
        lx.controlParens.pop_back();
        divide = false;
        ignoreNewline = true;
      }
      break;
    case tkLBracket:
    case tkRBracket:
      break;
    default:
      lx.nextParenIsControl = false;
      break;
  }
  lx.skipNextNewline = ignoreNewline;
  lx.slashIsDivide = divide;
  lx.seenToken = true;
  lx.lastKind = k;
  tok.srcFile = lx.filename;
  if (!lx.pendingPatternName.empty()) {
    // The name goes to the first token scanned after the comment; a tkNewline in between does not
    // pass through here and so does not take it.
    tok.patternName = std::move(lx.pendingPatternName);
    lx.pendingPatternName.clear();
  }
}

Token dispatchToken(Lexer& lx) {
  const char c = peekByte(lx);
  if (isDigitByte(c) || (c == '.' && isDigitByte(peekByte(lx, 1)))) return scanNumber(lx);
  if (c == '"') return scanString(lx);
  if (c == '/') return lx.slashIsDivide ? scanDivide(lx) : scanRegex(lx);
  if (isIdentStart(c)) return scanWord(lx);
  if (c == ':' && peekByte(lx, 1) == '>' && beginsColonDirective(lx)) return scanColonDirective(lx);
  if (c == '#' && beginsHashDirective(lx, lx.pos)) return scanHashDirective(lx);
  return scanOperator(lx);
}

}  // namespace

std::int64_t identRunLength(std::string_view src, std::int64_t from) {
  auto n = static_cast<std::int64_t>(src.size());
  std::int64_t p = from;
  while (p < n && isIdentByte(src[p])) ++p;
  return p - from;
}

// Reports where the lexer stands when the error is found, not where the token began: an
// unterminated string is reported at the end of the source.
void err(const Lexer& lx, std::string_view reason) {
  std::string msg;
  msg.reserve(reason.size() + 40);
  msg.append(reason).append(" at line ").append(std::to_string(lx.line));
  msg.append(", column ").append(std::to_string(lx.col));
  throw LexError(msg, lx.line, lx.col);
}

bool atLineStart(std::string_view src, std::int64_t p) {
  while (p > 0) {
    char c = src[p - 1];
    if (c == '\n') return true;
    if (!isLineBlank(c)) return false;
    --p;
  }
  return true;
}

bool beginsHashDirective(const Lexer& lx, std::int64_t p) {
  std::string_view src = lx.src;
  if (src.substr(static_cast<std::size_t>(p), 3) != "#{.") return false;
  if (!atLineStart(src, p)) return false;
  // Here any "#{." at a line start is a directive, known word or not. In the other dialects just
  // the two words below qualify, so "#{. note" stays a comment.
  if (isExtendedDialect(lx.dialect)) return true;
  auto n = static_cast<std::int64_t>(src.size());
  std::int64_t q = p + 3;
  while (q < n && (src[q] == ' ' || src[q] == '\t')) ++q;
  std::string_view word =
      src.substr(static_cast<std::size_t>(q), static_cast<std::size_t>(identRunLength(src, q)));
  return word == "wasm_export" || word == "cmd";
}

bool beginsColonDirective(const Lexer& lx) {
  if (!atLineStart(lx.src, lx.pos)) return false;
  if (isDorrikFamily(lx.dialect)) return true;
  return lx.src.substr(static_cast<std::size_t>(lx.pos), 5) == ":>cmd" &&
         !isIdentByte(peekByte(lx, 5));
}

Lexer newLexer(std::string_view src, Dialect dialect, bool keepComments,
               std::string_view filename) {
  Lexer lx;
  lx.src = src;
  lx.dialect = dialect;
  lx.keepComments = keepComments;
  lx.filename = std::string(filename);
  return lx;
}

Token nextToken(Lexer& lx) {
  for (;;) {
    bool sawLineEnd = skipBlanksAndComments(lx);
    // A line end passed before a kept comment is not reported here. The comment stops at its own
    // line end, which the next call meets: "a\n# c\nb" gives a, the comment, tkNewline, b.
    if (lx.hasPendingComment) {
      lx.hasPendingComment = false;
      Token t;
      t.kind = tkComment;
      t.payload = std::move(lx.pendingComment);
      lx.pendingComment.clear();
      t.line = lx.pendingCommentLine;
      t.col = lx.pendingCommentCol;
      t.srcStart = lx.pendingCommentStart;
      t.srcEnd = t.srcStart + static_cast<std::int64_t>(t.payload.size());
      t.srcFile = lx.filename;
      return t;
    }
    // Tested before the line end, so line ends that close the source yield tkEof with no tkNewline
    // ahead of it.
    if (atEnd(lx)) return positionedToken(lx, tkEof);
    if (sawLineEnd) {
      if (lx.skipNextNewline) {
        // A run of blank lines is passed in one skip, so one flag drops them all.
        lx.skipNextNewline = false;
        continue;
      }
      if (!lx.seenToken) continue;
      Token t = positionedToken(lx, tkNewline);
      lx.skipNextNewline = false;
      lx.slashIsDivide = false;
      lx.seenToken = true;
      return t;
    }
    const std::int64_t start = lx.pos;
    Token t = dispatchToken(lx);
    finishToken(lx, t);
    t.srcStart = start;
    t.srcEnd = lx.pos;
    return t;
  }
}

std::vector<Token> tokenize(std::string_view src, Dialect dialect, bool keepComments,
                            std::string_view filename) {
  Lexer lx = newLexer(src, dialect, keepComments, filename);
  std::vector<Token> out;
  // About one token per four bytes of dense code: one growth at most.
  out.reserve(src.size() / 4 + 16);
  for (;;) {
    out.push_back(nextToken(lx));
    if (out.back().kind == tkEof) break;
  }
  return out;
}

}  // namespace ombrix
