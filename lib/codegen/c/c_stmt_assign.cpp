// Assignment statements of the C emitter.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_stmt.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

void stmtAssign(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("unsupported statement in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

bool stmtAssignPair(const Node*, const Node*, LowerCtx&) { return false; }

}  // namespace ombrix
