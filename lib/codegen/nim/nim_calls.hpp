// Calls: the AWK built-ins, user functions and getline, as expression text.
#pragma once

#include <string>
#include <vector>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// The text of a call and its form: 'n' float64, 's' string, 'i' int64,
// 'v' boxed.
struct CallText {
  std::string code;
  char kind = 'v';
};

CallText genCall(CodegenCtx& ctx, const Node* call);
// getline in each form: the float64 status text.
std::string genGetline(CodegenCtx& ctx, const Node* n);
// getval: the float64 status text; the value read is stored into the target.
std::string genGetval(CodegenCtx& ctx, const Node* n);
// A position argument of substr as the interpreter reads it (float64 text).
std::string substrPosText(CodegenCtx& ctx, const Node* e);
// The Nim name of a user function.
std::string functionIdent(CodegenCtx& ctx, const std::string& name);
// The runtime procedures the lowering writes, with their arities and a call
// of each: a test checks every call against the runtime modules.
struct NimRuntimeName {
  const char* name;
  int arity;
  const char* sample;
};
const std::vector<NimRuntimeName>& runtimeNameTable();

}  // namespace ombrix
