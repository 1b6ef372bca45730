// print and printf statements.
#include "codegen/c/c_print.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

// Both emitters ignore their node and context and throw CEmitUnsupported, so a print statement
// adds no line of C.
void stmtPrint(const Node*, LowerCtx&) {
  throw CEmitUnsupported("unsupported statement in --emit-c: nkPrint");
}

void stmtPrintf(const Node*, LowerCtx&) {
  throw CEmitUnsupported("unsupported statement in --emit-c: nkPrintf");
}

}  // namespace ombrix
