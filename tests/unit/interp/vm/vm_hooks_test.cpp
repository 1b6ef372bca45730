// Promotion through the hooks: a loop past the threshold runs as a chunk on
// the interpreter's cells, and its stores keep the tree walker's checks; a
// hot construct is offered to the tier-2 closures, installed here by test
// closures through the setters a JIT's set-up uses.
#include "interp/vm/vm_hooks.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "../interp_test_util.hpp"
#include "interp/eval/cells.hpp"
#include "interp/vm/vm_chunk.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

TEST(VmHooks, FrozenScalarStoreInsidePromotedLoopRaises) {
  InterpRef in = testing::interpOf("BEGIN { while (i < 100) { i++; if (i == 70) k = 1 } }");
  Cell* k = globalCell(*in, "k");
  cellSetValue(*k, newAwkValueNum(5));
  k->kind = ckScalar;
  k->frozen = true;
  installVmHooks(*in, false);
  try {
    runProgram(*in);
    ADD_FAILURE() << "the frozen k was assigned";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ombrix: cannot reassign frozen scalar 'k' (slot is immutable)");
  }
  EXPECT_EQ(cellGetNum(*globalCell(*in, "i")), 70);
  EXPECT_EQ(cellGetNum(*k), 5);
}

TEST(VmHooks, PromotedLoopLeavesTheSameCells) {
  InterpRef in =
      testing::interpOf("BEGIN { for (i = 0; i < 500; i++) { s += i * 0.5; t = t \"\" (i % 2) } }");
  installVmHooks(*in, false);
  runProgram(*in);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "s")), 62375);
  AwkValue t = cellGetValue(*globalCell(*in, "t"));
  EXPECT_EQ(toStr(t).view().size(), 500u);
}

// A test closure's environment: what it was offered and what it answers.
struct Probe : RtObject {
  int offers = 0;
  int eagerCalls = 0;
  bool take = false;         // the tier-2 answer: ran it / present
  bool plainNested = false;  // an absent answer gives the call up for depth
  double result = -1;        // a function's present result
  bool chunkHadCode = true;  // every offered chunk held instructions
  Probe() : RtObject(RtTag::rtOther, [](RtObject* o) { delete static_cast<Probe*>(o); }) {}
};

bool probeConstruct(RtObject* env, Interp&, VmChunk& chunk, Node*) {
  Probe& p = *static_cast<Probe*>(env);
  ++p.offers;
  p.chunkHadCode = p.chunkHadCode && !chunk.code.empty();
  return p.take;
}

bool probeEager(RtObject* env, Node*) {
  Probe& p = *static_cast<Probe*>(env);
  ++p.eagerCalls;
  return p.take;
}

void probeFunc(RtObject* env, Interp&, Node* fn, Tier2Value& out, Frame& frame) {
  Probe& p = *static_cast<Probe*>(env);
  ++p.offers;
  EXPECT_EQ(frame.fn, fn);
  if (p.take) {
    out.value = newAwkValueNum(p.result);
    out.present = true;
  }
  out.plainNested = !p.take && p.plainNested;
}

double globalNum(Interp& in, const char* name) { return cellGetNum(*globalCell(in, name)); }

// Runs src over `records` input lines with the hooks and a probe installed.
struct ProbeRun {
  Ref<Probe> probe{new Probe()};
  InterpRef in;

  ProbeRun(const char* src, bool take, int records = 0, Dialect d = dlCommon2024) {
    probe->take = take;
    std::string input;
    for (int i = 1; i <= records; ++i) input += std::to_string(i) + "\n";
    char tmpl[] = "/tmp/ombrix-vmhooks-testXXXXXX";
    int fd = ::mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, input.data(), input.size()), ssize_t(input.size()));
    ::close(fd);
    path = tmpl;
    in = testing::interpOf(src, {path}, d);
    testing::captureOutput(*in);
  }
  ~ProbeRun() { ::unlink(path.c_str()); }
  std::string run() {
    runProgram(*in);
    return testing::capturedOutput();
  }
  std::string path;
};

// Offered once compiled, on every later run; true skips the VM, false runs it.
// With eager actions the first run promotes, so every record is offered.
TEST(VmHooks, ActionChunksAreOfferedToTier2AfterPromotion) {
  struct Case {
    bool eager, take;
    const char* out;
    int offers;
  };
  for (const Case& c : {Case{false, true, "49\n", 51}, Case{false, false, "100\n", 51},
                        Case{true, true, "\n", 100}, Case{true, false, "100\n", 100}}) {
    ProbeRun r("{ n++ } END { print n }", c.take, 100);
    Ref<VmHookState> st = installVmHooks(*r.in, false);
    st->eagerActions = c.eager;
    setHookClosure(st->tier2Hook, probeConstruct, r.probe);
    EXPECT_EQ(r.run(), c.out) << c.eager << c.take;
    EXPECT_EQ(r.probe->offers, c.offers) << c.eager << c.take;
    EXPECT_TRUE(r.probe->chunkHadCode);
  }
}

// True: the loop has been run to its end; false: the tree walker runs it,
// and the compiled loop is offered again at each later offer.
TEST(VmHooks, LoopChunksAreOfferedToTier2AfterPromotion) {
  {
    ProbeRun r("BEGIN { while (i < 100) i++; print i }", true);
    setHookClosure(installVmHooks(*r.in, false)->tier2LoopHook, probeConstruct, r.probe);
    EXPECT_EQ(r.run(), "49\n");
    EXPECT_EQ(r.probe->offers, 1);
  }
  {
    ProbeRun r("BEGIN { while (i < 100) i++; print i }", false);
    setHookClosure(installVmHooks(*r.in, false)->tier2LoopHook, probeConstruct, r.probe);
    EXPECT_EQ(r.run(), "100\n");
    EXPECT_EQ(r.probe->offers, 52);  // i from 49 to 100, the last test included
  }
  {
    // A loop holding a return stays with the VM, which carries the return.
    ProbeRun r("function f() { while (1) if (++i == 100) return i } BEGIN { print f() }", true);
    setHookClosure(installVmHooks(*r.in, false)->tier2LoopHook, probeConstruct, r.probe);
    EXPECT_EQ(r.run(), "100\n");
    EXPECT_EQ(r.probe->offers, 0);
  }
}

// An eager answer promotes a loop at its first offer; a false one leaves
// the count of 50.
TEST(VmHooks, EagerLoopHookPromotesAtTheFirstOffer) {
  for (bool take : {true, false}) {
    ProbeRun r("BEGIN { while (i < 100) i++; print i }", take);
    Ref<VmHookState> st = installVmHooks(*r.in, false);
    st->eagerLoopHook = EagerLoopHook{probeEager, Ref<RtObject>(r.probe)};
    Ref<Probe> loopProbe(new Probe());
    setHookClosure(st->tier2LoopHook, probeConstruct, loopProbe);
    EXPECT_EQ(r.run(), "100\n");
    EXPECT_EQ(r.probe->eagerCalls, take ? 1 : 50) << take;
    EXPECT_EQ(loopProbe->offers, take ? 101 : 52) << take;
  }
}

// Once hot, every call goes first to the tier-2 closure; a present result
// is the call's, an absent one falls through to the VM or the tree walker.
TEST(VmHooks, HotFunctionsAreOfferedToTier2) {
  const char* src =
      "function f(x) { y = x * 2; return y } BEGIN { for (i = 0; i < 100; i++) s += f(i) }";
  for (const char* funcVm : {"", "1"}) {
    for (bool take : {true, false}) {
      ::setenv("OMBRIX_FUNC_VM", funcVm, 1);
      ProbeRun r(src, take);
      setFuncHookClosure(installVmHooks(*r.in, true)->tier2FuncHook, probeFunc, r.probe);
      r.run();
      ::unsetenv("OMBRIX_FUNC_VM");
      // 49 calls on the tree walker, 51 offered: 2 * (0 + ... + 48) = 2352.
      EXPECT_EQ(globalNum(*r.in, "s"), take ? 2352 - 51 : 9900) << take << funcVm;
      EXPECT_EQ(r.probe->offers, 51) << take << funcVm;
    }
  }
}

// A call the closure gives up for depth runs with the calls nested in it
// kept from the closure (they take the callers' own routes); the next call
// is offered again.
TEST(VmHooks, CallGivenUpForDepthKeepsItsNestedCallsFromTier2) {
  const char* src =
      "function f(n) { return n == 0 ? 0 : 1 + f(n - 1) }\n"
      "BEGIN { for (i = 0; i < 60; i++) s += f(0); t = f(50); u = f(0) }";
  for (bool plainNested : {false, true}) {
    ProbeRun r(src, false);
    r.probe->plainNested = plainNested;
    setFuncHookClosure(installVmHooks(*r.in, true)->tier2FuncHook, probeFunc, r.probe);
    r.run();
    EXPECT_EQ(globalNum(*r.in, "t"), 50) << plainNested;
    // Calls 50 to 60 of f(0), then f(50) (with its 50 nested calls when
    // they are offered too), then f(0).
    EXPECT_EQ(r.probe->offers, plainNested ? 13 : 63) << plainNested;
    EXPECT_TRUE(r.in->funcHookTakes(r.in->functions.find("f")->get())) << plainNested;
  }
}

// A hot function the hook will only ever run on the tree walker (no chunk:
// the compile was refused, as for a kelso parameter declared int, or not
// asked for; no tier-2 closure) is named to the callers, which then run it
// by their own routes; a compiled one stays with the hook. A closure
// stored later brings every function back through the hook.
TEST(VmHooks, FunctionsLeftToTheTreeWalkerAreNamedToCallers) {
  const char* src =
      "function f(n: int) { return n + 1 }\nfunction g(x) { y = x * 2; return y }\n"
      "BEGIN { for (i = 0; i < 100; i++) s += f(i) + g(i) }";
  for (const char* funcVm : {"1", ""}) {
    ::setenv("OMBRIX_FUNC_VM", funcVm, 1);
    InterpRef in = testing::interpOf(src);
    Node* f = in->functions.find("f")->get();
    Node* g = in->functions.find("g")->get();
    Ref<VmHookState> st = installVmHooks(*in, true);
    EXPECT_TRUE(in->funcHookTakes(f));
    runProgram(*in);
    ::unsetenv("OMBRIX_FUNC_VM");
    EXPECT_EQ(globalNum(*in, "s"), 5050 + 9900) << funcVm;
    EXPECT_FALSE(in->funcHookTakes(f)) << funcVm;
    EXPECT_EQ(in->funcHookTakes(g), *funcVm != 0) << funcVm;
    Ref<Probe> probe(new Probe());
    setFuncHookClosure(st->tier2FuncHook, probeFunc, probe);
    EXPECT_TRUE(in->funcHookTakes(f));
    EXPECT_TRUE(in->funcHookTakes(g));
  }
}

// Functions returning integer-typed arithmetic give every caller what the
// tree walker alone gives it, whether the hook runs them as chunks
// (OMBRIX_FUNC_VM=1) or on the tree walker: exact integers as values, the
// floating-point result read as a number (past 2^53, -0), the overflow
// error as a value.
TEST(VmHooks, IntegerTypedReturnsMatchTheTreeWalkerInEveryContext) {
  const char* const progs[] = {
      "function a(n: int) { if (n < 0) return 0; return n + 1 }\n"
      "BEGIN { for (i = 0; i < 80; i++) { x = a(9007199254740993); y = a(9007199254740993) + 0;"
      " z = a(i) \"\" } print x, y, z }",
      "function k(n: int, m: int) { if (n > 100) return 0; return n % m }\n"
      "BEGIN { for (i = 0; i < 80; i++) { x = 1 / k(-8, 4); v = k(-8, 4); y = k(i, 0); w = k(-i, "
      "3) }"
      " print x, 1 / v, y, w }",
      "function f(n: int) { if (n < 0) return 0; return n * n }\n"
      "BEGIN { for (i = 0; i < 80; i++) x = f(i) + 0.5; print x; print f(3037000500) + 1;"
      " print f(3037000500) }",
  };
  for (const char* src : progs) {
    const std::string want = testing::runReportingErrors(src);
    for (const char* funcVm : {"", "1"}) {
      ::setenv("OMBRIX_FUNC_VM", funcVm, 1);
      InterpRef in = testing::interpOf(src, {}, dlDorrik);
      testing::captureOutput(*in);
      installVmHooks(*in, true);
      std::string got;
      try {
        runProgram(*in);
        got = testing::capturedOutput();
      } catch (const std::exception& e) {
        got = testing::capturedOutput() + "error: " + e.what() + "\n";
      }
      ::unsetenv("OMBRIX_FUNC_VM");
      EXPECT_EQ(got, want) << src << " FUNC_VM=" << funcVm;
    }
  }
}

// The native-int route counts nothing until a tier-2 closure exists; then
// both hooks count in the same entries, so the 50th call of the two
// together makes the function hot for both, and a present result is the
// call's (its number for the native-int route).
TEST(VmHooks, NativeIntRouteSharesTheFunctionCounts) {
  for (bool take : {true, false}) {
    InterpRef in = testing::interpOf("function f(x) { y = x + 1; return y } BEGIN { }");
    Node* fn = in->functions.find("f")->get();
    Ref<VmHookState> st = installVmHooks(*in, true);
    installNativeIntRoute(*in, *st);
    ASSERT_TRUE(in->funcIntNativeHook.installed());
    Ref<Probe> probe(new Probe());
    probe->take = take;
    probe->result = 41.75;
    auto intCall = [&](double& x) {
      int64_t row = testing::enterCall(*in, fn);
      in->frames.pop_back();
      Frame frame{fn, false, false, row};
      bool ran = in->funcIntNativeHook(*in, fn, x, frame);
      releasePoolRow(*in);
      return ran;
    };
    auto boxedCall = [&]() {
      int64_t row = testing::enterCall(*in, fn);
      in->frames.pop_back();
      Frame frame{fn, false, false, row};
      AwkValue out;
      in->funcHook(*in, fn, out, frame);
      releasePoolRow(*in);
      return toNum(out);
    };
    double x = 0;
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(intCall(x));  // no closure: nothing counted
    setFuncHookClosure(st->tier2FuncHook, probeFunc, probe);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(boxedCall(), 1);
    for (int i = 0; i < 19; ++i) EXPECT_FALSE(intCall(x));
    EXPECT_EQ(probe->offers, 0);
    // The 50th call, on the native-int route, says so once.
    ::setenv("OMBRIX_JIT_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(intCall(x), take);
    EXPECT_EQ(boxedCall(), take ? 41.75 : 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[JIT DEBUG] function hot (native-int route): f\n");
    ::unsetenv("OMBRIX_JIT_DEBUG");
    // The boxed call after it was offered at once: hot for both hooks.
    EXPECT_EQ(probe->offers, 2);
    if (take) {
      EXPECT_EQ(x, 41.75);
    }
    EXPECT_EQ(intCall(x), take);
    EXPECT_EQ(probe->offers, 3);
  }
}

// A closure stored once an action or a function runs on its short path is
// offered from the next run on.
TEST(VmHooks, ClosuresStoredAfterPromotionAreOfferedFromTheNextRun) {
  InterpRef in = testing::interpOf("function f(x) { y = x + 1; return y } { n++ }");
  Node* action = testing::firstOfKind(*in, nkRule)->ruleAction().get();
  Node* fn = in->functions.find("f")->get();
  Ref<VmHookState> st = installVmHooks(*in, true);
  AwkValue out;
  auto call = [&]() {
    int64_t row = testing::enterCall(*in, fn);
    in->frames.pop_back();
    Frame frame{fn, false, false, row};
    in->funcHook(*in, fn, out, frame);
    releasePoolRow(*in);
  };
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(in->actionHook(*in, action), ckNone);
    call();
  }
  EXPECT_EQ(globalNum(*in, "n"), 60);
  Ref<Probe> actions(new Probe()), calls(new Probe());
  actions->take = calls->take = true;
  calls->result = 3;
  setHookClosure(st->tier2Hook, probeConstruct, actions);
  setFuncHookClosure(st->tier2FuncHook, probeFunc, calls);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(in->actionHook(*in, action), ckNone);
    call();
    EXPECT_EQ(toNum(out), 3);
  }
  EXPECT_EQ(globalNum(*in, "n"), 60);
  EXPECT_EQ(actions->offers, 10);
  EXPECT_EQ(calls->offers, 10);
  // Cleared again: the VM and the tree walker take the runs back.
  setHookClosure(st->tier2Hook, nullptr, nullptr);
  setFuncHookClosure(st->tier2FuncHook, nullptr, nullptr);
  for (int i = 0; i < 5; ++i) {
    in->actionHook(*in, action);
    call();
    EXPECT_EQ(toNum(out), 1);
  }
  EXPECT_EQ(globalNum(*in, "n"), 65);
  EXPECT_EQ(actions->offers, 10);
}

}  // namespace
}  // namespace ombrix
