// Scalar types, the inference record, the scope-tracking walk and the
// annotation collection shared by every phase of scalar type inference.
#include "frontend/infer/scalar_ctx.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// Holds the support that scalar inference is built on: naming and joining types, reading types out
// of the context, and walking the tree with the scope each node is seen in. walkWithScope is the
// core; it hands the visitor a node before its children, together with a ScopeCtx that tells which
// function and block the node stands in. collectAnnotations runs one such visitor and keys its
// result by function and name. The debug flag below stays false until scalarInferInit reads the
// environment.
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
  // kNames is indexed by the enum's value, so it has to follow the order of the enumerators with
  // tyBoxed last; a larger value gives an empty text.
  return t <= tyBoxed ? kNames[t] : "";
}

// tyUnknown changes nothing, int with float gives float, and other unequal pairs give tyBoxed.
// Unlike bindScalarTy this neither reports nor tracks softness.
ScalarTy joinScalarTy(ScalarTy a, ScalarTy b) noexcept {
  if (a == tyUnknown) return b;
  if (b == tyUnknown || a == b) return a;
  if ((a == tyInt && b == tyFloat) || (a == tyFloat && b == tyInt)) return tyFloat;
  return tyBoxed;
}

std::string refKey(const VarRef& r) { return fnVarKey(r); }

VarRef keyRef(std::string_view key) {
  // The split is at the first separator, because the name part may contain one itself:
  // kelsoReturnName begins with it.
  size_t sep = key.find(kVarKeySep);
  if (sep == std::string_view::npos) return VarRef{"", std::string(key)};
  return VarRef{std::string(key.substr(0, sep)), std::string(key.substr(sep + 1))};
}

ScalarCtx::ScalarCtx(AnalysisResult& res) : a(&res) {
  for (const auto& [name, f] : res.functions)
    if (name.rfind("__trait_dispatch_", 0) == 0) operatorImpls = true;
}

// Looks up without inserting, whereas the operator[] in bindScalarTy creates an entry.
ScalarTy ScalarCtx::tyOf(const VarRef& r) const {
  const ScalarTy* t = scalarTy.find(fnVarKey(r));
  return t ? *t : tyUnknown;
}

void scalarInferInit() { gDebug = envSwitchOn("OMBRIX_INTARR_DEBUG"); }
bool scalarInferDebug() { return gDebug; }

bool envSwitchOn(const char* name) {
  // A non-empty value counts as on, even 0.
  const char* v = std::getenv(name);
  return v && *v;
}

// ---- the walk ------------------------------------------------------------------

namespace {

using ScopeRef = std::shared_ptr<const ScopeCtx>;

// Copies the function name and parameters and chains a new lexical scope to the outer one, which
// stays unchanged.
ScopeRef blockScope(const ScopeRef& outer) {
  auto s = std::make_shared<ScopeCtx>(*outer);
  s->lexical = newLexScope(0, outer->lexical);
  return s;
}

// The scope shared by the statements of one block (or one function body).
// A block's own lexical scope is made only when a declaration registers in
// it: until then it resolves every name as the enclosing scope does, and
// most blocks declare nothing.
struct ScopeSlot {
  ScopeRef scope;
  bool isBlock;
  bool own;
};

// An explicit work stack: trees of deep expression chains must not exhaust
// the native stack. A let's binding is entered after its initialiser.
struct WalkItem {
  Node* node;
  ScopeSlot* slot;
  bool bindLet;
};

}  // namespace

void walkWithScope(Node* root, const ScopeCtx& scope, ScopeVisit visit) {
  if (!root) return;
  // Work items point into this container, and push_back on a deque leaves references to its
  // elements valid; a vector could move them.
  std::deque<ScopeSlot> slots;  // stable addresses
  slots.push_back({std::make_shared<ScopeCtx>(scope), false, false});
  std::vector<WalkItem> work;
  work.push_back({root, &slots.back(), false});
  auto blockSlot = [&slots](const ScopeSlot* outer) {
    slots.push_back({outer->scope, true, false});
    return &slots.back();
  };
  while (!work.empty()) {
    WalkItem it = work.back();
    work.pop_back();
    Node* n = it.node;
    if (it.bindLet) {
      ScopeSlot* s = it.slot;
      if (n->declOriginalName().empty()) continue;
      if (s->isBlock && !s->own) {
        // Replacing the scope in the slot makes the name visible to the later statements sharing
        // that slot, while the enclosing block's slot keeps its own scope.
        s->scope = blockScope(s->scope);
        s->own = true;
      }
      if (s->scope->lexical) s->scope->lexical->bindings.put(n->declOriginalName(), n->declName());
      continue;
    }
    visit(n, *it.slot->scope);
    const size_t mark = work.size();
    switch (n->kind()) {
      case nkFunctionDef: {
        // A body starts from a fresh scope with only its name and parameters, so no outer block's
        // let is visible in it.
        auto fs = std::make_shared<ScopeCtx>();
        fs->funcName = n->fnName();
        fs->params = n->fnParams();
        slots.push_back({std::move(fs), false, false});
        if (n->fnBody()) work.push_back({n->fnBody().get(), &slots.back(), false});
        continue;
      }
      case nkBlock: {
        ScopeSlot* bs = blockSlot(it.slot);
        for (const NodeRef& st : n->blkStmts())
          if (st) work.push_back({st.get(), bs, false});
        break;
      }
      case nkLet:
      case nkLocal:
      case nkStatic:
        // The stack pops last in, first out, so the initialiser is finished before the name is
        // bound: in let x = x the right side means the outer x.
        work.push_back({n, it.slot, true});
        if (n->declInit()) work.push_back({n->declInit().get(), it.slot, false});
        continue;  // already in execution order
      case nkForC:
        // The slot covers header and body, so a let in the header ends with the loop.
        if (n->fcHasLet()) {
          ScopeSlot* bs = blockSlot(it.slot);
          for (Node* c :
               {n->fcInit().get(), n->fcCond().get(), n->fcPost().get(), n->fcBody().get()})
            if (c) work.push_back({c, bs, false});
          break;
        }
        [[fallthrough]];
      default: {
        ScopeSlot* s = it.slot;
        forEachChild(n, [&work, s](Node* c) {
          if (c) work.push_back({c, s, false});
        });
        break;
      }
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
        // Types may be fewer than parameters; those left over have no annotation.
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
  // A reference without a function is looked up among the globals; an unknown function gives null,
  // which the two tests below take as not an array.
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
