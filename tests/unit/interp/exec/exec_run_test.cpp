// Whole programs run through runProgram: BEGIN, the record loop, ranges,
// END and exit status, next/nextfile/exit as statuses, main input over file
// operands, getline, function calls and their argument binding, print and
// printf output captured through the output sink.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/run_program.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::capturedOutput;

// A temporary input file, removed with the object.
struct TempFile {
  std::string path;
  // mkstemp fills in the X characters in place, so the template has to be a writable array and the
  // final path is copied from it afterwards. The descriptor is closed before any program opens the
  // file by name.
  explicit TempFile(std::string_view text) {
    char tmpl[] = "/tmp/exec_run_testXXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    path = tmpl;
    EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
  }
  // The object must outlive the run that reads its path, which is why the tests keep it in a named
  // local.
  ~TempFile() { ::unlink(path.c_str()); }
};

struct RunResult {
  std::string out;
  int64_t status;
};

// Builds an interpreter for the source, redirects its output and runs it to the end. Errors thrown
// on the way pass through to the caller, and then there is no RunResult.
RunResult runWith(std::string_view src, std::vector<std::string> operands = {},
                  Dialect dialect = dlCommon2024) {
  InterpRef in = testing::interpOf(src, std::move(operands), dialect);
  testing::captureOutput(*in);
  // The program runs in a statement of its own because a braced list is evaluated from left to
  // right: with the call inside the return below, the output would be copied before anything had
  // been printed.
  int64_t status = runProgram(*in);
  return {capturedOutput(), status};
}

// A program over one input file.
RunResult runOn(std::string_view src, std::string_view input) {
  TempFile f(input);
  return runWith(src, {f.path});
}

// One program with its input, the exact output and the status runProgram returns. An empty input
// string would still create an operand file; only a null pointer means no operand.
struct Case {
  const char* program;
  const char* input;  // nullptr: no operands (BEGIN-only programs)
  const char* out;
  int64_t status;
};

// Some rows need a trace. A range whose start and end match the same record covers that record
// alone, so "a b" is printed and the later lines are not. Statuses are cut towards zero, 3.9 to 3
// and -2.5 to -2, and a bare exit in END keeps the 5 set in BEGIN. In the for-in row the keys are
// fixed before the first pass: a[3] is deleted but still visited, and the added a["y"] is not. An
// argument beyond the parameter list is not evaluated, so n++ leaves n at 0.
const Case kCases[] = {
    {"$2 > 0 { n += $2 } END { print n }", "a 1\nb -2\nc 3\n", "4\n", 0},
    {"/a/,/b/ { print }", "a\nc\nb\nd\n", "a\nc\nb\n", 0},
    {"/a/,/b/ { print }", "a b\nc\nb\n", "a b\n", 0},
    {"/a/,/b/ { print \"1:\" $0 } /x/ { } /c/,/d/ { print \"2:\" $0 }", "a\nc\nb\nd\n",
     "1:a\n1:c\n2:c\n1:b\n2:b\n2:d\n", 0},
    {"BEGIN { exit 3 } END { print \"e\" }", nullptr, "e\n", 3},
    {"END { exit 4; print \"no\" }", "x\n", "", 4},
    {"BEGIN { exit 3.9 }", nullptr, "", 3},
    {"BEGIN { exit -2.5 }", nullptr, "", -2},
    {"BEGIN { exit 5 } END { exit }", nullptr, "", 5},
    {"BEGIN { next } END { print \"end\" }", nullptr, "", 0},
    {"{ next; print \"no\" } END { print NR }", "a\nb\nc\n", "3\n", 0},
    {"NR == 2 { exit } { print } END { print \"end\" }", "a\nb\nc\n", "a\nend\n", 0},
    {"END { print NR, $0 }", "a\nb\n", "2 b\n", 0},
    {"BEGIN { print \"only\" }", "never read\n", "only\n", 0},
    {"function f(a) { a[\"k\"] = 1 } BEGIN { f(arr); print (\"k\" in arr) }", nullptr, "1\n", 0},
    {"function f() { g() } function g() { return 7 } BEGIN { x = f(); print \"[\" x \"]\" }",
     nullptr, "[]\n", 0},
    {"function f(x) { x = \"s\" } BEGIN { f(y); print \"[\" y \"]\"; f(z); z[1] = 2; print z[1] }",
     nullptr, "[]\n2\n", 0},
    {"function f(a, b, c) { return a \"|\" b \"|\" c } BEGIN { print f(1) }", nullptr, "1||\n", 0},
    {"function f(a) { return a } BEGIN { print f(1, n++); print n + 0 }", nullptr, "1\n0\n", 0},
    {"function fib(n) { return n < 2 ? n : fib(n-1) + fib(n-2) } BEGIN { print fib(15) }", nullptr,
     "610\n", 0},
    {"function f(n) { while (1) { if (n-- <= 0) return \"done\" } } BEGIN { print f(3) }", nullptr,
     "done\n", 0},
    {"function f() { return } BEGIN { x = f(); print length(x), x + 0 }", nullptr, "0 0\n", 0},
    {"BEGIN { x += 1; print x; y++; print y; ++z; print z; w--; print w }", nullptr,
     "1\n1\n1\n-1\n", 0},
    {"BEGIN { x = 2; x ^= 3; print x; x %= 5; print x; x /= 2; print x }", nullptr, "8\n3\n1.5\n",
     0},
    {"BEGIN { a[7] += 2; print a[7]; a[\"k\"]--; print a[\"k\"]; b[1,2] = 5; "
     "for (k in b) { split(k, p, SUBSEP); print p[1], p[2] } }",
     nullptr, "2\n-1\n1 2\n", 0},
    {"BEGIN { s = \"ab\"; a[substr(s, 1, 1)] += 3; a[substr(s, 0, 1)]++; print a[\"a\"] }", nullptr,
     "4\n", 0},
    {"BEGIN { a[1]; a[2]; a[3]; a[\"x\"]; for (k in a) { printf \"%s \", k; if (k == 1) "
     "{ delete a[3]; a[\"y\"] } } print \"\" }",
     nullptr, "1 2 3 x \n", 0},
    {"BEGIN { a[1]; a[2]; delete a[1]; print length(a); delete a; print length(a) }", nullptr,
     "1\n0\n", 0},
    {"BEGIN { x = \"keep\"; for (k in empty) x = k; print x }", nullptr, "keep\n", 0},
    {"BEGIN { for (i = 0; i < 5; i++) { if (i == 1) continue; if (i == 3) break; printf \"%d\", i "
     "} "
     "print \"\" }",
     nullptr, "02\n", 0},
    {"BEGIN { do { n++ } while (0); print n; while (m < 3) m++; print m }", nullptr, "1\n3\n", 0},
    {"BEGIN { if (0) print \"no\"; else if (1) print \"yes\"; else print \"no\" }", nullptr,
     "yes\n", 0},
    {"BEGIN { printf \"%c\", 65; printf \"%5.2f|%s\\n\", 3.14159, \"s\" }", nullptr, "A 3.14|s\n",
     0},
    {"BEGIN { OFS = \"-\"; ORS = \"!\\n\"; print 1, \"a\", 2.5; print 0.1 + 0.2 }", nullptr,
     "1-a-2.5!\n0.3!\n", 0},
    {"BEGIN { x = \"1e3\"; print x; print 1e3; print 100000000000000000000 }", nullptr,
     "1e3\n1000\n100000000000000000000\n", 0},
    {"{ $2 = \"X\"; print; print NF }", "a b c\n", "a X c\n3\n", 0},
    {"{ s = s $1 \"-\" } END { print s }", "1\n2\n3\n", "1-2-3-\n", 0},
    {"BEGIN { $0 = \"a\"; $0 = $0 f(); print $0, n } function f() { n++; return \"b\" }", nullptr,
     "ab 1\n", 0},
    {"BEGIN { OFS = \":\"; OFS = OFS f(); print 1, 2; print n } function f() { n++; return \"+\" }",
     nullptr, "1:+2\n1\n", 0},
    {"NR == 1 { getline; print \"got\", $0, NR; getline v; print \"v\", v, NR, $0 }",
     "l1\nl2\nl3\n", "got l2 2\nv l3 3 l2\n", 0},
    {"END { r = getline; print r, NR }", "a\n", "0 1\n", 0},
    {"BEGIN { print (getline x < \"/nonexistent\") }", nullptr, "-1\n", 0},
    {"BEGIN { \"echo hi\" | getline v; print v, NR }", nullptr, "hi 0\n", 0},
    {"BEGIN { print system(\"exit 5\") }", nullptr, "5\n", 0},
};

TEST(ExecRun, ProgramTable) {
  // In the getline row, plain getline replaces $0 with l2 and moves NR to 2; getline v then puts
  // l3 in v and moves NR to 3 while $0 stays l2. Reading from a command into a variable leaves NR
  // at 0.
  for (const Case& c : kCases) {
    try {
      RunResult r = c.input ? runOn(c.program, c.input) : runWith(c.program);
      EXPECT_EQ(r.out, c.out) << c.program;
      EXPECT_EQ(r.status, c.status) << c.program;
    } catch (const std::exception& e) {
      // The error is caught for each row, so a program that throws is reported with its source and
      // the remaining rows still run.
      ADD_FAILURE() << c.program << ": " << e.what();
    }
  }
}

TEST(ExecRun, RecordStatusesLeaveFunctions) {
  // next, nextfile and exit inside a function cross the call as the signal.
  RunResult r =
      runOn("function skip() { next } NR == 1 { skip() } { print } END { print NR }", "a\nb\n");
  // The call to skip drops the first record before print is reached, yet that record still counts
  // in NR.
  EXPECT_EQ(r.out, "b\n2\n");
  // The exit inside quit abandons the rest of BEGIN, but END still runs and the status 7 is kept
  // through it.
  r = runWith("function quit() { exit 7 } BEGIN { quit(); print \"no\" } END { print \"end\" }");
  EXPECT_EQ(r.out, "end\n");
  EXPECT_EQ(r.status, 7);
}

TEST(ExecRun, NextfileMovesToTheNextOperand) {
  TempFile a("a1\na2\n"), b("b1\nb2\n");
  // FNR starts again at 1 for the second file. Each file gives up only its first record, so NR
  // ends at 2 and not 4.
  RunResult r = runWith("{ print FNR \":\" $0; nextfile } END { print NR }", {a.path, b.path});
  EXPECT_EQ(r.out, "1:a1\n1:b1\n2\n");
}

TEST(ExecRun, AssignmentOperandsApplyWhenReached) {
  TempFile f("r\n");
  // An operand of the form name=value takes effect at its place in the list: x is set before the
  // file is read, and y only after its last record, so y is empty in the main rule and 2 in END.
  RunResult r = runWith("{ print x, y } END { print x, y }", {"x=1", f.path, "y=2"});
  EXPECT_EQ(r.out, "1 \n1 2\n");
}

TEST(ExecRun, UnopenableOperandIsReportedAndSkipped) {
  TempFile f("there\n");
  // The first operand cannot be opened, so FILENAME must already be the second one when the record
  // arrives. The failure is not lost: the status is 2 although the output is complete.
  RunResult r = runWith("{ print (FILENAME == ARGV[2]), $0 }", {"/nonexistent/zz", f.path});
  EXPECT_EQ(r.out, "1 there\n");
  EXPECT_EQ(r.status, 2);
}

TEST(ExecRun, UnopenableRedirectionStopsWithStatusTwo) {
  // Unlike a missing input file, a missing output directory ends the program at once, so "after"
  // is never printed.
  RunResult r = runWith("BEGIN { print \"x\" > \"/nonexistent/dir/f\"; print \"after\" }");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);
}

TEST(ExecRun, PipeCloseGivesTheCommandStatus) {
  // The pipe's own output goes to the process's standard output, not the sink.
  RunResult r = runWith(
      "BEGIN { print \"x\" | \"cat >/dev/null; exit 3\"; print close(\"cat >/dev/null; exit 3\") "
      "}");
  // close finds the pipe by its command text, so both strings in the program must be identical.
  // The 3 is the command's exit status.
  EXPECT_EQ(r.out, "3\n");
}

TEST(ExecRun, ControlEscapingAnActionFails) {
  const std::pair<const char*, const char*> cases[] = {
      {"BEGIN { break }", "break used outside a loop"},
      {"BEGIN { continue }", "continue used outside a loop"},
      {"BEGIN { return 1 }", "return used outside a function"},
      {"BEGIN { nosuch(1) }", "call to undefined function 'nosuch' at line 1"},
  };
  // Stray control and an undefined function leave runWith as a ValueError and not as an exit
  // status, so the test needs the exception's text.
  for (const auto& [src, msg] : cases) {
    try {
      runWith(src);
      ADD_FAILURE() << "no error for " << src;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), msg) << src;
    }
  }
}

TEST(ExecRun, RuleFireCountsByName) {
  InterpRef in = testing::interpOf("{ print }", {});
  Node* rule = in->program->items()[0].get();
  // The name is put on the parsed rule directly, with a dot in it, before the run starts counting.
  rule->ruleName() = "ns.r";
  testing::captureOutput(*in);
  TempFile f("a\nb\n");
  // The interpreter was built without operands because the rule had to be named first. The file is
  // therefore added by hand in three places that have to agree: the operand list, ARGV[1], and an
  // ARGC of 2.
  in->argvSeq = {f.path};
  Cell* argv = in->argvCell.get();
  argv->arr->set(1.0, newAwkValueFromField(f.path));
  in->awkARGC = 2;
  capturedOutput().clear();
  EXPECT_EQ(runProgram(*in), 0);
  // Each firing counts under the full name and again under the part after the dot, so two records
  // give 2 for both "ns.r" and "r".
  ASSERT_NE(in->patternFireCounts.find("ns.r"), nullptr);
  EXPECT_EQ(*in->patternFireCounts.find("ns.r"), 2);
  ASSERT_NE(in->patternFireCounts.find("r"), nullptr);
  EXPECT_EQ(*in->patternFireCounts.find("r"), 2);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// A call written as a method (x.f()) evaluates its receiver once: the
// receiver is the first argument of the function that takes the call.
TEST(ExecCalls, MethodReceiverEvaluatedOnce) {
  InterpRef in = testing::interpOf("function f(a) { return a + 10 } BEGIN { }");
  // The receiver has a side effect so that repeated evaluation can be seen: n starts unset, n++
  // passes 0, the function returns 0 + 10 = 10, and n must end at 1. A second evaluation would
  // leave it at 2.
  NodeRef recv = newPostIncr(newVar("n", 1, 1));
  NodeRef call = newCall("f", {recv}, false, 1, 1);
  call->callFromMethodSugar() = true;
  AwkValue v = callUserFunction(*in, call.get());
  EXPECT_EQ(toNum(v), 10);
  AwkValue n;
  NodeRef var = newVar("n", 1, 1);
  evalExpr(*in, var.get(), n);
  EXPECT_EQ(toNum(n), 1);
}

TEST(ExecCalls, NamedArgumentErrors) {
  InterpRef in = testing::interpOf("function f(a, b) { return a b } BEGIN { }");
  const std::pair<StrList, const char*> rows[] = {
      {{"c"}, "call to 'f': call has no parameter named 'c' (line 4)"},
      {{"a", "a"}, "call to 'f': parameter 'a' is bound more than once (line 4)"},
  };
  for (const auto& [names, msg] : rows) {
    NodeList args;
    // The values do not matter here, but there must be one argument for each name.
    for (size_t i = 0; i < names.size(); ++i) args.push_back(testing::num(1));
    NodeRef call = newCall("f", args, false, 4, 1, names);
    try {
      callUserFunction(*in, call.get());
      ADD_FAILURE() << msg;
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), msg);
    }
  }
  // "x" is bound to b and "y" to a, so a b yields "yx": binding goes by name and not by position.
  NodeRef ok = newCall("f", {newString("x", 4, 1), newString("y", 4, 1)}, false, 4, 1, {"b", "a"});
  EXPECT_EQ(toStr(callUserFunction(*in, ok.get())).view(), "yx");
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(ExecRepl, FragmentsDefineFunctionsAndRefuseStrayControl) {
  InterpRef in = testing::interpOf("BEGIN { }");
  testing::captureOutput(*in);
  NodeRef first =
      parseSourceRaising("function twice(x) { return 2 * x }", dlCommon2024, "", false, "", false);
  // Read just before the fragment runs, so the comparison below sees only the change made by
  // defining twice.
  int64_t gen = in->functionsGen;
  runReplFragment(*in, first.get());
  EXPECT_EQ(in->functionsGen, gen + 1);
  NodeRef second =
      parseSourceRaising("BEGIN { print twice(21) }", dlCommon2024, "", false, "", false);
  // twice came from an earlier fragment, so this shows that definitions stay in the interpreter
  // and are found by later ones.
  runReplFragment(*in, second.get());
  EXPECT_EQ(capturedOutput(), "42\n");
  NodeRef stray = parseSourceRaising("BEGIN { break }", dlCommon2024, "", false, "", false);
  try {
    // A fragment gets the same check as a whole program: a break with no loop around it is an
    // error, not silently dropped.
    runReplFragment(*in, stray.get());
    ADD_FAILURE() << "break ran";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "break used outside a loop");
  }
}

// A call caches the function it reached without owning it: a definition a
// later fragment replaces stays alive for the calls that cached it, even
// when the fragment that made it is gone.
TEST(ExecRepl, ReplacedDefinitionsOutliveTheFragmentThatMadeThem) {
  InterpRef in = testing::interpOf("BEGIN { }");
  testing::captureOutput(*in);
  // frag is destroyed when this lambda returns, so each definition has to be kept alive by the
  // interpreter and not by the tree it was parsed from.
  auto run = [&](const char* src) {
    NodeRef frag = parseSourceRaising(src, dlCommon2024, "", false, "", false);
    runReplFragment(*in, frag.get());
  };
  run("function g(x) { return x + 1 }");
  run("function f(x) { return g(x) }");
  // This first run of f makes its call reach the original g, which is the definition replaced by
  // the next fragment.
  run("BEGIN { print f(1) }");
  run("function g(x) { return x + 2 }");
  // f's own body has not changed, so its call to g is made again after the definition it reached
  // earlier was replaced.
  run("BEGIN { print f(1) }");
  // The original g is the only definition that was replaced; f was defined once, so the list holds
  // one entry.
  EXPECT_EQ(in->replacedFunctions.size(), 1u);
  // The first two characters are the output of the print made before the replacement, 1 + 1 = 2.
  EXPECT_EQ(capturedOutput().substr(0, 2), "2\n");
}

}  // namespace
}  // namespace ombrix
