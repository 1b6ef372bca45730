// let declarations: the name's slot (or native C variable) and its value.
#pragma once

#include <string>
#include <string_view>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// cx.localSlots is the dispatcher's own copy: a name declared here is
// visible to the rest of the statement list.
void stmtLet(const Node* let, LowerCtx& cx);
// A declared f32 (rounded to single precision on its stores).
bool isF32Type(const TypeExpr* t);
// A let declared bool starts at the truth of its value, 1 or 0, as the
// interpreter binds it; "" when the let is no plain bool or has no value.
std::string boolLetStart(const Node* let, LowerCtx& cx);
// The same start for a let held in a C integer.
std::string boolLetStartInt(const Node* let, LowerCtx& cx);
// The handle h tagged with the element and key types and mode a
// declaration of the collection type t gives its value.
std::string taggedCollectionHandle(const TypeExpr* t, TypeMode mode, const std::string& h,
                                   const AnalysisResult& an);

}  // namespace ombrix
