// Rules on the tree's shape: an assignment used as a whole rule pattern, a
// library string whose alternatives will not all be tried, and parameters no
// caller passes (used as locals).
#include <map>
#include <set>

#include "frontend/tree/ast_walk.hpp"
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

// Two exported rules walk the syntax tree and add warnings without edits. lintBareAssign needs one
// walk, judges a node by itself, and also carries the extern library check, which relies on the
// paren test here. lintExtraParamLocal needs the whole program first: collectCallFacts gathers
// definitions and calls, and then each definition is compared with the longest call to its name.
bool isWrappedInOneParen(std::string_view s) {
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
  int64_t depth = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') {
      depth++;
    } else if (s[i] == ')') {
      // The first paren has closed before the end, so it does not span the string. `(a|b)(c|d)`
      // fails at index 4, while the inner `)` of `(a(b|c))` is met at depth 2 and passes.
      if (depth == 1 && i + 1 != s.size()) return false;
      depth--;
    }
  }
  // An unclosed paren fails here: `(()` begins and ends correctly but finishes at depth 1.
  return depth == 0;
}

namespace {

void lintExternLibShape(LintResult& r, const Node* n) {
  if (n->kind() != nkExternDef || n->extKind() != xkDynlib) return;
  const std::string& s = n->extHeaderOrLib();
  // Without a `|` there are no alternatives to expand, so the parens do not matter.
  if (s.find('|') == std::string::npos || isWrappedInOneParen(s)) return;
  addFinding(r,
             "extern lib=\"" + s +
                 "\" - a '|'-bearing dynlib string must be wrapped in exactly one outer '(...)' "
                 "spanning the whole string for Nim's {.dynlib.} to expand every alternative "
                 "(e.g. lib=\"(libfoo.so.1|libfoo.so|libfoo.dylib)\"); as written, part of the "
                 "string sits outside the parens and silently will not be tried as its own "
                 "candidate",
             n->line, n->col, lsWarn, "extern-lib-shape", n->srcFile);
}

// Facts are keyed by the name as written at the call. A name in called also has an entry in
// maxArgs, since both are filled at the same node.
struct CallFacts {
  std::map<std::string, int64_t> maxArgs;
  std::set<std::string> hasNamed;
  std::set<std::string> called;
  std::vector<Node*> defs;
};

CallFacts collectCallFacts(Node* tree) {
  CallFacts facts;
  walkPreOrder(tree, [&facts](Node* n) {
    if (n->kind() == nkFunctionDef) facts.defs.push_back(n);
    if (n->kind() == nkCall) {
      const std::string& name = n->callName();
      const int64_t k = int64_t(n->callArgs().size());
      facts.called.insert(name);
      // operator[] starts a new name at 0, so a function called only as `f()` keeps a maximum of 0
      // and all its parameters count as extra.
      int64_t& m = facts.maxArgs[name];
      if (m < k) m = k;
      for (const std::string& a : n->callArgNames())
        if (!a.empty()) facts.hasNamed.insert(name);
    }
    return true;
  });
  return facts;
}

}  // namespace

void lintBareAssign(LintResult& r, Node* tree) {
  walkPreOrder(tree, [&r](Node* n) {
    // The rule must have no action: `x = 5` alone is reported, `x = 5 { print }` is not.
    if (n->kind() == nkRule && !n->ruleAction() && n->rulePattern() &&
        n->rulePattern()->kind() == nkPatExpr && n->rulePattern()->peExpr() &&
        n->rulePattern()->peExpr()->kind() == nkAssign)
      addFinding(r,
                 "bare assignment used as a top-level pattern - this runs once PER INPUT RECORD, "
                 "not once at program start; move it into a BEGIN { } block",
                 n->line, n->col, lsWarn, "bare-assign", n->srcFile);
    lintExternLibShape(r, n);
    return true;
  });
}

void lintExtraParamLocal(LintResult& r, Node* tree, Dialect d, Dialect advice) {
  if (!isDorrikFamily(d)) return;
  CallFacts facts = collectCallFacts(tree);
  for (Node* def : facts.defs) {
    const std::string& f = def->fnName();
    // With no call there is nothing to compare against, and once any call uses named arguments the
    // argument count no longer tells which parameters were filled.
    if (f.empty() || isGeneratedName(f) || !facts.called.count(f) || facts.hasNamed.count(f))
      continue;
    auto it = facts.maxArgs.find(f);
    const int64_t m = it == facts.maxArgs.end() ? 0 : it->second;
    const StrList& params = def->fnParams();
    // For `f(a, b, tmp)` called as `f(1)` and `f(1, 2)`, m is 2 and only index 2, `tmp`, is
    // reported. One call that passes a third argument silences it.
    for (int64_t i = m; i < int64_t(params.size()); ++i) {
      const std::string& p = params[size_t(i)];
      std::string msg = "parameter '" + p + "' of function '" + f +
                        "' is never passed by any caller - it is used as a function-local; ";
      // d decides whether the rule runs at all; advice only chooses the wording of the remedy.
      if (isDorrikFamily(advice))
        msg += "in the Dorrik dialect prefer an explicit `local " + p + "`";
      else if (isPosixDialect(advice))
        msg +=
            "POSIX awk has no other locals: keep it after the real parameters, set apart by "
            "extra whitespace";
      else
        msg += "in the kelso dialect prefer `let " + p + "` in the function body";
      addFinding(r, msg, def->line, def->col, lsWarn, "extra-param-local", def->srcFile);
    }
  }
}

}  // namespace ombrix
