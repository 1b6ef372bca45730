// The freeze statement in C: the value of a variable is frozen through the
// runtime, and a variable that may hold a scalar keeps a frozen flag that
// every later store into it tests first.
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

TEST_F(CFreeze, ValuesFreezeAndStoresTestTheFlag) {
  struct Row {
    const char* src;
    std::vector<const char*> texts;  // each must appear in the unit
  };
  const Row rows[] = {
      {"BEGIN { let l: List[int] = [1]; freeze l; print l }",
       {"ombrix_freeze_var(ombrix_v_local("}},
      {"BEGIN { l = [1]; freeze l; l = [2]; print l }",
       {"static int __ombrix_frz_g0 = 0;", "if (ombrix_freeze_var(", ")) __ombrix_frz_g0 = 1;",
        "if (__ombrix_frz_g0) ombrix_frozen_scalar(\"l\");"}},
      {"BEGIN { x = 5; freeze x; x++; print x }",
       {"if (__ombrix_frz_g0) ombrix_frozen_scalar(\"x\");"}},
      {"BEGIN { x = 5; freeze x; y = (x += 2); print y }",
       {"({ if (__ombrix_frz_g0) ombrix_frozen_scalar(\"x\");"}},
      // A plain boxed variable: the right side runs before the store is
      // refused, its effects kept.
      {"function f() { print 1; return \"w\" } BEGIN { s = \"v\"; freeze s; s = f() }",
       {"{ int __ombrix_fv = ",
        "; if (__ombrix_frz_g0) ombrix_frozen_scalar(\"s\"); "
        "ombrix_g_set_vh(0, __ombrix_fv); }"}},
      {"BEGIN { let frozen z = 3; z += 4 }",
       {"int __ombrix_frz_l0 = ombrix_freeze_var(", "ombrix_frozen_scalar(\"z\");"}},
      {"BEGIN { s = \"k\"; freeze s; sub(/k/, \"x\", s) }", {"ombrix_sub_frozen("}},
      // A frozen parameter has a flag of its own, cleared on every call.
      // A local kept as a number: the right side runs in the frozen branch
      // before the refusal, as the interpreter's boxed local's does.
      {"function f(a) { freeze a; a = 2 } BEGIN { f(1) }",
       {"int __ombrix_frz_l0 = 0;",
        "if (__ombrix_frz_l0) { (void)(2.0); ombrix_frozen_scalar(\"a\"); }"}},
      // getline reads into the scratch slot first: only a line read meets
      // the test, before it is stored.
      {"BEGIN { x = 1; freeze x; getline x < \"f\" }",
       {"= (ombrix_getline_file(\"f\", 1, 1)); if (__ombrix_kidx",
        "_gls == 1) { if (__ombrix_frz_g0) ombrix_frozen_scalar(\"x\"); ombrix_g_set_vh(0, "
        "ombrix_v_slot(1)); }"}},
      {"function f(a) { freeze a; getline a }  BEGIN { f(1) }",
       {"if (__ombrix_frz_l0) ombrix_frozen_scalar(\"a\"); ombrix_l_copy(0, ombrix_v_slot("}},
  };
  for (const Row& r : rows) {
    std::string c = unit(r.src);
    for (const char* t : r.texts) EXPECT_NE(c.find(t), std::string::npos) << r.src << ": " << t;
  }
}

TEST_F(CFreeze, RoutesWithoutAGuardRefuse) {
  struct Row {
    const char* src;
    const char* message;
  };
  const Row rows[] = {
      {"BEGIN { x = 1; freeze x; getval(x, \"f\") }",
       "this store into a variable that freeze names is interp-only for now; run with --interp: "
       "x"},
  };
  for (const Row& r : rows) {
    try {
      unit(r.src);
      ADD_FAILURE() << "not refused: " << r.src;
    } catch (const CEmitUnsupported& e) {
      EXPECT_EQ(std::string(e.what()), r.message) << r.src;
    }
  }
}

// A let alone as a body (however deep in bodies without braces) that is a
// C variable of its own would be scoped to that body while its name
// outlives the statement: refused, where one held in its slot is carried.
TEST_F(CFreeze, WholeBodyLetsInCVariablesRefuse) {
  const std::string refused =
      "a let held in a C variable that is the whole body of an if or a loop is interp-only for "
      "now; run with --interp: ";
  struct Row {
    const char* body;
    std::string message;  // "" where the let is carried
  };
  const Row rows[] = {
      {"if (j) let w: bool = 5", refused + "w"},
      {"while (j < 2) if (1) let w: float = j++", refused + "w"},
      {"for (j = 0; j < 2; j++) if (0) x = 1; else let w: int = j", refused + "w"},
      // The flag a freeze sets is a C variable too.
      {"while (j < 2) let w = j++; freeze w", refused + "w"},
      {"while (j < 2) let frozen w = j++; freeze w", refused + "w"},
      // In its slot: a string, an untyped, final or frozen one, one in braces.
      {"while (j < 2) if (1) let w: str = j++", ""},
      {"while (j < 2) if (1) let w = j++", ""},
      {"while (j < 2) if (1) final w = j++", ""},
      {"while (j < 2) if (1) let frozen w = j++", ""},
      {"if (j) { let w: bool = 5 }", ""},
  };
  for (const Row& r : rows) {
    std::string src = std::string("function f(  j, x) { ") + r.body + "; print w }\nBEGIN { f() }";
    std::string got;
    try {
      unit(src);
    } catch (const CEmitUnsupported& e) {
      got = e.what();
    }
    EXPECT_EQ(got, r.message) << src;
  }
}

}  // namespace
}  // namespace ombrix
