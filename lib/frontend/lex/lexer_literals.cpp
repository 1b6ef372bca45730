// Scanners of the literal tokens: numbers, strings with their escapes,
// regular-expression literals and the division operators that share "/".
// Plain runs are appended in one piece; only escapes go byte by byte.
#include <charconv>
#include <cstdlib>
#include <string>

#include "frontend/lex/lexer_scan.hpp"

namespace ombrix {

namespace {

// Scans the tokens that carry literal text, and the division operators. Each scanner notes line
// and column first, then consumes its bytes and returns with pos just past the token, or throws
// through err. Strings have their escapes decoded into the payload, while regular expressions keep
// theirs as written, so the two payloads must be read differently. The choice between scanRegex
// and scanDivide is made by the caller from the token before.
Token startToken(const Lexer& lx, TokenKind kind) {
  Token t;
  t.kind = kind;
  t.line = lx.line;
  t.col = lx.col;
  return t;
}

void takeDigits(Lexer& lx) {
  while (isDigitByte(peekByte(lx))) advanceInLine(lx, 1);
}

double parseDecimal(std::string_view text) {
  double v = 0.0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc() && res.ptr == text.data() + text.size()) return v;
  // Out of range: from_chars leaves v unset; strtod gives inf or the
  // underflowed value as the usual decimal conversion does.
  std::string copy(text);
  // strtod needs a terminated string, and the view points into the source with no NUL after the
  // number.
  return std::strtod(copy.c_str(), nullptr);
}

// The caller must have checked c with isHexByte; another byte gives a meaningless value. For 'F'
// the result is 5 + 10 = 15.
int hexValue(char c) {
  if (isDigitByte(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Handles the escape after a backslash (pos is on the byte after it).
void scanEscape(Lexer& lx, std::string& out) {
  const char c = peekByte(lx);
  // The POSIX dialects refuse these escapes just when a hex digit follows: "\xg" goes on and
  // yields "xg".
  if ((c == 'x' || c == 'u' || c == 'U') && isPosixDialect(lx.dialect) &&
      isHexByte(peekByte(lx, 1))) {
    std::string reason = "'\\";
    reason += c;
    reason +=
        "' hex/unicode escape is a gawk/nawk extension, not POSIX (PROJECT.md "
        "Section 3); use an octal escape '\\ddd'";
    err(lx, reason);
  }
  switch (c) {
    // A backslash before a line feed joins the lines: neither byte reaches the payload.
    case '\n':
      advance(lx);
      return;
    case 'a':
      out += '\a';
      break;
    case 'b':
      out += '\b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'v':
      out += '\v';
      break;
    case 'x': {
      advanceInLine(lx, 1);
      if (!isHexByte(peekByte(lx))) {
        out += 'x';
        return;
      }
      int v = hexValue(peekByte(lx));
      advanceInLine(lx, 1);
      // Two hex digits at most: "\x41B" is 4 * 16 + 1 = 65, an "A", followed by a plain "B".
      if (isHexByte(peekByte(lx))) {
        v = v * 16 + hexValue(peekByte(lx));
        advanceInLine(lx, 1);
      }
      out += static_cast<char>(v);
      return;
    }
    default:
      if (c >= '0' && c <= '7') {
        int v = 0;
        // Three octal digits at most: "\1012" is 1 * 64 + 0 * 8 + 1 = 65, an "A", and then a plain
        // "2".
        for (int i = 0; i < 3 && peekByte(lx) >= '0' && peekByte(lx) <= '7'; ++i) {
          v = v * 8 + (peekByte(lx) - '0');
          advanceInLine(lx, 1);
        }
        // Three octal digits can reach 511; the mask keeps the low byte, so "\400" (256) becomes a
        // NUL byte.
        out += static_cast<char>(v & 0xff);
        return;
      }
      // '"', '/', '\\', 'u', 'U' and every other byte stand for themselves.
      out += c;
      break;
  }
  advance(lx);
}

// "${name}" in a dorrikin string: kept verbatim for later macro expansion.
void scanMacroReference(Lexer& lx, std::string& out) {
  out += "${";
  advanceInLine(lx, 2);
  if (!isIdentStart(peekByte(lx))) err(lx, "expected macro name after '${'");
  std::int64_t len = identRunLength(lx.src, lx.pos);
  out.append(lx.src.substr(static_cast<std::size_t>(lx.pos), static_cast<std::size_t>(len)));
  advanceInLine(lx, len);
  if (peekByte(lx) != '}') err(lx, "expected '}' after macro name");
  out += '}';
  advanceInLine(lx, 1);
}

}  // namespace

Token scanNumber(Lexer& lx) {
  Token t = startToken(lx, tkNumber);
  const std::int64_t start = lx.pos;
  takeDigits(lx);
  // A dot followed by a dot belongs to a range: "1..5" stops after the 1, while "1." takes its
  // dot.
  if (peekByte(lx) == '.' && peekByte(lx, 1) != '.') {
    advanceInLine(lx, 1);
    takeDigits(lx);
  }
  if (peekByte(lx) == 'e' || peekByte(lx) == 'E') {
    std::int64_t ahead = 1;
    if (peekByte(lx, 1) == '+' || peekByte(lx, 1) == '-') ahead = 2;
    // Nothing is consumed until a digit is seen after the optional sign, so "2e+3" is one number
    // and "2e+x" is 2, the name e, "+" and x.
    if (isDigitByte(peekByte(lx, ahead))) {
      advanceInLine(lx, ahead);
      takeDigits(lx);
    }
  }
  std::string_view text =
      lx.src.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(lx.pos - start));
  t.payload.assign(text);
  t.number = parseDecimal(text);
  return t;
}

Token scanString(Lexer& lx) {
  Token t = startToken(lx, tkString);
  std::string& out = t.payload;
  const bool macroRefs = lx.dialect == dlDorrikin;
  const auto n = static_cast<std::int64_t>(lx.src.size());
  advanceInLine(lx, 1);
  for (;;) {
    std::int64_t p = lx.pos;
    while (p < n) {
      char c = lx.src[p];
      if (c == '"' || c == '\\' || c == '\n' || (c == '$' && macroRefs)) break;
      ++p;
    }
    if (p > lx.pos) {
      out.append(
          lx.src.substr(static_cast<std::size_t>(lx.pos), static_cast<std::size_t>(p - lx.pos)));
      advanceInLine(lx, p - lx.pos);
    }
    if (atEnd(lx)) err(lx, "unterminated string literal");
    const char c = peekByte(lx);
    if (c == '"') {
      advanceInLine(lx, 1);
      return t;
    }
    if (c == '\n') err(lx, "newline in string literal");
    // Reached just with macroRefs; otherwise the run above has taken the dollar as a plain byte.
    if (c == '$') {
      if (peekByte(lx, 1) == '{') {
        scanMacroReference(lx, out);
      } else {
        out += '$';
        advanceInLine(lx, 1);
      }
      continue;
    }
    advanceInLine(lx, 1);  // the backslash
    if (atEnd(lx)) err(lx, "unterminated string literal (trailing backslash)");
    scanEscape(lx, out);
  }
}

// The end of a bracket expression that opens at `pos` and closes on the same
// line, or -1. A "/" inside it is a member, as every AWK reads `/[/]/`.
std::int64_t bracketEndOnLine(std::string_view s, std::int64_t pos) {
  const auto n = static_cast<std::int64_t>(s.size());
  std::int64_t i = pos + 1;
  if (i < n && s[i] == '^') ++i;
  // A "]" right after the opening, or after "^", is a member: for "[]/]" the end is offset 4, not
  // 2.
  if (i < n && s[i] == ']') ++i;
  while (i < n && s[i] != '\n') {
    const char c = s[i];
    if (c == ']') return i + 1;
    if (c == '\\' && i + 1 < n && s[i + 1] != '\n') {
      i += 2;
    } else if (c == '[' && i + 1 < n && (s[i + 1] == '.' || s[i + 1] == ':' || s[i + 1] == '=')) {
      const char k = s[i + 1];
      // A class such as "[:alpha:]" is passed whole, so its "]" does not end the outer bracket.
      // One left open on the line makes the whole search fail with -1.
      std::int64_t j = i + 2;
      while (j + 1 < n && s[j] != '\n' && !(s[j] == k && s[j + 1] == ']')) ++j;
      if (j + 1 >= n || s[j] == '\n') return -1;
      i = j + 2;
    } else {
      ++i;
    }
  }
  return -1;
}

Token scanRegex(Lexer& lx) {
  Token t = startToken(lx, tkEre);
  std::string& out = t.payload;
  const auto n = static_cast<std::int64_t>(lx.src.size());
  advanceInLine(lx, 1);
  for (;;) {
    std::int64_t p = lx.pos;
    while (p < n && lx.src[p] != '/' && lx.src[p] != '\\' && lx.src[p] != '\n' && lx.src[p] != '[')
      ++p;
    if (p > lx.pos) {
      out.append(
          lx.src.substr(static_cast<std::size_t>(lx.pos), static_cast<std::size_t>(p - lx.pos)));
      advanceInLine(lx, p - lx.pos);
    }
    if (atEnd(lx)) err(lx, "unterminated regular expression literal");
    const char c = peekByte(lx);
    if (c == '[') {
      const std::int64_t end = bracketEndOnLine(lx.src, lx.pos);
      // With no closing bracket on the line, the "[" is taken as one plain byte and the next
      // unescaped "/" can end the literal: "/a[b/" gives "a[b".
      const std::int64_t len = end < 0 ? 1 : end - lx.pos;
      out.append(lx.src.substr(static_cast<std::size_t>(lx.pos), static_cast<std::size_t>(len)));
      advanceInLine(lx, len);
      continue;
    }
    if (c == '/') {
      advanceInLine(lx, 1);
      return t;
    }
    if (c == '\n') err(lx, "newline in regular expression literal");
    // A backslash keeps itself and the byte after it, whatever it is.
    out += '\\';
    advanceInLine(lx, 1);
    if (atEnd(lx)) err(lx, "unterminated regular expression literal");
    out += peekByte(lx);
    // The kept byte may be a line feed, so this step uses advance and not advanceInLine. A "\/"
    // stays two bytes in the payload and does not end the literal.
    advance(lx);
  }
}

Token scanDivide(Lexer& lx) {
  Token t = startToken(lx, tkSlash);
  advanceInLine(lx, 1);
  // "a /= 2" comes here, while a pattern "/=/" has gone to scanRegex, since no value stands before
  // it.
  if (peekByte(lx) == '=') {
    t.kind = tkSlashAssign;
    advanceInLine(lx, 1);
  }
  return t;
}

}  // namespace ombrix
