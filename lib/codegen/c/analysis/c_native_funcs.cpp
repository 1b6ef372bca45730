// Native function selection: which user functions become plain C functions
// over C numbers, with a numeric result (pure, every returned value a
// native number) or without one (no return carries a value). A first pass
// counts no function as native; a second one counts every remaining
// candidate as native and drops the ones that fail until nothing changes,
// so recursive and mutually calling functions go native together.
#include <algorithm>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

enum NativeKind : uint8_t { fkNone = 0, fkNumResult = 1, fkNoResult = 2 };

struct Selection {
  const AnalysisResult& analysis;
  SlotMap varSlots;
  SlotMap arrSlots;
  const FuncDefMap& userFuncDefs;
};

bool numericFields(const std::string& structName) {
  const std::vector<std::string>* fields = cemitState().structFields.find(structName);
  if (!fields) return true;
  for (const std::string& f : *fields) {
    FieldReprKind k = structFieldRepr(structName, f).kind;
    if (k != frFloat && k != frInt) return false;
  }
  return true;
}

bool paramsNative(const std::string& fn, const Node* def, bool allowArrayParams,
                  const OrderedTable<std::string>& structs, const SlotMap& localSlots,
                  const AnalysisResult& an) {
  for (const std::string& p : def->fnParams()) {
    if (structs.contains(p)) continue;
    if (isArrayParam(fn, p, an)) {
      if (!allowArrayParams || !isNumArrayVar(p, fn, an, localSlots)) return false;
      continue;
    }
    if (!isNativeNumLocal(p, fn, an, localSlots)) return false;
  }
  return true;
}

bool localsNative(const std::string& fn, const Node* def, const FuncInfo& info,
                  bool allowArrayParams, const OrderedTable<std::string>& structs,
                  const SlotMap& localSlots, const AnalysisResult& an) {
  const StrList& params = def->fnParams();
  for (const auto& [name, v] : info.locals) {
    if (v.kind == vkArray || v.kind == vkConflict) {
      bool param = std::find(params.begin(), params.end(), name) != params.end();
      if (!allowArrayParams || !param || !isArrayParam(fn, name, an)) return false;
      continue;
    }
    if (structs.contains(name) || isIntLet(name, an, localSlots) ||
        isNativeNumLocal(name, fn, an, localSlots))
      continue;
    return false;
  }
  return true;
}

NativeKind nativeFuncKind(const std::string& fn, const Node* def, bool allowArrayParams,
                          const Selection& sel) {
  const AnalysisResult& an = sel.analysis;
  const FuncInfo* info = an.functions.find(fn);
  if (!info || info->isExtern || !def || !def->fnBody()) return fkNone;
  if (staysBoxedFunc(fn, def, an)) return fkNone;
  for (ParamMode m : def->fnParamModes())
    if (m != pmDefault) return fkNone;
  SlotMap localSlots;
  const StrList& params = def->fnParams();
  for (size_t i = 0; i < params.size(); ++i) {
    bool inserted;
    localSlots.findOrInsert(params[i], static_cast<int>(i), inserted);
  }
  registerLetSlots(def->fnBody().get(), localSlots);
  OrderedTable<std::string> structs = scalarReplacedStructs(def, fn, localSlots);
  for (const auto& [local, type] : structs)
    if (!numericFields(type)) return fkNone;
  if (!paramsNative(fn, def, allowArrayParams, structs, localSlots, an) ||
      !localsNative(fn, def, *info, allowArrayParams, structs, localSlots, an))
    return fkNone;

  CEmitState& st = cemitState();
  StateRestore keep(st.structLocals, std::move(structs));
  LowerCtx cx;
  cx.varSlots = &sel.varSlots;
  cx.arrSlots = &sel.arrSlots;
  cx.localSlots = localSlots;
  cx.userFuncDefs = &sel.userFuncDefs;
  cx.fnName = fn;
  cx.analysis = const_cast<AnalysisResult*>(&an);
  if (!isNativeStmt(def->fnBody().get(), cx, true, false)) return fkNone;
  bool hasValuedReturn = false, allReturnsGenuine = true;
  walkPreOrder(def->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkReturn && n->retVal()) {
      hasValuedReturn = true;
      if (!isNativeNumExpr(n->retVal().get(), cx)) allReturnsGenuine = false;
    }
    return true;
  });
  if (!hasValuedReturn) return fkNoResult;
  return isPureFunc(an, fn) && allReturnsGenuine ? fkNumResult : fkNone;
}

NameSet unite(const NameSet& a, const NameSet& b) {
  NameSet out = a;
  for (const std::string& n : b) out.insert(n);
  return out;
}

}  // namespace

// Only a declared integer or bool result takes the C integer form; an
// integer result the interpreter infers is an AWK number there, which the
// native form holds in a C double (c_native.cpp, isNativeIntFunc). A result
// that may be an exact 64-bit integer would round in a double. A declared
// integer parameter is bound by the boxed call, which wraps any argument
// into its type as the interpreter does; an inferred one only ever receives
// integers, which the native form takes as a C long long.
bool staysBoxedFunc(const std::string& fn, const Node* def, const AnalysisResult& an) {
  for (size_t i = 0; i < def->fnParams().size(); ++i)
    if (isDeclaredIntParam(fn, i, an)) return true;
  if (an.intFuncs.contains(fn) && !an.inferredIntFuncs.contains(fn) &&
      !isIntOrBoolType(def->fnRetType().get()))
    return true;
  return cemitState().exactIntReturns.contains(fn);
}

std::pair<NameSet, NameSet> selectNativeFuncs(const FuncDefMap& userFuncDefs,
                                              const AnalysisResult& analysis,
                                              const SlotMap& varSlots, const SlotMap& arrSlots) {
  Selection sel{analysis, varSlots, arrSlots, userFuncDefs};
  NameSet numeric, none;
  for (const auto& [name, def] : userFuncDefs) {
    NativeKind k = nativeFuncKind(name, def.get(), false, sel);
    if (k == fkNumResult) numeric.insert(name);
    if (k == fkNoResult) none.insert(name);
  }
  if (!poolArraysOn()) return {numeric, none};

  std::vector<std::string> candidates;
  NameSet tryNumeric, tryNone;
  for (const auto& [name, def] : userFuncDefs) {
    if (numeric.contains(name) || none.contains(name)) continue;
    candidates.push_back(name);
    (isPureFunc(analysis, name) ? tryNumeric : tryNone).insert(name);
  }
  CEmitState& st = cemitState();
  for (bool removed = true; removed && (!tryNumeric.empty() || !tryNone.empty());) {
    removed = false;
    st.nativePureFuncs = unite(numeric, tryNumeric);
    st.nativeOtherFuncs = unite(none, tryNone);
    for (const std::string& name : candidates) {
      bool inNumeric = tryNumeric.contains(name);
      if (!inNumeric && !tryNone.contains(name)) continue;
      const NodeRef* def = userFuncDefs.find(name);
      NativeKind k = nativeFuncKind(name, def ? def->get() : nullptr, true, sel);
      if (inNumeric && k != fkNumResult) {
        tryNumeric.erase(name);
        removed = true;
      } else if (!inNumeric && k != fkNoResult) {
        tryNone.erase(name);
        removed = true;
      }
    }
  }
  return {unite(numeric, tryNumeric), unite(none, tryNone)};
}

}  // namespace ombrix
