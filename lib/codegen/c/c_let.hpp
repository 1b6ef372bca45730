// let declarations: the name's slot (or native C variable) and its value.
#pragma once

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// cx.localSlots is the dispatcher's own copy: a name declared here is
// visible to the rest of the statement list.
void stmtLet(const Node* let, LowerCtx& cx);

}  // namespace ombrix
