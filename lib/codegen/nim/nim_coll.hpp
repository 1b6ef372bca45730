// The lowering of collections, structs and function values: literals,
// elements of a variable holding a collection, the built-ins the runtime
// serves by name, constructors, field access, lambdas and their calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// The name is a scalar (a global, parameter or let) whose element syntax
// reaches the collection it holds.
bool holdsCollectionName(CodegenCtx& ctx, const std::string& name);
std::string genCollectionLit(CodegenCtx& ctx, const Node* n);
// The subscripts as a list of values, each bound in `pre` in order.
std::string genSubscriptValues(CodegenCtx& ctx, const NodeList& indices, std::string& pre);
// base[...] and (k) in base on the collection a boxed text holds.
std::string genCollElemRead(CodegenCtx& ctx, const Node* index, const std::string& base);
std::string genCollElemHas(CodegenCtx& ctx, const Node* in, const std::string& base);
// A collection, Option or Result built-in the runtime serves; `served`
// false for any other name.
CallText genCollBuiltin(CodegenCtx& ctx, const Node* call, bool& served);
std::string genStructCtor(CodegenCtx& ctx, const Node* call);
std::string genFieldAccess(CodegenCtx& ctx, const Node* n);
// A lambda: its procedure collected in the context, and at its place the
// function value with the captured values as they are now.
std::string genLambdaExpr(CodegenCtx& ctx, const Node* n);
// A named function used as a value: a function value over its procedure.
std::string genFunctionValue(CodegenCtx& ctx, const Node* n);
// The program implements an operator for its structs.
bool implementsOperators(const Node* program);
// Notes whether the program implements operators for its structs.
void noteOperatorImpls(CodegenCtx& ctx, const Node* program);
// The program implements the operator named ("add", "cmp", "neg" ...).
bool hasOperatorImpl(const CodegenCtx& ctx, std::string_view op);
// The implementation's call on the operands' values (names of bound
// temporaries), as the interpreter calls it: values past its parameters are left
// out, parameters past the values read unset.
std::string operatorImplCall(CodegenCtx& ctx, std::string_view op,
                             const std::vector<std::string>& args, const Node* at);
// callee(args) of a function value.
// The failure of a call whose callee is no function: f(...) as a call of
// no function, f.(...) as an invocation of a value that is none.
std::string notCallableMessage(const Node* at);
std::string genInvokeValue(CodegenCtx& ctx, const Node* callee, const NodeList& args,
                           const StrList& names, const Node* at);

}  // namespace ombrix
