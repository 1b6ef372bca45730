// The macro directives :>def, :>const and :>undef.
#include <gtest/gtest.h>

#include <string>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using treetest::parsed;

TEST(MacroDirective, Forms) {
  struct Row {
    const char* src;
    Dialect d;
    const char* expected;
  } rows[] = {
      {":>def X", dlDorrikin, "(program (macro-def X \"1\"))"},
      {":>def X 0", dlDorrikin, "(program (macro-def X \"0\"))"},
      {":>def X = 0", dlDorrikin, "(program (macro-def X \"0\"))"},
      {":>def X 1.50", dlDorrikin, "(program (macro-def X \"1.50\"))"},
      {":>def X default", dlDorrikin, "(program (macro-def X \"default\"))"},
      {":>def X \"s\"; BEGIN { }", dlDorrikin, "(program (macro-def X \"s\")"},
      {":>const X", dlDorrikin, "parse error: expected a value for :>const 'X'"},
      {":>def X =", dlDorrikin, "parse error: expected a value for :>def 'X'"},
      {":>def X (1)", dlDorrikin,
       "parse error: expected a number, string, or bareword macro value"},
      {":>def X a b", dlDorrikin,
       "parse error: macro values must be a single number, string, or bareword"},
      {":>undef X", dlDorrikin, "(program (macro-undef X))"},
      {":>undef X 1", dlDorrikin, "parse error: unexpected value after :>undef 'X'"},
      {":>def", dlDorrikin, "parse error: expected identifier"},
      {":>undef X", dlDorrik,
       "parse error: :>undef (and `${...}`) in the dorrik dialect is retired; use a "
       "compile-time `macro` / `comptime` (the dorrikin dialect still has :>def) instead (see "
       "COMPTIME.md)"},
  };
  for (const Row& r : rows) {
    const std::string got = parsed(r.src, r.d);
    EXPECT_TRUE(got.starts_with(r.expected)) << r.src << "\n  got: " << got;
  }
}

TEST(MacroDirective, ConstFlag) {
  ParseResult r = parseSource(":>const N = 10", dlDorrikin, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const NodeRef& d = r.program->items().at(0);
  EXPECT_TRUE(d->macroConst());
  EXPECT_EQ(d->macroValue(), "10");
}

}  // namespace
}  // namespace ombrix
