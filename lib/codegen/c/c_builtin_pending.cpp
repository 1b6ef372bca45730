// The entries of the built-in and call lowering that the expression
// contexts call, until that lowering is written: calls are refused (the
// program then runs interpreted), the optional shapes answer "not this
// shape", and regex operands take their plain form.
#include "codegen/c/c_expr_internal.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string vhCallHandle(const Node* call, LowerCtx&) {
  if (call->callIsBuiltin()) {
    checkBuiltinSupported(call->callName());
    throw CEmitUnsupported("builtin function not yet supported in --emit-c: " + call->callName());
  }
  throw CEmitUnsupported("user function calls are not lowered in --emit-c yet: " +
                         call->callName());
}

std::string emitBuiltinCallVh(const Node* call, LowerCtx& cx) { return vhCallHandle(call, cx); }

std::string emitNativeNumCall(const Node* call, LowerCtx& cx) { return vhCallHandle(call, cx); }

std::string emitBnCallInt(const Node*, LowerCtx&) { return ""; }

std::string emitSubstrByteAt(const Node*, LowerCtx&) { return ""; }

std::string emitReId(const Node* re, LowerCtx& cx) {
  if (re && re->kind() == nkRegex) return "ombrix_re_lit(" + cStrLit(re->reText()) + ")";
  return "ombrix_reid_of_value(" + vHandle(re, cx) + ")";
}

std::string vhLambdaHandle(const Node*, LowerCtx&) {
  throw CEmitUnsupported("lambdas are not lowered in --emit-c yet");
}

std::string vhInvokeHandle(const Node*, LowerCtx&) {
  throw CEmitUnsupported("calls of function values are not lowered in --emit-c yet");
}

std::string vhCollectionLitHandle(const Node*, LowerCtx&) {
  throw CEmitUnsupported("collection literals are not lowered in --emit-c yet");
}

}  // namespace ombrix
