// `with arena` blocks in C: one region per block, numbered over the run,
// left on every jump out of the block and on falling through.
#include <gtest/gtest.h>

#include <string>

#include "unit/codegen/c/c_unit_text.hpp"

namespace ombrix {

namespace {

class CArena : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  std::string unit(const std::string& src) { return emittedUnit(src, dlDorrik); }
  static size_t count(const std::string& s, const std::string& w) {
    size_t n = 0;
    for (size_t i = s.find(w); i != std::string::npos; i = s.find(w, i + 1)) ++n;
    return n;
  }
};

TEST_F(CArena, BlocksAreNumberedOverTheRunNestedOnesWhileTheirOuterIsLowered) {
  std::string c = unit(
      "BEGIN { with arena { with arena { print 1 } } with arena { print 2 } "
      "with arena { } }");
  for (const char* r : {"__awk_rg1", "__awk_rg2", "__awk_rg3", "__awk_rg4"}) {
    EXPECT_EQ(count(c, std::string("int ") + r + " = ombrix_region_enter();"), 1u) << r;
    EXPECT_EQ(count(c, std::string("ombrix_region_leave(") + r + "); }"), 1u) << r;
  }
  // The nested block opens inside the first one, before the second sibling.
  EXPECT_LT(c.find("int __awk_rg2 ="), c.find("ombrix_region_leave(__awk_rg1); }"));
  // Nothing declared, nothing owned: no ownership line.
  EXPECT_EQ(c.find("ombrix_region_own_l(__awk_rg"), std::string::npos);
}

TEST_F(CArena, JumpsLeavingTheBlockLeaveItsRegionFirst) {
  struct Row {
    const char* src;
    const char* want;  // "" when no jump leaves a region
  };
  const Row rows[] = {
      {"function f(n) { with arena { if (n) return 1 } return 0 } BEGIN { print f(1) }",
       "ombrix_region_leave(__awk_rg1);"},
      {"BEGIN { for (i = 0; i < 3; i++) with arena { if (i) break } }",
       "ombrix_region_leave(__awk_rg1);\n        break;"},
      {"BEGIN { with arena { while (1) break } }", ""},
      {"BEGIN { with arena { exit 3 } }", "ombrix_region_leave(__awk_rg1); "},
      {"{ with arena { if ($0) next; print } }", "ombrix_region_leave(__awk_rg1);"},
  };
  for (const Row& r : rows) {
    std::string c = unit(r.src);
    // The closing leave of the block itself is always there.
    size_t leaves = count(c, "ombrix_region_leave(__awk_rg1)");
    if (*r.want) {
      EXPECT_NE(c.find(r.want), std::string::npos) << r.src << "\n" << c;
      EXPECT_EQ(leaves, 2u) << r.src;
    } else {
      EXPECT_EQ(leaves, 1u) << r.src << "\n" << c;
    }
  }
}

TEST_F(CArena, SlotsDeclaredInTheBlockAreOwnedByItsRegion) {
  std::string c = unit(
      "function f() { local a = 1; with arena { let s = \"x\" \"y\"; let t = s s; print t } "
      "return a } BEGIN { print f() }");
  EXPECT_NE(c.find("ombrix_region_own_l(__awk_rg1, "), std::string::npos) << c;
}

}  // namespace
}  // namespace ombrix
