// The expression typer of scalar inference: the ScalarTy of an expression
// from what the run knows of its variables, elements, operators, built-ins
// and user calls; and the scalar type a type annotation names.
#pragma once

#include "frontend/infer/scalar_ctx.hpp"

namespace ombrix {

ScalarTy exprScalarTy(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope);
ScalarTy numberLiteralTy(const Node* n);
bool isSmallIntLiteral(const Node* e, double limit);
bool isZeroIntLiteral(const Node* e);
bool containsInputRead(const Node* n);
// A variable kept boxed for its magnitude (unsafeMagnitude) or an element of
// an array that holds a declared integer's value (wideElemArrays): it may
// hold any int64, so untyped arithmetic on it is no bounded integer.
bool holdsWideInt(const ScalarCtx& ctx, const Node* e, const ScopeCtx& scope);
ScalarTy annotationScalarTy(const TypeExpr* t);

}  // namespace ombrix
