// Function values: lambdas that capture their free variables by value when
// the lambda expression is evaluated, named functions used as values, and
// the call of such a value with argument values (`callClosure`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/exec/interp.hpp"

namespace ombrix {

// The box behind a callable value (extKind 3). A plain function reference
// has its own definition as synthFn and nothing captured.
struct ClosureBox : RtObject {
  NodeRef synthFn;            // nkFunctionDef: declared then captured parameters
  int64_t declaredCount = 0;  // parameters the caller supplies
  NodeList defaults;          // per declared parameter, nil where none
  std::vector<AwkValue> captured;

  ClosureBox() : RtObject(RtTag::rtCallable, &destroyBox) {}

 private:
  static void destroyBox(RtObject* o) { delete static_cast<ClosureBox*>(o); }
};

// The closure of a callable value's box; nil for any other box.
inline ClosureBox* asClosure(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtCallable ? static_cast<ClosureBox*>(o) : nullptr;
}
inline bool isCallableValue(const RtObject* box, uint8_t extKind) noexcept {
  return extKind == vekCallable && box != nullptr;
}

// A new closure for an nkLambda, capturing the current values of its free
// names (a free name denoting an AWK array raises here, not at the call).
AwkValue makeClosure(Interp& in, Node* lambda);
// A named function definition as a callable value.
AwkValue funcRefValue(Node* fnDef);

// The free-name walk, exposed for its tests. Names are borrowed from the
// tree, which outlives the walk.
struct FreeNameState {
  const Interp* in = nullptr;
  std::vector<std::string_view> seen;  // == the free names, first occurrence first
  // Free names used as arrays (subscript, `in`, for-in, delete), first
  // occurrence first; captured only where the maker binds them.
  std::vector<std::string_view> arrayUses;
};
void collectFreeNames(Node* node, FreeNameState& st, std::vector<std::string_view>& bound);
// declName of every nkLet under node, not entering lambdas; appended to out.
void letNamesIn(Node* node, std::vector<std::string_view>& out);

// Calls a function value. argNames is empty when every argument is
// positional, else parallel to args ("" for a positional one).
void callClosure(Interp& in, ClosureBox& c, const AwkValue* args, size_t argc,
                 const StrList& argNames, AwkValue& out);

}  // namespace ombrix
