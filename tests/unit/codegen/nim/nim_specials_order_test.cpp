// Variable reads in the Nim back end: taken into a let where they stand
// exactly when an operand after them may store into the variable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimSpecialsOrder : public NimGenFixture {};

// The number of snapshot lets in the generated module.
size_t snapshots(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (size_t at = text.find("(let " + prefix); at != std::string::npos;
       at = text.find("(let " + prefix, at + 1))
    ++n;
  return n;
}

TEST_F(NimSpecialsOrder, ReadsAreTakenWhereALaterOperandMayStore) {
  struct Row {
    std::string src;
    size_t taken;
  };
  const std::vector<Row> rows = {
      {"BEGIN { NR = 9; print NR + (NR = 1) }", 1},
      {"BEGIN { print FS, (FS = \"x\"), FS }", 1},
      {"BEGIN { print FS (FS = \"x\") }", 1},
      {"function g() { return 1 } BEGIN { print RS g() RS }", 1},
      {"BEGIN { print RSTART + match(\"ab\", /b/), RLENGTH }", 1},
      {"BEGIN { print RSTART, sub(/a/, \"b\", s), RLENGTH }", 0},
      {"{ print NF, ($5 = 1), NF }", 1},
      // Nothing after the read stores into it.
      {"BEGIN { NR = 9; print NR + 1, (FS = \"x\") }", 0},
      {"function g() { return 1 } BEGIN { x = g() FS }", 0},
      {"BEGIN { print (NR = 1) + NR }", 0},
      // Each statement, and each part of an if, starts over.
      {"function g() { return 1 } BEGIN { x = FS; g() }", 0},
      {"function g() { return 1 } BEGIN { if (NR > 1) g() }", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(snapshots(generate(r.src), "t_sp"), r.taken) << r.src;
}

TEST_F(NimSpecialsOrder, VariableReadsAreTakenWhereALaterOperandMayStore) {
  const std::string g =
      "n: int = 5\ns: str = \"a\"\nx = 1\n"
      "function g(v) { n = 100; s = \"z\"; x = 2; return v }\n"
      "function pure(v) { return v * 2 }\n"
      "function outer(v) { return g(v) }\n"
      "function bump(inout v) { v = 3; return 1 }\n";
  struct Row {
    std::string body;
    size_t taken;
  };
  const std::vector<Row> rows = {
      {"print n + g(1)", 1},
      {"print (s < g(\"b\")), x + g(1)", 2},
      {"print s g(\"q\"), int(n * 2 + g(3) % 2)", 2},
      {"print n + outer(1)", 1},
      {"print x + bump(x)", 1},
      {"print x + (x = 3), n + n++", 2},
      {"k = lambda() { return 1 }; print n + k()", 1},
      // Nothing after the read stores into it: a call that leaves it, the
      // read's own store, a store before it, a call's own argument.
      {"print n + pure(1), x + bump(s)", 0},
      {"x = x + 1; n = n * 2", 0},
      {"print (x = 3) + x", 0},
      {"print g(n); x = g(x) + 1", 0},
  };
  for (const Row& r : rows) {
    std::string src = g + "BEGIN { " + r.body + " }";
    EXPECT_EQ(snapshots(generate(src), "t_sp"), r.taken) << src;
  }
  // A parameter, a let or a lambda's parameter: no named call changes it.
  const std::string locals = g +
                             "function h(p: int, q) { let k: int = 3; return p + g(1) + q + g(2) + "
                             "k + g(3) }\nBEGIN { f = lambda(a: int) { return a + g(4) }; print "
                             "h(1, 2), f(1) }";
  EXPECT_EQ(snapshots(generate(locals), "t_sp"), 0u) << locals;
}

// An item that may store into OFS or OFMT has every item evaluated before
// the line is joined, as awk joins it.
TEST_F(NimSpecialsOrder, PrintEvaluatesEveryItemFirstWhenOneMayStoreIntoOFSOrOFMT) {
  const std::string g = "function g() { OFS = \"-\"; return 1 } ";
  EXPECT_EQ(snapshots(generate(g + "BEGIN { print 1, g(), 2 }"), "t_item"), 3u);
  EXPECT_EQ(snapshots(generate(g + "BEGIN { print g(), 1 }"), "t_item"), 2u);
  EXPECT_EQ(snapshots(generate("BEGIN { print 1, (OFS = \"-\") }"), "t_item"), 2u);
  EXPECT_EQ(snapshots(generate("BEGIN { print 0.5, (OFMT = \"%.2g\") }"), "t_item"), 2u);
  EXPECT_EQ(snapshots(generate("BEGIN { print 1, length(\"x\"), 2 }"), "t_item"), 0u);
}

}  // namespace
}  // namespace ombrix
