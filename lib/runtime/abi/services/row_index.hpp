// A name index over tables of rows (each row has a `name`): built once, at
// the first lookup, and kept for the life of the process, since lookups may
// still run while other statics are destroyed. The first row of a name wins.
#pragma once

#include <span>
#include <string_view>
#include <unordered_map>

namespace ombrix {

template <class Row>
class RowIndex {
 public:
  RowIndex() = default;
  template <class... Tables>
  explicit RowIndex(const Tables&... tables) {
    (add(std::span<const Row>(tables)), ...);
  }

  void add(std::span<const Row> rows) {
    for (const Row& r : rows) map_.emplace(r.name, &r);
  }
  const Row* find(std::string_view name) const {
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string_view, const Row*> map_;
};

}  // namespace ombrix
