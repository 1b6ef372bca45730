// Directive expansion on parsed programs: macros, conditional chains, error
// and environment directives, scoped pragmas, stamping of overflow and
// vectorize flags.
#include <gtest/gtest.h>

#include <string>

#include "frontend/analysis/prepare.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

struct Prepared {
  NodeRef program;
  PrepareResult result;
};

Prepared prepare(const std::string& src, Dialect d) {
  Prepared p;
  p.program = parseSourceRaising(src, d, ".", false, "", false);
  prepareProgram(p.program.get(), d, "", "", p.result);
  return p;
}

std::string errorOf(const std::string& src, Dialect d = dlDorrikin) {
  return prepare(src, d).result.error;
}

TEST(DirectiveExpand, Messages) {
  struct Case {
    const char* src;
    const char* error;
  } cases[] = {
      {":>const N 1\n:>def N 2\nBEGIN { print 1 }\n",
       "macro error: 'N' is read-only at line 2, column 1"},
      {":>error \"stop here\"\nBEGIN { print 1 }\n", "stop here at line 1, column 1"},
      {":>require_env OMBRIX_SURELY_UNSET_VAR\nBEGIN { print 1 }\n",
       "macro error: required environment variable 'OMBRIX_SURELY_UNSET_VAR' is not set at line "
       "1, column 1"},
      {"BEGIN { print \"${X}\" }\n", "macro error: undefined macro 'X' at line 1, column 15"},
      {":>if A + 1\nBEGIN { print 1 }\n:>end\n",
       "macro error: only '&&' and '||' are allowed in conditional expressions at line 1, column "
       "6"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.src), c.error) << c.src;
}

TEST(DirectiveExpand, ChainsSpliceTheChosenBranchAndSkipTheOthers) {
  Prepared p = prepare(
      ":>def A 0\n:>def W world\n:>if A\n:>error \"no\"\n:>elif B\nBEGIN { print \"b\" }\n:>else\n"
      "BEGIN { print \"hello ${W}\" }\n:>end\n",
      dlDorrikin);
  ASSERT_TRUE(p.result.ok) << p.result.error;
  const std::string dump = dumpAst(p.program);
  EXPECT_NE(dump.find("hello world"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("\"b\""), std::string::npos) << dump;
}

TEST(DirectiveExpand, PragmasAreScopedAndStampNodes) {
  Prepared p = prepare(
      "function f(x) { pragma overflow=wrap\n  return x + 1 }\nfunction g(x) { return x + 2 }\n"
      "BEGIN { when 0 { pragma types=coerce }\n  print f(1) + g(1) }\n",
      dlDorrik);
  ASSERT_TRUE(p.result.ok) << p.result.error;
  EXPECT_EQ(p.result.pragmas.at("types"), "fail");
  int wrapped = 0, trapped = 0;
  walkPreOrder(p.program.get(), [&](Node* n) {
    if (n->kind() == nkBinary && n->binOp() == boAdd)
      (n->overflowMode == omWrap ? wrapped : trapped)++;
    return true;
  });
  EXPECT_EQ(wrapped, 1);
  EXPECT_EQ(trapped, 2);
}

TEST(DirectiveExpand, DirectiveOutsideAList) {
  EXPECT_EQ(errorOf("BEGIN { if (1) pragma types=warn\nprint 1 }\n", dlDorrik),
            "macro error: directive appeared outside a program or block at line 1, column 16");
}

}  // namespace
}  // namespace ombrix
