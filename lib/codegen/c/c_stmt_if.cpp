// if / else, and ternaries used as statements.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_stmt.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

void stmtIf(const Node*, const Node*, const Node*, bool ternary, LowerCtx&) {
  throw CEmitUnsupported(std::string("unsupported statement in --emit-c: ") +
                         (ternary ? "nkTernary" : "nkIf"));
}

}  // namespace ombrix
