// Boxed numeric globals held in C doubles around a loop: which loops take
// them, and when the slot gets the value back.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>

#include "unit/codegen/c/c_unit_text.hpp"

namespace ombrix {

namespace {

class CNativePromote : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  std::string unit(const std::string& src) { return emittedUnit(src, dlCommon2024); }
};

enum Store { kBoxed, kNoStore, kAlways, kIfBodyRan };

TEST_F(CNativePromote, LoopsAndStoreBacks) {
  struct Row {
    const char* prog;
    Store s;  // what becomes of the global s
  };
  const Row rows[] = {
      // Updated every turn: stored back when the body ran.
      {"BEGIN { for (i = 0; i < n; i++) s += i * 0.5; printf \"%.1f\\n\", s }", kIfBodyRan},
      {"BEGIN { while (i < 3) { s++; i = i + 1 } print s }", kIfBodyRan},
      {"function f(n) { for (i = 0; i < n; i++) s -= i } BEGIN { f(3); print s }", kIfBodyRan},
      // Set by the header: stored back always, and read anywhere.
      {"BEGIN { print \"[\" s \"]\"; for (s = 0; s < 10; s++) t += s; print s, t }", kAlways},
      // Only read as a number: never stored back.
      {"BEGIN { for (i = 0; i < 3; i++) t += s * 2; print t, s }", kNoStore},
      // A store that may be skipped, a jump before it, a read whose text
      // could show, a copy, a call, a division that may fail, a field.
      {"BEGIN { for (i = 0; i < 3; i++) if (i > 1) s += 1; print s }", kBoxed},
      {"BEGIN { for (i = 0; i < 3; i++) { if (i) continue; s += 1 } print s }", kBoxed},
      {"BEGIN { for (i = 0; i < 3; i++) { t = s; s += 1 } print s, t }", kBoxed},
      {"BEGIN { while (s < 3) s++; print s }", kBoxed},
      {"BEGIN { for (i = 0; i < 3; i++) { s += 1; f(i) } print s } function f(x) { }", kBoxed},
      {"BEGIN { for (i = 0; i < 3; i++) s += 1 / z; print s }", kBoxed},
      {"BEGIN { for (i = 0; i < 3; i++) s += i / 2; print s }", kIfBodyRan},
      // Number-array elements and quotients by a loop counter.
      {"BEGIN { for (i = 1; i <= 3; i++) a[i] = i; for (i = 1; i <= 3; i++) s += a[i]; print s }",
       kIfBodyRan},
      {"BEGIN { for (j = -1; j <= 1; j++) s += 6 / j + 7 % j; print s }", kIfBodyRan},
      {"BEGIN { for (i = 0; i < 3; i++) s += ENVIRON[i]; print s }", kBoxed},
      {"{ for (i = 0; i < 3; i++) s += $1; print s }", kBoxed},
      {"BEGIN { for (i = 0; i < 3; i++) s += 1; print s; exit } END { print s }", kIfBodyRan},
  };
  for (const Row& r : rows) {
    std::string c = unit(r.prog);
    std::smatch m;
    bool promoted = std::regex_search(c, m, std::regex("double (awk_gd_[0-9]+_s) = ombrix_g_num"));
    std::string store = promoted ? "ombrix_g_set_num\\([0-9]+, " + m[1].str() + "\\);" : "";
    bool always = promoted && std::regex_search(c, std::regex("\n *" + store));
    bool flagged = promoted && std::regex_search(c, std::regex("\\) " + store));
    Store got = !promoted ? kBoxed : always ? kAlways : flagged ? kIfBodyRan : kNoStore;
    EXPECT_EQ(got, r.s) << r.prog << "\n" << c.substr(c.find("_awk_main(int argc"));
  }
}

// The fields every record is read up to, told to the runtime once before
// the record loop: patterns and the simple statements leading a rule
// without one count; reads in branches, loops and END do not.
TEST_F(CNativePromote, FieldScanHint) {
  const std::pair<const char*, int> rows[] = {
      {"{ a += $2; b += $3 } END { print a, b }", 3},
      {"$2 > 500 { print $1, $4 }", 2},
      {"{ if ($1 > 0) print $7; s += $2 } END { print s }", 2},
      {"{ print $1 }", 0},
      {"{ x = $9; y = $2 } END { print x, y }", 2},
      {"$1 == \"k\" { n++ } { t += $5; u = $3 } END { print $6, n, t, u }", 5},
      {"{ for (i = 1; i <= NF; i++) c[$i]++ }", 0},
  };
  for (const auto& [prog, k] : rows) {
    std::string c = unit(prog);
    std::smatch m;
    int got = std::regex_search(c, m, std::regex("ombrix_fields_hint\\(([0-9]+)\\);"))
                  ? std::stoi(m[1].str())
                  : 0;
    EXPECT_EQ(got, k) << prog;
  }
}

}  // namespace
}  // namespace ombrix
