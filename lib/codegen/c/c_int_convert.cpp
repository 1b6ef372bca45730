// Integer conversions, narrowing and checked coercions.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_builtins.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string emitIntConversion(const Node*, std::string_view typeName, OverflowMode, LowerCtx&,
                              const Node*, TypeMode, const Node*) {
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

std::string cemitNativeOpCode(BinOp, const std::string&, const std::string&, OverflowMode,
                              const Node*) {
  throw CEmitUnsupported("native integer operation is not arithmetic");
}

}  // namespace ombrix
