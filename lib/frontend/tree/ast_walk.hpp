// The one child order per node kind, by which every analysis, checker, lint
// rule and back end walks a tree: forEachChild (visit), mapChildren (replace
// in place) and copyTree (deep copy without deep recursion).
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "frontend/tree/node.hpp"

namespace ombrix {

// A non-owning reference to a callable: walks take it instead of
// std::function so that a visitor costs no allocation.
template <class Sig>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  FunctionRef(F&& f) noexcept
      : obj_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* o, Args... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(a)...);
        }) {}

  R operator()(Args... a) const { return call_(obj_, std::forward<Args>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, Args...);
};

// Calls visit once per direct child of n (nil for a nil n: nothing), in the
// fixed order of the kind. Sequences are walked on a snapshot, so a visitor
// may change the node meanwhile. Does not recurse.
void forEachChild(Node* n, FunctionRef<void(Node*)> visit);

// The same walk for read-only passes.
inline void forEachChild(const Node* n, FunctionRef<void(const Node*)> visit) {
  forEachChild(const_cast<Node*>(n), [&visit](Node* c) { visit(c); });
}

// Replaces every direct child of n by f(child), in the same order; nil
// single children are never passed to f. Sequences are replaced in place.
void mapChildren(Node* n, FunctionRef<NodeRef(Node*)> f);

// Pre-order over root and everything below it, children in their fixed
// order; visit answers whether to enter the node's children. Nil children
// are skipped. Iterative, so long chains cost no native stack.
void walkPreOrder(Node* root, FunctionRef<bool(Node*)> visit);

inline void walkPreOrder(const Node* root, FunctionRef<bool(const Node*)> visit) {
  walkPreOrder(const_cast<Node*>(root), [&visit](Node* n) { return visit(n); });
}

// Pre-order over a program, children in their fixed order, each node with
// the name of the function it sits in ("" outside functions). A function
// definition is not visited itself, only its body under its name.
// Iterative, so long chains cost no native stack.
void walkScoped(Node* program, FunctionRef<void(Node*, const std::string&)> visit);

inline void walkScoped(const Node* program,
                       FunctionRef<void(const Node*, const std::string&)> visit) {
  walkScoped(const_cast<Node*>(program),
             [&visit](Node* n, const std::string& scope) { visit(n, scope); });
}

// Whether hit holds at root or at some node below it: pre-order, stopping
// at the first hit.
inline bool anyNode(const Node* root, FunctionRef<bool(const Node*)> hit) {
  bool found = false;
  walkPreOrder(root, [&](const Node* n) {
    if (!found && hit(n)) found = true;
    return !found;
  });
  return found;
}

// A deep copy of the tree under n that shares no listed child with it
// (unlisted references such as callTarget stay shared). Iterative.
NodeRef copyTree(const Node* n);

}  // namespace ombrix
