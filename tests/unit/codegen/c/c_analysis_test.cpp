// The emitter's program analyses: variable discovery and its slot order,
// the refusal checks, and the reachable dynamic-library externs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// Tests what the C emitter works out before writing code: the slots of global variables, the
// programs it refuses and the tables of private functions. The fixture's discover parses, analyses
// and assigns slots, while refusal runs generateC and hands back the message. Both rest on the
// shared state behind cemitState, so tests that set it directly begin with cemitFreshState.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class CAnalysis : public ::testing::Test {
 protected:
  // The analyzer is set up once, before the first test of the suite.
  static void SetUpTestSuite() { initAnalyzer(); }

  // The run context after discovery, as generateC builds it.
  CEmitCtx discover(const std::string& src, Dialect dialect = dlCommon2024) {
    CEmitCtx ctx;
    ctx.program = parseSourceRaising(src, dialect, ".", false, "", false);
    analyze(ctx.program.get(), dialect, ctx.analysis);
    cemitFreshState();
    // Set after cemitFreshState, so the reset cannot undo the choice of dialect.
    cemitState().dialect = dialect;
    cgenResetState(ctx);
    cgenRegisterStructFinals(ctx);
    cgenAssignSlots(ctx);
    return ctx;
  }
  // Writes entries in the map's own order with a space after each, as in "last:0 w:1 ", so a
  // comparison pins both the order and the numbers.
  static std::string slots(const SlotMap& m) {
    std::string s;
    for (const auto& [name, slot] : m) s += name + ":" + std::to_string(slot) + " ";
    return s;
  }
  std::string refusal(const std::string& src) {
    NodeRef p = parseSourceRaising(src, dlCommon2024, ".", false, "", false);
    AnalysisResult a;
    analyze(p.get(), dlCommon2024, a);
    try {
      generateC(p.get(), a, false, false, {}, "", {}, dlCommon2024, {}, false);
    } catch (const CEmitUnsupported& e) {
      // Only the emitter's own refusal becomes text; another exception would fail the test, and an
      // accepted program gives "".
      return e.what();
    }
    return "";
  }
};

TEST_F(CAnalysis, DiscoveryOrder) {
  CEmitCtx a = discover("{ count[$1]++; last = $1 } END { for (w in count) print w, count[w] }");
  // Arrays and scalars are numbered separately, each from 0.
  EXPECT_EQ(slots(a.arrSlots), "count:0 ");
  EXPECT_EQ(slots(a.varSlots), "last:0 w:1 ");
  CEmitCtx b = discover("BEGIN { do { a = 1 } while (b) }");
  // The loop condition is visited before the body, so b gets slot 0 although a is written first.
  EXPECT_EQ(slots(b.varSlots), "b:0 a:1 ");
  CEmitCtx c = discover("function f(x) { y = x } BEGIN { f(1) }");
  // The parameter x is local to f and takes no global slot; y, assigned inside f, does.
  EXPECT_EQ(slots(c.varSlots), "y:0 ");
  CEmitCtx d = discover("BEGIN { n = NR; FS = \",\"; x = ARGV[1]; delete ENVIRON[\"a\"] }");
  // NR, FS, ARGV and ENVIRON are built in, so they appear in neither map.
  EXPECT_EQ(slots(d.varSlots), "n:0 x:1 ");
  EXPECT_EQ(slots(d.arrSlots), "");
}

TEST_F(CAnalysis, GlobalsNamedOnlyInExitAssertAndRangesGetSlots) {
  EXPECT_EQ(slots(discover("BEGIN { exit code }").varSlots), "code:0 ");
  EXPECT_EQ(slots(discover("$1 == lo, $1 == hi").varSlots), "lo:0 hi:1 ");
  // Dorrik forms: each global named only there has a slot.
  struct Row {
    const char* src;
    std::vector<const char*> globals;
  };
  const Row rows[] = {
      {"BEGIN {\n:>assert v > 0, msg\n}", {"v", "msg"}},
      {"BEGIN { let t = w + 1; print t }", {"w"}},
      {"function f() { static c = start; c++; return c } BEGIN { print f() }", {"start"}},
      {"BEGIN { print s[lo:hi] }", {"s", "lo", "hi"}},
      {"struct P { x: f64 }\nBEGIN { print p.x }", {"p"}},
      {"function f() { return r? } BEGIN { print f() }", {"r"}},
  };
  for (const Row& r : rows) {
    CEmitCtx ctx = discover(r.src, dlDorrik);
    // Only presence is checked, not the slot number, so other names in the program do not matter.
    for (const char* g : r.globals) EXPECT_TRUE(ctx.varSlots.find(g)) << g << " in " << r.src;
  }
}

TEST_F(CAnalysis, Refusals) {
  EXPECT_EQ(refusal("BEGIN { break }"), "break used outside a loop at line 1");
  EXPECT_EQ(refusal("BEGIN {\n while (1) { }\n continue }"),
            "continue used outside a loop at line 3");
  EXPECT_EQ(refusal("BEGIN { x[1] = 1; x = 2 }"), "variable 'x' used as both scalar and array");
  // Of several, the first array met is named, not the first scalar.
  EXPECT_EQ(refusal("BEGIN { y = [2]; x = [1]; print x[0] y[0] }"),
            "variable 'x' used as both scalar and array");
  EXPECT_EQ(refusal("BEGIN { print FPAT }"),
            "builtin variable not yet supported in --emit-c: FPAT");
  EXPECT_EQ(refusal("BEGIN { sub(/a/, \"b\", FILENAME) }"),
            "builtin variable is read-only in --emit-c: FILENAME");
}

// Each definition under its name and file, and the files defining each
// private name: a call from a file that defines none names the C function
// of the definition it reaches.
TEST_F(CAnalysis, PrivateFunctionTablesListTheirFiles) {
  auto def = [](const char* name, const char* file) {
    return newFunctionDef(name, {}, newBlock({}, 1, 1), 1, 1, {}, nullptr, {}, file);
  };
  // two and twoAgain share both name and file, to show what a repeated definition does.
  NodeRef one = def("_h", "one.drk"), two = def("_h", "two.drk"), twoAgain = def("_h", "two.drk");
  NodeRef g = def("g", "one.drk"), only = def("_only", "one.drk"), bare = def("_bare", "");
  CEmitCtx ctx;
  ctx.program = newProgram({one, two, twoAgain, g, only, bare});
  cemitFreshState();
  cgenRegisterStructFinals(ctx);
  CEmitState& st = cemitState();
  // ASSERT stops the test here, since the next line dereferences the pointer.
  ASSERT_NE(st.privateFuncFiles.find("_h"), nullptr);
  // Two definitions in two.drk still list that file once.
  EXPECT_EQ(*st.privateFuncFiles.find("_h"), (std::vector<std::string>{"one.drk", "two.drk"}));
  // g has no leading underscore and _bare has no file, so neither is in the table of private
  // names, though g is still found among the definitions below.
  EXPECT_EQ(st.privateFuncFiles.find("g"), nullptr);
  EXPECT_EQ(st.privateFuncFiles.find("_bare"), nullptr);
  EXPECT_EQ(st.privateFuncDefs.find("_h\x1Fone.drk")->get(), one.get());
  // The key is the name, the byte 1F and the file; for a repeated key the later definition wins.
  EXPECT_EQ(st.privateFuncDefs.find("_h\x1Ftwo.drk")->get(), twoAgain.get());
  EXPECT_EQ(st.privateFuncDefs.find("g\x1Fone.drk")->get(), g.get());
  EXPECT_EQ(resolveCallTarget("_h", "one.drk", ctx.userFuncDefs), one.get());
  // main.drk defines no _only, so the call reaches the one in one.drk, and the C name must agree
  // with that.
  EXPECT_EQ(resolveCallTarget("_only", "main.drk", ctx.userFuncDefs), only.get());
  EXPECT_EQ(userFuncCName("_only", "main.drk", false), userFuncCName("_only", "one.drk", false));
  // Each file's _h needs its own C name, or the two functions would clash in the output.
  EXPECT_NE(userFuncCName("_h", "one.drk", false), userFuncCName("_h", "two.drk", false));
  // The next run starts from empty tables.
  CEmitCtx next;
  next.program = newProgram({def("f", "")});
  // No cemitFreshState comes between the two runs, so this call has to clear the old tables
  // itself.
  cgenRegisterStructFinals(next);
  EXPECT_EQ(st.privateFuncFiles.find("_h"), nullptr);
  EXPECT_EQ(st.privateFuncDefs.find("_h\x1Fone.drk"), nullptr);
  // Leaves no definitions of this test in the shared state.
  cemitFreshState();
}

TEST_F(CAnalysis, BuiltinVariableChecks) {
  cemitFreshState();
  cemitState().dialect = dlPosix2018;
  // FPAT passes in this dialect but is refused under dlCommon2024 in the Refusals test, so the
  // check depends on the dialect set in the state.
  EXPECT_NO_THROW(checkNotUnsupportedBuiltin("FPAT"));
  EXPECT_THROW(checkNotWriteBuiltin("NR"), CEmitUnsupported);
  cemitState().dialect = dlDorrik;
  EXPECT_THROW(checkNotUnsupportedBuiltin("RT"), CEmitUnsupported);
  // Names are matched with case, so "nr" is an ordinary variable; NF is built in yet may be
  // written.
  EXPECT_NO_THROW(checkNotWriteBuiltin("nr"));
  EXPECT_NO_THROW(checkNotWriteBuiltin("NF"));
}

TEST_F(CAnalysis, DriverRefusesWhatIsNotAProgram) {
  // A bare block stands for a tree whose root is not a program; it and a null root must both end
  // in the refusal exception.
  NodeRef n = newNode(nkBlock);
  AnalysisResult a;
  EXPECT_THROW(generateC(n.get(), a, false, false, {}, "", {}, dlDorrik, {}, false),
               CEmitUnsupported);
  EXPECT_THROW(generateC(nullptr, a, false, false, {}, "", {}, dlDorrik, {}, false),
               CEmitUnsupported);
}

TEST_F(CAnalysis, SupportedBuiltinsMatchTheRegistry) {
  // The count is exact, so adding or removing a supported builtin means changing this number too.
  EXPECT_EQ(cemitSupportedBuiltins().size(), 391u);
  EXPECT_NO_THROW(cemitModuleInit());
}

}  // namespace
}  // namespace ombrix
