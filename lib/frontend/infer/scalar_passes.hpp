// The engine of scalar inference: integer element-write evidence shared
// across alias classes, the bounded fixpoint passes with the integer-array
// candidates, and the integer functions and parameters the passes proved.
#pragma once

#include "frontend/infer/scalar_ctx.hpp"

namespace ombrix {

// Sets of array bindings by fnVarKey.
void collectElementWrites(const ScalarCtx& ctx, Node* program, NameSet& sawInt, NameSet& sawNonInt);
void shareElementWrites(const ScalarCtx& ctx, Node* program, NameSet& sawInt, NameSet& sawNonInt);
// The alias classes of arrays passed by name to user functions: each class
// lists its members' fnVarKeys (classes of one member are left out).
std::vector<std::vector<std::string>> arrayArgClasses(const AnalysisResult& res, Node* program);

void runScalarInference(ScalarCtx& ctx, Node* program);
void scalarInferencePass(ScalarCtx& ctx, Node* program);
void propagateArgTypes(ScalarCtx& ctx, Node* program);

void publishInferredInts(const ScalarCtx& ctx, Node* program, AnalysisResult& res);

}  // namespace ombrix
