// Input-line highlighting. The lexer drops comments, so a trailing comment
// is found again as the first "#" after the last token.
#include "tools/repl/input_highlight.hpp"

#include "frontend/lex/lexer.hpp"

namespace ombrix {

namespace {

// Both tables are indexed by the class that tokenColourClass returns, so their order must stay in
// step with it and with each other. Class 5 is used for comments alone and is passed directly by
// highlightLine.
constexpr const char* kDarkCodes[8] = {"95", "96", "92", "93", "91", "90", "94", "97"};
constexpr const char* kLightCodes[8] = {"35", "36", "32", "33", "31", "90", "34", "30"};

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// From start to the closing delimiter not escaped by a backslash, both ends
// included; the rest of the line when it is not closed.
size_t delimitedLength(std::string_view line, size_t start, char close) {
  // For "a\"b" with its quotes the result is 6, because the backslash makes the loop step over the
  // inner quote.
  for (size_t i = start + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
      continue;
    }
    if (line[i] == close) return i - start + 1;
  }
  return line.size() - start;
}

}  // namespace

// The range tests depend on the order of the TokenKind enumerators; moving or inserting one can
// change its colour without any error.
int tokenColourClass(TokenKind k) {
  if (k < tkNumber) return 6;
  if (k == tkNumber) return 3;
  if (k == tkString) return 2;
  if (k == tkEre) return 4;
  if (k == tkName || k == tkFuncName) return 7;
  if (k == tkBuiltin) return 1;
  if (k >= tkBegin && k <= tkGetline) return 0;
  if (k == tkGetval || k == tkLambda) return 6;
  if (k == tkPrint || k == tkPrintf) return 0;
  if (k >= tkLet && k <= tkAttribute) return 6;
  if (k == tkExtern) return 0;
  if (k == tkTrue || k == tkFalse) return 0;
  return 6;
}

// Measures the token as it is spelled in the line, in bytes. A column outside the line gives 0,
// which highlightLine skips.
size_t tokenSpanLength(std::string_view line, const Token& tok) {
  if (tok.col < 1 || size_t(tok.col - 1) >= line.size()) return 0;
  const size_t start = size_t(tok.col - 1);
  auto at = [&](size_t i) { return i < line.size() ? line[i] : '\0'; };
  switch (tok.kind) {
    case tkEof:
    case tkNewline:
      return 0;
    case tkNumber:
      return tok.numText().size();
    case tkString:
      return delimitedLength(line, start, '"');
    case tkEre:
      return delimitedLength(line, start, '/');
    case tkPower:
      // The operator has more than one spelling, so the line itself decides: "**" takes 2 bytes,
      // otherwise 1.
      return at(start) == '*' && at(start + 1) == '*' ? 2 : 1;
    case tkPowerAssign:
      return at(start) == '*' && at(start + 1) == '*' && line.size() - start >= 3 ? 3 : 2;
    case tkPlusAssign:
    case tkMinusAssign:
    case tkStarAssign:
    case tkSlashAssign:
    case tkPercentAssign:
    case tkEq:
    case tkNe:
    case tkLe:
    case tkGe:
    case tkNotMatch:
    case tkAndAnd:
    case tkOrOr:
    case tkIncr:
    case tkDecr:
    case tkAppend:
    case tkArrow:
      return 2;
    default:
      break;
  }
  if ((tok.kind >= tkName && tok.kind <= tkGetline) || tok.kind == tkPrint ||
      tok.kind == tkPrintf || tok.kind == tkExtern) {
    // Stops at the first byte that cannot belong to a word, so a parenthesis after a function name
    // is not coloured with it.
    size_t i = start;
    while (i < line.size() && isWordByte(line[i])) ++i;
    return i - start;
  }
  return 1;
}

std::string colourize(std::string_view text, ReplTheme theme, int cls) {
  // The mask keeps the index within the eight entries whatever cls is.
  const char* code = (theme == rtLight ? kLightCodes : kDarkCodes)[cls & 7];
  std::string out = "\x1b[";
  out += code;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string highlightLine(std::string_view text, ReplTheme theme) {
  if (theme == rtNone || text.empty()) return std::string(text);
  Lexer lx = newLexer(text, dlPosix2018, false, "");
  std::string out;
  // The first done bytes of text are already in out. Every path copies the rest in order, so the
  // result without its colour codes equals the input.
  size_t done = 0;
  for (;;) {
    Token t;
    try {
      t = nextToken(lx);
    } catch (const LexError&) {
      // A line that does not lex, such as a half-typed one, keeps the colours found so far and
      // ends plain.
      out.append(text.substr(done));
      return out;
    }
    if (t.kind == tkNewline) continue;
    if (t.kind == tkEof) {
      // Searching from done skips a "#" inside a string or regular expression that was already
      // coloured.
      size_t hash = text.find('#', done);
      if (hash == std::string_view::npos) {
        out.append(text.substr(done));
      } else {
        out.append(text.substr(done, hash - done));
        out += colourize(text.substr(hash), theme, 5);
      }
      return out;
    }
    if (t.col < 1) continue;
    const size_t start = size_t(t.col - 1);
    const size_t len = tokenSpanLength(text, t);
    // A start before done would make start - done wrap around below. Text skipped here goes out
    // plain with the next gap.
    if (start < done || len == 0) continue;
    // Keeps done within the text, since substr throws when its start lies past the end.
    const size_t end = start + len < text.size() ? start + len : text.size();
    out.append(text.substr(done, start - done));
    out += colourize(text.substr(start, end - start), theme, tokenColourClass(t.kind));
    done = end;
  }
}

}  // namespace ombrix
