// The visibility check runs first in the front end, before directive
// expansion renames namespaced functions. Flat names ("ns__f") and `in`
// tests are held to the same rules as qualified names.
#include "frontend/checks/ns_visibility.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

using NameSets = std::map<StrList, std::set<std::string>>;

// All four tables are keyed by namespace path. checkNamespaceVisibility fills them completely
// before any use is tested, so a use that comes before its declaration is judged like any other.
struct NsVisibility {
  NameSets allF, expF, privV, expV;
};

// True when cur is qual itself or lies inside it. Code in a.b.c may use private names of a.b,
// since {a, b} starts {a, b, c}; code in a may not, because the path a.b is longer than its own.
bool hasPrefix(const StrList& qual, const StrList& cur) {
  if (qual.size() > cur.size()) return false;
  for (size_t i = 0; i < qual.size(); ++i)
    if (qual[i] != cur[i]) return false;
  return true;
}

std::string joinPath(const StrList& p, const char* sep) {
  std::string s;
  for (size_t i = 0; i < p.size(); ++i) s += (i ? sep : "") + p[i];
  return s;
}

bool inSet(const NameSets& t, const StrList& p, const std::string& n) {
  auto it = t.find(p);
  return it != t.end() && it->second.count(n);
}

// The flat names (both mangling forms) of every namespaced function and
// private binding, so that a name written already flattened is held to the
// same rule as the qualified one.
using FlatIndex = std::map<std::string, std::pair<StrList, std::string>>;

// Both forms are entered whatever mode is in force. emplace keeps the first entry, so where two
// names flatten alike, a function wins over a variable.
FlatIndex buildFlatIndex(const NsVisibility& vis) {
  FlatIndex index;
  for (const NameSets* sets : {&vis.allF, &vis.privV})
    for (const auto& [path, names] : *sets)
      for (const std::string& n : names)
        for (const char* mode : {"flat", "hash"})
          index.emplace(mangleNsName(path, n, mode), std::make_pair(path, n));
  return index;
}

bool splitFlat(const std::string& flat, const FlatIndex& index, StrList& path, std::string& name) {
  auto it = index.find(flat);
  if (it == index.end()) return false;
  path = it->second.first;
  name = it->second.second;
  return true;
}

// Holds references only, so both tables must outlive it. An empty error means that no violation
// has been found.
struct Checker {
  const NsVisibility& vis;
  const FlatIndex& flat;
  std::string error;

  // A namespace that exports no function has no private ones: the expF test fails and all its
  // functions stay callable. Exporting a single function makes the others private.
  bool privateFunction(const StrList& p, const std::string& f) const {
    return vis.expF.count(p) && vis.allF.count(p) && inSet(vis.allF, p, f) &&
           !inSet(vis.expF, p, f);
  }
  bool privateVar(const StrList& p, const std::string& v) const {
    return inSet(vis.privV, p, v) && !inSet(vis.expV, p, v);
  }

  // cur is the namespace path of the code that contains n, empty at top level. A violation is
  // reported through error only, and the caller stops at the first.
  void test(const Node* n, const StrList& cur) {
    StrList flatPath;
    std::string flatName;
    switch (n->kind()) {
      case nkCall:
        if (n->callIsBuiltin()) return;
        // A qualified name is judged by its own path; the flat index is consulted only when no
        // path was written.
        if (!n->nsPath().empty()) {
          if (!hasPrefix(n->nsPath(), cur) && privateFunction(n->nsPath(), n->nsFunc()))
            return fnError(n->nsFunc(), n->nsPath(), n);
        } else if (splitFlat(n->callName(), flat, flatPath, flatName) &&
                   !hasPrefix(flatPath, cur) && privateFunction(flatPath, flatName)) {
          return fnError(flatName, flatPath, n);
        }
        return;
      case nkVar:
        if (!n->varNsScope().empty()) {
          if (!hasPrefix(n->varNsScope(), cur) && privateVar(n->varNsScope(), n->varName()))
            return varError("variable", n->varName(), n->varNsScope(), n);
        } else if (splitFlat(n->varName(), flat, flatPath, flatName) && !hasPrefix(flatPath, cur) &&
                   privateVar(flatPath, flatName)) {
          return varError("variable", flatName, flatPath, n);
        }
        return;
      case nkIndex:
        return arrayTest(n->idxArr(), n->idxNsScope(), cur, n);
      case nkDelete:
        return arrayTest(n->delArr(), n->delNsScope(), cur, n);
      case nkIn:
        return arrayTest(n->inArr(), n->inNsScope(), cur, n);
      case nkForIn:
        return arrayTest(n->fiArr(), n->fiArrNsScope(), cur, n);
      default:
        return;
    }
  }

  // Arrays are named by a string on the node that uses them, not by a variable node, so the
  // variable case never sees them and they need this test of their own.
  void arrayTest(const std::string& arr, const StrList& scope, const StrList& cur, const Node* n) {
    StrList flatPath;
    std::string flatName;
    if (!scope.empty()) {
      if (!hasPrefix(scope, cur) && privateVar(scope, arr)) varError("array", arr, scope, n);
    } else if (splitFlat(arr, flat, flatPath, flatName) && !hasPrefix(flatPath, cur) &&
               privateVar(flatPath, flatName)) {
      varError("array", flatName, flatPath, n);
    }
  }

  void fnError(const std::string& f, const StrList& p, const Node* n) {
    error = "function '" + f + "' is private to namespace '" + joinPath(p, ".") +
            "' - mark it `export` to call it from outside" + positionSuffix(n);
  }
  void varError(const char* what, const std::string& v, const StrList& p, const Node* n) {
    error = std::string(what) + " '" + v + "' is private to namespace '" + joinPath(p, ".") +
            "' - it was declared `let`" + positionSuffix(n);
  }
};

}  // namespace

std::string positionSuffix(const Node* n) {
  return " at line " + std::to_string(n->line) + ", column " + std::to_string(n->col);
}

std::string checkNamespaceVisibility(Node* program) {
  if (!program || program->kind() != nkProgram) return {};
  NsVisibility vis;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef && !item->fnNsRename().empty()) {
      vis.allF[item->fnNsRename()].insert(item->fnName());
      if (item->exported()) vis.expF[item->fnNsRename()].insert(item->fnName());
    }
  // The mark sits on single uses, so one marked node anywhere in the tree makes the name private
  // for the whole program.
  walkPreOrder(program, [&vis](Node* n) {
    if (n->kind() == nkVar && n->nsPrivate() && !n->varNsScope().empty())
      vis.privV[n->varNsScope()].insert(n->varName());
    if (n->kind() == nkIndex && n->idxNsPrivate() && !n->idxNsScope().empty())
      vis.privV[n->idxNsScope()].insert(n->idxArr());
    return true;
  });
  for (const NodeRef& item : program->items()) {
    // Exports sit in rules of a namespace (its top-level statements).
    if (!item || item->kind() != nkRule || item->ruleNsOrigin().empty()) continue;
    const StrList& path = item->ruleNsOrigin();
    walkPreOrder(item.get(), [&](Node* n) {
      if (n->kind() != nkExport) return true;
      vis.expV[path].insert(n->exName());
      return false;
    });
  }
  // Without namespaced functions or private bindings there is nothing to violate, which saves
  // building the index and the second walk.
  if (vis.allF.empty() && vis.privV.empty()) return {};
  const FlatIndex flat = buildFlatIndex(vis);
  Checker checker{vis, flat, {}};
  // Explicit stack of (node, path of its parent).
  std::vector<std::pair<Node*, const StrList*>> stack{{program, nullptr}};
  const StrList empty;
  while (!stack.empty() && checker.error.empty()) {
    // The pair is copied out before the pop, as the pushes below may move the stack's storage.
    auto [n, parentPath] = stack.back();
    stack.pop_back();
    const StrList& cur = parentPath ? *parentPath : empty;
    checker.test(n, cur);
    if (!checker.error.empty()) break;
    const StrList* childPath = &cur;
    // The new path holds for the children; the rule or function node itself was tested with its
    // parent's path. A function always sets the path, so a plain one, whose path is empty, counts
    // as outside every namespace. The pointers refer to paths held in the tree, which this walk
    // leaves unchanged.
    if (n->kind() == nkRule && !n->ruleNsOrigin().empty()) childPath = &n->ruleNsOrigin();
    if (n->kind() == nkFunctionDef) childPath = &n->fnNsRename();
    size_t mark = stack.size();
    forEachChild(n, [&](Node* c) {
      if (c) stack.emplace_back(c, childPath);
    });
    // Turns the children just pushed around so that the first is popped first. Without it the walk
    // would not be in pre-order and a later violation could be reported first.
    std::reverse(stack.begin() + static_cast<long>(mark), stack.end());
  }
  return checker.error;
}

}  // namespace ombrix
