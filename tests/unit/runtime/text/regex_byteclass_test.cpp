// The next byte in or out of a set, sixteen bytes at a time for a few ranges
// and by table otherwise, against a byte-by-byte scan: sets at both ends of
// the byte range, every start and length around the block size.
#include "runtime/text/regex_byteclass.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

ByteSet setOf(std::initializer_list<std::pair<int, int>> ranges) {
  ByteSet s;
  for (auto [lo, hi] : ranges)
    for (int c = lo; c <= hi; ++c) s.add(static_cast<unsigned char>(c));
  return s;
}

template <bool in>
size_t naiveFind(const ByteSet& set, const std::string& s, size_t i) {
  while (i < s.size() && set.has(static_cast<unsigned char>(s[i])) != in) ++i;
  return i;
}

TEST(ByteClassScan, AgreesWithAByteByByteScan) {
  ByteSet all;
  all.complement();
  const std::vector<ByteSet> sets = {
      ByteSet(),                                                  // nothing
      all,                                                        // everything
      setOf({{'x', 'x'}}),                                        // one byte
      setOf({{0, 0}}),                                            // NUL only
      setOf({{0xff, 0xff}}),                                      // the top byte
      setOf({{'0', '9'}}),                                        // a range
      setOf({{'A', 'Z'}, {'a', 'z'}}),                            // two
      setOf({{'0', '9'}, {'A', 'F'}, {'a', 'f'}}),                // three
      setOf({{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}),    // four
      setOf({{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}}),            // five: the table
      setOf({{0x80, 0xff}}),                                      // high bytes
      setOf({{0, 0x7f}}),                                         // low bytes
      setOf({{0x7f, 0x80}}),                                      // across the sign
      setOf({{0, 'a' - 1}, {'a' + 1, 0xff}}),                     // [^a]
      setOf({{'s', 's'}, {'c', 'c'}, {'k', 'k'}, {0xc3, 0xc3}}),  // first bytes
  };
  uint32_t seed = 7;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (size_t k = 0; k < sets.size(); ++k) {
    const ByteClassScan scan(sets[k]);
    for (int round = 0; round < 60; ++round) {
      std::string s;
      size_t len = next() % 70;
      // Mostly bytes from a small pool, so runs in and out of the set occur.
      const unsigned char pool[] = {'0', '9', 'a', 'z',  'A',  'x',  's',  '_',
                                    0,   1,   5,   0x7f, 0x80, 0xc3, 0xff, ' '};
      for (size_t j = 0; j < len; ++j)
        s.push_back(char(next() % 4 == 0 ? next() % 256 : pool[next() % 16]));
      const auto* b = reinterpret_cast<const unsigned char*>(s.data());
      for (size_t from = 0; from <= s.size(); ++from) {
        EXPECT_EQ(scan.find<true>(b, from, s.size()), naiveFind<true>(sets[k], s, from))
            << "set " << k << " round " << round << " from " << from;
        EXPECT_EQ(scan.find<false>(b, from, s.size()), naiveFind<false>(sets[k], s, from))
            << "set " << k << " round " << round << " from " << from;
      }
    }
    for (int c = 0; c < 256; ++c)
      EXPECT_EQ(scan.has(static_cast<unsigned char>(c)),
                sets[k].has(static_cast<unsigned char>(c)));
  }
}

}  // namespace
}  // namespace ombrix
