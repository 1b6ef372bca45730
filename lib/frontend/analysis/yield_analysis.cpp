// The coroutine yield analysis: units (functions, lambdas, "<main>"), their
// possible suspension sites, the function values their locals may hold, and
// the least may-yield solution over the call graph. Walks use explicit
// stacks so that long expression chains cost no native stack.
#include "frontend/analysis/yield_analysis.hpp"

#include <algorithm>
#include <array>

#include "frontend/analysis/frame_vars.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// Works out, for one program tree, which units may suspend, at which nodes, and how each unit's
// variables divide into frame and register sets. analyzeYields drives it through a single
// YieldCtx: units are registered first, then each gets its locals, its function-value bindings and
// its sites, and solveMayYield runs once every site is known. Units refer to each other by index
// into ctx.units, found by name through unitIndex or by node through lambdaUnit. Names that cannot
// be resolved are handled on the cautious side for invoked values, which then count as suspending.
StacklessMode stacklessMode = smAuto;

namespace {

// Consulted only for calls marked as builtin. A user function that has one of these names is
// judged by its own body instead.
constexpr std::array<std::string_view, 6> kYieldingBuiltins = {
    "send", "recv", "await", "yield", "dk_native_os_sleep", "dk_native_time_sleep",
};

bool isYieldingBuiltin(std::string_view name) {
  return std::find(kYieldingBuiltins.begin(), kYieldingBuiltins.end(), name) !=
         kYieldingBuiltins.end();
}

// Definitions, calls and function values all build their keys here, so the spellings match in
// unitIndex: path {a, b} with last f gives "a.b.f", and an empty path gives just "f".
std::string joinPath(const StrList& path, std::string_view last) {
  std::string s;
  for (const std::string& seg : path) {
    s += seg;
    s += '.';
  }
  s += last;
  return s;
}

// A replaced unit keeps its slot, so indices handed out earlier stay valid. With f at index 2, a
// second f lands at 2 again and ctx.units does not grow.
size_t registerUnit(YieldCtx& ctx, std::unique_ptr<YieldUnit> unit) {
  auto [it, fresh] = ctx.unitIndex.emplace(unit->name, ctx.units.size());
  if (fresh)
    ctx.units.push_back(std::move(unit));
  else
    ctx.units[it->second] = std::move(unit);  // a later definition replaces, in place
  return it->second;
}

// The owner string carries the enclosing unit's name down the tree, so nested lambdas get distinct
// names such as "f/<lambda@3:7>/<lambda@3:20>". Lambdas outside a function hang under "<main>",
// though no "<main>" unit is registered here. A macro definition is skipped whole, so lambdas
// inside it get no unit either.
void collectUnits(YieldCtx& ctx, const Node* program) {
  struct Item {
    const Node* node;
    std::string owner;
  };
  std::vector<Item> stack;
  if (program) stack.push_back({program, "<main>"});
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    const Node* n = it.node;
    if (!n) continue;  // absent children (a rule without pattern, a bodiless function)
    const Node* inner = nullptr;
    std::string owner = std::move(it.owner);
    if (n->kind() == nkLambda) {
      auto u = std::make_unique<YieldUnit>();
      u->name = owner + "/<lambda@" + std::to_string(n->line) + ":" + std::to_string(n->col) + ">";
      u->params = n->lamParams();
      u->body = n->lamBody().get();
      // Must be read before registerUnit, which takes the unit away.
      owner = u->name;
      size_t idx = registerUnit(ctx, std::move(u));
      ctx.lambdaUnit.emplace(n, idx);
      inner = n->lamBody().get();
    } else if (n->kind() == nkFunctionDef) {
      if (n->fnIsMacro()) continue;
      auto u = std::make_unique<YieldUnit>();
      u->name = yieldUnitName(n);
      ctx.fnNames.insert(u->name);
      u->fnDef = n;
      u->params = n->fnParams();
      u->body = n->fnBody().get();
      const auto& modes = n->fnParamModes();
      for (size_t i = 0; i < u->params.size(); ++i) {
        // A mode list shorter than the parameter list leaves the remaining parameters at
        // pmDefault.
        ParamMode m = i < modes.size() ? modes[i] : pmDefault;
        if (m == pmInout || m == pmAlias) u->exitLive.push_back(u->params[i]);
      }
      owner = u->name;
      registerUnit(ctx, std::move(u));
      inner = n->fnBody().get();
    } else {
      const size_t mark = stack.size();
      forEachChild(n, [&](const Node* c) { stack.push_back({c, owner}); });
      // Only the children just pushed are turned round, so they pop in source order. registerUnit
      // depends on this: for two definitions of one name, the later one in the source has to
      // arrive last.
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
      continue;
    }
    if (inner) stack.push_back({inner, std::move(owner)});
  }
}

// Unit numbers of the function values expr may be; false when unknown.
bool functionValueTargets(const YieldCtx& ctx, const YieldUnit& unit, const Node* expr,
                          std::vector<size_t>& out) {
  // An absent expression succeeds with no targets, so a declaration without a value adds nothing
  // and does not make the name unknown.
  out.clear();
  if (!expr) return true;
  if (expr->kind() == nkVar) {
    const bool qualified = !expr->varNsScope().empty();
    // An unqualified local hides a function of the same name, so its value is not settled here;
    // calleeTargets then looks at the bindings.
    if (!qualified && unit.isLocal(expr->varName())) return false;
    std::string key = qualified ? joinPath(expr->varNsScope(), expr->varName()) : expr->varName();
    if (!ctx.fnNames.count(key)) return false;
    // The lookup cannot fail: collectUnits registers a unit for each name it puts in fnNames.
    out.push_back(ctx.unitIndex.at(key));
    return true;
  }
  if (expr->kind() == nkLambda) {
    auto it = ctx.lambdaUnit.find(expr);
    if (it == ctx.lambdaUnit.end()) return false;
    out.push_back(it->second);
    return true;
  }
  return false;
}

using NameBag = std::unordered_set<std::string>;

// Gathers values without regard to order or branches: a local assigned f in one place and g in
// another may hold both. One value that cannot be resolved puts the name in bad, which later
// discards all its bindings.
void bindLocal(const YieldCtx& ctx, YieldUnit& unit, NameBag& bad, const std::string& name,
               const Node* value) {
  if (!unit.isLocal(name)) return;
  std::vector<size_t> targets;
  if (!functionValueTargets(ctx, unit, value, targets)) {
    bad.insert(name);
    return;
  }
  std::vector<size_t>& known = unit.bindings[name];
  for (size_t t : targets)
    if (std::find(known.begin(), known.end(), t) == known.end()) known.push_back(t);
}

void addVarTarget(NameBag& bad, const NodeRef& target) {
  if (target && target->kind() == nkVar) bad.insert(target->varName());
}

// Plain variables passed to inout or alias parameters of a user function.
void addOutArgVars(const YieldCtx& ctx, const Node* call, NameBag& bad) {
  if (call->callIsBuiltin()) return;
  auto it = ctx.unitIndex.find(callTargetName(call));
  // The fnNames test keeps out the units that are not named functions, lambdas and "<main>".
  if (it == ctx.unitIndex.end() || !ctx.fnNames.count(it->first)) return;
  const Node* def = ctx.units[it->second]->fnDef;
  if (!def) return;
  const auto& params = def->fnParams();
  const auto& modes = def->fnParamModes();
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < args.size() && i < params.size() && i < modes.size(); ++i)
    if (modes[i] == pmInout || modes[i] == pmAlias) addVarTarget(bad, args[i]);
}

// Parameters start out as bad because their values come from callers.
void collectBindings(const YieldCtx& ctx, YieldUnit& unit) {
  NameBag bad(unit.params.begin(), unit.params.end());
  walkUnitBody(unit.body, [&](const Node* n) {
    switch (n->kind()) {
      case nkLet:
      case nkLocal:
        bindLocal(ctx, unit, bad, n->declName(), n->declInit().get());
        break;
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        if (!t || t->kind() != nkVar) break;
        // A compound assignment computes a new value, so the old targets no longer describe the
        // variable.
        if (n->asgnOp() == aoAssign)
          bindLocal(ctx, unit, bad, t->varName(), n->asgnValue().get());
        else
          bad.insert(t->varName());
        break;
      }
      case nkForIn:
        bad.insert(n->fiVar());
        break;
      case nkSelect:
        for (const SelectGuard& g : n->selGuards()) bad.insert(g.sgBind);
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        addVarTarget(bad, n->incrTarget());
        break;
      case nkGetline:
        addVarTarget(bad, n->glTarget());
        break;
      case nkGetval:
        addVarTarget(bad, n->gvTarget());
        break;
      case nkCall:
        addOutArgVars(ctx, n, bad);
        break;
      default:
        break;
    }
  });
  // Erasing waits until the whole body is walked, so an unknown write counts wherever it stands:
  // after h = f, a getline into h further down still removes f.
  for (const std::string& name : bad) unit.bindings.erase(name);
}

bool calleeTargets(const YieldCtx& ctx, const YieldUnit& unit, const Node* callee,
                   std::vector<size_t>& out) {
  if (callee && functionValueTargets(ctx, unit, callee, out)) return true;
  if (callee && callee->kind() == nkVar) {
    auto it = unit.bindings.find(callee->varName());
    if (it != unit.bindings.end()) {
      out = it->second;
      return true;
    }
  }
  return false;
}

void addSite(YieldUnit& unit, const Node* node, SiteKind kind, std::vector<size_t> targets) {
  // The index is the size before the push, so siteOf must be filled first.
  unit.siteOf.emplace(node, unit.sites.size());
  unit.sites.push_back(YieldSite{node, kind, std::move(targets)});
}

void collectSites(const YieldCtx& ctx, YieldUnit& unit) {
  walkUnitBody(unit.body, [&](const Node* n) {
    switch (n->kind()) {
      case nkCall:
        if (!n->callIsBuiltin()) {
          // Namespaced calls (empty callName) are user calls like plain ones.
          auto it = ctx.unitIndex.find(callTargetName(n));
          if (it != ctx.unitIndex.end() && ctx.fnNames.count(it->first))
            addSite(unit, n, skCall, {it->second});
        } else if (isYieldingBuiltin(n->callName())) {
          addSite(unit, n, skDirect, {});
        }
        break;
      case nkSelect:
        addSite(unit, n, skDirect, {});
        break;
      case nkHatch:
        if (n->hatchCarrier() == "coop") addSite(unit, n, skDirect, {});
        break;
      case nkInvoke: {
        std::vector<size_t> targets;
        // A call through a known set of functions yields only if one of them does. Without such a
        // set the site is direct and always counts as yielding.
        if (calleeTargets(ctx, unit, n->invCallee().get(), targets))
          addSite(unit, n, skCall, std::move(targets));
        else
          addSite(unit, n, skDirect, {});
        break;
      }
      default:
        break;
    }
  });
}

// Direct sites seed the flags and each round spreads them to callers. With units 0 f calling g, 1
// g calling h and 2 h calling send, the seed marks 2, round one marks 1, round two marks 0 and
// round three changes nothing. Flags only go from false to true, so the loop ends, and recursion
// without any direct site stays false.
void solveMayYield(YieldCtx& ctx) {
  ctx.mayYield.assign(ctx.units.size(), false);
  for (size_t i = 0; i < ctx.units.size(); ++i)
    for (const YieldSite& s : ctx.units[i]->sites)
      if (s.kind == skDirect) ctx.mayYield[i] = true;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < ctx.units.size(); ++i) {
      if (ctx.mayYield[i]) continue;
      for (const YieldSite& s : ctx.units[i]->sites)
        if (ctx.siteYields(s)) {
          ctx.mayYield[i] = true;
          changed = true;
          break;
        }
    }
  }
}

std::unordered_set<std::string> collectExternNames(const Node* tree) {
  std::unordered_set<std::string> names;
  walkPreOrder(tree, [&](const Node* n) {
    if (n->kind() == nkExternDef) names.insert(n->extAwkName());
    return true;
  });
  return names;
}

bool callsExtern(const YieldUnit& unit, const std::unordered_set<std::string>& externs) {
  bool found = false;
  walkUnitBody(unit.body, [&](const Node* n) {
    // Only plain calls in the unit's own body count: namespaced calls are excluded, and a nested
    // lambda answers for itself.
    if (!found && n->kind() == nkCall && !n->callIsBuiltin() && n->nsPath().empty() &&
        externs.count(n->callName()))
      found = true;
  });
  return found;
}

}  // namespace

// Serves both the solving rounds and the final report; during solving, a false answer may still
// become true.
bool YieldCtx::siteYields(const YieldSite& site) const {
  if (site.kind == skDirect) return true;
  for (size_t t : site.targets)
    if (t < mayYield.size() && mayYield[t]) return true;
  return false;
}

// The lambda node itself is visited, so it can be seen as a value, but its body belongs to another
// unit.
void walkUnitBody(const Node* body, FunctionRef<void(const Node*)> visit) {
  walkPreOrder(body, [&](const Node* n) {
    visit(n);
    return n->kind() != nkLambda;
  });
}

std::string yieldUnitName(const Node* fnDef) {
  return joinPath(fnDef->fnNsRename(), fnDef->fnName());
}

std::string callTargetName(const Node* call) {
  const StrList& path = call->nsPath();
  if (path.empty()) return call->callName();
  return joinPath(path, call->nsFunc().empty() ? call->callName() : call->nsFunc());
}

std::string_view stacklessModeName(StacklessMode mode) {
  switch (mode) {
    case smAuto:
      return "smAuto";
    case smForce:
      return "smForce";
    case smOff:
      return "smOff";
  }
  return "";
}

YieldInfo analyzeYields(const Node* program) {
  YieldInfo info;
  YieldCtx ctx;
  collectUnits(ctx, program);
  if (program && program->kind() == nkProgram) {
    NodeList actions;
    for (const NodeRef& item : program->items())
      if (item && item->kind() == nkRule && item->ruleAction())
        actions.push_back(item->ruleAction());
    if (!actions.empty()) {
      // The rule actions are joined into one body so that they are analysed as a single unit. ctx
      // owns the block because the unit keeps only a bare pointer to it. Without any action there
      // is no "<main>" entry in the results.
      ctx.mainBlock = newBlock(std::move(actions), 0, 0, "");
      auto u = std::make_unique<YieldUnit>();
      u->name = "<main>";
      u->body = ctx.mainBlock.get();
      registerUnit(ctx, std::move(u));
    }
  }
  // The order matters: bindings ask which names are local, and sites ask for the finished
  // bindings.
  for (auto& u : ctx.units) collectLocals(*u);
  for (auto& u : ctx.units) collectBindings(ctx, *u);
  for (auto& u : ctx.units) collectSites(ctx, *u);
  solveMayYield(ctx);
  const std::unordered_set<std::string> externs = collectExternNames(program);
  for (size_t i = 0; i < ctx.units.size(); ++i) {
    const YieldUnit& u = *ctx.units[i];
    const bool may = ctx.mayYield[i];
    info.fnMayYield.put(u.name, may);
    if (may && !externs.empty() && callsExtern(u, externs)) info.externYielders.insert(u.name);
    NodeList points;
    // Filtered with the solved flags, so a call to a function that never suspends is left out. The
    // list is non-empty exactly when the unit may yield.
    for (const YieldSite& s : u.sites)
      if (ctx.siteYields(s)) points.emplace_back(const_cast<Node*>(s.node));
    info.yieldPoints.put(u.name, std::move(points));
    FrameSplit split = frameSplit(ctx, u);
    info.frameVars.put(u.name, std::move(split.frame));
    info.regVars.put(u.name, std::move(split.regs));
  }
  return info;
}

// A test on syntax alone: it looks inside lambdas too, but takes no account of calls such as send
// or recv.
bool usesCoop(const Node* node) {
  bool found = false;
  walkPreOrder(node, [&](const Node* n) {
    if (found) return false;
    if (n->kind() == nkSelect || (n->kind() == nkHatch && n->hatchCarrier() == "coop"))
      found = true;
    return !found;
  });
  return found;
}

std::string externYieldReason(const YieldInfo& info) {
  if (info.externYielders.empty()) return "";
  std::vector<std::string> names(info.externYielders.begin(), info.externYielders.end());
  // Sorting keeps the message the same whatever order the set gives: g and f always read "f, g".
  std::sort(names.begin(), names.end());
  std::string s = "yields across a C extern FFI frame in ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += names[i];
  }
  return s;
}

}  // namespace ombrix
