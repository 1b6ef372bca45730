// Assignment statements of the C emitter: what a statement writes when
// its value is not used.
#include <gtest/gtest.h>

#include <string>

#include "codegen/c/cemit_error.hpp"
#include "unit/codegen/c/c_unit_text.hpp"

namespace ombrix {

namespace {

class CStmtAssign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  std::string unit(const std::string& src) { return emittedUnit(src, dlCommon2024); }
};

// A store into a numeric element as a statement is the store alone: the
// element is not read back into a value nobody uses.
TEST_F(CStmtAssign, NumericElementStoresReadNothingBack) {
  struct Row {
    const char* stmt;
    const char* want;
  };
  const Row rows[] = {
      {"x[1] = 2", "(void)(ombrix_arr_set_num_i(0, 1LL, 2.0));"},
      {"x[2] += 3", "(void)(ombrix_arr_incr_num_i(0, 2LL, 3.0));"},
      {"x[2] -= 3", "(void)(ombrix_arr_incr_num_i(0, 2LL, -(3.0)));"},
      {"x[3] *= 2",
       "(void)(({ double __ombrix_rhs = (2.0); ombrix_arr_set_num_i(0, 3LL, "
       "ombrix_arr_get_num_i(0, 3LL) * (__ombrix_rhs)); }));"},
  };
  for (const Row& r : rows) {
    std::string c = unit(std::string("BEGIN { ") + r.stmt + "; print x[1] + x[2] + x[3] }");
    EXPECT_NE(c.find(std::string("  ") + r.want + "\n"), std::string::npos) << r.stmt;
  }
}

// NR and FNR take the value they are given, text included, and a program
// that stores into one reads it back through the runtime's value; one that
// never does reads the plain counter.
TEST_F(CStmtAssign, RecordCountersKeepWhatTheyAreGiven) {
  struct Row {
    const char* program;
    const char* want;
  };
  const Row rows[] = {
      {"{ NR = \"07\"; print NR }",
       "ombrix_set_nr_vh(ombrix_nstr_box(((ombrix_nstr_t){\"07\", 2})));"},
      {"{ NR = \"07\"; print NR }", "ombrix_vh_print(ombrix_nr_vh());"},
      {"{ FNR = $1; x = FNR \"\" }", "ombrix_set_fnr_vh("},
      {"{ NR += 2; print NR }", "ombrix_set_nr_vh(ombrix_v_num(ombrix_nr() + 2.0));"},
      {"{ NR++; print NR }", "ombrix_set_nr_vh(ombrix_v_num(ombrix_nr() + 1.0));"},
      {"{ x = (NR = \"a\") }", "ombrix_set_nr_vh(__ombrix_cv); __ombrix_cv; })"},
      {"{ print NR }", "ombrix_print_num(ombrix_nr());"},
      {"BEGIN { for (NR = 1; NR < 3; NR++) print NR }",
       "ombrix_set_nr_vh(ombrix_v_num(ombrix_nr() + 1.0))"},
      {"BEGIN { NR = \"abc\"; sub(/b/, \"X\", NR) }", "refused: this store into NR"},
  };
  for (const Row& r : rows) {
    std::string c;
    try {
      c = unit(r.program);
    } catch (const CEmitUnsupported& e) {
      c = std::string("refused: ") + e.what();
    }
    EXPECT_NE(c.find(r.want), std::string::npos) << r.program;
  }
}

// A compound store into a C number whose right side may store into the
// same variable binds the right side first: C leaves the order of the two
// reads open, and the language runs the right side before the old value is
// read (d = 3; d /= d++ gives 4 / 3).
TEST_F(CStmtAssign, CompoundStoresRunAnEffectfulRightSideFirst) {
  struct Row {
    const char* program;
    const char* want;
  };
  const Row rows[] = {
      {"BEGIN { d = 3; d /= d++; print d }", "double __ombrix_rhs = ("},
      {"function f(x) { x = 3; x *= x++; return x } BEGIN { print f(1) }",
       "double __ombrix_rhs = ("},
      {"BEGIN { let i: i64 = 3; i += i++; print i }", "long long __ombrix_rhs_i = "},
      {"BEGIN { let k: i64 = 3; k /= k++; print k }", "double __ombrix_rhs = ("},
      {"BEGIN { d = 3; d /= 2; print d }", "awk_gd_0_d = awk_gd_0_d / (2.0);"},
  };
  for (const Row& r : rows)
    EXPECT_NE(emittedUnit(r.program, dlDorrik).find(r.want), std::string::npos) << r.program;
}

}  // namespace
}  // namespace ombrix
