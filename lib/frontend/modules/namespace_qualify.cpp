// Namespace member qualification and the on_hatch rule: the tree walkers
// that a namespace block, a namespaced include and a loaded module run over
// their members. Every walk uses an explicit stack: bodies nest deeply.
#include "frontend/modules/namespace_qualify.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>
#include <vector>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

constexpr std::string_view kSpecialVarList[] = {
    "ARGC", "ARGV", "CONVFMT", "ENVIRON", "FILENAME", "FNR", "FS",     "NF",
    "NR",   "OFMT", "OFS",     "ORS",     "RLENGTH",  "RS",  "RSTART", "SUBSEP",
};
// Packed: a table of views is relocated data, written at every start.
constexpr auto kSpecialVars = packNames<kSpecialVarList>();

// Children pushed in reverse so the walk visits them in field order.
void pushChildren(Node* n, std::vector<Node*>& stack) {
  const std::size_t mark = stack.size();
  forEachChild(n, [&stack](Node* c) {
    if (c) stack.push_back(c);
  });
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
}

void applyRuleName(const Parser& p, Node& rule, const std::string& joined, ParserNameSet& seen) {
  std::string& name = rule.ruleName();
  if (name.empty()) return;
  if (!seen.insert(name).second)
    err(p, "duplicate pattern name '" + name + "' in namespace '" + joined + "'");
  name = joined + "." + name;
}

// Calls, declared names and free names of one rule action or function body.
void qualifyBody(Node* body, const StrList& nsPath, const ParserNameSet& siblings,
                 ParserNameSet locals) {
  if (!body) return;
  qualifyNamespaceCalls(body, nsPath, siblings);
  collectDeclaredNames(body, locals);
  qualifyNamespaceVars(body, nsPath, locals);
}

}  // namespace

std::string joinNsPath(const StrList& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += '.';
    out += path[i];
  }
  return out;
}

bool isNsSpecialVar(std::string_view name) {
  for (std::string_view s : kSpecialVars)
    if (s == name) return true;
  return false;
}

void forEachReferenceScope(Node* n, FunctionRef<void(std::string& name, StrList& scope)> f) {
  switch (n->kind()) {
    case nkVar:
      return f(n->varName(), n->varNsScope());
    case nkIndex:
      return f(n->idxArr(), n->idxNsScope());
    case nkIn:
      return f(n->inArr(), n->inNsScope());
    case nkDelete:
      return f(n->delArr(), n->delNsScope());
    case nkForIn:
      // A for-in holds its names as text: they name the same key and array
      // as every other reference in the body, so they take the same path.
      f(n->fiVar(), n->fiVarNsScope());
      return f(n->fiArr(), n->fiArrNsScope());
    default:
      return;
  }
}

void qualifyNamespaceCalls(Node* node, const StrList& nsPath, const ParserNameSet& siblings) {
  walkPreOrder(node, [&](Node* n) {
    if (n->kind() == nkCall && n->nsPath().empty() && !n->callIsBuiltin() &&
        !n->callName().empty() && siblings.count(n->callName())) {
      n->nsPath() = nsPath;
      n->nsFunc() = std::move(n->callName());
      n->callName().clear();
    }
    return true;
  });
}

void collectDeclaredNames(Node* node, ParserNameSet& locals) {
  walkPreOrder(node, [&](Node* n) {
    const NodeKind k = n->kind();
    if (k == nkLet || k == nkLocal || k == nkStatic) locals.insert(n->declName());
    return true;
  });
}

void qualifyNamespaceVars(Node* node, const StrList& path, const ParserNameSet& locals) {
  if (!node) return;
  struct Work {
    Node* node;
    const ParserNameSet* locals;
  };
  // Lambda bodies see their parameters as locals too; the widened sets
  // live here for the whole walk so the work items can point at them.
  std::deque<ParserNameSet> widened;
  std::vector<Work> stack{{node, &locals}};
  std::vector<Node*> kids;
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    Node* n = w.node;
    if (n->kind() == nkLambda) {
      if (n->lamBody()) {
        widened.push_back(*w.locals);
        widened.back().insert(n->lamParams().begin(), n->lamParams().end());
        stack.push_back({n->lamBody().get(), &widened.back()});
      }
      const NodeList& defaults = n->lamDefaults();
      for (auto it = defaults.rbegin(); it != defaults.rend(); ++it)
        if (*it) stack.push_back({it->get(), w.locals});
      continue;
    }
    forEachReferenceScope(n, [&](const std::string& name, StrList& scope) {
      if (scope.empty() && !w.locals->count(name) && !isNsSpecialVar(name)) scope = path;
    });
    kids.clear();
    pushChildren(n, kids);
    for (Node* c : kids) stack.push_back({c, w.locals});
  }
}

void qualifyNamespaceMembers(const Parser& p, const StrList& nsPath, NodeList& functions,
                             NodeList& rules, NodeList& actorRules) {
  ParserNameSet siblings;
  for (const NodeRef& fn : functions) siblings.insert(fn->fnName());

  for (const NodeRef& fn : functions) {
    fn->fnNsRename() = nsPath;
    const StrList& params = fn->fnParams();
    qualifyBody(fn->fnBody().get(), nsPath, siblings, ParserNameSet(params.begin(), params.end()));
  }

  const std::string joined = joinNsPath(nsPath);
  ParserNameSet seen;
  for (const NodeRef& rule : rules) {
    rule->ruleNsOrigin() = nsPath;
    applyRuleName(p, *rule, joined, seen);
    qualifyBody(rule->ruleAction().get(), nsPath, siblings, {});
  }
  for (const NodeRef& rule : actorRules) {
    rule->ruleNsOrigin() = nsPath;
    applyRuleName(p, *rule, joined, seen);
    Node* pattern = rule->rulePattern().get();
    if (rule->ruleAction()) {
      ParserNameSet locals;
      if (pattern && pattern->kind() == nkPatHatch)
        locals.insert(pattern->hatchParams().begin(), pattern->hatchParams().end());
      qualifyBody(rule->ruleAction().get(), nsPath, siblings, std::move(locals));
    }
    // Calls in a pattern keep their names; range patterns are not walked.
    if (pattern && pattern->kind() == nkPatExpr) qualifyNamespaceVars(pattern, nsPath, {});
  }
}

void addOnHatchRule(const StrList& nsPath, const NodeList& functions, NodeList& actorRules) {
  const Node* handler = nullptr;
  for (const NodeRef& fn : functions) {
    if (fn->fnName() == "on_hatch") {
      handler = fn.get();
      break;
    }
  }
  if (!handler) return;
  const std::int64_t line = handler->line, col = handler->col;
  NodeList args;
  const std::size_t count = handler->fnParams().size();
  args.reserve(count);
  for (std::size_t j = 1; j <= count; ++j)
    args.push_back(newVar("_dk_hatch_arg_" + std::to_string(j), line, col));
  NodeRef call = newCall("", std::move(args), false, line, col);
  call->nsPath() = nsPath;
  call->nsFunc() = "on_hatch";
  NodeList stmts;
  stmts.push_back(newExprStmt(call));
  NodeRef rule =
      newRule(newPatHatch(line, col, {}), newBlock(std::move(stmts), line, col), line, col);
  rule->ruleNsOrigin() = nsPath;
  actorRules.push_back(std::move(rule));
}

}  // namespace ombrix
