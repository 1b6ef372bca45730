// The code-quality rules on whole files: unreachable code, swallowed errors,
// header and interior comments, suppressions, and the body range of routines.
#include <gtest/gtest.h>

#include "frontend/lex/lexer.hpp"
#include "tools/cqa/cqa_doc_rules.hpp"
#include "tools/cqa/cqa_routine.hpp"
#include "unit/tools/cqa/cqa_test_util.hpp"

namespace ombrix {
namespace {

using cqatest::linesOf;

TEST(CqaRules, Unreachable) {
  // Two statements follow the `return`, but only the first is reported, so one jump gives one
  // finding.
  EXPECT_EQ(linesOf("function f(x, y, z) {\n  return x\n  y = 1\n  z = 2\n}\n"),
            "3:3 CQA-CTRL-001 unreachable statement after 'return' in the same block\n");
  // The jump ends only its own block: `print "x"` is dead, while `print "y"` after the `if` can
  // still be reached and is not reported.
  EXPECT_EQ(linesOf("{\n  if ($1) {\n    next\n    print \"x\"\n  }\n  print \"y\"\n}\n"),
            "4:5 CQA-CTRL-001 unreachable statement after 'next' in the same block\n");
  EXPECT_EQ(linesOf("BEGIN {\n  while (1) {\n    exit 1\n    break\n  }\n}\n"),
            "4:5 CQA-CTRL-001 unreachable statement after 'exit' in the same block\n");
  // The flags a lowered case sets after a jump are not statements.
  EXPECT_EQ(linesOf("function f(r) {\n  case r { 1: return 1\n  2: return 2 }\n}\n"), "");
}

TEST(CqaRules, SwallowedErrors) {
  // `read_config` returns both Err and Ok, which makes its calls subject to the rule. Of the calls
  // in `use`, `s` is accepted because it is printed and `t` because `t += 1` reads it. Both
  // assignments to `q` are reported, since nothing reads `q` after either one. The binding to `_`
  // counts as not inspected.
  const std::string src =
      "function read_config() {\n"
      "  if (x) return Err(\"bad\")\n"
      "  return Ok(1)\n"
      "}\n"
      "function use() {\n"
      "  read_config()\n"
      "  let r = read_config()\n"
      "  let s = read_config()\n"
      "  print s\n"
      "  let _ = read_config()\n"
      "  q = read_config()\n"
      "  q = read_config()\n"
      "  t = read_config()\n"
      "  t += 1\n"
      "}\n"
      "function cases(r) {\n"
      "  case r {\n"
      "    Ok(v): print v\n"
      "    Err(e):\n"
      "  }\n"
      "  case r {\n"
      "    Ok(v): print v\n"
      "    Err(e): print e\n"
      "  }\n"
      "}\n";
  const std::string p = " CQA-ERR-001 Result-returning call 'read_config()'";
  EXPECT_EQ(linesOf(src),
            "6:3" + p + " is silently discarded without inspection\n" + "7:7" + p +
                " bound to 'r' is never inspected (error silently swallowed)\n" + "10:7" + p +
                " bound to '_' is never inspected (error silently swallowed)\n" + "11:3" + p +
                " assigned to 'q' is never inspected (error silently swallowed)\n" + "12:3" + p +
                " assigned to 'q' is never inspected (error silently swallowed)\n"
                "16:1 CQA-DOC-001a function 'cases' (v(G)=5 > 3) lacks a contiguous "
                "header comment block immediately preceding the declaration\n"
                "17:3 CQA-ERR-001 empty 'Err' handler in case statement silently "
                "swallows Result error without inspection\n");
  // Empty braces count as an empty handler, just like an arm with nothing after its colon.
  EXPECT_EQ(linesOf("function f(r) {\n  case r {\n    Ok(v): print v\n    Err(e): { }\n  }\n}\n"),
            "2:3 CQA-ERR-001 empty 'Err' handler in case statement silently swallows Result "
            "error without inspection\n");
  EXPECT_EQ(linesOf("{ getline }\n", "t.awk"),
            "1:3 CQA-ERR-001 'getline' expression is silently discarded without inspection\n");
  EXPECT_EQ(linesOf("function f() {\n  try_lock(c, 1)\n}\n"),
            "2:3 CQA-ERR-001 try call 'try_lock()' is silently discarded without inspection\n");
  // A namespace's function is no Result-returning call of a bare name.
  EXPECT_EQ(linesOf("namespace ns {\n  function kk() { return Err(\"y\") }\n}\n"
                    "function use() { ns.kk() }\n"),
            "");
}

TEST(CqaRules, HeaderDocumentation) {
  // Three `if` statements give v(G) = 4, the first value above the limit of 3, so this function
  // needs a header comment.
  const std::string ccFour = "function g(a) {\n  if (a) x = 1\n  if (b) x = 2\n  if (c) x = 3\n}\n";
  EXPECT_EQ(linesOf(ccFour),
            "1:1 CQA-DOC-001a function 'g' (v(G)=4 > 3) lacks a contiguous header comment block "
            "immediately preceding the declaration\n");
  EXPECT_EQ(linesOf("# g sets x\n" + ccFour), "");
  // The blank line separates the comment from the function, so it no longer counts as a header.
  // The 16 characters compared hold the position and the rule id.
  EXPECT_EQ(linesOf("# g sets x\n\n" + ccFour).substr(0, 16), "3:1 CQA-DOC-001a");
  // A suppression line is no documentation, but passes.
  EXPECT_EQ(linesOf("# one\n# two\n# cqa: allow max-nesting-depth: deep\n# three\n" + ccFour), "");
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += "# line\n";
  // The length limit applies whatever the complexity: `h` has a single `return` and would not need
  // a header at all.
  EXPECT_EQ(linesOf(eight + "function h() {\n  return 1\n}\n"),
            "9:1 CQA-DOC-001b function 'h' header comment block is 8 lines (exceeds maximum of 7 "
            "lines)\n");
}

TEST(CqaRules, InteriorComments) {
  // The finding points to the first line of the comment block, at column 1. Four lines are one too
  // many; the next case shows that three still pass.
  EXPECT_EQ(
      linesOf("function f(x) {\n  # one\n  # two\n  # three\n  # four\n  return x\n}\n"),
      "2:1 CQA-DOC-002 interior comment block in function 'f' is 4 lines (exceeds maximum of 3 "
      "lines)\n");
  EXPECT_EQ(linesOf("function f(x) {\n  # one\n  # two\n  # three\n  return x\n}\n"), "");
  EXPECT_EQ(linesOf("function f(x) {\n  # cqa: allow all: legacy\n  # note\n  # TODO: go\n  "
                    "return x\n}\n"),
            "");
  EXPECT_EQ(linesOf("function f(x) {\n  # keep\n  # TODO: go\n  return x\n}\n"),
            "3:1 CQA-DOC-003 interior comment contains untagged TODO (expected 'TODO(<id>): "
            "<note>')\n");
  // Comments behind code are searched too. The finding gives the line but column 1, not the place
  // where the comment starts.
  EXPECT_EQ(linesOf("function f(x) {\n  return x # FIXME later\n}\n"),
            "2:1 CQA-DOC-003 inline comment contains untagged FIXME (expected 'FIXME(<id>): "
            "<note>')\n");
  EXPECT_EQ(linesOf("function f(x) {\n  # y = g(1)\n  # print y\n  return x\n}\n"),
            "2:1 CQA-DOC-003 interior comment block in function 'f' parses as 2 valid statements "
            "(dead commented-out code)\n");
  // On the brace lines, outside the examined range.
  EXPECT_EQ(linesOf("function f(x) { # TODO: a\n  return x\n} # TODO: b\n"), "");
}

TEST(CqaRules, UntaggedMarkers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"# TODO: rotate the key", "TODO"},
      {"# TODO(ops-12): rotate the key", ""},
      {"# TODO(ana)", "TODO"},
      {"# TODO(): rotate", "TODO"},
      {"# TODO(ana):  ", "TODO"},
      {"# MYTODO and TODOS", ""},
      {"# FIXME", "FIXME"},
      {"# TODO(a): ok, FIXME: not", "FIXME"},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(findUntaggedMarker(text).value_or(""), want) << text;
}

TEST(CqaRules, Suppressions) {
  const std::string f = "function f(x) {\n  return x\n  x = 1\n}\n";
  // A suppression works from the flagged line itself, from the line above and from the line below.
  // It may name the rule id, the slug or `all` in either case.
  EXPECT_EQ(linesOf("function f(x) {\n  return x\n  x = 1 # cqa: allow CQA-CTRL-001: kept\n}\n"),
            "");
  EXPECT_EQ(linesOf("function f(x) {\n  return x\n  # cqa: ignore ALL: kept\n  x = 1\n}\n"), "");
  EXPECT_EQ(linesOf("function f(x) {\n  return x\n  x = 1\n  # cqa: allow unreachable-code: "
                    "line after\n}\n"),
            "");
  // No reason, a second hash, or a line too far away: no effect.
  for (const char* comment :
       {"# cqa: allow unreachable-code:", "## cqa: allow unreachable-code: r", "# cqa: allow "})
    EXPECT_NE(linesOf("function f(x) {\n  return x\n  " + std::string(comment) + "\n  x = 1\n}\n"),
              "")
        << comment;
  EXPECT_NE(linesOf("# cqa: allow unreachable-code: far\n" + f), "");
  std::vector<CqaSuppression> s =
      parseSuppressions({"x = 1 # CQA: Suppress CQA-COMP-001, max-nesting-depth: legacy parser"});
  // Each target in the comma-separated list becomes its own entry, and the entries share the
  // reason and line. The count is asserted first because `s[1]` is read next.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].ruleTarget, "max-nesting-depth");
  EXPECT_EQ(s[1].reason, "legacy parser");
  EXPECT_EQ(s[1].line, 1);
}

TEST(CqaRules, ConfigurationActsOnRecording) {
  const std::string f = "function f(x) {\n  return x\n  x = 1\n}\n";
  CqaConfig c;
  // Disabling wins over severity: the rule is also set to fatal below, yet nothing is recorded.
  // Both settings accept the slug as well as the rule id.
  c.disabledRules.insert("unreachable-code");
  c.ruleSeverities["unreachable-code"] = CqaSeverity::fatal;
  EXPECT_EQ(linesOf(f, "t.drk", c), "");
  CqaConfig strict;
  strict.strictMode = true;
  strict.ruleSeverities["CQA-CTRL-001"] = CqaSeverity::advisory;
  // The configured severity is applied before strict mode. Strict mode then turns a warning into
  // fatal but leaves an advisory as it is.
  EXPECT_EQ(cqatest::analyze(f, "t.drk", strict)[0].severity, CqaSeverity::advisory);
  strict.ruleSeverities["CQA-CTRL-001"] = CqaSeverity::warning;
  EXPECT_EQ(cqatest::analyze(f, "t.drk", strict)[0].severity, CqaSeverity::fatal);
}

TEST(CqaRules, MetricsAgainstLimits) {
  std::string body;
  // Ten `if` statements give 1 + 10 = 11, just above the threshold of 10, and six parameters are
  // one above the maximum. The header comment keeps the documentation rule from adding a third
  // finding.
  for (int i = 0; i < 10; ++i) body += "  if (a" + std::to_string(i) + ") x++\n";
  const std::string f = "# f counts\nfunction f(a, b, c, d, e, g) {\n" + body + "}\n";
  EXPECT_EQ(linesOf(f),
            "2:1 CQA-COMP-001 cyclomatic complexity of 11 in function 'f' exceeds warning "
            "threshold of 10\n"
            "2:1 CQA-IFACE-001 function 'f' has 6 parameters (exceeds maximum of 5)\n");
  const std::string deep =
      "# d nests\nfunction d() {\n  while (a) {\n    while (b) {\n      while (c) {\n        "
      "while (e) {\n          while (g) x++\n        }\n      }\n    }\n  }\n}\n";
  EXPECT_EQ(linesOf(deep),
            "7:11 CQA-COMP-003 control-flow nesting depth of 5 in function 'd' "
            "exceeds threshold of 4\n");
  // Dropping 10 characters removes the old `# d nests` line, so the header is not doubled. Unlike
  // unreachable code, a nesting finding is covered by a suppression in the function's header,
  // though the loop lies several lines below it.
  EXPECT_EQ(linesOf("# d nests\n# cqa: allow max-nesting-depth: generated\n" + deep.substr(10)),
            "");
}

TEST(CqaRules, BodyLines) {
  std::vector<Token> tokens = tokenize(
      "function f(a) { return a }\nfunction g(b)\n{\n  if (b) { x = 1 }\n}\n", dlDorrik, true, "t");
  // The range runs from the line of the opening brace to that of the closing one: a body on one
  // line gives (1, 1), and `g`, whose brace is on the line after its name, gives (3, 5). A line
  // where no routine starts gives (0, 0).
  EXPECT_EQ(routineBodyLines(tokens, 1), (std::pair<std::int64_t, std::int64_t>(1, 1)));
  EXPECT_EQ(routineBodyLines(tokens, 2), (std::pair<std::int64_t, std::int64_t>(3, 5)));
  EXPECT_EQ(routineBodyLines(tokens, 9), (std::pair<std::int64_t, std::int64_t>(0, 0)));
  // A rule without an action does not take the next function's body: the
  // comment block is reported once, for f.
  EXPECT_EQ(linesOf("NR == 1\nfunction f(x) {\n  # one\n  # two\n  # three\n  # four\n  return "
                    "x\n}\n",
                    "r.awk"),
            "3:1 CQA-DOC-002 interior comment block in function 'f' is 4 lines (exceeds maximum "
            "of 3 lines)\n");
}

TEST(CqaRules, FindingOrder) {
  CqaFinding a, b;
  a.srcFile = "a";
  b.srcFile = "ab";
  // The file name is compared first, then the line, and the rule id only when those are equal.
  // Each step below levels the earlier key, so the next one decides.
  EXPECT_LT(compareCqaFindings(a, b), 0);
  b.srcFile = "a";
  b.line = 1;
  EXPECT_LT(compareCqaFindings(a, b), 0);
  a.line = 1;
  a.ruleId = "CQA-B";
  b.ruleId = "CQA-A";
  EXPECT_GT(compareCqaFindings(a, b), 0);
}

}  // namespace
}  // namespace ombrix
