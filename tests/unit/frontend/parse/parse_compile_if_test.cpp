// Conditional compilation: the :>if chain with its top-level bodies, and the
// comptime `when` statement.
#include <gtest/gtest.h>

#include <string>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::parsed;

// The rows cover the order of a chain (no `:>elif` or second `:>else` after `:>else`), what may
// follow each directive on its line, the missing `:>end`, and what a top-level body refuses. The
// same `:>if A` that parses under dlDorrikin is refused under dlDorrik, which has `when` instead.
TEST(CompileIf, ChainsAndErrors) {
  struct Row {
    const char* src;
    Dialect d;
    const char* expected;
  } rows[] = {
      {":>if X\n:>end", dlDorrikin, "(program (compile-if (branch X)))"},
      {":>if A\nx = 1\n:>else\ny = 2\n:>elif B\n:>end", dlDorrikin,
       "parse error: :>elif cannot follow :>else"},
      {":>if A\n:>else\n:>else\n:>end", dlDorrikin, "parse error: duplicate :>else in :>if chain"},
      {":>if A\n:>else extra\n:>end", dlDorrikin,
       "parse error: unexpected trailing content after :>else"},
      {":>if\n:>end", dlDorrikin, "parse error: expected a condition after :>if"},
      {":>if A\nfunction f() { }\n", dlDorrikin, "parse error: expected :>end to close :>if"},
      {":>if A\n:>end", dlDorrik,
       "parse error: :>if / :>elif / :>else / :>end in the dorrik dialect is retired; use the "
       "`when <cond> { \xE2\x80\xA6 } [elif \xE2\x80\xA6] [else \xE2\x80\xA6]` comptime form "
       "instead (see COMPTIME.md)"},
      {":>if A\n:>assert x\n:>end", dlDorrikin,
       "parse error: :>assert is a runtime statement and is not valid at top level"},
      {":>if A\n:>override_builtin\nBEGIN { }\n:>end", dlDorrikin,
       "parse error: :>override_builtin must precede a function definition"},
      {":>if A\n:>override_builtin nosuch\n:>end", dlDorrikin,
       "parse error: ':>override_builtin' on 'nosuch': 'nosuch' is not a built-in function"},
      {":>else", dlDorrikin, "parse error: :>else without matching :>if"},
  };
  // Expected texts are matched as prefixes, so the error rows can leave out the position and found
  // token.
  for (const Row& r : rows) {
    const std::string got = parsed(r.src, r.d);
    EXPECT_TRUE(got.starts_with(r.expected)) << r.src << "\n  got: " << got;
  }
}

// A top-level body takes whole items such as functions, structs and `:>def`, not statements. A
// branch may be empty, as `B` is here, and `:>else` is stored as a branch whose condition dumps as
// nil.
TEST(CompileIf, TopLevelBodiesHoldItems) {
  const std::string got =
      parsed(":>if A\nfunction f() { }\n:>struct P { x: int }\n:>def N 3\n:>elif B\n:>else\n:>end");
  EXPECT_TRUE(got.starts_with("(program (compile-if (branch A (func")) << got;
  EXPECT_NE(got.find("(struct P"), std::string::npos) << got;
  EXPECT_NE(got.find("(branch B) (branch nil)"), std::string::npos) << got;
}

// The override directive leaves no node of its own: the function is the first thing in the branch.
// The parse must also accept `length`, a built-in name, as the name of a user function.
TEST(CompileIf, OverrideInsideBodyRegistersTheName) {
  const std::string got =
      parsed(":>if A\n:>override_builtin length\nfunction length(s) { return 1 }\n:>end");
  EXPECT_TRUE(got.starts_with("(program (compile-if (branch A (func")) << got;
}

// Inside an action the branch holds plain statements, so `x = 1` sits directly under the branch
// with no BEGIN rule around it.
TEST(CompileIf, StatementBodies) {
  const std::string got = parsed("BEGIN {\n:>if A\nx = 1\n:>end\n}");
  EXPECT_EQ(got, "(program (rule BEGIN (block (compile-if (branch A (= x 1))))))");
}

// `when` builds the same compile-if node as the `:>if` chain, with nil as the condition of `else`.
// The line break after a closing brace must not end the statement while an `elif` or `else`
// follows. Under dlDorrik the dump starts with four structs that the source does not contain.
TEST(When, BranchesAcrossLines) {
  EXPECT_EQ(parsed("BEGIN {\nwhen A { x = 1 }\nelif B { y = 2 }\nelse { z = 3 }\n}", dlDorrik),
            "(program (struct Some) (struct None) (struct Ok) (struct Err) (rule BEGIN (block "
            "(compile-if (branch A (= x 1)) (branch B (= y 2)) (branch nil (= z 3))))))");
  // The opposite case: looking past the line break for `elif` or `else` finds neither, and the
  // next statement must not be lost.
  const std::string two = parsed("BEGIN {\nwhen A { x = 1 }\nq = 2\n}", dlDorrik);
  EXPECT_NE(two.find("(= q 2)"), std::string::npos) << two;
}

}  // namespace
}  // namespace ombrix
