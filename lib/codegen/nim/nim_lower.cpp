// What this back end lowers so far: blocks of statements it can lower (none
// but the empty block yet) and a regular-expression literal as a pattern.
// Everything else is refused by name, so the program runs interpreted.
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_text.hpp"

namespace ombrix {

namespace {

[[noreturn]] void refuse(const Node* n, const char* what) {
  throw CodegenError(std::string("the Nim back end cannot lower ") + what + " " +
                     std::string(nodeKindName(n->kind())) + " yet (line " +
                     std::to_string(n->line) + ")");
}

}  // namespace

void genStmt(CodegenCtx& ctx, const Node* stmt, Lines& out, size_t level, bool inTco) {
  if (!stmt) return;
  if (stmt->kind() == nkBlock) {
    for (const NodeRef& s : stmt->blkStmts()) genStmt(ctx, s.get(), out, level, inTco);
    return;
  }
  refuse(stmt, "the statement");
}

Lines genStmtOrDiscard(CodegenCtx& ctx, const Node* stmt, size_t level, bool inTco) {
  Lines out;
  genStmt(ctx, stmt, out, level, inTco);
  if (out.empty()) out.push_back(indentStr(level) + "discard");
  return out;
}

std::string genMatchExpr(CodegenCtx& ctx, const Node* expr) {
  if (expr && expr->kind() == nkRegex)
    for (const auto& [text, ident] : ctx.hoistedRegexes)
      if (text == expr->reText()) return "matchCurrentRecord(" + ident + ")";
  refuse(expr, "the pattern");
}

}  // namespace ombrix
