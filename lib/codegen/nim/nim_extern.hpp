// Extern declarations and extern calls of the Nim back end.
#pragma once

#include <string>

#include "codegen/nim/nim_lower.hpp"

namespace ombrix {

// The Nim procedure of an extern: "ombrix_raw_" and its name.
std::string externProcIdent(CodegenCtx& ctx, const std::string& name);
// One extern's declaration (two or more lines joined by line feeds; empty
// for a library extern in coupler mode).
std::string genExternDecl(CodegenCtx& ctx, const Node* def);
// A call of an extern: its arguments in C form, the result in the
// generator's value kinds, outhandles written back after the call.
GenResult genExternCall(CodegenCtx& ctx, const Node* call);

}  // namespace ombrix
