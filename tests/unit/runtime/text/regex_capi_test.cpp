// The exported regex C functions: raw compile and exec over platform handles,
// and the AWK-pipeline gsub and group extraction with their NULL results.
#include "runtime/text/regex_capi.hpp"

#include <gtest/gtest.h>
#include <regex.h>

#include <string>

namespace {

// Owns one compiled handle for the length of a test; the destructor frees it even when an ASSERT
// leaves the test body early.
struct Handle {
  void* h;
  explicit Handle(const char* pattern) {
    int32_t status = -1;
    h = ombrix_regex_compile(pattern, &status);
    // Status must be 0 with a handle and 1 with NULL. Starting from -1, which is neither, proves
    // that the call wrote it.
    EXPECT_EQ(status, h ? 0 : 1);
  }
  ~Handle() { ombrix_regex_free(h); }
};

TEST(RegexCApi, CompileAndExec) {
  Handle r("a(b)c");
  ASSERT_NE(r.h, nullptr);
  int64_t s = -9, e = -9;
  EXPECT_EQ(ombrix_regex_exec(r.h, "xxabcabc", 0, &s, &e), 0);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 5);
  // Offsets count from the start of the subject, not from the start argument, and the end is
  // exclusive: searching from 3 finds "abc" at 5 to 8.
  EXPECT_EQ(ombrix_regex_exec(r.h, "xxabcabc", 3, &s, &e), 0);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(e, 8);
  EXPECT_EQ(ombrix_regex_exec(r.h, "xxabcabc", 6, &s, &e), REG_NOMATCH);
  EXPECT_EQ(ombrix_regex_exec(r.h, "abc", 9, &s, &e), -1);  // past the end
}

TEST(RegexCApi, RawPatternsAreNotRewritten) {
  Handle bad("a(");
  EXPECT_EQ(bad.h, nullptr);
  // Nothing is expected of the handle itself; only the constructor checks that status and handle
  // agree.
  Handle brace("x{,5}");  // no AWK brace escaping: regcomp decides
  int32_t status = 0;
  EXPECT_EQ(ombrix_regex_compile(nullptr, &status), nullptr);
  EXPECT_EQ(status, 1);
  ombrix_regex_free(nullptr);
  std::string deep = std::string(20000, '(') + "a" + std::string(20000, ')');
  Handle tooDeep(deep.c_str());  // refused instead of overflowing the stack
  EXPECT_EQ(tooDeep.h, nullptr);
}

TEST(RegexCApi, AnchorNotAtLaterStart) {
  Handle r("^a");
  int64_t s = 0, e = 0;
  EXPECT_EQ(ombrix_regex_exec(r.h, "aa", 0, &s, &e), 0);
  // Start 1 is not the beginning of the subject, so `^` must not match the second a.
  EXPECT_EQ(ombrix_regex_exec(r.h, "aa", 1, &s, &e), REG_NOMATCH);
}

TEST(RegexCApi, ExecOverLengthWithNul) {
  Handle r("abc");
  // No terminator here, so only the length bounds the search. Length 5 reaches past the NUL and
  // finds "abc" at 2 to 5; length 4 cuts off the c.
  const char subject[] = {'a', '\0', 'a', 'b', 'c', 'z'};
  int64_t s = -1, e = -1;
  EXPECT_EQ(ombrix_regex_exec_n(r.h, subject, 5, 0, &s, &e), 0);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(ombrix_regex_exec_n(r.h, subject, 4, 0, &s, &e), REG_NOMATCH);
  EXPECT_EQ(ombrix_regex_exec_n(r.h, subject, 5, 6, &s, &e), -1);
}

TEST(RegexCApi, ExecGroups) {
  Handle r("(a)|(b)");
  int64_t starts[3], ends[3];
  // Group counts of 0 and 33 are refused with -1, which also keeps the call from filling 33 slots
  // in arrays of three.
  EXPECT_EQ(ombrix_regex_exec_groups(r.h, "xxb", 0, 0, starts, ends), -1);
  EXPECT_EQ(ombrix_regex_exec_groups(r.h, "xxb", 0, 33, starts, ends), -1);
  ASSERT_EQ(ombrix_regex_exec_groups(r.h, "xxb", 1, 3, starts, ends), 0);
  EXPECT_EQ(starts[0], 2);
  EXPECT_EQ(ends[0], 3);
  EXPECT_EQ(starts[1], -1);
  EXPECT_EQ(ends[1], -1);
  EXPECT_EQ(starts[2], 2);
  EXPECT_EQ(ends[2], 3);
}

// Copies the C string, then frees it. The "<null>" text keeps a NULL result apart from an empty
// string.
std::string take(char* p) {
  std::string s = p ? p : "<null>";
  ombrix_extract_group_free(p);
  return s;
}

TEST(RegexCApi, Gsub) {
  EXPECT_EQ(take(ombrix_gsub("x*", "-", "abc")), "-a-b-c-");
  EXPECT_EQ(take(ombrix_gsub("[0-9]+", "#", "a1b22c")), "a#b#c");
  EXPECT_EQ(take(ombrix_gsub("a\\y", "_", "ayay")), "__");  // AWK rewriting
  EXPECT_EQ(take(ombrix_gsub("a|b(", "-", "abc")), "<null>");
  EXPECT_EQ(take(ombrix_gsub("a{1001}", "-", "abc")), "<null>");
}

TEST(RegexCApi, ExtractGroup) {
  EXPECT_EQ(take(ombrix_extract_group("(a+)(b*)", "xaac", 1)), "aa");
  // Group 2 took part in the match with no bytes, so it is "". In `(x)|y` on "y" group 1 took no
  // part, which gives NULL.
  EXPECT_EQ(take(ombrix_extract_group("(a+)(b*)", "xaac", 2)), "");
  EXPECT_EQ(take(ombrix_extract_group("(a+)(b*)", "xaac", 0)), "aa");
  EXPECT_EQ(take(ombrix_extract_group("(a+)(b*)", "xaac", 32)), "<null>");
  EXPECT_EQ(take(ombrix_extract_group("(a+)(b*)", "xxc", 1)), "<null>");
  EXPECT_EQ(take(ombrix_extract_group("(x)|y", "y", 1)), "<null>");
  EXPECT_EQ(take(ombrix_extract_group("a|b(", "ab", 0)), "<null>");
  ombrix_extract_group_free(nullptr);
}

TEST(RegexCApi, RuntimeInitIsHarmless) {
  ombrix_regex_rt_init();
  ombrix_regex_rt_init();
  EXPECT_EQ(take(ombrix_gsub("b", "c", "abc")), "acc");
}

}  // namespace
