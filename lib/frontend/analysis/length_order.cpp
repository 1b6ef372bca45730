// The order proof behind findLengthBeforeArrayUse: for each array name that
// `length` measures, a flow over the statements that says where the name is
// sure to have been used as an array already, and for END the sites after
// which nothing can use it.
#include "frontend/analysis/length_order.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

bool isLengthCall(const Node* n) {
  return n->kind() == nkCall && n->callIsBuiltin() &&
         (n->callName() == "length" || n->callName() == "Length") && n->callArgs().size() == 1 &&
         n->callArgs()[0] && n->callArgs()[0]->kind() == nkVar;
}

const std::string& lengthArg(const Node* n) { return n->callArgs()[0]->varName(); }

bool isLengthOf(const Node* n, const std::string& name) {
  return isLengthCall(n) && lengthArg(n) == name;
}

// n itself uses name as an array, as the interpreter's promotion sees it.
bool isArrayUse(const Node* n, const std::string& name) {
  switch (n->kind()) {
    case nkIndex:
      return n->idxArr() == name;
    case nkIn:
      return n->inArr() == name;
    case nkForIn:
      return n->fiArr() == name;
    case nkDelete:
      return n->delArr() == name;
    case nkCall: {
      const NodeList& a = n->callArgs();
      return n->callIsBuiltin() && n->callName() == "split" && a.size() >= 2 && a[1] &&
             a[1]->kind() == nkVar && a[1]->varName() == name;
    }
    default:
      return false;
  }
}

// n may reach name as an array: a use, or the name handed to a call (a
// user function may use its parameter as one), length aside.
bool mayUseHere(const Node* n, const std::string& name) {
  if (isArrayUse(n, name)) return true;
  if (n->kind() != nkCall || isLengthCall(n)) return false;
  for (const NodeRef& a : n->callArgs())
    if (a && a->kind() == nkVar && a->varName() == name) return true;
  return false;
}

bool mayUse(const Node* root, const std::string& name) {
  return root && anyNode(root, [&](const Node* n) { return mayUseHere(n, name); });
}

// What the scans know of the program's functions: which parameters a call
// surely uses as arrays before it returns.
struct FunctionFacts {
  std::map<std::string, const Node*> byName;
  std::map<std::pair<const Node*, size_t>, bool> sureParams;
  std::map<std::pair<const Node*, std::string>, bool> sureGlobals;
  bool surelyUsesParam(const Node* fn, size_t i);
  // The body uses the global name as an array before any return.
  bool surelyUsesGlobal(const Node* fn, const std::string& name);
};

// An evaluation of e surely uses name as an array: the right side of && and
// ||, the arms of ?: and lambda bodies may not run; a user call passing
// name to a parameter its body surely uses counts.
bool usesSurely(const Node* e, const std::string& name, FunctionFacts& ff) {
  bool hit = false;
  if (!e) return false;
  walkPreOrder(e, [&](const Node* n) {
    if (hit) return false;
    if (isArrayUse(n, name)) {
      hit = true;
      return false;
    }
    switch (n->kind()) {
      case nkBinary:
        if (n->binOp() == boAnd || n->binOp() == boOr) {
          hit = usesSurely(n->binL().get(), name, ff);
          return false;
        }
        return true;
      case nkTernary:
        hit = usesSurely(n->ternCond().get(), name, ff);
        return false;
      case nkLambda:
        return false;
      case nkCall:
        if (n->callIsBuiltin() && (n->callName() == "sub" || n->callName() == "gsub")) {
          // The target is left alone when nothing matches.
          const NodeList& a = n->callArgs();
          for (size_t i = 0; i < a.size() && i < 2 && !hit; i++)
            hit = usesSurely(a[i].get(), name, ff);
          return false;
        }
        if (!n->callIsBuiltin()) {
          auto it = ff.byName.find(n->callName());
          const NodeList& args = n->callArgs();
          for (size_t i = 0; it != ff.byName.end() && i < args.size(); i++)
            if (args[i] && args[i]->kind() == nkVar && args[i]->varName() == name &&
                ff.surelyUsesParam(it->second, i))
              hit = true;
          if (!hit && it != ff.byName.end()) hit = ff.surelyUsesGlobal(it->second, name);
        }
        return !hit;
      default:
        return true;
    }
  });
  return hit;
}

// A counted loop whose test holds on entry (for (i = 1; i <= 9; i++)):
// its body surely runs once.
bool entersSurely(const Node* loop, const std::map<std::string, double>& consts) {
  const Node* init = loop->fcInit().get();
  if (init && init->kind() == nkExprStmt) init = init->esExpr().get();
  const Node* cond = loop->fcCond().get();
  if (!init || !cond || init->kind() != nkAssign || init->asgnOp() != aoAssign ||
      cond->kind() != nkBinary)
    return false;
  const Node* v = init->asgnTarget().get();
  const Node* from = init->asgnValue().get();
  const Node* l = cond->binL().get();
  const Node* r = cond->binR().get();
  if (!v || !from || !l || !r || v->kind() != nkVar || from->kind() != nkNumber ||
      l->kind() != nkVar || l->varName() != v->varName())
    return false;
  double a = from->numVal(), b;
  if (r->kind() == nkNumber) {
    b = r->numVal();
  } else if (auto it = r->kind() == nkVar ? consts.find(r->varName()) : consts.end();
             it != consts.end() && r->varName() != v->varName()) {
    b = it->second;
  } else {
    return false;
  }
  switch (cond->binOp()) {
    case boLt:
      return a < b;
    case boLe:
      return a <= b;
    case boGt:
      return a > b;
    case boGe:
      return a >= b;
    case boNe:
      return a != b;
    default:
      return false;
  }
}

bool containsKind(const Node* n, std::initializer_list<NodeKind> kinds) {
  return n && anyNode(n, [&](const Node* x) {
           for (NodeKind k : kinds)
             if (x->kind() == k) return true;
           return false;
         });
}

// A statement that may leave its loop: what follows a break or continue
// there may not run.
bool mayLeave(const Node* st) { return containsKind(st, {nkBreak, nkContinue, nkReturn}); }

// A number stored in a variable by a statement of its own (n = 3000).
bool constStore(const Node* st, std::string& var, double& x) {
  const Node* e = st && st->kind() == nkExprStmt ? st->esExpr().get() : nullptr;
  if (!e || e->kind() != nkAssign || e->asgnOp() != aoAssign) return false;
  const Node* t = e->asgnTarget().get();
  const Node* v = e->asgnValue().get();
  if (!t || !v || t->kind() != nkVar || v->kind() != nkNumber) return false;
  var = t->varName();
  x = v->numVal();
  return true;
}

// The variables st may change; all of them when it calls a function or a
// built-in that stores through its arguments.
void forgetStores(const Node* st, std::map<std::string, double>& consts) {
  if (consts.empty() || !st) return;
  walkPreOrder(st, [&](const Node* n) {
    const Node* t = nullptr;
    switch (n->kind()) {
      case nkAssign:
        t = n->asgnTarget().get();
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        t = n->incrTarget().get();
        break;
      case nkCall:
      case nkGetline:
      case nkInvoke:
        consts.clear();
        return false;
      default:
        break;
    }
    if (t && t->kind() == nkVar) consts.erase(t->varName());
    return !consts.empty();
  });
}

bool mayReturn(const Node* st) { return containsKind(st, {nkReturn}); }

struct OrderScan {
  const std::string& name;
  FunctionFacts& ff;
  // Asked for a length site no use surely precedes: whether it is safe
  // all the same (END's last uses); nil treats none as safe.
  FunctionRef<bool(const Node*)>* undominatedOk = nullptr;
  const Node* bad = nullptr;
  // Variables holding a known number at this point of the current block.
  std::map<std::string, double> consts{};

  // The length sites in n, none of them preceded by a sure use unless dom.
  void checkSites(const Node* n, bool dom) {
    if (dom || bad || !n) return;
    walkPreOrder(n, [&](const Node* x) {
      if (bad) return false;
      if (isLengthOf(x, name)) {
        if (!undominatedOk || !(*undominatedOk)(x)) bad = x;
        return false;
      }
      return true;
    });
  }

  // A loop body entered with dom: whether name is surely used by the time
  // it ends or leaves.
  bool body(const Node* b, bool dom) {
    if (!b || b->kind() != nkBlock) {
      bool out = stmt(b, dom);
      return mayLeave(b) ? dom : out;
    }
    bool sure = dom;
    bool left = false;
    std::map<std::string, double> outer;
    outer.swap(consts);
    for (const NodeRef& s : b->blkStmts()) {
      if (!left && mayLeave(s.get())) {
        // Sure only if used before the first statement that may leave.
        left = true;
        bool d = stmt(s.get(), sure);
        if (s->kind() == nkBreak || s->kind() == nkContinue) d = sure;
        dom = d;
        continue;
      }
      dom = stmt(s.get(), left ? dom : sure);
      if (!left) sure = dom;
    }
    consts.swap(outer);
    return sure;
  }

  // Scans a statement entered with dom (name surely used before it);
  // answers whether name is surely used once it completes normally.
  bool stmt(const Node* st, bool dom) {
    if (!st || bad) return dom;
    switch (st->kind()) {
      case nkBlock: {
        // Known numbers hold among one block's statements only.
        std::map<std::string, double> outer;
        outer.swap(consts);
        for (const NodeRef& s : st->blkStmts()) {
          dom = stmt(s.get(), dom);
          std::string var;
          double x;
          forgetStores(s.get(), consts);
          if (constStore(s.get(), var, x)) consts[var] = x;
        }
        consts.swap(outer);
        return dom;
      }
      case nkIf: {
        checkSites(st->ifCond().get(), dom);
        dom = dom || usesSurely(st->ifCond().get(), name, ff);
        bool t = stmt(st->ifThen().get(), dom);
        bool e = st->ifElse() ? stmt(st->ifElse().get(), dom) : dom;
        return t && e;
      }
      case nkWhile:
        checkSites(st->whCond().get(), dom);
        dom = dom || usesSurely(st->whCond().get(), name, ff);
        stmt(st->whBody().get(), dom);
        return dom;
      case nkDoWhile: {
        bool b = body(st->dwBody().get(), dom);
        checkSites(st->dwCond().get(), b);
        return b || usesSurely(st->dwCond().get(), name, ff);
      }
      case nkForC:
        checkSites(st->fcInit().get(), dom);
        dom = dom || usesSurely(st->fcInit().get(), name, ff);
        checkSites(st->fcCond().get(), dom);
        dom = dom || usesSurely(st->fcCond().get(), name, ff);
        {
          bool enters = entersSurely(st, consts);
          bool b = body(st->fcBody().get(), dom);
          checkSites(st->fcPost().get(), dom);
          return enters ? b : dom;
        }
      case nkForIn:
        dom = dom || st->fiArr() == name;
        stmt(st->fiBody().get(), dom);
        return dom;
      case nkPrint:
      case nkPrintf: {
        // The arguments run left to right, before the redirection's target.
        const NodeList& args = st->kind() == nkPrint ? st->prArgs() : st->pfArgs();
        for (const NodeRef& a : args) {
          checkSites(a.get(), dom);
          dom = dom || usesSurely(a.get(), name, ff);
        }
        const Node* target = st->kind() == nkPrint ? st->prTarget().get() : st->pfTarget().get();
        checkSites(target, dom);
        return dom || usesSurely(target, name, ff);
      }
      case nkExprStmt:
      case nkReturn:
      case nkExit:
      case nkDelete:
      case nkLet:
      case nkLocal:
        // A use and a length in one statement: the use is not counted.
        checkSites(st, dom);
        return dom || usesSurely(st, name, ff);
      default:
        checkSites(st, dom);
        return dom;
    }
  }
};

// Whether a sure use in a function body precedes every return: scans the
// top-level statements, failing at the first one that may return first.
bool usedBeforeReturn(OrderScan& s, const Node* body) {
  if (!body) return false;
  bool dom = false;
  if (body->kind() != nkBlock) return s.stmt(body, false) && !mayReturn(body);
  for (const NodeRef& st : body->blkStmts()) {
    // A return's value runs before it leaves.
    bool isReturn = st && st->kind() == nkReturn;
    if (!dom && !isReturn && mayReturn(st.get())) return false;
    dom = s.stmt(st.get(), dom);
    if (isReturn) return dom;
  }
  return dom;
}

enum RulePlace { rpBegin, rpMain, rpEnd, rpOther };

RulePlace placeOf(const Node* rule) {
  const Node* p = rule->rulePattern().get();
  if (!p) return rpMain;
  switch (p->kind()) {
    case nkPatBegin:
      return rpBegin;
    case nkPatEnd:
      return rpEnd;
    case nkPatAlways:
    case nkPatExpr:
    case nkPatRange:
      return rpMain;
    default:
      return rpOther;
  }
}

bool isLoop(const Node* n) {
  NodeKind k = n->kind();
  return k == nkWhile || k == nkDoWhile || k == nkForC || k == nkForIn;
}

bool isUserCall(const Node* n) { return n->kind() == nkCall && !n->callIsBuiltin(); }

struct ProgramParts {
  std::vector<const Node*> begins, mains, ends, others, funcs;
};

ProgramParts partsOf(const Node* program) {
  ProgramParts p;
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    if (item->kind() == nkFunctionDef)
      p.funcs.push_back(item.get());
    else if (item->kind() != nkRule)
      p.others.push_back(item.get());
    else
      switch (placeOf(item.get())) {
        case rpBegin:
          p.begins.push_back(item.get());
          break;
        case rpMain:
          p.mains.push_back(item.get());
          break;
        case rpEnd:
          p.ends.push_back(item.get());
          break;
        default:
          p.others.push_back(item.get());
          break;
      }
  }
  return p;
}

bool isParamOf(const Node* fn, const std::string& name) {
  for (const std::string& p : fn->fnParams())
    if (p == name) return true;
  return false;
}

// Nothing that runs after site may use name as an array: no use later in
// the order of rules (which runs once each), none in a loop around it, and
// no user call there when a function may reach name.
bool lastInRules(const std::vector<const Node*>& rules, const Node* site, const std::string& name,
                 bool functionsReach) {
  bool after = false, found = false;
  for (const Node* rule : rules) {
    walkPreOrder(rule, [&](const Node* n) {
      if (found) return false;
      if (n == site) {
        after = true;
        return false;
      }
      if (after && (mayUseHere(n, name) || (functionsReach && isUserCall(n)))) {
        found = true;
        return false;
      }
      if (!after && isLoop(n) && anyNode(n, [&](const Node* x) { return x == site; }) &&
          anyNode(n, [&](const Node* x) {
            return mayUseHere(x, name) || (functionsReach && isUserCall(x));
          })) {
        found = true;
        return false;
      }
      return true;
    });
    if (found) return false;
  }
  return true;
}

bool FunctionFacts::surelyUsesParam(const Node* fn, size_t i) {
  auto key = std::make_pair(fn, i);
  if (auto it = sureParams.find(key); it != sureParams.end()) return it->second;
  const StrList& ps = fn->fnParams();
  const TypeList& ts = fn->fnParamTypes();
  // Not yet known while its own body is scanned: a recursive call proves
  // nothing.
  sureParams[key] = false;
  bool sure = false;
  if (i < ps.size() && !(i < ts.size() && ts[i])) {
    OrderScan s{ps[i], *this};
    sure = usedBeforeReturn(s, fn->fnBody().get());
  }
  sureParams[key] = sure;
  return sure;
}

bool FunctionFacts::surelyUsesGlobal(const Node* fn, const std::string& name) {
  auto key = std::make_pair(fn, name);
  if (auto it = sureGlobals.find(key); it != sureGlobals.end()) return it->second;
  sureGlobals[key] = false;
  bool sure = false;
  bool shadowed = false;
  for (const std::string& p : fn->fnParams()) shadowed = shadowed || p == name;
  if (!shadowed) {
    OrderScan s{name, *this};
    sure = usedBeforeReturn(s, fn->fnBody().get());
  }
  sureGlobals[key] = sure;
  return sure;
}

// The first BEGIN rule surely uses name before anything else can run: its
// leading statements, up to one that could call a function, exit or
// measure the name (split("", a) declares an array so).
bool usedAtStart(const ProgramParts& parts, const std::string& name, FunctionFacts& ff) {
  if (parts.begins.empty()) return false;
  const Node* body = parts.begins.front()->ruleAction().get();
  if (!body || body->kind() != nkBlock) return false;
  for (const NodeRef& st : body->blkStmts()) {
    bool blocks = anyNode(st.get(), [&](const Node* n) {
      return isUserCall(n) || n->kind() == nkExit || n->kind() == nkInvoke ||
             n->kind() == nkLambda || isLengthOf(n, name);
    });
    if (blocks) return false;
    if (usesSurely(st.get(), name, ff)) return true;
  }
  return false;
}

const Node* scanGlobal(const ProgramParts& parts, const std::string& name, FunctionFacts& ff) {
  if (usedAtStart(parts, name, ff)) return nullptr;
  bool functionsReach = false;
  for (const Node* fn : parts.funcs)
    if (!isParamOf(fn, name) && anyNode(fn->fnBody().get(), [&](const Node* n) {
          return mayUseHere(n, name) || isLengthOf(n, name);
        }))
      functionsReach = true;
  OrderScan s{name, ff};
  // BEGIN rules run in order, then the record rules on every record: what
  // BEGIN surely used and what an earlier rule that fires on every record
  // surely used precede each later rule. A length in BEGIN after which no
  // rule uses the name needs no use before it.
  std::vector<const Node*> afterBegin = parts.begins;
  afterBegin.insert(afterBegin.end(), parts.mains.begin(), parts.mains.end());
  afterBegin.insert(afterBegin.end(), parts.ends.begin(), parts.ends.end());
  auto beginLastFn = [&](const Node* site) {
    return lastInRules(afterBegin, site, name, functionsReach);
  };
  FunctionRef<bool(const Node*)> beginLast(beginLastFn);
  OrderScan b{name, ff, &beginLast};
  bool dom = false;
  for (const Node* r : parts.begins) dom = b.stmt(r->ruleAction().get(), dom);
  s.bad = b.bad;
  for (const Node* r : parts.mains) {
    const Node* p = r->rulePattern().get();
    bool at = dom;
    if (p && p->kind() == nkPatExpr) {
      s.checkSites(p, dom);
      at = dom || usesSurely(p->peExpr().get(), name, ff);
    } else if (p && p->kind() != nkPatAlways) {
      s.checkSites(p, dom);
    }
    bool out = s.stmt(r->ruleAction().get(), at);
    dom = (!p || p->kind() == nkPatAlways) ? out : at;
  }
  // END may come with no record read, or from an exit anywhere.
  auto lastFn = [&](const Node* site) {
    return lastInRules(parts.ends, site, name, functionsReach);
  };
  FunctionRef<bool(const Node*)> last(lastFn);
  {
    OrderScan e{name, ff, &last};
    bool d = false;
    for (const Node* r : parts.ends) d = e.stmt(r->ruleAction().get(), d);
    if (!s.bad) s.bad = e.bad;
  }
  for (const Node* fn : parts.funcs)
    if (!isParamOf(fn, name)) s.stmt(fn->fnBody().get(), false);
  for (const Node* o : parts.others) s.checkSites(o, false);
  return s.bad;
}

}  // namespace

std::vector<LengthBeforeUse> findLengthsBeforeArrayUse(const Node* program,
                                                       const AnalysisResult& analysis) {
  std::vector<LengthBeforeUse> out;
  if (!program || program->kind() != nkProgram) return out;
  // The names length measures, by scope: a function's own (parameter or
  // local), else the global.
  std::set<std::string> globals;
  std::vector<std::pair<const Node*, std::string>> locals;
  bool any = false;
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    const Node* fn = item->kind() == nkFunctionDef ? item.get() : nullptr;
    // A lambda's own parameters are its values, not arrays.
    std::vector<const StrList*> lambdaParams;
    FunctionRef<bool(const Node*)>* self = nullptr;
    auto visit = [&](const Node* n) -> bool {
      if (n->kind() == nkLambda) {
        lambdaParams.push_back(&n->lamParams());
        walkPreOrder(static_cast<const Node*>(n->lamBody().get()), *self);
        lambdaParams.pop_back();
        return false;
      }
      if (!isLengthCall(n)) return true;
      const std::string& v = lengthArg(n);
      for (const StrList* ps : lambdaParams)
        for (const std::string& p : *ps)
          if (p == v) return false;
      // These always hold arrays.
      if (v == "ARGV" || v == "ENVIRON") return false;
      any = true;
      if (fn && isParamOf(fn, v)) {
        // A parameter of a declared type holds a collection or a scalar.
        const StrList& ps = fn->fnParams();
        const TypeList& ts = fn->fnParamTypes();
        for (size_t i = 0; i < ps.size() && i < ts.size(); i++)
          if (ps[i] == v && ts[i]) return false;
        bool seen = false;
        for (const auto& l : locals) seen = seen || (l.first == fn && l.second == v);
        if (!seen) locals.emplace_back(fn, v);
      } else {
        globals.insert(v);
      }
      return false;
    };
    FunctionRef<bool(const Node*)> visitRef(visit);
    self = &visitRef;
    walkPreOrder(static_cast<const Node*>(item.get()), visitRef);
  }
  if (!any) return out;
  ProgramParts parts = partsOf(program);
  FunctionFacts ff;
  for (const Node* fn : parts.funcs) ff.byName.emplace(fn->fnName(), fn);
  auto keep = [&](const Node* bad) {
    if (bad) out.push_back({lengthArg(bad), bad->line});
  };
  for (const std::string& g : globals) {
    const VarInfo* v = analysis.globals.find(g);
    // A name never held as an array is a scalar there too.
    if (!v || v->kind != vkArray) continue;
    if (!mayUse(program, g)) continue;
    keep(scanGlobal(parts, g, ff));
  }
  for (const auto& [fn, name] : locals) {
    const FuncInfo* fi = analysis.functions.find(fn->fnName());
    const VarInfo* v = fi ? fi->locals.find(name) : nullptr;
    if (!v || v->kind != vkArray || !mayUse(fn->fnBody().get(), name)) continue;
    OrderScan s{name, ff};
    s.stmt(fn->fnBody().get(), false);
    keep(s.bad);
  }
  return out;
}

std::optional<LengthBeforeUse> findLengthBeforeArrayUse(const Node* program,
                                                        const AnalysisResult& analysis) {
  std::optional<LengthBeforeUse> first;
  for (const LengthBeforeUse& s : findLengthsBeforeArrayUse(program, analysis))
    if (!first || s.line < first->line) first = s;
  return first;
}

std::string lengthBeforeUseMessage(const LengthBeforeUse& site) {
  return "length('" + site.name + "') may run before '" + site.name + "' is used as an array";
}

}  // namespace ombrix
