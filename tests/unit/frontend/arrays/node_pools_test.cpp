// The node-pool analysis over parsed programs: the debug lines that explain
// each verdict (builders, families, instances, the never-absent proof) and
// the proven parameters and subscripts.
#include "frontend/arrays/node_pools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/system/platform.hpp"

namespace ombrix {

// Hand-written declaration; it has to stay in step with the definition in the enclosing namespace.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// A binary-tree builder over parallel arrays, a walker that tests each child before it
// follows it, and one that does not.
const std::string kBuild =
    "function build(L, R, d,   k) { k = ++n; if (d == 0) { L[k] = 0; R[k] = 0 } else "
    "{ L[k] = build(L, R, d - 1); R[k] = build(L, R, d - 1) } return k }\n";
// The extra parameter c serves as a local. Each child is read once as a test and once as the
// argument, so a 0 stored at a leaf is not passed on as a key.
const std::string kGuarded =
    "function count(L, R, t,   c) { c = 1; if (L[t]) c += count(L, R, L[t]); "
    "if (R[t]) c += count(L, R, R[t]); return c }\n";
// The test on t comes only after the call has been made, so the recursive calls hand over L[t] and
// R[t] even when they are 0.
const std::string kUnguarded =
    "function count(L, R, t) { if (t == 0) return 0; "
    "return 1 + count(L, R, L[t]) + count(L, R, R[t]) }\n";
// With d = 3 the builder allocates 15 nodes: 1 + 2 + 4 inner ones and 8 leaves. The key is taken
// from ++n before the children are built, so root is 1.
const std::string kMain = "BEGIN { root = build(A, B, 3); print count(A, B, root) }\n";

struct PoolRun {
  std::string debug;   // the debug lines without their "[nodepool] " prefix
  std::string proven;  // "fn.param" of each proven parameter, space-separated
  // Number of subscripts recorded in provenReads.
  size_t reads = 0;
  NodeRef program;
};

// Runs the whole front end and then the pool analysis a second time by itself, with its debug
// output switched on and captured. The text and the proven set come from this second run; the
// closing checks compare it with what the first run left in the record.
PoolRun runPools(const std::string& src, Dialect dialect = dlDorrik) {
  NodeRef p = parseSourceRaising(src, dialect, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dialect, "", "", prepared);
  AnalysisResult res;
  analyze(prepared.program.get(), dialect, res);
  PoolRun run;
  run.program = prepared.program;
  NodePoolResult out;
  // The setting takes effect through nodepoolInit, so each change of the environment in these
  // tests is followed by that call. The capture starts only afterwards, which keeps output from
  // the earlier analyze call out of the text.
  setenv("OMBRIX_NODEPOOL_DEBUG", "1", 1);
  nodepoolInit();
  testing::internal::CaptureStderr();
  analyzeNodePools(prepared.program.get(), res, out);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("OMBRIX_NODEPOOL_DEBUG");
  // A second init after the variable is removed keeps the debug switch from staying on for the
  // tests that follow.
  nodepoolInit();
  const std::string prefix = "[nodepool] ";
  // Splits the captured text at line ends. If the last line has no newline, find returns npos,
  // substr stops at the end of the text and the loop ends; that line still gets a newline in
  // run.debug.
  for (size_t at = 0; at < err.size();) {
    size_t nl = err.find('\n', at);
    std::string line = err.substr(at, nl - at);
    if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    run.debug += line + "\n";
    at = nl == std::string::npos ? err.size() : nl + 1;
  }
  for (const std::string& k : out.proven) {
    // A proven entry is function name, separator, parameter name. Skipping sep + 1 relies on the
    // separator being one character long, and the result reads like "count.t".
    size_t sep = k.find(kVarKeySep);
    if (!run.proven.empty()) run.proven += " ";
    run.proven += k.substr(0, sep) + "." + k.substr(sep + 1);
  }
  run.reads = out.provenReads.size();
  // The driver's own run stores the same verdict in the record.
  EXPECT_EQ(res.poolProven, out.proven) << src;
  EXPECT_EQ(res.poolProvenReads, out.provenReads) << src;
  return run;
}

class NodePools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

// Holds a program with the exact debug text, line order included, and the exact list of proven
// parameters expected for it.
struct Case {
  std::string src;
  std::string debug;
  std::string proven;
};

// The source is attached to both checks so that a failing row can be told apart. The record
// comparisons inside runPools also run for each row.
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    PoolRun r = runPools(c.src);
    EXPECT_EQ(r.debug, c.debug) << c.src;
    EXPECT_EQ(r.proven, c.proven) << c.src;
  }
}

// The two programs differ only in the walker. At a leaf the unguarded one passes on 0, and 0 is
// not a key of the arrays because the keys from ++n start at 1. The family is found in both cases;
// what changes is the verdict on t.
TEST_F(NodePools, GuardedWalkerIsProvenAndUnguardedIsNot) {
  PoolRun g = runPools(kBuild + kGuarded + kMain);
  EXPECT_EQ(g.debug, "families found: 1\ncount.t: PROVEN never-absent - unboxing permitted\n");
  EXPECT_EQ(g.proven, "count.t");
  // t inside the two guarded calls' subscripts and arguments.
  EXPECT_GT(g.reads, 0u);
  PoolRun u = runPools(kBuild + kUnguarded + kMain);
  EXPECT_EQ(u.debug, "families found: 1\ncount.t: element-flow argument not proven present\n");
  EXPECT_EQ(u.proven, "");
  // The key parameter dropped out of the candidates, so no subscript holds
  // a live key in the final pass.
  EXPECT_EQ(u.reads, 0u);
}

// Conditions on the stores that make a function a builder. The subscript must be one plain
// variable, the same for all its arrays, and the store a simple assignment. That key must be a
// local, assigned exactly once, from a value that cannot carry input text, which rules out a field
// and a for-in key. The row with k += 1 passes because it is still a single assignment.
TEST_F(NodePools, WriteShapeAndKeyLocal) {
  const std::string use = "BEGIN { f(a) }";
  // Printed when stores exist but do not have the required shape. A function without such stores,
  // as in the first row, gets no line of its own.
  const std::string notBuilder = "f: not a builder (write shape / no single key local)\n";
  expectCases({
      {"function f(t, x) { return x } " + use, "families found: 0\n", ""},
      {"function f(t, i, j) { t[i, j] = 0; return i } " + use, notBuilder + "families found: 0\n",
       ""},
      {"function f(t, k) { t[k + 1] = 0; return k } " + use, notBuilder + "families found: 0\n",
       ""},
      {"function f(t, k) { t[k] += 1; return k } " + use, notBuilder + "families found: 0\n", ""},
      {"function f(t, k) { t[k]++; return k } " + use, notBuilder + "families found: 0\n", ""},
      {"function f(t, k) { getline t[k]; return k } " + use, notBuilder + "families found: 0\n",
       ""},
      {"function f(t, u, i, j) { t[i] = 0; u[j] = 0; return i } BEGIN { f(a, b) }",
       notBuilder + "families found: 0\n", ""},
      {"function f(t) { k = ++n; t[k] = 0; return k } " + use,
       "f: key `k` is not a local of the builder\nfamilies found: 0\n", ""},
      {"function f(t,  k) { k = ++n; t[k] = 0; k = 0; return k } " + use,
       "f: key `k` is not assigned exactly once\nfamilies found: 0\n", ""},
      {"function f(t,  k) { k = $1; t[k] = 0; return k } " + use,
       "f: key `k` may carry original text\nfamilies found: 0\n", ""},
      {"function f(t,  k) { k += 1; t[k] = 0; return k } " + use,
       "families found: 1\nf: no candidate scalar parameters\n", ""},
      {"function f(t,  k) { for (k in a) ; t[k] = 0; return k } " + use,
       "f: key `k` may carry original text\nfamilies found: 0\n", ""},
      {"function f(  k) { k = ++n; t[k] = 0; return k } BEGIN { f(); t = 1 }",
       "f: t is not an array\nfamilies found: 0\n", ""},
      // Rule code writes the class member: the writer's name is empty.
      {"function f(t,  k) { k = ++n; t[k] = 0; return k } BEGIN { f(a); a[1] = 2 }",
       "a: class member written outside the builder, by \nfamilies found: 0\n", ""},
  });
}

// Here the family arrays are globals, so other code can reach them by name without a call
// argument. Filling L or R through split or sub counts as a write like a plain assignment. An
// element delete stops the family from being found, while a whole-array delete leaves the family
// in place and fails the later instance check.
TEST_F(NodePools, GlobalFamilyWritersAndDeletes) {
  // Has no array parameters, and the single key k is stored into both L and R as one group.
  const std::string g = "function mk(  k) { k = ++n; L[k] = 0; R[k] = 0; return k } ";
  expectCases({
      {g + "BEGIN { mk(); L[1] = 5 }", "mk: L is also written by \nfamilies found: 0\n", ""},
      {g + "function w() { split(\"a b\", R) } BEGIN { mk(); w() }",
       "mk: R is also written by w\nfamilies found: 0\n", ""},
      {g + "function w() { sub(/x/, \"y\", L[1]) } BEGIN { mk(); w() }",
       "mk: L is also written by w\nfamilies found: 0\n", ""},
      {g + "BEGIN { mk(); delete L[1] }", "mk: L has an element-delete\nfamilies found: 0\n", ""},
      {g + "BEGIN { mk(); delete L }",
       "families found: 1\nmk: instance (partner) consistency failed\n", ""},
  });
}

// On each path to a return, the builder has to store once into each family array at k, and the
// values must be all 0 or all keys from a recursive call on the same arrays. This is what lets a
// test of one member speak for the others. An if whose two arms each write a full group is
// accepted; half a group in one arm, a group inside a loop or a return ahead of the group is not.
TEST_F(NodePools, BuilderWalk) {
  const std::string use = "BEGIN { mk(A, B) }";
  // A refused walk prints two lines, the specific reason and then the general one, before the
  // family count of 0. The reason passed in starts with its own colon.
  auto walkRefused = [](const std::string& why) {
    return "mk" + why + "\nmk: builder totality/uniformity walk refused\nfamilies found: 0\n";
  };
  expectCases({
      {"function mk(L, R, l, r,  k) { k = ++n; L[k] = l; R[k] = r; return k } " + use,
       walkRefused(": stored value is not 0 nor a same-instance builder call"), ""},
      {"function mk(L, R,  k) { k = ++n; L[k] = 0; L[k] = 0; R[k] = 0; return k } " + use,
       walkRefused(": L rewritten inside one group"), ""},
      {"function mk(L, R, d,  k) { k = ++n; L[k] = 0; R[k] = mk(L, R, d); return k } " + use,
       walkRefused(": write group mixes 0 and allocated keys"), ""},
      {"function mk(L, R, d,  k) { k = ++n; if (d) { L[k] = 0; R[k] = 0 } else { L[k] = 0; "
       "R[k] = 0 } return k } " +
           use,
       "families found: 1\n", ""},
      {"function mk(L, R, d,  k) { k = ++n; if (d) { L[k] = 0; R[k] = 0 } return k } " + use,
       walkRefused(": one-armed if leaves the write group unbalanced"), ""},
      {"function mk(L, R, d,  k) { k = ++n; if (d) { L[k] = 0 } else { L[k] = 0; R[k] = 0 } "
       "return k } " +
           use,
       walkRefused(": a write group spans an if/else merge"), ""},
      {"function mk(L, R, d,  k) { k = ++n; if (d) return k; L[k] = 0; R[k] = 0; return k } " + use,
       walkRefused(": return not dominated by one complete write group"), ""},
      {"function mk(L, R, d,  k) { k = ++n; while (d) { L[k] = 0 } R[k] = 0; return k } " + use,
       walkRefused(": family write under a loop"), ""},
      {"function mk(L, R, d,  k) { k = ++n; L[k] = 0; R[k] = 0; while (d) return k } " + use,
       "mk: builder can fall off its end\nfamilies found: 0\n", ""},
      {"function mk(L, R, d,  k) { k = ++n; L[k] = 0; R[k] = 0; print (L[k] = 0); return k } " +
           use,
       walkRefused(": family write in an unmodelled position (nkPrint)"), ""},
      {"function mk(L, R, d,  k) { k = ++n; L[k] = 0; R[k] = 0; return d } " + use,
       walkRefused(": a return does not return the bare key local"), ""},
  });
}

// An instance is the set of arrays passed together for the family's positions, and each array must
// keep the same partners throughout. A1 with B1 and A2 with B2 are two consistent instances; A1
// with B1 and then with B2 is a conflict. Passing A to a parameter of f without B breaks the
// pairing too. Passing A for both positions is refused earlier, while the family is being searched
// for.
TEST_F(NodePools, DiscoveryAndInstances) {
  // Its only parameter besides the arrays is the key local, hence the "no candidate scalar
  // parameters" line when the instances are consistent.
  const std::string mk = "function mk(L, R,  k) { k = ++n; L[k] = 0; R[k] = 0; return k } ";
  expectCases({
      // Two builders sharing an array: each finds the other's parameter.
      {mk + "function mk2(P, Q,  k) { k = ++n; P[k] = 0; Q[k] = 0; return k } "
            "BEGIN { mk(A, B); mk2(A, C) }",
       "P: class member written outside the builder, by mk2\n"
       "L: class member written outside the builder, by mk\nfamilies found: 0\n",
       ""},
      {mk + "BEGIN { mk(A, A) }",
       "mk: two family positions share one alias class\nfamilies found: 0\n", ""},
      {mk + "BEGIN { mk(A1, B1); mk(A2, B2) }",
       "families found: 1\nmk: no candidate scalar parameters\n", ""},
      {mk + "BEGIN { mk(A1, B1); mk(A1, B2) }",
       "families found: 1\nmk: instance (partner) consistency failed\n", ""},
      {mk + "function f(L, x) { return x } BEGIN { mk(A, B); f(A, 1) }",
       "families found: 1\nmk: instance (partner) consistency failed\n", ""},
  });
}

// In these rows the family is found and the refusal comes later. With three member arrays, a
// function that receives only A and B holds an incomplete instance. In the conditional row the
// test is on r, which says nothing about whether A[r] or B[r] is 0, so the argument stays
// unproven.
TEST_F(NodePools, VerdictRefusals) {
  expectCases({
      {"function mk(L, R,  k) { delete L; k = ++n; L[k] = 0; R[k] = 0; return k } "
       "BEGIN { mk(A, B) }",
       "families found: 1\nmk: the builder itself deletes family arrays\n", ""},
      {"function mk(L, R, M,  k) { k = ++n; L[k] = 0; R[k] = 0; M[k] = 0; return k } "
       "function f(L, R, x) { return x } BEGIN { mk(A, B, C); f(A, B, 1) }",
       "families found: 1\nmk: instance (partner) consistency failed\n", ""},
      {kBuild + "function count(L, R, t) { return t } BEGIN { r = build(A, B, 1); "
                "print count(A, B, r > 0 ? A[r] : B[r]) }",
       "families found: 1\ncount.t: element-flow argument not proven present\n", ""},
      // Plain live variables only: nothing to say.
      {kBuild + "function count(L, R, t) { return t } BEGIN { r = build(A, B, 1); "
                "print count(A, B, r) }",
       "families found: 1\n", ""},
  });
}

// The three rows stop at different depths. A construct outside the model ends the analysis with
// one message, a program whose function is not called prints nothing, and one with a call gets as
// far as counting families.
TEST_F(NodePools, DriverBailsOut) {
  expectCases({
      {"BEGIN { f = lambda(x) { return x } }",
       "program contains a construct this module does not model - analysing nothing\n", ""},
      {"function f(x) { return x } BEGIN { print 1 }", "", ""},
      {"function f(x) { return x } BEGIN { print f(1) }", "families found: 0\n", ""},
  });
}

// Checks what the off switch does to a program that is otherwise proven. The tree is analyzed
// before the switch is set, so only the direct calls in the loop run under it.
TEST_F(NodePools, OffSwitch) {
  NodeRef p = parseSourceRaising(kBuild + kGuarded + kMain, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  AnalysisResult res;
  analyze(prepared.program.get(), dlDorrik, res);
  for (const char* off : {"1", ""}) {
    setenv("OMBRIX_NODEPOOL_OFF", off, 1);
    setenv("OMBRIX_NODEPOOL_DEBUG", "1", 1);
    // Needed on each pass so that the new pair of settings is picked up.
    nodepoolInit();
    // A fresh result for each pass, because the checks below look at its size and leftovers from
    // the pass before would blur them.
    NodePoolResult out;
    testing::internal::CaptureStderr();
    analyzeNodePools(prepared.program.get(), res, out);
    std::string err = testing::internal::GetCapturedStderr();
    // A value with at least one character must disable the analysis, and the debug line must be
    // the only output. Otherwise the one parameter count.t must be proven as usual.
    if (*off) {
      EXPECT_EQ(err, "[nodepool] disabled by OMBRIX_NODEPOOL_OFF\n");
      EXPECT_TRUE(out.proven.empty());
    } else {
      EXPECT_EQ(out.proven.size(), 1u);
    }
  }
  // Both variables are removed and the state is read again, or later tests would inherit the
  // switch and the debug output.
  unsetenv("OMBRIX_NODEPOOL_OFF");
  unsetenv("OMBRIX_NODEPOOL_DEBUG");
  nodepoolInit();
}

// What the analysis was first described to do, and would prove wrongly.
TEST_F(NodePools, StoresThatAreNotAssignments) {
  // The body is left open on purpose: each row adds the statement under test and the return, after
  // a complete write group.
  const std::string mk = "function mk(L, R,  k) { k = ++n; L[k] = 0; R[k] = 0; ";
  // Assignment here covers any statement that stores into a variable, not just the = operator. In
  // the gsub row a key 1 would become "01", a different subscript with no element behind it, so t
  // can no longer be trusted as a key from the walker's own entry on.
  expectCases({
      // getline and sub/gsub into the key local assign it a second time.
      {mk + "getline k; return k } BEGIN { mk(A, B) }",
       "mk: key `k` is not assigned exactly once\nfamilies found: 0\n", ""},
      {mk + "sub(/1/, \"x\", k); return k } BEGIN { mk(A, B) }",
       "mk: key `k` is not assigned exactly once\nfamilies found: 0\n", ""},
      // A built-in may not fill the family behind the builder's own stores.
      {mk + "split(\"a b\", L); return k } BEGIN { mk(A, B) }",
       "mk: not a builder (write shape / no single key local)\nfamilies found: 0\n", ""},
      // A walker that rewrites its key parameter is no candidate.
      {kBuild +
           "function count(L, R, t,   c) { c = 1; gsub(/1/, \"01\", t); if (L[t]) c += count(L, "
           "R, L[t]); return c }\n" +
           kMain,
       "families found: 1\ncount.t: element-flow argument not proven present\n", ""},
      {kBuild +
           "function count(L, R, t,   c) { c = 1; getline t < \"/dev/null\"; if (L[t]) c += "
           "count(L, R, L[t]); return c }\n" +
           kMain,
       "families found: 1\ncount.t: element-flow argument not proven present\n", ""},
  });
}

// The builder and walker used here are proven when they stand alone. One construct outside the
// model is enough to give up the whole program, and as its message is the only line, the search
// for families is not even reported.
TEST_F(NodePools, CallsTheProofCannotSee) {
  // A closure invocation or a hatched call passes keys past every call site.
  expectCases({
      {kBuild + kGuarded +
           "BEGIN { root = build(A, B, 3); print count(A, B, root); g = count; "
           "print g.(1) }",
       "program contains a construct this module does not model - analysing nothing\n", ""},
      {kBuild + kGuarded +
           "function w() { return 1 } BEGIN { root = build(A, B, 3); "
           "h = hatch thread w(); print count(A, B, root) }",
       "program contains a construct this module does not model - analysing nothing\n", ""},
      // A signal rule runs at safe points inside other rules.
      {kBuild + kGuarded + ":SIGUSR1: { root = 99 } " + kMain,
       "program contains a construct this module does not model - analysing nothing\n", ""},
      // A select's recv guard stores the message into its bound name.
      {kBuild + kGuarded +
           "BEGIN { root = build(A, B, 3); select { recv(ch) as root: { } }; "
           "print count(A, B, root) }",
       "program contains a construct this module does not model - analysing nothing\n", ""},
  });
}

// A variable is live while it is known to hold a key the builder returned. Here build(A, B, 2)
// makes 7 nodes and returns 1, so after r becomes 99, or 101 through bump, walk would start at a
// key without an element. A store ends the live state wherever it happens: in a nested expression,
// in a called function, in a loop body or through an inout parameter. The last row has no such
// store and shows that the refusals come from the stores alone.
TEST_F(NodePools, LiveKeysEndAtEveryStore) {
  // Follows left children down to a leaf. For depth 2 the keys are 1, 2 and 3, and L[3] is 0, so
  // it returns 3.
  const std::string walk =
      "function walk(L, R, t) { if (L[t]) return walk(L, R, L[t]); return t }\n";
  expectCases({
      // The key is rewritten before the call: no live key reaches walk.
      {kBuild + walk + "BEGIN { r = build(A, B, 2); sub(/1/, \"99\", r); print walk(A, B, r) }",
       "families found: 1\nwalk.t: element-flow argument not proven present\n", ""},
      {kBuild + walk + "BEGIN { r = build(A, B, 2); x = (r = 99) + 1; print walk(A, B, r) }",
       "families found: 1\nwalk.t: element-flow argument not proven present\n", ""},
      // A called function may assign the global key.
      {kBuild + walk +
           "function clobber() { r = 99 } "
           "BEGIN { r = build(A, B, 2); clobber(); print walk(A, B, r) }",
       "families found: 1\nwalk.t: element-flow argument not proven present\n", ""},
      {kBuild + walk +
           "function clobber() { r = 99 } "
           "BEGIN { r = build(A, B, 2); while (i++ < 1) clobber(); print walk(A, B, r) }",
       "families found: 1\nwalk.t: element-flow argument not proven present\n", ""},
      // A by-reference argument may be stored into by the callee.
      {kBuild + walk +
           "function bump(inout x) { x = x + 100 } "
           "BEGIN { r = build(A, B, 2); bump(r); print walk(A, B, r) }",
       "families found: 1\nwalk.t: element-flow argument not proven present\n", ""},
      {kBuild +
           "function bump(inout x) { x = x + 100 } "
           "function walk(L, R, t) { if (L[t]) { bump(t); return walk(L, R, L[t]) } return t } "
           "BEGIN { r = build(A, B, 2); print walk(A, B, r) }",
       "families found: 1\nwalk.t: element-flow argument not proven present\n", ""},
      {kBuild + walk + "BEGIN { r = build(A, B, 2); print walk(A, B, r) }",
       "families found: 1\nwalk.t: PROVEN never-absent - unboxing permitted\n", "walk.t"},
  });
}

// The proof recognizes certain shapes of test, not whatever would be true at run time. A truth
// test or a comparison with 0 works in either operand order. A zero test that returns also works,
// since the code after it is reached only with a nonzero child. With "if (L[t]) x = 1" both paths
// go on to the call, so at a leaf walk would receive 0. The forms with > 0, && and ?: are refused
// by the analysis as it stands.
TEST_F(NodePools, GuardForms) {
  // The walker follows L[t] under each form of test; the tests of one member
  // cover reads of every member of the instance (groups are uniform).
  auto walker = [](const std::string& body) {
    // Each row differs only in the body of walk; builder, arrays and the starting call stay fixed,
    // so the guard alone decides the verdict.
    return kBuild + "function walk(L, R, t) { " + body + " }\n" +
           "BEGIN { r = build(A, B, 2); print walk(A, B, r) }";
  };
  // The candidate survives as a family member in both texts; only the last line tells whether t
  // was proven.
  const std::string proven =
      "families found: 1\nwalk.t: PROVEN never-absent - unboxing permitted\n";
  const std::string notProven =
      "families found: 1\nwalk.t: element-flow argument not proven present\n";
  expectCases({
      {walker("if (L[t]) return walk(L, R, L[t]); return t"), proven, "walk.t"},
      {walker("if (L[t] != 0) return walk(L, R, L[t]); return t"), proven, "walk.t"},
      {walker("if (0 != L[t]) return walk(L, R, L[t]); return t"), proven, "walk.t"},
      {walker("if (L[t] == 0) return t; return walk(L, R, L[t])"), proven, "walk.t"},
      {walker("if (!L[t]) return t; return walk(L, R, L[t])"), proven, "walk.t"},
      {walker("if (R[t]) return walk(L, R, L[t]); return t"), proven, "walk.t"},
      {walker("if (L[t] > 0) return walk(L, R, L[t]); return t"), notProven, ""},
      {walker("if (L[t]) x = 1; return walk(L, R, L[t])"), notProven, ""},
      {walker("if ((t in L) && L[t]) return walk(L, R, L[t]); return t"), notProven, ""},
      {walker("return L[t] ? walk(L, R, L[t]) : t"), notProven, ""},
  });
}

// After a whole-array delete root still holds 1, but A has no element 1 any more, so the key is no
// longer present. The effect must also be seen across calls, both when the array comes in as a
// parameter and when the function names the global.
TEST_F(NodePools, DeletesAndSecondFamilies) {
  // Leaves the rule open after the build, so that each row can put its delete between the build
  // and the walk.
  const std::string use = "BEGIN { root = build(A, B, 3); ";
  const std::string notProven =
      "families found: 1\ncount.t: element-flow argument not proven present\n";
  expectCases({
      // A whole-array delete of the instance, directly or through a call,
      // ends every live key of it.
      {kBuild + kGuarded + use + "delete A; print count(A, B, root) }", notProven, ""},
      {kBuild + kGuarded + "function wipe(L, R) { delete L } " + use +
           "wipe(A, B); print count(A, B, root) }",
       notProven, ""},
      {kBuild + kGuarded + "function wipe() { delete A } " + use +
           "wipe(); print count(A, B, root) }",
       notProven, ""},
      // The first family fails its instance check; the second is still proven.
      {"function mk(  k) { k = ++m; G[k] = 0; H[k] = 0; return k } " + kBuild + kGuarded +
           "BEGIN { mk() } " + kMain,
       "families found: 2\nmk: instance (partner) consistency failed\n"
       "count.t: PROVEN never-absent - unboxing permitted\n",
       "count.t"},
  });
}

// The dialect goes through parsing, preparation and analysis alike. The program uses only
// constructs that all three accept, so the proven parameter has to be the same.
TEST_F(NodePools, SameVerdictInEveryDialect) {
  for (Dialect d : {dlPosix2024, dlCommon2024, dlDorrik}) {
    PoolRun r = runPools(kBuild + kGuarded + kMain, d);
    EXPECT_EQ(r.proven, "count.t") << int(d);
  }
}

// Looks at single reads rather than parameters. A read can be proven in a rule as well as in a
// function, as long as its subscript is live at that point.
TEST_F(NodePools, ProvenSubscripts) {
  const std::string walk =
      "function walk(L, R, t) { if (L[t]) return walk(L, R, L[t]); return t }\n";
  // The rule's A[r] (r live, though x then holds no key) and walk's two
  // reads at t.
  PoolRun g =
      runPools(kBuild + walk + "BEGIN { r = build(A, B, 2); x = A[r]; print walk(A, B, r) }");
  EXPECT_EQ(g.proven, "walk.t");
  // One read in the rule plus the test and the argument in walk make 3. The subscripts in build
  // are stores and add nothing to the count.
  EXPECT_EQ(g.reads, 3u);
  // Every parameter fails, and the rule's read at a live key still counts.
  PoolRun u = runPools(kBuild + kUnguarded +
                       "BEGIN { root = build(A, B, 3); x = A[root]; "
                       "print count(A, B, root) }");
  EXPECT_EQ(u.proven, "");
  EXPECT_EQ(u.reads, 1u);
}

// Appending " x" 200000 times makes one expression with as many concatenations, so a pass that
// recursed once per operand would need stack in proportion.
TEST_F(NodePools, LongConcatenationIsWalkedWithoutRecursion) {
  std::string src = kBuild + kGuarded + "BEGIN { root = build(A, B, 3); x = 1";
  for (int i = 0; i < 200000; ++i) src += " x";
  src += "; print count(A, B, root) }\n";
  // The other passes of the front end recurse; the program's own thread has
  // a large stack, and so does this one.
  struct Job {
    std::string src;
    std::string proven;
  } job{src, ""};
  // The callback has no captures and gets its data through the void pointer, so job carries the
  // source in and the proven text out. It lives on this test's stack and is read right after the
  // call, which therefore has to finish first.
  runOnLargeStack(
      [](void* a) {
        Job* j = static_cast<Job*>(a);
        j->proven = runPools(j->src).proven;
        return 0;
      },
      &job, kProgramStackBytes);
  // The long assignment touches neither root nor the arrays, so the verdict must be the same as
  // for the short program.
  EXPECT_EQ(job.proven, "count.t");
}

// Uses no fixture, so it has to set up the analyzer itself.
TEST(NodePoolCounts, AssignmentsOfAVariable) {
  initAnalyzer();
  struct C {
    const char* src;
    int64_t n;
  };
  // The first row counts =, +=, ++ and -- for 4. The second counts the for-in variable and both
  // forms of getline, the third the targets of sub, gsub and split. In the last row k is only
  // read, including as the subscript of a store into a, so the count is 0.
  for (const C& c : std::vector<C>{
           {"BEGIN { k = 1; k += 2; k++; --k }", 4},
           {"BEGIN { for (k in a) ; getline k; getline k < \"f\" }", 3},
           {"BEGIN { sub(/a/, \"b\", k); gsub(/a/, \"b\", k); split(\"a\", k) }", 3},
           {"BEGIN { print k; x = k; a[k] = 1 }", 0},
       }) {
    // The count is taken on the tree straight from the parser, without preparation or analysis.
    NodeRef p = parseSourceRaising(c.src, dlDorrik, ".", false, "", false);
    EXPECT_EQ(countAssignments(p.get(), "k"), c.n) << c.src;
  }
}

}  // namespace
}  // namespace ombrix
