// A work stack with inline room for the common shallow case, so that walks
// over trees and operator chains allocate only for long ones.
#pragma once

#include <cstddef>
#include <vector>

namespace ombrix {

template <class T, size_t N = 16>
class SmallStack {
 public:
  void push(T v) {
    if (n_ < N) {
      inline_[n_++] = v;
    } else {
      spill_.push_back(v);
      ++n_;
    }
  }
  T pop() {
    --n_;
    if (n_ < N) return inline_[n_];
    T v = spill_.back();
    spill_.pop_back();
    return v;
  }
  bool empty() const noexcept { return n_ == 0; }
  size_t size() const noexcept { return n_; }

 private:
  T inline_[N];
  std::vector<T> spill_;
  size_t n_ = 0;
};

}  // namespace ombrix
