// isPlainProgram: one walk over the tree that stops at the first node of a
// kind outside the short plain list.
#include "frontend/analysis/program_shape.hpp"

#include <string>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

bool isPlainNode(const Node* n) {
  switch (n->kind()) {
    case nkRule:
      // Rules a module brings run under its names and grants.
      return n->ruleNsOrigin().empty() && !n->ruleUseInit() && !n->ruleCapabilityScoped() &&
             n->ruleName().empty();
    case nkBlock:
      return !n->blkArena() && !n->blkHasLet() && n->blkLetDecls().empty();
    case nkBinary:
      // `&` and `|` exist only as overloads, whose checks report them.
      return n->binOp() != boBitAnd && n->binOp() != boBitOr;
    case nkString:
      // "${NAME}" is a macro reference that directive expansion replaces.
      return n->strVal().find("${") == std::string::npos;
    case nkStructDef:  // the parser's own Some, None, Ok and Err among them
    case nkPatBegin:
    case nkPatEnd:
    case nkPatAlways:
    case nkPatExpr:
    case nkExprStmt:
    case nkPrint:
    case nkPrintf:
    case nkNext:
    case nkExit:
    case nkNumber:
    case nkRegex:
    case nkField:
    case nkConcat:
    case nkUnary:
    case nkTernary:
    case nkMatch:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isPlainProgram(const Node* program, bool* typedStructs) {
  if (typedStructs) *typedStructs = false;
  if (!program || program->kind() != nkProgram) return false;
  bool plain = true;
  walkPreOrder(program, [&](const Node* n) {
    if (n != program && !isPlainNode(n)) plain = false;
    if (typedStructs && n->kind() == nkStructDef && !n->structFieldTypes().empty())
      *typedStructs = true;
    return plain;
  });
  return plain;
}

}  // namespace ombrix
