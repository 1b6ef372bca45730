// Values evaluated from a list of nodes (call arguments, subscripts, literal
// elements) with inline room for the short lists that are the rule, so the
// built-ins, element paths and literals allocate only for long lists.
#pragma once

#include <cstddef>
#include <vector>

#include "interp/builtins/builtin_dispatch.hpp"

namespace ombrix {

template <size_t kInline>
class StackValues {
 public:
  // n values, each the default value until filled through operator[].
  explicit StackValues(size_t n) : n_(n) {
    if (n_ > kInline) {
      big_.resize(n_);
      p_ = big_.data();
    }
  }
  // Each node evaluated once, in order.
  StackValues(Interp& in, const NodeList& nodes) : StackValues(nodes.size()) {
    for (size_t i = 0; i < n_; ++i) evalExpr(in, nodes[i].get(), p_[i]);
  }
  // Arguments [from, to) of a built-in call, in order; a missing one is
  // builtinArg's index error.
  StackValues(Interp& in, Node* call, size_t from, size_t to)
      : StackValues(to > from ? to - from : 0) {
    for (size_t i = 0; i < n_; ++i) evalExpr(in, builtinArg(call, from + i), p_[i]);
  }
  // p_ may point into the object itself.
  StackValues(const StackValues&) = delete;
  StackValues& operator=(const StackValues&) = delete;

  AwkValue& operator[](size_t i) noexcept { return p_[i]; }
  const AwkValue* data() const noexcept { return p_; }
  AwkValue* data() noexcept { return p_; }
  size_t size() const noexcept { return n_; }

 private:
  AwkValue small_[kInline];
  std::vector<AwkValue> big_;
  AwkValue* p_ = small_;
  size_t n_ = 0;
};

}  // namespace ombrix
