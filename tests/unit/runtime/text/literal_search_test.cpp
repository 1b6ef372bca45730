// The literal searches of the regex fast paths: every literal length, at
// every place in the subject, against the standard library's search.
#include "runtime/text/literal_search.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace ombrix {
namespace {

// Every subject of up to eight bytes over a three-letter alphabet with NUL,
// each literal of lengths 1 to 20 cut from a longer text: both searches
// agree with std::string_view::find.
TEST(LiteralSearch, AgreesWithFindEverywhere) {
  const char alphabet[] = {'a', 'b', '\0'};
  const std::string pool = std::string("ab\0aab\0bba", 10) + "abababababaabbba";
  for (size_t len = 0; len <= 8; ++len) {
    size_t combos = 1;
    for (size_t i = 0; i < len; ++i) combos *= 3;
    for (size_t code = 0; code < combos; ++code) {
      std::string subject;
      for (size_t i = 0, c = code; i < len; ++i, c /= 3) subject += alphabet[c % 3];
      // The subject ends where its allocation does, so no search may read on.
      std::unique_ptr<char[]> exact(new char[len ? len : 1]);
      std::memcpy(exact.get(), subject.data(), len);
      std::string_view s(exact.get(), len);
      for (size_t m = 1; m <= 20; ++m) {
        for (size_t at = 0; at + m <= pool.size(); at += 3) {
          std::string_view lit(pool.data() + at, m);
          size_t want = s.find(lit);
          ASSERT_EQ(containsLiteral(s, lit), want != std::string_view::npos)
              << "subject of " << len << " bytes, code " << code << ", literal " << m;
          ASSERT_EQ(findLiteralBytes(s, 0, lit), want);
        }
      }
    }
  }
}

TEST(LiteralSearch, LongSubjectsAndEdges) {
  std::string s(1000, 'x');
  s.replace(990, 10, "Failed pwd");
  EXPECT_TRUE(containsLiteral(s, "Failed pwd"));          // at the very end
  EXPECT_FALSE(containsLiteral(s, "Failed pwdx"));        // one byte past it
  EXPECT_TRUE(containsLiteral(s, std::string(17, 'x')));  // longer than 16: memmem
  EXPECT_FALSE(containsLiteral(s, "xF" + std::string(15, 'a')));
  EXPECT_TRUE(containsLiteral(s, ""));
  EXPECT_FALSE(containsLiteral("", "a"));
  // Candidates whose first byte matches, all but the last failing late.
  std::string near;
  for (int i = 0; i < 50; ++i) near += "abcdefghijklmnoX";
  near += "abcdefghijklmnop";
  EXPECT_TRUE(containsLiteral(near, "abcdefghijklmnop"));
  near.pop_back();
  EXPECT_FALSE(containsLiteral(near, "abcdefghijklmnop"));
}

}  // namespace
}  // namespace ombrix
