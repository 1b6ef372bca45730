// Rules on the written text as tokens, which the tree no longer shows: the
// word `func` in the POSIX dialects, empty statements, and the removed hatch
// forms.
#include <utility>

#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

// Three independent rules that add to the caller's LintResult. Each lexes the source through
// lintTokens and makes one pass over the tokens, so they share no state and can run in any order.
// A source that is empty or gives no token list adds nothing. The first two attach an edit over
// the token's own bytes, while the hatch rule reports without one.
void lintFuncKeyword(LintResult& r, std::string_view source, Dialect d, std::string_view mainFile) {
  if (!isPosixDialect(d) || source.empty()) return;
  auto toks = lintTokens(source, d, mainFile);
  if (!toks) return;
  for (const Token& t : *toks) {
    if (t.kind != tkFunction) continue;
    // srcEnd is exclusive but sourceSlice takes an inclusive end, so a token at bytes 10 to 14 is
    // sliced as 10 to 13. The range test must come before that slice.
    if (t.srcStart < 0 || t.srcEnd > int64_t(source.size()) || t.srcEnd - t.srcStart != 4) continue;
    if (sourceSlice(source, t.srcStart, t.srcEnd - 1) != "func") continue;
    addFindingWithFix(r, "`func` is a non-POSIX alias for `function`; POSIX spells it `function`",
                      t.line, t.col, t.srcStart, "func-keyword", t.srcEnd, "function", true,
                      mainFile);
  }
}

void lintRedundantSemicolon(LintResult& r, std::string_view source, Dialect d,
                            std::string_view mainFile) {
  if (source.empty()) return;
  auto toks = lintTokens(source, d, mainFile);
  if (!toks) return;
  // Starting from tkEof means a `;` that opens the program is not reported.
  TokenKind prev = tkEof;
  bool sawFor = false;
  bool inHeader = false;
  int64_t headerDepth = 0;
  int64_t depth = 0;
  for (const Token& t : *toks) {
    switch (t.kind) {
      case tkNewline:
        // This continues the token loop and so skips the update of prev: a `;` on the line after
        // `{` still counts as following it.
        continue;
      case tkFor:
        sawFor = true;
        break;
      case tkLParen:
        if (sawFor) {
          inHeader = true;
          // The depth is taken before this paren is counted. In `for (i = f(1); ; )` it is 0, the
          // paren closing f brings depth to 1, and the last one brings it to 0 and ends the
          // header.
          headerDepth = depth;
        }
        sawFor = false;
        depth++;
        break;
      case tkRParen:
        depth--;
        if (inHeader && depth == headerDepth) inHeader = false;
        break;
      case tkSemicolon:
        // In `a;;` the second `;` is reported, the first is not. The header test spares `for
        // (;;)`, and an empty loop body as in `while (x) ;` passes because prev is then tkRParen.
        if (!inHeader && (prev == tkLBrace || prev == tkSemicolon))
          addFindingWithFix(r, "redundant `;` - an empty statement that does nothing; remove it",
                            t.line, t.col, t.srcStart, "redundant-semicolon", t.srcEnd, "", true,
                            mainFile);
        break;
      default:
        break;
    }
    prev = t.kind;
  }
}

void lintDeprecatedHatch(LintResult& r, std::string_view source, Dialect d,
                         std::string_view mainFile) {
  if (!isDorrikFamily(d) || source.empty()) return;
  auto toks = lintTokens(source, d, mainFile);
  if (!toks) return;
  const Token* prev = nullptr;
  for (const Token& t : *toks) {
    if (t.kind == tkNewline) continue;
    if (t.kind == tkLParen && prev != nullptr) {
      if (prev->kind == tkHatch) {
        addFinding(r,
                   "`HATCH(params){}` was removed; move parameters to `on_hatch(params)` (spawn "
                   "args bind to it by name)",
                   prev->line, prev->col, lsWarn, "deprecated-hatch-params", mainFile);
      } else if ((prev->kind == tkName || prev->kind == tkFuncName) && prev->text() == "Hatch") {
        addFinding(r,
                   "`Hatch(...)` was removed; spawn with `hatch NAME(...)`; init goes in "
                   "`HATCH{}` or `on_hatch()`",
                   prev->line, prev->col, lsWarn, "deprecated-hatch-callable", mainFile);
      }
    }
    // The pointer stays valid because t refers into toks, which is not changed during the loop.
    prev = &t;
  }
}

}  // namespace ombrix
