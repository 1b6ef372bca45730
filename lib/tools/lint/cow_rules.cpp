// The copy-on-write rules of the dorrik dialects: a collection parameter of
// the default (by-value) mode mutated inside its function (cow-mutation), and
// the call sites that pass a collection variable to such a parameter
// (cow-mutation-callsite). Each function is analysed on its own: summaries
// are not carried from callee to caller.
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "frontend/analysis/builtin_shadow.hpp"
#include "frontend/checks/intent_decl.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

using NameSet = std::unordered_set<std::string>;

// Names that can refer to the program's own callables: functions and externs, and variables given
// a lambda. A builtin's name found here is not treated as the builtin. The sets cover the whole
// tree without regard to scope.
struct CallableNames {
  NameSet definedFuncs;
  NameSet boundNames;
};

// What the call sites show about each callee: the largest number of unnamed arguments in one call,
// and whether some call names an argument. lintCowMutation uses this to leave out parameters that
// no call fills.
struct PositionalCallFacts {
  std::unordered_map<std::string, int64_t> maxArgs;
  NameSet hasNamed;
  NameSet called;
};

bool isUpperFirst(const std::string& s) { return !s.empty() && s[0] >= 'A' && s[0] <= 'Z'; }

// A name starting with an upper-case letter is never counted as a user call, even when the program
// defines it, so "Enqueue" keeps its builtin meaning while "enqueue" gives way to a user function.
bool isUserCall(const std::string& name, const CallableNames& names) {
  return !isUpperFirst(name) &&
         (names.definedFuncs.count(name) != 0 || names.boundNames.count(name) != 0);
}

// Falls back to the namespace function when the call has no plain name; the result can still be
// empty, and callers test for that.
const std::string& calleeOf(const Node* call) {
  return call->callName().empty() ? call->nsFunc() : call->callName();
}

CallableNames collectCallableNames(Node* tree) {
  CallableNames c;
  walkPreOrder(tree, [&c](Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        c.definedFuncs.insert(n->fnName());
        break;
      case nkExternDef:
        c.definedFuncs.insert(n->extAwkName());
        break;
      case nkLet:
      case nkLocal:
      case nkStatic:
        if (isLambdaValued(n->declInit().get())) {
          c.boundNames.insert(n->declName());
          // Both spellings are recorded, so a call matches whichever of the two it carries.
          if (!n->declOriginalName().empty()) c.boundNames.insert(n->declOriginalName());
        }
        break;
      case nkAssign:
        if (n->asgnTarget() && n->asgnTarget()->kind() == nkVar &&
            isLambdaValued(n->asgnValue().get()))
          c.boundNames.insert(n->asgnTarget()->varName());
        break;
      default:
        break;
    }
    return true;
  });
  return c;
}

PositionalCallFacts collectPositionalCallFacts(Node* tree) {
  PositionalCallFacts f;
  walkPreOrder(tree, [&f](Node* n) {
    if (n->kind() != nkCall) return true;
    const std::string& callee = calleeOf(n);
    if (callee.empty()) return true;
    f.called.insert(callee);
    const StrList& names = n->callArgNames();
    int64_t unnamed = 0;
    bool anyNamed = false;
    for (size_t i = 0; i < n->callArgs().size(); ++i) {
      if (i < names.size() && !names[i].empty())
        anyNamed = true;
      else
        unnamed++;
    }
    if (anyNamed) f.hasNamed.insert(callee);
    // Keeps the maximum over all calls: f(a) and f(a, b) together give 2. The entry is created
    // even for a call without arguments, which records 0.
    int64_t& m = f.maxArgs[callee];
    if (m < unnamed) m = unnamed;
    return true;
  });
  return f;
}

bool isMutatingBuiltin(const std::string& n) {
  static const NameSet names = {"enqueue",  "dequeue",     "push_front", "pop_front", "pop_back",
                                "set_path", "delete_path", "Enqueue",    "Dequeue",   "PushFront",
                                "PopFront", "PopBack",     "SetPath",    "DeletePath"};
  return names.count(n) != 0;
}

// These two count as mutators only when the call stands as a statement; used as a value, they are
// ignored.
bool isStatementOnlyMutator(const std::string& n) {
  return n == "ValuePush" || n == "ValueSetPath";
}

// Gives the name of the candidate parameter this call mutates, or an empty string. Both
// scanParamMutations and trackReassignment ask here, so they agree on what a mutation is.
std::string mutatedParamOfCall(const Node* n, const CallableNames& names, bool stmt,
                               const NameSet& cands, const NameSet& shadowed) {
  if (n->kind() != nkCall || n->callArgs().empty() || n->callName().empty()) return {};
  const std::string& name = n->callName();
  const bool stmtOnly = isStatementOnlyMutator(name);
  if (!isMutatingBuiltin(name) && !stmtOnly) return {};
  if (isUserCall(name, names)) return {};
  if (stmtOnly && !stmt) return {};
  // Only a plain variable as the first argument counts; a field or element of a parameter does
  // not.
  const Node* a = n->callArgs()[0].get();
  if (a == nullptr || a->kind() != nkVar) return {};
  // A lambda parameter of the same name hides the candidate, so changing it does not touch the
  // outer parameter.
  if (!cands.count(a->varName()) || shadowed.count(a->varName())) return {};
  return a->varName();
}

// Collects over one function body: `found` holds each mutated candidate and `locs` the place of
// its first mutation. The references must outlive the scan.
struct MutationScan {
  const CallableNames& names;
  const NameSet& cands;
  NameSet found;
  std::unordered_map<std::string, std::pair<int64_t, int64_t>> locs;
};

void scanParamMutations(MutationScan& s, Node* n, bool stmt, const NameSet& shadowed) {
  if (n == nullptr) return;
  if (n->kind() == nkLambda) {
    // Defaults are scanned with the outer shadow set, before the lambda's own parameters are added
    // for its body.
    for (const NodeRef& d : n->lamDefaults()) scanParamMutations(s, d.get(), false, shadowed);
    NameSet inner = shadowed;
    for (const std::string& p : n->lamParams()) inner.insert(p);
    scanParamMutations(s, n->lamBody().get(), false, inner);
    return;
  }
  if (n->kind() == nkCall) {
    std::string p = mutatedParamOfCall(n, s.names, stmt, s.cands, shadowed);
    if (!p.empty()) {
      s.found.insert(p);
      // emplace leaves an existing entry alone, so the first mutation met in the walk gives the
      // position to report.
      s.locs.emplace(p, std::make_pair(n->line, n->col));
    }
  }
  const bool isStmt = n->kind() == nkExprStmt;
  Node* expr = isStmt ? n->esExpr().get() : nullptr;
  // The statement flag holds only for the direct expression of an expression statement:
  // ValuePush(p, x) on its own counts, while the same call inside another call's arguments does
  // not.
  forEachChild(n, [&](Node* c) { scanParamMutations(s, c, isStmt && c == expr, shadowed); });
}

// Result of following one parameter through a body. `ok` turns false at the first mutation that a
// plain reassignment does not surely precede, and nothing sets it back.
struct ReassignState {
  std::string name;
  const NameSet& cands;
  const CallableNames& names;
  bool ok = true;
  bool sawMutation = false;
};

// Walks the body roughly in execution order. `s` says whether the parameter has surely been
// reassigned before this node, and the return value says the same for the point after it. Once
// reassigned, the name no longer holds the caller's value, so later mutations are harmless to the
// rule.
bool trackReassignment(Node* n, bool s, bool inLambda, bool stmt, ReassignState& c,
                       const NameSet& shadowed) {
  if (n == nullptr) return s;
  auto walk = [&](Node* child, bool st, bool flag) {
    return trackReassignment(child, st, inLambda, flag, c, shadowed);
  };
  switch (n->kind()) {
    case nkBlock: {
      bool st = s;
      for (const NodeRef& x : n->blkStmts()) st = walk(x.get(), st, false);
      return st;
    }
    case nkExprStmt:
      return walk(n->esExpr().get(), s, true);
    case nkIf: {
      bool cnd = walk(n->ifCond().get(), s, false);
      bool t = walk(n->ifThen().get(), cnd, true);
      // Without an else branch, only what the condition established survives, as the branch may be
      // skipped. With both, each must reassign: "if (c) p = q; enqueue(p, 1)" enters the call with
      // false and clears `ok`.
      if (!n->ifElse()) return cnd;
      bool e = walk(n->ifElse().get(), cnd, true);
      return t && e;
    }
    case nkWhile: {
      bool cnd = walk(n->whCond().get(), s, false);
      // The body's result is dropped because it may run zero times; it is walked only for the
      // mutations inside it.
      walk(n->whBody().get(), cnd, true);
      return cnd;
    }
    case nkDoWhile: {
      // The body runs at least once before the condition, so its state carries on.
      bool b = walk(n->dwBody().get(), s, true);
      return walk(n->dwCond().get(), b, false);
    }
    case nkForC: {
      bool i = walk(n->fcInit().get(), s, false);
      bool cnd = walk(n->fcCond().get(), i, false);
      walk(n->fcBody().get(), cnd, true);
      // The step starts from the state after the condition, not after the body, which keeps the
      // answer on the cautious side.
      walk(n->fcPost().get(), cnd, false);
      return cnd;
    }
    case nkForIn:
      walk(n->fiBody().get(), s, true);
      return s;
    case nkAssign: {
      const Node* t = n->asgnTarget().get();
      // Only plain assignment to the bare name outside a lambda counts as a reassignment; compound
      // operators and element targets fall through to the general case.
      if (n->asgnOp() == aoAssign && t != nullptr && t->kind() == nkVar && t->varName() == c.name &&
          !inLambda) {
        // The right side is checked with the old state, since it is evaluated before the name gets
        // its new value: p = pop_front(p) still mutates the incoming collection.
        walk(n->asgnValue().get(), s, false);
        return true;
      }
      bool st = walk(n->asgnTarget().get(), s, false);
      return walk(n->asgnValue().get(), st, false);
    }
    case nkLambda: {
      NameSet inner = shadowed;
      for (const std::string& p : n->lamParams()) inner.insert(p);
      // A lambda's body starts from false whatever came before, because the walk does not know
      // when it will run. Assignments in it do not count either, so the outer state comes back
      // unchanged.
      trackReassignment(n->lamBody().get(), false, true, false, c, inner);
      return s;
    }
    case nkCall:
      // Judged with the state on entry to the call, before its arguments are walked.
      if (mutatedParamOfCall(n, c.names, stmt, c.cands, shadowed) == c.name) {
        c.sawMutation = true;
        if (!s) c.ok = false;
      }
      break;
    default:
      break;
  }
  const bool isStmt = n->kind() == nkExprStmt;
  Node* expr = isStmt ? n->esExpr().get() : nullptr;
  bool st = s;
  forEachChild(n, [&](Node* child) { st = walk(child, st, isStmt && child == expr); });
  return st;
}

bool mutatedOnlyAfterReassign(Node* body, const std::string& name, const CallableNames& names,
                              const NameSet& cands) {
  ReassignState c{name, cands, names};
  trackReassignment(body, false, false, false, c, NameSet());
  // Requiring a seen mutation keeps a body in which this walk met none from being exempted.
  return c.ok && c.sawMutation;
}

bool returnsParam(Node* body, const std::string& name) {
  bool found = false;
  walkPreOrder(body, [&](Node* n) {
    // Does not descend into lambdas, because their return statements leave the lambda and not this
    // function.
    if (found || n->kind() == nkLambda) return false;
    if (n->kind() == nkReturn && n->retVal() && n->retVal()->kind() == nkVar &&
        n->retVal()->varName() == name)
      found = true;
    return !found;
  });
  return found;
}

// The names an `__intent` statement of the body gives a mode: a parameter
// among them is declared as a mode in its list would declare it.
NameSet intentDeclaredNames(Node* body) {
  NameSet out;
  walkPreOrder(body, [&out](Node* n) {
    std::string name;
    ParamMode m;
    if (matchIntentDecl(n, name, m)) out.insert(name);
    return true;
  });
  return out;
}

using Summaries = std::map<std::string, std::set<std::string>>;

// Reports mutated by-value parameters of top-level functions and gives back, by function name, the
// parameters found. The summaries then drive the call-site rule.
Summaries lintCowMutation(LintResult& r, Node* tree, const CallableNames& names,
                          CowMutationMode mode, const PositionalCallFacts& facts) {
  Summaries summaries;
  if (tree->kind() != nkProgram) return summaries;
  for (const NodeRef& item : tree->items()) {
    Node* fn = item.get();
    if (fn == nullptr || fn->kind() != nkFunctionDef) continue;
    const StrList& params = fn->fnParams();
    const std::string& fname = fn->fnName();
    // Parameters beyond the longest call never receive a caller's collection: if f(a, b, c) is
    // only called as f(x) and f(x, y), reach is 2 and c is no candidate. All parameters stay in
    // play when the function is never called by name or some call uses named arguments, whose
    // positions prove nothing.
    int64_t reach = int64_t(params.size());
    if (!fname.empty() && facts.called.count(fname) && !facts.hasNamed.count(fname)) {
      auto it = facts.maxArgs.find(fname);
      reach = it == facts.maxArgs.end() ? 0 : it->second;
    }
    NameSet cands;
    const NameSet intents = intentDeclaredNames(fn->fnBody().get());
    for (size_t i = 0; i < params.size() && int64_t(i) < reach; ++i) {
      const auto& modes = fn->fnParamModes();
      // Mode and type lists may be shorter than the parameter list; a missing mode counts as the
      // default and a missing type as possibly a collection.
      if (i < modes.size() && modes[i] != pmDefault) continue;
      if (intents.count(params[i])) continue;
      const auto& types = fn->fnParamTypes();
      const TypeExpr* t = i < types.size() ? types[i].get() : nullptr;
      if (t != nullptr && !isCollectionTypeExpr(t)) continue;
      cands.insert(params[i]);
    }
    if (cands.empty()) continue;
    MutationScan scan{names, cands, {}, {}};
    scanParamMutations(scan, fn->fnBody().get(), false, NameSet());
    // Gathered first and erased afterwards, as erasing from `found` inside the loop over it would
    // invalidate the iterator.
    std::vector<std::string> exempt;
    for (const std::string& p : scan.found)
      if (mutatedOnlyAfterReassign(fn->fnBody().get(), p, names, cands)) exempt.push_back(p);
    for (const std::string& p : exempt) scan.found.erase(p);
    if (scan.found.empty()) continue;
    if (mode != cmOff) {
      // Goes through the parameters rather than the unordered `found`, so findings come in
      // declaration order.
      for (const std::string& p : params) {
        // Returning the parameter silences the finding here only. It stays in the summary below,
        // so a caller that ignores the returned collection can still be reported.
        if (!scan.found.count(p) || returnsParam(fn->fnBody().get(), p)) continue;
        auto loc = scan.locs.find(p);
        int64_t line = loc == scan.locs.end() ? fn->line : loc->second.first;
        int64_t col = loc == scan.locs.end() ? fn->col : loc->second.second;
        addFinding(r,
                   "mutation of value-semantic collection param '" + p +
                       "' is not visible to the caller (a by-value collection is a copy); "
                       "declare the param `inout` or return the collection",
                   line, col, mode == cmError ? lsError : lsWarn, "cow-mutation", fn->srcFile);
      }
    }
    // Merges instead of replacing, so functions sharing a name pool their mutated parameters.
    summaries[fname].insert(scan.found.begin(), scan.found.end());
  }
  return summaries;
}

bool isCollectionBuiltin(const std::string& n) {
  static const NameSet names = {
      "clone",       "contains",     "delete_path", "dequeue",    "difference",   "enqueue",
      "exists_path", "extend",       "get_path",    "index_of",   "intersection", "is_empty",
      "is_subset",   "items",        "keys",        "merge",      "peek_back",    "peek_front",
      "pop_back",    "pop_front",    "push_front",  "reverse",    "set_path",     "slice",
      "sort",        "union",        "values",      "Clone",      "Contains",     "DeletePath",
      "Dequeue",     "Difference",   "Enqueue",     "ExistsPath", "Extend",       "GetPath",
      "IndexOf",     "Intersection", "IsEmpty",     "IsSubset",   "Items",        "Keys",
      "Merge",       "PeekBack",     "PeekFront",   "PopBack",    "PopFront",     "PushFront",
      "Reverse",     "SetPath",      "Slice",       "Sort",       "Union",        "Values"};
  return names.count(n) != 0;
}

// Gathers variable names with evidence of holding a collection: a collection type, a collection
// literal as value, or use as the first argument of a collection builtin. It works by name over
// the whole tree, so evidence in one scope counts for that name everywhere.
NameSet collectCollectionVars(Node* tree, const CallableNames& names) {
  NameSet vars;
  walkPreOrder(tree, [&](Node* n) {
    switch (n->kind()) {
      case nkLet:
      case nkLocal:
      case nkStatic:
        if (!n->declName().empty() &&
            ((n->declType() && isCollectionTypeExpr(n->declType().get())) ||
             (n->declInit() && n->declInit()->kind() == nkCollectionLit)))
          vars.insert(n->declName());
        break;
      case nkAssign:
        if (n->asgnTarget() && n->asgnTarget()->kind() == nkVar && n->asgnValue() &&
            n->asgnValue()->kind() == nkCollectionLit)
          vars.insert(n->asgnTarget()->varName());
        break;
      case nkCall:
        // A user function of the same name says nothing about its argument's type, hence the
        // isUserCall test.
        if (!n->callArgs().empty() && isCollectionBuiltin(n->callName()) &&
            !isUserCall(n->callName(), names)) {
          const Node* a = n->callArgs()[0].get();
          if (a != nullptr && a->kind() == nkVar && !a->varName().empty())
            vars.insert(a->varName());
        }
        break;
      default:
        break;
    }
    return true;
  });
  return vars;
}

// Borrowed inputs of the call-site walk; lintCowMutationRules keeps them alive as locals until the
// scan ends.
struct CallsiteScan {
  LintResult& r;
  CowMutationMode mode;
  const Summaries& summaries;
  const std::unordered_map<std::string, Node*>& fnDefs;
  const NameSet& collVars;
};

// `target` is the variable that receives this node's value directly, or empty when there is none.
void scanCowCallsites(CallsiteScan& s, Node* n, const std::string& target) {
  if (n == nullptr) return;
  if (n->kind() == nkCall) {
    const std::string& callee = calleeOf(n);
    auto sum = callee.empty() ? s.summaries.end() : s.summaries.find(callee);
    auto def = callee.empty() ? s.fnDefs.end() : s.fnDefs.find(callee);
    // Needs both the summary, for which parameters are mutated, and the definition, to turn an
    // argument's position into a parameter name.
    if (sum != s.summaries.end() && def != s.fnDefs.end()) {
      const NodeList& args = n->callArgs();
      const StrList& argNames = n->callArgNames();
      const StrList& params = def->second->fnParams();
      for (size_t i = 0; i < args.size(); ++i) {
        const Node* a = args[i].get();
        if (a == nullptr || a->kind() != nkVar) continue;
        std::string param;
        // A named argument maps by its name, others by their position; surplus positional
        // arguments have no parameter and are skipped.
        if (i < argNames.size() && !argNames[i].empty())
          param = argNames[i];
        else if (i < params.size())
          param = params[i];
        else
          continue;
        if (!sum->second.count(param)) continue;
        const std::string& v = a->varName();
        // In q = f(q) the result replaces the passed variable, so the change is not lost and
        // nothing is reported.
        if (v.empty() || !s.collVars.count(v) || v == target) continue;
        addFinding(s.r,
                   "call passes collection '" + v + "' to parameter '" + param + "' of '" + callee +
                       "()', which mutates it by value; the mutation is not visible here "
                       "(declare that parameter `inout` or assign the call's return value back)",
                   n->line, n->col, s.mode == cmError ? lsError : lsWarn, "cow-mutation-callsite",
                   n->srcFile);
      }
    }
  }
  const Node* value = nullptr;
  std::string assignTarget;
  if (n->kind() == nkAssign && n->asgnTarget() && n->asgnTarget()->kind() == nkVar) {
    value = n->asgnValue().get();
    assignTarget = n->asgnTarget()->varName();
  }
  static const std::string none;
  forEachChild(n, [&](Node* c) {
    // Only the assigned value itself inherits the target: in q = g(f(q)) the inner call is walked
    // with none, and its argument q can be reported.
    scanCowCallsites(s, c, value != nullptr && c == value ? assignTarget : none);
  });
}

// Whether some top-level function has a by-value parameter that could hold
// a collection: without one neither rule can report, and a run's advisory
// costs no more than this look at the program's items.
bool mayHaveCandidates(const Node* tree) {
  // Applies the same mode and type tests as lintCowMutation but not its call-reach and intent
  // tests, so it may let through a tree that yields no candidates but never holds back one that
  // would.
  if (tree->kind() != nkProgram) return false;
  for (const NodeRef& item : tree->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    const auto& modes = item->fnParamModes();
    const auto& types = item->fnParamTypes();
    for (size_t i = 0; i < item->fnParams().size(); ++i) {
      if (i < modes.size() && modes[i] != pmDefault) continue;
      const TypeExpr* t = i < types.size() ? types[i].get() : nullptr;
      if (t == nullptr || isCollectionTypeExpr(t)) return true;
    }
  }
  return false;
}

}  // namespace

// Runs the rules in dependency order: callable names and call facts over the whole tree, then the
// parameter rule, then the call-site rule on its summaries. A null tree, the off mode or a dialect
// outside the family ends it before any walk.
void lintCowMutationRules(LintResult& r, Node* tree, Dialect d, CowMutationMode mode) {
  if (tree == nullptr || mode == cmOff || !isDorrikFamily(d) || !mayHaveCandidates(tree)) return;
  CallableNames names = collectCallableNames(tree);
  PositionalCallFacts facts = collectPositionalCallFacts(tree);
  Summaries summaries = lintCowMutation(r, tree, names, mode, facts);
  // With no mutated parameters there is nothing a call site could match, so the remaining walks
  // are spared.
  if (summaries.empty()) return;
  std::unordered_map<std::string, Node*> fnDefs;
  if (tree->kind() == nkProgram)
    for (const NodeRef& item : tree->items())
      if (item && item->kind() == nkFunctionDef) fnDefs[item->fnName()] = item.get();
  NameSet collVars = collectCollectionVars(tree, names);
  CallsiteScan scan{r, mode, summaries, fnDefs, collVars};
  scanCowCallsites(scan, tree, std::string());
}

}  // namespace ombrix
