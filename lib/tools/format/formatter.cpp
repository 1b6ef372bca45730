// The formatter engine: the flag pre-pass over the significant tokens, the
// spacing table and the layout that writes the tokens back with new
// whitespace. Every lexeme is copied byte for byte from the source.
#include "tools/format/formatter.hpp"

#include <algorithm>

#include "frontend/lex/lexer.hpp"

namespace ombrix {

namespace {

// Rebuilds a source from its tokens and decides nothing but the whitespace between them.
// formatSource has computeFlags settle what needs a look at the surroundings, such as whether a
// "?" is ternary or a sign binary, then walks the tokens once: line breaks stay breaks, and within
// a line needsSpace chooses a blank or none. The flags are arrays parallel to the token list,
// which must not change in between. TernaryScanner supplies the lookahead for "?" and also serves
// findTernaryColon. kUnknown marks an unfilled memo slot and must differ from -1, a scan's "no
// colon".
constexpr std::int64_t kUnknown = -2;

// Kinds that can end an operand. A sign right after one is binary, as in `(a) - 1`; after other
// kinds, as in `= -1`, it is unary.
bool isOperandEnd(TokenKind k) {
  switch (k) {
    case tkNumber:
    case tkString:
    case tkEre:
    case tkName:
    case tkBuiltin:
    case tkTrue:
    case tkFalse:
    case tkIncr:
    case tkDecr:
    case tkRParen:
    case tkRBracket:
      return true;
    default:
      return false;
  }
}

bool isOpener(TokenKind k) {
  return k == tkLBrace || k == tkLParen || k == tkLBracket || k == tkAtTagLBracket ||
         k == tkAtTagLBrace;
}

bool isCloser(TokenKind k) { return k == tkRBrace || k == tkRParen || k == tkRBracket; }

// The ternary scan, memoised. A scan that meets a `?` at its own depth
// continues after that `?`'s own scan exactly as a fresh scan from there
// with seen-something set would: so every scan is one walk to its first
// such `?` plus two looked-up results, and a bracketed group is passed over
// in one step (inside brackets the scan only counts depth). A chain of
// nested `?`s thus costs linear time, and no scan recurses.
struct TernaryScanner {
  // Held by reference, like the view `src` below: the token list and the source must outlive the
  // scanner.
  const std::vector<Token>& toks;
  std::string_view src;
  std::int64_t n;
  // The line a token ends on, which differs from its start line when the lexeme spans several.
  std::vector<std::int64_t> endLines;
  std::vector<std::int64_t> match;    // an opener's closer by depth count, -1 for none
  std::vector<std::int64_t> memo[2];  // by seen-something, then start index

  TernaryScanner(const std::vector<Token>& t, std::string_view s)
      : toks(t), src(s), n(static_cast<std::int64_t>(t.size())) {
    endLines.reserve(t.size());
    for (const Token& tok : t) endLines.push_back(tokenEndLine(tok, s));
    match.assign(t.size(), -1);
    std::vector<std::int64_t> open;
    // Pairs by depth without comparing the kinds of opener and closer. A closer with nothing open
    // is ignored.
    for (std::int64_t i = 0; i < n; i++) {
      if (isOpener(t[i].kind)) {
        open.push_back(i);
      } else if (isCloser(t[i].kind) && !open.empty()) {
        match[open.back()] = i;
        open.pop_back();
      }
    }
    // One slot more than there are tokens: a colon at the last index n - 1 makes the next start n,
    // where walk returns -1 at once.
    memo[0].assign(t.size() + 1, kUnknown);
    memo[1].assign(t.size() + 1, kUnknown);
  }

  std::int64_t& memoOf(std::int64_t start, bool seen) { return memo[seen][start]; }

  // From start at depth 0: the scan's result (an index after a colon, or
  // -1), or the index of the first `?` at depth 0 as kQuestionAt - index.
  static constexpr std::int64_t kQuestionAt = -3;
  // Results above kQuestionAt are final. A "?" at index 0 comes back as -3 and one at index 5 as
  // -8, so no result can collide with -1 or with kUnknown at -2.
  std::int64_t walk(std::int64_t start, bool seen) const {
    // Starts on the token before `start`, normally the "?" itself, so that a line break right
    // after it is noticed too.
    std::int64_t prev = start - 1;
    for (std::int64_t i = start; i < n;) {
      const Token& tok = toks[i];
      // Comments leave `prev` alone, so the line break test spans them.
      if (tok.kind == tkComment) {
        i++;
        continue;
      }
      // An unescaped line break at depth 0 ends the search. Breaks inside a bracketed group do not
      // count, because the group is skipped whole.
      if (prev >= 0 && endLines[prev] < tok.line && !escapedLineBreak(src, toks[prev], tok))
        return -1;
      switch (tok.kind) {
        case tkQuestion:
          return kQuestionAt - i;
        case tkColon:
          // A colon with nothing before it does not complete a ternary.
          return seen ? i + 1 : -1;
        case tkRBrace:
        case tkRParen:
        case tkRBracket:
        case tkSemicolon:
        case tkComma:
          return -1;
        default:
          break;
      }
      seen = true;
      if (isOpener(tok.kind)) {
        if (match[i] < 0) return -1;  // the end comes first
        i = match[i];
      }
      prev = i;
      i++;
    }
    return -1;
  }

  // Keeps its own stack, where phase 0 walks, phase 1 picks up the nested "?" and phase 2 copies
  // the final result. For `a ? b ? c : d : e` a scan from index 2 meets the inner "?" at 3; that
  // one resolves to 6, just after its colon, and going on from 6 finds the outer colon at 7, so
  // the result is 8.
  std::int64_t scan(std::int64_t start) {
    if (start < 0) start = 0;
    if (start >= n) return -1;
    struct Task {
      std::int64_t start;
      bool seen;
      int phase = 0;
      std::int64_t q = 0, next = 0;
    };
    std::vector<Task> stack{{start, false}};
    while (!stack.empty()) {
      const size_t top = stack.size() - 1;
      // A copy, because push_back may move the stack's storage; updates therefore go through
      // stack[top].
      Task t = stack[top];
      if (memoOf(t.start, t.seen) != kUnknown) {
        stack.pop_back();
        continue;
      }
      if (t.phase == 0) {
        const std::int64_t r = walk(t.start, t.seen);
        if (r > kQuestionAt) {
          memoOf(t.start, t.seen) = r;
          stack.pop_back();
          continue;
        }
        stack[top].q = kQuestionAt - r;
        stack[top].phase = 1;
        if (memoOf(stack[top].q + 1, false) == kUnknown) stack.push_back({stack[top].q + 1, false});
      } else if (t.phase == 1) {
        const std::int64_t nested = memoOf(t.q + 1, false);
        // If the inner "?" has no colon of its own, it is passed over like an ordinary token and
        // the scan resumes right after it.
        stack[top].next = nested >= 0 ? nested : t.q + 1;
        stack[top].phase = 2;
        if (memoOf(stack[top].next, true) == kUnknown) stack.push_back({stack[top].next, true});
      } else {
        memoOf(t.start, t.seen) = memoOf(t.next, true);
        stack.pop_back();
      }
    }
    return memoOf(start, false);
  }
};

struct TokenFlags {
  std::vector<char> nonTernaryQuestion, ternaryColon, postfix, binary, bracketBeforeParen;
};

TokenFlags computeFlags(const std::vector<Token>& toks, std::string_view src) {
  const size_t n = toks.size();
  TokenFlags fl;
  fl.nonTernaryQuestion.assign(n, 0);
  fl.ternaryColon.assign(n, 0);
  fl.postfix.assign(n, 0);
  fl.binary.assign(n, 0);
  fl.bracketBeforeParen.assign(n, 0);
  // One scanner for the whole list, so the scans of later "?"s reuse the memo of earlier ones.
  TernaryScanner scanner(toks, src);
  for (size_t k = 0; k < n; k++)
    if (toks[k].kind == tkQuestion)
      fl.nonTernaryQuestion[k] = scanner.scan(static_cast<std::int64_t>(k) + 1) < 0;
  size_t pending = 0;  // the stack of ternary `?`s holds nothing but a count
  for (size_t k = 0; k < n; k++) {
    switch (toks[k].kind) {
      case tkLBrace:
      case tkRBrace:
      case tkSemicolon:
      case tkAtTagLBrace:
        // These tokens end a statement: a "?" still waiting must not claim a colon further on.
        pending = 0;
        break;
      case tkQuestion:
        if (!fl.nonTernaryQuestion[k]) pending++;
        break;
      case tkColon:
        // A colon with no "?" waiting stays unflagged, and needsSpace then puts no blank before
        // it.
        if (pending > 0) {
          fl.ternaryColon[k] = 1;
          pending--;
        }
        break;
      default:
        break;
    }
  }
  for (size_t k = 1; k < n; k++) {
    const Token& prev = toks[k - 1];
    const TokenKind kind = toks[k].kind;
    // The operand must be on the same line: in `x` followed by `++y` on the next, the "++" is a
    // prefix.
    if ((kind == tkIncr || kind == tkDecr) && prev.line == toks[k].line &&
        (prev.kind == tkNumber || prev.kind == tkName || prev.kind == tkRParen ||
         prev.kind == tkRBracket))
      fl.postfix[k] = 1;
    // Also binary after a "?" that is not ternary, since that one ends an operand instead of
    // starting a branch.
    if ((kind == tkPlus || kind == tkMinus || kind == tkNot) &&
        (isOperandEnd(prev.kind) || (prev.kind == tkQuestion && fl.nonTernaryQuestion[k - 1])))
      fl.binary[k] = 1;
  }
  // The same pairing as gluingMatters in the format checks. The two should change together, as
  // that check expects the blank preserved through this flag.
  std::vector<size_t> brackets;
  for (size_t k = 0; k < n; k++) {
    const TokenKind kind = toks[k].kind;
    if (kind == tkLBracket || kind == tkAtLBracket || kind == tkAtTagLBracket) {
      brackets.push_back(k);
    } else if (kind == tkRBracket && !brackets.empty()) {
      const size_t open = brackets.back();
      brackets.pop_back();
      if (toks[open].kind == tkLBracket && k + 1 < n && toks[k + 1].kind == tkLParen &&
          toks[k].srcEnd == toks[k + 1].srcStart)
        fl.bracketBeforeParen[open] = 1;
    }
  }
  return fl;
}

}  // namespace

// Newline tokens are dropped because the layout works from the tokens' line numbers. Comments
// remain in the list. A LexError from tokenize passes through to the caller.
std::vector<Token> significantTokens(std::string_view source, Dialect dialect) {
  std::vector<Token> toks = tokenize(source, dialect, true, "");
  toks.erase(std::remove_if(toks.begin(), toks.end(),
                            [](const Token& t) { return t.kind == tkEof || t.kind == tkNewline; }),
             toks.end());
  return toks;
}

std::string_view tokenLexeme(const Token& tok, std::string_view source) {
  if (tok.kind == tkComment) return tok.text();
  // An empty or out-of-range span gives an empty view instead of reaching substr.
  if (tok.srcStart < 0 || tok.srcStart >= tok.srcEnd ||
      tok.srcEnd > static_cast<std::int64_t>(source.size()))
    return {};
  return source.substr(static_cast<size_t>(tok.srcStart),
                       static_cast<size_t>(tok.srcEnd - tok.srcStart));
}

std::int64_t tokenEndLine(const Token& tok, std::string_view source) {
  std::string_view lex = tokenLexeme(tok, source);
  return tok.line + std::count(lex.begin(), lex.end(), '\n');
}

bool escapedLineBreak(std::string_view source, const Token& prev, const Token& cur) {
  const auto size = static_cast<std::int64_t>(source.size());
  // The ranges are checked first because a negative gap length, cast to size_t, would turn into a
  // huge one.
  if (prev.srcStart >= prev.srcEnd || prev.srcEnd > cur.srcStart || cur.srcStart > size ||
      prev.srcEnd < 0)
    return false;
  std::string_view gap = source.substr(static_cast<size_t>(prev.srcEnd),
                                       static_cast<size_t>(cur.srcStart - prev.srcEnd));
  for (size_t i = 0; i < gap.size(); i++) {
    if (gap[i] != '\\') continue;
    if (i + 1 < gap.size() && gap[i + 1] == '\n') return true;
    if (i + 2 < gap.size() && gap[i + 1] == '\r' && gap[i + 2] == '\n') return true;
  }
  return false;
}

// Sets up a fresh scanner on each call, at a cost proportional to the whole list; for many queries
// keep one scanner, as computeFlags does. `start` is the index after the "?".
std::int64_t findTernaryColon(const std::vector<Token>& tokens, std::string_view source,
                              std::int64_t start) {
  TernaryScanner scanner(tokens, source);
  return scanner.scan(start);
}

// For two tokens on the same line. The first rule that matches decides, so the order of the tests
// is part of the result.
bool needsSpace(TokenKind prev, TokenKind cur, const SpaceFlags& f) {
  if (cur == tkComment) return true;
  if (cur == tkColon) return f.curTernaryColon;
  if (prev == tkBacktick || cur == tkBacktick || (cur == tkQuestion && f.curNonTernaryQuestion))
    return false;
  if (cur == tkRParen || cur == tkRBracket || cur == tkSemicolon || cur == tkComma || cur == tkDot)
    return false;
  if (prev == tkLParen || prev == tkLBracket || prev == tkDollar || prev == tkAtTagLBracket ||
      prev == tkAtTagLBrace || prev == tkDot)
    return false;
  // An index stays tight, as in `a[1]`, also after ")" or "]". After a name the source's blank is
  // kept only when a "(" touches the closing "]", since `a [T](x)` and `a[T](x)` read differently.
  // After other tokens, such as an assignment, a blank is written.
  if (cur == tkLBracket) {
    if (prev == tkName || prev == tkBuiltin) return f.curBracketBeforeParen && !f.adjacent;
    return prev != tkRParen && prev != tkRBracket;
  }
  // Repeats the source's choice, because `f(x)` and `f (x)` may mean different things.
  if (cur == tkLParen) return !f.adjacent;
  // Without the blank, `a - -b` would lex as a decrement. This has to precede the unary rule
  // below, which would join `- -b`.
  if (((prev == tkPlus || prev == tkIncr) && (cur == tkPlus || cur == tkIncr)) ||
      ((prev == tkMinus || prev == tkDecr) && (cur == tkMinus || cur == tkDecr)))
    return true;
  if ((prev == tkIncr || prev == tkDecr) && !f.prevPostfix) return false;
  if ((cur == tkIncr || cur == tkDecr) && f.curPostfix) return false;
  // A blank follows a binary sign, as in `a - b`, and none follows a unary one, as in `-b`.
  if (prev == tkPlus || prev == tkMinus || prev == tkNot) return f.prevBinary;
  return true;
}

std::string indentText(std::int64_t depth) {
  return std::string(static_cast<size_t>(std::max<std::int64_t>(depth, 0)) * 4, ' ');
}

// An input without significant tokens gives an empty string; other output ends in exactly one
// newline added after the last token.
std::string formatSource(std::string_view source, Dialect dialect) {
  const std::vector<Token> toks = significantTokens(source, dialect);
  if (toks.empty()) return {};
  const TokenFlags fl = computeFlags(toks, source);
  std::string out;
  out.reserve(source.size() + source.size() / 8 + 1);
  std::int64_t depth = 0;
  std::int64_t prevEnd = 0;
  for (size_t k = 0; k < toks.size(); k++) {
    const Token& tok = toks[k];
    if (k > 0) {
      const Token& prev = toks[k - 1];
      // Measured from the line where the previous token ends, so a lexeme spanning lines does not
      // cause a break by itself.
      if (tok.line > prevEnd) {
        const bool escaped = escapedLineBreak(source, prev, tok);
        if (escaped)
          out += " \\";
        else if (tok.line - prevEnd >= 2)
          out += '\n';
        out += '\n';
        // `depth` is lowered further down, after the indent is written, so a closing brace takes
        // one level off here to line up with the line of its opener.
        out += indentText(tok.kind == tkRBrace ? std::max<std::int64_t>(depth - 1, 0) : depth);
      } else {
        SpaceFlags sf;
        const bool prevSign = prev.kind == tkPlus || prev.kind == tkMinus || prev.kind == tkNot;
        sf.prevBinary = prevSign && fl.binary[k - 1];
        sf.curTernaryColon = fl.ternaryColon[k];
        sf.curNonTernaryQuestion = fl.nonTernaryQuestion[k];
        sf.prevPostfix = fl.postfix[k - 1];
        sf.curPostfix = fl.postfix[k];
        sf.adjacent = tok.srcStart == prev.srcEnd;
        sf.curBracketBeforeParen = fl.bracketBeforeParen[k];
        if (needsSpace(prev.kind, tok.kind, sf)) out += ' ';
      }
    }
    // Parentheses and brackets do not indent. An unmatched closing brace leaves the depth at 0.
    if (tok.kind == tkLBrace || tok.kind == tkAtTagLBrace)
      depth++;
    else if (tok.kind == tkRBrace && depth > 0)
      depth--;
    out += tokenLexeme(tok, source);
    prevEnd = tokenEndLine(tok, source);
  }
  out += '\n';
  return out;
}

}  // namespace ombrix
