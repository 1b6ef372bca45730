// The shared vocabulary of scalar type inference: the six scalar types and
// their join, the working record of one run, the scope-tracking walk every
// phase visits the tree with, and the collection of type annotations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/infer/analysis_switches.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

struct Node;

enum ScalarTy : uint8_t {
  tyUnknown = 0,
  tyInt = 1,
  tyFloat = 2,
  tyStr = 3,
  tyConv = 4,
  tyBoxed = 5
};

// "integer", "float", ... as messages name them.
std::string_view tyDisplayName(ScalarTy t) noexcept;
// "tyUnknown" ... "tyBoxed".
std::string_view tyEnumName(ScalarTy t) noexcept;
ScalarTy joinScalarTy(ScalarTy a, ScalarTy b) noexcept;

struct ExplicitBinding {
  ScalarTy ty = tyUnknown;
  std::string typeName;
  std::string label;
  int64_t line = 0;
  int64_t col = 0;
};

struct FrozenSite {
  ScalarTy ty = tyUnknown;
  int64_t line = 0;
  int64_t col = 0;
};

struct CopyEdge {
  VarRef target;
  VarRef source;
  int64_t line = 0;
  int64_t col = 0;
};

// Tables keyed by binding use the binding's fnVarKey; keyOf/refOf convert.
std::string refKey(const VarRef& r);
VarRef keyRef(std::string_view key);

// The working record of one inference run.
struct ScalarCtx {
  AnalysisResult* a = nullptr;
  OrderedTable<ScalarTy> scalarTy;
  OrderedTable<FrozenSite> frozenAt;
  OrderedTable<ExplicitBinding> explicitBindings;
  NameSet conflicted;
  std::vector<CopyEdge> copyEdges;
  NameSet intArrays;
  OrderedTable<ScalarTy> returnTy;  // by function name
  NameSet unsafeMagnitude;
  // Bindings and function results declared with an integer type (keys as
  // collectAnnotations gives them), filled by the first binding-rule walk.
  NameSet declaredInts;
  // Arrays an element store of which holds a declared integer's value
  // (keys as fnVarKey gives them): untyped arithmetic on their elements is
  // AWK's, in doubles, so past 2^53 it gives no int64.
  NameSet wideElemArrays;
  bool declaredIntsKnown = false;
  bool limbIdiom = false;
  NameSet softTy;
  bool unknownBottom = false;
  bool noDefer = false;
  bool boundedInt = false;
  // Operators may dispatch to user implementations: an operation on a
  // dynamic operand yields whatever the implementation returns.
  bool operatorImpls = false;
  // Functions with a path that ends without returning a value (filled by
  // inferReturnTypes): their calls can yield the unset value.
  NameSet openEnded;

  explicit ScalarCtx(AnalysisResult& res);
  ScalarTy tyOf(const VarRef& r) const;
};

// Whether OMBRIX_INTARR_DEBUG was non-empty at start-up.
void scalarInferInit();
bool scalarInferDebug();

// The settings of this subsystem, each under its one name (intInferOff in
// analysis_switches.hpp).
bool envSwitchOn(const char* name);  // set to a non-empty value

using ScopeVisit = FunctionRef<void(Node*, const ScopeCtx&)>;
// Pre-order walk handing every node the scope in force at it.
void walkWithScope(Node* node, const ScopeCtx& scope, ScopeVisit visit);

// The key name part of a function's declared return type.
std::string kelsoReturnName();

// Every type annotation of a binding, keyed by the binding's fnVarKey; the
// last one in walk order wins.
OrderedTable<TypeExprRef> collectAnnotations(Node* program);

// The VarInfo of a binding: a global, or a local of a registered function.
const VarInfo* varInfoOf(const AnalysisResult& res, const VarRef& r);
bool isArrayVar(const AnalysisResult& res, const VarRef& r);
bool isNumericArrayVar(const AnalysisResult& res, const VarRef& r);

}  // namespace ombrix
