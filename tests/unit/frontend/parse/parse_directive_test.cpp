// Pragmas and the preprocessor-style directive statements: nodes, effects
// on the shared context, dialect gates and messages.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::parsed;

TEST(Directive, PragmaForms) {
  struct Row {
    const char* src;
    Dialect d;
    const char* expected;  // dump, or start of the error
  } rows[] = {
      {"pragma no_vectorize", dlDorrik,
       "(program (struct Some) (struct None) (struct Ok) (struct Err) (macro-pragma no_vectorize "
       "\"on\"))"},
      {"pragma types", dlDorrik, "parse error: expected '=' after pragma name"},
      {"pragma overflow = 1.50", dlDorrik,
       "parse error: pragma overflow must be 'trap' or 'wrap', got '1.50'"},
      {"pragma types =", dlDorrik, "parse error: expected a value for :>pragma 'types'"},
      {"pragma profile = Safety_Critical", dlDorrik, "(program"},
      {"pragma certifiable = Strict", dlDorrik,
       "parse error: pragma certifiable must be 'strict', got 'Strict'"},
      {"pragma mystery = 42", dlDorrik, "(program"},
      {"#{. pragma types = strict .}", dlCommon2024,
       "parse error: :>pragma types is only valid in the dorrik dialect"},
      {":>pragma types = strict", dlDorrikin, "(program (macro-pragma types \"strict\"))"},
      {":>pragma no_vectorize", dlDorrik,
       "parse error: :>pragma in the dorrik dialect is retired; use a bare `pragma "
       "name=value` instead (see COMPTIME.md)"},
      {"#{. pragma no_vectorize .}", dlDorrik, "(program"},
      {":>pragma contained = yes", dlDorrik, "(program"},
      {"pragma channel_backend = tcp", dlDorrik,
       "parse error: pragma channel_backend must be 'fifo' or 'shmfile', got 'tcp'"},
      {"pragma override_builtin = nosuch", dlDorrik,
       "parse error: pragma override_builtin: 'nosuch' is not a built-in function"},
      {":>require_env HOME extra", dlDorrikin,
       "parse error: unexpected trailing content after :>require_env"},
      {":>error 5", dlDorrikin, "parse error: expected a string message after :>error"},
      {":>error \"x\"", dlDorrik, "parse error: :>error in the dorrik dialect is retired"},
      {":>dnl anything at all", dlDorrikin, "(program (macro-dnl))"},
  };
  for (const Row& r : rows) {
    const std::string got = parsed(r.src, r.d);
    EXPECT_TRUE(got.starts_with(r.expected)) << r.src << "\n  got: " << got;
  }
}

// The effects land in the shared context and not in the tree, so the parser is run directly and
// p.shared is read afterwards. The profile word is turned into a number, here 3. The backend is
// kept as the word written, and the transport is reduced to a flag.
TEST(Directive, PragmaEffectsOnTheSharedContext) {
  Parser p;
  p.tokens = tokenize(
      "pragma profile = assertable\npragma certifiable = strict\n"
      "pragma channel_backend = shm\npragma coprocess_transport = fifo\n",
      dlDorrik, false, "");
  p.dialect = dlDorrik;
  parseProgram(p);
  EXPECT_EQ(p.shared->assurance.profile, 3);
  EXPECT_TRUE(p.shared->assurance.strict);
  EXPECT_EQ(p.shared->channelBackend, "shm");
  EXPECT_TRUE(p.shared->coprocessUsesFifo);
}

// A built-in name goes into both the parser's own set and the shared one. The value `on` names no
// function, and the pending flag is still set at the end because no function definition follows.
TEST(Directive, OverrideBuiltinPragmaTakesABuiltinName) {
  Parser p;
  p.tokens = tokenize("pragma override_builtin = length\npragma override_builtin = on\n", dlDorrik,
                      false, "");
  p.dialect = dlDorrik;
  parseProgram(p);
  EXPECT_TRUE(p.overriddenBuiltins.count("length"));
  EXPECT_TRUE(p.shared->sharedOverriddenBuiltins.count("length"));
  EXPECT_TRUE(p.overridePending);
}

// The directive is rewritten into a compile-if on TRACE around a print to standard error, with the
// prefix and the message joined into one literal. At top level the print needs a BEGIN rule around
// it; inside a function it is placed as a plain statement.
TEST(Directive, DebugBecomesCompileIfOnTrace) {
  EXPECT_EQ(parsed(":>debug \"x\"", dlDorrikin),
            "(program (compile-if (branch TRACE (rule BEGIN (block (print \"DEBUG: x\" > "
            "\"/dev/stderr\"))))))");
  const std::string inBody = parsed("function f() {\n:>debug \"x\"\n}", dlDorrikin);
  EXPECT_NE(inBody.find("(compile-if (branch TRACE (print \"DEBUG: x\" > \"/dev/stderr\")))"),
            std::string::npos)
      << inBody;
}

}  // namespace
}  // namespace ombrix
