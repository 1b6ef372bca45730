// The collision check walks every namespaced name once and maps each path to
// the prefix its flat names take in the mode in force.
#include "frontend/checks/ns_collisions.hpp"

#include <map>

#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

std::string dotted(const StrList& p) {
  std::string s;
  for (size_t i = 0; i < p.size(); ++i) s += (i ? "." : "") + p[i];
  return s;
}

}  // namespace

std::string checkNsMangleCollisions(Node* program, std::string_view mode) {
  if (!program) return {};
  std::map<std::string, StrList> byPrefix;  // prefix -> first path seen
  std::string error;
  auto note = [&](const StrList& path) {
    if (path.empty() || !error.empty()) return;
    if (path.size() == 1 && path[0] == "builtins") return;
    std::string flat = mangleNsName(path, "", mode);
    auto [it, fresh] = byPrefix.emplace(flat, path);
    if (!fresh && it->second != path)
      error = "namespaces '" + dotted(it->second) + "' and '" + dotted(path) +
              "' mangle to the same prefix '" + flat +
              "'; rename one of them or set `pragma mangle_compat=flat`";
  };
  walkPreOrder(program, [&](Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        note(n->fnNsRename());
        break;
      case nkVar:
        note(n->varNsScope());
        break;
      case nkIndex:
        note(n->idxNsScope());
        break;
      case nkIn:
        note(n->inNsScope());
        break;
      case nkDelete:
        note(n->delNsScope());
        break;
      case nkCall:
        note(n->nsPath());
        break;
      default:
        break;
    }
    return error.empty();
  });
  return error;
}

}  // namespace ombrix
