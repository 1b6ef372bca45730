// Rules on the layout of the text: trailing blanks (with a fix that deletes
// them), tab characters, and parameters set apart by extra blanks as AWK's
// convention for locals.
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

// Calls f(lineNo, start, end) per line; end excludes the newline.
template <class F>
void forEachLine(std::string_view text, F f) {
  int64_t lineNo = 1;
  size_t start = 0;
  // A final newline opens no further line: "a\n" gives one call, f(1, 0, 1), and then start is 2,
  // the text's size. Empty text gives no call.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    f(lineNo, start, end);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
    lineNo++;
  }
}

}  // namespace

void lintTrailingWhitespace(LintResult& r, std::string_view source, std::string_view mainFile) {
  forEachLine(source, [&](int64_t lineNo, size_t start, size_t end) {
    size_t last = end;  // one past the last byte looked at
    // The carriage return of a CRLF ending is stepped over, so blanks before it are found and the
    // fix leaves the line ending alone. For "x  \r\n" at the start of the text, end is 4, last 3
    // and run 1: the finding is at column 2 and the fix deletes bytes 1 up to 3.
    if (last > start && source[last - 1] == '\r') last--;
    if (last == start || (source[last - 1] != ' ' && source[last - 1] != '\t')) return;
    size_t run = last;
    while (run > start && (source[run - 1] == ' ' || source[run - 1] == '\t')) run--;
    // The column is a 1-based byte count within the line, while run and last are offsets into the
    // whole source, as LintFix needs.
    addFindingWithFix(r, "trailing whitespace found", lineNo, int64_t(run - start) + 1,
                      int64_t(run), "trailing-whitespace", int64_t(last), "", true, mainFile);
  });
}

void lintTabs(LintResult& r, std::string_view source, std::string_view mainFile) {
  forEachLine(source, [&](int64_t lineNo, size_t start, size_t end) {
    // Only the first tab of a line is reported, wherever it stands, strings and comments included.
    // The search runs on the line's slice, so tab is already relative to the line.
    size_t tab = source.substr(start, end - start).find('\t');
    if (tab == std::string_view::npos) return;
    addFinding(r, "tab character used; indent with spaces per project style", lineNo,
               int64_t(tab) + 1, lsWarn, "tabs-vs-spaces", mainFile);
  });
}

void lintTrailingParamLocal(LintResult& r, std::string_view source, Dialect d, Dialect advice,
                            std::string_view mainFile) {
  // In POSIX awk the extra parameters are the only locals there are: the
  // spacing is the convention to keep, nothing to report.
  if (!isDorrikFamily(d) || isPosixDialect(advice) || source.empty()) return;
  // The wording follows advice, not d, so that the message names a construct the program's own
  // dialect has.
  const char* declare = isDorrikFamily(advice) ? "'local'" : "'let'";
  auto toksOpt = lintTokens(source, d, mainFile);
  // Without tokens there is nothing to measure, and the rule reports nothing.
  if (!toksOpt) return;
  const std::vector<Token>& toks = *toksOpt;
  const size_t n = toks.size();
  auto skipNewlines = [&](size_t i) {
    while (i < n && toks[i].kind == tkNewline) i++;
    return i;
  };
  size_t i = 0;
  while (i < n) {
    const Token& t = toks[i];
    bool named = false;
    if (t.kind == tkFunction || t.kind == tkMacro) {
      named = true;
    } else if (t.kind == tkExport && i + 1 < n &&
               (toks[i + 1].kind == tkFunction || toks[i + 1].kind == tkMacro)) {
      named = true;
      // Steps onto the function or macro keyword, so that i + 1 is where the name is looked for in
      // both named forms.
      i++;
    } else if (t.kind != tkLambda) {
      i++;
      continue;
    }
    size_t j = skipNewlines(i + 1);
    if (named) {
      // The name is optional here: if no name token follows, j stays put and the search for the
      // parameter list goes on.
      if (j < n &&
          (toks[j].kind == tkName || toks[j].kind == tkFuncName || toks[j].kind == tkBuiltin))
        j++;
      j = skipNewlines(j);
      // A bracketed list between name and parameters is skipped as a whole. Depth tracks nesting:
      // for "[a[b]]" it goes 1, 2, 1, 0, and j ends just past the last bracket. An unclosed list
      // takes j to n, and the check below then gives up.
      if (j < n && toks[j].kind == tkLBracket) {
        int64_t depth = 0;
        while (j < n) {
          if (toks[j].kind == tkLBracket) depth++;
          if (toks[j].kind == tkRBracket && --depth == 0) {
            j++;
            break;
          }
          j++;
        }
      }
      j = skipNewlines(j);
    }
    if (j >= n || toks[j].kind != tkLParen) {
      // No parameter list follows. The scan resumes at j itself, not after it, because that token
      // has not yet been tested as the start of another function.
      i = j > i ? j : i + 1;
      continue;
    }
    // Starts at 1 for the parenthesis at j, which the loop below begins after; a closing one seen
    // at depth 1 therefore ends the list.
    int64_t paren = 1;
    int64_t bracket = 0;
    bool reported = false;
    size_t k = j + 1;
    for (; k < n; ++k) {
      const Token& c = toks[k];
      if (c.kind == tkLParen) {
        paren++;
      } else if (c.kind == tkRParen) {
        if (paren == 1) break;
        paren--;
      } else if (c.kind == tkLBracket) {
        bracket++;
      } else if (c.kind == tkRBracket) {
        // Only a comma outside nested parentheses and brackets separates parameters. The name must
        // be the very next token, so a parameter after a newline token is not considered, and
        // reported limits each list to one finding, at its first wide gap.
        bracket--;
      } else if (c.kind == tkComma && paren == 1 && bracket == 0 && !reported && k + 1 < n &&
                 (toks[k + 1].kind == tkName || toks[k + 1].kind == tkBuiltin)) {
        const Token& name = toks[k + 1];
        // The offsets must be in order and inside source before they are used to cut the gap out
        // of it.
        if (0 <= c.srcEnd && c.srcEnd <= name.srcStart && name.srcStart <= int64_t(source.size())) {
          std::string gap = sourceSlice(source, c.srcEnd, name.srcStart - 1);
          bool blanksOnly = gap.find_first_not_of(" \t") == std::string::npos;
          // Two blanks in a row or a single tab count as extra: "a,  b" is reported, while "a, b"
          // and "a,b" are not. A gap holding anything else, such as a comment, is left alone.
          if (blanksOnly &&
              (gap.find("  ") != std::string::npos || gap.find('\t') != std::string::npos)) {
            reported = true;
            addFinding(r,
                       "trailing parameter '" + name.text() +
                           "' is separated by extra whitespace (AWK local-variable "
                           "convention); declare locals in the function body using " +
                           declare + " instead",
                       name.line, name.col, lsWarn, "trailing-param-local",
                       name.srcFile.empty() ? mainFile : std::string_view(name.srcFile));
          }
        }
      }
    }
    // Goes on just past the closing parenthesis, so the function's body is scanned too and lambdas
    // in it are checked in their turn.
    i = k < n ? k + 1 : n;
  }
}

}  // namespace ombrix
