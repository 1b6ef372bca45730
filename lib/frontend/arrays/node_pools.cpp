// Node pools: the liveness pass that tracks which variables hold a live key
// of which family instance and which element tests hold, the never-absent
// verdict per family, and the driver. Only reads the tree; every refusal is
// a debug line.
#include "frontend/arrays/node_pools.hpp"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/arrays/node_pool_facts.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

using namespace nodepool;

namespace {

// Stands for "no instance known". The length 5 is explicit because the literal starts with a NUL
// byte, at which a plain C string would end; that byte keeps this key apart from the key of an
// ordinarily named function.
const Key& noInstance() {
  static const Key k = fnVarKey(std::string_view("\0none", 5), "");
  return k;
}

// The layout is instance, \x01, variable. dropInstanceGuards matches the front, killVar the end,
// and killCallWrites and applyLoopKills split at the first \x01, so they must change together with
// it. The tested array is not part of the key: a test on one array of an instance also serves a
// read of another at the same variable.
Key guardKey(const Key& inst, const Key& var) {
  Key g = inst;
  g.push_back('\x01');
  g += var;
  return g;
}

bool isByRefMode(ParamMode m) { return m == pmInout || m == pmAlias; }

// Calls f on each plain-variable argument that the callee takes by
// reference; with named arguments, on every one when any parameter is.
template <class F>
void forEachByRefArg(const Node* call, const Node* callee, F&& f) {
  const auto& modes = callee->fnParamModes();
  const NodeList& args = call->callArgs();
  bool anyByRef = false;
  for (ParamMode m : modes) anyByRef = anyByRef || isByRefMode(m);
  if (!anyByRef) return;
  // The position of a named argument does not tell which parameter it fills, so checking modes by
  // index would pick the wrong arguments.
  const bool named = hasNamedArgs(call);
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] && args[i]->kind() == nkVar &&
        (named || (i < modes.size() && isByRefMode(modes[i]))))
      f(args[i].get());
}

// ---- Liveness pass ----------------------------------------------------------

struct LiveState {
  // From variable key to the instance in which the variable holds a live key. A variable missing
  // here is simply unknown.
  std::unordered_map<Key, Key> live;
  // Strings made by guardKey, one for each instance and variable whose element test is known to
  // have come out true.
  std::unordered_set<std::string> guards;
};

// What a condition says about one family element. positive tells in which branch the element
// tested true: the then branch for L[n], the else branch for !L[n] or L[n] == 0. inst and keyVar
// carry meaning only when hasGuard is set.
struct GuardFact {
  bool hasGuard = false;
  Key inst;
  Key keyVar;
  bool positive = true;
};

// Working state for one family. writers, deleters and fnInst stay fixed once proveFamily has
// filled them, paramLive only shrinks, livenessPass empties the per-argument records and
// liveSubscriptReads, and st starts empty for each program item.
struct PoolCtx {
  Family fam;
  const NodePoolFacts& facts;
  const AnalysisResult& analysis;
  std::unordered_set<std::string> writers;
  std::unordered_set<std::string> deleters;
  // The assumption under test: parameters taken to hold a live key throughout their function.
  // keyInstanceOf relies on it while recordCallSite gathers the evidence that may refute it.
  std::unordered_set<Key> paramLive;
  std::unordered_map<std::string, Key> fnInst;
  LiveState st;
  std::string curFn;
  const StrList* curParams = &emptyParams();
  std::unordered_map<std::string, bool> argPresent;
  std::unordered_map<std::string, bool> argIsElemFlow;
  std::unordered_set<std::string> seenPos;
  std::unordered_set<std::string> badPos;
  std::unordered_set<const Node*> liveSubscriptReads;

  PoolCtx(const Family& f, const NodePoolFacts& fa, const AnalysisResult& an)
      : fam(f), facts(fa), analysis(an) {}

  // Resolves the name in the scope of curFn and curParams, so both must match the item being
  // walked.
  Key ctxRef(const std::string& name) const { return poolRef(curFn, *curParams, name); }
  bool isMember(const Key& k) const { return fam.posOf.count(k) != 0; }
  // A reference can be returned for a missing entry too, because noInstance hands out a static
  // object.
  const Key& instOf(const Key& k) const {
    auto it = fam.instOf.find(k);
    return it == fam.instOf.end() ? noInstance() : it->second;
  }
};

Key keyInstanceOf(const PoolCtx& c, const Node* e);

// True when e reads a family array at a single subscript that is itself a live key of that array's
// instance. It and keyInstanceOf call each other: in L[R[n]] the inner read is judged before the
// outer one.
bool isLiveFamilyRead(const PoolCtx& c, const Node* e) {
  if (!e || e->kind() != nkIndex || e->idxIndices().size() != 1) return false;
  Key a = c.ctxRef(e->idxArr());
  if (!c.isMember(a)) return false;
  return keyInstanceOf(c, e->idxIndices()[0].get()) == c.instOf(a);
}

// Works for a call of any defined function, not just the builder: it returns the common instance
// of the family arrays among the plain-variable arguments. With L and R of one instance, f(L, R,
// n) gives that instance; adding an array of a second instance, or passing no family array, gives
// noInstance.
Key builderCallInstance(const PoolCtx& c, const Node* call) {
  const Node* callee = defOf(c.facts, call->callName());
  if (!callee || hasNamedArgs(call)) return noInstance();
  Key result = noInstance();
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < args.size() && i < callee->fnParams().size(); ++i) {
    const Node* a = args[i].get();
    if (!a || a->kind() != nkVar) continue;
    Key r = c.ctxRef(a->varName());
    if (!c.isMember(r)) continue;
    const Key& t = c.instOf(r);
    if (result == noInstance())
      result = t;
    else if (result != t)
      return noInstance();
  }
  return result;
}

// Tells in which instance the value of e is a live key under the current state. The answer for a
// form not handled here is noInstance, so leaving out an expression kind only loses proofs.
Key keyInstanceOf(const PoolCtx& c, const Node* e) {
  if (!e) return noInstance();
  switch (e->kind()) {
    case nkVar: {
      const std::string& name = e->varName();
      // A parameter is judged by paramLive and not by st.live. That fits because initialCandidates
      // admits only parameters that the function body does not assign.
      if (!c.curFn.empty() && isParamName(*c.curParams, name)) {
        auto fi = c.fnInst.find(c.curFn);
        if (fi != c.fnInst.end() && c.paramLive.count(fnVarKey(c.curFn, name))) return fi->second;
        return noInstance();
      }
      auto it = c.st.live.find(fnVarKey("", name));
      return it == c.st.live.end() ? noInstance() : it->second;
    }
    case nkIndex: {
      if (!isLiveFamilyRead(c, e)) return noInstance();
      const Key& s = c.instOf(c.ctxRef(e->idxArr()));
      // An element of a family array is a link to another node and may be zero. Its value counts
      // as a live key only while a test at this same variable subscript still stands.
      const Node* sub = e->idxIndices()[0].get();
      if (sub->kind() == nkVar && c.st.guards.count(guardKey(s, c.ctxRef(sub->varName()))))
        return s;
      return noInstance();
    }
    case nkCall:
      // The builder's result is the key it has just filled, in the instance whose arrays the call
      // passes.
      if (!e->callIsBuiltin() && e->callName() == c.fam.builder) return builderCallInstance(c, e);
      return noInstance();
    default:
      return noInstance();
  }
}

GuardFact elementTestOf(const PoolCtx& c, const Node* e, bool positive) {
  GuardFact g;
  g.positive = positive;
  if (!e || e->kind() != nkIndex || e->idxIndices().size() != 1) return g;
  Key a = c.ctxRef(e->idxArr());
  const Node* sub = e->idxIndices()[0].get();
  // A guard must end when its subscript changes, and killVar can arrange that only for a plain
  // variable, so a test such as L[n + 1] gives none.
  if (!c.isMember(a) || !sub || sub->kind() != nkVar) return g;
  g.hasGuard = true;
  g.inst = c.instOf(a);
  g.keyVar = c.ctxRef(sub->varName());
  return g;
}

bool isZeroNumber(const Node* n) { return n && n->kind() == nkNumber && n->numVal() == 0; }

GuardFact guardOfCondition(const PoolCtx& c, const Node* cond) {
  if (!cond) return {};
  switch (cond->kind()) {
    case nkIndex:
      return elementTestOf(c, cond, true);
    case nkUnary:
      if (cond->unOp() == uoNot) return elementTestOf(c, cond->unOperand().get(), false);
      return {};
    case nkBinary: {
      // The zero may stand on either side. For 0 != L[n], side becomes L[n] and the guard is
      // positive; for L[n] == 0 it is negative, so the element is known nonzero in the else
      // branch. Other comparisons, and combinations such as L[n] && x, yield no guard.
      if (cond->binOp() != boEq && cond->binOp() != boNe) return {};
      const Node* side = nullptr;
      if (isZeroNumber(cond->binR().get()))
        side = cond->binL().get();
      else if (isZeroNumber(cond->binL().get()))
        side = cond->binR().get();
      if (!side) return {};
      return elementTestOf(c, side, cond->binOp() == boNe);
    }
    default:
      return {};
  }
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

template <class P>
void eraseGuardsIf(LiveState& st, P&& pred) {
  for (auto it = st.guards.begin(); it != st.guards.end();)
    it = pred(*it) ? st.guards.erase(it) : std::next(it);
}

void killVar(PoolCtx& c, const Key& r) {
  c.st.live.erase(r);
  // The leading \x01 makes the match cover the whole variable part. Without it the key of a global
  // n, which is a separator and the name, would also match the end of the key of a parameter n of
  // some function.
  std::string suffix = "\x01" + r;
  eraseGuardsIf(c.st, [&](const std::string& g) { return endsWith(g, suffix); });
}

void dropInstanceGuards(PoolCtx& c, const Key& inst) {
  // An unknown instance could be any of them, so no guard may be kept.
  if (inst == noInstance()) {
    c.st.guards.clear();
    return;
  }
  std::string prefix = inst + "\x01";
  eraseGuardsIf(c.st, [&](const std::string& g) { return startsWith(g, prefix); });
}

void dropLiveOfInstance(PoolCtx& c, const Key& inst) {
  for (auto it = c.st.live.begin(); it != c.st.live.end();)
    it = it->second == inst ? c.st.live.erase(it) : std::next(it);
}

// Keeps what holds on both incoming paths. If one path leaves n live in instance A and the other
// in instance B, n is dropped rather than given to either.
LiveState meetLiveStates(const LiveState& a, const LiveState& b) {
  LiveState m;
  for (const auto& [v, i] : a.live) {
    auto it = b.live.find(v);
    if (it != b.live.end() && it->second == i) m.live.emplace(v, i);
  }
  for (const std::string& g : a.guards)
    if (b.guards.count(g)) m.guards.insert(g);
  return m;
}

// Tells walkIf that control does not reach the end of s, so the state there can be discarded.
// Loops answer false, and so does an if without else, since its condition may fail.
bool alwaysLeaves(const Node* s) {
  if (!s) return false;
  if (isJumpStmt(s)) return true;
  switch (s->kind()) {
    case nkBlock:
      for (const NodeRef& c : s->blkStmts())
        if (alwaysLeaves(c.get())) return true;
      return false;
    case nkIf:
      return s->ifElse() && alwaysLeaves(s->ifThen().get()) && alwaysLeaves(s->ifElse().get());
    default:
      return false;
  }
}

// Adds the evidence of one call to the per-parameter records, before applyCallEffects changes the
// state. The callee must be defined, as its node is used without a check; walkExpr makes sure of
// that.
void recordCallSite(PoolCtx& c, const Node* call) {
  const Node* callee = defOf(c.facts, call->callName());
  const StrList& ps = callee->fnParams();
  const std::string& cn = callee->fnName();
  if (hasNamedArgs(call)) {
    // Named arguments are not matched to parameters here, so each position of the callee is marked
    // bad and not present.
    for (size_t d = 0; d < ps.size(); ++d) {
      std::string k = paramKey(cn, d);
      c.seenPos.insert(k);
      c.badPos.insert(k);
      c.argIsElemFlow[k] = true;
      c.argPresent[k] = false;
    }
    return;
  }
  Key ci = builderCallInstance(c, call);
  const NodeList& args = call->callArgs();
  for (size_t d = 0; d < ps.size(); ++d) {
    if (c.isMember(fnVarKey(cn, ps[d]))) continue;
    std::string k = paramKey(cn, d);
    c.seenPos.insert(k);
    // A missing argument leaves the parameter unset in the callee, and an unset value is no key.
    if (args.size() < d + 1) {
      c.badPos.insert(k);
      c.argPresent[k] = false;
      continue;
    }
    const Node* x = args[d].get();
    // The first test matters because keyInstanceOf also answers noInstance for an unknown value;
    // without it two unknowns would compare equal and pass as proof.
    if (ci == noInstance() || keyInstanceOf(c, x) != ci) c.badPos.insert(k);
    if (x && (x->kind() == nkTernary || x->kind() == nkIndex)) {
      c.argIsElemFlow[k] = true;
      // try_emplace cannot turn a stored false into true, while the else branch overwrites. Calls
      // f(L[n]) with n live, f(L[i]) with i unknown and f(L[n]) again take the entry through true,
      // false, false. A ternary argument takes the else branch and so blocks the proof.
      if (x->kind() == nkIndex && isLiveFamilyRead(c, x))
        c.argPresent.try_emplace(k, true);
      else
        c.argPresent[k] = false;
    }
  }
}

// A global that some function body assigns (a call may change it).
bool isFnAssignedGlobal(const PoolCtx& c, const Key& var) {
  // The key of a global has an empty function part and so begins with the separator; substr(1) is
  // the bare name that the set holds.
  return !var.empty() && var[0] == kVarKeySep &&
         c.facts.globalsAssignedInFunctions.count(var.substr(1)) != 0;
}

// Forgets what a called function may overwrite: globals that function
// bodies assign, and the variables it takes by reference. Only the few live
// keys and guards are scanned, never the program's globals.
void killCallWrites(PoolCtx& c, const Node* call) {
  if (!c.facts.globalsAssignedInFunctions.empty()) {
    for (auto it = c.st.live.begin(); it != c.st.live.end();)
      it = isFnAssignedGlobal(c, it->first) ? c.st.live.erase(it) : std::next(it);
    eraseGuardsIf(c.st, [&](const std::string& g) {
      size_t sep = g.find('\x01');
      return sep != std::string::npos && isFnAssignedGlobal(c, g.substr(sep + 1));
    });
  }
  forEachByRefArg(call, defOf(c.facts, call->callName()),
                  [&](const Node* a) { killVar(c, c.ctxRef(a->varName())); });
}

void applyCallEffects(PoolCtx& c, const Node* call) {
  Key i = builderCallInstance(c, call);
  const std::string& name = call->callName();
  // Deleting takes keys away, so a deleter costs its instance both live keys and guards. A writer
  // may change a link but leaves the keys in place, so only guards go. A function in both sets
  // gets the stronger treatment because deleters are asked first.
  if (c.deleters.count(name)) {
    if (i == noInstance()) {
      c.st.live.clear();
      c.st.guards.clear();
    } else {
      dropLiveOfInstance(c, i);
      dropInstanceGuards(c, i);
    }
  } else if (c.writers.count(name)) {
    dropInstanceGuards(c, i);
  }
  // Done for each call, since a function that leaves the family alone may still assign a global or
  // a by-reference argument that holds a key.
  killCallWrites(c, call);
}

// Stores met inside an expression define no live key, but the variable they
// store into no longer holds the key it held.
void killExprStore(PoolCtx& c, const Node* n) {
  auto killTarget = [&](const Node* t) {
    if (t && t->kind() == nkVar) killVar(c, c.ctxRef(t->varName()));
  };
  switch (n->kind()) {
    case nkAssign:
      killTarget(n->asgnTarget().get());
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      killTarget(n->incrTarget().get());
      break;
    case nkGetline:
      killTarget(n->glTarget().get());
      break;
    case nkGetval:
      killTarget(n->gvTarget().get());
      break;
    case nkCall:
      if (n->callIsBuiltin()) forEachBuiltinStore(n, killTarget);
      break;
    default:
      break;
  }
}

// Iterative: a long concatenation is one deep expression.
void walkExpr(PoolCtx& c, const Node* root) {
  if (!root) return;
  // The flag marks the second visit of a user call, which lies on the stack beneath its arguments.
  // For f(g(n), n) the order is g(n), n, then f, so the site is recorded and its effects applied
  // only after the arguments have had theirs.
  std::vector<std::pair<const Node*, bool>> work{{root, false}};
  while (!work.empty()) {
    auto [e, after] = work.back();
    work.pop_back();
    if (after) {
      recordCallSite(c, e);
      applyCallEffects(c, e);
      continue;
    }
    if (isUserCall(e) && c.facts.defs.contains(e->callName())) {
      work.emplace_back(e, true);
      const NodeList& args = e->callArgs();
      for (size_t i = args.size(); i-- > 0;)
        if (args[i]) work.emplace_back(args[i].get(), false);
      continue;
    }
    if (e->kind() == nkIndex)
      for (const NodeRef& x : e->idxIndices())
        if (keyInstanceOf(c, x.get()) != noInstance()) c.liveSubscriptReads.insert(x.get());
    // Runs before the children are visited, so in y + (n = g(n)) the call already sees n as
    // unknown. This only loses facts.
    killExprStore(c, e);
    size_t mark = work.size();
    forEachChild(e, [&](const Node* ch) {
      if (ch) work.emplace_back(ch, false);
    });
    std::reverse(work.begin() + std::ptrdiff_t(mark), work.end());
  }
}

void walkStmt(PoolCtx& c, const Node* s);

// What a loop may overwrite, collected from its whole subtree before it is walked. killAll is set
// when a deleting call cannot be tied to a single instance.
struct LoopKills {
  std::unordered_set<Key> vars;
  std::unordered_set<Key> insts;
  bool killAll = false;
  bool fnGlobals = false;  // a user call: the globals functions assign
};

// Ignores order and branches, because a store late in the body comes before the start of the next
// round. Starting at the loop node itself is what brings in the variable of a for-in loop, which
// walkStmt does not kill separately.
LoopKills collectLoopKills(const PoolCtx& c, const Node* loop) {
  LoopKills k;
  bool userCall = false;
  auto addVar = [&](const Node* t) {
    if (t && t->kind() == nkVar) k.vars.insert(c.ctxRef(t->varName()));
  };
  walkPreOrder(loop, [&](const Node* n) {
    switch (n->kind()) {
      case nkForIn:
        k.vars.insert(c.ctxRef(n->fiVar()));
        break;
      case nkDelete:
        if (n->delIndices().empty()) {
          Key a = c.ctxRef(n->delArr());
          if (c.isMember(a)) k.insts.insert(c.instOf(a));
        }
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        addVar(n->incrTarget().get());
        break;
      case nkAssign:
        addVar(n->asgnTarget().get());
        break;
      case nkGetline:
        addVar(n->glTarget().get());
        break;
      case nkGetval:
        addVar(n->gvTarget().get());
        break;
      case nkCall:
        if (n->callIsBuiltin()) {
          forEachBuiltinStore(n, addVar);
        } else if (c.facts.defs.contains(n->callName())) {
          userCall = true;
          if (c.deleters.count(n->callName())) {
            Key i = builderCallInstance(c, n);
            if (i == noInstance())
              k.killAll = true;
            else
              k.insts.insert(i);
          }
          forEachByRefArg(n, defOf(c.facts, n->callName()), addVar);
        }
        break;
      default:
        break;
    }
    return true;
  });
  k.fnGlobals = userCall && !c.facts.globalsAssignedInFunctions.empty();
  return k;
}

void applyLoopKills(PoolCtx& c, const LoopKills& k) {
  if (k.killAll) {
    c.st.live.clear();
    c.st.guards.clear();
    return;
  }
  auto varKilled = [&](const Key& v) {
    return k.vars.count(v) != 0 || (k.fnGlobals && isFnAssignedGlobal(c, v));
  };
  for (auto it = c.st.live.begin(); it != c.st.live.end();)
    it = (varKilled(it->first) || k.insts.count(it->second)) ? c.st.live.erase(it) : std::next(it);
  if (k.vars.empty() && k.insts.empty() && !k.fnGlobals) return;
  eraseGuardsIf(c.st, [&](const std::string& g) {
    size_t sep = g.find('\x01');
    if (sep == std::string::npos) return false;
    return k.insts.count(g.substr(0, sep)) != 0 || varKilled(g.substr(sep + 1));
  });
}

void walkLoop(PoolCtx& c, const Node* loop, std::initializer_list<const Node*> parts) {
  // The kills come before entry is saved, so the meet at the end cannot bring a killed key back.
  // The meet itself allows for a body that runs zero times.
  applyLoopKills(c, collectLoopKills(c, loop));
  LiveState entry = c.st;
  for (const Node* p : parts) walkStmt(c, p);
  c.st = meetLiveStates(entry, c.st);
}

void walkIf(PoolCtx& c, const Node* s) {
  // The condition runs first, so a call in it has its effects before the guard is derived. The
  // guard then goes into one branch only.
  walkExpr(c, s->ifCond().get());
  GuardFact g = guardOfCondition(c, s->ifCond().get());
  std::string k = g.hasGuard ? guardKey(g.inst, g.keyVar) : std::string();
  LiveState s0 = c.st;
  if (g.hasGuard && g.positive) c.st.guards.insert(k);
  walkStmt(c, s->ifThen().get());
  LiveState s1 = std::move(c.st);
  bool thenLeaves = alwaysLeaves(s->ifThen().get());
  c.st = s0;
  if (g.hasGuard && !g.positive) c.st.guards.insert(k);
  if (s->ifElse()) walkStmt(c, s->ifElse().get());
  bool elseLeaves = s->ifElse() && alwaysLeaves(s->ifElse().get());
  // A branch that leaves contributes nothing to what follows. In "if (!L[n]) return; f(L[n])" the
  // else state stands and carries the guard of the negative test, so the call sees L[n] as a live
  // key if n is one. When both branches leave, the state from before them is put back.
  if (thenLeaves && elseLeaves)
    c.st = std::move(s0);
  else if (thenLeaves)
    ;  // the else state stands
  else if (elseLeaves)
    c.st = std::move(s1);
  else
    c.st = meetLiveStates(s1, c.st);
}

void walkStmt(PoolCtx& c, const Node* s) {
  if (!s) return;
  switch (s->kind()) {
    case nkBlock:
      for (const NodeRef& x : s->blkStmts()) walkStmt(c, x.get());
      return;
    case nkExprStmt:
      // Goes through walkStmt rather than walkExpr: an assignment at statement level can make its
      // target live, while one inside a larger expression only kills it.
      walkStmt(c, s->esExpr().get());
      return;
    case nkIf:
      walkIf(c, s);
      return;
    case nkWhile:
      walkLoop(c, s, {s->whCond().get(), s->whBody().get()});
      return;
    case nkDoWhile:
      walkLoop(c, s, {s->dwBody().get(), s->dwCond().get()});
      return;
    case nkForC:
      walkLoop(c, s, {s->fcInit().get(), s->fcCond().get(), s->fcPost().get(), s->fcBody().get()});
      return;
    case nkForIn:
      walkLoop(c, s, {s->fiBody().get()});
      return;
    case nkDelete: {
      for (const NodeRef& x : s->delIndices()) walkExpr(c, x.get());
      if (!s->delIndices().empty()) return;
      Key a = c.ctxRef(s->delArr());
      if (!c.isMember(a)) return;
      Key inst = c.instOf(a);
      // Emptying one array takes its element away at each key, so no key counts as live in the
      // instance any longer, even though the partner arrays are untouched.
      dropLiveOfInstance(c, inst);
      dropInstanceGuards(c, inst);
      return;
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = s->incrTarget().get();
      walkExpr(c, t);
      if (t && t->kind() == nkVar) {
        killVar(c, c.ctxRef(t->varName()));
      } else if (t && t->kind() == nkIndex) {
        Key a = c.ctxRef(t->idxArr());
        // The element's value may change, which ends earlier tests, but its key stays present, so
        // live keys are kept.
        if (c.isMember(a)) dropInstanceGuards(c, c.instOf(a));
      }
      return;
    }
    case nkAssign: {
      walkExpr(c, s->asgnValue().get());
      const Node* t = s->asgnTarget().get();
      if (!t) return;
      if (t->kind() == nkIndex) {
        for (const NodeRef& x : t->idxIndices()) walkExpr(c, x.get());
        Key a = c.ctxRef(t->idxArr());
        // Guards go for the whole instance and not just for this subscript: two variables may hold
        // the same key, so a store through m can change what was tested through n.
        if (c.isMember(a)) dropInstanceGuards(c, c.instOf(a));
        return;
      }
      if (t->kind() != nkVar) {
        walkExpr(c, t);
        return;
      }
      Key r = c.ctxRef(t->varName());
      Key inst = s->asgnOp() != aoAssign ? noInstance() : keyInstanceOf(c, s->asgnValue().get());
      killVar(c, r);
      if (inst != noInstance()) c.st.live[r] = std::move(inst);
      return;
    }
    case nkGetline: {
      walkExpr(c, s->glSource().get());
      const Node* t = s->glTarget().get();
      if (t && t->kind() == nkVar)
        killVar(c, c.ctxRef(t->varName()));
      else
        walkExpr(c, t);
      return;
    }
    default:
      walkExpr(c, s);
      return;
  }
}

void livenessPass(PoolCtx& c, Node* program) {
  // The evidence belongs to one state of paramLive, so it is gathered anew on each pass. paramLive
  // itself is left for proveFamily to narrow.
  c.badPos.clear();
  c.seenPos.clear();
  c.argIsElemFlow.clear();
  c.argPresent.clear();
  c.liveSubscriptReads.clear();
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    // No state passes from one item to the next, since other code may run between them.
    c.st = LiveState{};
    if (item->kind() == nkFunctionDef) {
      c.curFn = item->fnName();
      c.curParams = &item->fnParams();
      walkStmt(c, item->fnBody().get());
    } else if (item->kind() == nkRule) {
      c.curFn.clear();
      c.curParams = &emptyParams();
      walkExpr(c, item->rulePattern().get());
      walkStmt(c, item->ruleAction().get());
    }
  }
}

// ---- The verdict ------------------------------------------------------------

bool functionInstances(const Family& fam, const NodePoolFacts& facts,
                       std::unordered_map<std::string, Key>& table) {
  // A function that takes any family array must take each position exactly once, all from one
  // instance, so that a single table entry describes it. For a family of two arrays, a function
  // taking only the first has one position instead of two, and the whole family is refused.
  const size_t npos = fam.posArrays.size();
  for (const auto& [f, def] : facts.defs) {
    std::unordered_map<int64_t, Key> positions;
    for (const std::string& p : def->fnParams()) {
      Key r = fnVarKey(f, p);
      auto it = fam.posOf.find(r);
      if (it == fam.posOf.end()) continue;
      if (!positions.emplace(it->second, r).second) return false;
    }
    if (positions.empty()) continue;
    if (positions.size() != npos || !positions.count(0)) return false;
    auto inst = fam.instOf.find(positions[0]);
    if (inst == fam.instOf.end()) return false;
    for (const auto& [pos, r] : positions) {
      auto other = fam.instOf.find(r);
      if (other == fam.instOf.end() || other->second != inst->second) return false;
    }
    table[f] = inst->second;
  }
  return true;
}

// The variable is handed to a by-reference parameter of a call in the tree
// (positionally, or by any name when the call names its arguments): the
// callee may store into it.
bool passedByReference(const Node* tree, const std::string& name, const NodePoolFacts& facts) {
  bool found = false;
  walkPreOrder(tree, [&](const Node* n) {
    if (found) return false;
    const Node* callee = isUserCall(n) ? defOf(facts, n->callName()) : nullptr;
    if (callee)
      forEachByRefArg(n, callee, [&](const Node* a) { found = found || a->varName() == name; });
    return !found;
  });
  return found;
}

std::unordered_set<Key> initialCandidates(const Family& fam, const NodePoolFacts& facts,
                                          const AnalysisResult& analysis) {
  // A candidate is a scalar parameter of a function that takes the whole family, and its value
  // must stay what the caller passed. The set starts as large as these rules allow; proveFamily
  // only removes from it.
  std::unordered_set<Key> out;
  for (const auto& [f, def] : facts.defs) {
    size_t taken = 0;
    for (const std::string& p : def->fnParams())
      if (fam.posOf.count(fnVarKey(f, p))) ++taken;
    if (taken != fam.posArrays.size()) continue;
    const StrList& ps = def->fnParams();
    const auto& modes = def->fnParamModes();
    for (size_t i = 0; i < ps.size(); ++i) {
      const std::string& p = ps[i];
      Key r = fnVarKey(f, p);
      if (fam.posOf.count(r) || kindOf(analysis, r) == vkArray) continue;
      // A by-reference parameter, or one handed on by reference, may change
      // under the function without an assignment in its body.
      if (i < modes.size() && isByRefMode(modes[i])) continue;
      if (passedByReference(def->fnBody().get(), p, facts)) continue;
      // paramLive speaks of the parameter throughout the body, not at one point, so a single
      // assignment rules it out.
      if (countAssignments(def->fnBody().get(), p) == 0) out.insert(r);
    }
  }
  return out;
}

size_t firstParamIndex(const StrList& params, const std::string& p) {
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] == p) return i;
  return params.size();
}

void proveFamily(Node* program, const Family& fam, const NodePoolFacts& facts,
                 const AnalysisResult& analysis, NodePoolResult& result) {
  Mutators mut = familyWritersAndDeleters(fam, facts);
  if (mut.deleters.count(fam.builder)) {
    nodepoolDebug(fam.builder + ": the builder itself deletes family arrays");
    return;
  }
  std::unordered_map<std::string, Key> fnInst;
  if (!functionInstances(fam, facts, fnInst)) {
    nodepoolDebug(fam.builder + ": a function's family array params are not one instance");
    return;
  }
  PoolCtx c(fam, facts, analysis);
  c.writers = std::move(mut.writers);
  c.deleters = std::move(mut.deleters);
  c.paramLive = initialCandidates(fam, facts, analysis);
  c.fnInst = std::move(fnInst);
  if (c.paramLive.empty()) {
    nodepoolDebug(fam.builder + ": no candidate scalar parameters");
    return;
  }
  // A greatest fixpoint: each pass assumes the parameters in paramLive are live and checks the
  // calls under that assumption. A recursive call can thus support its own parameter as long as
  // the outside calls pass live keys too. Dropping one parameter may spoil calls made by its
  // function, hence another pass; the set only shrinks, so the loop ends.
  for (;;) {
    livenessPass(c, program);
    // Collected first, since erasing from paramLive while iterating over it would break the
    // iteration.
    std::vector<Key> drop;
    for (const Key& r : c.paramLive) {
      const Node* def = defOf(facts, keyFn(r));
      if (!def) {
        drop.push_back(r);
        continue;
      }
      size_t j = firstParamIndex(def->fnParams(), keyName(r));
      if (j == def->fnParams().size()) {
        drop.push_back(r);
        continue;
      }
      std::string k = paramKey(def->fnName(), j);
      // A parameter with no recorded call is dropped as well, since no caller vouches for it.
      if (!c.seenPos.count(k) || c.badPos.count(k)) drop.push_back(r);
    }
    size_t removed = 0;
    for (const Key& r : drop) removed += c.paramLive.erase(r);
    if (removed == 0) break;
  }
  livenessPass(c, program);
  // Taken only after the assumptions have settled; reads noted in earlier passes may rest on a
  // parameter dropped since.
  result.provenReads.insert(c.liveSubscriptReads.begin(), c.liveSubscriptReads.end());
  for (const auto& [f, def] : facts.defs) {
    const StrList& ps = def->fnParams();
    for (size_t j = 0; j < ps.size(); ++j) {
      Key r = fnVarKey(f, ps[j]);
      if (fam.posOf.count(r) || kindOf(analysis, r) == vkArray) continue;
      std::string k = paramKey(f, j);
      auto flow = c.argIsElemFlow.find(k);
      // Only parameters that receive an element read or a ternary matter here. One that is passed
      // plain variables alone may survive in paramLive, yet it is not entered in proven.
      if (!c.seenPos.count(k) || flow == c.argIsElemFlow.end() || !flow->second) continue;
      auto present = c.argPresent.find(k);
      std::string who = f + "." + ps[j];
      // Two verdicts are needed: argPresent says that the elements read as arguments exist, badPos
      // that some value passed is not a live key of the call's instance.
      if (present == c.argPresent.end() || !present->second) {
        nodepoolDebug(who + ": element-flow argument not proven present");
      } else if (c.badPos.count(k)) {
        nodepoolDebug(who + ": some call site does not pass a live key");
      } else {
        nodepoolDebug(who + ": PROVEN never-absent - unboxing permitted");
        result.proven.insert(r);
      }
    }
  }
}

}  // namespace

void analyzeNodePools(Node* program, AnalysisResult& analysis, NodePoolResult& result) {
  // Cleared ahead of the early returns, so a refused or disabled run leaves an empty result and
  // not nodes of an earlier tree.
  result.proven.clear();
  result.provenReads.clear();
  if (nodepoolOff()) {
    nodepoolDebug("disabled by OMBRIX_NODEPOOL_OFF");
    return;
  }
  if (!program || program->kind() != nkProgram) return;
  // Without functions nothing can be proven; only the debug lines differ.
  if (!nodepoolDebugOn()) {
    bool anyFunction = false;
    for (const NodeRef& item : program->items())
      if (item && item->kind() == nkFunctionDef) anyFunction = true;
    if (!anyFunction) return;
  }
  // The facts walk also looks for what the analysis does not model; no
  // fact reaches anything before that verdict.
  NodePoolFacts facts = gatherNodePoolFacts(program, analysis);
  if (facts.unmodelled) {
    nodepoolDebug("program contains a construct this module does not model - analysing nothing");
    return;
  }
  if (facts.calls.empty()) return;
  std::vector<Family> families = discoverFamilies(program, facts, analysis);
  nodepoolDebug("families found: " + std::to_string(families.size()));
  // Families are judged one by one and add to the same result, so a family that fails leaves the
  // findings of the others in place.
  for (Family& fam : families) {
    if (checkInstanceConsistency(fam, facts))
      proveFamily(program, fam, facts, analysis, result);
    else
      nodepoolDebug(fam.builder + ": instance (partner) consistency failed");
  }
}

}  // namespace ombrix
