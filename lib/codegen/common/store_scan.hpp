// The first statement or expression that stores into a scalar variable
// itself (not into an element of its value): an assignment, a step, a
// for-in variable, a getline target, or an argument a call may bind by
// reference. The C and Nim back ends ask it before they keep a binding in
// a native variable of its declared type.
#pragma once

#include <string>
#include <unordered_map>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// `named(name)` tells whether a variable name is one asked about; an
// assignment `except` is not counted.
template <class Named>
const Node* firstStoreInto(const Node* root, Named named, const Node* except = nullptr) {
  auto isTarget = [&named](const Node* e) {
    return e && e->kind() == nkVar && named(e->varName());
  };
  const Node* found = nullptr;
  walkPreOrder(root, [&](const Node* c) {
    if (found) return false;
    bool hit = false;
    switch (c->kind()) {
      case nkAssign:
        hit = c != except && isTarget(c->asgnTarget().get());
        break;
      case nkPreIncr:
      case nkPostIncr:
      case nkPreDecr:
      case nkPostDecr:
        hit = isTarget(c->incrTarget().get());
        break;
      case nkForIn:
        hit = named(c->fiVar());
        break;
      case nkGetline:
        hit = isTarget(c->glTarget().get());
        break;
      case nkCall:
        for (const NodeRef& a : c->callArgs()) hit = hit || isTarget(a.get());
        break;
      default:
        break;
    }
    if (hit) found = c;
    return !hit;
  });
  return found;
}

// How many stores of the kinds firstStoreInto finds each variable takes
// under root, in one walk: a back end asks it once for every binding.
inline std::unordered_map<std::string, uint32_t> storeCounts(const Node* root) {
  std::unordered_map<std::string, uint32_t> counts;
  auto count = [&counts](const Node* e) {
    if (e && e->kind() == nkVar) ++counts[e->varName()];
  };
  walkPreOrder(root, [&](const Node* c) {
    switch (c->kind()) {
      case nkAssign:
        count(c->asgnTarget().get());
        break;
      case nkPreIncr:
      case nkPostIncr:
      case nkPreDecr:
      case nkPostDecr:
        count(c->incrTarget().get());
        break;
      case nkForIn:
        ++counts[c->fiVar()];
        break;
      case nkGetline:
        count(c->glTarget().get());
        break;
      case nkCall:
        for (const NodeRef& a : c->callArgs()) count(a.get());
        break;
      default:
        break;
    }
    return true;
  });
  return counts;
}

}  // namespace ombrix
