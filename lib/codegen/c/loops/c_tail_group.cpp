// Which functions share one C function for their mutual tail calls: the
// strongly connected parts of the graph whose edges are `return g(...)`,
// kept where every member is a native function that a jump can enter.
#include "codegen/c/loops/c_tail_group.hpp"

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "frontend/analysis/graph_parts.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// The call a `return` hands its value to, through a declared result's
// conversion.
const Node* returnedCall(const Node* v) {
  if (v && v->kind() == nkCoerce) v = v->coerceExpr().get();
  return v && v->kind() == nkCall && !v->callIsBuiltin() ? v : nullptr;
}

// Calls f makes to f's index-th function in tail position, for each f.
std::vector<std::vector<size_t>> tailEdges(const CEmitCtx& ctx, const OrderedTable<int>& index) {
  std::vector<std::vector<size_t>> out(ctx.funcDefOrder.size());
  for (size_t f = 0; f < ctx.funcDefOrder.size(); ++f)
    walkPreOrder(ctx.funcDefOrder[f].second->fnBody().get(), [&](const Node* n) {
      if (n->kind() == nkLambda) return false;
      if (n->kind() == nkReturn)
        if (const Node* c = returnedCall(n->retVal().get()))
          if (const int* g = index.find(c->callName())) out[f].push_back(size_t(*g));
      return true;
    });
  return out;
}

std::string resultTypeName(const Node* fn) {
  return fn->fnRetType() ? fn->fnRetType()->name : std::string();
}

// One C function holds the group when its members are all native (each
// parameter a C number, one kind of result) or all boxed (each parameter a
// value passed by value), declare the same result, enter with nothing to
// undo, and every tail call between members is the call itself (a jump
// skips no conversion of its result). A boxed group renews a frame of
// runtime values per call, which the interpreter runs faster: only runs
// that ask for native code get one.
bool holdable(const CEmitCtx& ctx, const std::vector<std::string>& members) {
  const AnalysisResult& an = ctx.analysis;
  const CEmitState& st = cemitState();
  if (ctx.traceProbes && !ctx.reactor) return false;
  const NodeRef* first = ctx.userFuncDefs.find(members.front());
  bool native = isNativeFunc(members.front());
  if (!native && cemitForDefaultRun()) return false;
  bool nativeInt = native && isNativeIntFunc(members.front(), an);
  std::string result = resultTypeName(first->get());
  for (const std::string& name : members) {
    const Node* fn = ctx.userFuncDefs.find(name)->get();
    if (isNativeFunc(name) != native || fn->fnCapabilityScoped() || resultTypeName(fn) != result)
      return false;
    if (native && (st.nativeOtherFuncs.contains(name) || isNativeIntFunc(name, an) != nativeInt))
      return false;
    const StrList& params = fn->fnParams();
    SlotMap slots;
    for (size_t i = 0; i < params.size(); ++i)
      if (!slots.contains(params[i])) slots.put(params[i], static_cast<int>(i));
    for (size_t i = 0; i < params.size(); ++i) {
      if (isArrayParam(name, params[i], an)) return false;
      // An f32 parameter rounds what a member call passes: a plain call.
      if (i < fn->fnParamTypes().size() && isF32Type(fn->fnParamTypes()[i].get())) return false;
      if (native ? !isNativeNumLocal(params[i], name, an, slots)
                 : bindsCallerVar(paramModeAt(fn, i)))
        return false;
    }
    bool plain = true;
    walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
      if (n->kind() == nkLambda) return false;
      if (n->kind() == nkReturn)
        if (const Node* c = returnedCall(n->retVal().get()))
          if (tailGroupIndex(members, c->callName()) >= 0 && c != n->retVal().get()) plain = false;
      return plain;
    });
    if (!plain) return false;
  }
  return true;
}

}  // namespace

int tailGroupIndex(const std::vector<std::string>& members, std::string_view fn) {
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i] == fn) return static_cast<int>(i);
  return -1;
}

std::string tailGroupLabel(int member) { return "_awk_tg_" + std::to_string(member); }

std::string tailGroupParam(int member, size_t param) {
  return "_awk_tg" + std::to_string(member) + "_" + std::to_string(param);
}

std::string tailGroupSlots(int member) { return "_awk_tg_nslots_" + std::to_string(member); }

const std::vector<TailGroup>& cgenTailGroups(CEmitCtx& ctx) {
  if (ctx.tailGroupsFound) return ctx.tailGroups;
  ctx.tailGroupsFound = true;
  OrderedTable<int> index;
  for (size_t f = 0; f < ctx.funcDefOrder.size(); ++f)
    if (!index.contains(ctx.funcDefOrder[f].first))
      index.put(ctx.funcDefOrder[f].first, static_cast<int>(f));
  for (const std::vector<size_t>& comp : stronglyConnectedParts(tailEdges(ctx, index))) {
    if (comp.size() < 2) continue;
    TailGroup g;
    for (size_t f : comp) g.members.push_back(ctx.funcDefOrder[f].first);
    if (!holdable(ctx, g.members)) continue;
    g.cName = "_awk_tgroup" + std::to_string(ctx.tailGroups.size());
    ctx.tailGroups.push_back(std::move(g));
  }
  return ctx.tailGroups;
}

const TailGroup* cgenTailGroupOf(CEmitCtx& ctx, std::string_view fn) {
  for (const TailGroup& g : cgenTailGroups(ctx))
    if (tailGroupIndex(g.members, fn) >= 0) return &g;
  return nullptr;
}

}  // namespace ombrix
