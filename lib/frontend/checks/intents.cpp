// Intent lowering runs only where intents occur: programs without them pay
// one iterative scan. A compound element assignment on an inout or copy name
// keeps its operator (the old element is read and combined first).
#include "frontend/checks/intents.hpp"

#include <algorithm>

#include "frontend/checks/intent_decl.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

bool isCollectionDialect(Dialect d) { return d == dlDorrik || d == dlDorrikin; }

bool isOneOf(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (s == n) return true;
  return false;
}

bool isPathSetter(const std::string& n) {
  return isOneOf(n, {"set_path", "SetPath", "ValueSetPath"});
}

bool isMutatingOp(const std::string& n) {
  return isOneOf(n,
                 {"set_path",  "SetPath",  "ValueSetPath", "ValuePush", "delete_path", "DeletePath",
                  "enqueue",   "Enqueue",  "dequeue",      "Dequeue",   "push_front",  "PushFront",
                  "pop_front", "PopFront", "pop_back",     "PopBack",   "sort",        "Sort",
                  "reverse",   "Reverse",  "merge",        "Merge",     "extend",      "Extend"});
}

bool mentionsIntentCall(const Node* n) {
  bool found = false;
  walkPreOrder(n, [&found](const Node* c) {
    if (c->kind() == nkCall && c->callName().rfind("__intent", 0) == 0) found = true;
    return !found;
  });
  return found;
}

bool parseMode(const std::string& text, ParamMode& m) {
  if (text == "borrow") return m = pmBorrow, true;
  if (text == "alias") return m = pmAlias, true;
  if (text == "inout") return m = pmInout, true;
  if (text == "copy") return m = pmCopy, true;
  return false;
}

NodeRef builtinCall(std::string_view name, NodeList args, const Node* at) {
  return newCall(name, std::move(args), true, at->line, at->col, {}, 64, at->srcFile);
}

NodeRef indexOn(const std::string& arr, NodeList indices, const Node* at) {
  return newIndex(arr, std::move(indices), at->line, at->col, at->srcFile);
}

NodeRef lowerIntentCall(Node* n, Dialect d) {
  const bool coll = isCollectionDialect(d);
  if (n->kind() == nkCall && n->callName() == "__intent_read" && n->callArgs().size() >= 2 &&
      n->callArgs()[0] && n->callArgs()[0]->kind() == nkVar) {
    if (coll) return builtinCall("get_path", n->callArgs(), n);
    NodeList idx(n->callArgs().begin() + 1, n->callArgs().end());
    return indexOn(n->callArgs()[0]->varName(), std::move(idx), n);
  }
  if (n->kind() != nkExprStmt || !n->esExpr() || n->esExpr()->kind() != nkCall) return nullptr;
  Node* c = n->esExpr().get();
  const NodeList& a = c->callArgs();
  if (a.empty() || !a[0] || a[0]->kind() != nkVar) return nullptr;
  const std::string& x = a[0]->varName();
  if (c->callName() == "__intent_write" && a.size() > 2) {
    if (coll) return newExprStmt(builtinCall("set_path", a, c));
    NodeList idx(a.begin() + 1, a.end() - 1);
    return newExprStmt(newAssign(aoAssign, indexOn(x, std::move(idx), c), a.back()));
  }
  if (c->callName() == "__intent_make" && a.size() == 2) {
    if (coll)
      return newExprStmt(newAssign(aoAssign, newVar(x, c->line, c->col, c->srcFile),
                                   builtinCall("ValueList", NodeList{a[1]}, c)));
    NodeList idx{newNumber(0, "0", c->line, c->col, c->srcFile)};
    return newExprStmt(newAssign(aoAssign, indexOn(x, std::move(idx), c), a[1]));
  }
  return nullptr;
}

NodeRef lowerIntentCalls(Node* n, Dialect d) {
  if (!n) return nullptr;
  if (NodeRef r = lowerIntentCall(n, d)) return r;
  mapChildren(n, [d](Node* c) { return lowerIntentCalls(c, d); });
  return NodeRef(n);
}

void setParamMode(Node* fn, size_t i, ParamMode m) {
  std::vector<ParamMode>& modes = fn->fnParamModes();
  if (modes.size() < fn->fnParams().size()) modes.resize(fn->fnParams().size(), pmDefault);
  modes[i] = m;
}

NodeRef lowerLocalIntents(Node* fn, Node* n, Dialect d, std::vector<Diagnostic>& sink) {
  if (!n) return nullptr;
  if (n->kind() == nkBlock) {
    NodeList out;
    for (NodeRef& s : n->blkStmts())
      if (NodeRef r = lowerLocalIntents(fn, s.get(), d, sink)) out.push_back(std::move(r));
    n->blkStmts() = std::move(out);
    return NodeRef(n);
  }
  std::string x;
  ParamMode m;
  if (matchIntentDecl(n, x, m)) {
    const StrList& ps = fn->fnParams();
    auto it = std::find(ps.begin(), ps.end(), x);
    if (it != ps.end()) {
      setParamMode(fn, static_cast<size_t>(it - ps.begin()), m);
      return nullptr;
    }
    fn->fnLocalIntents()[x] = m;
    if (m == pmCopy)
      return newExprStmt(newAssign(
          aoAssign, newVar(x, n->line, n->col, n->srcFile),
          builtinCall("__intent_copy", NodeList{newVar(x, n->line, n->col, n->srcFile)}, n)));
    if (m == pmInout || m == pmAlias)
      sink.push_back(
          Diagnostic{"local intent '" + x + "' may only be copy or borrow", n->line, n->col});
    return nullptr;
  }
  if (NodeRef r = lowerIntentCall(n, d)) return r;
  mapChildren(n, [&](Node* c) { return lowerLocalIntents(fn, c, d, sink); });
  return NodeRef(n);
}

void borrowError(const std::string& name, const Node* at, std::vector<Diagnostic>& sink) {
  sink.push_back(Diagnostic{"borrow intent is read-only; collection '" + name + "' is written",
                            at->line, at->col});
}

NodeRef checkBorrowWrites(Node* fn, Node* n, Dialect d, std::vector<Diagnostic>& sink) {
  if (!n) return nullptr;
  if (n->kind() == nkExprStmt && n->esExpr()) {
    Node* e = n->esExpr().get();
    std::string name;
    NodeList args;
    if (e->kind() == nkCall && isPathSetter(e->callName()) && e->callArgs().size() >= 3 &&
        e->callArgs()[0] && e->callArgs()[0]->kind() == nkVar) {
      name = e->callArgs()[0]->varName();
      args = e->callArgs();
    } else if (e->kind() == nkAssign && e->asgnTarget() && e->asgnTarget()->kind() == nkVar &&
               e->asgnValue() && e->asgnValue()->kind() == nkCall &&
               isPathSetter(e->asgnValue()->callName()) && e->asgnValue()->callArgs().size() >= 3) {
      name = e->asgnTarget()->varName();
      args = e->asgnValue()->callArgs();
    } else if (e->kind() == nkAssign && e->asgnTarget() && e->asgnTarget()->kind() == nkIndex) {
      Node* t = e->asgnTarget().get();
      name = t->idxArr();
      NodeRef value = e->asgnValue();
      if (e->asgnOp() != aoAssign) {
        // x[k] op= v: the old element combined with v, so the operator stays.
        NodeList readArgs{newVar(name, e->line, e->col, e->srcFile)};
        for (const NodeRef& i : t->idxIndices()) readArgs.push_back(copyTree(i.get()));
        value = newBinary(compoundBinOp(e->asgnOp()),
                          builtinCall("get_path", std::move(readArgs), e), value);
      }
      args.push_back(newVar(name, e->line, e->col, e->srcFile));
      for (const NodeRef& i : t->idxIndices()) args.push_back(i);
      args.push_back(value);
    }
    const ParamMode m = name.empty() ? pmDefault : intentOf(fn, name);
    if ((m == pmInout || m == pmCopy) && (isCollectionDialect(d) || e->kind() == nkCall)) {
      n->esExpr() = newAssign(aoAssign, newVar(name, e->line, e->col, e->srcFile),
                              builtinCall("__intent_set_path", std::move(args), e));
      return NodeRef(n);
    }
  }
  auto targetName = [](const Node* t) -> std::string {
    if (!t) return {};
    if (t->kind() == nkVar) return t->varName();
    if (t->kind() == nkIndex) return t->idxArr();
    return {};
  };
  switch (n->kind()) {
    case nkAssign: {
      std::string t = targetName(n->asgnTarget().get());
      if (!t.empty() && intentOf(fn, t) == pmBorrow) borrowError(t, n, sink);
      break;
    }
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      std::string t = targetName(n->incrTarget().get());
      if (!t.empty() && intentOf(fn, t) == pmBorrow) borrowError(t, n, sink);
      break;
    }
    case nkDelete:
      if (intentOf(fn, n->delArr()) == pmBorrow) borrowError(n->delArr(), n, sink);
      break;
    case nkCall:
      if (!n->callArgs().empty() && n->callArgs()[0] && n->callArgs()[0]->kind() == nkVar &&
          intentOf(fn, n->callArgs()[0]->varName()) == pmBorrow && isMutatingOp(n->callName()))
        borrowError(n->callArgs()[0]->varName(), n, sink);
      break;
    default:
      break;
  }
  mapChildren(n, [&](Node* c) { return checkBorrowWrites(fn, c, d, sink); });
  return NodeRef(n);
}

bool hasIntents(const Node* fn) {
  for (ParamMode m : fn->fnParamModes())
    if (m != pmDefault) return true;
  for (const auto& [name, m] : fn->fnLocalIntents())
    if (m != pmDefault) return true;
  return false;
}

}  // namespace

bool matchIntentDecl(const Node* s, std::string& name, ParamMode& mode) {
  if (!s || s->kind() != nkExprStmt) return false;
  const Node* e = s->esExpr().get();
  if (!e || e->kind() != nkCall || e->callName() != "__intent" || e->callArgs().size() != 2)
    return false;
  const Node* v = e->callArgs()[0].get();
  const Node* t = e->callArgs()[1].get();
  if (!v || !t || v->kind() != nkVar || t->kind() != nkString) return false;
  if (!parseMode(t->strVal(), mode)) return false;
  name = v->varName();
  return true;
}

ParamMode intentOf(const Node* fn, const std::string& name) {
  const StrList& ps = fn->fnParams();
  auto it = std::find(ps.begin(), ps.end(), name);
  if (it != ps.end()) {
    const size_t i = static_cast<size_t>(it - ps.begin());
    return i < fn->fnParamModes().size() ? fn->fnParamModes()[i] : pmDefault;
  }
  auto li = fn->fnLocalIntents().find(name);
  return li == fn->fnLocalIntents().end() ? pmDefault : li->second;
}

void checkIntents(Node* program, std::vector<Diagnostic>& errors, Dialect dialect) {
  if (!program || program->kind() != nkProgram) return;
  std::vector<Diagnostic> sink;
  const NodeList items = program->items();
  for (const NodeRef& item : items) {
    if (!item || item->kind() != nkFunctionDef || !item->fnBody()) continue;
    Node* fn = item.get();
    if (mentionsIntentCall(fn->fnBody().get())) {
      lowerLocalIntents(fn, fn->fnBody().get(), dialect, sink);
      lowerIntentCalls(fn->fnBody().get(), dialect);
    }
    if (hasIntents(fn)) checkBorrowWrites(fn, fn->fnBody().get(), dialect, sink);
  }
  if (mentionsIntentCall(program)) lowerIntentCalls(program, dialect);
  errors.insert(errors.end(), sink.begin(), sink.end());
}

void checkParamModes(Node* root, const std::unordered_map<std::string, Node*>& defs,
                     std::vector<Diagnostic>& errors) {
  walkPreOrder(root, [&](Node* n) {
    if (n->kind() == nkFunctionDef) {
      const std::vector<ParamMode>& modes = n->fnParamModes();
      for (size_t i = 0; i < modes.size() && i < n->fnParams().size(); ++i) {
        if (modes[i] == pmDefault) continue;
        if (i < n->fnParamTypes().size() && n->fnParamTypes()[i] &&
            !isCollectionTypeExpr(n->fnParamTypes()[i].get()))
          errors.push_back(Diagnostic{
              "parameter '" + shownName(n->fnParams()[i]) + "': intent requires a collection type",
              n->line, n->col, n->srcFile});
      }
    } else if (n->kind() == nkCall && !n->callIsBuiltin()) {
      auto it = defs.find(n->callName());
      if (it != defs.end()) {
        const Node* d = it->second;
        ArgBinding b = bindNamedArgs(n->callArgNames(), n->callArgs().size(), d->fnParams());
        if (b.error.empty()) {
          const std::vector<ParamMode>& modes = d->fnParamModes();
          for (size_t i = 0; i < modes.size() && i < b.slots.size(); ++i) {
            if (modes[i] != pmInout && modes[i] != pmAlias) continue;
            const int64_t a = b.slots[i];
            if (a < 0 || static_cast<size_t>(a) >= n->callArgs().size()) continue;
            const Node* arg = n->callArgs()[a].get();
            if (!arg || arg->kind() != nkVar || arg->varIsBuiltinScalar() || arg->varIsFuncRef())
              errors.push_back(Diagnostic{"call to '" + shownName(n->callName()) +
                                              "': " + (modes[i] == pmInout ? "inout" : "alias") +
                                              " parameter requires a mutable variable argument",
                                          n->line, n->col, n->srcFile});
          }
        }
      }
    }
    return true;
  });
}

}  // namespace ombrix
