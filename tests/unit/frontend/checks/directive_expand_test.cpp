// Directive expansion on parsed programs: macros, conditional chains, error
// and environment directives, scoped pragmas, stamping of overflow and
// vectorize flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/prepare.hpp"
#include "frontend/checks/directive_expand.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// Feeds short source strings through the parser and prepareProgram, then compares either the exact
// error text or the prepared tree. Message tests need only the error string, while the others keep
// the tree, because preparation works on it in place and its nodes are what they inspect.
// Overrides of built-ins take a longer route, in which a first parse may only serve to decide the
// conditional chains for a second one.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);
// The choices argument works in both directions: decidedDump reads needsSecondParse from it after
// the first parse, and passes the decided choices in through it for the second.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode,
                           WhenChoices* whenChoices);

namespace {

struct Prepared {
  NodeRef program;
  PrepareResult result;
};

// Does not check result.ok, so a test that goes on to read the tree has to assert it first.
Prepared prepare(const std::string& src, Dialect d) {
  Prepared p;
  p.program = parseSourceRaising(src, d, ".", false, "", false);
  prepareProgram(p.program.get(), d, "", "", p.result);
  return p;
}

std::string errorOf(const std::string& src, Dialect d = dlDorrikin) {
  return prepare(src, d).result.error;
}

// The positions are part of the contract. The read-only error points at the second definition, the
// undefined macro at the opening quote of its string (column 15) rather than at the `${`, and the
// bad condition at the start of its expression, the `A` in column 6, not at the `+`.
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

// A is defined but 0, and B is not defined at all, so both count as false and the else branch is
// spliced in. The error directive under `:>if A` would fail the preparation if a skipped branch
// were still expanded.
TEST(DirectiveExpand, ChainsSpliceTheChosenBranchAndSkipTheOthers) {
  Prepared p = prepare(
      ":>def A 0\n:>def W world\n:>if A\n:>error \"no\"\n:>elif B\nBEGIN { print \"b\" }\n:>else\n"
      "BEGIN { print \"hello ${W}\" }\n:>end\n",
      dlDorrikin);
  ASSERT_TRUE(p.result.ok) << p.result.error;
  const std::string dump = dumpAst(p.program);
  EXPECT_NE(dump.find("hello world"), std::string::npos) << dump;
  // The quotes belong to the search text; a bare b could match other words of the dump.
  EXPECT_EQ(dump.find("\"b\""), std::string::npos) << dump;
}

// Parsed as a run parses it: a chain whose branches override built-ins is
// decided first and the program read again with only the taken branches.
std::string decidedDump(const std::string& src) {
  WhenChoices undecided;
  NodeRef program = parseSourceRaising(src, dlDorrikin, ".", false, "", false, &undecided);
  if (undecided.needsSecondParse) {
    WhenChoices chosen;
    // Reads the first tree, so it has to run before the next statement replaces that tree.
    decideCompileIfs(program.get(), dlDorrikin, "", chosen);
    program = parseSourceRaising(src, dlDorrikin, ".", false, "", false, &chosen);
  }
  PrepareResult result;
  prepareProgram(program.get(), dlDorrikin, "", "", result);
  // A failure comes back as text in place of the dump, so the caller's failed search prints the
  // message.
  return result.ok ? dumpAst(program) : result.error;
}

TEST(DirectiveExpand, OverridesOfABranchNotTakenLeaveNoTrace) {
  const char* const length = ":>override_builtin length\nfunction length(s) { return 99 }\n";
  const char* const pending = ":>override_builtin\nfunction substr(s, i) { return 1 }\n";
  const char* const pragma = ":>pragma override_builtin = index\nfunction index(s, t) { }\n";
  struct Case {
    std::string src;
    std::vector<const char*> calls;  // in the dump, in order
  } cases[] = {
      {std::string(":>if ON\n") + length + ":>end\nBEGIN { print length(\"abc\") }\n",
       {"(builtin:length"}},
      {std::string(":>def ON\n:>if ON\n") + length + ":>end\nBEGIN { print length(\"abc\") }\n",
       {"(call:length"}},
      // Calls before the chain, an elif, an else, and a chain inside the
      // taken branch that a definition in that branch decides. The pragma
      // form holds from where it stands.
      {std::string("BEGIN { print length(1), substr(2, 3), index(4, 5) }\n:>def B\n:>if A\n") +
           length + ":>elif B\n:>def C\n:>if !C\n" + length + ":>else\n" + pending +
           ":>end\n:>else\n" + pragma + ":>end\nBEGIN { print index(6, 7) }\n",
       {"(builtin:length", "(call:substr", "(builtin:index", "(builtin:index 6"}},
      {std::string("BEGIN { print length(1), substr(2, 3), index(4, 5) }\n:>if A\n") + length +
           ":>elif B\n" + pending + ":>else\n" + pragma + ":>end\nBEGIN { print index(6, 7) }\n",
       {"(builtin:length", "(builtin:substr", "(builtin:index", "(call:index 6"}},
  };
  for (const Case& c : cases) {
    const std::string dump = decidedDump(c.src);
    std::size_t at = 0;
    for (const char* call : c.calls) {
      // Resumes at the previous match, not after it, so neighbouring entries need different text
      // to prove two separate calls.
      at = dump.find(call, at);
      ASSERT_NE(at, std::string::npos) << call << " in\n" << c.src << "\n" << dump;
    }
  }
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
