// A reference model for the randomised array tests: values by key, and the
// insertion order of the keys that are not dense integer keys (the order a
// walk of the array must follow after the dense ones).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/value/awk_array.hpp"

namespace ombrix::arraytest {

template <class V>
struct KeyOrderModel {
  std::map<std::string, V> values;
  std::vector<std::string> order;  // non-dense keys, first insertion

  V* touch(const std::string& k) {
    uint32_t i;
    if (!values.count(k) && !denseKeyIndex(k, i)) order.push_back(k);
    return &values[k];
  }
  void erase(const std::string& k) {
    if (!values.erase(k)) return;
    for (size_t j = 0; j < order.size(); ++j)
      if (order[j] == k) {
        order.erase(order.begin() + long(j));
        break;
      }
  }
};

}  // namespace ombrix::arraytest
