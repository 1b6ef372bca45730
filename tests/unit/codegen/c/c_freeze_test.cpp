// The freeze statement in C: a name declared to hold a collection is frozen
// through the runtime; anything else may be a scalar, which only the
// interpreter freezes, so the program is refused.
#include <gtest/gtest.h>

#include <string>

#include "codegen/c/cemit_error.hpp"
#include "unit/codegen/c/c_unit_text.hpp"

namespace ombrix {

namespace {

class CFreeze : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  std::string unit(const std::string& src) { return emittedUnit(src, dlDorrik); }
};

TEST_F(CFreeze, DeclaredCollectionsFreezeScalarsRefuse) {
  struct Row {
    const char* src;
    bool lowered;
  };
  const Row rows[] = {
      {"BEGIN { let l: List[int] = [1]; freeze l; print l }", true},
      {"BEGIN { let d = {\"a\": 1}; freeze d; print d }", true},
      {"function f() { let d: Dict[str, int] = {\"a\": 1}; freeze d; return 1 } "
       "BEGIN { print f() }",
       true},
      {"BEGIN { x = 5; freeze x; print x }", false},
      {"BEGIN { l = [1]; freeze l; print l }", false},
  };
  for (const Row& r : rows) {
    if (r.lowered) {
      std::string c = unit(r.src);
      EXPECT_NE(c.find("ombrix_freeze_target(ombrix_v_local("), std::string::npos) << r.src;
    } else {
      try {
        unit(r.src);
        ADD_FAILURE() << "not refused: " << r.src;
      } catch (const CEmitUnsupported& e) {
        EXPECT_NE(std::string(e.what()).find("freeze is not supported in --emit-c yet"),
                  std::string::npos)
            << r.src;
      }
    }
  }
}

}  // namespace
}  // namespace ombrix
