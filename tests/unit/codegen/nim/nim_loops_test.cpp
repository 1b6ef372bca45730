// Loop forms of the Nim back end: which form each loop takes and what it
// writes (the guard, the base pointers, the element accesses, the labels,
// the loop variable's stores), and the loops that keep the plain form.
#include "codegen/nim/nim_loops.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "frontend/tree/ast_walk.hpp"
#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class NimLoopForms : public NimGenFixture {
 protected:
  void SetUp() override { ::unsetenv("DORRIK_INT_INFER"); }
  void TearDown() override { ::unsetenv("DORRIK_INT_INFER"); }
};

// A program whose loops run over the integer array a, filled first.
std::string overA(const std::string& loops) {
  return "BEGIN { n = 10; for (i = 0; i < n; i++) a[i] = 7; " + loops + "; s = a[3] + 0; print s }";
}

struct FormRow {
  Dialect dialect;
  std::string src;
  // Each text and the number of times it appears.
  std::vector<std::pair<std::string, size_t>> texts;
};

TEST_F(NimLoopForms, EachLoopTakesItsForm) {
  const std::string setI = "(g_i = toNum(newAwkValue(float64(t_ihIdx_";
  const std::vector<FormRow> rows = {
      // The counted fill: the dense part sized once, stores through the
      // base, the bound tested as a number, the variable set after the loop.
      {dlDorrik,
       overA(""),
       {{"intArrPackedReserve(g_a, int(ceil(t_ihHigh_", 1},
        {"intArrHoistBase(g_a)", 1},
        {"(not g_n_ovr or ombrixComparesNum(", 1},
        {"ihSetI(g_a, t_ihLive_", 1},
        {"block lbl_ihOuter", 1},
        {setI, 1}}},
      // A body that reads the variable sets it at each pass too; one that
      // breaks also, and sizes nothing.
      {dlDorrik, overA("for (i = 0; i < n; i++) { s += a[i]; print i }"), {{setI, 3}}},
      {dlDorrik,
       overA("for (i = 0; i < n; i++) { if (a[i] > 6) break; s += a[i] }"),
       {{setI, 3}, {"intArrPackedReserve(", 1}, {"ihGet(g_a, t_ihLive_", 2}}},
      // A while loop under the bound's capacity; <= adds one; a subscript
      // one past the loop variable shifts the capacity by one.
      {dlDorrik,
       overA("k = 0; while (k < n) { s += a[k]; k++ }"),
       {{"let t_rhCap_", 1}, {" = ceil(g_n)\n", 1}, {"ihGet(g_a, t_rhLive_", 1}}},
      {dlDorrik,
       overA("k = 0; while (k <= n - 1) { a[k] = 1; k++ }"),
       {{" = ceil((g_n - (1.0'f64))) + 1.0\n", 1}, {"ombrixComparesNum(", 1}}},
      {dlDorrik, overA("for (i = 0; i < n; i++) a[i + 1] = 1"), {{" + 1.0 <= float64(", 1}}},
      // Two pointers, each checked to start as a plain number.
      {dlDorrik,
       overA("lo = 0; hi = n - 1; while (lo < hi) { t = a[lo]; a[lo] = a[hi]; a[hi] = t; lo++; "
             "hi-- }"),
       {{"let t_tpLo_", 1}, {"not g_lo_ovr", 1}, {"not g_hi_ovr", 1}}},
      // A reduction of a number array: behind the packed part's view.
      {dlPosix2018,
       "BEGIN { for (i = 0; i < 5; i++) x[i] = i / 2; n = 5; for (i = 0; i < n; i++) s += x[i]; "
       "print s }",
       {{"let t_simdView_", 1},
        {"g_sAcc = (g_sAcc + numArrSlot(t_simdView_", 1},
        {"numArrAllPresent(t_simdView_", 1}}},
  };
  for (const FormRow& r : rows) {
    dialect = r.dialect;
    std::string text = generate(r.src);
    for (const auto& [what, n] : r.texts) EXPECT_EQ(count(text, what), n) << r.src << "\n" << what;
  }
}

// Loops whose premises a form cannot keep: the counted form and the
// capacity form each refuse what the body changes, calls or steps, a step
// that may fail, a bound on a special variable; neither runs with the
// switch off.
TEST_F(NimLoopForms, LoopsEachFormRefuses) {
  struct Row {
    std::string loop;
    size_t counted, capped;
  };
  const std::vector<Row> rows = {
      {"for (i = 0; i < n; i++) { a[i] = 1; n = 5 }", 0, 0},
      {"for (i = 0; i < n; i++) { a[i] = 1; i += 2 }", 0, 1},
      {"for (i = 0; i < n; i += n / 2) a[i] = 1", 0, 0},
      {"for (i = 0; i < n; i++) a[i]++", 0, 0},
      {"for (i = 0; i < n; i++) a[i] = length(\"ab\")", 0, 1},
      {"for (i = 0; i < n; i++) { a[i] = 1; x = f(1) }", 0, 0},
      // An inline function reaches no array: its calls keep the capacity
      // form (the counted form takes no call at all).
      {"for (i = 0; i < n; i++) { a[i] = 1; x = g(i) }", 0, 1},
      {"k = 0; while (k < n) { a[k] = g(k); k++ }", 0, 1},
      {"for (i = 0; i < n; i--) a[i] = 1", 0, 0},
      {"for (i = 0; i < NR; i++) a[i] = 1", 0, 0},
      {"for (i = 0; i < n; i++) { a[i] = 1; delete a }", 0, 0},
  };
  dialect = dlDorrik;
  for (const Row& r : rows) {
    std::string src =
        "function f(x) { return a[x] }\nfunction g(x) { return x + 1 }\nBEGIN { n = 10; " + r.loop +
        "; s = a[3] + 0; print s }";
    std::string text = generate(src);
    EXPECT_EQ(count(text, "let t_ihBase_"), r.counted) << src;
    EXPECT_EQ(count(text, "let t_rhCap_"), r.capped) << src;
  }
  ::setenv("DORRIK_INT_INFER", "0", 1);
  EXPECT_EQ(count(generate(overA("")), "intArrHoistBase("), 0u);
}

// The hoisted loops reach an array's dense part through its view, guarded
// and reloaded. An array a second name may reach (one passed to a function
// whole, and that function's parameter) is hoisted only where every array
// the loop writes is hoisted with it, so each store goes through a view:
// a function storing into the global and into the parameter that takes it
// hoists both, one that also writes an array it cannot hoist hoists
// neither aliased one. An array grown past the capacity in the body and an
// array passed to a call are never hoisted.
TEST_F(NimLoopForms, NoLoopHoistsAnArrayReachedAnotherWay) {
  const std::string two =
      "function two(x, n,   i) { for (i = 0; i < n; i++) { a[i] = 1; x[i] = 2 } }\n";
  const std::string peek = "function peek(v) { return v[0] }\n";
  struct Row {
    std::string fns, loops;
    size_t capped;
  };
  const std::vector<Row> rows = {
      {two, "two(a, n)", 1},
      {"function one(x, n,   i) { for (i = 0; i < n; i++) x[i] = 2 }\n", "one(a, n)", 1},
      {"function past(x, n,   i) { for (i = 0; i < n; i++) { a[i] = 1; x[i + n] = 2 } }\n",
       "past(a, n)", 0},
      {"", "k = 0; while (k < n) { a[k] = 1; a[k + n] = 2; k++ }", 0},
      {peek, "for (i = 0; i < n; i++) { a[i] = 1; x = peek(a) }", 0},
      {peek, "k = 0; while (k < n) { a[k] = 1; x = peek(a); k++ }", 0},
  };
  dialect = dlDorrik;
  for (const Row& r : rows) {
    std::string text = generate(r.fns + overA(r.loops));
    EXPECT_EQ(count(text, "let t_ihBase_"), 1u) << r.loops;  // the fill before it
    EXPECT_EQ(count(text, "let t_rhCap_"), r.capped) << r.loops;
    EXPECT_EQ(count(text, "let t_tpLo_"), 0u) << r.loops;
  }
  // The function that takes the array whole reaches it through its own
  // view and the global's, each with its flag.
  std::string text = generate(two + overA("two(a, n)"));
  EXPECT_EQ(count(text, "intArrHoistBase(l_x)"), 1u);
  EXPECT_EQ(count(text, "ihSetI(g_a, t_rhLive_"), 1u);
  EXPECT_EQ(count(text, "ihSetI(l_x, t_rhLive_"), 1u);
}

TEST(NimLoopScans, SimpleArithmetic) {
  initAnalyzer();
  const std::vector<std::pair<std::string, bool>> rows = {
      {"n - 1", true},      {"-n", true},    {"2 ^ k", true},  {"n % 8", true}, {"!x", true},
      {"length(a)", false}, {"a[1]", false}, {"n < 3", false}, {"$1", false},   {"\"s\"", false},
  };
  for (const auto& [expr, simple] : rows) {
    NodeRef p = parseSourceRaising("BEGIN { x = " + expr + " }", dlDorrik, ".", false, "", false);
    const Node* value = nullptr;
    walkPreOrder(p.get(), [&](const Node* n) {
      if (!value && n->kind() == nkAssign) value = n->asgnValue().get();
      return !value;
    });
    ASSERT_NE(value, nullptr) << expr;
    EXPECT_EQ(isSimpleArith(value), simple) << expr;
  }
}

}  // namespace
}  // namespace ombrix
