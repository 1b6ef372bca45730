// The entries of the built-in lowering that the expression contexts call,
// until that lowering is written: built-in calls are refused (the program
// then runs interpreted), the optional shapes answer "not this shape", and
// regex operands take their plain form.
#include "codegen/c/c_calls.hpp"
#include "codegen/c/c_expr_internal.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string vhBuiltinCallHandle(const Node* call, LowerCtx&) {
  checkBuiltinSupported(call->callName());
  throw CEmitUnsupported("builtin function not yet supported in --emit-c: " + call->callName());
}

std::string emitBuiltinCallVh(const Node* call, LowerCtx& cx) {
  return vhBuiltinCallHandle(call, cx);
}

std::string emitBnCallInt(const Node*, LowerCtx&) { return ""; }

std::string emitSubstrByteAt(const Node*, LowerCtx&) { return ""; }

std::string emitReId(const Node* re, LowerCtx& cx) {
  if (re && re->kind() == nkRegex) return "ombrix_re_lit(" + cStrLit(re->reText()) + ")";
  return "ombrix_reid_of_value(" + vHandle(re, cx) + ")";
}

}  // namespace ombrix
