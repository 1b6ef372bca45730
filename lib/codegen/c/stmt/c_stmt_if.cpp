// if / else, and a conditional expression standing as a statement.
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "codegen/c/stmt/c_stmt.hpp"

#include <string_view>

namespace ombrix {

namespace {

// A condition that is one parenthesised comparison a == b, without its
// parentheses: `if ((a == b))` reads to clang as an assignment meant as
// a comparison. Anything else (an assignment, &&, ?:) keeps them.
std::string_view bareEquality(std::string_view c) {
  if (c.size() < 2 || c.front() != '(' || c.back() != ')') return c;
  std::string_view in = c.substr(1, c.size() - 2);
  int depth = 0;
  bool equality = false;
  for (size_t i = 0; i < in.size(); ++i) {
    char ch = in[i];
    if (ch == '"' || ch == '\'') {
      for (++i; i < in.size() && in[i] != ch; ++i)
        if (in[i] == '\\') ++i;
      continue;
    }
    if (ch == '(' || ch == '[' || ch == '{') {
      ++depth;
    } else if (ch == ')' || ch == ']' || ch == '}') {
      if (--depth < 0) return c;  // the outer parentheses are two groups
    } else if (depth == 0) {
      if (ch == '=' && i + 1 < in.size() && in[i + 1] == '=') {
        if (equality) return c;
        equality = true;
        ++i;
      } else if (ch == '=' || ch == '&' || ch == '|' || ch == '?' || ch == ',' || ch == ';' ||
                 ch == '<' || ch == '>' || ch == '!') {
        return c;
      }
    }
  }
  return depth == 0 && equality ? in : c;
}

}  // namespace

void stmtIf(const Node* cond, const Node* thenNode, const Node* elseNode, bool ternary,
            LowerCtx& cx) {
  std::string test = cbool(cond, cx);
  cx.line("if (" + std::string(bareEquality(test)) + ") {");
  emitActionStmts(thenNode, cx.deeper());
  if (elseNode || ternary) {
    cx.line("} else {");
    emitActionStmts(elseNode, cx.deeper());
  }
  cx.line("}");
}

}  // namespace ombrix
