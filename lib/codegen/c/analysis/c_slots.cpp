// Variable discovery and slot assignment: every global array and scalar of
// the program gets a slot, numbered in order of first registration. Every
// expression the emitter lowers is walked, so no global it names lacks one.
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

using LocalNames = NameSet;

void addSlot(SlotMap& table, std::string_view name) {
  bool inserted;
  table.findOrInsert(name, static_cast<int>(table.size()), inserted);
}

// An array name gets its slot unless it is local where it is used.
void addArraySlot(std::string_view name, SlotMap& arrSlots, const LocalNames& locals) {
  if (!locals.contains(name)) addSlot(arrSlots, name);
}

struct Discovery {
  SlotMap& varSlots;
  SlotMap& arrSlots;
  const AnalysisResult& analysis;
  const FuncDefMap& userFuncDefs;
  bool scalarPass;

  void arrayRef(std::string_view name, const LocalNames& locals) {
    if (isSpecialArrayName(name)) return;
    checkNotUnsupportedBuiltin(name);
    addArraySlot(name, arrSlots, locals);
  }
  void scalar(std::string_view name, const LocalNames& locals, bool exceptKnownArrays) {
    if (locals.contains(name) || isSpecialScalarName(name)) return;
    if (exceptKnownArrays && arrSlots.contains(name)) return;
    addSlot(varSlots, name);
  }
  void walkList(const NodeList& l, const LocalNames& locals) {
    for (const NodeRef& c : l) walk(c.get(), locals);
  }
  void children(const Node* n, const LocalNames& locals) {
    forEachChild(n, [&](const Node* c) { walk(c, locals); });
  }

  void call(const Node* n, const LocalNames& locals) {
    const NodeList& args = n->callArgs();
    const std::string& name = n->callName();
    if (n->callIsBuiltin()) {
      if (!scalarPass) {
        if (name == "split" && args.size() >= 2 && args[1] && args[1]->kind() == nkVar)
          addArraySlot(args[1]->varName(), arrSlots, locals);
        if ((name == "sub" || name == "gsub") && args.size() >= 3 && args[2] &&
            args[2]->kind() == nkIndex) {
          checkNotWriteBuiltin(args[2]->idxArr());
          addArraySlot(args[2]->idxArr(), arrSlots, locals);
        }
        walkList(args, locals);
        return;
      }
      if ((name == "length" || name == "Length") && args.size() == 1 && args[0] &&
          args[0]->kind() == nkVar) {
        checkNotUnsupportedBuiltin(args[0]->varName());
        scalar(args[0]->varName(), locals, true);
        return;
      }
      if (name == "_vec_store" || name == "_vec_load") {
        size_t pos = name == "_vec_store" ? 0 : 2;
        for (size_t i = 0; i < args.size(); ++i) {
          if (i == pos && args[i] && args[i]->kind() == nkVar) {
            checkNotUnsupportedBuiltin(args[i]->varName());
            scalar(args[i]->varName(), locals, true);
          } else {
            walk(args[i].get(), locals);
          }
        }
        return;
      }
      if (name == "split" && args.size() >= 2 && args[1] && args[1]->kind() == nkVar) {
        checkNotUnsupportedBuiltin(args[1]->varName());
        addArraySlot(args[1]->varName(), arrSlots, locals);
        for (size_t i = 0; i < args.size(); ++i)
          if (i != 1) walk(args[i].get(), locals);
        return;
      }
      if (name == "sub" || name == "gsub") {
        for (size_t i = 0; i < args.size(); ++i) {
          const Node* a = args[i].get();
          if (i == 2 && a && a->kind() == nkVar) {
            checkNotWriteBuiltin(a->varName());
            scalar(a->varName(), locals, true);
          } else if (i == 2 && a && a->kind() == nkIndex) {
            checkNotUnsupportedBuiltin(a->idxArr());
            addArraySlot(a->idxArr(), arrSlots, locals);
            walkList(a->idxIndices(), locals);
          } else {
            walk(a, locals);
          }
        }
        return;
      }
      walkList(args, locals);
      return;
    }
    const Node* def = resolveCallTarget(name, n->srcFile, userFuncDefs);
    if (def) {
      const StrList& params = def->fnParams();
      std::vector<int64_t> paramOf = paramOfEachArg(n->callArgNames(), args.size(), params);
      for (size_t i = 0; i < args.size(); ++i) {
        const Node* a = args[i].get();
        bool arrParam = paramOf[i] >= 0 && isArrayParam(name, params[size_t(paramOf[i])], analysis);
        if (arrParam && a && a->kind() == nkVar) {
          const std::string& v = a->varName();
          if (!isSpecialScalarName(v)) addArraySlot(v, arrSlots, locals);
          if (scalarPass) continue;
        }
        walk(a, locals);
      }
      return;
    }
    if (scalarPass && !n->callFromMethodSugar() && !cemitState().structFields.contains(name)) {
      const FuncInfo* f = analysis.functions.find(name);
      if (!(f && f->isExtern) && !isSpecialArrayName(name)) scalar(name, locals, true);
    }
    walkList(args, locals);
  }

  void walk(const Node* n, const LocalNames& locals) {
    if (!n) return;
    switch (n->kind()) {
      case nkProgram:
        for (const NodeRef& it : n->items()) {
          if (!it) continue;
          if (it->kind() == nkFunctionDef) {
            LocalNames params;
            for (const std::string& p : it->fnParams()) params.insert(p);
            walk(it->fnBody().get(), params);
          } else {
            walk(it.get(), locals);
          }
        }
        return;
      case nkBlock: {
        LocalNames inner = locals;
        for (const NodeRef& d : n->blkLetDecls())
          if (d) inner.insert(d->declName());
        walkList(n->blkStmts(), inner);
        return;
      }
      case nkForC: {
        LocalNames inner = locals;
        if (n->fcHasLet())
          for (const NodeRef& d : n->fcLetDecls())
            if (d) inner.insert(d->declName());
        walk(n->fcInit().get(), inner);
        walk(n->fcCond().get(), inner);
        walk(n->fcPost().get(), inner);
        walk(n->fcBody().get(), inner);
        return;
      }
      case nkLambda: {
        for (const NodeRef& d : n->lamDefaults()) walk(d.get(), locals);
        LocalNames inner = locals;
        for (const std::string& p : n->lamParams()) inner.insert(p);
        for (const std::string& l : collectLetNames(n->lamBody().get())) inner.insert(l);
        walk(n->lamBody().get(), inner);
        return;
      }
      case nkDoWhile:
        walk(n->dwCond().get(), locals);
        walk(n->dwBody().get(), locals);
        return;
      case nkForIn:
        if (scalarPass) {
          checkNotUnsupportedBuiltin(n->fiVar());
          scalar(n->fiVar(), locals, false);
        }
        arrayRef(n->fiArr(), locals);
        walk(n->fiBody().get(), locals);
        return;
      case nkExport:
        if (scalarPass) walk(n->exInit().get(), locals);
        return;
      case nkIndex:
        arrayRef(n->idxArr(), locals);
        walkList(n->idxIndices(), locals);
        return;
      case nkIn:
        arrayRef(n->inArr(), locals);
        walkList(n->inIndices(), locals);
        return;
      case nkDelete:
        arrayRef(n->delArr(), locals);
        walkList(n->delIndices(), locals);
        return;
      case nkCall:
        call(n, locals);
        return;
      case nkVar:
        if (scalarPass) {
          checkNotUnsupportedBuiltin(n->varName());
          if (!isSpecialArrayName(n->varName())) scalar(n->varName(), locals, false);
        }
        return;
      // Declarations have no globals of their own to register here.
      case nkFunctionDef:
      case nkExternDef:
      case nkMacroDef:
      case nkMacroUndef:
      case nkStructDef:
      case nkEnumDef:
      case nkTraitDef:
      case nkImplDef:
      case nkComptime:
      case nkQuote:
      case nkMacroInvoke:
      case nkUnquote:
        return;
      // Everything else, exit, assert, local and static initialisers, ranges,
      // slices, field access and try included: the children, so a global
      // named only there has its slot when its statement is lowered.
      default:
        children(n, locals);
        return;
    }
  }
};

// The array pass, which must be complete before the scalar pass: a name
// already known as an array is no scalar.
void collectGlobalArrays(const Node* node, SlotMap& arrSlots, const AnalysisResult& analysis,
                         const LocalNames& localNames, const FuncDefMap& userFuncDefs) {
  SlotMap noScalars;  // the array pass registers none
  Discovery{noScalars, arrSlots, analysis, userFuncDefs, false}.walk(node, localNames);
}

void collectGlobalScalars(const Node* node, SlotMap& varSlots, SlotMap& arrSlots,
                          const AnalysisResult& analysis, const LocalNames& localNames,
                          const FuncDefMap& userFuncDefs) {
  Discovery{varSlots, arrSlots, analysis, userFuncDefs, true}.walk(node, localNames);
}

// A pure function chosen for inlining whose parameters are native numbers
// is a native numeric function whatever its body holds. A native function
// has no call frame of its own, so every other local must be native too.
bool promotesInlinedPure(const std::string& name, const Node* def, const AnalysisResult& an) {
  const FuncInfo* info = an.functions.find(name);
  if (!info || info->isExtern || !def || !an.inlineFuncs.contains(name) || !isPureFunc(an, name) ||
      staysBoxedFunc(name, def, an))
    return false;
  SlotMap slots;
  const StrList& params = def->fnParams();
  for (size_t i = 0; i < params.size(); ++i)
    if (!slots.contains(params[i])) slots.put(params[i], static_cast<int>(i));
  for (const std::string& p : params)
    if (isArrayParam(name, p, an) || !isNativeNumLocal(p, name, an, slots)) return false;
  registerLetSlots(def->fnBody().get(), slots);
  for (const auto& [local, v] : info->locals)
    if (!isNativeNumLocal(local, name, an, slots) && !isIntLet(local, an, slots)) return false;
  return true;
}

// A name both subscripted and used whole is, in the dialects that have
// collections, a scalar holding a collection or a byte string (the front end
// refuses any other mix): it keeps only its scalar slot, and its elements go
// through the value it holds. The arrays left are numbered afresh.
void keepValueHolders(CEmitCtx& ctx, Dialect dialect) {
  bool collections = isDorrikFamily(dialect);
  bool any = false;
  // The arrays in their order: the first of them that is a scalar too is
  // the one a refusal names.
  for (const auto& [name, slot] : ctx.arrSlots)
    if (ctx.varSlots.contains(name)) {
      if (!collections)
        throw CEmitUnsupported("variable '" + name + "' used as both scalar and array");
      any = true;
    }
  if (!any) return;
  SlotMap arrays;
  for (const auto& [name, slot] : ctx.arrSlots)
    if (!ctx.varSlots.contains(name)) arrays.put(name, static_cast<int>(arrays.size()));
  ctx.arrSlots = std::move(arrays);
}

}  // namespace

std::vector<std::string> collectLetNames(const Node* node) {
  std::vector<std::string> out;
  NameSet seen;
  if (!node || node->kind() == nkLambda) return out;
  walkPreOrder(node, [&](const Node* c) {
    if (c->kind() == nkLambda) return false;
    if (c->kind() == nkLet && seen.insert(c->declName())) out.push_back(c->declName());
    return true;
  });
  return out;
}

namespace {

bool isU64Type(const TypeExpr* t) {
  return t && t->params.empty() && (t->name == "u64" || t->name == "uint");
}

bool hasU64Binding(const Node* fn) {
  if (isU64Type(fn->fnRetType().get())) return true;
  for (const TypeExprRef& t : fn->fnParamTypes())
    if (isU64Type(t.get())) return true;
  return false;
}

}  // namespace

void cgenAssignSlots(CEmitCtx& ctx) {
  collectGlobalArrays(ctx.program.get(), ctx.arrSlots, ctx.analysis, LocalNames{},
                      ctx.userFuncDefs);
  collectGlobalScalars(ctx.program.get(), ctx.varSlots, ctx.arrSlots, ctx.analysis, LocalNames{},
                       ctx.userFuncDefs);
  CEmitState& st = cemitState();
  keepValueHolders(ctx, st.dialect);
  collectExactIntNames(ctx.program.get(), ctx.userFuncDefs, ctx.analysis, st.exactIntVars,
                       st.exactIntReturns);
  collectAwkIntParams(ctx.userFuncDefs, st.awkIntParams);
  collectConvertedParams(ctx.program.get(), ctx.userFuncDefs, st.convertedParams);
  st.globalScalarSlots = ctx.varSlots;
  st.globalArraySlots = ctx.arrSlots;
  auto [pure, other] =
      selectNativeFuncs(ctx.userFuncDefs, ctx.analysis, ctx.varSlots, ctx.arrSlots);
  st.nativePureFuncs = std::move(pure);
  st.nativeOtherFuncs = std::move(other);
  // A declared result is a value even where the body gives none (0 for
  // an integer type, "" otherwise): such a function stays boxed.
  for (const auto& [name, def] : ctx.userFuncDefs)
    if (def && def->fnRetType() && !def->fnRetType()->name.empty()) st.nativeOtherFuncs.erase(name);
  for (const auto& [name, def] : ctx.userFuncDefs)
    if (promotesInlinedPure(name, def.get(), ctx.analysis)) {
      st.nativePureFuncs.insert(name);
      st.nativeOtherFuncs.erase(name);
    }
  // A u64 parameter or result keeps digits past a double's: a value.
  for (const auto& [name, def] : ctx.userFuncDefs)
    if (def && hasU64Binding(def.get())) {
      st.nativePureFuncs.erase(name);
      st.nativeOtherFuncs.erase(name);
    }
  st.boxedIntResultFuncs.clear();
  for (const auto& [name, def] : ctx.userFuncDefs)
    if (def && isIntOrBoolType(def->fnRetType().get()) && !isNativeFunc(name))
      st.boxedIntResultFuncs.insert(name);
}

}  // namespace ombrix
