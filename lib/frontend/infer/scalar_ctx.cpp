// Scalar types, the inference record, the scope-tracking walk and the
// annotation collection shared by every phase of scalar type inference.
#include "frontend/infer/scalar_ctx.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

bool gDebug = false;

}  // namespace

std::string_view tyDisplayName(ScalarTy t) noexcept {
  switch (t) {
    case tyUnknown:
      return "unknown value";
    case tyInt:
      return "integer";
    case tyFloat:
      return "float";
    case tyStr:
      return "string";
    case tyConv:
      return "dynamic field value";
    case tyBoxed:
      return "dynamic value";
  }
  return "";
}

std::string_view tyEnumName(ScalarTy t) noexcept {
  static constexpr std::string_view kNames[] = {"tyUnknown", "tyInt",  "tyFloat",
                                                "tyStr",     "tyConv", "tyBoxed"};
  return t <= tyBoxed ? kNames[t] : "";
}

ScalarTy joinScalarTy(ScalarTy a, ScalarTy b) noexcept {
  if (a == tyUnknown) return b;
  if (b == tyUnknown || a == b) return a;
  if ((a == tyInt && b == tyFloat) || (a == tyFloat && b == tyInt)) return tyFloat;
  return tyBoxed;
}

std::string refKey(const VarRef& r) { return fnVarKey(r); }

VarRef keyRef(std::string_view key) {
  size_t sep = key.find(kVarKeySep);
  if (sep == std::string_view::npos) return VarRef{"", std::string(key)};
  return VarRef{std::string(key.substr(0, sep)), std::string(key.substr(sep + 1))};
}

ScalarCtx::ScalarCtx(AnalysisResult& res) : a(&res) {
  for (const auto& [name, f] : res.functions)
    if (name.rfind("__trait_dispatch_", 0) == 0) operatorImpls = true;
}

ScalarTy ScalarCtx::tyOf(const VarRef& r) const {
  const ScalarTy* t = scalarTy.find(fnVarKey(r));
  return t ? *t : tyUnknown;
}

void scalarInferInit() { gDebug = envSwitchOn("OMBRIX_INTARR_DEBUG"); }
bool scalarInferDebug() { return gDebug; }

bool intInferOff() {
  const char* v = std::getenv("DORRIK_INT_INFER");
  return v && std::strcmp(v, "0") == 0;
}

bool envSwitchOn(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// ---- the walk ------------------------------------------------------------------

namespace {

using ScopeRef = std::shared_ptr<const ScopeCtx>;

ScopeRef blockScope(const ScopeRef& outer) {
  auto s = std::make_shared<ScopeCtx>(*outer);
  s->lexical = newLexScope(0, outer->lexical);
  return s;
}

// An explicit work stack: trees of deep expression chains must not exhaust
// the native stack. A let's binding is entered after its initialiser.
struct WalkItem {
  Node* node;
  ScopeRef scope;
  bool bindLet;
};

}  // namespace

void walkWithScope(Node* root, const ScopeCtx& scope, ScopeVisit visit) {
  if (!root) return;
  std::vector<WalkItem> work;
  work.push_back({root, std::make_shared<ScopeCtx>(scope), false});
  std::vector<Node*> kids;
  while (!work.empty()) {
    WalkItem it = std::move(work.back());
    work.pop_back();
    Node* n = it.node;
    if (it.bindLet) {
      if (it.scope->lexical && !n->declOriginalName().empty())
        it.scope->lexical->bindings.put(n->declOriginalName(), n->declName());
      continue;
    }
    visit(n, *it.scope);
    const size_t mark = work.size();
    switch (n->kind()) {
      case nkFunctionDef: {
        auto fs = std::make_shared<ScopeCtx>();
        fs->funcName = n->fnName();
        fs->params = n->fnParams();
        if (n->fnBody()) work.push_back({n->fnBody().get(), fs, false});
        continue;
      }
      case nkBlock: {
        ScopeRef bs = blockScope(it.scope);
        for (const NodeRef& s : n->blkStmts())
          if (s) work.push_back({s.get(), bs, false});
        break;
      }
      case nkLet:
      case nkLocal:
      case nkStatic:
        work.push_back({n, it.scope, true});
        if (n->declInit()) work.push_back({n->declInit().get(), it.scope, false});
        continue;  // already in execution order
      case nkForC:
        if (n->fcHasLet()) {
          ScopeRef bs = blockScope(it.scope);
          for (Node* c :
               {n->fcInit().get(), n->fcCond().get(), n->fcPost().get(), n->fcBody().get()})
            if (c) work.push_back({c, bs, false});
          break;
        }
        [[fallthrough]];
      default:
        kids.clear();
        forEachChild(n, [&kids](Node* c) {
          if (c) kids.push_back(c);
        });
        for (Node* c : kids) work.push_back({c, it.scope, false});
        break;
    }
    // Children were pushed in source order; pop them in that order.
    std::reverse(work.begin() + long(mark), work.end());
  }
}

std::string kelsoReturnName() { return std::string(1, kVarKeySep) + "kelso-return"; }

OrderedTable<TypeExprRef> collectAnnotations(Node* program) {
  OrderedTable<TypeExprRef> out;
  if (!program) return out;
  walkWithScope(program, initScopeCtx(), [&out](Node* n, const ScopeCtx& sc) {
    switch (n->kind()) {
      case nkLet:
      case nkLocal:
      case nkStatic:
        if (n->declType()) out.put(fnVarKey("", n->declName()), n->declType());
        break;
      case nkAssign:
        if (n->asgnDeclType() && n->asgnTarget() && n->asgnTarget()->kind() == nkVar)
          out.put(fnVarKey(resolveVarRef(sc, n->asgnTarget()->varName())), n->asgnDeclType());
        break;
      case nkFunctionDef: {
        const StrList& ps = n->fnParams();
        const TypeList& ts = n->fnParamTypes();
        for (size_t i = 0; i < ps.size() && i < ts.size(); ++i)
          if (ts[i]) out.put(fnVarKey(n->fnName(), ps[i]), ts[i]);
        if (n->fnRetType()) out.put(fnVarKey(n->fnName(), kelsoReturnName()), n->fnRetType());
        break;
      }
      default:
        break;
    }
  });
  return out;
}

const VarInfo* varInfoOf(const AnalysisResult& res, const VarRef& r) {
  if (r.fn.empty()) return res.globals.find(r.name);
  const FuncInfo* f = res.functions.find(r.fn);
  return f ? f->locals.find(r.name) : nullptr;
}

bool isArrayVar(const AnalysisResult& res, const VarRef& r) {
  const VarInfo* v = varInfoOf(res, r);
  return v && v->kind == vkArray;
}

bool isNumericArrayVar(const AnalysisResult& res, const VarRef& r) {
  const VarInfo* v = varInfoOf(res, r);
  return v && v->kind == vkArray && v->valueNumericEligible;
}

}  // namespace ombrix
