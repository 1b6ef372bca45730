// The 4-lane integer vector loop: the fixed helper text and its contracts
// under each C compiler, the loop shapes it accepts, the magnitude bounds
// that keep trap mode exact, and the lane texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "codegen/c/loops/c_loop_simd.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// Declared by hand rather than through a header, so the parameter list must match the definition
// exactly. A parameter type changed on one side only would still compile here and then fail at
// link time.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// An empty list gives an empty string, which is what leaves a field blank between two semicolons
// in the LoopShapes rows. Order is kept and no space follows the comma, so {"b", "c"} becomes
// "b,c".
std::string joinNames(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ",") + x;
  return s;
}

// Each helper parses its source into program and hands out raw pointers into that tree. A later
// call replaces program, so read the nodes of one loop before parsing the next.
class CLoopAutovec : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  const Node* firstFor(const std::string& src, bool wrap = false) {
    program = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    // find() stores a loop only while forNode is null, so without this reset a second parse would
    // return a pointer into the previous tree. It also makes the result null for a source with no
    // for loop.
    forNode = nullptr;
    find(program.get(), wrap);
    return forNode;
  }
  // Visits a node before its children, so with nested loops the outer one is found. The walk does
  // not stop there: with wrap set, the nodes inside and after the loop must be marked too.
  void find(Node* n, bool wrap) {
    if (!n) return;
    // Marks are set and never cleared. That is enough because firstFor parses a new tree on each
    // call, so no mark carries over into a trap-mode check.
    if (wrap) n->overflowMode = omWrap;
    if (n->kind() == nkForC && !forNode) forNode = n;
    forEachChild(n, [&](Node* c) { find(c, wrap); });
  }
  // The first for loop's shape, in trap mode or with every node wrapping.
  VecLoopShape shapeOf(const std::string& src, bool wrap = false) {
    return vecLoopShape(firstFor(src, wrap));
  }
  // The same where only the variables the test names are integer operands.
  VecLoopShape shapeWith(const std::string& src, const IntVarTest& intVar, bool wrap = false) {
    return vecLoopShape(firstFor(src, wrap), intVar);
  }
  // The value of the first assignment in the first for loop's body.
  const Node* bodyValue(const std::string& src) {
    // Needs a source with a for loop, since the loop is dereferenced unchecked. The result stays
    // null if the body assigns nothing, and otherwise points into the tree that program keeps
    // alive.
    const Node* v = nullptr;
    std::function<void(const Node*)> walk = [&](const Node* n) {
      // forEachChild goes on to the siblings after a match, so the test of v is what keeps a later
      // assignment from replacing the first.
      if (!n || v) return;
      if (n->kind() == nkAssign) {
        v = n->asgnValue().get();
        return;
      }
      forEachChild(n, walk);
    };
    walk(firstFor(src)->fcBody().get());
    return v;
  }
  // The lane text of the value of the first statement of the loop body.
  std::string lane(const std::string& src, bool wrap = false) {
    // The "1" passed on below is the loop's suffix, seen in the expected names such as _av_i_1 and
    // _av_arr_1_a. A refused loop yields a marker text instead, so it shows up as a plain mismatch
    // and stmts[0] is not touched.
    VecLoopShape s = shapeOf(src, wrap);
    if (!s.matched) return "(not a shape)";
    return autovecLaneExpr(s.stmts[0].value, s.ivName, "1");
  }

  NodeRef program;
  Node* forNode = nullptr;
};

// Size and line count pin the helper text byte for byte in length, so a deliberate edit to it has
// to update both numbers.
TEST_F(CLoopAutovec, PreludeTextIsFixed) {
  std::string p = cgenI64SafeHelpers();
  EXPECT_EQ(p.size(), 1557u);
  size_t lines = 0;
  for (char c : p) lines += c == '\n';
  EXPECT_EQ(lines, 42u);
  // rfind with position 0 can match only at the start, which makes this a prefix test: the include
  // comes first and the guard right after it.
  EXPECT_EQ(p.rfind("#include <stdint.h>\n#ifndef OMBRIX_I64_SAFE_HELPERS\n", 0), 0u);
  EXPECT_NE(p.find("#if !defined(DKV_FORCE_SCALAR) && (defined(__GNUC__) || defined(__clang__)) "
                   "&& !defined(__TINYC__)\n#define OMBRIX_AUTOVEC_EXT 1\n"),
            std::string::npos);
  // A second call must give the same text, so the generator may not depend on a counter or other
  // state left by the first.
  EXPECT_EQ(p, cgenI64SafeHelpers());
}

bool onPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns standard output only and drops the exit status. Callers that want compiler messages add
// 2>&1, and a failed popen looks the same as a command that printed nothing.
std::string runCapture(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  pclose(f);
  return out;
}

// The lane helpers exist only with vector extensions and without
// DKV_FORCE_SCALAR; the magnitude tests everywhere.
TEST_F(CLoopAutovec, PreludeContractsUnderEachCompiler) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char dir[] = "/tmp/cvec-prelude-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  {
    // The inner block closes the stream, and so flushes the source, before a compiler reads it.
    std::ofstream c(d + "/t.c");
    c << "#include <stdio.h>\n#include <string.h>\n"
      << cgenI64SafeHelpers()
      << "int main(void) {\n"
         "  printf(\"%d%d%d%d \", _awk_i64_safe18(262143LL), _awk_i64_safe18(-262144LL),\n"
         "         _awk_i64_safe18(262144LL), _awk_i64_safe18(-262145LL));\n"
         "  printf(\"%d%d%d%d\", _awk_i64_safe60((1LL << 60) - 1), _awk_i64_safe60(-(1LL << 60)),\n"
         "         _awk_i64_safe60(1LL << 60), _awk_i64_safe60(-(1LL << 60) - 1));\n"
         "#ifdef OMBRIX_AUTOVEC_EXT\n"
         "  long long a[5] = {1, 2, 3, 4, 5}, b[5] = {0, 0, 0, 0, 9};\n"
         "  _awk_v4u64 v = _awk_v4u64_load(&a[1]);\n"
         "  _awk_v4u64_store(&b[0], v * _awk_v4u64_splat(-1LL) + _awk_v4u64_iota(10LL));\n"
         "  printf(\" %lld %lld %lld %lld %lld\", b[0], b[1], b[2], b[3], b[4]);\n"
         "  printf(\" %lld\", _awk_v4u64_hsum(_awk_v4u64_splat(-1LL)));\n"
         "  _awk_v4u64 m = _awk_v4u64_iota(262141LL);\n"
         "  printf(\" %d%d\", _awk_v4u64_safe18(_awk_v4u64_iota(-262144LL)),\n"
         "         _awk_v4u64_safe18(m));\n"
         "  printf(\" %d%d\", _awk_v4u64_safe60(_awk_v4u64_splat((1LL << 60) - 1)),\n"
         "         _awk_v4u64_safe60(_awk_v4u64_iota((1LL << 60) - 3)));\n"
         "#else\n"
         "  printf(\" scalar\");\n"
         "#endif\n"
         "  printf(\"\\n\");\n"
         "  return 0;\n"
         "}\n";
  }
  // Both magnitude tests take the low end and refuse the high one: -2^18 passes, 2^18 does not.
  // The load starts at a[1], so the lanes are 2 to 5; times -1 plus 10 to 13 gives 8 four times.
  // The 9 in b[4] survives because a store writes four elements. Four lanes of -1 sum to -4. Each
  // closing "10" is a vector wholly in range, then one whose last lane alone is at the limit.
  const std::string vec = "1100 1100 8 8 8 8 9 -4 10 10\n";
  const std::string scalar = "1100 1100 scalar\n";
  struct Build {
    const char* tool;
    const char* flags;
    const std::string& want;
  };
  // The first row takes cc to be a compiler with the vector extensions; one without them would
  // print the scalar text and fail here. The second row uses the same compiler to reach the scalar
  // branch.
  const Build builds[] = {{"cc", "", vec},
                          {"cc", "-DDKV_FORCE_SCALAR", scalar},
                          {"clang", "", vec},
                          {"tcc", "", scalar}};
  for (const Build& b : builds) {
    // A compiler that is not installed skips its row without a message, so a pass does not show
    // that all the builds ran.
    if (!onPath(b.tool)) continue;
    std::string exe = d + "/t-" + b.tool;
    std::string cmd = std::string(b.tool) + " " + b.flags + " -o " + exe + " " + d + "/t.c 2>&1";
    std::string diag = runCapture(cmd);
    // runCapture hides the compiler's exit status, so an executable file is the sign of success.
    // This relies on the removal below: both cc rows write t-cc, and a binary left by the first
    // would hide a failed second build.
    ASSERT_EQ(access(exe.c_str(), X_OK), 0) << b.tool << " " << b.flags << ": " << diag;
    EXPECT_EQ(runCapture(exe), b.want) << b.tool << " " << b.flags;
    std::remove(exe.c_str());
  }
  // rmdir removes only an empty directory, so the source has to go first.
  std::remove((d + "/t.c").c_str());
  rmdir(dir);
}

TEST_F(CLoopAutovec, LoopShapes) {
  struct Row {
    const char* src;
    bool ok;
    const char* fields;  // usesIndex;stored;read;all;accumulators;invariants
  };
  // The bounds follow from taking each input as at most 2^18 in size. For a[i] * a[i] that is
  // 2^36, below the 2^53 a double holds exactly; a third factor makes 2^54 and the loop is
  // refused. i * i * i has the same size but is computed in int64, so it is accepted, and
  // i64(a[i]) moves an element into that case. A compound store counts its array as read as well
  // as stored, hence "b" in both fields of the fourth row.
  const Row rows[] = {
      {"BEGIN { for (i = 0; i < n; i++) s += i * i }", true, "1;;;;s;"},
      {"BEGIN { for (i = 0; i < n; i++) a[i] = i }", true, "1;a;;a;;"},
      {"BEGIN { for (j = 0; j < n; j++) s += a[j] * 2 }", true, "0;;a;a;s;"},
      {"BEGIN { for (let i = 1; i <= n; ++i) { b[i] += c[i] * k; t -= c[i]; u = u + 3 } }", true,
       "0;b;b,c;b,c;t,u;k"},
      {"BEGIN { for (i = lo + 1; i < 2 * hi; i = i + 1) a[i] *= -2 }", true, "0;a;a;a;;"},
      {"BEGIN { for (i = 0; i < n; i += 1) s += and(compl(i), 7) - xor(i, i64(k)) }", true,
       "1;;;;s;k"},
      // Not a shape: the step, the condition, the body, the arrays.
      {"BEGIN { for (i = 0; i < n; i += 2) s += i }", false, ""},
      {"BEGIN { for (i = 0; i != n; i++) s += i }", false, ""},
      {"BEGIN { for (i = 0; n > i; i++) s += i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) print i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s *= i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += i / 2 }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) a[i + 1] = i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += a[i - 1] }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) { a[i] = 1; s += a[i] } }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) { a[i] = 1; a[i] = 2 } }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) { s += i; s += 1 } }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) { s += i; t += s } }", false, ""},
      {"BEGIN { for (i = 0; i < s; i++) s += i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += NF }", false, ""},
      {"BEGIN { for (NF = 0; NF < n; NF++) s += 1 }", false, ""},
      {"BEGIN { for (i = 0; i < length(x); i++) s += i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) { s += 1; s += 2; s += 3; s += 4; s += 5; s += 6; s += 7; "
       "s += 8; s += 9 } }",
       false, ""},
      // Trap mode: literals below 2^18, two multiplications at most, and
      // nothing a statement computes may leave int64.
      {"BEGIN { for (i = 0; i < n; i++) s += i * 262143 }", true, "1;;;;s;"},
      {"BEGIN { for (i = 0; i < n; i++) s += i * 262144 }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += i * -262144 }", true, "1;;;;s;"},
      {"BEGIN { for (i = 0; i < n; i++) s += i * i * i }", true, "1;;;;s;"},
      {"BEGIN { for (i = 0; i < n; i++) a[i] = i * i * x }", true, "1;a;;a;;x"},
      // An untyped element computes in doubles: nothing past 2^53 there.
      {"BEGIN { for (i = 0; i < n; i++) a[i] *= i * i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) a[i] *= i * 8 }", true, "1;a;a;a;;"},
      {"BEGIN { for (i = 0; i < n; i++) s += a[i] * a[i] }", true, "0;;a;a;s;"},
      {"BEGIN { for (i = 0; i < n; i++) s += a[i] * a[i] * a[i] }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += a[i] * i * i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += i64(a[i]) * i * i }", true, "1;;a;a;s;"},
      {"BEGIN { for (i = 0; i < n; i++) s = s + a[i] }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s = s + i * i }", true, "1;;;;s;"},
      {"BEGIN { for (i = 0; i < n; i++) a[i] *= i * i * i }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += (x+x+x+x+x)*(x+x+x+x+x)*(x+x+x+x+x+x) }", false, ""},
      // The bitwise built-ins compute through doubles: operands past 2^53
      // would round there and not in the lanes.
      {"BEGIN { for (i = 0; i < n; i++) s += and(i * i * i, 1) }", false, ""},
      {"BEGIN { for (i = 0; i < n; i++) s += compl(i * i * 8) }", true, "1;;;;s;"},
  };
  for (const Row& r : rows) {
    VecLoopShape s = shapeOf(r.src);
    // A wrong verdict ends the test at that row, while a wrong field below is reported and the
    // loop goes on. For refused loops the fields are not compared.
    ASSERT_EQ(s.matched, r.ok) << r.src;
    if (!s.matched) continue;
    std::string got = std::string(s.usesIv ? "1" : "0") + ";" + joinNames(s.storedArrays) + ";" +
                      joinNames(s.readArrays) + ";" + joinNames(s.allArrays) + ";" +
                      joinNames(s.reductions) + ";" + joinNames(s.scalarReads);
    EXPECT_EQ(got, r.fields) << r.src;
  }
}

// Wrapping loops compute modulo 2^64 as the lanes do: no bounds apply.
TEST_F(CLoopAutovec, WrapModeHasNoBounds) {
  // Bitwise calls do not simply become free of bounds when wrapping: over the bare index the loop
  // is refused, while and(a[i], 7) further down, over an element, is accepted.
  EXPECT_FALSE(shapeOf("BEGIN { for (i = 0; i < n; i++) s += and(i, 1) }", true).matched);
  for (const char* src :
       {"BEGIN { for (i = 0; i < n; i++) s += i * i * i * 1000000 }",
        "BEGIN { for (i = 0; i < n; i++) s += (x+x+x+x+x)*(x+x+x+x+x)*(x+x+x+x+x+x) }"}) {
    // The same source is tried in both modes, which shows that the bounds alone refuse it in trap
    // mode.
    EXPECT_TRUE(shapeOf(src, true).matched) << src;
    EXPECT_FALSE(shapeOf(src).matched) << src;
  }
  EXPECT_FALSE(shapeOf("BEGIN { for (i = 0; i < n; i++) s += i * 3 }", true).boundedInputs);
  // Except where the scalar loop computes in doubles: there the inputs are
  // bounded as in trap mode.
  VecLoopShape elems = shapeOf("BEGIN { for (i = 0; i < n; i++) s += a[i] * 3 }", true);
  // Stops here on a refusal, because stmts[0] is indexed below.
  ASSERT_TRUE(elems.matched);
  EXPECT_TRUE(elems.boundedInputs);
  EXPECT_TRUE(elems.stmts[0].bounded);
  EXPECT_TRUE(shapeOf("BEGIN { for (i = 0; i < n; i++) s += and(a[i], 7) }", true).matched);
  // In turn: a literal not below 2^18 (262144), a product of three elements that can reach 2^54,
  // and an element times i * i, which reaches 2^54 as well.
  for (const char* src : {"BEGIN { for (i = 0; i < n; i++) s += a[i] * 300000 }",
                          "BEGIN { for (i = 0; i < n; i++) s += a[i] * a[i] * a[i] }",
                          "BEGIN { for (i = 0; i < n; i++) a[i] *= i * i }"})
    EXPECT_FALSE(shapeOf(src, true).matched) << src;
}

// A variable that is no integer operand (an inferred integer global)
// computes in doubles, as an untyped element does; an accumulator must be
// an integer operand.
TEST_F(CLoopAutovec, UntypedOperandsComputeInDoubles) {
  // Here k and t are no integer operands. Neither is n, yet loops bounded by it still match, so
  // the loop bound is not held to this test.
  IntVarTest onlyIS = [](const Node* v) { return v->varName() == "i" || v->varName() == "s"; };
  struct Row {
    const char* src;
    bool ok;
  };
  // One double operand decides for the whole product: k * i * i is refused at 2^54 just as k * k *
  // k is, while k * k stays at 2^36. The last two rows fail for other reasons: t is no integer
  // accumulator, and s = s + k is a plain store of a double sum.
  const Row rows[] = {
      {"BEGIN { for (i = 0; i < n; i++) s += i * i * i }", true},
      {"BEGIN { for (i = 0; i < n; i++) s += k * k }", true},
      {"BEGIN { for (i = 0; i < n; i++) s += k * k * k }", false},
      {"BEGIN { for (i = 0; i < n; i++) s += k * i * i }", false},
      {"BEGIN { for (i = 0; i < n; i++) t += i }", false},
      {"BEGIN { for (i = 0; i < n; i++) s = s + k }", false},
  };
  for (const Row& r : rows) EXPECT_EQ(shapeWith(r.src, onlyIS).matched, r.ok) << r.src;
  EXPECT_TRUE(
      shapeWith("BEGIN { for (i = 0; i < n; i++) s += k * 3 }", onlyIS, true).boundedInputs);
}

// The step may be written with the 1 on either side, and the start may be a negative literal. The
// fields of inc are checked before lt is parsed, since that parse replaces the tree.
TEST_F(CLoopAutovec, HeaderForms) {
  VecLoopShape inc = shapeOf("BEGIN { for (let j = 3; j <= m; j = 1 + j) s += j }");
  ASSERT_TRUE(inc.matched);
  EXPECT_EQ(inc.ivName, "j");
  EXPECT_TRUE(inc.inclusive);
  EXPECT_EQ(inc.start->numVal(), 3.0);
  EXPECT_EQ(inc.bound->varName(), "m");
  VecLoopShape lt = shapeOf("BEGIN { for (k = -5; k < 5; k += 1) s -= k }");
  ASSERT_TRUE(lt.matched);
  EXPECT_FALSE(lt.inclusive);
  EXPECT_EQ(lt.stmts[0].op, 2);
  EXPECT_TRUE(lt.stmts[0].isReduction);
}

TEST_F(CLoopAutovec, MagnitudeBounds) {
  struct Row {
    const char* expr;
    uint64_t want;  // 0: past int64
  };
  // The size assumed for each variable or element. A row's bound is the largest absolute value its
  // expression can reach from such inputs.
  const uint64_t in = uint64_t(1) << 18;
  // Bitwise results round up to a power of two: 300000 lies below 2^19, and or(x, 1) also gives
  // 2^19 because x may be 2^18 itself. compl adds one, as ~x is -x - 1. A literal of 300000 is
  // accepted here, so the 2^18 limit on literals is applied apart from this computation.
  const Row rows[] = {
      {"x", in},
      {"-7", 7},
      {"x * 2", in * 2},
      {"x * x * x", in * in * in},
      {"x - y + 262143", 2 * in + 262143},
      {"compl(x)", in + 1},
      {"and(x, 300000)", uint64_t(1) << 19},
      {"or(x, 1)", in * 2},
      {"i64(-x)", in},
      {"(x+x+x+x+x)*(x+x+x+x+x)*(x+x+x+x+x+x)", 150 * in * in * in},
      {"x * x * x * x", 0},
      {"x / 2", 0},
      {"and(x * x * x, 1)", 0},
      {"compl(x * x * 2)", (in * in * 2) + 1},
      {"a[i] * x", in * in},
      {"a[i] * x * x", 0},
      {"i64(a[i]) * x * x", in * in * in},
      {"i64(a[i] * x) * x * x", 0},
  };
  for (const Row& r : rows) {
    std::optional<uint64_t> m = laneMagnitude(
        bodyValue(std::string("BEGIN { for (i = 0; i < n; i++) s += ") + r.expr + " }"));
    // No bound is folded into 0, which also covers x / 2 and products of doubles past 2^53, not
    // just int64 overflow. No row expects a true bound of 0, so the two cannot be confused.
    EXPECT_EQ(m.value_or(0), r.want) << r.expr;
  }
  // 150 * 2^54 is about 2.7e18, which fits in int64 (about 9.2e18) but exceeds the limit for one
  // accumulator step. This pair explains why LoopShapes refuses that expression although the
  // expression itself cannot overflow.
  EXPECT_LT(150 * in * in * in, uint64_t(INT64_MAX));
  EXPECT_GT(150 * in * in * in, kAccStepLimit);
}

TEST_F(CLoopAutovec, LaneTexts) {
  struct Row {
    const char* stmt;
    const char* want;
  };
  // Unary plus and i64() leave no trace in the lane text. A minus on a literal goes into the
  // splat, while one on an element becomes a lane negation. The comparison is exact, so spacing
  // and parentheses count.
  const Row rows[] = {
      {"s += i * 2", "(_awk_v4u64_iota(_av_i_1) * _awk_v4u64_splat(2LL))"},
      {"s += -a[i] + +k", "((-_av_arr_1_a) + _av_inv_1_k)"},
      {"s += -3", "_awk_v4u64_splat(-3LL)"},
      {"s += compl(or(i, k))", "(~(_awk_v4u64_iota(_av_i_1) | _av_inv_1_k))"},
      {"s += xor(i64(k), and(a[i], 7))", "(_av_inv_1_k ^ (_av_arr_1_a & _awk_v4u64_splat(7LL)))"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(lane(std::string("BEGIN { for (i = 0; i < n; i++) ") + r.stmt + " }"), r.want)
        << r.stmt;
  // A literal past 2^53 is written whole, not through its double.
  EXPECT_EQ(lane("BEGIN { for (i = 0; i < n; i++) s += i + 3074457345618258602 }", true),
            "(_awk_v4u64_iota(_av_i_1) + _awk_v4u64_splat(3074457345618258602LL))");
}

}  // namespace
}  // namespace ombrix
