// The operands of ARGV: the elements at integer subscripts 1 .. ARGC-1. A
// program may set ARGC far beyond the elements it has (1e15, 2^53, 1e300),
// so the walk visits the elements present rather than every index below ARGC.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "runtime/value/awk_array.hpp"

namespace ombrix {

// The integer i whose canonical subscript is key ("7", never "07", "+7" or
// "7.0"), for 0 <= i <= 2^53, where each integer has a double of its own.
bool argvIntegerSubscript(std::string_view key, int64_t& i) noexcept;

// Whether the indexes from .. end-1 are few enough to probe one by one.
inline bool argvSpanProbed(const AwkArray& argv, int64_t from, double end) noexcept {
  return end - double(from) <= double(argv.len()) + 16.0;
}

// Calls fn(i) for integer subscripts i present with from <= i < trunc(argc)
// until fn returns true; true when it did. A short span is probed index by
// index, in ascending order; a long one is one walk over the keys present, in
// the array's order.
template <class F>
bool anyArgvIndex(const AwkArray& argv, int64_t from, double argc, F&& fn) {
  const double end = std::trunc(argc);
  if (!(end > double(from))) return false;
  if (argvSpanProbed(argv, from, end)) {
    for (int64_t i = from; double(i) < end; ++i)
      if (argv.contains(double(i)) && fn(i)) return true;
    return false;
  }
  int64_t cursor = 0;
  Str key;
  while (argv.nextKeyLive(cursor, key)) {
    int64_t i;
    if (argvIntegerSubscript(key.view(), i) && i >= from && double(i) < end && fn(i)) return true;
  }
  return false;
}

// The least integer subscript present with from <= i < trunc(argc).
bool nextArgvIndex(const AwkArray& argv, int64_t from, double argc, int64_t& out);

}  // namespace ombrix
