// How observations become binding types: the merge with the kelso
// annotated-binding and dorrik frozen-type rules, return-type inference, and
// the binding rule of each statement with its copy edges.
#pragma once

#include "frontend/infer/scalar_ctx.hpp"

namespace ombrix {

void bindScalarTy(ScalarCtx& ctx, const VarRef& ref, ScalarTy ty, int64_t line, int64_t col,
                  bool soft);
// The two visitors of the kelso annotated-binding check.
void recordAnnotationSite(ScalarCtx& ctx, Node* n, const ScopeCtx& scope);
void checkAnnotatedWrite(ScalarCtx& ctx, Node* n, const ScopeCtx& scope);

void inferReturnTypes(ScalarCtx& ctx, Node* program);

void applyBindingRules(ScalarCtx& ctx, Node* program);
void propagateCopyEdges(ScalarCtx& ctx);
bool isElementValue(const Node* e);
bool compoundStaysInt(const ScalarCtx& ctx, const Node* assign);

}  // namespace ombrix
