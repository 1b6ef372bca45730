// The user-call, lambda, function-value and collection-literal entries the
// expression contexts call, until their lowering is written: they are
// refused (the program then runs interpreted); built-in calls go to their
// own lowering.
#include "codegen/c/c_builtins.hpp"
#include "codegen/c/c_expr_internal.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string vhCallHandle(const Node* call, LowerCtx& cx) {
  if (call->callIsBuiltin()) return vhBuiltinCallHandle(call, cx);
  throw CEmitUnsupported("user function calls are not lowered in --emit-c yet: " +
                         call->callName());
}

std::string emitNativeNumCall(const Node* call, LowerCtx& cx) { return vhCallHandle(call, cx); }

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
