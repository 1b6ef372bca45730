// The key walk shared by the string and numeric arrays: dense slots by index,
// then the live entries of the hash part in first-insertion order. Only those
// two array sources include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/value/str.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// One cursor spans both parts (dense slots first, then hash positions), so a
// walk resumes where it stopped without holding an iterator; `plen` is the
// dense length.
template <class Map>
inline bool nextDenseThenHashKey(int64_t plen, const std::vector<uint8_t>& packedSet,
                                 const Map& data, int64_t& cursor, Str& key) {
  while (cursor < plen) {
    int64_t c = cursor++;
    if (packedSet[size_t(c)]) {
      key = int64ToStr(c);
      return true;
    }
  }
  size_t d = size_t(cursor - plen);
  size_t end = data.positionCount();
  while (d < end && !data.isLive(d)) ++d;
  if (d >= end) {
    cursor = plen + int64_t(d);
    return false;
  }
  key = data.entryAt(d).key;
  cursor = plen + int64_t(d) + 1;
  return true;
}

}  // namespace ombrix
