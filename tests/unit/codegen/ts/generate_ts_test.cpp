// The module's frame (driver, settings, epilogues) and the refusals.
#include "codegen/ts/generate_ts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class GenerateTs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  std::string emit(const std::string& src, const std::string& host = "node",
                   const std::string& fs = "",
                   const std::vector<std::pair<std::string, std::string>>& assigns = {},
                   Dialect dialect = dlCommon2024, bool wrap = false) {
    NodeRef program = parseSourceRaising(src, dialect, ".", false, "", false);
    // As the overflow pragma marks a program: every node wraps.
    if (wrap)
      walkPreOrder(program.get(), [](Node* n) {
        n->overflowMode = omWrap;
        return true;
      });
    AnalysisResult analysis;
    analyze(program.get(), dialect, analysis);
    return generateTs(program.get(), host, fs, analysis, assigns, dialect);
  }
  std::string refusal(const std::string& src, Dialect dialect = dlCommon2024,
                      const std::string& host = "node") {
    try {
      emit(src, host, "", {}, dialect);
    } catch (const TsEmitError& e) {
      return e.what();
    }
    return "";
  }
  static bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
  }
};

TEST_F(GenerateTs, MainFunctionAndEpilogues) {
  std::string node = emit("BEGIN { print 1 }");
  EXPECT_TRUE(has(node,
                  "export async function ombrix_main(stdin: AsyncIterable<string | Uint8Array>): "
                  "Promise<number> {\n"));
  // BEGIN alone reads no record.
  EXPECT_FALSE(has(node, "__awk_rec: while (true) {"));
  EXPECT_TRUE(has(node, "ombrix_main(rt_host_stdin()).then("));
  std::string web = emit("BEGIN { print 1 }", "web");
  EXPECT_TRUE(
      has(web, "export function ombrix_run(stdin: ReadableStream<Uint8Array>): Promise<number> {"));
  EXPECT_FALSE(has(web, "rt_exit(status & 255)"));
  // An END rule alone still reads the records.
  EXPECT_TRUE(has(emit("END { print NR }"), "__awk_rec: while (true) {"));
}

TEST_F(GenerateTs, SettingsFollowTheStatusLine) {
  std::string t = emit("{ print n, $1 }", "node", ":", {{"FS", ","}, {"n", "10"}, {"zz", "a\tb"}});
  EXPECT_TRUE(has(t,
                  "  let __awk_status: number = 0;\n  RT.FS = \":\";\n  RT.FS = \",\";\n"
                  "  n = rt_strnum(\"10\");\n  zz = rt_strnum(\"a\\tb\");\n"));
  // A -v name the program never uses is declared all the same.
  EXPECT_TRUE(has(t, "let zz: AwkVal = undefined;\n"));
}

TEST_F(GenerateTs, NamesClashingWithThePreludeAreSuffixed) {
  std::string t = emit("BEGIN { RT_REC = 1; rt_out = 2; Math = 3; print RT_REC, rt_out, Math }");
  EXPECT_TRUE(has(t, "let RT_REC_: AwkVal = undefined;"));
  EXPECT_TRUE(has(t, "let rt_out_: AwkVal = undefined;"));
  EXPECT_TRUE(has(t, "let Math_: AwkVal = undefined;"));
}

TEST_F(GenerateTs, HostBuiltinsCallTheirRuntime) {
  struct Case {
    const char* call;
    const char* text;
  } cases[] = {
      {"dk_native_io_write(1, \"x\")", "rt_dk_native_io_write(1, \"x\")"},
      {"dk_native_io_last_error()", "rt_dk_native_io_last_error()"},
      {"dk_native_io_seek(3, 1, \"SEEK_SET\")", "rt_dk_native_io_seek(3, 1, \"SEEK_SET\")"},
      {"_tempfile_register(\"d\")", "rt__tempfile_register(\"d\")"},
      {"_tempfile_cleanup_all()", "rt__tempfile_cleanup_all()"},
      {"dk_native_os_raise(\"USR1\")",
       "rt_dk_native_os_kill((globalThis as any).process.pid, \"USR1\")"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(
        has(emit(std::string("BEGIN { x = ") + c.call + " }", "node", "", {}, dlDorrik), c.text))
        << c.call;
  EXPECT_EQ(refusal("BEGIN { print dk_native_io_write(1, \"x\") }", dlDorrik, "web"),
            "--emit-ts: the descriptor built-ins have no lowering on the web host (line 1)");
}

TEST_F(GenerateTs, RangeFlagsAreHoisted) {
  std::string t = emit("/a/,/b/ { print } /c/,/d/");
  EXPECT_TRUE(has(t, "let __awk_range1: boolean = false;\nlet __awk_range3: boolean = false;\n"));
  EXPECT_TRUE(has(t, "let __inr4: boolean = false;"));
}

TEST_F(GenerateTs, Refusals) {
  struct Case {
    const char* src;
    Dialect dialect;
    const char* host;
    const char* msg;
  } cases[] = {
      {"BEGIN { print \"a\" } :SIGUSR1: { print \"s\" }", dlDorrik, "node",
       "--emit-ts: signal handler rules have no TypeScript lowering (line 1)"},
      // The browser has no files and no commands.
      {"BEGIN { while ((getline l < \"f\") > 0) print l }", dlCommon2024, "web",
       "--emit-ts: getline from a file or a command has no lowering on the web host (line 1)"},
      {"BEGIN { getval(x) < \"f\" }", dlDorrik, "web",
       "--emit-ts: getval from a file or a command has no lowering on the web host (line 1)"},
      {"BEGIN { print dk_native_fs_mkdir_p(\"d\") }", dlDorrik, "web",
       "--emit-ts: the file-system built-ins have no lowering on the web host (line 1)"},
      {"BEGIN { print dk_native_net_connect(\"h\", 80, 100) }", dlDorrik, "node",
       "--emit-ts: the network built-in dk_native_net_connect has no TypeScript lowering: the "
       "hosts have no blocking sockets (line 1)"},
      {"BEGIN { print signal_ignored(\"INT\") }", dlDorrik, "bun",
       "--emit-ts: the built-in signal_ignored has no TypeScript lowering: the hosts do not keep "
       "the inherited signal dispositions (line 1)"},
      {"BEGIN { print dk_try(lambda() { return 1 }) }", dlDorrik, "node",
       "--emit-ts: dk_try (Tally protected-eval) is interp-only; run tests with --test/--interp "
       "(line 1)"},
      // A module has no C library to call into.
      {"extern abs(cint) -> cint { kind = header header = \"stdlib.h\" }\nBEGIN { print abs(-1) }",
       dlDorrik, "node", "--emit-ts: extern function abs has no TypeScript binding (line 2)"},
      {"BEGIN { print 1 > \"out\" }", dlCommon2024, "web",
       "--emit-ts: output redirection has no lowering on the web host (line 1)"},
      {"BEGIN { c = \"cat\"; print 1 | c }", dlCommon2024, "web",
       "--emit-ts: output redirection has no lowering on the web host (line 1)"},
      {"BEGIN { system(\"true\") }", dlCommon2024, "web",
       "--emit-ts: system has no lowering on the web host (line 1)"},
      // A detached hatch is a process the module cannot start.
      {"function f(x) { return x } BEGIN { h = hatch detached f(1) }", dlDorrik, "node",
       "--emit-ts: a detached hatch has no TypeScript lowering (line 1)"},
      {"BEGIN { d = {}; d[1, 2]++ }", dlDorrik, "node",
       "--emit-ts: several subscripts of a collection have no TypeScript lowering (line 1)"},
      // A call on an actor's handle, not a call of a variable holding a function.
      {"namespace C {\n  export function inc(n) { return n }\n  { }\n}\n"
       "BEGIN { c = hatch coop C; f = c.inc(5); print \"f\" }",
       dlDorrik, "node",
       "--emit-ts: a call of inc on a task handle has no TypeScript lowering (line 5)"},
      // An actor's code runs synchronously: its Close cannot wait for a worker.
      {"function w(c) { return recv(c) }\nnamespace B {\n  { Close(hatch thread w(1)) }\n}\n"
       "BEGIN { b = hatch coop B }",
       dlDorrik, "node",
       "--emit-ts: Close in an actor namespace, where a thread worker may wait, has no TypeScript "
       "lowering (line 3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.src, c.dialect, c.host), c.msg) << c.src;
  // What the other hosts lower.
  for (const char* src : {"BEGIN { while ((getline l < \"f\") > 0) print l }",
                          "BEGIN { print 1 > \"out\"; print rand(); NR = 5 }"})
    EXPECT_EQ(refusal(src), "") << src;
  // A target known only at run time: the web host writes it where it names
  // standard output or error, and stops the run on any other.
  EXPECT_EQ(
      refusal("BEGIN { t = \"/dev/stderr\"; print 1 > t; printf \"x\" >> t }", dlCommon2024, "web"),
      "");
  // Signatures typed from their declarations, and hatches of every kind of
  // function.
  for (const char* src :
       {"function f(x: u64): u64 { return x } function g(n: uint) { return n } BEGIN { print f(1), "
        "g(2) }",
        "struct P { x: int }\nfunction f(p: P): P { return p } BEGIN { print f(P(1)).x }",
        "BEGIN { f = lambda(a: int, u: u64): int { return a + u }; print f(1, 2) }",
        "function f(x) { print x } BEGIN { h = hatch f(1); print recv(h) }",
        "function f(inout n) { n++ } BEGIN { v = 1; h = hatch thread f(v); print recv(h) }",
        "function w(x) { return x }\nnamespace B {\n  { Close(hatch thread w(1)) }\n}\n"
        "BEGIN { b = hatch coop B }"})
    EXPECT_EQ(refusal(src, dlDorrik), "") << src;
  // An extern declaration alone writes nothing.
  EXPECT_EQ(refusal("extern abs(cint) -> cint { kind = header header = \"stdlib.h\" }\n"
                    "BEGIN { print 1 }",
                    dlDorrik),
            "");
  // A variable's or parameter's slot may be frozen (a special variable's
  // stays open); Option and Result types hold any value,
  // and a parameter's collection type stores what it is given.
  for (const char* src :
       {"BEGIN { l = [2, 1]; freeze l; s = 1; freeze s; print sort(l) }",
        "function f(alias x: List[int]) { enqueue(x, 1) } BEGIN { y = [1]; f(y) }",
        "function f(x) { freeze x; x = 1 } BEGIN { f(1); freeze NR; NR = 2 }",
        "function f(alias x) { freeze x } BEGIN { f(y); y = 1 }",
        "function f(n): Option[int] { return Some(n) } BEGIN { print f(1) }",
        // A lambda that waits is an async function value.
        "BEGIN { f = lambda() { return getval(x) }; print f.() }",
        "BEGIN { f = lambda() { getline; return $0 }; print f.() }",
        "BEGIN { c = Channel(); f = lambda() { return recv(c) }; print f.() }",
        "BEGIN { c = Channel(); f = lambda() { select { default: { } } }; f.() }"})
    EXPECT_EQ(refusal(src, dlDorrik), "") << src;
}

TEST_F(GenerateTs, DeclarationsTakeFreshNames) {
  std::string t =
      emit("BEGIN { x = 1; let x = 2; print x } END { print x }", "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "const __ombrix_let_x_1: number = 2;\n"));
  EXPECT_TRUE(has(t, "rt_out(rt_ostr(__ombrix_let_x_1) + RT.ORS);"));
}

TEST_F(GenerateTs, CollectionsAreSharedOnStoreAndChangedInPlace) {
  std::string t =
      emit("BEGIN { a = [1, \"x\"]; b = {\"k\": a}; c = a; a[2] = 3; print a[0], (1 in a) }",
           "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "a = rt_coll(\"List\", rt_vals(1, \"x\"));"));
  EXPECT_TRUE(has(t, "b = rt_dict([[\"k\", a]]);"));
  EXPECT_TRUE(has(t, "c = rt_share(a);"));
  EXPECT_TRUE(has(t, "rt_cset(a, __t"));
  EXPECT_TRUE(has(t, "rt_celem(a, 0)"));
  EXPECT_TRUE(has(t, "rt_cin(a, 1)"));
}

TEST_F(GenerateTs, CollectionLoopsWalkPairs) {
  std::string t =
      emit("BEGIN { for k, v in d { print k } for x in l { print x } }", "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "for (const [__k1, __v2] of rt_pairs(d)) {"));
  EXPECT_TRUE(has(t, "of rt_pairs(l)) {"));
  // The counting loop's index is never stepped.
  EXPECT_FALSE(has(t, "__ombrix_for_idx_5_ ="));
}

TEST_F(GenerateTs, InoutArgumentsAreWrittenBack) {
  std::string t =
      emit("function f(inout a) { a = a + 1; return 7 } BEGIN { x = 1; print f(x), f(2) }", "node",
           "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "function f_f(l_a: AwkVal = undefined): [AwkVal, AwkVal] {"));
  EXPECT_TRUE(has(t, "return rt_vals(7, l_a) as [AwkVal, AwkVal];"));
  EXPECT_TRUE(has(t, " = f_f(x), (x = __t"));
  EXPECT_TRUE(has(t, " = f_f(2), __t"));
}

TEST_F(GenerateTs, ReferenceParametersBindTheCallersVariable) {
  std::string t = emit(
      "function al(alias p) { p = p 1 } function pk(borrow p) { return p }\n"
      "function io(inout p) { g = 2; return p }\n"
      "BEGIN { x = 1; al(x); al(); print pk(x), pk(x + 1); print io(g), g }",
      "node", "", {}, dlDorrik);
  // A left-out one is a variable of its own; reads and writes go through.
  EXPECT_TRUE(has(t, "function f_al(l_p: RtRef = rt_cell(undefined)): void {"));
  EXPECT_TRUE(has(t, "l_p.put("));
  EXPECT_TRUE(has(t, "f_al(rt_alias(() => x, (__rv: AwkVal) => { "));
  EXPECT_TRUE(has(t, "f_pk(rt_ref(() => x, "));
  EXPECT_TRUE(has(t, "f_pk(rt_cell("));
  // An inout one where the callee names a global keeps its tuple result,
  // but its variable is written through the reference alone.
  EXPECT_TRUE(has(t, "return rt_vals(rt_share(l_p.v), l_p.v) as [AwkVal, AwkVal];"));
  EXPECT_TRUE(has(t, "__t1 = f_io(rt_ref(() => g, (__rv: AwkVal) => { (g = __rv); })), __t1[0])"));
}

TEST_F(GenerateTs, LambdasCaptureValues) {
  std::string t = emit("BEGIN { x = 1; f = lambda(v) { return v + x + NR }; print f.(2) }", "node",
                       "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "new RtFn((__a"));
  EXPECT_TRUE(has(t, "}, [\"v\"]))(x);"));
  EXPECT_TRUE(has(
      t, "rt_invoke(rt_callable(f, \"attempt to invoke a non-callable value (line 1)\"), [2])"));
}

TEST_F(GenerateTs, Int64ArithmeticIsExact) {
  std::string t = emit("BEGIN { let a: i64 = 9223372036854775807; print a - 1, -a, a / 2 }", "node",
                       "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "const __ombrix_let_a_1: bigint = 9223372036854775807n;"));
  EXPECT_TRUE(has(t, "rt_i64_sub((__ombrix_let_a_1"));
  EXPECT_TRUE(has(t, "as bigint), 1n, \"source:1\")"));
  EXPECT_TRUE(has(t, "rt_i64_neg((__ombrix_let_a_1"));
  EXPECT_TRUE(has(t, "Number((__ombrix_let_a_1"));
}

TEST_F(GenerateTs, DeclaredIntegersKeepTheirWidthAndOverflowMode) {
  struct Case {
    const char* src;
    const char* piece;
    bool wrap = false;
  } cases[] = {
      // A narrow operand on the left gives the sum its range; on the right
      // beside a literal too.
      {"BEGIN { let x: i16 = 1; print x + 768 }", "rt_to_width((rt_num(__ombrix_let_x_1"},
      {"BEGIN { let x: u8 = 1; print 2 * x }", ", 0, 255, \"source:1\")"},
      // Under the pragma the same arithmetic wraps, 64-bit ones too.
      {"BEGIN { let y: u8 = 255; y = y + 1; print y }", "rt_wrap_width((", true},
      {"BEGIN { let x: i64 = 1; x++; print x - 1 }", "BigInt.asIntN(64, ", true},
      // A narrow parameter is a number, which the call wraps; its sums trap.
      {"function f(n: i8) { return n + 1 } BEGIN { print f(300) }",
       "function f_f(l_n: number = 0): "},
      {"function f(n: i8) { return n + 1 } BEGIN { print f(300) }",
       "f_f(rt_wrap_width(300, -128, 127))"},
      {"function f(n: i32) { return n + 1 } BEGIN { print f(3) }", ", -2147483648, 2147483647, "},
      // int of a quotient of integers by a literal that keeps it an integer
      // is exact; comparisons with a literal past 2^53 too.
      {"BEGIN { let a: i64 = 7; print int(a / 2) }", "rt_i64_quot((__ombrix_let_a_1"},
      {"BEGIN { let a: int = 1; print (a == 9007199254740993) }",
       " === (9007199254740993n as bigint))"},
      // Literals past the range overflow; a plain store of 64-bit
      // arithmetic stays exact in an untyped variable.
      {"BEGIN { y = 9223372036854775807 + 1 }", "rt_i64_add((9223372036854775807n), (1n), "},
      {"BEGIN { let g: int = 5; q = g - 1 }", "q = rt_i64_sub((__ombrix_let_g_1"},
      // A sign over 64-bit arithmetic, or over a declared integer, too.
      {"BEGIN { let g: int = 5; q = -(g - 1) }", "q = rt_i64_neg(rt_i64_sub((__ombrix_let_g_1"},
      {"BEGIN { let g: int = 5; s = -g }", "s = rt_i64_neg((__ombrix_let_g_1"},
      // A declared integer result is an operand of the same arithmetic.
      {"function w(): int { return 1 } BEGIN { q = w() * 3 }",
       "q = rt_i64_mul((f_w() as bigint), 3n"},
      {"BEGIN { let g: int = 5; r = g % 4 }", "r = ((__ombrix_let_g_1"},
      // An element keeps the int64 and its overflow error.
      {"function f(n: int) { a[1] = n * 2 } BEGIN { f(1) }", "rt_i64_mul((l_n as bigint), 2n"},
      // The converters keep the low bits; & without an implementation fails.
      {"BEGIN { print u8(300), i16(x) }", "rt_conv_width(300, 8, false)"},
      {"BEGIN { print i16(x) }", ", 16, true)"},
      {"BEGIN { print a & b, a | b }", "rt_overload_only(\"&\", a, b)"},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.src, "node", "", {}, dlDorrik, c.wrap);
    EXPECT_TRUE(has(t, c.piece)) << c.src << "\n" << t.substr(t.find("ombrix_main"));
  }
  // Without the pragma nothing wraps.
  EXPECT_FALSE(has(emit("BEGIN { let y: u8 = 1; y++; print y }", "node", "", {}, dlDorrik),
                   "rt_wrap_width(("));
}

TEST_F(GenerateTs, ASignOverAChoiceOfIntegerArithmeticIsItsExactInteger) {
  // The chosen arm takes the ?:'s place, so a sign negates its int64, which
  // traps past the 64-bit range; as an operand of untyped arithmetic the
  // whole stays a double.
  const std::string big = "100000000 * 100000000 * 100000000";
  const std::string arm =
      "rt_i64_mul(rt_i64_mul((100000000n), (100000000n), \"source:1\"), "
      "(100000000n), \"source:1\")";
  struct Case {
    std::string src;
    std::string piece;
    bool exact;
  } cases[] = {
      {"BEGIN { x = 1; print -(x ? " + big + " : 0) }",
       "rt_i64_neg((rt_bool(x) ? " + arm + " : (0n)), \"source:1\")", true},
      {"BEGIN { x = 1; print -(2 * (x ? " + big + " : 0)) }",
       "rt_i64_neg(rt_i64_mul((2n), (rt_bool(x) ? " + arm, true},
      {"BEGIN { x = 1; let n: int = 0; n = -(x ? " + big + " : 0) }",
       " = rt_i64_neg((rt_bool(x) ? " + arm, true},
      {"BEGIN { x = 1; print 1 + -(x ? 0 : " + big + ") }",
       "rt_i64_add((1n), rt_i64_neg((rt_bool(x) ? (0n) : " + arm, true},
      {"BEGIN { x = 1; y = 1; print y * -(x ? " + big + " : 0) }",
       "(rt_num(y) * (-(rt_bool(x) ? (100000000 * 100000000 * 100000000) : 0)))", false},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.src, "node", "", {}, dlDorrik);
    std::string body = t.substr(t.find("ombrix_main"));
    EXPECT_TRUE(has(body, c.piece)) << c.src << "\n" << body;
    EXPECT_EQ(has(body, "rt_i64_mul("), c.exact) << c.src;
  }
}

TEST_F(GenerateTs, ArgumentsRunLeftToRight) {
  struct Case {
    const char* src;
    const char* piece;
  } cases[] = {
      // JavaScript evaluates call arguments left to right, as other AWKs
      // evaluate a built-in's: no temporaries reorder them.
      {"BEGIN { print index(a[i++], a[i++]) }", "rt_index(rt_str(a.ref(rt_key((__t1"},
      {"BEGIN { s = \"abc\"; print substr(s, (s = \"x\") ? 2 : 1) }",
       "rt_substr(rt_str(s), ((((s = \"x\")"},
      {"BEGIN { f = \"%d\"; print sprintf(f, j++) }", "rt_sprintf(rt_str(f), (__t1"},
  };
  for (const Case& c : cases) EXPECT_TRUE(has(emit(c.src), c.piece)) << c.src;
  // A long concatenation is one flat list, which the checker takes however long.
  std::string chain = "BEGIN { s = \"a\"";
  for (int i = 0; i < 100; i++) chain += " \"b\"";
  EXPECT_TRUE(has(emit(chain + "; print s }"), "s = [\"a\", \"b\", \"b\""));
  EXPECT_TRUE(has(emit("BEGIN { s = \"a\" x \"b\"; print s }"), "s = (\"a\" + rt_str(x) + \"b\")"));
  // A name given twice (dorrik; AWK rejects it) binds the first argument,
  // as the interpreter binds it.
  EXPECT_TRUE(has(
      emit("function d(a, a, b) { return a b } BEGIN { print d(1, 2, 3) }", "node", "", {},
           dlDorrik),
      "function f_d(l_a: AwkVal = undefined, __dup1: any = undefined, l_b: AwkVal = undefined)"));
}

TEST_F(GenerateTs, CallsBindByPositionAndName) {
  struct Case {
    const char* src;
    const char* piece;
  } cases[] = {
      // In order: passed as they are, a parameter left out between unset,
      // trailing ones omitted.
      {"function f(a, b, c) { return a c } BEGIN { print f(1, c: 3) }", "f_f(1, undefined, 3)"},
      {"function f(a, b, c) { return a } BEGIN { print f(a: x) }", "f_f(rt_share(x))"},
      // Out of order: evaluated as written, then passed by position.
      {"function f(a, b) { return a b } BEGIN { print f(b: g(1), a: g(2)) } function g(v) { return "
       "v }",
       "(__t1 = f_g(1), __t2 = f_g(2), f_f(__t2, __t1))"},
      // A function value binds names when it is called; a lambda's default
      // fills what the call leaves out.
      {"BEGIN { f = lambda(a, b = 10) { return a + b }; print f.(b: 5, a: 1) }",
       "rt_invoke_named(rt_callable(f, \"attempt to invoke a non-callable value (line 1)\"), [5, "
       "1], [\"b\", \"a\"])"},
      // The callee is checked before the arguments run.
      {"BEGIN { h = lambda(v) { return v }; x = 5; print x(g()) } function g() { return 1 }",
       "rt_invoke(rt_callable(x, \"call to undefined function 'x' at line 1\"), "
       "[f_g()])"},
      // A named function as a value: an argument left out is the empty text.
      {"function s(a, b) { return a b } BEGIN { t = s; print t.() }",
       "(1 in __a1 ? __a1[1] : \"\")"},
      {"BEGIN { f = lambda(a, b = 10) { return a + b }; print f.(1) }", "(1 in __a"},
      {"BEGIN { f = lambda(a, b = 10) { return a + b }; print f.(1) }", " ? __a"},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.src, "node", "", {}, dlDorrik);
    EXPECT_TRUE(has(t, c.piece)) << c.src << "\n" << t.substr(t.find("// ---- ombrix"));
  }
  EXPECT_EQ(refusal("function f(a) { return a } BEGIN { print f(b: 1) }", dlDorrik)
                .rfind("--emit-ts: call to f: ", 0),
            0u);
}

TEST_F(GenerateTs, SelfTailCallsLoop) {
  std::string t = emit(
      "function down(s, n, k) { if (n == 0) return s; return down(s \"x\", n - 1) }\n"
      "BEGIN { print down(\"a\", 5) }",
      "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "  __tail: for (;;) {\n"));
  // The arguments are evaluated before any parameter changes; the one left
  // out starts unset.
  EXPECT_TRUE(has(t, "l_s = __t"));
  EXPECT_TRUE(has(t, "l_k = undefined;\n"));
  EXPECT_TRUE(has(t, "continue __tail;\n"));
  // A call that is no tail call stays a call.
  EXPECT_FALSE(
      has(emit("function f(n) { if (n == 0) return 0; return 1 + f(n - 1) } BEGIN { print f(3) }"),
          "__tail"));
}

TEST_F(GenerateTs, DeclaredResultsAndGlobals) {
  struct Case {
    const char* src;
    const char* piece;
  } cases[] = {
      // A bare return gives an integer or boolean result's zero, any other
      // declared result unset.
      {"function g(n): int { if (n) return; return 5 } BEGIN { print g(1) }", "return 0n;"},
      {"function g(n): i8 { if (n) return; return 5 } BEGIN { print g(1) }", "return 0;"},
      {"function u(n): float { if (n) return; return 2.5 } BEGIN { print u(1) }",
       "return undefined;"},
      // A bool result is the int64 of what is returned.
      {"function b(n): bool { return n > 1 } BEGIN { print b(2) }",
       "return rt_i64_sat(((rt_cmp(l_n, 1) > 0) ? 1 : 0));"},
      {"function b(n): bool { return 2.5 } BEGIN { print b(2) }", "return rt_i64_sat(2.5);"},
      {"function h(x: f32) { return x } BEGIN { print h(0.1) }", "f_h(Math.fround(0.1"},
      // A declared result returned as its type is typed so, and callers
      // take it as one; where a return can leave it unset it stays AwkVal.
      {"function w(): int { return 1 } BEGIN { print w() }", "function f_w(): bigint {"},
      {"function w(): u8 { return 300 } BEGIN { print w() }", "function f_w(): number {"},
      {"function h(x): float { return x / 2 } BEGIN { print h(3) + 1 }",
       "): number {\n  return rt_num(l_x) / 2;\n}\n"},
      {"function h(x): float { return x / 2 } BEGIN { print h(3) + 1 }", "f_h(3) + 1"},
      {"function u(n): float { if (n) return; return 2.5 } BEGIN { print u(1) }", "): AwkVal {"},
      // An undeclared result the signature types as a number or a string
      // is typed so where every return gives one.
      {"function a(x) { return x + 1 } BEGIN { print a(1) }",
       "function f_a(l_x: AwkVal = undefined): number {\n  return rt_num(l_x) + 1;\n}\n"},
      {"function b(x) { return x \"!\" } BEGIN { print b(1) }", "): string {\n"},
      {"function c(x) { if (x) return 1; return \"s\" } BEGIN { print c(1) }", "): AwkVal {\n"},
      // Its calls are typed so once the function is written; one written
      // before it reads the value.
      {"function a(x) { return x + 1 } BEGIN { print a(1) + 1 }", "RT.ORS)((f_a(1) + 1)));"},
      {"function b(x) { return x \"!\" } function g(s) { let t = b(s); print t } BEGIN { g(1) }",
       "  const __ombrix_let_t_1: string = f_b(rt_share(l_s));\n"},
      {"function g() { return a(1) + 1 } function a(x) { return x + 1 } BEGIN { print g() }",
       "  return rt_num(f_a(1)) + 1;\n"},
      // A str result is what is returned, as it is.
      {"function s(x): str { return x + 1 } BEGIN { print s(3) }",
       "): AwkVal {\n  return rt_num(l_x) + 1;\n"},
      // A type parameter's or a trait's parameter holds what it is given.
      {"function f[T](x: T) { return x } BEGIN { print f[int](1) }",
       "function f_f(l_x: AwkVal = undefined)"},
      // A declared int global read before its declaration's store is unset.
      {"BEGIN { print n } n: int = 5; BEGIN { print n + 1 }", "let n: AwkVal = undefined;"},
      {"BEGIN { print n } n: int = 5; BEGIN { print n + 1 }", "rt_i64_add(((n ?? 0n) as bigint)"},
      {"n: int = 5; BEGIN { print n + 1 }", "let n: AwkVal = 0n;"},
      // A frozen declaration freezes its value or its slot.
      {"BEGIN { let frozen y = 3; y = 4 }", "_frozen: boolean = rt_freeze(__ombrix_let_y_1)"},
      // In a for header the value and its flag are one declaration.
      {"BEGIN { for (let frozen j = 1; j < 3; j++) print j }",
       "for (let __ombrix_let_j_1: AwkVal = 1, __ombrix_let_j_1_frozen: boolean = "
       "rt_freeze(__ombrix_let_j_1); "},
      // A parameter's flag is unset on each call; a reference parameter
      // freezes the caller's variable, whose flag its reference is given.
      {"function f(x) { freeze x; x = 1 } BEGIN { f(1) }", "  let l_x_frozen: boolean = false;"},
      {"function f(x) { freeze x; x = 1 } BEGIN { f(1) }", "rt_frozen_slot(l_x_frozen, \"x\")"},
      {"function f(alias x) { freeze x } BEGIN { f(y) }",
       "if (rt_freeze(l_x.v)) l_x.freezeSlot();"},
      {"function f(alias x) { freeze x } BEGIN { f(y) }",
       ", (__f: boolean) => (__f ? (__frozen_y = true) : __frozen_y))"},
      {"function f(alias x) { x = 1 } BEGIN { let frozen y = 2; f(y) }",
       "rt_frozen_slot(l_x.frozen, \"x\")"},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.src, "node", "", {}, dlDorrik);
    EXPECT_TRUE(has(t, c.piece)) << c.src << "\n" << t.substr(t.find("// ---- ombrix"));
  }
}

TEST_F(GenerateTs, StructOperandsDispatchToTheImplementations) {
  std::string t = emit(
      "struct V { x: any }\nfunction __trait_dispatch_add(a, b) { return V(a.x + b.x) }\n"
      "function __trait_dispatch_neg(a) { return V(-a.x) }\n"
      "BEGIN { p = V(1); s = p + p; n = -p; print s.x, n.x, p * 2, 3 + 4 }",
      "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, " instanceof RtStruct ? rt_struct_op(\"+\", __t"));
  EXPECT_TRUE(has(t, ", f___trait_dispatch_add_) : "));
  // Without an implementation the operator's fallback computes.
  EXPECT_TRUE(has(t, "rt_struct_op(\"*\", __t"));
  EXPECT_TRUE(has(t, ", null) : "));
  EXPECT_TRUE(has(t, " instanceof RtStruct ? f___trait_dispatch_neg_(__t"));
  // Operands that cannot be structs compute as without implementations.
  EXPECT_TRUE(has(t, "(3 + 4)"));
}

TEST_F(GenerateTs, DataBuiltinsCallThePrelude) {
  struct Case {
    const char* src;
    const char* piece;
  } cases[] = {
      // Fields a store by name converts to are known to the struct's type.
      {"struct P { x: int, y: str, z: any }\nBEGIN { print MakeStruct(\"P\", [\"y\", \"x\"], [1, "
       "2]) }",
       "new RtStructType(\"P\", [\"x\", \"y\", \"z\"], [false, false, false], [\"int\", \"str\", "
       "\"\"]);"},
      {"struct P { x: int }\nBEGIN { print MakeStruct(\"P\", [\"x\"], [1]) }",
       "rt_MakeStruct(\"P\", rt_coll(\"List\", rt_vals(\"x\")), rt_coll(\"List\", rt_vals(1)))"},
      {"BEGIN { print Fields(p), CollectionInfo([1]), EnumInfo(MakeEnum(\"C\", \"R\", 0)) }",
       "rt_EnumInfo(rt_MakeEnum(\"C\", \"R\", 0))"},
      // An odd count fails before any argument runs.
      {"BEGIN { print ValueDict(f()) } function f() { return 1 }", "rt_value_dict_odd())"},
      {"BEGIN { print ValueDict(\"a\", 1), ValueList() }", "rt_ValueDict(\"a\", 1)"},
      // Several subscripts walk nested collections, made as a store walks them.
      {"BEGIN { d = {}; d[\"n\", \"m\"] = 7; print d[\"n\", \"m\"] }",
       "rt_get_path(d, \"n\", \"m\")"},
      {"BEGIN { d = {}; d[\"n\", \"m\"] = 7; print d[\"n\", \"m\"] }",
       ", rt_set_path(rt_csub(d), __t"},
      // JSON, copy counting, compl in its declared width, big-number handles
      // and UTF-8 runes call the prelude with their arguments in its forms.
      {"BEGIN { print JsonStringify(JsonParse(\"[1]\")) }",
       "rt_JsonStringify(rt_JsonParse(\"[1]\"))"},
      {"BEGIN { print _json_native_parse(\"1\", 0, 0, 0, 0) }",
       "rt__json_native_parse(\"1\", 0, 0, 0, 0)"},
      {"BEGIN { print ValueCOWReset(), ValueCOWCopies() }", "rt_ValueCOWCopies())"},
      // A value mutation of a collection built in place hands that one back,
      // which the store takes unshared; one of a variable's is shared.
      {"BEGIN { n = ValuePush(ValueList(1), 2); print n }",
       "n = rt_ValuePush(rt_ValueList(1), 2);"},
      {"BEGIN { v = ValueList(1); n = ValueSetPath(v, 0, 2); print n }",
       "n = rt_share(rt_ValueSetPath(v, 0, 2));"},
      {"BEGIN { let x: u8 = 5; print compl(x) }", ", 8)"},
      {"BEGIN { print compl(1) }", "rt_compl(1, 64)"},
      {"BEGIN { h = bn_from_str(\"12\"); print bn_to_str(h) }", "rt_bn_from_str(\"12\")"},
      {"BEGIN { print bn_new() }", "rt_bn_new()"},
      {"BEGIN { print _utf8_rune_substr(\"ab\", 1, 1) }", "rt__utf8_rune_substr(\"ab\", 1, 1)"},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.src, "node", "", {}, dlDorrik);
    EXPECT_TRUE(has(t, c.piece)) << c.src << "\n" << t.substr(t.find("// ---- ombrix"));
  }
}

TEST_F(GenerateTs, SelectPollsThenRunsTheGuardOutsideItsLoop) {
  std::string t = emit(
      "function f(c) { select { recv(c) as m: { print m } } }\n"
      "BEGIN { c = Channel(); for (i = 0; i < 3; i++) select { default: { print \"d\" } "
      "send(c, i): { break } } }",
      "node", "", {}, dlDorrik);
  // A function that selects waits, so it is async.
  EXPECT_TRUE(has(t, "async function f_f("));
  EXPECT_TRUE(has(t, "if (rt_can_recv(__selh"));
  EXPECT_TRUE(has(t, "await rt_select_wait([__selh"));
  // A default guard ends the polling at once; the send's break stands
  // after the loop, where it leaves the for.
  EXPECT_TRUE(has(t, "            __sel3 = -1;\n            break __selloop3;\n          }\n"));
  EXPECT_TRUE(has(t, "          } else if (__sel3 === 1) {\n            break;\n"));
  EXPECT_FALSE(has(t, "rt_coop_start();"));
}

TEST_F(GenerateTs, CoopHatchesMakeTheRunCoroutines) {
  std::string t = emit(
      "function w(c) { send(c, 1) } BEGIN { c = Channel(); hatch coop w(c); "
      "print recv(c) }",
      "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "  rt_coop_start();\n"));
  EXPECT_TRUE(has(t,
                  "  __awk_status = __awk_g_at(__awk_g, await rt_coop_finish(__awk_status, "
                  "!__awk_failed, __awk_failure));\n"));
}

// A function no return gives a value to is void; a call whose value is
// used reads it as the uninitialised value.
TEST_F(GenerateTs, FunctionsWithoutValuesAreVoid) {
  std::string t = emit(
      "function p(x) { print x } function s(inout a) { a = 2 }\n"
      "function w(x) { await(x) }\n"
      "BEGIN { y = p(1); p(2); s(z); w(3); print y, z }",
      "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "function f_p(l_x: AwkVal = undefined): void {\n"));
  EXPECT_TRUE(has(t, "(f_p(1) as AwkVal)"));
  EXPECT_TRUE(has(t, "function f_s(l_a: AwkVal = undefined): [undefined, AwkVal] {\n"));
  EXPECT_TRUE(has(t, "return rt_vals(undefined, l_a) as [undefined, AwkVal];\n"));
  EXPECT_TRUE(has(t, "async function f_w(l_x: AwkVal = undefined): Promise<void> {\n"));
}

// A parameter declared numeric is a bigint or a number under dorrik: every
// way of calling it hands over the value converted, and one left out is
// zero; the other dialects convert on entry and keep what is stored later.
TEST_F(GenerateTs, NumericParametersTakeConvertedArguments) {
  const char* src =
      "function f(n: int, y: float, z: u8) { return n * 2 }\n"
      "function c(n: int, acc: int) { if (n <= 0) return acc; return c(n - 1) }\n"
      "BEGIN { g = f; print g.(3), f(y: 1, n: \"4\"), c(3, 1); t = hatch coop f(\"5\") }";
  std::string t = emit(src, "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "function f_f(l_n: bigint = 0n, l_y: number = 0, l_z: number = 0): "));
  EXPECT_FALSE(has(t, "l_n = rt_i64_param(l_n);"));
  EXPECT_TRUE(has(t, "f_f(rt_i64_param(\"4\"), 1)"));
  EXPECT_TRUE(has(t, "f_f(rt_i64_param((0 in __a"));
  EXPECT_TRUE(has(t, "rt_wrap_width(rt_num((2 in __a"));
  EXPECT_TRUE(has(t, "f_f(rt_i64_param(__h0))"));
  // A self tail call that leaves one out rebinds it to zero.
  EXPECT_TRUE(has(t, "      l_acc = 0n;\n      continue __tail;\n"));
  std::string k = emit("function f(n: int, y: float) { return n * 2 } BEGIN { print f(1) }");
  EXPECT_TRUE(has(k, "function f_f(l_n: AwkVal = undefined, l_y: AwkVal = undefined"));
  EXPECT_TRUE(has(k, "  l_n = rt_i64_param(l_n);\n"));
}

// await waits for what it is given, so a function that awaits is async
// and its callers await it.
TEST_F(GenerateTs, AwaitMakesItsFunctionAsync) {
  std::string t =
      emit("function f(x) { return await(x) + 1 } BEGIN { print f(2) }", "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "async function f_f(l_x: AwkVal = undefined): Promise<number> {\n"));
  EXPECT_TRUE(has(t, "  return rt_num((await l_x)) + 1;\n"));
  EXPECT_TRUE(has(t, "(await f_f(2))"));
}

// A program that hatches keeps its globals in one context per task: a
// hatched call starts on fresh ones, and code that awaited takes its own
// back. One that hatches nothing keeps module-level variables.
TEST_F(GenerateTs, HatchedTasksRunOnGlobalsOfTheirOwn) {
  std::string t = emit(
      "function w() { n = n + 1; return n } BEGIN { n = 4; h = hatch thread w(); print recv(h), n "
      "}",
      "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t,
                  "class __AwkGlobals {\n  n: AwkVal = undefined;\n  h: AwkVal = undefined;\n"
                  "  __rt: typeof RT | null = null;\n  __rec: RtRecord | null = null;\n"
                  "  __thread: boolean = false;\n}\n"));
  EXPECT_TRUE(has(t, "rt_hatch(() => __awk_fresh(() => f_w(), true), \"thread\")"));
  EXPECT_TRUE(has(t, "__awk_g_at(__awk_g, await rt_recv(__awk_g.h))"));
  EXPECT_TRUE(has(t, "__awk_g.n = "));
  std::string plain = emit("function w() { n = n + 1; return n } BEGIN { n = 4; print w() }",
                           "node", "", {}, dlDorrik);
  EXPECT_FALSE(has(plain, "__AwkGlobals"));
  EXPECT_TRUE(has(plain, "let n: AwkVal = undefined;\n"));
}

// Each task's specials and record are swapped in with its context, and
// its globals' freeze flags are fields of the context (as its statics are,
// which become globals), where a program that hatches nothing keeps them
// at module level.
TEST_F(GenerateTs, HatchedTasksOwnSpecialsStaticsAndFreezeFlags) {
  std::string t = emit(
      "function c() { static k = 0; k++; return k } function w() { return c() } "
      "BEGIN { g = 1; freeze g; print recv(hatch thread w()), c() }",
      "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(t, "  __frozen_g: boolean = false;\n"));
  EXPECT_TRUE(has(t, "if (rt_freeze(__awk_g.g)) __awk_g.__frozen_g = true;"));
  EXPECT_TRUE(has(t, "__awk_g.__ombrix_static_k_1_ = 0;"));
  EXPECT_TRUE(has(t, "  Object.assign(RT, g.__rt ?? rt_fresh_specials());\n"));
  EXPECT_TRUE(has(t, "  Object.assign(RT_REC, g.__rec ?? new RtRecord());\n"));
  EXPECT_FALSE(has(t, "\nlet __frozen_g"));
  std::string plain = emit("BEGIN { g = 1; freeze g; print g }", "node", "", {}, dlDorrik);
  EXPECT_TRUE(has(plain, "\nlet __frozen_g: boolean = false;\n"));
  EXPECT_FALSE(has(plain, "__awk_use"));
}

// getval passes its mode, source, timeout and count, absent ones as
// undefined, and sets its target only when something was read.
TEST_F(GenerateTs, GetvalReadsThroughTheRuntime) {
  struct Case {
    const char* src;
    const char* host;
    const char* call;
  } cases[] = {
      {"BEGIN { getval(x) }", "node",
       " = await rt_getval(\"\", undefined, undefined, undefined), "},
      {"BEGIN { getval(x, 0.5, 4) }", "web", " = await rt_getval(\"\", undefined, 0.5, 4), "},
      {"BEGIN { getval(x) < \"f\" }", "node",
       " = await rt_getval(\"<\", \"f\", undefined, undefined), "},
      {"BEGIN { \"ls\" | getval(x, 0, 10) }", "deno", " = await rt_getval(\"|\", \"ls\", 0, 10), "},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.src, c.host, "", {}, dlDorrik);
    EXPECT_TRUE(has(t, c.call)) << c.src;
    EXPECT_TRUE(has(t, "[0] > 0 ? ")) << c.src;
  }
  // A function that reads with getval waits, so it is async.
  EXPECT_TRUE(
      has(emit("function f() { return getval(x) } BEGIN { print f() }", "node", "", {}, dlDorrik),
          "async function f_f("));
}

// The file-system built-ins and temporary paths call the prelude with their
// arguments as values; remove_dir may leave out its second argument.
TEST_F(GenerateTs, FileSystemBuiltinsCallThePrelude) {
  struct Case {
    const char* src;
    const char* call;
  } cases[] = {
      {"BEGIN { print dk_native_fs_mkdir_p(\"a/b\") }", "rt_dk_native_fs_mkdir_p(\"a/b\")"},
      {"BEGIN { print dk_native_fs_mkfifo(\"f\", \"0600\") }",
       "rt_dk_native_fs_mkfifo(\"f\", \"0600\")"},
      {"BEGIN { print dk_native_fs_remove_dir(\"a\") }", "rt_dk_native_fs_remove_dir(\"a\")"},
      {"BEGIN { print dk_native_fs_last_error() }", "rt_dk_native_fs_last_error()"},
      {"BEGIN { print _tempfile_mkstemp(\"t\") }", "rt__tempfile_mkstemp(\"t\")"},
  };
  for (const Case& c : cases)
    for (const char* host : {"node", "bun", "deno"})
      EXPECT_TRUE(has(emit(c.src, host, "", {}, dlDorrik), c.call)) << c.src << " " << host;
}

// Bytes values are views the prelude makes, indexes, slices and searches;
// a declaration copies unless it takes a slice; a mapped file needs fs.
TEST_F(GenerateTs, BytesCallThePrelude) {
  struct Case {
    const char* src;
    const char* piece;
  } cases[] = {
      {"BEGIN { let b: bytes = \"ab\"; print b }", "= rt_bytes(\"ab\");"},
      {"BEGIN { let b: bytes = \"ab\"; let s: bytes = b[0:1]; print s }",
       "rt_share(rt_bytes_slice(__ombrix_let_b_1"},
      {"BEGIN { let b: bytes = \"ab\"; b[0:1] = \"xy\" }", "rt_bytes_set_slice(__ombrix_let_b_1"},
      {"BEGIN { print bytes(\"abc\")[1] }", "rt_get_path(rt_bytes(\"abc\"), 1)"},
      {"BEGIN { print find(bytes(\"abc\"), \"c\", 1) }", "rt_find(rt_bytes(\"abc\"), \"c\", 1)"},
      {"BEGIN { print to_str(Bytes(\"a\")) }", "rt_to_str(rt_bytes_frozen(\"a\"))"},
      {"BEGIN { m = mmap(\"f\", \"fs\"); print close(m) }", "rt_close_value(m)"},
      {"BEGIN { m = mmap(\"f\", \"fs\") }", "rt_mmap(\"f\", \"fs\", false)"},
      {"function first(b: bytes) { return b[0] } BEGIN { print first(\"A\") }",
       "l_b = rt_bytes(l_b);"},
      // builtins.sort reaches the built-in past a user function of its name.
      {"function sort(x) { return 1 } BEGIN { print builtins.sort([2, 1]) }", "rt_sort(rt_coll("},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(has(emit(c.src, "node", "", {}, dlDorrik), c.piece)) << c.src;
  EXPECT_EQ(refusal("BEGIN { m = mmap(\"f\", \"fs\") }", dlDorrik, "web"),
            "--emit-ts: mmap has no lowering on the web host (line 1)");
}

// Coprocesses and the process built-ins call the prelude of the hosts with
// child processes; the browser has none.
TEST_F(GenerateTs, ProcessBuiltinsCallThePrelude) {
  struct Case {
    const char* src;
    const char* piece;
  } cases[] = {
      {"BEGIN { t = dk_native_coproc_spawn(\"cat\"); print dk_native_coproc_read(t) }",
       "rt_coproc_read(t)"},
      {"BEGIN { t = coproc_spawn(\"cat\"); print coproc_read_all(t) }",
       "rt_coproc_read_all(t, 5000)"},
      {"BEGIN { print dk_native_coproc_exec_argv_opts([\"true\"]) }",
       "rt_coproc_exec_argv_opts(rt_coll(\"List\", rt_vals(\"true\")), rt_dict([]))"},
      {"BEGIN { print dk_native_os_kill(1, \"TERM\") }", "rt_dk_native_os_kill(1, \"TERM\")"},
      {"BEGIN { dk_native_os_exit(3) }", "rt_os_exit(3)"},
      {"BEGIN { print _crypto_sha256_hex(\"abc\") }",
       "rt_crypto_digest(\"sha256\", \"abc\", true)"},
      {"BEGIN { print _crypto_hmac_sha256(\"k\", \"m\") }", "rt_crypto_hmac(\"k\", \"m\", false)"},
  };
  for (const Case& c : cases)
    for (const char* host : {"node", "bun", "deno"})
      EXPECT_TRUE(has(emit(c.src, host, "", {}, dlDorrik), c.piece)) << c.src << " " << host;
  EXPECT_EQ(refusal("BEGIN { t = dk_native_coproc_spawn(\"cat\") }", dlDorrik, "web"),
            "--emit-ts: coprocesses have no lowering on the web host (line 1)");
  EXPECT_EQ(refusal("BEGIN { print _crypto_md5_hex(\"a\") }", dlDorrik, "web"),
            "--emit-ts: the crypto built-ins have no lowering on the web host (line 1)");
}

TEST_F(GenerateTs, UnknownHost) { EXPECT_THROW(emit("BEGIN { }", "Bun"), TsEmitError); }

}  // namespace
}  // namespace ombrix
