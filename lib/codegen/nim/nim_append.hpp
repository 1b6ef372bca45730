// String appends: a statement that stores into x a concatenation whose
// leftmost operand is x itself adds its pieces to x's text in place, so a
// loop of appends takes time linear in the result.
#pragma once

#include <string>

#include "codegen/nim/nim_ctx.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// The pieces appended to target (the chain's operands after the leftmost),
// in source order; empty unless value is target followed by pieces.
NodeList selfAppendPieces(const Node* target, const Node* value);
// Whether a variable named name occurs in expr (an array's own name does not).
bool mentionsVarName(const Node* expr, const std::string& name);
// The identifier of the boxed variable the statement appends to; "" when
// the statement is no append to such a variable.
std::string boxedAppendTarget(CodegenCtx& ctx, const Node* e);
// The append to boxedAppendTarget's variable, its pieces bound first.
void genBoxedAppendReown(CodegenCtx& ctx, const Node* e, Lines& out, size_t level);
// The append of pure pieces to an element of a boxed array (one key lookup)
// or to a variable; false, with nothing written, when it does not apply.
bool genElemOrStrAppend(CodegenCtx& ctx, const Node* e, Lines& out, size_t level);
// The append forms an expression statement tries, in their order: in place
// into a boxed scalar, the reowning append, then the element and string
// forms. False, with nothing written, when none applies.
bool genSelfAppendStmt(CodegenCtx& ctx, const Node* e, Lines& out, size_t level);

}  // namespace ombrix
