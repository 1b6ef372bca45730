// Namespace owner resolution over the complete item list of a top-level
// parse: the owner tables are built from namespaced rules and functions,
// then namespace code has its scoped references moved to the owners.
#include "frontend/modules/namespace_owner.hpp"

#include <vector>

#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

constexpr char kSep = '\x1F';

bool tableHas(const NsNameTable& table, const std::string& key, const std::string& name) {
  auto it = table.find(key);
  return it != table.end() && it->second.count(name);
}

bool samePath(const StrList& a, const StrList& b) { return a == b; }

// Both tables are filled before any reference is rewritten and stay unchanged from then on.
// Variables come from assignments in namespaced rules, not from those in function bodies.
struct Owners {
  NsNameTable vars;   // nsVarOwners
  NsNameTable funcs;  // nsFuncs
};

void retargetCall(Node* n, const StrList& scope, const Owners& o) {
  if (n->callIsBuiltin()) return;
  // An unqualified call takes the nearest enclosing namespace that defines the function: in a.b, a
  // call of f defined in a becomes path {a} with function f. With no owner the call stays
  // unqualified.
  if (n->nsPath().empty()) {
    if (n->callName().empty()) return;
    StrList owner = findOwnerUpward(scope, n->callName(), o.funcs);
    if (owner.empty()) return;
    n->nsPath() = std::move(owner);
    n->nsFunc() = std::move(n->callName());
    // A moved-from string has no guaranteed content, and later passes tell a namespaced call by
    // its empty callName.
    n->callName().clear();
    return;
  }
  // A path that already names a defined function as written wins over any relative reading.
  if (n->nsFunc().empty() || tableHas(o.funcs, nsPathKey(n->nsPath()), n->nsFunc())) return;
  StrList candidate = findOwnerRelative(scope, n->nsPath(), n->nsFunc(), o.funcs);
  if (!candidate.empty()) n->nsPath() = std::move(candidate);
}

void retargetScoped(StrList& s, const std::string& name, const StrList& scope, const Owners& o) {
  // An empty scope marks a name that qualification left alone, such as a local or a special
  // variable.
  if (s.empty()) return;
  // Qualification gives free names the block's own path, so equality means the name may belong
  // further out. If a.b reads x and just a assigns it, the scope becomes {a}; with no owner it
  // stays a.b.
  if (samePath(s, scope)) {
    StrList owner = findOwnerUpward(scope, name, o.vars);
    if (!owner.empty() && !samePath(owner, s)) s = std::move(owner);
    return;
  }
  if (tableHas(o.vars, nsPathKey(s), name)) return;
  StrList candidate = findOwnerRelative(scope, s, name, o.vars);
  if (!candidate.empty()) s = std::move(candidate);
}

void retargetNsRefs(Node* node, const StrList& scope, const Owners& o) {
  walkPreOrder(node, [&](Node* n) {
    // Calls need their own branch because forEachReferenceScope passes over them.
    if (n->kind() == nkCall)
      retargetCall(n, scope, o);
    else
      forEachReferenceScope(
          n, [&](const std::string& name, StrList& s) { retargetScoped(s, name, scope, o); });
    return true;
  });
}

}  // namespace

std::string nsPathKey(const StrList& path, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count && i < path.size(); ++i) {
    if (i) key += kSep;
    key += path[i];
  }
  return key;
}

void addVarOwner(NsNameTable& owners, const StrList& path, const std::string& name) {
  auto [it, fresh] = owners.try_emplace(nsPathKey(path));
  if (fresh) it->second.reserve(64);
  it->second.insert(name);
}

void recordVarOwners(NsNameTable& owners, Node* node, const StrList& path) {
  walkPreOrder(node, [&](Node* n) {
    if (n->kind() == nkAssign && n->asgnTarget()) {
      const Node* t = n->asgnTarget().get();
      // An element assignment such as arr[i] = 1 makes the namespace an owner of the array name
      // arr.
      if (t->kind() == nkVar)
        addVarOwner(owners, path, t->varName());
      else if (t->kind() == nkIndex)
        addVarOwner(owners, path, t->idxArr());
    }
    return true;
  });
}

StrList findOwnerUpward(const StrList& path, const std::string& name, const NsNameTable& table) {
  // For a.b.c this tries a.b.c, a.b and a, so the innermost owner wins. The top level is not
  // tried, and an empty path finds nothing.
  for (std::size_t len = path.size(); len >= 1; --len) {
    if (tableHas(table, nsPathKey(path, len), name))
      return StrList(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(len));
  }
  return {};
}

StrList findOwnerRelative(const StrList& path, const StrList& scope, const std::string& name,
                          const NsNameTable& table) {
  // The decrement inside the test lets the unsigned d reach 0 without wrapping. From path a.c with
  // scope b the tries are a.c.b, a.b and b.
  for (std::size_t d = path.size() + 1; d-- > 0;) {
    StrList candidate(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(d));
    candidate.insert(candidate.end(), scope.begin(), scope.end());
    if (tableHas(table, nsPathKey(candidate), name)) return candidate;
  }
  return {};
}

// Must run before flattenNamespaceNames, which clears the paths and scopes read here. Two passes
// are needed so that a reference can reach an owner that appears later in the item list.
void resolveNamespaceOwners(NodeList& items) {
  if (items.empty()) return;
  Owners o;
  o.vars.reserve(32);
  o.funcs.reserve(32);
  for (const NodeRef& item : items) {
    if (!item) continue;
    if (item->kind() == nkRule && !item->ruleNsOrigin().empty()) {
      recordVarOwners(o.vars, item->ruleAction().get(), item->ruleNsOrigin());
    } else if (item->kind() == nkFunctionDef && !item->fnNsRename().empty()) {
      auto [it, fresh] = o.funcs.try_emplace(nsPathKey(item->fnNsRename()));
      if (fresh) it->second.reserve(64);
      it->second.insert(item->fnName());
    }
  }
  if (o.vars.empty() && o.funcs.empty()) return;
  for (const NodeRef& item : items) {
    if (!item) continue;
    switch (item->kind()) {
      case nkRule:
        if (!item->ruleNsOrigin().empty())
          retargetNsRefs(item->ruleAction().get(), item->ruleNsOrigin(), o);
        break;
      // The rules of this kind sit inside the item and use its path. They are rewritten here, but
      // their assignments were not recorded as owners in the first pass.
      case nkNamespaceActor:
        for (const NodeRef& r : item->nsActorItems())
          if (r && r->kind() == nkRule && r->ruleAction())
            retargetNsRefs(r->ruleAction().get(), item->nsActorPath(), o);
        break;
      case nkFunctionDef:
        if (!item->fnNsRename().empty())
          retargetNsRefs(item->fnBody().get(), item->fnNsRename(), o);
        break;
      default:
        break;
    }
  }
}

}  // namespace ombrix
