// Elements of the value a variable holds: in the dorrik dialects a name both
// subscripted and used whole is a scalar holding a collection, whose element
// reads, stores, steps, tests, deletes and loops go through the value; the
// other dialects still refuse the mix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/c/cemit_error.hpp"
#include "unit/codegen/c/c_unit_text.hpp"

namespace ombrix {

namespace {

class CValueElems : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

TEST_F(CValueElems, ElementRoutesGoThroughTheValue) {
  struct Row {
    const char* src;
    std::vector<const char*> texts;
  };
  const Row rows[] = {
      {"BEGIN { l = [1, 2]; l[0] = 9; print l[0] }",
       {"ombrix_value_elem_set(", "ombrix_result_get_path("}},
      {"BEGIN { d = {\"a\": 1}; d[\"a\"] += 2; d[\"b\"]++; print d }",
       {"ombrix_value_elem_set(", "ombrix_v_num(__ombrix_en"}},
      {"BEGIN { d = {\"a\": 1}; if (\"a\" in d) print 1; delete d[\"a\"] }",
       {"ombrix_value_elem_in(", "ombrix_value_elem_del("}},
      {"BEGIN { d = {\"a\": 1}; for (k in d) print k, d[k] }",
       {"ombrix_value_iter_start(ombrix_v_slot(", "ombrix_a_iter_end();"}},
      {"BEGIN { d = {\"k\": \"aXa\"}; sub(/X/, \"Y\", d[\"k\"]); print d }",
       {"ombrix_sub_value_elem("}},
      {"BEGIN { let q = [1, 2]; q[1] = 9; print q[1] }",
       {"ombrix_value_elem_set(", " = ombrix_v_local("}},
      {"BEGIN { d = {\"a\": 1}; delete d }", {"ombrix_value_delete_all(ombrix_v_slot(0), \"d\");"}},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(r.src, dlDorrik);
    for (const char* t : r.texts) EXPECT_NE(c.find(t), std::string::npos) << r.src << ": " << t;
  }
}

TEST_F(CValueElems, OtherDialectsRefuseTheMix) {
  for (Dialect d : {dlCommon2024, dlPosix2024}) {
    try {
      emittedUnit("BEGIN { x = 1 } END { x[1] = 2 }", d);
      ADD_FAILURE() << "not refused in dialect " << int(d);
    } catch (const CEmitUnsupported& e) {
      EXPECT_EQ(std::string(e.what()), "variable 'x' used as both scalar and array");
    }
  }
}

}  // namespace
}  // namespace ombrix
