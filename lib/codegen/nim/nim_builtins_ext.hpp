// The later families of the built-in call chain: Option, Result and
// collection methods with the coprocess built-ins, the network, reactor and
// process-control built-ins, and big numbers, which end the chain; beside
// them the streaming form of a SHA-256 hex digest over a concatenation.
#pragma once

#include <string>

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// Each family lowers its own names and hands any other call, unchanged, to
// the next one; the network one hands on to the families of
// nim_builtin_families.hpp.
CallText genBuiltinMethods(CodegenCtx& ctx, const Node* call, const NodeList& args);
CallText genBuiltinNetProc(CodegenCtx& ctx, const Node* call, const NodeList& args);
// The last family: a name it does not know is no built-in the back end has.
CallText genBuiltinBn(CodegenCtx& ctx, const Node* call, const NodeList& args);

// The operands of the concatenation a SHA-256 hex call (direct, or through
// functions that only forward their one parameter) digests; empty for the
// one-call form.
NodeList sha256HexStreamParts(CodegenCtx& ctx, const Node* call);
// The digest fed operand by operand: a boxed value, the concatenation never
// built.
CallText genSha256HexStream(CodegenCtx& ctx, const NodeList& parts);

}  // namespace ombrix
