// The collision check walks every namespaced name once and maps each path to
// the prefix its flat names take in the mode in force, and each namespaced
// name to its whole flat name: flattening must give one name one meaning.
#include "frontend/checks/ns_collisions.hpp"

#include <map>
#include <utility>

#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

std::string dotted(const StrList& p) {
  std::string s;
  for (size_t i = 0; i < p.size(); ++i) s += (i ? "." : "") + p[i];
  return s;
}

struct CollisionCheck {
  std::string_view mode;
  std::map<std::string, StrList> byPrefix;  // prefix -> first path seen
  // flat name -> first (path, name) seen; a definition of a plain function
  // -> its node, checked against the namespaced definitions at the end.
  std::map<std::string, std::pair<StrList, std::string>> byName;
  std::map<std::string, std::pair<StrList, std::string>> definedFns;
  std::vector<const Node*> plainFns;
  std::string error;

  void note(const StrList& path, const std::string& name, bool definition) {
    if (path.empty() || !error.empty()) return;
    if (path.size() == 1 && path[0] == "builtins") return;
    std::string flat = mangleNsName(path, "", mode);
    auto [it, fresh] = byPrefix.emplace(flat, path);
    if (!fresh && it->second != path) {
      error = "namespaces '" + dotted(it->second) + "' and '" + dotted(path) +
              "' mangle to the same prefix '" + flat +
              "'; rename one of them or set `pragma mangle_compat=flat`";
      return;
    }
    // Distinct paths keep distinct prefixes, yet a separator inside a name
    // or a segment ("a.b__c" and "a.b.c" in flat mode) still meets another.
    std::string whole = mangleNsName(path, name, mode);
    auto [at, added] = byName.emplace(whole, std::make_pair(path, name));
    if (!added && (at->second.first != path || at->second.second != name)) {
      error = "names '" + dotted(at->second.first) + "." + at->second.second + "' and '" +
              dotted(path) + "." + name + "' mangle to the same name '" + whole +
              "'; rename one of them";
      return;
    }
    if (definition) definedFns.emplace(std::move(whole), std::make_pair(path, name));
  }
};

}  // namespace

std::string checkNsMangleCollisions(Node* program, std::string_view mode) {
  if (!program) return {};
  CollisionCheck c{mode, {}, {}, {}, {}, {}};
  walkPreOrder(program, [&c](Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        if (n->fnNsRename().empty())
          c.plainFns.push_back(n);
        else
          c.note(n->fnNsRename(), n->fnName(), true);
        break;
      case nkCall:
        c.note(n->nsPath(), n->nsFunc(), false);
        break;
      default:
        forEachReferenceScope(
            n, [&c](const std::string& name, const StrList& scope) { c.note(scope, name, false); });
        break;
    }
    return c.error.empty();
  });
  if (!c.error.empty()) return c.error;
  // A plain function written under a namespaced function's flat name would
  // replace it unseen (a call by the flat name is another matter: it means
  // the namespaced one).
  for (const Node* fn : c.plainFns) {
    auto it = c.definedFns.find(fn->fnName());
    if (it == c.definedFns.end()) continue;
    return "function '" + fn->fnName() + "' has the flat name of '" + dotted(it->second.first) +
           "." + it->second.second + "'; rename it";
  }
  return {};
}

}  // namespace ombrix
