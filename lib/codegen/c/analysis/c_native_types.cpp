// The element types that Dict and List annotations declare per scope, and
// the scalars declared to hold a collection, gathered once per run before
// any C is written.
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/common/store_scan.hpp"

#include <algorithm>
#include <unordered_map>

#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

namespace {

// A u64 element past 2^63 has no int64 slot read, and its arithmetic is
// the interpreter's on values: such a collection gets no typed lowering
// (the runtime's tag still converts each store).
bool isU64ElemName(std::string_view t) { return t == "u64" || t == "uint"; }

// A name annotated with two different types in one scope gets none.
void recordDictType(OrderedTable<std::pair<std::string, std::string>>& dictTypes,
                    const std::string& key, const TypeExpr* t) {
  if (t->name != "Dict" || t->params.size() <= 1 || !t->params[0] || !t->params[1]) return;
  std::pair<std::string, std::string> v{t->params[0]->name, t->params[1]->name};
  if (isU64ElemName(v.second)) v = {};
  if (const auto* old = dictTypes.find(key); old && *old != v) v = {};
  dictTypes.put(key, v);
}

void recordListType(OrderedTable<std::string>& listTypes, const std::string& key,
                    const TypeExpr* t) {
  if (t->name != "List" || t->params.empty() || !t->params[0]) return;
  std::string v = t->params[0]->name;
  if (isU64ElemName(v)) v.clear();
  if (const std::string* old = listTypes.find(key); old && *old != v) v.clear();
  listTypes.put(key, v);
}

void recordDeclType(CEmitState& st, std::string_view scope, std::string_view name,
                    const TypeExpr* t, const Node* init = nullptr) {
  if (!t) return;
  std::string key = fnVarKey(scope, name);
  if (isCollectionTypeExpr(t)) st.collectionVars.insert(key);
  // A literal of another kind keeps its kind under the annotation (a List
  // declared Dict stays a List), so the name gets no typed Dict or List
  // lowering: as if annotated twice.
  if (init && init->kind() == nkCollectionLit && (t->name == "Dict" || t->name == "List") &&
      init->collKind() != (t->name == "Dict" ? ckDict : ckList)) {
    st.dictTypes.put(key, {});
    st.listTypes.put(key, "");
    return;
  }
  recordDictType(st.dictTypes, key, t);
  recordListType(st.listTypes, key, t);
}

void collectDeclTypes(const Node* n, std::string_view scope, CEmitState& st) {
  if (!n) return;
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      recordDeclType(st, scope, n->declName(), n->declType().get(), n->declInit().get());
      if (n->declInit() && n->declInit()->kind() == nkCollectionLit)
        st.collectionVars.insert(fnVarKey(scope, n->declName()));
      if (n->kind() == nkLet && n->declFrozen()) st.freezeNames.insert(n->declName());
      if (const TypeExpr* t = n->declType().get();
          n->kind() == nkLet && t && t->params.empty() && (t->name == "u64" || t->name == "uint"))
        st.u64Lets.insert(n->declName());
      break;
    case nkAssign:
      if (const TypeExpr* t = n->asgnDeclType().get();
          t && t->params.empty() && (t->name == "u64" || t->name == "uint") && n->asgnTarget() &&
          n->asgnTarget()->kind() == nkVar)
        st.u64Globals.insert(n->asgnTarget()->varName());
      break;
    case nkFreeze:
      if (const Node* t = n->freezeTarget().get(); t && t->kind() == nkVar)
        st.freezeNames.insert(t->varName());
      break;
    case nkFunctionDef: {
      const StrList& params = n->fnParams();
      const TypeList& types = n->fnParamTypes();
      // A parameter binds what it is given: its element types convert no
      // store.
      for (size_t i = 0; i < params.size() && i < types.size(); ++i)
        if (const TypeExpr* t = types[i].get(); t && (t->name == "List" || t->name == "Dict"))
          st.collectionVars.insert(fnVarKey(n->fnName(), params[i]));
        else
          recordDeclType(st, n->fnName(), params[i], t);
      collectDeclTypes(n->fnBody().get(), n->fnName(), st);
      return;
    }
    default:
      break;
  }
  forEachChild(n, [&](const Node* c) { collectDeclTypes(c, scope, st); });
}

// A variable given to a reference parameter and the parameter are one slot:
// when a freeze names either, both test that slot's frozen state.
void linkRefFreezes(const Node* program, CEmitState& st) {
  if (st.freezeNames.empty()) return;
  std::unordered_map<std::string, const Node*> defs;
  walkPreOrder(program, [&](const Node* n) {
    // A later definition replaces an earlier one, as for the calls.
    if (n->kind() == nkFunctionDef) defs[n->fnName()] = n;
    return true;
  });
  for (bool grew = true; grew;) {
    grew = false;
    walkPreOrder(program, [&](const Node* n) {
      if (n->kind() != nkCall || n->callIsBuiltin()) return true;
      auto d = defs.find(n->callName());
      if (d == defs.end()) return true;
      const StrList& params = d->second->fnParams();
      const std::vector<ParamMode>& modes = d->second->fnParamModes();
      const NodeList& args = n->callArgs();
      for (size_t i = 0; i < params.size() && i < args.size() && i < modes.size(); ++i) {
        if (!bindsCallerVar(modes[i]) || !args[i] || args[i]->kind() != nkVar) continue;
        const std::string& a = args[i]->varName();
        if (!st.freezeNames.contains(a) && !st.freezeNames.contains(params[i])) continue;
        for (const std::string* v : {&a, &params[i]}) {
          grew |= st.freezeNames.insert(*v);
          grew |= st.refFrozenNames.insert(*v);
        }
      }
      return true;
    });
  }
}

}  // namespace

void cgenCollectDeclTypes(const Node* program) {
  CEmitState& st = cemitState();
  st.dictTypes.clear();
  st.listTypes.clear();
  st.collectionVars.clear();
  st.freezeNames.clear();
  st.frozenLetFlags.clear();
  st.refFrozenNames.clear();
  st.u64Lets.clear();
  st.u64Globals.clear();
  collectDeclTypes(program, "", st);
  linkRefFreezes(program, st);
}

std::pair<std::string, std::string> nativeMapTypes(std::string_view arr, std::string_view fn,
                                                   const AnalysisResult& analysis) {
  if (!analysis.nativeMapsEnabled) return {};
  const CEmitState& st = cemitState();
  if (const auto* p = st.dictTypes.find(fnVarKey(fn, arr))) return *p;
  if (const auto* p = st.dictTypes.find(fnVarKey("", arr))) return *p;
  return {};
}

std::string nativeListElemType(std::string_view var, std::string_view fn,
                               const AnalysisResult& analysis) {
  if (!analysis.nativeMapsEnabled) return "";
  const CEmitState& st = cemitState();
  if (const std::string* p = st.listTypes.find(fnVarKey(fn, var))) return *p;
  if (const std::string* p = st.listTypes.find(fnVarKey("", var))) return *p;
  return "";
}

namespace {

bool isFloatTypeName(std::string_view t) { return t == "float" || t == "f32" || t == "f64"; }

// byte lets: never in the native float tables, so their slot holds them
// and every store converts as the emitter writes it. (A u64 holds values.)
bool isBoxedFloatLetType(const TypeExpr* t) {
  return isFloatHeldLetType(t) && !isFloatTypeName(t->name) && t->name != "u64" &&
         t->name != "uint";
}

// The key of a variable named in fn: the parameter's own, else the global
// one (lets carry names of their own).
std::string floatKeyIn(const Node* fn, const std::string& name) {
  if (fn)
    for (const std::string& p : fn->fnParams())
      if (p == name) return fnVarKey(fn->fnName(), name);
  return fnVarKey("", name);
}

struct FloatStoreCheck {
  const AnalysisResult& analysis;
  NameSet& keys;
  NameSet& strLets;
  NameSet& textLets;
  NameSet& f32Keys;
  // Variables a call hands to a reference parameter, with the call.
  std::vector<std::pair<std::string, const Node*>> refArgs;

  // Boxed: its stores go through the slot, which converts only where the
  // emitter writes the conversion.
  bool boxedFloat(const Node* fn, const Node* var) const {
    if (!var || var->kind() != nkVar) return false;
    std::string key = floatKeyIn(fn, var->varName());
    if (!analysis.nativeFloatBindings.contains(key)) return false;
    size_t sep = key.find(kVarKeySep);
    VarRef ref{key.substr(0, sep), key.substr(sep + 1)};
    return scalarReprOf(analysis, ref) != rvFloat64;
  }

  [[noreturn]] static void refuse(const std::string& name, std::string_view how) {
    throw CEmitUnsupported("a store into the declared float variable " + shownName(name) + " by " +
                           std::string(how) + " is interp-only for now; run with --interp");
  }

  void walk(const Node* body, const Node* fn) {
    walkPreOrder(body, [&](const Node* n) {
      switch (n->kind()) {
        case nkFunctionDef:
          if (n != fn) return false;
          break;
        case nkLet:
          if (n->declType() && isFloatTypeName(n->declType()->name))
            keys.insert(fnVarKey("", n->declName()));
          if (isF32Type(n->declType().get())) f32Keys.insert(fnVarKey("", n->declName()));
          // getline, for-in and sub leave their text in the slot, as the
          // interpreter's float binding takes a text.
          if (isBoxedFloatLetType(n->declType().get())) {
            keys.insert(fnVarKey("", n->declName()));
            textLets.insert(n->declName());
          }
          if (n->declType() && n->declType()->name == "str" && n->declType()->params.empty())
            strLets.insert(n->declName());
          break;
        case nkAssign: {
          const Node* t = n->asgnTarget().get();
          if (n->asgnDeclType() && t && t->kind() == nkVar &&
              isFloatTypeName(n->asgnDeclType()->name))
            keys.insert(floatKeyIn(fn, t->varName()));
          if (t && t->kind() == nkVar && isF32Type(n->asgnDeclType().get()))
            f32Keys.insert(floatKeyIn(fn, t->varName()));
          break;
        }
        case nkGetline:
          if (boxedFloat(fn, n->glTarget().get())) refuse(n->glTarget()->varName(), "getline");
          break;
        case nkForIn:
          if (analysis.nativeFloatBindings.contains(floatKeyIn(fn, n->fiVar())))
            refuse(n->fiVar(), "for-in");
          break;
        case nkCall: {
          const NodeList& args = n->callArgs();
          if (n->callIsBuiltin()) {
            if ((n->callName() == "sub" || n->callName() == "gsub") && args.size() == 3 &&
                boxedFloat(fn, args[2].get()))
              refuse(args[2]->varName(), n->callName());
            break;
          }
          // A store through a reference parameter is a plain store, as the
          // interpreter makes it: nothing to convert, but for an f32.
          if (const FuncInfo* callee = analysis.functions.find(n->callName()))
            for (size_t i = 0; i < args.size() && i < callee->paramModes.size(); ++i)
              if (const Node* a = args[i].get();
                  a && a->kind() == nkVar &&
                  (callee->paramModes[i] == pmInout || callee->paramModes[i] == pmAlias))
                refArgs.emplace_back(floatKeyIn(fn, a->varName()), n);
          break;
        }
        default:
          break;
      }
      return true;
    });
  }
};

}  // namespace

bool isFloatHeldLetType(const TypeExpr* t) {
  return t && t->params.empty() && isNumericType(t) && !isIntOrBoolType(t);
}

// Declared floats held in C doubles convert every store; the boxed ones
// convert plain and compound assignments as they are emitted, getline,
// for-in, sub and gsub into them stay interpreted. (A store through a
// reference parameter converts nothing in the interpreter either.)
void checkFloatBindings(const Node* program, const AnalysisResult& analysis) {
  NameSet& keys = cemitState().floatBindingKeys;
  NameSet& strLets = cemitState().strTypedLets;
  NameSet& textLets = cemitState().textFloatLets;
  NameSet& f32Keys = cemitState().f32BindingKeys;
  keys.clear();
  strLets.clear();
  textLets.clear();
  f32Keys.clear();
  cemitState().storeCounts.clear();
  if (!program) return;
  for (const auto& [name, f] : analysis.functions)
    for (size_t i = 0; i < f.paramTypes.size() && i < f.params.size(); ++i)
      if (const TypeExpr* t = f.paramTypes[i].get(); t && isFloatTypeName(t->name)) {
        keys.insert(fnVarKey(name, f.params[i]));
        if (!isF32Type(t)) continue;
        f32Keys.insert(fnVarKey(name, f.params[i]));
        // A reference parameter stores into its lender, which rounds
        // nothing here.
        if (i < f.paramModes.size() && f.paramModes[i] != pmDefault && f.paramModes[i] != pmCopy)
          throw CEmitUnsupported("an f32 reference parameter is not lowered in --emit-c yet: " +
                                 shownName(f.params[i]));
      }
  FloatStoreCheck c{analysis, keys, strLets, textLets, f32Keys, {}};
  for (const NodeRef& it : program->items()) {
    if (!it) continue;
    c.walk(it.get(), it->kind() == nkFunctionDef ? it.get() : nullptr);
  }
  for (const auto& [key, call] : c.refArgs)
    if (f32Keys.contains(key))
      throw CEmitUnsupported(
          "an f32 variable passed to a reference parameter is not lowered in --emit-c yet: " +
          shownName(key.substr(key.find(kVarKeySep) + 1)));
  cemitState().storeCounts = storeCounts(program);
}

std::string textFlagOf(std::string_view name, const LowerCtx& cx) {
  if (cx.textFlagSlots.empty()) return "";
  const int* s = cx.localSlots.find(name);
  if (!s ||
      std::find(cx.textFlagSlots.begin(), cx.textFlagSlots.end(), *s) == cx.textFlagSlots.end())
    return "";
  return "__ombrix_tx_" + std::to_string(*s);
}

std::string withTextFlagSet(std::string_view name, const std::string& store, const char* test,
                            const LowerCtx& cx) {
  std::string f = textFlagOf(name, cx);
  if (f.empty()) return store;
  std::string r = "__ombrix_txr_" + std::to_string(cx.nextTemp());
  return "({ double " + r + " = (" + store + "); if (" + r + test + ") " + f + " = 1; " + r +
         "; })";
}

std::string plainStoreWithTextFlag(std::string_view name, int slot, const std::string& vh,
                                   const LowerCtx& cx) {
  std::string f = textFlagOf(name, cx);
  if (f.empty()) return "";
  std::string s = std::to_string(slot);
  std::string h = "__ombrix_txh_" + std::to_string(cx.nextTemp());
  return "({ int " + h + " = (" + vh + "); if (" + f + ") ombrix_l_copy(" + s + ", " + h +
         "); else ombrix_l_set_num(" + s + ", ombrix_vh_num(" + h + ")); ombrix_v_local(" + s +
         "); })";
}

uint32_t storesInto(std::string_view name) {
  const auto& counts = cemitState().storeCounts;
  auto it = counts.find(std::string(name));
  return it == counts.end() ? 0 : it->second;
}

namespace {

// The key of a binding as named where cx emits: the parameter's own in its
// function, else the global one (lets carry names of their own).
std::string bindingKeyAt(std::string_view name, const LowerCtx& cx) {
  if (cx.localSlots.find(name))
    if (const FuncInfo* f = cx.analysis->functions.find(cx.fnName))
      for (const std::string& p : f->params)
        if (p == name) return fnVarKey(cx.fnName, name);
  return fnVarKey("", name);
}

}  // namespace

bool isF32Store(std::string_view name, const LowerCtx& cx) {
  const NameSet& keys = cemitState().f32BindingKeys;
  return !keys.empty() && keys.contains(bindingKeyAt(name, cx));
}

std::string fitF32Store(std::string_view name, const LowerCtx& cx, const std::string& e) {
  return isF32Store(name, cx) ? "ombrixCoerceF32(" + e + ")" : e;
}

bool isFloatStore(std::string_view name, const LowerCtx& cx) {
  const NameSet& keys = cemitState().floatBindingKeys;
  return !keys.empty() && keys.contains(bindingKeyAt(name, cx));
}

}  // namespace ombrix
