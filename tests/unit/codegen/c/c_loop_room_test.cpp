// Counted loops that fill an array from 0 or 1 set aside the range's room
// first; a float array, which stays general, is reached through the element
// calls alone, without hoisted pointers that could only ever be null.
#include <gtest/gtest.h>

#include <string>

#include "c_unit_text.hpp"

namespace ombrix {
namespace {

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

TEST(CLoopRoom, CountedFillsSetAsideTheirRange) {
  struct Row {
    const char* src;
    bool room;
  } rows[] = {
      {"BEGIN { n = 5000; for (i = 1; i <= n; i++) a[i] = i * 0.5; print a[7] }", true},
      {"BEGIN { for (i = 0; i < 100000; i++) { if (i > 3) break; a[i] = i } print a[2] }", true},
      {"BEGIN { n = 5000; for (i = 1; i <= n; i++) a[i] = \"x\" i; print a[7] }", true},
      // Not from 0 or 1, not at the counter, a bound the loop cannot take as
      // a number, or a step down: nothing is set aside.
      {"BEGIN { n = 5000; for (i = 2; i <= n; i++) a[i] = i; print a[7] }", false},
      {"BEGIN { n = 5000; for (i = 1; i <= n; i++) a[i + 1] = i; print a[7] }", false},
      {"BEGIN { n = 5000; for (i = 1; i <= n; i--) a[i] = i; print a[7] }", false},
      {"{ for (i = 1; i <= $1; i++) a[i] = i } END { print a[1] }", false},
      {"BEGIN { n = 5000; for (i = 1; i <= n; i++) s += a[i]; print s }", false},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(r.src, dlCommon2024);
    EXPECT_EQ(has(c, "ombrix_arr_reserve(0, (long)__awk_room + 1L);"), r.room) << r.src;
  }
}

TEST(CLoopRoom, RoomStandsBeforeTheNoVectorizePragmas) {
  // A loop pragma binds the statement right after it: clang refuses any
  // other statement between the pragma and its loop.
  std::string c = emittedUnit(
      "BEGIN { n = 5000; @no_vectorize for (i = 0; i < n; i++) a[i] = i * 1.5; print a[7] }",
      dlDorrik);
  size_t room = c.find("ombrix_arr_reserve(0, (long)__awk_room + 1L);");
  size_t endif = c.find("#endif", c.find("#pragma clang loop vectorize(disable)"));
  ASSERT_NE(room, std::string::npos) << c;
  ASSERT_NE(endif, std::string::npos) << c;
  EXPECT_LT(room, endif) << c;
  EXPECT_EQ(c.compare(c.find('\n', endif) + 1, 6, "  for "), 0) << c;
}

TEST(CLoopRoom, FloatArraysTakeTheElementCallsWithoutPointers) {
  std::string c = emittedUnit(
      "BEGIN { n = 5000; for (i = 1; i <= n; i++) a[i] = (i * 7) % 1000 + 0.5;"
      " for (i = 1; i <= n; i++) s += a[i]; print s }",
      dlCommon2024);
  EXPECT_TRUE(has(c, "ombrix_arr_set_num_f_raw(0, ")) << c;
  EXPECT_TRUE(has(c, "ombrix_arr_get_num_i_raw(0, ")) << c;
  EXPECT_FALSE(has(c, "__awk_nb_a = ombrix_arr_num_data(0)")) << c;
}

}  // namespace
}  // namespace ombrix
