// The alias pass run once per parsed file: a collision check against the
// names the file defines, then one walk that rewrites references whose name
// or first scope segment is an alias.
#include "frontend/modules/file_alias.hpp"

#include <algorithm>
#include <vector>

#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Scope [alias, rest...] becomes target followed by rest.
bool expandScope(StrList& scope, const AliasTable& aliases) {
  if (scope.empty()) return false;
  auto hit = aliases.find(scope.front());
  if (hit == aliases.end()) return false;
  StrList out = hit->second;
  out.insert(out.end(), scope.begin() + 1, scope.end());
  scope = std::move(out);
  return true;
}

// A bare name that is an alias: one segment renames, more qualify.
void expandName(std::string& name, StrList& scope, const AliasTable& aliases) {
  if (!scope.empty()) return;
  auto hit = aliases.find(name);
  if (hit == aliases.end()) return;
  const StrList& target = hit->second;
  name = target.back();
  if (target.size() > 1) scope.assign(target.begin(), target.end() - 1);
}

void rewriteCall(Node* n, const AliasTable& aliases) {
  if (n->callIsBuiltin()) return;
  StrList& scope = n->nsPath();
  if (expandScope(scope, aliases) || !scope.empty()) return;
  auto hit = aliases.find(n->callName());
  if (hit == aliases.end()) return;
  const StrList& target = hit->second;
  if (target.size() == 1) {
    n->callName() = target.front();
  } else if (target.size() == 2 && target.front() == "builtins") {
    n->callName() = canonicalCollectionOp(target[1], dlDorrik);
    n->callIsBuiltin() = true;
    n->nsPath().clear();
    n->nsFunc() = "builtins." + target[1];
  } else {
    n->nsPath().assign(target.begin(), target.end() - 1);
    n->nsFunc() = target.back();
    n->callName().clear();
  }
}

void rewriteOne(Node* n, const AliasTable& aliases) {
  if (n->kind() == nkCall) {
    rewriteCall(n, aliases);
    return;
  }
  if (n->kind() == nkVar && n->varIsBuiltinScalar()) return;
  forEachReferenceScope(n, [&](std::string& name, StrList& scope) {
    if (!expandScope(scope, aliases)) expandName(name, scope, aliases);
  });
}

}  // namespace

std::string lastSegment(const StrList& path) { return path.back(); }

void applyAliases(Node* node, const AliasTable& aliases) {
  // Iterative: statement chains can be far deeper than the C stack allows
  // for recursion.
  walkPreOrder(node, [&](Node* n) {
    rewriteOne(n, aliases);
    return true;
  });
}

void resolveFileAliases(const NodeList& items, const AliasTable& aliases) {
  if (aliases.empty()) return;
  ParserNameSet defined;
  for (const NodeRef& item : items) {
    if (!item) continue;
    if (item->kind() == nkNamespaceActor && !item->nsActorPath().empty())
      defined.insert(item->nsActorPath().front());
    else if (item->kind() == nkFunctionDef)
      defined.insert(item->fnNsRename().empty() ? item->fnName() : item->fnNsRename().front());
  }
  // Sorted, so that of several collisions the same one is always reported.
  std::vector<const std::string*> names;
  names.reserve(aliases.size());
  for (const auto& entry : aliases) names.push_back(&entry.first);
  std::sort(names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* name : names) {
    if (defined.count(*name))
      throw ParseError("alias '" + *name +
                           "' collides with a function or namespace of the same name in "
                           "this file",
                       0, 0);
  }
  for (const NodeRef& item : items) applyAliases(item.get(), aliases);
}

}  // namespace ombrix
