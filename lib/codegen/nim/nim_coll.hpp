// The lowering of collections, structs and function values: literals,
// elements of a variable holding a collection, the built-ins the runtime
// serves by name, constructors, field access, lambdas and their calls.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

struct GenResult;

// The name is a scalar (a global, parameter or let) whose element syntax
// reaches the collection it holds.
bool holdsCollectionName(CodegenCtx& ctx, const std::string& name);
std::string genCollectionLit(CodegenCtx& ctx, const Node* n);
// The subscripts as a list of values, each bound in `pre` in order.
std::string genSubscriptValues(CodegenCtx& ctx, const NodeList& indices, std::string& pre);
// The statement that refuses a scalar in a lambda's parameter used as an
// array, before anything else of that use runs; empty for any other base.
std::string paramArrayCheck(const CodegenCtx& ctx, const std::string& base);
// base[...] and (k) in base on the collection a boxed text holds.
std::string genCollElemRead(CodegenCtx& ctx, const Node* index, const std::string& base);
std::string genCollElemHas(CodegenCtx& ctx, const Node* in, const std::string& base);
// A collection, Option or Result built-in the runtime serves; `served`
// false for any other name.
CallText genCollBuiltin(CodegenCtx& ctx, const Node* call, bool& served);
std::string genStructCtor(CodegenCtx& ctx, const Node* call);
// A conversion the checks inserted, e, boxed by the runtime's conversion of
// the value (an int64 past 2^53 kept exact), reporting under warn or fail.
std::string genCoerceElem(CodegenCtx& ctx, const Node* e);
// A conversion the checks put around a value to int or i64.
bool isWideIntCoerce(const Node* e);
// A collection literal's part or a constructor's argument, boxed; a
// conversion the checks put around it to int or i64 keeps a wide integer
// text whole, as the collection's or the field's store does.
std::string genLitPart(CodegenCtx& ctx, const Node* e);
std::string genFieldAccess(CodegenCtx& ctx, const Node* n);
// A lambda: its procedure collected in the context, and at its place the
// function value with the captured values as they are now.
std::string genLambdaExpr(CodegenCtx& ctx, const Node* n);
// An array read as a value (a capture, a call through its name): the run
// stops after the output, as interpreted.
std::string arrayValueFailure();
// The names a frame that may call a function value binds (its parameters,
// a lambda's captures), into ctx.callerBoundNames: a lambda default
// reading one would read that frame's binding.
void collectCallerBoundNames(CodegenCtx& ctx, const Node* program);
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

// Typed Dicts and Lists: the declared types gathered once per program, and
// the element reads and stores that go through the typed runtime calls.
void collectNativeCollTypes(CodegenCtx& ctx, const Node* program);
// The declared (key, value) types of a Dict name seen from the function
// being written: its own declaration, else the top level's (unless
// `ownScope`); empty when native maps are off or the name declares none.
std::pair<std::string, std::string> dictTypesOf(const CodegenCtx& ctx, const std::string& name,
                                                bool ownScope = false);
// The declared element type of a List name, seen as `dictTypesOf` sees a
// Dict's; empty when native maps are off or the name declares none.
std::string listElemTypeOf(const CodegenCtx& ctx, const std::string& name, bool ownScope = false);
// "int", "float" or "string" for a declared element type; empty otherwise.
std::string nimElemKind(std::string_view type);
// A typed literal's one element; empty when the type has no native kind or
// the element is no literal the type keeps as it is.
std::string genNativeMapValue(CodegenCtx& ctx, const Node* elem, const std::string& type);
// A collection literal built straight into native storage; empty when no
// typed form applies (the caller then writes the general literal).
std::string genTypedCollectionLit(CodegenCtx& ctx, const Node* init, const TypeExpr* type);
// get_path(l, i) on a List declared with number elements, at a position
// held as an integer: its float64 text; empty when no typed read applies.
std::string genTypedListNumRead(CodegenCtx& ctx, const Node* call);
// enqueue(l, v) on a List declared with wide number elements and a value of
// the element's kind: the native append; empty when none applies.
std::string genTypedListPush(CodegenCtx& ctx, const Node* list, const Node* valueNode,
                             const GenResult& value, const std::string& listText);
// `base` is the Nim text of the variable that holds the Dict.
// m[k] on a typed Dict: the text and its kind ("int", "float", "string");
// an empty kind when no typed read applies.
struct NativeDictRead {
  std::string code;
  std::string kind;
};
NativeDictRead genNativeDictRead(CodegenCtx& ctx, const Node* index, const std::string& base);
// The element's number (a float64 text) when the Dict holds numbers: the
// number of an int slot as of a float one, an absent key's 0.
NativeDictRead genNativeDictNumRead(CodegenCtx& ctx, const Node* index, const std::string& base);
// The element as a value (the uninitialised value for an absent key); empty
// when no typed read applies.
std::string genNativeDictValueRead(CodegenCtx& ctx, const Node* index, const std::string& base);
// m[k] = v on a typed Dict, yielding the element stored as a value (or the
// uninitialised value when nobody reads it); empty when no typed store applies.
std::string genNativeDictStore(CodegenCtx& ctx, const std::string& base, const Node* target,
                               const Node* value, bool needValue);

}  // namespace ombrix
