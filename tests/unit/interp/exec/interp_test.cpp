// Tests of building an Interp: AWK defaults, ARGV/ARGC/ENVIRON, function,
// struct, enum and extern registration, file-private binding, the facts
// taken from the analysis, tracing switches and setGlobalByName.
#include "interp/exec/interp.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::interpOf;
using testing::interpOfItems;

NodeRef fnDef(std::string_view name, std::string_view srcFile = {}, NodeRef body = nullptr) {
  return newFunctionDef(name, {}, body ? body : newBlock({}, 1, 1), 1, 1, {}, nullptr, {}, srcFile);
}

TEST(NewInterp, AwkDefaults) {
  InterpRef in = interpOf("BEGIN { }");
  EXPECT_EQ(in->awkFS.view(), " ");
  EXPECT_EQ(in->awkOFS.view(), " ");
  EXPECT_EQ(in->awkORS.view(), "\n");
  EXPECT_EQ(in->awkRS.view(), "\n");
  EXPECT_EQ(in->awkSUBSEP.view(), "\x1c");
  EXPECT_EQ(in->awkCONVFMT.view(), "%.6g");
  EXPECT_EQ(in->awkOFMT.view(), "%.6g");
  EXPECT_EQ(in->awkFILENAME.view(), "");
  EXPECT_EQ(in->fileIdx, 1);
  EXPECT_EQ(in->refCount.load(), 1);
  EXPECT_EQ(cmpConvfmt.view(), "%.6g");
  EXPECT_EQ(in->rangeState.size(), in->program->items().size());
}

TEST(NewInterp, NoOperandsGiveArgvZeroOnly) {
  InterpRef in = interpOf("BEGIN { }");
  AwkArray& argv = *in->argvCell->arr;
  EXPECT_EQ(argv.len(), 1);
  EXPECT_EQ(argv[0.0].strVal.view(), "ombrix");
  EXPECT_EQ(in->awkARGC, 1);
}

TEST(NewInterp, OperandsBecomeArgvAsInputText) {
  InterpRef in = interpOf("{ }", {"a", "x=1", "10"});
  AwkArray& argv = *in->argvCell->arr;
  EXPECT_EQ(argv.len(), 4);
  EXPECT_EQ(argv[1.0].strVal.view(), "a");
  EXPECT_EQ(argv[2.0].strVal.view(), "x=1");
  EXPECT_EQ(argv[3.0].flags, flagStrValid | flagIsStr | flagFromFieldSrc);
  EXPECT_EQ(in->awkARGC, 4);
  EXPECT_EQ(in->argvSeq, (std::vector<std::string>{"a", "x=1", "10"}));
  EXPECT_EQ(argv.hashCount(), 0u);  // the subscripts are dense
}

TEST(NewInterp, EnvironIsFilledOnlyWhenNamedOrForced) {
  setenv("OMBRIX_TEST_ENV_PROBE", "v=1", 1);
  InterpRef quiet = interpOf("BEGIN { x = 1 }");
  EXPECT_EQ(quiet->environCell->arr->len(), 0);
  InterpRef named = interpOf("BEGIN { print ENVIRON[\"HOME\"] }");
  EXPECT_EQ((*named->environCell->arr)["OMBRIX_TEST_ENV_PROBE"].strVal.view(), "v=1");
  InterpRef forced = interpOf("BEGIN { }", {}, dlCommon2024, true);
  EXPECT_GT(forced->environCell->arr->len(), 0);
  unsetenv("OMBRIX_TEST_ENV_PROBE");
}

TEST(NewInterp, OperatorImplementationsAreRecognisedByExactName) {
  InterpRef with = interpOfItems({fnDef("__trait_dispatch_eq")});
  EXPECT_TRUE(with->hasOperatorImpls);
  InterpRef without = interpOfItems({fnDef("__trait_dispatch_xor"), fnDef("trait_dispatch_eq")});
  EXPECT_FALSE(without->hasOperatorImpls);
}

TEST(NewInterp, LaterFunctionDefinitionWins) {
  NodeRef first = fnDef("f"), second = fnDef("f");
  InterpRef in = interpOfItems({first, second});
  EXPECT_EQ(in->functions.find("f")->get(), second.get());
  EXPECT_EQ(in->functions.size(), 1u);
}

TEST(NewInterp, ExternsAreRecorded) {
  NodeRef ext = newExternDef("cfun", {}, ExternTypeSpec{}, xkDynlib, "libm.so", "cos", 1, 1);
  InterpRef in = interpOfItems({ext});
  EXPECT_TRUE(in->externNames.contains("cfun"));
  EXPECT_EQ(in->externDefs.find("cfun")->get(), ext.get());
}

TEST(NewInterp, StructsAndEnumsAtTopLevelAndInBranches) {
  NodeRef inIf = newIf(newNumber(1, "1", 1, 1), newBlock({newEnumDef("E", {"A", "B"}, 2, 1)}, 2, 1),
                       newStructDef("Q", {"z"}, 3, 1), 1, 1);
  NodeRef loop = newWhile(newNumber(1, "1", 1, 1),
                          newBlock({newStructDef("Hidden", {"h"}, 4, 1)}, 4, 1), 4, 1);
  NodeRef rule = newRule(nullptr, newBlock({inIf, loop}, 1, 1), 1, 1);
  NodeRef inFn = fnDef("f", {}, newBlock({newStructDef("InFn", {"w"}, 5, 1)}, 5, 1));
  InterpRef in = interpOfItems(
      {newStructDef("P", {"x", "y"}, 1, 1), rule, inFn, newStructDef("P", {"x", "y", "z"}, 6, 1)});
  ASSERT_NE(in->structDefs.find("P"), nullptr);
  EXPECT_EQ(*in->structDefs.find("P"), (StrList{"x", "y", "z"}));  // the later one
  EXPECT_NE(in->structDefs.find("Q"), nullptr);
  ASSERT_NE(in->enumDefs.find("E"), nullptr);
  EXPECT_EQ(*in->enumDefs.find("E"), (StrList{"A", "B"}));
  EXPECT_EQ(in->structDefs.find("Hidden"), nullptr);
  EXPECT_EQ(in->structDefs.find("InFn"), nullptr);
}

TEST(NewInterp, FilePrivateFunctionsBindPerFile) {
  NodeRef fa = fnDef("_f", "a.drk"), fb = fnDef("_f", "b.drk"), fmain = fnDef("_g");
  NodeRef callA = newCall("_f", {}, false, 1, 1, {}, 64, "a.drk");
  NodeRef callB = newCall("_f", {}, false, 1, 1, {}, 64, "b.drk");
  NodeRef callMain = newCall("_f", {}, false, 1, 1);
  NodeRef rule = newRule(
      nullptr, newBlock({newExprStmt(callA), newExprStmt(callB), newExprStmt(callMain)}, 1, 1), 1,
      1);
  NodeRef valueA = newVar("_f", 1, 1, "a.drk");
  rule->ruleAction()->blkStmts().push_back(newExprStmt(valueA));
  InterpRef in = interpOfItems({fa, fb, fmain, rule});
  // A call reaches the definition it is bound to, else the one `functions`
  // holds under its name (the analysis may have given one file's its own).
  auto reached = [&in](const Node* call) -> const Node* {
    if (const Node* t = call->callTarget().load()) return t;
    const NodeRef* f = in->functions.find(call->callName());
    return f ? f->get() : nullptr;
  };
  EXPECT_EQ(reached(callA.get()), fa.get());
  EXPECT_EQ(reached(callB.get()), fb.get());
  EXPECT_FALSE(callMain->callTarget().load());   // resolves through `functions`
  EXPECT_EQ(reached(callMain.get()), fb.get());  // the last definition
  // So does a value of the function.
  const NodeRef* value = in->functions.find(valueA->varName());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->get(), fa.get());
}

// A program analysed before its files were told apart still binds each
// file's calls when it is built.
TEST(NewInterp, FilePrivateFunctionsBindPerFileWithoutTheAnalysis) {
  NodeRef fa = fnDef("_f", "a.drk"), fb = fnDef("_f", "b.drk");
  NodeRef callA = newCall("_f", {}, false, 1, 1, {}, 64, "a.drk");
  NodeRef callB = newCall("_f", {}, false, 1, 1, {}, 64, "b.drk");
  NodeRef rule = newRule(nullptr, newBlock({newExprStmt(callA), newExprStmt(callB)}, 1, 1), 1, 1);
  AnalysisResult done;
  done.globals.put("unused", VarInfo{});
  InterpRef in = interpOfItems({fa, fb, rule}, done);
  EXPECT_EQ(fa->fnName(), "_f");
  EXPECT_EQ(callA->callTarget().load(), fa.get());
  EXPECT_EQ(callB->callTarget().load(), fb.get());
}

TEST(NewInterp, NativeSetsFromTheAnalysis) {
  AnalysisResult a;
  VarInfo scalar;
  scalar.kind = vkScalar;
  scalar.numericEligible = true;
  a.globals.put("x", scalar);
  a.globals.put("NR", scalar);
  VarInfo arr;
  arr.kind = vkArray;
  a.globals.put("arr", arr);
  VarInfo notNumeric = scalar;
  notNumeric.numericEligible = false;
  a.globals.put("s", notNumeric);
  a.nativeFloatBindings.insert(fnVarKey("", "FS"));
  a.nativeFloatBindings.insert(fnVarKey("f", "p"));
  a.scalarRepr.put(fnVarKey("", "x"), rvFloat64);  // the inference passes ran
  InterpRef in = interpOfItems({}, a);
  // A published float that passes the gate is taken in every dialect.
  EXPECT_TRUE(in->nativeFloatGlobals.contains("x"));
  EXPECT_FALSE(in->nativeFloatGlobals.contains("NR"));
  EXPECT_FALSE(in->nativeFloatGlobals.contains("arr"));
  EXPECT_FALSE(in->nativeFloatGlobals.contains("s"));
  EXPECT_FALSE(in->nativeFloatBindings.contains(fnVarKey("", "FS")));
  EXPECT_TRUE(in->nativeFloatBindings.contains(fnVarKey("f", "p")));
  EXPECT_TRUE(in->nativeIntGlobals.empty());  // nothing published as an integer
  EXPECT_TRUE(in->nativeIntArrays.empty());
}

// Global arrays whose elements the analyses prove integral become integer
// arrays in the dorrik dialects with inference on, directly or through an
// approved alias class; a use that observes text or structure, another
// dialect, inference off and a name=value operand each keep an AWK array.
TEST(NewInterp, IntegerArraysOfDorrikRuns) {
  const char* sieve =
      "BEGIN { for (i = 2; i <= 100; i++) p[i] = 1\n"
      "  for (i = 2; i <= 100; i++) if (p[i]) for (j = i + i; j <= 100; j += i) p[j] = 0 }";
  const char* passed =
      "function fill(arr, n,  i) { for (i = 0; i < n; i++) arr[i] = i + 1 }\n"
      "function reset(arr) { delete arr }\n"
      "BEGIN { fill(a, 10); reset(a); fill(a, 3); s = a[1] + 0 }";
  struct Case {
    const char* program;
    Dialect dialect;
    std::vector<std::string> operands;
    const char* array;
    bool integer;
  };
  const Case kCases[] = {
      {sieve, dlDorrik, {}, "p", true},
      {sieve, dlDorrikin, {}, "p", true},
      {sieve, dlCommon2024, {}, "p", false},
      {sieve, dlPosix2024, {}, "p", false},
      {sieve, dlDorrik, {"p=1"}, "p", false},
      {passed, dlDorrik, {}, "a", true},
      {"BEGIN { c[1]++; c[2] += 3; s = c[1] + c[2] }", dlDorrik, {}, "c", true},
      // Text observed, a fraction stored, a built-in given the array, for-in.
      {"BEGIN { c[1] = 2; print c[1] }", dlDorrik, {}, "c", false},
      {"BEGIN { c[1] = 2; c[2] = c[1] / 4; s = c[2] + 0 }", dlDorrik, {}, "c", false},
      {"BEGIN { c[1] = 2; n = length(c) }", dlDorrik, {}, "c", false},
      {"BEGIN { c[1] = 2; for (k in c) s += c[k] }", dlDorrik, {}, "c", false},
  };
  for (const Case& c : kCases) {
    InterpRef in = interpOf(c.program, c.operands, c.dialect);
    EXPECT_EQ(in->nativeIntArrays.contains(c.array), c.integer) << c.program;
  }
  setenv("DORRIK_INT_INFER", "0", 1);
  EXPECT_TRUE(interpOf(sieve, {}, dlDorrik)->nativeIntArrays.empty());
  EXPECT_TRUE(interpOf(passed, {}, dlDorrik)->nativeIntArrays.empty());
  unsetenv("DORRIK_INT_INFER");
}

// -v naming an integer array not made yet gives the variable back to the
// text, as for an AWK array; once made, the array refuses it.
TEST(NewInterp, SetGlobalByNameOnAnIntegerArray) {
  const char* src = "BEGIN { for (i = 0; i < 5; i++) p[i] = i + 1 }";
  InterpRef in = interpOf(src, {}, dlDorrik);
  ASSERT_TRUE(in->nativeIntArrays.contains("p"));
  setGlobalByName(*in, "p", "3");
  EXPECT_FALSE(in->nativeIntArrays.contains("p"));
  EXPECT_EQ(globalCell(*in, "p")->kind, ckScalar);
  InterpRef made = interpOf(src, {}, dlDorrik);
  ASSERT_EQ(globalCell(*made, "p")->kind, ckIntArray);
  try {
    setGlobalByName(*made, "p", "3");
    ADD_FAILURE() << "an integer array took a scalar";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "can't assign to p; it's an array");
  }
}

// Only declared integers type expressions: the run knows once whether all
// its native integers are inferred, and marks every inferred one.
TEST(NewInterp, InferredOnlyNativeIntegersAreKnownOnce) {
  const char* loop = "BEGIN { for (i = 0; i < 10; i++) ; print i }";
  InterpRef in = interpOf(loop, {}, dlDorrik);
  // Inferred only whenever the interpreter takes the inferred integer.
  EXPECT_EQ(in->inferredIntsOnly, in->nativeIntGlobals.contains("i"));
  for (const auto& name : in->nativeIntGlobals)
    EXPECT_TRUE(in->inferredNativeGlobals.contains(name));
  InterpRef declared = interpOf(std::string("c: int = 0\n") + loop, {}, dlDorrik);
  EXPECT_TRUE(declared->nativeIntGlobals.contains("c"));
  EXPECT_FALSE(declared->inferredNativeGlobals.contains("c"));
  EXPECT_FALSE(declared->inferredIntsOnly);
  // A name=value operand may give the global text: it stays boxed.
  EXPECT_FALSE(interpOf(loop, {"i=3"}, dlDorrik)->nativeIntGlobals.contains("i"));
  // posix and kelso take their bounded integers the same way.
  for (Dialect d : {dlCommon2024, dlPosix2024}) {
    InterpRef awk = interpOf(loop, {}, d);
    EXPECT_TRUE(awk->nativeIntGlobals.contains("i")) << int(d);
    EXPECT_TRUE(awk->inferredNativeGlobals.contains("i")) << int(d);
    EXPECT_TRUE(awk->inferredIntsOnly) << int(d);
    EXPECT_FALSE(interpOf(loop, {"i=3"}, d)->nativeIntGlobals.contains("i")) << int(d);
    // -v gives its text before the program runs: back to a boxed global.
    setGlobalByName(*awk, "i", "abc");
    EXPECT_FALSE(awk->nativeIntGlobals.contains("i")) << int(d);
  }
  // A product is no bounded integer.
  EXPECT_TRUE(interpOf("BEGIN { p = 1; p *= 2; print p }")->nativeIntGlobals.empty());
  setenv("DORRIK_INT_INFER", "0", 1);
  InterpRef off = interpOf(loop, {}, dlDorrik);
  unsetenv("DORRIK_INT_INFER");
  EXPECT_TRUE(off->inferredNativeGlobals.empty());
}

TEST(NewInterp, NoFloatGlobalsFromAnUnjudgedAnalysis) {
  AnalysisResult a;
  VarInfo scalar;
  scalar.kind = vkScalar;
  a.globals.put("s", scalar);  // numeric by default, but nothing judged it
  InterpRef in = interpOfItems({}, a);
  EXPECT_TRUE(in->nativeFloatGlobals.empty());
}

// A global that receives an integer past 2^53 by a copy stays boxed, which
// keeps its digits; one that only receives doubles is still a native float.
TEST(NewInterp, CopiesOfHugeIntegersStayBoxed) {
  InterpRef in = interpOf(
      "BEGIN { w = 9007199254740993; t = w; d = 0.25; e = d; e = e * 2; print w, t, d, e }", {},
      dlDorrik);
  EXPECT_FALSE(in->nativeFloatGlobals.contains("w"));
  EXPECT_FALSE(in->nativeFloatGlobals.contains("t"));
  EXPECT_FALSE(in->nativeIntGlobals.contains("t"));
  EXPECT_TRUE(in->nativeFloatGlobals.contains("d"));
  EXPECT_TRUE(in->nativeFloatGlobals.contains("e"));
}

TEST(NewInterp, MarksTailCallsInFunctionBodies) {
  InterpRef in = interpOf("function f(n) { return g(n) } function g(n) { return n }");
  Node* body = in->functions.find("f")->get()->fnBody().get();
  Node* ret = body->blkStmts()[0].get();
  ASSERT_EQ(ret->kind(), nkReturn);
  EXPECT_TRUE(ret->isTailCall || ret->retVal()->isTailCall);
}

TEST(NewInterp, ArrayParamsFromFunctionLocals) {
  AnalysisResult a;
  FuncInfo f;
  f.name = "f";
  f.params = {"arr", "n"};
  VarInfo arr;
  arr.kind = vkArray;
  VarInfo n;
  n.kind = vkScalar;
  f.locals.put("arr", arr);
  f.locals.put("n", n);
  a.functions.put("f", f);
  InterpRef in = interpOfItems({}, a);
  EXPECT_TRUE(in->arrayParams.contains(std::string("f") + '\x1f' + "arr"));
  EXPECT_FALSE(in->arrayParams.contains(std::string("f") + '\x1f' + "n"));
}

// Only a parameter whose every use is a scalar one (through the functions it
// is passed to as well) binds unset arguments as a fresh local.
TEST(NewInterp, ScalarParamsAreThoseUsedOnlyAsScalars) {
  struct Case {
    const char* program;
    const char* param;
    bool scalar;
  };
  const Case cases[] = {
      {"function f(p) { p += 5 } BEGIN { f(x) }", "p", true},
      {"function f(p, q) { return p q } BEGIN { f() }", "q", true},
      {"function g(q) { q = 1 } function f(p) { g(p) } BEGIN { f(x) }", "p", true},
      {"function f(p) { p[1] = 1 } BEGIN { f(x) }", "p", false},
      {"function g(q) { q[1] = 1 } function f(p) { g(p) } BEGIN { f(x) }", "p", false},
      {"function f(p) { split(\"a\", p) } BEGIN { f(x) }", "p", false},
      {"function f(p, q) { return 1 } BEGIN { f() }", "q", false},
      {"function f(p) { return length(p) } BEGIN { f() }", "p", false},
  };
  for (const Case& c : cases) {
    InterpRef in = interpOf(c.program);
    EXPECT_EQ(in->scalarParams.contains(std::string("f") + '\x1f' + c.param), c.scalar)
        << c.program;
  }
}

TEST(NewInterp, TraceSwitches) {
  struct Case {
    const char* ombrix;
    const char* dorrik;
    bool want;
  };
  const Case cases[] = {
      {"1", "0", true},         {"yes", "1", true},   {nullptr, nullptr, false},
      {"true", nullptr, false}, {nullptr, "1", true},
  };
  for (const Case& c : cases) {
    c.ombrix ? setenv("OMBRIX_TRACE", c.ombrix, 1) : unsetenv("OMBRIX_TRACE");
    c.dorrik ? setenv("DORRIK_TRACE", c.dorrik, 1) : unsetenv("DORRIK_TRACE");
    EXPECT_EQ(interpOfItems({})->traceEnabled, c.want)
        << (c.ombrix ? c.ombrix : "-") << " " << (c.dorrik ? c.dorrik : "-");
  }
  unsetenv("OMBRIX_TRACE");
  unsetenv("DORRIK_TRACE");
}

TEST(NewInterp, StrictRsFollowsTheDialect) {
  interpOfItems({}, AnalysisResult{}, dlPosix2024);
  EXPECT_TRUE(strictSingleCharRs());
  interpOfItems({}, AnalysisResult{}, dlCommon2024);
  EXPECT_FALSE(strictSingleCharRs());
}

TEST(NewInterp, RefusesANonProgramNode) {
  EXPECT_THROW(newInterp(newVar("x", 1, 1), {}, dlCommon2024, false, AnalysisResult{}, false),
               ValueError);
}

TEST(SetGlobalByName, SpecialsAndPlainGlobals) {
  InterpRef in = interpOfItems({});
  setGlobalByName(*in, "FS", ":");
  EXPECT_EQ(in->awkFS.view(), ":");
  setGlobalByName(*in, "NR", "5");
  EXPECT_EQ(in->awkNR, 5);
  setGlobalByName(*in, "CONVFMT", "%.2f");
  EXPECT_EQ(cmpConvfmt.view(), "%.2f");
  setGlobalByName(*in, "x", "10");
  Cell* x = in->globals.find("x")->get();
  AwkValue v = cellGetValue(*x);
  EXPECT_EQ(v.strVal.view(), "10");
  EXPECT_EQ(v.flags, flagStrValid | flagIsStr | flagFromFieldSrc);  // compares as a number later
}

TEST(SetGlobalByName, ArrayNameIsRefused) {
  InterpRef in = interpOfItems({});
  promoteToArray(*lookupCell(*in, "arr"));
  EXPECT_THROW(setGlobalByName(*in, "arr", "1"), ValueError);
}

TEST(InterpLifetime, LastReleaseDestroys) {
  InterpRef in = interpOfItems({});
  Interp* raw = in.get();
  raw->retain();
  in.reset();
  EXPECT_EQ(raw->refCount.load(), 1);
  destroyInterp(raw);
}

TEST(ContainsStr, ByteForByte) {
  std::vector<std::string> list{"a", std::string("b\0c", 3)};
  EXPECT_TRUE(containsStr(list, "a"));
  EXPECT_TRUE(containsStr(list, std::string_view("b\0c", 3)));
  EXPECT_FALSE(containsStr(list, "b"));
}

TEST(FieldOverrides, PutFindEraseAboveClear) {
  FieldOverrides fo;
  fo.put(3, newAwkValue("c"));
  fo.put(1, newAwkValue("a"));
  fo.put(3, newAwkValue("C"));
  EXPECT_EQ(fo.size(), 2);
  EXPECT_EQ(fo.find(3)->strVal.view(), "C");
  EXPECT_EQ(fo.find(2), nullptr);
  fo.eraseAbove(1);
  EXPECT_EQ(fo.size(), 1);
  EXPECT_EQ(fo.find(3), nullptr);
  fo.clear();
  EXPECT_TRUE(fo.empty());
  EXPECT_EQ(fo.find(1), nullptr);
}

TEST(FieldOverrides, FarFieldNumbersStaySparse) {
  FieldOverrides fo;
  fo.put(9000000, newAwkValue("far"));
  fo.put(70000, newAwkValue("mid"));
  fo.put(2, newAwkValue("near"));
  EXPECT_EQ(fo.size(), 3);
  EXPECT_EQ(fo.find(9000000)->strVal.view(), "far");
  EXPECT_EQ(fo.find(8999999), nullptr);
  fo.eraseAbove(70000);
  EXPECT_EQ(fo.size(), 2);
  EXPECT_EQ(fo.find(9000000), nullptr);
  EXPECT_EQ(fo.find(70000)->strVal.view(), "mid");
  fo.clear();
  EXPECT_TRUE(fo.empty());
}

TEST(InterpModule, FastPathSwitchesNeedANonEmptyValue) {
  setenv("OMBRIX_NO_DENSE_IDX_FASTPATH", "", 1);
  setenv("OMBRIX_NO_ARR_WRITE_FASTPATH", "1", 1);
  unsetenv("OMBRIX_NO_ARR_NUM_IDX_FASTPATH");
  initInterpModule();
  EXPECT_FALSE(gNoDenseIdxFastpath);
  EXPECT_TRUE(gNoArrWriteFastpath);
  EXPECT_FALSE(gNoArrNumIdxFastpath);
  unsetenv("OMBRIX_NO_DENSE_IDX_FASTPATH");
  unsetenv("OMBRIX_NO_ARR_WRITE_FASTPATH");
  initInterpModule();
  EXPECT_FALSE(gNoArrWriteFastpath);
}

}  // namespace
}  // namespace ombrix
