// Which user functions return nothing, and which call themselves in tail
// position: the analyses that shape the procedures' signatures.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codegen/nim/nim_gen.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "frontend/analysis/analyzer.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class NimFuncs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  std::set<std::string> voidFuncs(const std::string& src) {
    program = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    CodegenCtx ctx;
    analyze(program.get(), dlDorrik, ctx.analysis);
    return findVoidFuncs(program.get(), ctx);
  }
  const Node* function(const std::string& name) {
    for (const NodeRef& it : program->items())
      if (it->kind() == nkFunctionDef && it->fnName() == name) return it.get();
    return nullptr;
  }

  NodeRef program;
};

TEST_F(NimFuncs, VoidFunctionsNeverGiveAValue) {
  const std::string p = "function p(x) { print x }\n";
  struct Case {
    std::string src;
    std::set<std::string> expected;
  } cases[] = {
      {p + "BEGIN { p(1) }", {"p"}},
      {p + "BEGIN { p(x = 1) }", {"p"}},
      {p + "BEGIN { y = p(1) }", {}},
      {p + "BEGIN { p(1); print p(2) }", {}},
      {p + "BEGIN { p(1); f = p }", {}},
      // A lambda, a dynamic call or a hatch anywhere may use any function.
      {p + "BEGIN { p(1) } END { g = lambda(v) { return v } }", {}},
      {p + "function h() { return 1 } BEGIN { p(1); t = hatch thread h() }", {}},
      {"function r(x) { while (1) { if (x) return 3 } } BEGIN { r(1) }", {}},
      {"function r(x) { if (x) return; print x } BEGIN { r(1) }", {"r"}},
      {"function __q(x) { print x } BEGIN { __q(1) }", {}},
      {"function io(inout x) { x = 1 } BEGIN { io(v) }", {}},
      {"function d(n) { print n; if (n > 0) d(n - 1) } BEGIN { d(3) }", {}},
      // A body starting with a call of a marker-like name is an ordinary body.
      {"function dk_ombrix_native_hook(s) { } function q(x) { "
       "dk_ombrix_native_hook(\"isolation_probe_v1\"); print x } BEGIN { q(1) }",
       {"dk_ombrix_native_hook", "q"}},
  };
  for (const Case& c : cases) EXPECT_EQ(voidFuncs(c.src), c.expected) << c.src;
}

TEST_F(NimFuncs, SelfCallsInTailPosition) {
  struct Case {
    const char* src;
    bool tail;
  } cases[] = {
      {"function f(n) { return f(n - 1) }", true},
      {"function f(n) { if (n) f(n - 1); else print n }", true},
      {"function f(n) { f(n - 1); x = 1 }", false},
      {"function f(n) { return f(n - 1); x = 1 }", true},
      {"function f(n) { g(n) }", false},
  };
  for (const Case& c : cases) {
    voidFuncs(std::string(c.src) + "\nBEGIN { }");
    const Node* f = function("f");
    ASSERT_NE(f, nullptr) << c.src;
    EXPECT_EQ(hasSelfTailCall(f->fnBody().get(), "f", true), c.tail) << c.src;
  }
}

}  // namespace
}  // namespace ombrix
