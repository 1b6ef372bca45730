// The checks behind verifyFormattedTokens and their reports: pass against
// pass, comments against comments, token stream against token stream, and
// the same comparison under each other dialect.
#include "tools/format/format_checks.hpp"

#include <algorithm>

#include "frontend/lex/lexer.hpp"
#include "runtime/text/quote_text.hpp"
#include "tools/format/formatter.hpp"

namespace ombrix {

namespace {

// Formats a source, then tries to refute the result. verifyFormattedTokens formats twice, lexes
// the input and the first output, and runs the checks in turn; the first failure sets status and
// message and ends the run. The check functions return a report in which empty means no
// difference, so the caller just tests for that. Comments are also part of the token streams, so
// they are compared first: otherwise a lost comment would be reported as token drift.
// checkDialectSafety tries the dialects of this list and no others.
constexpr Dialect kAllDialects[] = {dlPosix2018, dlPosix2024, dlCommon2024, dlDorrik, dlDorrikin};

std::vector<std::string> commentTexts(const std::vector<Token>& toks) {
  std::vector<std::string> out;
  for (const Token& t : toks)
    if (t.kind == tkComment) out.push_back(t.text());
  return out;
}

// The lexeme in double quotes, escaped so that every byte shows.
std::string quotedLexeme(std::string_view lex) { return quoteText(lex, kHexQuote); }

std::string describe(const Token& t, std::string_view src) {
  return std::string(tokenKindName(t.kind)) + " " + quotedLexeme(tokenLexeme(t, src));
}

// Compares byte offsets in the source the tokens came from. The first token has nothing before it
// and counts as apart.
bool touchesPrevious(const std::vector<Token>& toks, size_t i) {
  return i > 0 && toks[i].srcStart == toks[i - 1].srcEnd;
}

// Where whether a `(` or `[` touches the token before it changes what the
// text means, the kinds cannot show it: `a [T](x)` is a subscript and a
// group, `a[T](x)` a generic call; `(a) (b)` and `(a)(b)` differ too. The
// blank the formatter drops after an opener, `$` or `.` is never one of
// those, nor is one before a `[` whose `]` is not followed by a `(`.
std::vector<char> gluingMatters(const std::vector<Token>& toks) {
  // One flag per token, set just at a "(" or "[" whose distance from the token before it must
  // survive formatting.
  std::vector<char> out(toks.size(), 0);
  std::vector<size_t> open;
  for (size_t i = 0; i < toks.size(); i++) {
    const TokenKind k = toks[i].kind;
    if (k == tkLParen && i > 0) {
      const TokenKind p = toks[i - 1].kind;
      out[i] = !(p == tkLParen || p == tkLBracket || p == tkDollar || p == tkAtTagLBracket ||
                 p == tkAtTagLBrace || p == tkDot || p == tkBacktick);
    }
    // The three bracket kinds share the closer tkRBracket, so they all go on the stack to keep the
    // pairing right, though only a plain "[" can be flagged below.
    if (k == tkLBracket || k == tkAtLBracket || k == tkAtTagLBracket) {
      open.push_back(i);
    } else if (k == tkRBracket && !open.empty()) {
      const size_t o = open.back();
      open.pop_back();
      // In `a[T](x)` the "]" is token 3 and the "(" touching it token 4, so the flag goes to the
      // "[" at index 1. In `a[T] (x)` the "(" stands apart and the "[" stays unflagged.
      if (toks[o].kind == tkLBracket && i + 1 < toks.size() && toks[i + 1].kind == tkLParen &&
          touchesPrevious(toks, i + 1))
        out[o] = 1;
    }
  }
  return out;
}

std::string glueWord(bool touches) {
  return touches ? " (touching the token before it)" : " (apart from the token before it)";
}

}  // namespace

// The views point into `text`, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the second half of "\r\n", which would otherwise add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    start = i + 1;
  }
  // "a\n" is one line, not two: nothing is left after its break. "a\n\n" gives "a" and an empty
  // line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string_view formatStatusLabel(FormatStatus status) {
  switch (status) {
    case frIdempotenceViolated:
      return "IDEMPOTENCE VIOLATED: fmt(fmt(S)) != fmt(S)";
    case frTokenDrift:
      return "TOKEN DRIFT: formatting changed the token stream";
    case frCommentLost:
      return "COMMENT LOST: a comment was dropped, moved, or truncated";
    case frDialectUnsafe:
      return "DIALECT UNSAFE: output changes meaning under another dialect";
    default:
      return {};
  }
}

std::string firstDifferingLine(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> la = splitLines(a), lb = splitLines(b);
  const size_t n = std::max(la.size(), lb.size());
  for (size_t i = 0; i < n; i++) {
    const bool hasA = i < la.size(), hasB = i < lb.size();
    if (hasA && hasB && la[i] == lb[i]) continue;
    std::string_view x = hasA ? la[i] : "<end of output>";
    std::string_view y = hasB ? lb[i] : "<end of output>";
    return "line " + std::to_string(i + 1) + ":\n    pass 1: " + std::string(x) +
           "\n    pass 2: " + std::string(y);
  }
  // Line breaks are not part of the split lines, so texts such as "a" and "a\n" get this far.
  return "(outputs differ in trailing bytes only)";
}

// Compares by position, so a comment dropped from the middle shows up as a change: b missing from
// a, b, c is reported as comment #2 changing from b to c. The count is reported only when the
// shared positions agree.
std::string diffComments(const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
  const size_t common = std::min(before.size(), after.size());
  for (size_t i = 0; i < common; i++)
    if (before[i] != after[i])
      return "comment #" + std::to_string(i + 1) + " changed:\n    before: " + before[i] +
             "\n    after:  " + after[i];
  if (before.size() == after.size()) return {};
  std::string out =
      "comment count " + std::to_string(before.size()) + " -> " + std::to_string(after.size());
  // `common` is the length of the shorter list and therefore a valid index into the longer one.
  if (after.size() > before.size())
    out += "\n    first extra:   " + after[common];
  else
    out += "\n    first missing: " + before[common];
  return out;
}

// The two token lists index different texts, so a lexeme must be read from its own source. Gluing
// is judged by the flags of `before`, which cover at least `common` tokens.
std::string diffTokenStreams(const std::vector<Token>& before, std::string_view srcBefore,
                             const std::vector<Token>& after, std::string_view srcAfter) {
  const size_t common = std::min(before.size(), after.size());
  const std::vector<char> matters = gluingMatters(before);
  for (size_t i = 0; i < common; i++) {
    const Token& b = before[i];
    const Token& a = after[i];
    const bool same = b.kind == a.kind && tokenLexeme(b, srcBefore) == tokenLexeme(a, srcAfter);
    const bool glueB = touchesPrevious(before, i), glueA = touchesPrevious(after, i);
    // Equal tokens still differ when a flagged opener moved: `f (x)` turned into `f(x)` has the
    // same kinds and lexemes.
    if (same && (!matters[i] || glueB == glueA)) continue;
    std::string out = "token #" + std::to_string(i + 1) + " (input line " + std::to_string(b.line) +
                      ") changed:\n    before: " + describe(b, srcBefore);
    // With equal tokens the before and after descriptions would read alike, so the gluing is
    // spelled out.
    if (same) out += glueWord(glueB);
    out += "\n    after:  " + describe(a, srcAfter);
    if (same) out += glueWord(glueA);
    return out;
  }
  if (before.size() == after.size()) return {};
  std::string out =
      "token count " + std::to_string(before.size()) + " -> " + std::to_string(after.size());
  if (before.size() > after.size())
    out += "\n    first dropped: " + describe(before[common], srcBefore) + " (input line " +
           std::to_string(before[common].line) + ")";
  else
    out += "\n    first added:   " + describe(after[common], srcAfter);
  return out;
}

// Both texts are lexed under the other dialect and compared with each other, not with the reading
// under `dialect`. A source may well mean something different there; what counts is that
// formatting leaves that reading as it was.
std::string checkDialectSafety(std::string_view source, std::string_view formatted,
                               Dialect dialect) {
  // A plain text search, so "#{" inside a string or comment counts too. When it is found, dialects
  // on the other side of the extended divide are not compared.
  const bool hasDirectiveBlock = source.find("#{") != std::string_view::npos;
  for (Dialect other : kAllDialects) {
    if (other == dialect) continue;
    if (hasDirectiveBlock && isExtendedDialect(other) != isExtendedDialect(dialect)) continue;
    std::vector<Token> before, after;
    try {
      before = significantTokens(source, other);
    } catch (const LexError&) {
      // The source is not valid under this dialect to begin with, so there is no reading to
      // preserve.
      continue;
    }
    try {
      after = significantTokens(formatted, other);
    } catch (const LexError& e) {
      // Here a LexError is a finding, since the source did tokenize under this dialect and its
      // formatted text does not.
      return "under dialect " + std::string(dialectName(other)) +
             " the formatted output no longer tokenizes: " + e.what();
    }
    std::string diff = diffTokenStreams(before, source, after, formatted);
    if (!diff.empty())
      return "formatted as " + std::string(dialectName(dialect)) + ", but under dialect " +
             std::string(dialectName(other)) + " the token stream changes:\n" + diff +
             "\n  pass the file's real dialect explicitly (--dialect)";
  }
  return {};
}

FormatResult verifyFormattedTokens(std::string_view source, Dialect dialect) {
  FormatResult r;
  std::vector<Token> before;
  std::string formatted;
  try {
    before = significantTokens(source, dialect);
    formatted = formatSource(source, dialect);
  } catch (const LexError& e) {
    // A LexError in this first block is blamed on the input and leaves `text` empty; one in the
    // next block comes from the formatter's own output and is reported as drift.
    r.status = frDoesNotTokenize;
    r.message = e.what();
    return r;
  }
  // Set before the checks run, so a refused result still carries the formatted text. Callers have
  // to look at the status before using it.
  r.text = formatted;
  std::string again;
  std::vector<Token> after;
  try {
    again = formatSource(formatted, dialect);
    after = significantTokens(formatted, dialect);
  } catch (const LexError& e) {
    r.status = frTokenDrift;
    r.message = std::string("formatted output no longer tokenizes: ") + e.what();
    return r;
  }
  if (again != formatted) {
    r.status = frIdempotenceViolated;
    r.message = firstDifferingLine(formatted, again);
    return r;
  }
  std::string report = diffComments(commentTexts(before), commentTexts(after));
  if (!report.empty()) {
    r.status = frCommentLost;
    r.message = std::move(report);
    return r;
  }
  report = diffTokenStreams(before, source, after, formatted);
  if (!report.empty()) {
    r.status = frTokenDrift;
    r.message = std::move(report);
    return r;
  }
  report = checkDialectSafety(source, formatted, dialect);
  if (!report.empty()) {
    r.status = frDialectUnsafe;
    r.message = std::move(report);
  }
  return r;
}

}  // namespace ombrix
