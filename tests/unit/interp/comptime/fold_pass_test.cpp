// Tests of the compile-time fold over whole programs: macro invocations in
// expression, statement and item position, `when` resolution, the removal
// of macro definitions, the expansion limit and the wrapped errors.
#include "interp/comptime/fold_pass.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/tree/ast_dump.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

NodeRef parseDorrik(std::string_view src) {
  initAnalyzer();
  return parseSourceRaising(src, dlDorrik, "", false, "", false);
}

// The dumps of the folded program's items, the dialect's own prelude
// structs left out.
std::string itemDumps(const Node* program) {
  std::string out;
  for (const NodeRef& item : program->items()) {
    std::string d = dumpAst(item);
    if (d == "(struct Some)" || d == "(struct None)" || d == "(struct Ok)" || d == "(struct Err)")
      continue;
    if (!out.empty()) out += " ";
    out += d;
  }
  return out;
}

std::string foldedItems(std::string_view src) {
  NodeRef program = parseDorrik(src);
  comptimeFold(program.get(), dlDorrik);
  return itemDumps(program.get());
}

std::string foldError(std::string_view src) {
  try {
    foldedItems(src);
  } catch (const ComptimeError& e) {
    return e.what();
  }
  return "no error";
}

struct FoldCase {
  const char* program;
  const char* want;
};

TEST(FoldPass, ExpandsAndResolves) {
  const FoldCase cases[] = {
      {"macro m() { return quote(x + 1) }\nBEGIN { y = m!() }",
       "(rule BEGIN (block (= y (+ x 1))))"},
      {"macro m() { return quote(x + 1) }\nBEGIN { m!() }", "(rule BEGIN (block (+ x 1)))"},
      {"macro two() { return quote { a = 1; b = 2 } }\nfunction f() { two!(); return a }",
       "(func f () (block (= a 1) (= b 2) (return a)))"},
      // Among the items an invocation becomes a BEGIN rule in its place.
      {"macro two() { return quote { a = 1; b = 2 } }\nBEGIN { print 0 }\ntwo!()\nEND { }",
       "(rule BEGIN (block (print 0))) (rule BEGIN (block (= a 1) (= b 2))) (rule END (block))"},
      // A macro argument is a value; code travels as a quote.
      {"macro twice(e) { return quote(`e` * 2) }\nBEGIN { y = twice!(quote(n + 1)) }",
       "(rule BEGIN (block (= y (* (+ n 1) 2))))"},
      // Invocations inside a macro's result expand too.
      {"macro one() { return quote(1) }\nmacro two() { return quote(one!() + one!()) }\n"
       "BEGIN { y = two!() }",
       "(rule BEGIN (block (= y (+ 1 1))))"},
      {"when 0 { BEGIN { print \"a\" } } else { BEGIN { print \"b\" } }",
       "(rule BEGIN (block (print \"b\")))"},
      {"when 0 { BEGIN { print \"a\" } }\nBEGIN { }", "(rule BEGIN (block))"},
      {"function f() { when 1 { x = 1 } elif 1 { x = 2 }\n return x }",
       "(func f () (block (= x 1) (return x)))"},
      // A `when` condition sees functions defined before it.
      {"function on() { return 1 }\nwhen on() { BEGIN { print \"on\" } }",
       "(func on () (block (return 1))) (rule BEGIN (block (print \"on\")))"},
      // Forms inside a comptime body are folded first.
      {"macro m() { return quote(20) }\nBEGIN { y = comptime (m!() + 1) }",
       "(rule BEGIN (block (= y 21)))"},
      // A quote's body is left for whoever splices it.
      {"BEGIN { q = quote(comptime (1 + 1)) }",
       "(rule BEGIN (block (= q (quote (comptime (+ 1 1))))))"},
      {"macro m() { return quote(1) }\nmacro n() { return quote(2) }\nBEGIN { }",
       "(rule BEGIN (block))"},
      // `parse` makes code from text at compile time.
      {"macro m() { return parse(\"y = 5; z = 6\") }\nBEGIN { m!() }",
       "(rule BEGIN (block (= y 5) (= z 6)))"},
      // Each expansion starts from unset globals, however often it repeats.
      {"macro m(n) { c++; if (n <= 1) return quote(`c`); return quote(m!(`n - 1`)) }\n"
       "BEGIN { y = m!(3) }",
       "(rule BEGIN (block (= y 1)))"},
      // Every round of a recursing macro sees its own arguments.
      {"macro sum(n, acc) { if (n == 0) return quote(`acc`); return quote(sum!(`n - 1`, `acc + "
       "n`)) }\n"
       "BEGIN { y = sum!(4, 0) }",
       "(rule BEGIN (block (= y 10)))"},
      // Invocations in separate places take their own quoted code.
      {"macro twice(e) { return quote(`e` * 2) }\n"
       "BEGIN { a = twice!(quote(x + 1)); b = twice!(quote(y)); c = twice!(quote(`2 + 3`)) }",
       "(rule BEGIN (block (= a (* (+ x 1) 2)) (= b (* y 2)) (= c (* 5 2))))"},
      {"macro id(e) { return e }\nBEGIN { id!(quote { a = 1 }); y = id!(quote(b)); id!(quote { c = "
       "2 }) }",
       "(rule BEGIN (block (= a 1) (= y b) (= c 2)))"},
      // A function folded before a fragment calls it is seen folded.
      {"macro seven() { return quote(7) }\nfunction f() { return seven!() }\n"
       "BEGIN { y = comptime (f()) }",
       "(func f () (block (return 7))) (rule BEGIN (block (= y 7)))"},
  };
  for (const FoldCase& c : cases) EXPECT_EQ(foldedItems(c.program), c.want) << c.program;
}

// The items after the `when` items that declare structs or enums (parsed
// twice, as a run parses them) and those that declare traits or impls are
// decided, the prelude structs left out.
std::string decidedItems(std::string_view src) {
  initAnalyzer();
  WhenChoices undecided;
  NodeRef program = parseSourceRaising(src, dlDorrik, "", false, "", false, &undecided);
  if (undecided.needsSecondParse) {
    WhenChoices chosen = decideTypeDeclaringWhens(program.get(), dlDorrik, {});
    program = parseSourceRaising(src, dlDorrik, "", false, "", false, &chosen);
  }
  resolveDeclaringWhens(program.get(), dlDorrik);
  return itemDumps(program.get());
}

TEST(FoldPass, DecidesDeclaringWhensFirst) {
  const FoldCase cases[] = {
      {"when 0 { impl A for X { function a(self) { } } } else { impl B for X { function b(self) "
       "{ } } }",
       "(impl B for X)"},
      {"when 1 { impl A for X { function a(self) { } } } else { impl B for X { function b(self) "
       "{ } } }",
       "(impl A for X)"},
      {"when 0 { trait A { function a(self) } } elif 1 { trait B { function b(self) } } else { "
       "trait C { function c(self) } }",
       "(trait B)"},
      // The other items of the taken branch come along; the others go.
      {"when 0 { BEGIN { print 1 }\n impl X { function m(self) { } } } else { BEGIN { print 2 } }",
       "(rule BEGIN (block (print 2)))"},
      {"when 1 { when 0 { impl A for X { } } else { impl B for X { } } }", "(impl B for X)"},
      // A condition may call a function defined after it.
      {"when on() { trait A { function a(self) } }\nfunction on() { return 0 }",
       "(func on () (block (return 0)))"},
      // Structs and enums: every use reads the taken branch's declaration,
      // before the `when` too; a branch not taken is not read.
      {"BEGIN { print E.B }\nwhen 1 { enum E { A, B } } else { enum E { B, C, A } }\nBEGIN { "
       "print E.A }",
       "(rule BEGIN (block (print (builtin:MakeEnum \"E\" \"B\" 1)))) (enum E) (rule BEGIN (block "
       "(print (builtin:MakeEnum \"E\" \"A\" 0))))"},
      {"when 0 { enum E { A, B } } else { enum E { C, D, A } }\nBEGIN { print E.A }",
       "(enum E) (rule BEGIN (block (print (builtin:MakeEnum \"E\" \"A\" 2))))"},
      {"when 0 { struct S { a: int } } elif 1 { struct S { a: int, b: int } } else { struct S { z: "
       "int } }\nBEGIN { "
       "print S(1, 2) }",
       "(struct S) (rule BEGIN (block (print (call:S 1 2))))"},
      {"when on() { struct S { a: int } } else { struct S { a: int, b: int } }\nfunction on() { "
       "return 1 }\nBEGIN "
       "{ print S(1) }",
       "(struct S) (func on () (block (return 1))) (rule BEGIN (block (print (call:S 1))))"},
      {"when 0 { enum V { P(x), Q } } else { enum V { P(x, y), R } }\nBEGIN { print "
       "StructFields(P) }",
       "(enum V) (rule BEGIN (block (print (coll-ckList \"x\" \"y\")))) (struct P) (struct R)"},
      {"when 1 { when 0 { struct S { a: int } } else { struct S { b: int, c: int } } } else { "
       "BEGIN { } }\nBEGIN "
       "{ print S(1, 2) }",
       "(struct S) (rule BEGIN (block (print (call:S 1 2))))"},
      {"when 0 { struct S { a: int } }\nBEGIN { print S(1, 2) }",
       "(rule BEGIN (block (print (call:S 1 2))))"},
      // An override of a built-in in a branch not taken leaves the name the
      // built-in's, before the `when` too.
      {"BEGIN { print length(1) }\nwhen 0 {\n:>override_builtin length\nfunction length(s) { "
       "return 9 } }",
       "(rule BEGIN (block (print (builtin:length 1))))"},
      {"BEGIN { print length(1) }\nwhen 1 { when 0 { } else {\n:>override_builtin\nfunction "
       "length(s) { return 9 } } }",
       "(rule BEGIN (block (print (call:length 1)))) (func length (s) (block (return 9)))"},
      {"when 0 { pragma override_builtin = length\nfunction length(s) { return 9 } }\nBEGIN { "
       "print length(1) }",
       "(rule BEGIN (block (print (builtin:length 1))))"},
  };
  for (const FoldCase& c : cases) EXPECT_EQ(decidedItems(c.program), c.want) << c.program;
  // A `when` that declares neither is left to the fold.
  EXPECT_NE(
      decidedItems("when 0 { function f() { } } else { function g() { } }").find("compile-if"),
      std::string::npos);
}

TEST(FoldPass, Errors) {
  const FoldCase cases[] = {
      {"macro m() { return 5 }\nBEGIN { y = m!() }",
       "macro 'm!' must return an Ast (build one with `quote`) (comptime at line 2, col 13)"},
      {"macro m() { return quote { a = 1 } }\nBEGIN { y = m!() }",
       "macro 'm!' used as an expression must quote an expression, not a block (comptime at line "
       "2, "
       "col 13)"},
      {"macro m() { return quote { m!() } }\nfunction f() { m!() }",
       "macro expansion did not terminate (possible cycle at 'm!') (comptime at line 1, col 28)"},
      {"macro m() { return substr() }\nBEGIN { y = m!() }", "comptime fragment does not analyze"},
      {"macro m(x) { return quote(`x`) }\nBEGIN { y = m!([1]) }",
       "macro 'm!' evaluation failed: cannot unquote a collection/struct/bytes/callable value - "
       "only a "
       "scalar or an Ast is spliceable (line 1) (comptime at line 2, col 13)"},
      {"function bye() { exit 3 }\nwhen bye() { BEGIN { } }",
       "next, nextfile and exit cannot leave compile-time code (comptime at line 2, col 6)"},
      {"macro m() { exit 3 }\nBEGIN { m!() }",
       "macro 'm!' evaluation failed: next, nextfile and exit cannot leave compile-time code "
       "(comptime at line 2, col 9)"},
      // A macro invocation in a `when` condition is not expanded first.
      {"macro m() { return quote(1) }\nwhen m!() { BEGIN { } }", "evalExpr: unexpanded macro"},
  };
  for (const FoldCase& c : cases) {
    std::string got;
    try {
      got = foldError(c.program);
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got.substr(0, std::string(c.want).size()), c.want) << c.program << "\n" << got;
  }
}

TEST(FoldPass, ExpansionLimitCountsEveryInvocation) {
  // Exactly 100000 expansions in all still succeed (the 100001st fails, as
  // the cycle cases show).
  const char* macro = "macro m(n) { if (n <= 1) return quote(1); return quote(m!(`n - 1`)) }\n";
  EXPECT_EQ(foldedItems(std::string(macro) + "BEGIN { y = m!(99999) + m!(1) }"),
            "(rule BEGIN (block (= y (+ 1 1))))");
}

TEST(FoldPass, UnquotedCodeSeesEnviron) {
  setenv("OMBRIX_FOLD_TEST_VALUE", "seen", 1);
  EXPECT_EQ(foldedItems("macro m() { return quote(`ENVIRON[\"OMBRIX_FOLD_TEST_VALUE\"]`) }\n"
                        "BEGIN { y = m!() }"),
            "(rule BEGIN (block (= y \"seen\")))");
}

TEST(FoldPass, ProgramWithoutFormsIsUntouched) {
  NodeRef program = parseDorrik("BEGIN { print 1 + 2 }");
  std::string before = dumpAst(program);
  EXPECT_FALSE(hasCompileTimeForms(program.get()));
  comptimeFold(program.get(), dlDorrik);
  EXPECT_EQ(dumpAst(program), before);
}

TEST(FoldPass, MacroInvokeOf) {
  NodeRef program = parseDorrik("macro m() { return quote(1) }\nBEGIN { m!(); x = m!() }");
  Node* begin = program->items().back().get();
  const NodeList& stmts = begin->ruleAction()->blkStmts();
  ASSERT_EQ(stmts.size(), 2u);
  EXPECT_NE(macroInvokeOf(stmts[0].get()), nullptr);
  EXPECT_EQ(macroInvokeOf(stmts[1].get()), nullptr);
  EXPECT_EQ(macroInvokeOf(nullptr), nullptr);
}

}  // namespace
}  // namespace ombrix
