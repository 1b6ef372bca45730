// The slot-clean analysis over parsed programs: how many slot-0 reads each
// program proves, and the constructs that make it give up.
#include "frontend/arrays/slotclean.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Runs small programs through parse, prepare and analyze, then compares the number of entries
// analyzeSlotclean returns with an expected count. The fixture initialises the analyzer before any
// program is run. One test walks a table of programs, and the other toggles an environment
// variable around a program whose read is otherwise proven.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Order matters: analyze fills r from the prepared tree, and analyzeSlotclean gets that same tree
// with r.
size_t proven(const std::string& src) {
  NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  AnalysisResult r;
  analyze(prepared.program.get(), dlDorrik, r);
  return analyzeSlotclean(prepared.program.get(), r).size();
}

class Slotclean : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

TEST_F(Slotclean, ProvenReads) {
  struct Case {
    const char* src;
    size_t reads;
  };
  // Updates are not counted: a[0]++ and a[0] += 1 leave the total at 1, for the print alone. An if
  // that stores in both branches gives 1, in one branch 0.
  const Case cases[] = {
      {"BEGIN { a[0] = 0 } BEGIN { print a[0] }", 1},
      {"BEGIN { a[0] = 0 } END { print a[0] }", 0},
      {"BEGIN { a[0] = 0; i = 1; a[i] = \"x\" } BEGIN { print a[0] }", 1},
      {"BEGIN { a[0] = 0; a[i] = \"x\"; print a[0] }", 0},
      {"BEGIN { a[0] = \"x\"; print a[0] }", 0},
      {"BEGIN { a[0] = 0; a[0]++; a[0] += 1; print a[0] }", 1},
      {"BEGIN { a[0] = $1; print a[0] }", 0},
      {"BEGIN { a[\"0\"] = 1; print a[0] }", 1},
      {"BEGIN { a[\"00\"] = 1; print a[0] }", 0},
      {"BEGIN { if (c) a[0] = 1; else a[0] = 2; print a[0] }", 1},
      {"BEGIN { if (c) a[0] = 1; print a[0] }", 0},
      {"BEGIN { while (c) { a[0] = 1 }; print a[0] }", 0},
      {"BEGIN { x = 1; while (c) { x = x \"s\" }; a[0] = x; print a[0] }", 0},
      {"BEGIN { x = 1; while (c) { x++ }; a[0] = x; print a[0] }", 1},
      {"BEGIN { x = 1; getline x; a[0] = x; print a[0] }", 0},
      {"function f(x) { x[0] = 0 } BEGIN { f(a); print a[0] }", 1},
      {"function f(x) { x[0] = 0 } BEGIN { y = 1 + f(a); print a[0] }", 0},
      {"BEGIN { a[0] = 1; delete a; print a[0] }", 0},
      {"BEGIN { a[0] = 1; n = split(\"x\", a); print a[0] }", 0},
      {"BEGIN { let q = 1; a[0] = 1; print a[0] }", 0},
      {"BEGIN { print 1 }", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(proven(c.src), c.reads) << c.src;
}

TEST_F(Slotclean, SwitchedOffByAnyNonEmptyValue) {
  const char* src = "BEGIN { a[0] = 0 } BEGIN { print a[0] }";
  // Even "0" switches the analysis off, so the value is not read as a boolean.
  setenv("OMBRIX_LIMBARR_OFF", "0", 1);
  EXPECT_EQ(proven(src), 0u);
  // The final 1 makes setenv replace the "0" set above.
  setenv("OMBRIX_LIMBARR_OFF", "", 1);
  EXPECT_EQ(proven(src), 1u);
  // The environment is shared by the whole process, so a leftover value would reach later tests.
  unsetenv("OMBRIX_LIMBARR_OFF");
}

}  // namespace
}  // namespace ombrix
