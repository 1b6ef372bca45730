// Globals held as C variables (native integers and doubles), and the
// operator helpers through which struct operands reach their trait impls.
#include <set>
#include <string_view>
#include <vector>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

struct UseWalk {
  std::set<const Node*> seen[2];
  NameSet params;
  NameSet inBegin;
  NameSet elsewhere;
};

void scanGlobalUses(const Node* n, bool toBegin, UseWalk& w) {
  if (!n) return;
  if (!w.seen[toBegin ? 1 : 0].insert(n).second) return;
  auto use = [&](const std::string& name) {
    if (w.params.contains(name)) return;
    (toBegin ? w.inBegin : w.elsewhere).insert(name);
  };
  switch (n->kind()) {
    case nkNamespaceActor:
      return;
    case nkVar:
      use(n->varName());
      break;
    case nkForIn:
      use(n->fiVar());
      break;
    case nkLambda:
      // A closure made in BEGIN may run after main's BEGIN block is gone:
      // its body counts as a use elsewhere.
      for (const NodeRef& d : n->lamDefaults()) scanGlobalUses(d.get(), false, w);
      scanGlobalUses(n->lamBody().get(), false, w);
      return;
    default:
      break;
  }
  forEachChild(n, [&](const Node* c) { scanGlobalUses(c, toBegin, w); });
}

}  // namespace

NameSet beginOnlyGlobals(const CEmitCtx& ctx) {
  NameSet result;
  const CEmitState& st = cemitState();
  // An exported function's first call runs BEGIN outside main, which must
  // then find every global at file scope.
  if (ctx.reactor || ctx.beginLines.empty() || ctx.hasMainRules || !ctx.endLines.empty() ||
      !ctx.mainLines.empty() || st.hasThreadHatch || !collectWasmExports(ctx).empty())
    return result;
  UseWalk w;
  for (const NodeRef& it : ctx.program->items()) {
    if (!it) continue;
    w.seen[0].clear();
    w.seen[1].clear();
    w.params.clear();
    if (it->kind() == nkFunctionDef) {
      if (const FuncInfo* fi = ctx.analysis.functions.find(it->fnName())) {
        for (const std::string& p : fi->params) w.params.insert(p);
        scanGlobalUses(it.get(), false, w);
        continue;
      }
    } else if (it->kind() == nkRule && it->rulePattern() &&
               it->rulePattern()->kind() == nkPatBegin) {
      scanGlobalUses(it->ruleAction().get(), true, w);
      continue;
    }
    scanGlobalUses(it.get(), false, w);
  }
  for (const auto& [name, value] : ctx.cliAssigns) w.elsewhere.insert(name);
  for (const std::string& n : w.inBegin)
    if (!w.elsewhere.contains(n)) result.insert(n);
  return result;
}

std::string cgenNativeGlobals(CEmitCtx& ctx) {
  ctx.beginDecls.clear();
  NameSet local = beginOnlyGlobals(ctx);
  ctx.beginLocalGlobals = local;
  const CEmitState& st = cemitState();
  std::string s;
  for (const auto& [name, slot] : ctx.varSlots) {
    if (!st.freezeNames.contains(name)) continue;
    if (st.hasThreadHatch)
      s += cThreadLocalDecl("", "int", frozenFlagGlobal(slot), " = 0");
    else
      s += "static int " + frozenFlagGlobal(slot) + " = 0;\n";
  }
  for (const auto& [name, slot] : ctx.varSlots) {
    std::string decl, type, init;
    if (ctx.analysis.nativeIntGlobals.contains(name)) {
      type = "long long";
      init = " = 0";
    } else if (isNativeNumGlobal(name, ctx.analysis, ctx.varSlots)) {
      type = "double";
      init = " = 0.0";
    } else {
      continue;
    }
    decl = type + " " + nativeGlobalVarName(name, ctx.varSlots) + init + ";\n";
    if (local.contains(name)) {
      ctx.beginDecls += "    " + decl;
      // BEGIN's getline may read an operand that names it.
      if (ctx.analysis.nativeIntGlobals.contains(name))
        ctx.beginDecls += "    " + intCellRegistration(name, ctx);
      else  // a program may set it and never read it: the cast keeps cc from flagging it
        ctx.beginDecls += "    (void)" + nativeGlobalVarName(name, ctx.varSlots) + ";\n";
      continue;
    }
    if (st.hasThreadHatch)
      s += cThreadLocalDecl("", type, nativeGlobalVarName(name, ctx.varSlots), init);
    else
      s += "static " + decl;
  }
  return s;
}

namespace {

// The dispatch call of a helper with the operands and the uninitialised
// value, cut or padded to the parameters the program's function declares:
// a C call may pass no more arguments than the function takes. An operand
// is a value, no variable: a reference parameter binds a variable of the
// call's own holding it, as a call from the program binds a value.
std::string dispatchArity(std::string_view text, const FuncInfo& f) {
  std::string s(text);
  size_t params = f.params.size();
  if (params == 0) return s;  // nothing known of the function: the full call
  for (std::string_view full : {"(l, r, ombrix_v_uninit())", "(o, ombrix_v_uninit())"}) {
    size_t at = s.find(full);
    if (at == std::string::npos) continue;
    std::vector<std::string> given =
        full[1] == 'l' ? std::vector<std::string>{"l", "r"} : std::vector<std::string>{"o"};
    std::string args;
    for (size_t i = 0; i < params; ++i) {
      std::string a = i < given.size() ? given[i] : std::string("ombrix_v_uninit()");
      if (i < f.paramModes.size() && bindsCallerVar(f.paramModes[i]))
        a = "ombrix_ref_value(" + a + ")";
      args += (i ? ", " : "") + a;
    }
    s.replace(at, full.size(), "(" + args + ")");
  }
  return s;
}

}  // namespace

std::string cgenDynopHelpers(const AnalysisResult& analysis) {
  struct Row {
    const char* dispatch;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {"__trait_dispatch_add",
       "static int ombrix_dynop_add(int l, int r) { if(ombrix_is_struct(l)) return "
       "awk___trait_dispatch_add(l, r, ombrix_v_uninit()); return ombrix_v_num(ombrix_vh_num(l) "
       "+ ombrix_vh_num(r)); }"},
      {"__trait_dispatch_sub",
       "static int ombrix_dynop_sub(int l, int r) { if(ombrix_is_struct(l)) return "
       "awk___trait_dispatch_sub(l, r, ombrix_v_uninit()); return ombrix_v_num(ombrix_vh_num(l) "
       "- ombrix_vh_num(r)); }"},
      {"__trait_dispatch_mul",
       "static int ombrix_dynop_mul(int l, int r) { if(ombrix_is_struct(l)) return "
       "awk___trait_dispatch_mul(l, r, ombrix_v_uninit()); return ombrix_v_num(ombrix_vh_num(l) "
       "* ombrix_vh_num(r)); }"},
      {"__trait_dispatch_div",
       "static int ombrix_dynop_div(int l, int r) { if(ombrix_is_struct(l)) return "
       "awk___trait_dispatch_div(l, r, ombrix_v_uninit()); return ombrix_v_num(ombrix_vh_num(l) "
       "/ ombrix_vh_num(r)); }"},
      {"__trait_dispatch_mod",
       "static int ombrix_dynop_mod(int l, int r) { if(ombrix_is_struct(l)) return "
       "awk___trait_dispatch_mod(l, r, ombrix_v_uninit()); return "
       "ombrix_v_num(fmod(ombrix_vh_num(l), ombrix_vh_num(r))); }"},
      {"__trait_dispatch_eq",
       "static int ombrix_dynop_eq(int l, int r) { if(ombrix_is_struct(l)) return "
       "awk___trait_dispatch_eq(l, r, ombrix_v_uninit()); return "
       "ombrix_v_num((double)ombrix_v_cmp(l, "
       "r, 4)); }"},
      {"__trait_dispatch_eq",
       "static int ombrix_dynop_ne(int l, int r) { if(ombrix_is_struct(l)) { int h = "
       "awk___trait_dispatch_eq(l, r, ombrix_v_uninit()); return ombrix_v_num(ombrix_v_truthy(h) ? "
       "0.0 : 1.0); } return ombrix_v_num((double)ombrix_v_cmp(l, r, 5)); }"},
      {"__trait_dispatch_cmp",
       "static int ombrix_dynop_cmp(int l, int r) { if(ombrix_is_struct(l)) return "
       "awk___trait_dispatch_cmp(l, r, ombrix_v_uninit()); int res = ombrix_v_cmp(l, r, 0) ? -1 : "
       "(ombrix_v_cmp(l, r, 4) ? 0 : 1); return ombrix_v_num((double)res); }"},
      {"__trait_dispatch_neg",
       "static int ombrix_dynop_neg(int o) { if(ombrix_is_struct(o)) return "
       "awk___trait_dispatch_neg(o, ombrix_v_uninit()); return ombrix_v_num(-ombrix_vh_num(o)); }"},
      {"__trait_dispatch_lnot",
       "static int ombrix_dynop_lnot(int o) { if(ombrix_is_struct(o)) return "
       "awk___trait_dispatch_lnot(o, ombrix_v_uninit()); return ombrix_v_num(ombrix_v_truthy(o) ? "
       "0.0 : 1.0); }"},
  };
  std::string s;
  for (const Row& r : kRows)
    if (const FuncInfo* f = analysis.functions.find(r.dispatch))
      s += dispatchArity(r.text, *f) + "\n";
  return s;
}

}  // namespace ombrix
