// Built-in calls with numeric and string results.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_builtins.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string emitBuiltinCallNum(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("builtin function not yet supported in --emit-c: " +
                         (n && n->kind() == nkCall ? n->callName() : std::string("?")));
}

std::string emitBuiltinCallStr(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("builtin function not yet supported in --emit-c: " +
                         (n && n->kind() == nkCall ? n->callName() : std::string("?")));
}

}  // namespace ombrix
