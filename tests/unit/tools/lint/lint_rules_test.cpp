// The tree rules, one table per rule family: source text in, the findings of
// that rule out ("L:C rule"), and the text after each safe fix.
#include <gtest/gtest.h>

#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "unit/tools/lint/lint_test_util.hpp"

namespace ombrix {
namespace {

using linttest::brief;
using linttest::fixedBy;
using linttest::lintText;
using linttest::ofRule;

// Each snippet is linted by lintText, or by lintProgram directly, and the findings of one rule are
// compared with the expected text. Simple cases go through expectRule as Case rows, where an empty
// want means the rule must stay silent and the dialect is dorrik unless a row names another. Tests
// that look at messages, severities or fixes take the findings apart with ofRule and fixedBy
// instead. The fixture has to run initAnalyzer before any of this, because lintText only parses
// and lints.
struct Case {
  const char* src;
  const char* want;
  Dialect dialect = dlDorrik;
};

// Findings of other rules on the same snippet are dropped before the comparison, so a row speaks
// for its own rule only. EXPECT_EQ doesn't stop the loop: one run shows all failing rows, each
// with its source. linterMode holds for the whole table, so a case that needs the other mode has
// to call lintText itself.
void expectRule(const char* rule, std::initializer_list<Case> cases, bool linterMode = false) {
  for (const Case& c : cases) {
    auto l = lintText(c.src, c.dialect, linterMode);
    EXPECT_EQ(brief(ofRule(l.findings, rule)), c.want) << rule << " on: " << c.src;
  }
}

class LintRules : public ::testing::Test {
 protected:
  // googletest runs this once, before the first test of the suite, not before each test.
  static void SetUpTestSuite() { initAnalyzer(); }
};

TEST_F(LintRules, BareAssignAndExternLibShape) {
  // A lone `x = 1` at the top level is a pattern without an action. Once an action follows, or the
  // operator is `==`, the rule is silent.
  expectRule("bare-assign", {{"x = 1", "1:1 bare-assign", dlCommon2024},
                             {"x = 1 { print }", "", dlCommon2024},
                             {"x == 1", "", dlCommon2024}});
  // Alternatives in lib need one pair of parentheses around the whole list. "(a)|(b)" starts and
  // ends with parentheses, but the first pair closes before the `|`, so it is reported just like
  // the bare "a|b". The raw strings use the delimiter x because the sources themselves contain
  // `)"`, which would end a plain raw string.
  expectRule(
      "extern-lib-shape",
      {{R"x(extern f(cint) -> cint { kind = dynlib lib = "(libm.so.6|libm.so)" })x", ""},
       {R"x(extern f(cint) -> cint { kind = dynlib lib = "((a|b))" })x", ""},
       {R"x(extern f(cint) -> cint { kind = dynlib lib = "libm.so.6" })x", ""},
       {R"x(extern f(cint) -> cint { kind = dynlib lib = "a|b" })x", "1:1 extern-lib-shape"},
       {R"x(extern f(cint) -> cint { kind = dynlib lib = "(a)|(b)" })x", "1:1 extern-lib-shape"}});
}

TEST_F(LintRules, ExtraParamLocal) {
  // The only call passes one argument, so both b and c are left out, yet there is a single finding
  // and it names b.
  auto l = lintText("function f(a, b, c) { return a }\nBEGIN { print f(1) }");
  auto fs = ofRule(l.findings, "extra-param-local");
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_NE(fs[0].msg.find("parameter 'b' of function 'f'"), std::string::npos) << fs[0].msg;
  // The silent rows: one call that fills every parameter is enough even if another call passes
  // fewer, a function that is never called gives nothing to judge by, and kelso is not checked.
  expectRule("extra-param-local",
             {{"function f(a, b) { return a }\nBEGIN { print f(1, 2); print f(1) }", ""},
              {"function f(a, b) { return a }\nBEGIN { x = 1 }", ""},
              {"function f(a, b) { return a }\nBEGIN { print f(1) }", "", dlCommon2024}});
}

// A program linted as dorrik but written in another dialect (ombrix --lint
// on a .awk file) gets advice that holds where it runs: `local x` outside
// dorrik is a concatenation.
TEST_F(LintRules, LocalsAdviceFollowsTheWrittenDialect) {
  const std::string src = "function f(a,    t) { t = a; return t }\nBEGIN { print f(1) }\n";
  struct Row {
    Dialect written;
    const char* extra;     // the advice of extra-param-local
    const char* trailing;  // of trailing-param-local, empty: not reported
  } rows[] = {
      {dlDorrik, "in the Dorrik dialect prefer an explicit `local t`",
       "declare locals in the function body using 'local' instead"},
      {dlCommon2024, "in the kelso dialect prefer `let t` in the function body",
       "declare locals in the function body using 'let' instead"},
      {dlPosix2024,
       "POSIX awk has no other locals: keep it after the real parameters, set apart by extra "
       "whitespace",
       ""},
  };
  // The text is parsed once as dorrik and the tree is shared by all rows; only the last argument
  // of lintProgram changes. pr has to stay alive through the loop because lintProgram is handed a
  // raw pointer into it.
  ParseResult pr = parseSource(src, dlDorrik, ".", false, "t.awk", false);
  ASSERT_TRUE(pr.ok);
  for (const Row& row : rows) {
    auto fs = lintProgram(pr.program.get(), dlDorrik, nullptr, src, false, "t.awk", {}, cmWarn,
                          row.written);
    auto extra = ofRule(fs, "extra-param-local");
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_NE(extra[0].msg.find(row.extra), std::string::npos) << extra[0].msg;
    auto trailing = ofRule(fs, "trailing-param-local");
    // The empty string needs its own branch: searching a message for "" succeeds at once, so the
    // other branch would prove nothing about the wording, and it also demands a finding.
    if (*row.trailing == 0) {
      EXPECT_TRUE(trailing.empty());
    } else {
      ASSERT_EQ(trailing.size(), 1u);
      EXPECT_NE(trailing[0].msg.find(row.trailing), std::string::npos) << trailing[0].msg;
    }
  }
}

TEST_F(LintRules, UnbracedBodyFindings) {
  // The position is that of the body, not of the `if` or `while`: in the first row `print` starts
  // at column 16. An `else if` is not itself reported as an unbraced body; in the third row only
  // the two prints are, at 16 and 37. A nested loop counts twice, once as the body of the `if` and
  // once for its own body. The function named with a leading `__` is skipped.
  expectRule(
      "unbraced-body",
      {{"BEGIN { if (1) print \"a\" }", "1:16 unbraced-body"},
       {"BEGIN { if (1) { print \"a\" } }", ""},
       {"BEGIN { if (0) print 1; else if (1) print 2 }", "1:16 unbraced-body; 1:37 unbraced-body"},
       {"BEGIN { while (i < 3) i++ }", "1:23 unbraced-body"},
       {"BEGIN { if (1) while (i < 3) i++ }", "1:16 unbraced-body; 1:30 unbraced-body"},
       {"BEGIN { if (1) print \"a\" }", "", dlCommon2024},
       {"BEGIN { if (1) print \"a\" }", "", dlPosix2018},
       {"function __gen() { if (1) print 1 }", ""}});
  // The same kelso text is silent in the table above; linter mode turns the rule on for it.
  auto l = lintText("BEGIN { if (1) print \"a\" }", dlCommon2024, true);
  EXPECT_EQ(brief(ofRule(l.findings, "unbraced-body")), "1:16 unbraced-body");
}

TEST_F(LintRules, UnbracedBodyFixes) {
  struct Fix {
    const char* src;
    const char* fixed;
  } cases[] = {
      // The enclosing brace is not part of the body.
      {"BEGIN { if (1) print \"a\" } END { print \"b\" }",
       "BEGIN { if (1) { print \"a\" } } END { print \"b\" }"},
      // The `;` before else goes with the statement: no awk takes `}; else`.
      {"BEGIN { if (x) print 1; else print 2 }", "BEGIN { if (x) { print 1 } else { print 2 } }"},
      {"BEGIN { if (x) print 1;\nelse print 2 }", "BEGIN { if (x) { print 1 }\nelse { print 2 } }"},
      // A `;` that no else follows stays.
      {"BEGIN { if (x) print 1; print 2 }", "BEGIN { if (x) { print 1 }; print 2 }"},
      // A call spread over lines is wrapped whole; `&&` continues a body.
      {"BEGIN { if (1) printf(\"%s\\n\",\n  \"a\")\n}",
       "BEGIN { if (1) { printf(\"%s\\n\",\n  \"a\") }\n}"},
      {"BEGIN { if (1) x = 1 &&\n 2\n}", "BEGIN { if (1) { x = 1 &&\n 2 }\n}"},
      // The while of a do loop is not part of its body; the `;` before it is.
      {"BEGIN { do i++; while (i < 3) }", "BEGIN { do { i++ } while (i < 3) }"},
      // A compound body gets no fix (its else could move); its own body does.
      {"BEGIN { if (a)\nif (b) { x = 1 }\nelse { y = 2 } }",
       "BEGIN { if (a)\nif (b) { x = 1 }\nelse { y = 2 } }"},
  };
  // fixedBy applies the safe fixes from the last to the first, so the offsets of earlier ones stay
  // valid when a text has two bodies to wrap. A row whose two strings are equal states that no
  // safe fix changes the text.
  for (const Fix& c : cases) {
    auto l = lintText(c.src);
    EXPECT_EQ(fixedBy(l, "unbraced-body"), c.fixed) << c.src;
  }
  auto nested = lintText("BEGIN { if (1) while (i < 3) i++ }");
  auto fs = ofRule(nested.findings, "unbraced-body");
  // Both indexes below depend on this count, and on the outer body being listed before the inner
  // one.
  ASSERT_EQ(fs.size(), 2u);
  EXPECT_FALSE(fs[0].fix.has_value());  // the while statement itself
  // The loop's body `i++` is a simple statement, so it can be wrapped where it stands.
  ASSERT_TRUE(fs[1].fix.has_value());
}

TEST_F(LintRules, UnusedVarTypo) {
  auto l = lintText("BEGIN { total = 1; print totl; print totl }", dlCommon2024);
  auto fs = ofRule(l.findings, "unused-var-typo");
  // totl is read twice but reported once, at the first read: column 26 is the name after the first
  // `print`.
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_EQ(fs[0].msg,
            "variable 'totl' is read but never assigned anywhere - did you mean 'total'? "
            "(likely a typo)");
  EXPECT_EQ(fs[0].col, 26);
  // No report for a swapped pair of letters (cuont), for a three-letter name one letter off (abd),
  // for the built-in FILENAME, or for names that start with `__`. The last row shows that a
  // parameter counts as a lookalike too: totl in BEGIN is matched against total of f.
  expectRule("unused-var-typo", {{"BEGIN { count = 1; print cuont }", "", dlCommon2024},
                                 {"BEGIN { abc = 1; print abd }", "", dlCommon2024},
                                 {"BEGIN { FILENAMX = 1; print FILENAME }", "", dlCommon2024},
                                 {"BEGIN { __tot = 1; print __tox }", "", dlCommon2024},
                                 {"function f(total) { return total }\nBEGIN { print totl }",
                                  "2:15 unused-var-typo", dlCommon2024}});
}

TEST_F(LintRules, UnusedLocalAndUninitVar) {
  // Both rules are gathered into one string, so a row also proves that the other rule kept quiet
  // about the same variable. Being assigned is not being used: `x = 1` alone still gives
  // unused-local. The uninit-var wording depends on whether an assignment follows later. Passing
  // the array to split, or to a function that fills it, counts as giving it a value, and `x = x +
  // 1` is accepted.
  struct Msg {
    const char* src;
    const char* want;  // "L:C rule: message" of every var-use finding
  } cases[] = {
      {"function f() { local x; return 1 }",
       "1:22 unused-local: local variable 'x' is declared but never used"},
      {"function f() { local x; x = 1; return 1 }",
       "1:22 unused-local: local variable 'x' is declared but never used"},
      {"function f() { local x; print x }",
       "1:31 uninit-var: local variable 'x' is used uninitialized"},
      {"function f() { local x; print x; x = 1 }",
       "1:31 uninit-var: local variable 'x' is read before being assigned"},
      {"function f() { local x = 1; print x }", ""},
      {"function f() { local x; x = x + 1; print x }", ""},
      {"function f() { local a; split(\"a b\", a); print a[1] }", ""},
      {"function fill(arr) { arr[1] = 1 }\nfunction f() { local a; fill(a); print a[1] }", ""},
      {"function f() { local _; local __t; static s; return 1 }", ""},
  };
  for (const Msg& c : cases) {
    auto l = lintText(c.src);
    std::string got;
    for (const LintFinding& f : l.findings) {
      // Other rules may fire on these short functions; their findings would spoil the exact
      // comparison.
      if (f.rule != "unused-local" && f.rule != "uninit-var") continue;
      if (!got.empty()) got += "; ";
      got += std::to_string(f.line) + ":" + std::to_string(f.col) + " " + f.rule + ": " + f.msg;
    }
    EXPECT_EQ(got, c.want) << c.src;
  }
}

TEST_F(LintRules, DeviceRedirect) {
  auto l = lintText("BEGIN { print \"a\", \"b\" > \"/dev/stderr\" }");
  auto fs = ofRule(l.findings, "dev-std-redirect");
  ASSERT_EQ(fs.size(), 1u);
  ASSERT_TRUE(fs[0].fix.has_value());
  // The stream module does not exist: a suggestion, never applied by --fix.
  EXPECT_FALSE(fs[0].fix->safe);
  // The arguments are carried over as written, and the redirect itself disappears.
  EXPECT_EQ(fs[0].fix->replacement, "std.sys.io.stderr.writeln(\"a\", \"b\")");
  // Gives "-" unless there is exactly one finding and it has a fix, so a missing one shows up as a
  // failed comparison instead of an access to an empty list.
  auto replaced = [](const char* src) {
    auto l = lintText(src);
    auto fs = ofRule(l.findings, "dev-std-redirect");
    return fs.size() == 1 && fs[0].fix ? fs[0].fix->replacement : std::string("-");
  };
  // A `print` without arguments prints the record, so the replacement has to name $0.
  EXPECT_EQ(replaced("BEGIN { print > \"/dev/stdout\" }"), "std.sys.io.stdout.writeln($0)");
  // printf adds no newline, hence write with sprintf rather than writeln. The form without
  // parentheses below must give the same text.
  EXPECT_EQ(replaced("BEGIN { printf(\"%d\", 1) > \"/dev/stdout\" }"),
            "std.sys.io.stdout.write(sprintf(\"%d\", 1))");
  EXPECT_EQ(replaced("BEGIN { printf \"%d\", 1 > \"/dev/stdout\" }"),
            "std.sys.io.stdout.write(sprintf(\"%d\", 1))");
  // The target must be a string literal: a path held in a variable is not followed. After /dev/fd/
  // a number is needed, so 3 is reported while an empty tail or `x` is not.
  expectRule("dev-std-redirect",
             {{"BEGIN { print 1 > \"/dev/fd/3\" }", "1:9 dev-std-redirect"},
              {"BEGIN { print 1 > \"/dev/fd/\" }", ""},
              {"BEGIN { print 1 > \"/dev/fd/x\" }", ""},
              {"BEGIN { f = \"/dev/stderr\"; print 1 > f }", ""},
              {"BEGIN { print 1 > \"/dev/stderr\" }", "1:9 dev-std-redirect", dlPosix2018}});
  // Under posix the finding stays, but it comes without a replacement.
  auto posix = lintText("BEGIN { print 1 > \"/dev/stderr\" }", dlPosix2018);
  EXPECT_FALSE(ofRule(posix.findings, "dev-std-redirect")[0].fix.has_value());
}

TEST_F(LintRules, CoprocessLeakAndShellOut) {
  // Each spawn that is never closed is reported at its own call, columns 13 and 38. Closing the
  // handle held in h clears the finding.
  expectRule("coprocess-leak", {{"BEGIN { h = coproc_spawn(\"cat\"); g = coproc_spawn(\"cat\") }",
                                 "1:13 coprocess-leak; 1:38 coprocess-leak"},
                                {"BEGIN { h = coproc_spawn(\"cat\"); coproc_close(h) }", ""}});
  // A command read through `getline` is reported at the `|`, column 14, while the other forms are
  // reported at the start of the statement. Reading a file with `getline x < "f"` starts no
  // command and is silent.
  expectRule("shell-out", {{"BEGIN { system(\"ls\") }", "1:9 shell-out"},
                           {"BEGIN { \"ls\" | getline x }", "1:14 shell-out"},
                           {"BEGIN { getline x < \"f\" }", ""},
                           {"BEGIN { print 1 | \"cat\" }", "1:9 shell-out"},
                           {"BEGIN { system(\"ls\") }", "", dlCommon2024}});
}

TEST_F(LintRules, CollectionTraitAndBuiltinNames) {
  // The column is that of the `@`. List, L and Deq are accepted tags; Vec is reported in kelso as
  // well as in dorrik.
  expectRule("unknown-collection-tag",
             {{"BEGIN { x = @Vec[1] }", "1:13 unknown-collection-tag"},
              {"BEGIN { x = @List[1]; y = @L[2]; z = @Deq[3] }", ""},
              {"BEGIN { x = @Vec[1] }", "1:13 unknown-collection-tag", dlCommon2024}});
  auto l = lintText("BEGIN { x = [1]; print Length(x) }");
  EXPECT_EQ(fixedBy(l, "capitalized-collection-op"), "BEGIN { x = [1]; print length(x) }");
  // Here the program brings its own length, so renaming Length could pick a different function
  // than the built-in. The fix is still offered but not marked safe, and fixedBy would leave it
  // out.
  auto user = lintText(
      ":>override_builtin\nfunction length(v) { return 1 }\nBEGIN { x = [1]; print Length(x) }");
  auto fs = ofRule(user.findings, "capitalized-collection-op");
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_FALSE(fs[0].fix->safe);
  expectRule("unused-trait", {{"trait Show { function show(self) }", "1:1 unused-trait"}});
  // The `:>override_builtin` line states that the redefinition is intended and silences the rule.
  expectRule("shadowed-builtin", {{"function keys(a) { return a }", "1:1 shadowed-builtin"},
                                  {":>override_builtin\nfunction keys(a) { return a }", ""},
                                  {"function splat(a) { return a }", ""}});
}

TEST_F(LintRules, SignalCatchall) {
  // The finding points at the string literal, column 23. It needs the `:SIGNAL:` block as well as
  // the exact name: the same test in BEGIN, or "sigchld" in lower case, is not reported.
  expectRule("signal-catchall-excluded",
             {{":SIGNAL: { if (SIG == \"SIGCHLD\") print 1 }", "1:23 signal-catchall-excluded"},
              {":SIGNAL: { if (SIG == \"SIGINT\") print 1 }", ""},
              {"BEGIN { if (SIG == \"SIGCHLD\") print 1 }", ""},
              {":SIGNAL: { if (SIG == \"sigchld\") print 1 }", ""}});
}

TEST_F(LintRules, CowMutation) {
  // f changes its own copy of q, so the caller's a is still [1] when it is printed. The change is
  // reported at the enqueue call, 1:17, and the call f(a) separately at 2:18.
  const char* src = "function f(q) { enqueue(q, 1) }\nBEGIN { a = [1]; f(a); print a }";
  // Silent when the change can reach the caller (inout, or returned) or when q was given a new
  // value first, so that the caller's collection is not what gets changed.
  expectRule("cow-mutation",
             {{src, "1:17 cow-mutation"},
              {"function f(inout q) { enqueue(q, 1) }\nBEGIN { a = [1]; f(a) }", ""},
              {"function f(q) { enqueue(q, 1); return q }\nBEGIN { a = [1]; a = f(a) }", ""},
              {"function f(q) { q = [2]; enqueue(q, 1) }\nBEGIN { a = [1]; f(a) }", ""},
              // A mode the body declares with __intent counts as one the list declares;
              // one naming another parameter leaves this one a copy.
              {"function f(q) { __intent(q, \"inout\"); set_path(q, 0, 9) }\n"
               "BEGIN { a = [1]; f(a) }",
               ""},
              {"function f(q, r) { __intent(r, \"inout\"); enqueue(q, 1) }\n"
               "BEGIN { a = [1]; f(a, a) }",
               "1:42 cow-mutation"},
              {src, "", dlCommon2024}});
  // An `__intent` counts even when it stands inside a nested block.
  expectRule("cow-mutation-callsite",
             {{src, "2:18 cow-mutation-callsite"},
              {"function f(q) { if (1) { __intent(q, \"inout\") } enqueue(q, 1) }\n"
               "BEGIN { a = [1]; f(a) }",
               ""}});
  // All findings are compared here, not just those of one rule, so the snippet must not trigger
  // any other rule either.
  auto off = lintText(src, dlDorrik, false, cmOff);
  EXPECT_EQ(brief(off.findings), "");
  auto err = lintText(src, dlDorrik, false, cmError);
  for (const LintFinding& f : err.findings) {
    // A prefix test, so it covers both the finding in the function and the one at the call site.
    if (f.rule.rfind("cow-", 0) == 0) {
      EXPECT_EQ(f.sev, lsError);
    }
  }
}

TEST_F(LintRules, KelsoToDorrik) {
  // The rule needs linter mode, the third argument; the check at the end of this test repeats the
  // text without it and expects nothing. x first holds the string "42" and then the number 5, and
  // the fix makes both numbers.
  auto l = lintText("BEGIN { x = \"42\"; x = 5; print x }", dlDorrik, true);
  auto fs = ofRule(l.findings, "kelso-to-dorrik");
  ASSERT_EQ(fs.size(), 1u);
  ASSERT_TRUE(fs[0].fix.has_value());
  EXPECT_TRUE(fs[0].fix->safe);
  EXPECT_EQ(fixedBy(l, "kelso-to-dorrik"), "BEGIN { x = 42; x = 5; print x }");
  // Compared as a string, the literal would compare as a number once
  // unquoted: the fix is only suggested.
  auto cmp = lintText("BEGIN { x = \"42\"; x = 5; if (x < 10) { print x } }", dlDorrik, true);
  fs = ofRule(cmp.findings, "kelso-to-dorrik");
  ASSERT_EQ(fs.size(), 1u);
  ASSERT_TRUE(fs[0].fix.has_value());
  EXPECT_FALSE(fs[0].fix->safe);
  // Another binding's literal on the same line is never unquoted.
  auto other = lintText("BEGIN { y = \"7\"; x = \"42\"; x = 5; print x y }", dlDorrik, true);
  EXPECT_EQ(fixedBy(other, "kelso-to-dorrik"), "BEGIN { y = \"7\"; x = 42; x = 5; print x y }");
  // Not canonical: explained, no fix.
  auto lead = lintText("BEGIN { x = \"042\"; x = 5; print x }", dlDorrik, true);
  // Unquoted, "042" would become the number 42 and print without its zero.
  fs = ofRule(lead.findings, "kelso-to-dorrik");
  ASSERT_EQ(fs.size(), 1u);
  EXPECT_FALSE(fs[0].fix.has_value());
  // The finding sits on the second assignment, `x = 5`, not on the literal.
  EXPECT_EQ(fs[0].col, 20);
  EXPECT_TRUE(
      ofRule(lintText("BEGIN { x = \"42\"; x = 5 }", dlDorrik, false).findings, "kelso-to-dorrik")
          .empty());
}

}  // namespace
}  // namespace ombrix
