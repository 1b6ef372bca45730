// The bounds facts record and its queries, and the prover's walk: straight
// line facts about integer variables (a lower bound and constant exclusive
// upper bounds), dropped wherever a statement may write the variable, and
// certificates for the one-index subscripts those facts bound.
#include "frontend/arrays/bounds_facts.hpp"

#include <algorithm>
#include <cmath>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

void destroyBoundsFacts(RtObject* obj) { delete static_cast<BoundsFacts*>(obj); }

const IndexCert kEmptyCert{};

using Env = std::unordered_map<std::string, VarBounds>;

// Variables the runtime changes behind the program's back.
bool isSpecialName(const std::string& n) {
  static const std::unordered_set<std::string> kSpecial = {
      "NR", "NF",     "FNR",     "RSTART", "RLENGTH",  "ARGC",    "FS",   "OFS",   "ORS",
      "RS", "SUBSEP", "CONVFMT", "OFMT",   "FILENAME", "ENVIRON", "ARGV", "ERRNO", "RT"};
  return kSpecial.count(n) != 0;
}

// Built-ins that neither write a variable argument nor run user code.
bool isPureBuiltin(const std::string& n) {
  static const std::unordered_set<std::string> kPure = {
      "length",  "substr", "index", "int",  "sqrt",   "sin",     "cos",
      "exp",     "log",    "atan2", "rand", "srand",  "sprintf", "tolower",
      "toupper", "and",    "or",    "xor",  "lshift", "rshift",  "compl"};
  return kPure.count(n) != 0;
}

struct Prover {
  Ref<BoundsFacts> facts;
  const Node* fnDef = nullptr;  // the function walked, nil in rules
  std::string fn;
  bool trackGlobals = true;
  bool overloads = false;  // the program defines operator overloads

  // The key of a variable as seen from the code being walked; empty when
  // the variable is not tracked.
  std::string keyOf(const std::string& name) const {
    if (isSpecialName(name)) return "";
    if (fnDef) {
      const StrList& ps = fnDef->fnParams();
      if (std::find(ps.begin(), ps.end(), name) != ps.end()) return fnVarKey(fn, name);
    }
    return trackGlobals ? fnVarKey("", name) : std::string();
  }

  struct Kills {
    std::unordered_set<std::string> keys;
    bool globals = false;  // a call may write any global
  };

  void killTarget(const Node* t, Kills& k) const {
    if (t && t->kind() == nkVar) {
      std::string key = keyOf(t->varName());
      if (!key.empty()) k.keys.insert(std::move(key));
    }
  }

  // Every variable the subtree may write, iteratively: subtrees may hold
  // very long expression chains.
  Kills killsOf(const Node* root) const {
    Kills k;
    std::vector<const Node*> work{root};
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      switch (n->kind()) {
        case nkAssign:
          killTarget(n->asgnTarget().get(), k);
          break;
        case nkPreIncr:
        case nkPreDecr:
        case nkPostIncr:
        case nkPostDecr:
          killTarget(n->incrTarget().get(), k);
          break;
        case nkGetline:
          killTarget(n->glTarget().get(), k);
          break;
        case nkGetval:
          killTarget(n->gvTarget().get(), k);
          break;
        case nkForIn: {
          std::string key = keyOf(n->fiVar());
          if (!key.empty()) k.keys.insert(std::move(key));
          break;
        }
        case nkLet:
        case nkLocal:
        case nkStatic: {
          std::string key = keyOf(n->declName());
          if (!key.empty()) k.keys.insert(std::move(key));
          break;
        }
        case nkSelect:
          for (const SelectGuard& g : n->selGuards()) {
            std::string key = keyOf(g.sgBind);
            if (!g.sgBind.empty() && !key.empty()) k.keys.insert(std::move(key));
          }
          break;
        case nkCall:
          if (!n->callIsBuiltin() || !isPureBuiltin(n->callName())) {
            // The callee may write its variable arguments (getline targets,
            // sub's target, inout parameters) and, unless built in, globals.
            for (const NodeRef& a : n->callArgs()) killTarget(a.get(), k);
            if (!n->callIsBuiltin()) k.globals = true;
          }
          break;
        case nkInvoke:
        case nkHatch:
          for (const NodeRef& a : n->kind() == nkInvoke ? n->invArgs() : n->hatchArgs())
            killTarget(a.get(), k);
          k.globals = true;
          break;
        case nkBinary:
        case nkUnary:
          // A struct operand may dispatch to a user overload.
          if (overloads) k.globals = true;
          break;
        default:
          break;
      }
      forEachChild(n, [&work](const Node* c) { work.push_back(c); });
    }
    return k;
  }

  static void applyKills(Env& env, const Kills& k) {
    for (const std::string& key : k.keys) env.erase(key);
    if (k.globals)
      for (auto it = env.begin(); it != env.end();)
        it = (!it->first.empty() && it->first[0] == kVarKeySep) ? env.erase(it) : std::next(it);
  }

  static bool constUpper(const VarBounds& b, int64_t& c) {
    for (const LinForm& f : b.uppers)
      if (f.terms.empty()) {
        c = f.c;
        return true;
      }
    return false;
  }

  // Bounds of an integer expression under env; empty when nothing is known.
  VarBounds boundsOf(const Node* e, const Env& env) const {
    VarBounds b;
    if (!e) return b;
    switch (e->kind()) {
      case nkNumber: {
        double v = e->numVal();
        if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) {
          b.hasLo = true;
          b.lo = int64_t(v);
          b.uppers.push_back(LinForm{b.lo + 1, {}});
        }
        return b;
      }
      case nkVar: {
        auto it = env.find(keyOf(e->varName()));
        return it == env.end() ? b : it->second;
      }
      case nkBinary: {
        if (e->binOp() != boAdd && e->binOp() != boSub) return b;
        VarBounds l = boundsOf(e->binL().get(), env);
        VarBounds r = boundsOf(e->binR().get(), env);
        int64_t lu = 0, ru = 0;
        bool hasLu = constUpper(l, lu), hasRu = constUpper(r, ru);
        if (e->binOp() == boAdd) {
          if (l.hasLo && r.hasLo && !__builtin_add_overflow(l.lo, r.lo, &b.lo)) b.hasLo = true;
          int64_t u;
          // (x < lu) and (y < ru) give x + y <= lu + ru - 2 < lu + ru - 1.
          if (hasLu && hasRu && !__builtin_add_overflow(lu, ru, &u) &&
              !__builtin_sub_overflow(u, 1, &u))
            b.uppers.push_back(LinForm{u, {}});
        } else {
          // x - y: x >= l.lo and y <= ru - 1.
          int64_t lo;
          if (l.hasLo && hasRu && !__builtin_sub_overflow(l.lo, ru, &lo) &&
              !__builtin_add_overflow(lo, 1, &lo)) {
            b.hasLo = true;
            b.lo = lo;
          }
          int64_t u;
          if (hasLu && r.hasLo && !__builtin_sub_overflow(lu, r.lo, &u))
            b.uppers.push_back(LinForm{u, {}});
        }
        return b;
      }
      default:
        return b;
    }
  }

  // Certificates for every one-index subscript of the subtree (lambda
  // bodies aside: they run later, under other facts).
  void certify(const Node* root, const Env& env) {
    std::vector<const Node*> work{root};
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n || n->kind() == nkLambda) continue;
      if (n->kind() == nkIndex && n->idxIndices().size() == 1) {
        VarBounds b = boundsOf(n->idxIndices()[0].get(), env);
        if (b.hasLo || !b.uppers.empty()) {
          IndexCert c;
          c.hasLo = b.hasLo;
          c.lo = b.lo;
          c.nonNeg = b.hasLo && b.lo >= 0;
          c.uppers = std::move(b.uppers);
          facts->certs[n] = std::move(c);
        }
      }
      forEachChild(n, [&work](const Node* c) { work.push_back(c); });
    }
  }

  // Any statement: facts of variables it never writes hold throughout it.
  Env generic(const Node* s, Env env) {
    applyKills(env, killsOf(s));
    certify(s, env);
    return env;
  }

  static Env meet(const Env& a, const Env& b) {
    Env out;
    for (const auto& [k, va] : a) {
      auto it = b.find(k);
      if (it == b.end()) continue;
      const VarBounds& vb = it->second;
      VarBounds m;
      if (va.hasLo && vb.hasLo) {
        m.hasLo = true;
        m.lo = std::min(va.lo, vb.lo);
      }
      int64_t ua, ub;
      if (constUpper(va, ua) && constUpper(vb, ub))
        m.uppers.push_back(LinForm{std::max(ua, ub), {}});
      if (m.hasLo || !m.uppers.empty()) out[k] = std::move(m);
    }
    return out;
  }

  // A plain store of a tracked variable: what the value is known to be.
  Env assignStmt(const Node* s, const Node* target, const Node* value, Env env) {
    Env before = env;
    applyKills(before, killsOf(value));
    VarBounds b = boundsOf(value, before);
    env = generic(s, std::move(env));
    std::string key = keyOf(target->varName());
    if (!key.empty() && (b.hasLo || !b.uppers.empty())) env[key] = std::move(b);
    return env;
  }

  Env loop(const Node* s, const NodeList& heads, const Node* body, Env env) {
    applyKills(env, killsOf(s));
    for (const NodeRef& h : heads) certify(h.get(), env);
    walk(body, env);
    return env;
  }

  Env walk(const Node* s, Env env) {
    if (!s) return env;
    switch (s->kind()) {
      case nkBlock:
        for (const NodeRef& c : s->blkStmts()) env = walk(c.get(), std::move(env));
        return env;
      case nkExprStmt: {
        const Node* e = s->esExpr().get();
        if (e && e->kind() == nkAssign && e->asgnOp() == aoAssign && e->asgnTarget() &&
            e->asgnTarget()->kind() == nkVar)
          return assignStmt(s, e->asgnTarget().get(), e->asgnValue().get(), std::move(env));
        return generic(s, std::move(env));
      }
      case nkLet:
        if (s->declInit()) {
          Env before = env;
          applyKills(before, killsOf(s->declInit().get()));
          VarBounds b = boundsOf(s->declInit().get(), before);
          env = generic(s, std::move(env));
          std::string key = keyOf(s->declName());
          if (!key.empty() && (b.hasLo || !b.uppers.empty())) env[key] = std::move(b);
          return env;
        }
        return generic(s, std::move(env));
      case nkIf: {
        Env c = generic(s->ifCond().get(), std::move(env));
        Env t = walk(s->ifThen().get(), c);
        Env e = s->ifElse() ? walk(s->ifElse().get(), c) : c;
        return meet(t, e);
      }
      case nkWhile:
        if (auto tp = twoPointerOf(s->whCond().get(), s->whBody().get())) facts->twoPtr[s] = *tp;
        return loop(s, {s->whCond()}, s->whBody().get(), std::move(env));
      case nkDoWhile:
        return loop(s, {s->dwCond()}, s->dwBody().get(), std::move(env));
      case nkForC: {
        env = walk(s->fcInit().get(), std::move(env));
        return loop(s, {s->fcCond(), s->fcPost()}, s->fcBody().get(), std::move(env));
      }
      case nkForIn:
        return loop(s, {}, s->fiBody().get(), std::move(env));
      default:
        return generic(s, std::move(env));
    }
  }
};

// ---- Two-pointer loops --------------------------------------------------

bool containsCall(const Node* root) {
  std::vector<const Node*> work{root};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkCall) return true;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return false;
}

bool declaresLocal(const Node* root, const std::string& name) {
  std::vector<const Node*> work{root};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    NodeKind k = n->kind();
    if ((k == nkLet || k == nkLocal || k == nkStatic) &&
        (n->declOriginalName() == name || n->declName() == name))
      return true;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return false;
}

bool namesVar(const Node* t, const std::string& name) {
  return t && t->kind() == nkVar && t->varName() == name;
}

// The accepted step places of `name` (want +1 rising, -1 falling), or -1
// when the body writes it any other way. Closure invocations, hatches,
// getval and select binds may all write it, so they break the shape.
int64_t stepSites(const Node* body, const std::string& name, int want) {
  int64_t sites = 0;
  std::vector<std::pair<const Node*, bool>> work{{body, false}};
  while (!work.empty()) {
    auto [n, nested] = work.back();
    work.pop_back();
    if (!n) continue;
    bool bad = false;
    switch (n->kind()) {
      case nkForIn:
        bad = n->fiVar() == name;
        break;
      case nkPreIncr:
      case nkPostIncr:
        if (namesVar(n->incrTarget().get(), name)) {
          if (nested || want < 1)
            bad = true;
          else
            ++sites;
        }
        break;
      case nkPreDecr:
      case nkPostDecr:
        if (namesVar(n->incrTarget().get(), name)) {
          if (nested || want >= 0)
            bad = true;
          else
            ++sites;
        }
        break;
      case nkAssign:
        if (namesVar(n->asgnTarget().get(), name)) {
          const Node* v = n->asgnValue().get();
          bool one = v && v->kind() == nkNumber && v->numVal() == 1;
          bool ok =
              one && ((n->asgnOp() == aoAdd && want > 0) || (n->asgnOp() == aoSub && want < 0));
          if (!ok || nested)
            bad = true;
          else
            ++sites;
        }
        break;
      case nkCall:
        if (n->callIsBuiltin() &&
            (n->callName() == "sub" || n->callName() == "gsub" || n->callName() == "gensub"))
          for (const NodeRef& a : n->callArgs()) bad = bad || namesVar(a.get(), name);
        break;
      case nkGetline:
        bad = namesVar(n->glTarget().get(), name);
        break;
      case nkGetval:
        bad = namesVar(n->gvTarget().get(), name);
        break;
      case nkSelect:
        for (const SelectGuard& g : n->selGuards()) bad = bad || g.sgBind == name;
        break;
      case nkInvoke:
      case nkHatch:
        bad = true;
        break;
      default:
        break;
    }
    if (bad) return -1;
    NodeKind k = n->kind();
    // A lambda body runs whenever it is invoked: a step there is nested.
    bool inner =
        nested || k == nkWhile || k == nkDoWhile || k == nkForC || k == nkForIn || k == nkLambda;
    forEachChild(n, [&work, inner](const Node* c) { work.emplace_back(c, inner); });
  }
  return sites;
}

// Hatched code and signal rules run beside the rule they interrupt, so no
// fact about a global survives in such a program.
bool runsConcurrentCode(Node* program) {
  std::vector<const Node*> work{program};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkHatch || n->kind() == nkPatSignal || n->kind() == nkPatHatch) return true;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return false;
}

}  // namespace

std::optional<TwoPtrLoop> twoPointerOf(const Node* cond, const Node* body) {
  if (!cond || cond->kind() != nkBinary || cond->binOp() != boLt) return std::nullopt;
  const Node* l = cond->binL().get();
  const Node* r = cond->binR().get();
  if (!l || !r || l->kind() != nkVar || r->kind() != nkVar) return std::nullopt;
  if (l->varIsBuiltinScalar() || r->varIsBuiltinScalar()) return std::nullopt;
  const std::string& lo = l->varName();
  const std::string& hi = r->varName();
  if (lo == "NF" || hi == "NF" || lo == hi) return std::nullopt;
  if (!body || containsCall(body)) return std::nullopt;
  if (declaresLocal(body, lo) || declaresLocal(body, hi)) return std::nullopt;
  if (stepSites(body, lo, 1) != 1 || stepSites(body, hi, -1) != 1) return std::nullopt;
  return TwoPtrLoop{lo, hi};
}

BoundsFacts::BoundsFacts() : RtObject(RtTag::rtOther, destroyBoundsFacts) {}

const IndexCert& BoundsFacts::certOf(const Node* subscript) const {
  auto it = certs.find(subscript);
  return it == certs.end() ? kEmptyCert : it->second;
}

bool linFormBelow(const LinForm& a, const LinForm& b) {
  if (a.terms.size() != b.terms.size()) return false;
  for (const auto& [k, coef] : a.terms) {
    auto it = b.terms.find(k);
    if (it == b.terms.end() || it->second != coef) return false;
  }
  return a.c <= b.c;
}

bool certsCover(const std::vector<LinForm>& uppers, const LinForm& form) {
  for (const LinForm& u : uppers)
    if (linFormBelow(u, form)) return true;
  return false;
}

std::optional<LinForm> shiftLinForm(const LinForm& form, int64_t k) {
  LinForm out = form;
  if (__builtin_add_overflow(form.c, k, &out.c)) return std::nullopt;
  return out;
}

Ref<BoundsFacts> proveBounds(Node* program, const AnalysisResult&, bool) {
  Ref<BoundsFacts> facts = makeRef<BoundsFacts>();
  if (!program || program->kind() != nkProgram) return facts;
  Prover p;
  p.facts = facts;
  p.trackGlobals = !runsConcurrentCode(program);
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef && item->fnName().rfind("__trait_dispatch_", 0) == 0)
      p.overloads = true;
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    if (item->kind() == nkFunctionDef) {
      p.fnDef = item.get();
      p.fn = item->fnName();
      p.walk(item->fnBody().get(), Env());
    } else if (item->kind() == nkRule) {
      p.fnDef = nullptr;
      p.fn.clear();
      p.generic(item->rulePattern().get(), Env());
      p.walk(item->ruleAction().get(), Env());
    }
  }
  return facts;
}

}  // namespace ombrix
