// unbraced-body: every if, else, while, do, for and for-in whose body is one
// statement without braces, with a safe fix that wraps a simple statement.
// A body that is itself a compound statement gets no fix: its extent (an
// else it owns, nested bodies) is not a stretch of tokens a scan can be sure
// of, and a wrong brace would change which if an else belongs to.
#include <string_view>
#include <utility>

#include "frontend/tree/ast_walk.hpp"
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

struct UnbracedBody {
  Node* body;
  const char* keyword;
};

bool isUnbraced(const Node* n) { return n != nullptr && n->kind() != nkBlock; }

void collectUnbracedBodies(Node* n, std::vector<UnbracedBody>& out) {
  if (n == nullptr) return;
  if (n->kind() == nkFunctionDef && isGeneratedName(n->fnName())) return;
  if (!n->desugared) {
    switch (n->kind()) {
      case nkIf:
        if (isUnbraced(n->ifThen().get())) out.push_back({n->ifThen().get(), "if"});
        if (isUnbraced(n->ifElse().get()) && n->ifElse()->kind() != nkIf)
          out.push_back({n->ifElse().get(), "else"});
        break;
      case nkWhile:
        if (isUnbraced(n->whBody().get())) out.push_back({n->whBody().get(), "while"});
        break;
      case nkDoWhile:
        if (isUnbraced(n->dwBody().get())) out.push_back({n->dwBody().get(), "do"});
        break;
      case nkForC:
        if (isUnbraced(n->fcBody().get())) out.push_back({n->fcBody().get(), "for"});
        break;
      case nkForIn:
        if (isUnbraced(n->fiBody().get())) out.push_back({n->fiBody().get(), "for-in"});
        break;
      default:
        break;
    }
  }
  forEachChild(n, [&out](Node* c) { collectUnbracedBodies(c, out); });
}

bool isCompoundStatement(const Node* n) {
  switch (n->kind()) {
    case nkIf:
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
    case nkBlock:
    case nkSelect:
      return true;
    default:
      return false;
  }
}

bool isOpening(TokenKind k) {
  return k == tkLBrace || k == tkLParen || k == tkLBracket || k == tkAtLBracket ||
         k == tkAtLBrace || k == tkAtTagLBracket || k == tkAtTagLBrace;
}

// Where the fix of a body ends. A `;` that ends an if's then-body before its
// `else`, or a do body before its `while`, goes with the statement: after a
// `}` the AWK grammar takes line breaks only, so `{ n++ }; else` is an error
// to every other awk.
int64_t fixEnd(const std::vector<Token>& tokens, int64_t spanEnd, std::string_view keyword) {
  const bool ifBody = keyword == "if";
  if (!ifBody && keyword != "do") return spanEnd;
  size_t i = 0;
  while (i < tokens.size() && tokens[i].srcStart < spanEnd) i++;
  int64_t semicolonEnd = -1;
  for (; i < tokens.size(); ++i) {
    if (tokens[i].kind == tkSemicolon)
      semicolonEnd = tokens[i].srcEnd;
    else if (tokens[i].kind != tkNewline)
      break;
  }
  if (semicolonEnd < 0 || i == tokens.size() || tokens[i].kind != (ifBody ? tkElse : tkWhile))
    return spanEnd;
  return semicolonEnd;
}

}  // namespace

// The bytes of the simple statement that starts at (line, col): up to its
// `;`, line break, `else`, the `while` of a do loop, the `}` that closes the enclosing block, or
// the end, each at bracket depth 0 and not part of the span. (-1, -1) when no token starts there.
std::pair<int64_t, int64_t> statementSpan(const std::vector<Token>& tokens, int64_t line,
                                          int64_t col) {
  size_t i = 0;
  while (i < tokens.size() && !(tokens[i].line == line && tokens[i].col == col)) i++;
  if (i == tokens.size() || tokens[i].kind == tkEof) return {-1, -1};
  const int64_t start = tokens[i].srcStart;
  int64_t end = tokens[i].srcEnd;
  int64_t depth = 0;
  for (; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == tkEof) break;
    if (depth == 0 && (t.kind == tkSemicolon || t.kind == tkNewline || t.kind == tkElse ||
                       t.kind == tkRBrace || t.kind == tkWhile))
      break;
    if (isOpening(t.kind)) {
      depth++;
    } else if (t.kind == tkRBrace || t.kind == tkRParen || t.kind == tkRBracket) {
      if (depth > 0) depth--;
    }
    if (t.srcEnd > end) end = t.srcEnd;
  }
  return {start, end};
}

void lintUnbracedBody(LintResult& r, Node* tree, std::string_view source, Dialect d,
                      bool linterMode, std::string_view mainFile) {
  if (isPosixDialect(d) || (d == dlCommon2024 && !linterMode)) return;
  std::vector<UnbracedBody> bodies;
  collectUnbracedBodies(tree, bodies);
  if (bodies.empty()) return;
  auto message = [](const char* kw) {
    return std::string("the ") + kw +
           " body is a single unbraced statement - wrap it in { } (guards against dangling-else "
           "and edit hazards)";
  };
  if (source.empty()) {
    for (const UnbracedBody& b : bodies)
      addFinding(r, message(b.keyword), b.body->line, b.body->col, lsWarn, "unbraced-body",
                 b.body->srcFile);
    return;
  }
  auto toks = lintTokens(source, d, mainFile);
  if (!toks) return;
  for (const UnbracedBody& b : bodies) {
    const Node* body = b.body;
    std::pair<int64_t, int64_t> span{-1, -1};
    if ((body->srcFile.empty() || mainFile.empty() || body->srcFile == mainFile) &&
        !isCompoundStatement(body))
      span = statementSpan(*toks, body->line, body->col);
    if (0 <= span.first && span.first < span.second && span.second <= int64_t(source.size())) {
      const int64_t end = fixEnd(*toks, span.second, b.keyword);
      addFindingWithFix(r, message(b.keyword), body->line, body->col, span.first, "unbraced-body",
                        end, "{ " + sourceSlice(source, span.first, span.second - 1) + " }", true,
                        body->srcFile);
    } else {
      addFinding(r, message(b.keyword), body->line, body->col, lsWarn, "unbraced-body",
                 body->srcFile);
    }
  }
}

}  // namespace ombrix
