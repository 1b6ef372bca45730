// Which length(a) the order proof leaves open: one the interpreter may run
// on a name not yet used as an array (which makes it a scalar there), as
// against one a sure array use precedes or after which nothing uses it.
#include "frontend/analysis/length_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/builtin_registry.hpp"

namespace ombrix {

// Parses short awk programs, analyses them and checks which array names the length order proof
// leaves open. openSite runs the steps in the order they depend on each other: the parser makes
// the tree, analyze fills the result, and the finder reads both. The fixture fills the built-in
// tables before the first parse. A table covers the first open site, and the last test the full
// list.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// The name of the first open site, or "" when every one is proven.
std::string openSite(const char* source) {
  NodeRef p = parseSourceRaising(source, dlCommon2024, ".", false, "t.awk", false);
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  std::optional<LengthBeforeUse> s = findLengthBeforeArrayUse(p.get(), r);
  // The empty string can stand for a full proof, since no array has an empty name.
  return s ? s->name : "";
}

class LengthOrder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initBuiltinTables(); }
};

// open holds the expected answer of openSite, so an empty string marks a program whose sites are
// all proven.
struct Row {
  const char* source;
  const char* open;
};

TEST_F(LengthOrder, SitesLeftOpen) {
  // A use after length(a) leaves it open unless an array use is sure to have run before. Order is
  // followed across records: when NR == 1 prints length(a) and NR == 2 stores into a, the first
  // record reaches length first. An unconditional a[NR] in an earlier rule settles the matter,
  // because that rule runs for each record.
  const Row rows[] = {
      // A use after it: each array form.
      {"{ n = length(a); a[1] = 2 }", "a"},
      {"{ n = length(a); x = a[1] }", "a"},
      {"{ n = length(a); print (1 in a) }", "a"},
      {"{ n = length(a); for (k in a) print k }", "a"},
      {"{ n = length(a); delete a }", "a"},
      {"{ n = length(a); split($0, a) }", "a"},
      {"function f(p) { p[1] = 1 } { n = length(a); f(a) }", "a"},
      {"{ print length(b), b[1] }", "b"},
      // An earlier rule, a later record, END and a function.
      {"NR == 1 { print length(a) } NR == 2 { a[1] = 1 }", "a"},
      {"{ n = length(a) } END { a[1] = 1 }", "a"},
      {"function f(p) { n = length(p); p[1] = 1 } { f(a) }", "p"},
      {"function f(x,   loc) { n = length(loc); loc[x] = 1 } { f(1) }", "loc"},
      // Uses that may not run first.
      {"{ if (NR > 1) a[1] = 1; n = length(a); a[2] = 2 }", "a"},
      {"{ x = NR > 1 && (1 in a); n = length(a); a[2] = 2 }", "a"},
      {"{ for (i = 0; i < NR - 1; i++) a[i]; n = length(a); a[9] }", "a"},
      {"{ for (m = 0; m < 9; m++) { if (m == NR - 1) break; f[m] = m } print length(f), f[0] }",
       "f"},
      {"{ n = 3; n = $2 + 0; for (i = 1; i <= n; i++) a[i] = i; print length(a), a[1] }", "a"},
      {"function f(p) { if (NR == 1) return 0; p[1] = 1 } { f(q); n = length(q); q[5] = 1 }", "q"},
      {"function t() { if (NR > 1) z[1] = 1 } { t(); n = length(z); z[2] = 2 }", "z"},
      {"END { n = length(a); for (k in a) print k }", "a"},
      {"END { while (i++ < 2) { n = length(a); a[i] } }", "a"},
      {"function f() { a[1] } END { n = length(a); f() }", "a"},
      {"{ sub(/x/, \"y\", a[1]); n = length(a); a[2] }", "a"},
      // Proven: a sure use first, or nothing after.
      {"{ c[$1]++ } END { print length(c) }", ""},
      {"{ n = split($0, w); print n, length(w) }", ""},
      {"{ a[NR] = $0; if (length(a) > 1) print }", ""},
      {"{ a[NR] } NR % 2 == 0 { print length(a) }", ""},
      {"$1 in seen { print length(seen) } { seen[$1] }", ""},
      {"BEGIN { split(\"a b\", a) } { print length(a); a[NR] }", ""},
      {"END { for (k in a) n++; print length(a), n }", ""},
      {"{ if (1 in a) print; n = length(a); a[1] = 1 }", ""},
      {"{ delete a; n = length(a); a[NR] = 1 }", ""},
      {"function f(arr, k) { if (!(k in arr)) arr[k] = 1; return length(arr) } { print f(s, $1) }",
       ""},
      {"function g(arr,   k) { for (k in arr) n++ } { print g(b), length(b); b[1] }", ""},
      {"function t() { z[1] = 1 } { t(); print length(z); z[2] }", ""},
      {"function m(x) { return z[x] } { s += m(NR); print length(z), z[1] }", ""},
      {"{ for (i = 0; i < 3; i++) w[i]; n = length(w); w[9] }", ""},
      {"{ n = 3; for (i = 1; i <= n; i++) a[i] = i; print length(a), a[n] }", ""},
      {"{ for (m = 0; m < 1e12; m++) { f[m] = m; if (m == 3) break } print length(f), f[0] }", ""},
      {"BEGIN { getline x[++j]; print j, length(x) }", ""},
      {"{ getline a[1] < \"f\"; n = length(a); a[2] }", ""},
      {"BEGIN { n = length(a) } { a[NR] }", "a"},
      {"BEGIN { n = length(a) } END { print a[1] }", "a"},
      {"BEGIN { split(\"\", A) } function f() { return length(A) } { print f(); A[$1] }", ""},
      {"BEGIN { exit; split(\"\", A) } END { n = length(A); A[1] }", "A"},
      {"BEGIN { x = g(); split(\"\", A) } function g() { return length(A) } { A[1] }", "A"},
      // Not an array here, or always one.
      {"{ print length(a); a = 5 }", ""},
      {"function g(p) { return length(p) } { n = g(a); a[1] = 1 }", ""},
      {"{ n = length(ENVIRON); x = ENVIRON[\"HOME\"] }", ""},
  };
  // A loop body is a sure use only when a first turn is certain. With n = 3 the test 1 <= n holds
  // and a[1] is touched, so the site is proven; with n = $2 + 0 a zero field skips the body and
  // the site stays open. A for-in over a is itself an array use, even when it makes no turn. An
  // exit in BEGIN skips the split after it but still runs END, so A is open there.
  for (const Row& r : rows) EXPECT_EQ(openSite(r.source), r.open) << r.source;
}

TEST_F(LengthOrder, MessageNamesTheArray) {
  // The second member, 1, does not show in the text.
  EXPECT_EQ(lengthBeforeUseMessage({"a", 1}), "length('a') may run before 'a' is used as an array");
}

TEST_F(LengthOrder, EverySiteListedOncePerName) {
  // f is not called here, yet its parameter p is listed beside the two names from the rule.
  NodeRef p = parseSourceRaising(
      "function f(p) { n = length(p); p[1] } { n = length(a); a[1]; m = length(b); b[1] }",
      dlCommon2024, ".", false, "t.awk", false);
  AnalysisResult r;
  analyze(p.get(), dlCommon2024, r);
  std::vector<std::string> names;
  for (const LengthBeforeUse& s : findLengthsBeforeArrayUse(p.get(), r)) names.push_back(s.name);
  // Sorting takes the order of the sites out of the check but keeps repeats, so a name listed
  // twice would fail the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "p"}));
}

}  // namespace
}  // namespace ombrix
