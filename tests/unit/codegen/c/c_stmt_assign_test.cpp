// Assignment statements of the C emitter: what a statement writes when
// its value is not used.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace ombrix
