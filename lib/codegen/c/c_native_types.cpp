// The element types that Dict and List annotations declare per scope, and
// the scalars declared to hold a collection, gathered once per run before
// any C is written.
#include "codegen/c/c_native.hpp"

#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

std::string scopeKey(std::string_view scope, std::string_view name) {
  std::string k(scope);
  k += kVarKeySep;
  k += name;
  return k;
}

// A name annotated with two different types in one scope gets none.
void recordDeclType(CEmitState& st, std::string_view scope, std::string_view name,
                    const TypeExpr* t) {
  if (!t) return;
  std::string key = scopeKey(scope, name);
  if (isCollectionTypeExpr(t)) st.collectionVars.insert(key);
  if (t->name == "Dict" && t->params.size() > 1 && t->params[0] && t->params[1]) {
    std::pair<std::string, std::string> v{t->params[0]->name, t->params[1]->name};
    if (const auto* old = st.dictTypes.find(key); old && *old != v) v = {};
    st.dictTypes.put(key, v);
  }
  if (t->name == "List" && !t->params.empty() && t->params[0]) {
    std::string v = t->params[0]->name;
    if (const std::string* old = st.listTypes.find(key); old && *old != v) v.clear();
    st.listTypes.put(key, v);
  }
}

void collectDeclTypes(const Node* n, std::string_view scope, CEmitState& st) {
  if (!n) return;
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      recordDeclType(st, scope, n->declName(), n->declType().get());
      if (n->declInit() && n->declInit()->kind() == nkCollectionLit)
        st.collectionVars.insert(scopeKey(scope, n->declName()));
      if (n->kind() == nkLet && n->declFrozen()) st.freezeNames.insert(n->declName());
      break;
    case nkFreeze:
      if (const Node* t = n->freezeTarget().get(); t && t->kind() == nkVar)
        st.freezeNames.insert(t->varName());
      break;
    case nkFunctionDef: {
      const StrList& params = n->fnParams();
      const TypeList& types = n->fnParamTypes();
      for (size_t i = 0; i < params.size() && i < types.size(); ++i)
        recordDeclType(st, n->fnName(), params[i], types[i].get());
      collectDeclTypes(n->fnBody().get(), n->fnName(), st);
      return;
    }
    default:
      break;
  }
  forEachChild(n, [&](const Node* c) { collectDeclTypes(c, scope, st); });
}

}  // namespace

void cgenCollectDeclTypes(const Node* program) {
  CEmitState& st = cemitState();
  st.dictTypes.clear();
  st.listTypes.clear();
  st.collectionVars.clear();
  st.freezeNames.clear();
  st.frozenLetFlags.clear();
  collectDeclTypes(program, "", st);
}

std::pair<std::string, std::string> nativeMapTypes(std::string_view arr, std::string_view fn,
                                                   const AnalysisResult& analysis) {
  if (!analysis.nativeMapsEnabled) return {};
  const CEmitState& st = cemitState();
  if (const auto* p = st.dictTypes.find(scopeKey(fn, arr))) return *p;
  if (const auto* p = st.dictTypes.find(scopeKey("", arr))) return *p;
  return {};
}

std::string nativeListElemType(std::string_view var, std::string_view fn,
                               const AnalysisResult& analysis) {
  if (!analysis.nativeMapsEnabled) return "";
  const CEmitState& st = cemitState();
  if (const std::string* p = st.listTypes.find(scopeKey(fn, var))) return *p;
  if (const std::string* p = st.listTypes.find(scopeKey("", var))) return *p;
  return "";
}

// Declared floats run natively only where C gives what the interpreter
// gives: each one held in a C double, whose stores all convert, and no
// float parameter (bound by rules of its own).
bool floatBindingsNative(const Node* program, const AnalysisResult& analysis) {
  for (const std::string& key : analysis.nativeFloatBindings) {
    size_t sep = key.find(kVarKeySep);
    if (sep == std::string::npos) return false;
    VarRef ref{key.substr(0, sep), key.substr(sep + 1)};
    if (scalarReprOf(analysis, ref) != rvFloat64) return false;
  }
  for (const auto& [name, f] : analysis.functions)
    for (const TypeExprRef& t : f.paramTypes)
      if (t && isNumericType(t.get()) && !isIntOrBoolType(t.get())) return false;
  (void)program;
  return true;
}

}  // namespace ombrix
