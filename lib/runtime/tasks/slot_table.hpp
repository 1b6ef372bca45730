// SlotTable: a fixed table of records, one per thread-worker slot, made at
// the first use. As a plain global array its constructors ran at every start
// (touching pages a program without threads never reads) and its
// destructors at every exit; it is never freed, as workers may outlive exit.
#pragma once

#include <atomic>
#include <cstddef>

namespace ombrix {

template <typename T, size_t N>
class SlotTable {
 public:
  T& operator[](size_t i) {
    T* items = items_.load(std::memory_order_acquire);
    return (items != nullptr ? items : make())[i];
  }

 private:
  T* make() {
    T* fresh = new T[N];
    T* seen = nullptr;
    if (items_.compare_exchange_strong(seen, fresh, std::memory_order_acq_rel)) return fresh;
    delete[] fresh;
    return seen;
  }

  std::atomic<T*> items_{nullptr};
};

}  // namespace ombrix
