// The trait pass on parsed programs: impl messages, conditional alternatives,
// injected built-in traits, removal of declarations, and a second
// preparation leaving the same tree.
#include <gtest/gtest.h>

#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/checks/dispatch_lower.hpp"
#include "frontend/checks/impl_check.hpp"
#include "frontend/checks/trait_pass.hpp"
#include "frontend/tree/ast_dump.hpp"

namespace ombrix {

// Runs the trait checks at three depths: single passes called straight on a parsed tree, the whole
// preparation, and preparation followed by analysis. Expected results are exact messages, the
// names of the generated functions, or a dump that must stay the same when a pass runs again over
// its own output.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Leaves the tree unprepared, so a test can hand it to checkImpls or checkTraits itself with the
// declarations and `when` branches still in place.
NodeRef parse(const std::string& src) {
  return parseSourceRaising(src, dlDorrik, ".", false, "", false);
}

std::string prepareError(const std::string& src) {
  NodeRef p = parse(src);
  PrepareResult r;
  prepareProgram(p.get(), dlDorrik, "", "", r);
  return r.error;
}

// The ambiguity message names A before B although B is declared and implemented first. The empty
// impl still collides with field x, because the trait gives x a default body. The last program
// implements Add without declaring it, and the only error is the repeated method on int.
TEST(TraitPass, ImplMessages) {
  struct Case {
    const char* src;
    const char* error;
  } cases[] = {
      {"trait B { function show(self) }\ntrait A { function show(self) }\nstruct P { x: int }\n"
       "impl B for P { function show(self) { return 1 } }\n"
       "impl A for P { function show(self) { return 2 } }\n",
       "ambiguous trait method 'show' for type 'P' - from traits A and B"},
      {"trait T { function f(self) }\nimpl T for Nowhere { function f(self) { return 1 } }\n",
       "impl of trait 'T' for unknown type 'Nowhere' (not a struct, enum, enum variant, or value "
       "type)"},
      {"trait T { function f(self) }\nstruct P { x: int }\n"
       "impl T for P { function f(self) { return 1 } function g(self) { return 2 } }\n",
       "method 'g' in impl 'T' for 'P' is not defined in trait 'T'"},
      {"trait T { function x(self) { return 1 } }\nstruct P { x: int }\nimpl T for P { }\n",
       "trait method 'x' collides with field 'x' on struct 'P'"},
      {"struct P { x: int }\nimpl Add for P { function add(self, o) { return 1 } }\n"
       "impl int { function f(self) { return 1 } }\nimpl int { function f(self) { return 2 } }\n",
       "duplicate inherent method 'f' for type 'int'"},
  };
  for (const Case& c : cases) EXPECT_EQ(prepareError(c.src), c.error) << c.src;
}

// Both branches implement T for int, which would be a duplicate if they were counted together, but
// at most one branch of a `when` can apply.
TEST(TraitPass, AlternativesInConditionalBranchesAreNotDuplicates) {
  NodeRef p = parse(
      "trait T { function f(self) }\nwhen 0 { impl T for int { function f(self) { return 1 } } "
      "} else { impl T for int { function f(self) { return 2 } } }\n");
  ImplCheckResult r = checkImpls(p.get(), false);
  EXPECT_TRUE(r.ok) << r.error;
}

TEST(TraitPass, LowersDeclarationsAwayAndInjectsBuiltins) {
  NodeRef p = parse(
      "struct P { x: int }\nimpl Add for P { function add(self, o) { return P(self.x + o.x) } }\n"
      "BEGIN { r = P(1) + P(2) }\n");
  TraitCheckResult r = checkTraits(p.get(), true, TypeMode::fail);
  ASSERT_TRUE(r.ok) << r.error;
  // The source never declares Add, so the name can only come from the injected built-in trait.
  EXPECT_EQ(p->declaredTraitNames(), StrList{"Add"});
  bool sawImpl = false;
  for (const NodeRef& item : p->items()) {
    EXPECT_NE(item->kind(), nkTraitDef);
    EXPECT_NE(item->kind(), nkImplDef);
    // The name is built from trait, type and method: Add, P and add give __impl_Add_P_add.
    if (item->kind() == nkFunctionDef && item->fnName() == "__impl_Add_P_add") sawImpl = true;
  }
  EXPECT_TRUE(sawImpl);
  const std::string once = dumpAst(p);
  // Runs on the tree that the first call already lowered. Injecting Add again or emitting a second
  // impl function would change the dump.
  r = checkTraits(p.get(), true, TypeMode::fail);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(dumpAst(p), once);
}

TEST(TraitPass, ImplFunctionNamesNeverCollide) {
  EXPECT_EQ(implFunctionName("Add", "P", "add"), "__impl_Add_P_add");
  // Joined with plain underscores, both would read __impl_A_B_C_m, so the name has to keep the
  // boundary between trait and type.
  EXPECT_NE(implFunctionName("A", "B_C", "m"), implFunctionName("A_B", "C", "m"));
  EXPECT_EQ(runtimeTypeName("int"), "f64");
  EXPECT_EQ(runtimeTypeName("string"), "str");
  EXPECT_EQ(runtimeTypeName("Point"), "Point");
}

// The lowered forms these checks leave (impl functions, '?' loops, Vec
// calls, intent calls, lambda statics) analyse to the same tree and record
// the second time.
TEST(TraitPass, ASecondAnalysisGivesTheSameDumpAndRecord) {
  initAnalyzer();
  const char* programs[] = {
      "struct P { x: int }\nimpl Add for P { function add(self, o) { return P(self.x + o.x) } }\n"
      "function half(n): Option[int] { if (n % 2) return None(); return Some(n / 2) }\n"
      "function q(n): Option[int] { let h = half(n)?; return Some(h + 1) }\n"
      "BEGIN { r = P(1) + P(2); print r.x, q(4).value }\n",
      "function f(inout p) { p[1] += 5 }\n"
      "BEGIN { let v: Vec[i32, 4] = vec(1, 2, 3, 4); print sum(v + splat(1))\n"
      "  g = lambda(n) { static c = 1; c++; return c }; print g(1) }\n",
  };
  for (const char* src : programs) {
    SCOPED_TRACE(src);
    NodeRef p = parse(src);
    PrepareResult prep;
    prepareProgram(p.get(), dlDorrik, "", "", prep);
    ASSERT_TRUE(prep.ok) << prep.error;
    AnalysisResult first;
    analyze(p.get(), dlDorrik, first);
    // The baseline is taken after the first analysis, not before it, so that run may still rewrite
    // the tree; only the second has to leave it alone.
    const std::string dump = dumpAst(p);
    // A fresh record keeps the first run's errors out of the comparison. The errors have to be
    // equal, not absent.
    AnalysisResult second;
    analyze(p.get(), dlDorrik, second);
    EXPECT_EQ(dumpAst(p), dump);
    EXPECT_EQ(second.errors, first.errors);
  }
}

}  // namespace
}  // namespace ombrix
