// Integer array narrowing: alias classes across calls, the uses that poison
// a candidate, write certificates and the per-class verdict.
#include "frontend/arrays/int_arrays.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Must keep the same signature as the definition, since no included declaration is relied on here.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

struct Analysed {
  NodeRef program;
  AnalysisResult res;
};

Analysed analysed(const std::string& src) {
  NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  Analysed a{prepared.program, {}};
  analyze(a.program.get(), dlDorrik, a.res);
  return a;
}

// Renders the alias classes as text, one braced group for each class, so a program without classes
// gives an empty string. Labels are sorted inside a group, which frees the expected text from the
// order of members; the groups themselves stay in the order returned.
std::string classesText(const std::string& src, bool allowDelete = true) {
  Analysed a = analysed(src);
  std::string out;
  for (const std::vector<VarRef>& cls : intArrAliasClasses(a.program.get(), a.res, allowDelete)) {
    std::vector<std::string> labels;
    for (const VarRef& r : cls) labels.push_back(intArrLabel(r));
    std::sort(labels.begin(), labels.end());
    out += "{";
    for (size_t i = 0; i < labels.size(); ++i) out += (i ? ", " : "") + labels[i];
    out += "}";
  }
  return out;
}

class IntArrays : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

// Passing a to f joins the global with f.p, and a further call g(a) pulls g.q into the same class.
// An array that is not passed on forms no class. One use such as for-in, a membership test, a
// two-part subscript, an element delete or length drops the whole class, as does a call that
// passes a number for p. A whole-array delete is accepted only while allowDelete is true.
TEST_F(IntArrays, AliasClasses) {
  const char* f = "function f(p) { p[1] = 2 } function g(q) { q[2] = 1 } ";
  struct Case {
    std::string src;
    std::string classes;
    bool allowDelete = true;
  };
  const Case cases[] = {
      {"BEGIN { a[1] = 1; print a[1] }", ""},
      {std::string(f) + "BEGIN { f(a) }", "{<global>.a, f.p}"},
      {std::string(f) + "BEGIN { f(a); g(a) }", "{<global>.a, f.p, g.q}"},
      {std::string(f) + "BEGIN { f(a); for (k in a) print k }", ""},
      {std::string(f) + "BEGIN { f(a); print (1 in a) }", ""},
      {std::string(f) + "BEGIN { f(a); a[1, 2] = 3 }", ""},
      {std::string(f) + "BEGIN { f(a); delete a[1] }", ""},
      {std::string(f) + "BEGIN { f(a); delete a }", "{<global>.a, f.p}"},
      {std::string(f) + "BEGIN { f(a); delete a }", "", false},
      {std::string(f) + "BEGIN { f(a); n = length(a) }", ""},
      {std::string(f) + "BEGIN { f(a); f(1) }", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(classesText(c.src, c.allowDelete), c.classes) << c.src;
}

// The steps build on each other: they share one analysis record and one decision object, and
// evidence put in earlier stays for later calls. Each call to decideIntArrays has to replace the
// lists of the call before, or the checks for an empty result would see old entries.
TEST_F(IntArrays, Verdicts) {
  Analysed a = analysed("function f(p) { p[1] = 2 } BEGIN { f(a) }");
  Node* prog = a.program.get();
  a.res.arrayElemRepr.clear();  // the verdicts below start from no element evidence
  std::vector<VarRef> raw = dropStrObserved(a.res, clearSafeWriteSet(prog, a.res, false));
  EXPECT_EQ(raw.size(), 2u);
  IntArrDecision d;
  decideIntArrays(prog, a.res, d, raw, {});
  EXPECT_TRUE(d.approved.empty());  // all readers: no witness
  // Integer evidence on f.p alone is enough to approve both members, because the verdict is given
  // for the class as a whole.
  a.res.arrayElemRepr.put(fnVarKey("f", "p"), rvInt64);
  decideIntArrays(prog, a.res, d, raw, {});
  EXPECT_EQ(d.approved.size(), 2u);
  EXPECT_TRUE(d.u8Narrow.empty());
  // Likewise one narrow candidate, f.p, carries the global a with it into u8Narrow.
  decideIntArrays(prog, a.res, d, raw, {VarRef{"f", "p"}});
  EXPECT_EQ(d.u8Narrow.size(), 2u);
  // The variable is set just around the one call, so the later steps run without it and their
  // refusals have another cause.
  setenv("OMBRIX_POOLARR_OFF", "1", 1);
  decideIntArrays(prog, a.res, d, raw, {});
  unsetenv("OMBRIX_POOLARR_OFF");
  EXPECT_TRUE(d.approved.empty());  // a global member needs pooled arrays
  // f.p still has its integer evidence from above, so this shows that one conflicting member
  // outweighs a witness.
  a.res.arrayElemRepr.put(fnVarKey("", "a"), rvFloat64);
  decideIntArrays(prog, a.res, d, raw, {});
  EXPECT_TRUE(d.approved.empty());  // a dissenting element verdict
  decideIntArrays(prog, a.res, d, {}, {});
  EXPECT_TRUE(d.approved.empty());
}

}  // namespace
}  // namespace ombrix
