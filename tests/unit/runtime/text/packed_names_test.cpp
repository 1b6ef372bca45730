// Packed name lists: the same names, order and lookups as the views they are
// made from, with no pointer in the table.
#include "runtime/text/packed_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ombrix {
namespace {

constexpr std::string_view kSortedList[] = {"", "a", "ab", "b", "is_none", "zeta"};
constexpr auto kSorted = packNames<kSortedList>();
constexpr std::string_view kPlainList[] = {"List", "Set", "Queue"};
constexpr auto kPlain = packNames<kPlainList>();

// Plain data: nothing for the loader to relocate.
static_assert(std::is_trivially_copyable_v<decltype(kSorted)>);
static_assert(kSorted.size() == 6 && kSorted[2] == "ab");
static_assert(kSorted.containsSorted("b") && !kSorted.containsSorted("c"));
static_assert(kSorted.findSorted("") == 0 && kSorted.findSorted("zz") == kSorted.size());
// Unsorted lists are searched whole: a name near the end and a prefix of one.
static_assert(kPlain.contains("Queue") && !kPlain.contains("Li") && !kPlain.contains(""));

TEST(PackedNames, IterationGivesTheNamesInOrder) {
  std::vector<std::string_view> got(kPlain.begin(), kPlain.end());
  EXPECT_EQ(got, (std::vector<std::string_view>{"List", "Set", "Queue"}));
  EXPECT_EQ(std::size(kPlain), 3u);
  EXPECT_EQ(kPlain.end() - kPlain.begin(), 3);
}

TEST(PackedNames, SortedLookupsAgreeWithTheViews) {
  for (std::string_view probe :
       {"", "a", "aa", "ab", "abc", "b", "is_none", "is_nonf", "zeta", "~"}) {
    bool want = std::binary_search(std::begin(kSortedList), std::end(kSortedList), probe);
    EXPECT_EQ(kSorted.containsSorted(probe), want) << probe;
    EXPECT_EQ(std::binary_search(kSorted.begin(), kSorted.end(), probe), want) << probe;
    auto it = std::lower_bound(kSorted.begin(), kSorted.end(), probe);
    auto ref = std::lower_bound(std::begin(kSortedList), std::end(kSortedList), probe);
    EXPECT_EQ(it - kSorted.begin(), ref - std::begin(kSortedList)) << probe;
  }
}

}  // namespace
}  // namespace ombrix
