// Scalar inference for the posix and kelso dialects: annotated bindings and
// their kelso checks, default float arrays, integer arrays and functions
// proved under bounded integers, and the lowering of bounded integer
// scalars and arrays to native 64-bit integers.
#pragma once

#include "frontend/infer/scalar_ctx.hpp"

namespace ombrix {

void inferPosixScalars(Node* program, AnalysisResult& res);
void checkAnnotatedBindings(ScalarCtx& ctx, Node* program,
                            const OrderedTable<TypeExprRef>& annotations);
void publishAnnotatedReprs(Node* program, AnalysisResult& res);
ScalarTy declaredScalarTy(const TypeExpr* type, bool noStr);

void lowerPosixInts(Node* program, AnalysisResult& res);
// The lowering from a bounded run already made (`ctx`, by runBoundedInference):
// the posix/kelso driver runs the inference once for both steps.
void lowerPosixIntsWith(ScalarCtx& ctx, Node* program, AnalysisResult& res);
// inferPosixScalars that keeps its bounded run in `ctx` for the lowering.
void inferPosixScalarsInto(ScalarCtx& ctx, Node* program, AnalysisResult& res);
bool mentionsNumberFormat(const Node* node);
// Whether the program can add operands (and so command-line assignments)
// while it runs: it writes ARGV.
bool writesArgv(const Node* program);

// The silent bounded-integer run shared by the lowering and the dorrik
// publication: diagnostics it makes are discarded.
void runBoundedInference(ScalarCtx& ctx, Node* program);

// The pooled integer arrays: each alias class of a program whose node pools
// were proven, qualifying on the element-write evidence, is made int64.
void publishPooledIntArrays(const ScalarCtx& ctx, Node* program, AnalysisResult& res,
                            const OrderedTable<TypeExprRef>& annotations, const NameSet& sawInt,
                            const NameSet& sawNonInt);

// One representation per alias class of arrays passed by name: a class
// with a boxed member is boxed, one with a float member float.
void unifyArrayClassReprs(Node* program, AnalysisResult& res);

}  // namespace ombrix
