#include "runtime/value/argv_walk.hpp"

namespace ombrix {

bool argvIntegerSubscript(std::string_view key, int64_t& i) noexcept {
  // 2^53 has 16 digits.
  if (key.empty() || key.size() > 16 || (key[0] == '0' && key.size() > 1)) return false;
  int64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > (int64_t(1) << 53)) return false;
  i = v;
  return true;
}

bool nextArgvIndex(const AwkArray& argv, int64_t from, double argc, int64_t& out) {
  bool found = false;
  int64_t least = 0;
  const double end = std::trunc(argc);
  // A short span is probed in order, so its first index is the least; a walk
  // over the keys looks at them all.
  const bool probed = argvSpanProbed(argv, from, end);
  anyArgvIndex(argv, from, end, [&](int64_t i) {
    if (!found || i < least) least = i;
    found = true;
    return probed;
  });
  if (found) out = least;
  return found;
}

}  // namespace ombrix
