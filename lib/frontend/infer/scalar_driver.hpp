// The entry of scalar type inference and its dorrik-only phases: explicit
// type arguments of generic calls and the publication of scalar, array
// element and dictionary representations.
#pragma once

#include <unordered_set>

#include "frontend/infer/scalar_ctx.hpp"
#include "frontend/lex/token.hpp"

namespace ombrix {

// `cleanReads`, when given, is the slot-clean analysis's result for this
// program and record (the analyzer computes it once for every consumer).
void inferScalarTypes(Node* program, AnalysisResult& res, Dialect dialect,
                      const std::unordered_set<const Node*>* cleanReads = nullptr);

void checkExplicitTypeArgs(ScalarCtx& ctx, Node* program);
void collectDictReprs(ScalarCtx& ctx, Node* program);
// `bounded`, when given, is the bounded-integer run: a binding is published
// as a native integer only when that run proves it too.
void publishScalarRepr(const ScalarCtx& ctx, AnalysisResult& res, const ScalarCtx* bounded);
void publishArrayElemRepr(const ScalarCtx& ctx, Node* program, AnalysisResult& res);

}  // namespace ombrix
