// Function-body hoists of the Nim back end: which global number arrays a
// body reaches element by element only (and so takes the view of once, at
// its top), and the module text of a function that does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "codegen/nim/nim_hoist.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimBodyHoists : public NimGenFixture {
 protected:
  // The hoists of f's body in the program parsed last.
  BodyHoists hoistsOfF() {
    CodegenCtx ctx;
    ctx.analysis = analysis;
    ctx.dialect = dialect;
    collectIntArrays(ctx, program.get());
    collectNumArrays(ctx, program.get());
    ctx.curFunc = "f";
    for (const NodeRef& item : program->items())
      if (item->kind() == nkFunctionDef && item->fnName() == "f")
        return analyzeBodyHoists(ctx, item->fnBody().get());
    ADD_FAILURE() << "no function f";
    return {};
  }
};

// BEGIN fills the arrays a and b with fractions; f's body is the row's.
std::string withBody(const std::string& body, const std::string& more = "") {
  return "function f(n, arr,  i, s, k) { " + body + "; return s } " + more +
         "BEGIN { for (i = 1; i <= 9; i++) { a[i] = i * 0.5; b[i] = i * 0.25 }; "
         "c[1] = 0.5; print f(9, c) }";
}

TEST_F(NimBodyHoists, ReadsWritesAndWhatRulesAnArrayOut) {
  ::unsetenv("DORRIK_INT_INFER");
  struct Row {
    Dialect dialect;
    std::string src;
    std::set<std::string> reads, writes;
  };
  const std::string loop = "for (i = 1; i <= n; i++) ";
  const std::vector<Row> rows = {
      {dlDorrik, withBody(loop + "s += a[i]"), {"a"}, {}},
      {dlDorrik, withBody(loop + "{ a[i] = a[i] * 2; s += b[i] }"), {"b"}, {"a"}},
      // Anything that may run other code or read input: nothing hoisted.
      {dlDorrik, withBody(loop + "s += a[i] + g()", "function g() { return 1 } "), {}, {}},
      {dlDorrik, withBody(loop + "s += a[i]; getline"), {}, {}},
      // Uses of the array beyond one element at a time.
      {dlDorrik, withBody(loop + "s += a[i, 1] + b[i]"), {"b"}, {}},
      {dlDorrik, withBody("delete a[1]; " + loop + "s += a[i]"), {}, {}},
      {dlDorrik, withBody("for (k in a) s += a[k]"), {}, {}},
      {dlDorrik, withBody("if (1 in a) s = a[1]"), {}, {}},
      {dlDorrik, withBody("a[1]++; s = a[2]"), {}, {}},
      {dlDorrik, withBody("s = length(a) + a[1]"), {}, {}},
      // An element given to sub rules its array out; to another built-in not.
      {dlDorrik, withBody("s = int(a[1]) + b[2]"), {"a", "b"}, {}},
      {dlDorrik, withBody("sub(/5/, \"x\", a[1]); s = b[2]"), {"b"}, {}},
      // A parameter is never hoisted; nor in another dialect.
      {dlDorrik, withBody(loop + "s += arr[i]"), {}, {}},
      {dlPosix2018, withBody(loop + "s += a[i]"), {}, {}},
  };
  for (const Row& r : rows) {
    dialect = r.dialect;
    parseAndAnalyze(r.src);
    BodyHoists h = hoistsOfF();
    EXPECT_EQ(h.readArrays, r.reads) << r.src;
    EXPECT_EQ(h.writeArrays, r.writes) << r.src;
  }
}

TEST_F(NimBodyHoists, ContainsCallOrHatch) {
  struct Row {
    std::string src;
    bool found;
  };
  const std::vector<Row> rows = {
      {"function f(n) { return length(n) + int(n) } BEGIN { f(1) }", false},
      {"function f(n) { return g(n) } function g(x) { return x } BEGIN { f(1) }", true},
      {"function f(n) { getline n; return n } BEGIN { f(1) }", true},
  };
  for (const Row& r : rows) {
    parseAndAnalyze(r.src);
    const Node* body = nullptr;
    for (const NodeRef& item : program->items())
      if (item->kind() == nkFunctionDef && item->fnName() == "f") body = item->fnBody().get();
    EXPECT_EQ(containsCallOrHatch(body), r.found) << r.src;
  }
  EXPECT_FALSE(containsCallOrHatch(nullptr));
}

// The module: the array declared as a number array, its view taken once at
// the top of the function that reaches it element by element, and the
// body's reads and stores through that view.
TEST_F(NimBodyHoists, ModuleDeclaresTheArrayAndHoistsItsView) {
  ::unsetenv("DORRIK_INT_INFER");
  std::string text = generate(withBody("for (i = 1; i <= n; i++) { a[i] = a[i] * 2; s += b[i] }"));
  EXPECT_NE(text.find("var g_a = newAwkNumArray()\n"), std::string::npos);
  EXPECT_NE(text.find("var g_b = newAwkNumArray()\n"), std::string::npos);
  const size_t vb = text.find("{.used.} = numArrPackedView(g_b)\n");
  const size_t va = text.find("{.used.} = numArrPackedView(g_a)\n");
  ASSERT_NE(vb, std::string::npos);
  ASSERT_NE(va, std::string::npos);
  // The read-only array first, then the written one.
  EXPECT_LT(vb, va);
  const size_t at = text.rfind("  let t_nhView_", va);
  ASSERT_NE(at, std::string::npos);
  const std::string view = text.substr(at + 6, text.find(' ', at + 6) - at - 6);
  EXPECT_NE(text.find("arrSetKVNumV(" + view + ", g_a, "), std::string::npos) << view;
  EXPECT_NE(text.find("arrGetKVNumV(" + view + ", g_a, "), std::string::npos) << view;
  // BEGIN takes the array's own view at each element.
  EXPECT_NE(text.find("arrSetKVNumV(numArrPackedView(g_a), g_a, "), std::string::npos);
}

}  // namespace
}  // namespace ombrix
