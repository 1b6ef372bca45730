// Function locals whose unset value could show. A local that starts
// without a value (a parameter some call leaves out, a let without an
// initialiser) is "" and 0 at once; a C double holds only the 0. Such a
// local stays in its frame slot unless every read before its first
// assignment consumes it as a number or a truth value, where the two agree.
#include <algorithm>
#include <string>
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

struct UnsetWalk {
  const std::string& fn;
  const std::string& var;
  const AnalysisResult& an;

  bool isVar(const Node* e) const { return e && e->kind() == nkVar && e->varName() == var; }

  // An operand that compares as a number whatever the unset local is.
  bool surelyNumber(const Node* e) const {
    if (!e) return false;
    switch (e->kind()) {
      case nkNumber:
        return true;
      case nkUnary:
      case nkBinary:
        return true;
      case nkVar:
        // NF, RSTART, RLENGTH and ARGC are numbers whatever is stored in
        // them; NR and FNR can read back text.
        if (e->varName() == "NF" || e->varName() == "RSTART" || e->varName() == "RLENGTH" ||
            e->varName() == "ARGC")
          return true;
        return e->varName() != var &&
               (isNumericLocal(an, fn, e->varName()) || isNumericGlobal(an, e->varName()));
      default:
        return false;
    }
  }

  static bool isNumericBuiltin(std::string_view n) {
    static constexpr std::string_view kNames[] = {"int", "sqrt", "sin",   "cos",
                                                  "exp", "log",  "atan2", "srand"};
    return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
  }

  // Whether every read of var below e is one where unset and 0 agree;
  // `numeric` says e's own value is consumed as a number or a truth value.
  bool ok(const Node* e, bool numeric) const {
    if (!e) return true;
    switch (e->kind()) {
      case nkVar:
        return e->varName() != var || numeric;
      case nkBinary: {
        BinOp op = e->binOp();
        const Node* l = e->binL().get();
        const Node* r = e->binR().get();
        if (op >= boLt && op <= boNe) return ok(l, surelyNumber(r)) && ok(r, surelyNumber(l));
        bool num = op <= boPow || op == boAnd || op == boOr;
        return ok(l, num) && ok(r, num);
      }
      case nkUnary:
        return ok(e->unOperand().get(), true);
      case nkTernary:
        return ok(e->ternCond().get(), true) && ok(e->ternThen().get(), numeric) &&
               ok(e->ternElse().get(), numeric);
      case nkAssign: {
        const Node* t = e->asgnTarget().get();
        bool compound = e->asgnOp() != aoAssign;
        if (!isVar(t) && !ok(t, false)) return false;
        return ok(e->asgnValue().get(), compound);
      }
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        return isVar(e->incrTarget().get()) || ok(e->incrTarget().get(), false);
      case nkCall:
        if (e->callIsBuiltin() && isNumericBuiltin(e->callName())) {
          for (const NodeRef& a : e->callArgs())
            if (!ok(a.get(), true)) return false;
          return true;
        }
        break;
      case nkExprStmt:
        return ok(e->esExpr().get(), true);
      case nkIf:
        return ok(e->ifCond().get(), true) && ok(e->ifThen().get(), true) &&
               ok(e->ifElse().get(), true);
      case nkWhile:
        return ok(e->whCond().get(), true) && ok(e->whBody().get(), true);
      case nkDoWhile:
        return ok(e->dwCond().get(), true) && ok(e->dwBody().get(), true);
      case nkForC:
        // A loop whose start stores var reads it only after that store.
        if (defines(e->fcInit().get())) return true;
        return ok(e->fcInit().get(), true) && ok(e->fcCond().get(), true) &&
               ok(e->fcPost().get(), true) && ok(e->fcBody().get(), true);
      case nkBlock:
        // Statements after one that stores var see that value.
        for (const NodeRef& s : e->blkStmts()) {
          if (defines(s.get())) return true;
          if (!ok(s.get(), true)) return false;
        }
        return true;
      case nkField:
        return ok(e->fldExpr().get(), true);
      default:
        break;
    }
    bool good = true;
    forEachChild(e, [&](const Node* c) { good = good && ok(c, false); });
    return good;
  }

  // A top-level statement that gives var a value the rest of the body sees.
  bool defines(const Node* s) const {
    if (!s) return false;
    if (s->kind() == nkExprStmt) s = s->esExpr().get();
    if (s && s->kind() == nkForC) s = s->fcInit().get();
    if (s && s->kind() == nkExprStmt) s = s->esExpr().get();
    return s && s->kind() == nkAssign && s->asgnOp() == aoAssign && isVar(s->asgnTarget().get()) &&
           ok(s->asgnValue().get(), false);
  }

  bool unsetCanShow(const Node* body, bool startsUnset) const {
    if (!startsUnset) return false;
    if (body && body->kind() == nkBlock)
      for (const NodeRef& s : body->blkStmts()) {
        if (defines(s.get())) return false;
        if (!ok(s.get(), true)) return true;
      }
    return !ok(body, true);
  }
};

// Per function, the number of positional arguments every call passes; 0
// for a function reached any other way (by name, hatched, exported).
OrderedTable<size_t> leastArgs(const Node* program, const AnalysisResult& an) {
  OrderedTable<size_t> least;
  NameSet other;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin()) {
      size_t c = n->callArgNames().empty() ? n->callArgs().size() : 0;
      bool inserted;
      size_t& have = least.findOrInsert(n->callName(), c, inserted);
      if (!inserted) have = std::min(have, c);
    } else if (n->kind() == nkHatch) {
      other.insert(n->hatchNs());
    } else if (n->kind() == nkVar && n->varIsFuncRef()) {
      other.insert(n->varName());
    } else if (n->kind() == nkString) {
      other.insert(n->strVal());
    }
    return true;
  });
  for (const auto& [name, f] : an.functions)
    if (f.exported) other.insert(name);
  for (const std::string& n : other) least.put(n, 0);
  return least;
}

// A read of the global's unset value in a function that does not shadow it
// with a parameter or a let.
bool functionShowsUnset(const Node* fn, const std::string& g, const AnalysisResult& an) {
  const StrList& ps = fn->fnParams();
  std::vector<std::string> lets = collectLetNames(fn->fnBody().get());
  if (std::find(ps.begin(), ps.end(), g) != ps.end() ||
      std::find(lets.begin(), lets.end(), g) != lets.end())
    return false;
  UnsetWalk w{fn->fnName(), g, an};
  return !w.ok(fn->fnBody().get(), true);
}

// The variable names each top-level item reads or stores, in item order:
// only an item that names a global can show its unset value, and asking
// every item of a large program about every global was most of its
// emission.
using ItemNames = std::vector<NameSet>;

ItemNames namesOfItems(const Node* program) {
  ItemNames out;
  out.reserve(program->items().size());
  for (const NodeRef& it : program->items()) {
    NameSet& names = out.emplace_back();
    if (it)
      walkPreOrder(it.get(), [&](const Node* n) {
        if (n->kind() == nkVar) names.insert(n->varName());
        return true;
      });
  }
  return out;
}

// Some read of the global outside a number or truth context, in the rules
// or in a function that does not shadow it. With `skipDefining`, a
// top-level item that stores it (a declaration's store) reads nothing.
bool someReadShowsUnset(const Node* program, const std::string& g, const AnalysisResult& an,
                        bool skipDefining, const ItemNames& names) {
  static const std::string kNone;
  UnsetWalk top{kNone, g, an};
  size_t index = 0;
  for (const NodeRef& it : program->items()) {
    if (!names[index++].contains(g)) continue;
    if (!it) continue;
    bool shows;
    if (it->kind() == nkFunctionDef)
      shows = functionShowsUnset(it.get(), g, an);
    else
      shows = !(skipDefining && top.defines(it.get())) && !top.ok(it.get(), true);
    if (shows) return true;
  }
  return false;
}

// The global's unset value could show: a read outside a number or truth
// context anywhere, unless the first BEGIN action stores it before anything
// that could read it.
bool globalUnsetCanShow(const Node* program, const std::string& g, const AnalysisResult& an,
                        const ItemNames& names) {
  if (!someReadShowsUnset(program, g, an, false, names)) return false;
  static const std::string kNone;
  UnsetWalk top{kNone, g, an};
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() != nkRule) continue;
    const Node* pat = it->rulePattern().get();
    const Node* act = it->ruleAction().get();
    if (!pat || pat->kind() != nkPatBegin || !act || act->kind() != nkBlock) return true;
    for (const NodeRef& st : act->blkStmts()) {
      if (top.defines(st.get())) return false;
      bool touches = false;
      walkPreOrder(st.get(), [&](const Node* n) {
        if ((n->kind() == nkVar && n->varName() == g) ||
            (n->kind() == nkCall && !n->callIsBuiltin()))
          touches = true;
        return !touches;
      });
      if (touches) return true;
    }
    return true;
  }
  return true;
}

// A declared integer global is a C integer, which has no unset value: its
// unset value could show when a read that is no number comes before the
// declaration's store, which runs where it stands among the BEGIN actions.
bool declaredIntUnsetCanShow(const Node* program, const std::string& g, const AnalysisResult& an,
                             const ItemNames& names) {
  if (!someReadShowsUnset(program, g, an, true, names)) return false;
  static const std::string kNone;
  UnsetWalk top{kNone, g, an};
  // The functions that could show it, directly or through the functions
  // they call; one that stores g before any such read shows it only
  // through its calls, and one with a local of that name never does.
  NameSet funcs, reading;
  for (const NodeRef& it : program->items())
    if (it && it->kind() == nkFunctionDef) funcs.insert(it->fnName());
  auto callsReader = [&](const Node* s) {
    bool calls = false;
    walkPreOrder(s, [&](const Node* n) {
      if (n->kind() == nkCall && !n->callIsBuiltin())
        calls = !funcs.contains(n->callName()) || reading.contains(n->callName());
      return !calls;
    });
    return calls;
  };
  auto readsUnset = [&](const Node* fn) {
    const StrList& ps = fn->fnParams();
    std::vector<std::string> lets = collectLetNames(fn->fnBody().get());
    bool local = std::find(ps.begin(), ps.end(), g) != ps.end() ||
                 std::find(lets.begin(), lets.end(), g) != lets.end();
    UnsetWalk w{fn->fnName(), g, an};
    return callsReader(fn->fnBody().get()) || (!local && w.unsetCanShow(fn->fnBody().get(), true));
  };
  for (bool grew = true; grew;) {
    grew = false;
    for (const NodeRef& it : program->items())
      if (it && it->kind() == nkFunctionDef && !reading.contains(it->fnName()) &&
          readsUnset(it.get())) {
        reading.insert(it->fnName());
        grew = true;
      }
  }
  // A thread worker starts on fresh globals: the declaration's store never
  // runs there, so a hatched function that could show the unset value does,
  // and so may a hatched namespace's actions.
  HatchTargets hatched = collectThreadHatchTargets(program);
  if (!hatched.actorTargets.empty()) return true;
  for (const std::string& fn : hatched.fnTargets)
    if (reading.contains(fn)) return true;
  auto touches = [&](const Node* s) { return callsReader(s) || !top.ok(s, true); };
  for (const NodeRef& it : program->items()) {
    if (!it || it->kind() == nkFunctionDef) continue;
    if (it->kind() != nkRule) {
      if (top.defines(it.get())) return false;
      if (touches(it.get())) return true;
      continue;
    }
    const Node* pat = it->rulePattern().get();
    const Node* act = it->ruleAction().get();
    if (!pat || pat->kind() != nkPatBegin || !act || act->kind() != nkBlock) {
      if (touches(it.get())) return true;
      continue;
    }
    for (const NodeRef& st : act->blkStmts()) {
      if (top.defines(st.get())) return false;
      if (touches(st.get())) return true;
    }
  }
  return false;
}

}  // namespace

NameSet declaredIntsShowingUnset(const Node* program, const AnalysisResult& analysis) {
  NameSet out;
  if (!program || analysis.nativeIntGlobals.empty()) return out;
  const ItemNames names = namesOfItems(program);
  for (const std::string& name : analysis.nativeIntGlobals)
    if (declaredIntUnsetCanShow(program, name, analysis, names)) out.insert(name);
  return out;
}

NameSet globalsShowingUnset(const Node* program, const AnalysisResult& analysis) {
  NameSet out;
  if (!program) return out;
  const ItemNames names = namesOfItems(program);
  for (const auto& [name, v] : analysis.globals)
    if (isNumericGlobal(analysis, name) && globalUnsetCanShow(program, name, analysis, names))
      out.insert(name);
  return out;
}

NameSet localsShowingUnset(const Node* program, const AnalysisResult& analysis,
                           const NameSet& unsetGlobals, NameSet& passedOut) {
  NameSet out;
  if (!program) return out;
  OrderedTable<size_t> least = leastArgs(program, analysis);
  // A parameter also starts unset where a call passes it a variable that may
  // be unset there: a global whose unset value can show, or a local of the
  // caller that starts unset itself (found round by round). The calls'
  // variable arguments are collected once: the local's key or the global's
  // name, and the parameter's key.
  struct PassedVar {
    bool local;
    std::string from;
    std::string to;
  };
  std::vector<PassedVar> passes;
  for (const NodeRef& it : program->items()) {
    if (!it) continue;
    const bool inFn = it->kind() == nkFunctionDef;
    StrList locals;
    if (inFn) {
      locals = it->fnParams();
      for (std::string& l : collectLetNames(it->fnBody().get())) locals.push_back(std::move(l));
    }
    walkPreOrder(it.get(), [&](const Node* n) {
      if (n->kind() != nkCall || n->callIsBuiltin()) return true;
      const FuncInfo* callee = analysis.functions.find(n->callName());
      if (!callee) return true;
      const NodeList& args = n->callArgs();
      const StrList& names = n->callArgNames();
      for (size_t k = 0; k < args.size(); ++k) {
        const Node* a = args[k].get();
        if (!a || a->kind() != nkVar) continue;
        const std::string* param = k < names.size() && !names[k].empty() ? &names[k]
                                   : k < callee->params.size()           ? &callee->params[k]
                                                                         : nullptr;
        if (!param) continue;
        const std::string& v = a->varName();
        bool local = std::find(locals.begin(), locals.end(), v) != locals.end();
        passes.push_back(
            {local, local ? fnVarKey(it->fnName(), v) : v, fnVarKey(n->callName(), *param)});
      }
      return true;
    });
  }
  NameSet passedUnset;
  for (bool grew = true; grew;) {
    grew = false;
    for (const NodeRef& it : program->items()) {
      if (!it || it->kind() != nkFunctionDef) continue;
      const std::string& fn = it->fnName();
      const Node* body = it->fnBody().get();
      const size_t* passed = least.find(fn);
      const StrList& params = it->fnParams();
      for (size_t i = 0; i < params.size(); ++i) {
        std::string key = fnVarKey(fn, params[i]);
        if (out.contains(key) || !isNumericLocal(analysis, fn, params[i])) continue;
        UnsetWalk w{fn, params[i], analysis};
        bool leftOut = !passed || i >= *passed;
        if (w.unsetCanShow(body, leftOut || passedUnset.contains(key))) {
          out.insert(key);
          if (!leftOut) passedOut.insert(key);
          grew = true;
        }
      }
      walkPreOrder(body, [&](const Node* n) {
        if (n->kind() == nkLet && !n->declInit() && isNumericLocal(analysis, fn, n->declName())) {
          std::string key = fnVarKey(fn, n->declName());
          UnsetWalk w{fn, n->declName(), analysis};
          if (!out.contains(key) && w.unsetCanShow(body, true)) {
            out.insert(key);
            grew = true;
          }
        }
        return true;
      });
    }
    for (const PassedVar& p : passes)
      if ((p.local ? out.contains(p.from) : unsetGlobals.contains(p.from)) &&
          !passedUnset.contains(p.to)) {
        passedUnset.insert(p.to);
        grew = true;
      }
  }
  return out;
}

}  // namespace ombrix
