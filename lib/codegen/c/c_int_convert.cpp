// Integer conversions, narrowing and checked coercions.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_builtins.hpp"

#include "codegen/c/c_expr.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/c_native.hpp"
#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string emitIntConversion(const Node* e, std::string_view typeName, OverflowMode, LowerCtx& cx,
                              const Node*, TypeMode, const Node*) {
  // An integer literal or a native integer is already the i64 it becomes.
  // Not yet in programs with native integer globals: some readers still
  // read their boxed slot.
  if ((typeName == "i64" || typeName == "int") && cx.analysis->nativeIntGlobals.empty()) {
    std::string lit = cIntLiteral(e);
    if (!lit.empty()) return lit;
    if (isNativeIntExpr(e, cx.fnName, *cx.analysis, cx.localSlots)) return emitIntCtx(e, cx);
  }
  throw CEmitUnsupported("unsupported expression in --emit-c: conversion to " +
                         std::string(typeName));
}

std::string emitIntNarrow(const std::string& text, std::string_view typeName, OverflowMode,
                          const Node*) {
  if (typeName == "i64" || typeName == "int") return text;
  throw CEmitUnsupported("unsupported expression in --emit-c: narrowing to " +
                         std::string(typeName));
}

std::string emitCheckedCoercion(const Node*, const std::string&) {
  throw CEmitUnsupported("unsupported expression in --emit-c: checked coercion");
}

std::string cemitNativeOpCode(BinOp op, const std::string& l, const std::string& r,
                              OverflowMode mode, const Node* node) {
  const char* trap = op == boAdd   ? "OMBRIX_C_ADD_TRAP("
                     : op == boSub ? "OMBRIX_C_SUB_TRAP("
                                   : nullptr;
  const char* wrap = op == boAdd   ? "ombrix_iadd_wrap("
                     : op == boSub ? "ombrix_isub_wrap("
                                   : nullptr;
  if (op == boMul) {
    trap = "OMBRIX_C_MUL_TRAP(";
    wrap = "ombrix_imul_wrap(";
  }
  if (!trap) throw CEmitUnsupported("native integer operation is not arithmetic");
  if (mode == omWrap) return wrap + l + ", " + r + ")";
  return trap + l + ", " + r + ", " + cSrcLocArgs(node) + ")";
}

}  // namespace ombrix
