// The bounds walker: one pass over every rule and function carrying what is
// known about integer variables (a BoundsEnv), updated at assignments and
// increments, met at joins, narrowed by loop conditions; it certifies each
// one-index subscript from the facts where it stands, and records loop caps,
// two-pointer scans and the arrays each such loop may resize.
//
// A fact ends at every possible write of its variable, also the ones no
// assignment node shows: getline, getval and sub targets, for-in variables,
// select binds, declarations, writes nested in expressions or conditions,
// inout arguments, and user calls, closure invocations, hatches and
// overloaded operators, which may write any global (or an inout parameter,
// which may alias one). Lambda bodies run later, so they are walked apart
// with no facts. Expression scans use explicit stacks.
#include "frontend/arrays/bounds_walk.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include "frontend/arrays/bounds_env.hpp"
#include "frontend/arrays/byte_arrays.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// Variables the runtime changes behind the program's back.
bool isSpecialName(std::string_view n) {
  static const std::unordered_set<std::string_view> kSpecial = {
      "NR", "NF",     "FNR",     "RSTART", "RLENGTH",  "ARGC",    "FS",   "OFS",   "ORS",
      "RS", "SUBSEP", "CONVFMT", "OFMT",   "FILENAME", "ENVIRON", "ARGV", "ERRNO", "RT"};
  return kSpecial.count(n) != 0;
}

// Built-ins that write none of their arguments and run no user code.
bool isReadOnlyBuiltin(const std::string& n) {
  static const std::unordered_set<std::string> kPure = {
      "length",  "substr", "index", "int",  "sqrt",   "sin",     "cos",
      "exp",     "log",    "atan2", "rand", "srand",  "sprintf", "tolower",
      "toupper", "and",    "or",    "xor",  "lshift", "rshift",  "compl"};
  return kPure.count(n) != 0;
}

// Built-ins that may write their variable arguments but run no user code.
bool isArgWritingBuiltin(const std::string& n) {
  static const std::unordered_set<std::string> kWrites = {
      "sub", "gsub", "gensub", "split", "match", "close", "fflush", "system", "asort", "asorti"};
  return kWrites.count(n) != 0;
}

bool isPlainVar(const Node* n) {
  return n && n->kind() == nkVar && !n->varIsBuiltinScalar() && n->varName() != "NF";
}

std::string_view nameOfKey(const std::string& key) {
  size_t p = key.find(kVarKeySep);
  return p == std::string::npos ? std::string_view(key) : std::string_view(key).substr(p + 1);
}

bool isGlobalKey(const std::string& key) { return !key.empty() && key[0] == kVarKeySep; }

// One possible write found by a scan.
enum WriteKind : uint8_t {
  wkIncr,    // ++ of the name
  wkDecr,    // -- of the name
  wkAssign,  // an assignment node to the name (node given)
  wkOther,   // any other write of the name
  wkCalls,   // code that may write any reachable variable
  wkCallee,  // a call of the named user function
  wkResize,  // the named array may change length
};

struct WriteSet {
  std::unordered_set<std::string> names;        // source names
  std::unordered_set<std::string> calleeNames;  // globals written by callees
  std::unordered_set<std::string> resized;
  bool calls = false;    // may write any reachable variable
  bool aliases = false;  // a callee writes some global, which an inout parameter may alias
  bool anyCall = false;  // code that may reach any array
};

// The keys a write set reaches in one scope.
struct Kills {
  std::unordered_set<std::string> keys;
  std::unordered_set<std::string> calleeKeys;
  bool calls = false;
  bool aliases = false;
};

// The globals a user function may write, itself or through its callees;
// `any` when it may write every one (closure invocations, hatches, unknown
// callees).
struct CallSummary {
  bool any = false;
  std::unordered_set<std::string> globals;
};

struct Walker {
  Ref<BoundsFacts> facts;
  bool trackGlobals = true;
  bool overloads = false;  // the program defines operator overloads
  std::unordered_map<std::string, const Node*> fnDefs;
  // Keys of the walked function's inout and alias parameters: they may
  // alias a global, so calls reach them too.
  std::unordered_set<std::string> aliasParams;
  std::unordered_map<std::string, CallSummary> summaries;  // by function name

  // ---- Writes ------------------------------------------------------------

  // Every write under root, lambda bodies aside (a closure works on copies
  // of what it captures; invoking it counts as a call).
  template <class F>
  void scanWrites(const Node* root, F&& emit) const {
    std::vector<const Node*> work{root};
    auto varArgs = [&emit](const NodeList& args) {
      for (const NodeRef& a : args) {
        if (!a) continue;
        if (a->kind() == nkVar) {
          emit(wkOther, a->varName(), a.get());
          emit(wkResize, a->varName(), a.get());
        } else if (a->kind() == nkIndex) {
          emit(wkResize, a->idxArr(), a.get());
        }
      }
    };
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      switch (n->kind()) {
        case nkLambda:
          for (const NodeRef& d : n->lamDefaults()) work.push_back(d.get());
          continue;
        case nkForIn:
          emit(wkOther, n->fiVar(), n);
          break;
        case nkPreIncr:
        case nkPostIncr:
        case nkPreDecr:
        case nkPostDecr: {
          const Node* t = n->incrTarget().get();
          if (t && t->kind() == nkVar)
            emit(n->kind() == nkPreIncr || n->kind() == nkPostIncr ? wkIncr : wkDecr, t->varName(),
                 n);
          break;
        }
        case nkAssign: {
          const Node* t = n->asgnTarget().get();
          if (t && t->kind() == nkVar) {
            emit(wkAssign, t->varName(), n);
            emit(wkResize, t->varName(), n);
          } else if (t && t->kind() != nkIndex) {
            // A field or slice store writes into the variable at its root.
            while (t && (t->kind() == nkFieldAccess || t->kind() == nkSlice))
              t = t->kind() == nkFieldAccess ? t->faTarget().get() : t->sliceTarget().get();
            if (t && t->kind() == nkVar) emit(wkOther, t->varName(), n);
          }
          break;
        }
        case nkGetline:
        case nkGetval: {
          const Node* t = n->kind() == nkGetline ? n->glTarget().get() : n->gvTarget().get();
          if (t && t->kind() == nkVar) emit(wkOther, t->varName(), n);
          if (t && t->kind() == nkIndex) emit(wkResize, t->idxArr(), n);
          break;
        }
        case nkLet:
        case nkLocal:
        case nkStatic:
          emit(wkOther, n->declName(), n);
          break;
        case nkSelect:
          for (const SelectGuard& g : n->selGuards())
            if (!g.sgBind.empty()) emit(wkOther, g.sgBind, n);
          break;
        case nkDelete:
          emit(wkResize, n->delArr(), n);
          break;
        case nkCall:
          if (n->callIsBuiltin()) {
            if (isReadOnlyBuiltin(n->callName())) break;
            varArgs(n->callArgs());
            if (!isArgWritingBuiltin(n->callName())) emit(wkCalls, std::string(), n);
            break;
          }
          userCallWrites(n, emit);
          if (fnDefs.count(n->callName()))
            emit(wkCallee, n->callName(), n);
          else
            emit(wkCalls, std::string(), n);
          break;
        case nkInvoke:
        case nkHatch:
          varArgs(n->kind() == nkInvoke ? n->invArgs() : n->hatchArgs());
          emit(wkCalls, std::string(), n);
          break;
        case nkBinary:
        case nkUnary:
          if (overloads) emit(wkCalls, std::string(), n);
          break;
        default:
          break;
      }
      forEachChild(n, [&work](const Node* c) { work.push_back(c); });
    }
  }

  // A user call writes the variables it passes to inout or alias
  // parameters (all of them when the callee or the binding is unknown).
  template <class F>
  void userCallWrites(const Node* n, F& emit) const {
    auto it = fnDefs.find(n->callName());
    const NodeList& args = n->callArgs();
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      if (!a) continue;
      if (a->kind() == nkIndex) emit(wkResize, a->idxArr(), a);
      if (a->kind() != nkVar) continue;
      emit(wkResize, a->varName(), a);
      bool byValue = it != fnDefs.end() && n->callArgNames().empty() &&
                     i < it->second->fnParams().size() && paramByValue(it->second, i);
      if (!byValue) emit(wkOther, a->varName(), a);
    }
  }

  void addWrites(const Node* root, WriteSet& ws) const {
    scanWrites(root, [this, &ws](WriteKind k, const std::string& name, const Node*) {
      if (k == wkCalls) {
        ws.calls = ws.anyCall = true;
      } else if (k == wkCallee) {
        ws.anyCall = true;
        auto it = summaries.find(name);
        if (it == summaries.end() || it->second.any) {
          ws.calls = true;
        } else if (!it->second.globals.empty()) {
          ws.aliases = true;
          ws.calleeNames.insert(it->second.globals.begin(), it->second.globals.end());
        }
      } else if (k == wkResize)
        ws.resized.insert(name);
      else
        ws.names.insert(name);
    });
  }

  Kills resolve(const WriteSet& ws, const ScopeCtx& sc) const {
    Kills k;
    k.calls = ws.calls;
    k.aliases = ws.aliases;
    for (const std::string& n : ws.calleeNames) k.calleeKeys.insert(fnVarKey("", n));
    for (const std::string& n : ws.names) k.keys.insert(fnVarKey(resolveVarRef(sc, n)));
    return k;
  }

  Kills killsOf(const Node* root, const ScopeCtx& sc) const {
    WriteSet ws;
    addWrites(root, ws);
    return resolve(ws, sc);
  }

  // ---- Keys --------------------------------------------------------------

  // Whether a variable may carry facts at all.
  bool tracked(const std::string& key) const {
    if (isSpecialName(nameOfKey(key))) return false;
    return trackGlobals || !isGlobalKey(key);
  }

  // Whether code the walk does not see (a callee) may write the variable.
  bool reachable(const std::string& key) const {
    return isGlobalKey(key) || aliasParams.count(key) != 0;
  }

  bool written(const Kills& k, const std::string& key) const {
    return k.keys.count(key) != 0 || writtenByCallee(k, key);
  }

  bool writtenByCallee(const Kills& k, const std::string& key) const {
    return (k.calls && reachable(key)) || k.calleeKeys.count(key) != 0 ||
           (k.aliases && aliasParams.count(key) != 0);
  }

  bool formMentions(const LinForm& f, const Kills& k) const {
    for (const auto& [key, coef] : f.terms)
      if (written(k, key)) return true;
    return false;
  }

  // Drops the facts of every written key, and every upper form whose value
  // the write may change.
  void kill(BoundsEnv& env, const Kills& k) const {
    if (k.keys.empty() && k.calleeKeys.empty() && !k.calls && !k.aliases) return;
    for (auto it = env.begin(); it != env.end();) {
      if (written(k, it->first)) {
        it = env.erase(it);
        continue;
      }
      std::vector<LinForm>& ups = it->second.uppers;
      ups.erase(std::remove_if(ups.begin(), ups.end(),
                               [&](const LinForm& f) { return formMentions(f, k); }),
                ups.end());
      if (!it->second.hasLo && ups.empty())
        it = env.erase(it);
      else
        ++it;
    }
  }

  void killKey(BoundsEnv& env, const std::string& key) const {
    Kills k;
    k.keys.insert(key);
    kill(env, k);
  }

  // ---- Certificates ------------------------------------------------------

  void certify(const Node* root, const ScopeCtx& sc, const BoundsEnv& env) {
    std::vector<const Node*> work{root};
    std::vector<const Node*> lambdas;
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      if (n->kind() == nkLambda) {
        for (const NodeRef& d : n->lamDefaults()) work.push_back(d.get());
        lambdas.push_back(n);
        continue;
      }
      if (n->kind() == nkIndex && n->idxIndices().size() == 1)
        facts->certs[n] = certOf(n->idxIndices()[0].get(), sc, env);
      forEachChild(n, [&work](const Node* c) { work.push_back(c); });
    }
    // A lambda body runs when the closure is invoked, under no known facts.
    for (const Node* lam : lambdas) {
      BoundsEnv none;
      walk(none, lam->lamBody().get(), sc);
    }
  }

  // Any statement or expression the walk does not model: the facts of
  // what it never writes hold throughout it.
  void generic(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    kill(env, killsOf(n, sc));
    certify(n, sc, env);
  }

  // ---- Statements --------------------------------------------------------

  void walkAssign(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    const Node* t = n->asgnTarget().get();
    if (!t || t->kind() != nkVar) {
      generic(env, n, sc);
      return;
    }
    const Node* v = n->asgnValue().get();
    kill(env, killsOf(v, sc));
    certify(v, sc, env);
    if (!isPlainVar(t)) return;
    std::string k = fnVarKey(resolveVarRef(sc, t->varName()));
    VarBounds next;
    if (tracked(k)) {
      if (n->asgnOp() == aoAssign) {
        // From the facts before the write: i = i + 1 moves i's bounds up.
        next = boundsOf(v, sc, env);
      } else if (n->asgnOp() == aoAdd) {
        std::optional<int64_t> m = intLiteralValue(v);
        auto it = env.find(k);
        int64_t lo;
        if (m && *m >= 0 && it != env.end() && it->second.hasLo &&
            !__builtin_add_overflow(it->second.lo, *m, &lo)) {
          next.hasLo = true;
          next.lo = lo;
        }
      }
    }
    killKey(env, k);
    // A form in terms of the old value no longer bounds the new one.
    std::erase_if(next.uppers, [&k](const LinForm& f) { return f.terms.count(k) != 0; });
    if (next.hasLo || !next.uppers.empty()) env[k] = std::move(next);
  }

  void walkIncr(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    const Node* t = n->incrTarget().get();
    if (!isPlainVar(t)) {
      generic(env, n, sc);
      return;
    }
    std::string k = fnVarKey(resolveVarRef(sc, t->varName()));
    VarBounds next;
    auto it = env.find(k);
    if ((n->kind() == nkPreIncr || n->kind() == nkPostIncr) && tracked(k) && it != env.end() &&
        it->second.hasLo && it->second.lo < INT64_MAX) {
      next.hasLo = true;
      next.lo = it->second.lo + 1;
    }
    killKey(env, k);
    if (next.hasLo) env[k] = std::move(next);
  }

  void walkIf(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    generic(env, n->ifCond().get(), sc);
    BoundsEnv t = env;
    walk(t, n->ifThen().get(), sc);
    if (n->ifElse()) walk(env, n->ifElse().get(), sc);
    env = joinBoundsEnvs(t, env);
  }

  void walkBlock(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    ScopeCtx inner = sc;
    inner.lexical = newLexScope(0, sc.lexical);
    for (const NodeRef& s : n->blkStmts()) {
      walk(env, s.get(), inner);
      const Node* d = s.get();
      if (d && (d->kind() == nkLet || d->kind() == nkLocal || d->kind() == nkStatic) &&
          !d->declOriginalName().empty())
        inner.lexical->bindings.put(d->declOriginalName(), d->declName());
    }
  }

  // ---- Loops -------------------------------------------------------------

  struct Loop {
    const Node* node = nullptr;
    const Node* cond = nullptr;
    const Node* body = nullptr;
    const Node* step = nullptr;
    WriteSet ws;
    Kills kills;
  };

  Loop loopOf(const Node* node, const Node* cond, const Node* body, const Node* step,
              const ScopeCtx& sc) const {
    Loop l{node, cond, body, step, {}, {}};
    // Writes in the condition happen before every run of the body.
    addWrites(cond, l.ws);
    addWrites(body, l.ws);
    addWrites(step, l.ws);
    l.kills = resolve(l.ws, sc);
    return l;
  }

  // cond is v < F or v <= F with v a plain variable: v.
  static const Node* capCondVar(const Node* cond) {
    if (!cond || cond->kind() != nkBinary) return nullptr;
    if (cond->binOp() != boLt && cond->binOp() != boLe) return nullptr;
    const Node* l = cond->binL().get();
    return l && l->kind() == nkVar && !l->varName().empty() ? l : nullptr;
  }

  // The loop-invariant bound F of v < F (F + 1 for v <= F); none when F is
  // not linear, mentions a variable the loop may write or one that carries
  // no facts.
  OptLinForm capForm(const Loop& l, const ScopeCtx& sc) const {
    if (!capCondVar(l.cond)) return std::nullopt;
    OptLinForm f = linFormOf(l.cond->binR().get(), sc);
    if (!f) return std::nullopt;
    for (const auto& [key, coef] : f->terms)
      if (written(l.kills, key) || !tracked(key)) return std::nullopt;
    if (l.cond->binOp() == boLe) return shiftLinForm(*f, 1);
    return f;
  }

  // The counter only rises: ++, += a non-negative literal, or += a variable
  // known non-negative that the loop does not write.
  bool counterMonotone(const Loop& l, const std::string& counter,
                       const std::unordered_set<std::string>& nonNegSteps,
                       const ScopeCtx& sc) const {
    bool ok = true;
    auto check = [&](WriteKind k, const std::string& name, const Node* n) {
      if (!ok || k == wkCalls || k == wkCallee || k == wkResize || k == wkIncr || name != counter)
        return;
      if (k != wkAssign || n->asgnOp() != aoAdd) {
        ok = false;
        return;
      }
      const Node* v = n->asgnValue().get();
      if (std::optional<int64_t> m = intLiteralValue(v)) {
        ok = *m >= 0;
        return;
      }
      ok = v && v->kind() == nkVar && !v->varIsBuiltinScalar() &&
           nonNegSteps.count(fnVarKey(resolveVarRef(sc, v->varName()))) != 0 &&
           !declaresName(l.body, v->varName());
    };
    scanWrites(l.cond, check);
    scanWrites(l.body, check);
    scanWrites(l.step, check);
    return ok;
  }

  static bool declaresName(const Node* root, const std::string& name) {
    bool found = false;
    walkPreOrder(root, [&](const Node* n) {
      NodeKind k = n->kind();
      if ((k == nkLet || k == nkLocal || k == nkStatic) && n->declOriginalName() == name)
        found = true;
      return !found;
    });
    return found;
  }

  bool counterNonDecreasing(const Loop& l, const std::string& counter, const ScopeCtx& sc,
                            const BoundsEnv& env) const {
    if (counter.empty()) return false;
    std::string kc = fnVarKey(resolveVarRef(sc, counter));
    if (!tracked(kc) || isSpecialName(counter)) return false;
    // A callee may set the counter to anything.
    if (writtenByCallee(l.kills, kc)) return false;
    std::unordered_set<std::string> nonNegSteps;
    for (const auto& [key, b] : env)
      if (b.hasLo && b.lo >= 0 && !written(l.kills, key) && nameOfKey(key) != "NF")
        nonNegSteps.insert(key);
    return counterMonotone(l, counter, nonNegSteps, sc);
  }

  // What holds at the start of every run of the body.
  BoundsEnv loopBodyEnv(const Loop& l, const std::string& counter, const ScopeCtx& sc,
                        const BoundsEnv& env) const {
    bool mono = counterNonDecreasing(l, counter, sc, env);
    std::string kc = counter.empty() ? std::string() : fnVarKey(resolveVarRef(sc, counter));
    BoundsEnv r;
    for (const auto& [key, b] : env) {
      if (!written(l.kills, key)) {
        VarBounds kept = b;
        std::erase_if(kept.uppers, [&](const LinForm& f) { return formMentions(f, l.kills); });
        if (kept.hasLo || !kept.uppers.empty()) r.emplace(key, std::move(kept));
      } else if (mono && key == kc && b.hasLo) {
        // A counter that never decreases keeps its starting lower bound.
        VarBounds lo;
        lo.hasLo = true;
        lo.lo = b.lo;
        r.emplace(key, std::move(lo));
      }
    }
    if (const Node* v = capCondVar(l.cond); v && isPlainVar(v)) {
      std::string kv = fnVarKey(resolveVarRef(sc, v->varName()));
      if (tracked(kv))
        if (OptLinForm f = capForm(l, sc)) r[kv].uppers.push_back(std::move(*f));
    }
    return r;
  }

  void recordLoopCap(const Loop& l, const ScopeCtx& sc, const BoundsEnv& env) {
    const Node* v = capCondVar(l.cond);
    if (!v || !isPlainVar(v)) return;
    OptLinForm f = capForm(l, sc);
    if (f && counterNonDecreasing(l, v->varName(), sc, env)) {
      facts->loopCap[l.node] = std::move(*f);
      noteResizes(l, sc);
    }
  }

  void noteResizes(const Loop& l, const ScopeCtx& sc) {
    LoopResizes& r = facts->loopResizes[l.node];
    r.any = l.ws.anyCall;
    for (const std::string& n : l.ws.resized) r.arrays.insert(fnVarKey(resolveVarRef(sc, n)));
  }

  // Facts on entry with everything the loop writes removed: what holds at
  // every evaluation of the condition.
  void certifyCond(const Loop& l, const ScopeCtx& sc, const BoundsEnv& env) {
    if (!l.cond) return;
    BoundsEnv c = env;
    kill(c, l.kills);
    certify(l.cond, sc, c);
  }

  void walkWhile(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    Loop l = loopOf(n, n->whCond().get(), n->whBody().get(), nullptr, sc);
    certifyCond(l, sc, env);
    recordLoopCap(l, sc, env);
    if (!l.ws.anyCall) {
      std::optional<TwoPtrLoop> tp = twoPointerOf(l.cond, l.body);
      if (tp && tracked(fnVarKey(resolveVarRef(sc, tp->loVar))) &&
          tracked(fnVarKey(resolveVarRef(sc, tp->hiVar)))) {
        facts->twoPtr[n] = std::move(*tp);
        noteResizes(l, sc);
      }
    }
    const Node* cv = capCondVar(l.cond);
    BoundsEnv b = loopBodyEnv(l, cv ? cv->varName() : std::string(), sc, env);
    walk(b, l.body, sc);
    kill(env, l.kills);
  }

  void walkDoWhile(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    Loop l = loopOf(n, n->dwCond().get(), n->dwBody().get(), nullptr, sc);
    certifyCond(l, sc, env);
    // No condition has held yet when the body first runs: no cap, no counter.
    BoundsEnv b = env;
    kill(b, l.kills);
    walk(b, l.body, sc);
    kill(env, l.kills);
  }

  static bool continuesLoop(const Node* body) {
    bool found = false;
    walkPreOrder(body, [&](const Node* n) {
      NodeKind k = n->kind();
      if (k == nkContinue) found = true;
      // A continue in an inner loop belongs to it.
      return !found && k != nkWhile && k != nkDoWhile && k != nkForC && k != nkForIn &&
             k != nkLambda;
    });
    return found;
  }

  void walkForC(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    ScopeCtx inner = sc;
    if (n->fcHasLet()) {
      inner.lexical = newLexScope(0, sc.lexical);
      for (const NodeRef& d : n->fcLetDecls())
        if (d && !d->declOriginalName().empty())
          inner.lexical->bindings.put(d->declOriginalName(), d->declName());
    }
    if (n->fcInit()) walk(env, n->fcInit().get(), inner);
    Loop l = loopOf(n, n->fcCond().get(), n->fcBody().get(), n->fcPost().get(), inner);
    certifyCond(l, inner, env);
    std::string counter;
    if (const Node* s = l.step) {
      bool up = s->kind() == nkPreIncr || s->kind() == nkPostIncr;
      const Node* t =
          up ? s->incrTarget().get()
             : (s->kind() == nkAssign && s->asgnOp() == aoAdd ? s->asgnTarget().get() : nullptr);
      if (t && t->kind() == nkVar) counter = t->varName();
    }
    recordLoopCap(l, inner, env);
    BoundsEnv b = loopBodyEnv(l, counter, inner, env);
    BoundsEnv end = b;
    walk(end, l.body, inner);
    if (l.step) {
      if (continuesLoop(l.body)) {
        // A continue reaches the step with what holds anywhere in the body.
        BoundsEnv anywhere = b;
        kill(anywhere, killsOf(l.body, inner));
        end = joinBoundsEnvs(end, anywhere);
      }
      walk(end, l.step, inner);
    }
    kill(env, l.kills);
  }

  void walkForIn(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    killKey(env, fnVarKey(resolveVarRef(sc, n->fiVar())));
    Kills k = killsOf(n->fiBody().get(), sc);
    BoundsEnv b = env;
    kill(b, k);
    walk(b, n->fiBody().get(), sc);
    kill(env, k);
  }

  // ---- Dispatch ----------------------------------------------------------

  void walk(BoundsEnv& env, const Node* n, const ScopeCtx& sc) {
    if (!n) return;
    switch (n->kind()) {
      case nkFunctionDef: {
        BoundsEnv fresh;
        ScopeCtx fsc;
        fsc.funcName = n->fnName();
        fsc.params = n->fnParams();
        std::unordered_set<std::string> saved = std::move(aliasParams);
        aliasParams.clear();
        for (size_t i = 0; i < fsc.params.size(); ++i)
          if (!paramByValue(n, i)) aliasParams.insert(fnVarKey(fsc.funcName, fsc.params[i]));
        walk(fresh, n->fnBody().get(), fsc);
        aliasParams = std::move(saved);
        return;
      }
      case nkRule: {
        BoundsEnv fresh;
        if (n->rulePattern()) generic(fresh, n->rulePattern().get(), sc);
        walk(fresh, n->ruleAction().get(), ScopeCtx{});
        return;
      }
      case nkBlock:
        walkBlock(env, n, sc);
        return;
      case nkExprStmt:
        walk(env, n->esExpr().get(), sc);
        return;
      case nkIf:
        walkIf(env, n, sc);
        return;
      case nkWhile:
        walkWhile(env, n, sc);
        return;
      case nkDoWhile:
        walkDoWhile(env, n, sc);
        return;
      case nkForC:
        walkForC(env, n, sc);
        return;
      case nkForIn:
        walkForIn(env, n, sc);
        return;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        walkIncr(env, n, sc);
        return;
      case nkAssign:
        walkAssign(env, n, sc);
        return;
      default:
        generic(env, n, sc);
        return;
    }
  }
};

// The direct global writes and callees of each function, then the closure
// over the call graph by a worklist of callers.
void summariseCalls(Walker& w) {
  std::unordered_map<std::string, std::vector<std::string>> callers;
  std::vector<std::string> order;
  for (const auto& entry : w.fnDefs) {
    const std::string& name = entry.first;
    const Node* def = entry.second;
    CallSummary& s = w.summaries[name];
    const StrList& ps = def->fnParams();
    w.scanWrites(def->fnBody().get(), [&](WriteKind k, const std::string& n, const Node*) {
      switch (k) {
        case wkCalls:
          s.any = true;
          break;
        case wkCallee:
          callers[n].push_back(name);
          break;
        case wkResize:
          break;
        default:
          if (std::find(ps.begin(), ps.end(), n) == ps.end()) s.globals.insert(n);
          break;
      }
    });
    order.push_back(name);
  }
  std::vector<std::string> work = order;
  while (!work.empty()) {
    std::string f = std::move(work.back());
    work.pop_back();
    auto cs = callers.find(f);
    if (cs == callers.end()) continue;
    const CallSummary& from = w.summaries[f];
    for (const std::string& c : cs->second) {
      CallSummary& to = w.summaries[c];
      if (to.any) continue;
      bool grew = false;
      if (from.any) {
        to.any = grew = true;
        to.globals.clear();
      } else {
        for (const std::string& g : from.globals) grew = to.globals.insert(g).second || grew;
      }
      if (grew) work.push_back(c);
    }
  }
}

// Hatched code and signal rules run beside the rule they interrupt, so no
// fact about a global survives in such a program.
bool runsConcurrentCode(const Node* program) {
  bool found = false;
  walkPreOrder(program, [&](const Node* n) {
    NodeKind k = n->kind();
    if (k == nkHatch || k == nkPatSignal || k == nkPatHatch) found = true;
    return !found;
  });
  return found;
}

}  // namespace

Ref<BoundsFacts> proveBounds(Node* program, const AnalysisResult& res, bool withU8) {
  Ref<BoundsFacts> facts = makeRef<BoundsFacts>();
  if (!program || program->kind() != nkProgram) return facts;
  if (withU8) facts->u8Arrays = collectByteArrays(program, res);
  Walker w;
  w.facts = facts;
  w.trackGlobals = !runsConcurrentCode(program);
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    w.fnDefs.emplace(item->fnName(), item.get());
    if (item->fnName().rfind("__trait_dispatch_", 0) == 0) w.overloads = true;
  }
  summariseCalls(w);
  for (const NodeRef& item : program->items()) {
    if (!item || (item->kind() != nkRule && item->kind() != nkFunctionDef)) continue;
    BoundsEnv env;
    w.walk(env, item.get(), ScopeCtx{});
  }
  return facts;
}

}  // namespace ombrix
