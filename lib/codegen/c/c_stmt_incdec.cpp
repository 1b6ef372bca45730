// Increments and decrements used as statements.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_stmt.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

void stmtIncDec(const Node* n, LowerCtx&, bool) {
  throw CEmitUnsupported("unsupported statement in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

}  // namespace ombrix
