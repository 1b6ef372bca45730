// The capped hoisted loop: a loop whose every subscript of an integer array
// is proven inside the loop's bound reads and stores the elements through
// the hoisted pointer, under a length guard, with the checked loop beside
// it; a loop sure to store every slot up to its bound grows a short array
// to it first.
#include <gtest/gtest.h>

#include <string>

#include "c_unit_text.hpp"

namespace ombrix {
namespace {

bool has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

const char* kFill = "BEGIN { n = 100; for (i = 0; i < n; i++) a[i] = i; k = 0; ";

TEST(CCappedHoist, CertifiedSubscriptsReadThroughThePointer) {
  struct Row {
    const char* loop;
    const char* guard;  // "" when the loop must keep its checked form only
  } rows[] = {
      // n holds only integers: a long long global, read as a double.
      {"while (k < n) { s += a[k]; k++ } print s }", "__awk_nl_a >= ((((double)(awk_gd_0_n)))))"},
      {"for (k = 0; k < n; k++) s += a[k + 1] - a[k]; print s }",
       "__awk_nl_a >= ((((double)(awk_gd_0_n))) + 1))"},
      {"while (k <= n) { s += a[k]; k++ } print s }",
       "__awk_nl_a >= ((((double)(awk_gd_0_n))) + 1))"},
      // Past the bound by two, below 0, or not the counter: no proof.
      {"while (k < n) { s += a[k + 2]; k++ } print s }", ""},
      {"k = -3; while (k < n) { s += a[k]; k++ } print s }", ""},
      {"m = 5; while (k < n) { s += a[m]; k++ } print s }", ""},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(std::string(kFill) + r.loop, dlDorrik);
    bool hoisted = *r.guard != 0;
    EXPECT_EQ(has(c, "long long* __restrict __awk_nb_a = __awk_nb_a_rs;"), hoisted) << r.loop;
    EXPECT_EQ(has(c, "__awk_nb_a[(long)("), hoisted) << r.loop;
    if (hoisted) {
      EXPECT_TRUE(has(c, std::string("if (") + r.guard + " {")) << r.loop;
      // The checked read stays for the loop the guard turns away.
      EXPECT_TRUE(has(c, "ombrix_arr_get_int_i_raw(")) << r.loop;
    }
  }
}

TEST(CCappedHoist, StoringLoopsTakeTheCappedForm) {
  const std::string sum = " for (i = 0; i <= n; i++) s += a[i]; print s }";
  const std::string grow = "ombrix_arr_int_reserve(0, (long)((((double)(awk_gd_0_n))) + 1));";
  struct Row {
    const char* prog;
    bool grows;  // the capacity block grows a short array to the bound
  } rows[] = {
      // A fill of an array shorter than the bound.
      {"BEGIN { n = 100; for (i = 0; i < 10; i++) a[i] = i; k = 0; "
       "while (k <= n) { a[k] = 5; k++ }",
       true},
      {"BEGIN { n = 100; for (i = 0; i < n; i++) a[i] = i; k = 0; "
       "while (k <= n) { a[k] = a[k] + 5; k++ }",
       true},
      {"BEGIN { n = 100; for (i = 0; i < n; i++) a[i] = i; k = 0; "
       "while (k <= n) { a[k]++; k++ }",
       true},
      // A loop that may stop early or skip a store never grows the array.
      {"BEGIN { n = 100; for (i = 0; i < n; i++) a[i] = i; k = 0; "
       "while (k <= n) { a[k] = 5; k++; if (k == 50) break }",
       false},
      {"BEGIN { n = 100; for (i = 0; i < n; i++) a[i] = i; k = 0; "
       "while (k <= n) { if (k != 7) a[k] = 5; k++ }",
       false},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(std::string(r.prog) + sum, dlDorrik);
    EXPECT_TRUE(has(c, "long long* __restrict __awk_nb_a = __awk_nb_a_rs;")) << r.prog;
    EXPECT_TRUE(has(c, "if (__awk_nl_a >= ((((double)(awk_gd_0_n))) + 1)) {")) << r.prog;
    EXPECT_TRUE(has(c, "{ long __hix = (long)(awk_gd_")) << r.prog;
    EXPECT_TRUE(has(c, "} else {")) << r.prog;
    EXPECT_EQ(has(c, grow), r.grows) << r.prog;
    if (r.grows)
      EXPECT_TRUE(has(c,
                      "if (!(__awk_nl_a >= ((((double)(awk_gd_0_n))) + 1))) {\n"
                      "    if ((awk_gd_2_k) >= 0.0 && (double)__awk_nl_a >= (awk_gd_2_k) && "
                      "(awk_gd_2_k) == (double)(long)(awk_gd_2_k) && ((((double)(awk_gd_0_n))) + "
                      "1) < 1e15) " +
                          grow))
          << r.prog;
  }
}

// A while loop walking an integer array from both ends: the elements at
// the two pointers are read and stored through the hoisted pointer when
// both starts lie inside the array, with the checked loop beside it.
TEST(CTwoPointerHoist, WritingLoopsTakeTheGuardedForm) {
  struct Row {
    const char* body;
    bool hoisted;
  } rows[] = {
      // A reversal: the stored values are an element and a scalar.
      {"t = a[lo]; a[lo] = a[hi]; a[hi] = t; lo++; hi--", true},
      {"a[lo] = 5; lo++; hi--", true},
      {"a[lo]++; a[hi]--; lo++; hi--", true},
      {"s += a[lo] + a[hi]; lo++; hi--", true},
      // A fraction stored keeps the array general; a subscript off the
      // pointers has no proof.
      {"a[lo] = 2.5; lo++; hi--", false},
      {"a[lo] = a[lo + 1]; lo++; hi--", false},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(std::string("BEGIN { n = 100; for (i = 0; i < n; i++) a[i] = i; ") +
                                    "lo = 0; hi = n - 1; while (lo < hi) { " + r.body +
                                    " } for (i = 0; i < n; i++) s += a[i]; print s }",
                                dlDorrik);
    EXPECT_EQ(has(c, "double __awk_tplo1 = (awk_gd_"), r.hoisted) << r.body;
    if (!r.hoisted) continue;
    EXPECT_TRUE(has(c,
                    "if (__awk_nb_a != NULL && __awk_tplo1 < (double)__awk_nl_a && "
                    "__awk_tphi1 < (double)__awk_nl_a && __awk_tplo1 >= 0.0"))
        << r.body;
    // Direct element accesses at the pointers in the fast loop, the checked
    // ones in the loop the guard turns away.
    EXPECT_TRUE(has(c, "__awk_nb_a[(long)(awk_gd_") || has(c, "{ long __hix = (long)(awk_gd_"))
        << r.body;
    EXPECT_TRUE(has(c, "} else {")) << r.body;
  }
}

}  // namespace
}  // namespace ombrix
