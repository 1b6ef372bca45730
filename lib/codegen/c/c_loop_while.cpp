// while and do-while loops.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_loops.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

void stmtWhile(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("unsupported statement in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

void stmtDoWhile(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("unsupported statement in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

}  // namespace ombrix
