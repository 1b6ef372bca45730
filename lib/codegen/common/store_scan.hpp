// The first statement or expression that stores into a scalar variable
// itself (not into an element of its value): an assignment, a step, a
// for-in variable, a getline target, or an argument a call may bind by
// reference. The C and Nim back ends ask it before they keep a binding in
// a native variable of its declared type.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Calls stored(name) for every variable the node c itself stores into, of
// the kinds above; nothing for a node of any other kind.
template <class Stored>
void forEachStoreAt(const Node* c, Stored stored) {
  auto var = [&stored](const Node* e) {
    if (e && e->kind() == nkVar) stored(e->varName());
  };
  switch (c->kind()) {
    case nkAssign:
      var(c->asgnTarget().get());
      break;
    case nkPreIncr:
    case nkPostIncr:
    case nkPreDecr:
    case nkPostDecr:
      var(c->incrTarget().get());
      break;
    case nkForIn:
      stored(c->fiVar());
      break;
    case nkGetline:
      var(c->glTarget().get());
      break;
    case nkCall:
      for (const NodeRef& a : c->callArgs()) var(a.get());
      break;
    default:
      break;
  }
}

// `named(name)` tells whether a variable name is one asked about.
template <class Named>
const Node* firstStoreInto(const Node* root, Named named) {
  const Node* found = nullptr;
  walkPreOrder(root, [&](const Node* c) {
    if (found) return false;
    forEachStoreAt(c, [&](const std::string& v) {
      if (!found && named(v)) found = c;
    });
    return !found;
  });
  return found;
}

// How many stores of the kinds firstStoreInto finds each variable takes
// under root, in one walk: a back end asks it once for every binding.
inline std::unordered_map<std::string, uint32_t> storeCounts(const Node* root) {
  std::unordered_map<std::string, uint32_t> counts;
  walkPreOrder(root, [&counts](const Node* c) {
    forEachStoreAt(c, [&counts](const std::string& v) { ++counts[v]; });
    return true;
  });
  return counts;
}

}  // namespace ombrix
