// Calls in emitted units: user-function names, argument binding and order,
// closures, struct construction, callable variables and externs, and the
// refusals the interpreter keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "frontend/analysis/analyzer.hpp"

namespace ombrix {

// Declared by hand in ombrix and outside the unnamed namespace. Inside it, this line would declare
// a separate local function that has no body. The signature has to follow the parser's definition,
// and with no defaults given here each call passes all six arguments.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Holds the outcome of one emit call. One of the two strings is filled and the other stays empty,
// so tests take an empty refusal to mean that the program was accepted.
struct Unit {
  std::string text;
  std::string refusal;
};

// Runs the whole way from source to C text: parse, analyze, generate. Tests compare the resulting
// text and do not compile or run it.
Unit emit(const std::string& src, Dialect d = dlDorrik) {
  // Parsing and analysis stand outside the try block, so an error thrown there is not reported as
  // a refusal but leaves emit and fails the test. The reference also keeps the tree alive while
  // generateC works on the bare pointer taken from it.
  NodeRef p = parseSourceRaising(src, d, ".", false, "", false);
  AnalysisResult a;
  // Fills `a`, which generateC reads together with the same tree, so this has to come first and
  // with the same dialect.
  analyze(p.get(), d, a);
  Unit u;
  try {
    // When generateC throws, the assignment does not happen and no partial text is left in the
    // result.
    u.text = generateC(p.get(), a, false, false, {}, "", {}, d, {}, false);
  } catch (const CEmitUnsupported& e) {
    u.refusal = e.what();
  }
  return u;
}

// Keeps no state of its own, since emit builds a new tree and analysis for each program. The one
// thing shared is the analyzer's setup, done once before the first test.
class CCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

// One program with the pieces its C text must hold. The name is there only for failure messages,
// as a unit is too long to recognize a case by.
struct TextCase {
  const char* name;
  const char* program;
  // Each piece is searched for from the start of the text, separately from the others. Their order
  // in this list proves nothing about their order in the unit, so where sequence matters it has to
  // lie within one piece.
  std::vector<std::string> present;
};

// Arguments go to C by parameter position whatever order the call names them in: f(b: 1, a: 2)
// becomes awk_f((2LL), (1LL)). If they have effects, they are first bound to __ombrix_arg
// temporaries in the order written. A left-out scalar is passed as ombrix_v_uninit() and a
// left-out array as a fresh temporary one, because the C function takes every parameter. An extern
// called with too many arguments still evaluates them all, so x++ takes place before the failure
// is raised.
TEST_F(CCalls, LowersCallsToTheseTexts) {
  // A tail call reads its new arguments into __awk_tco_ temporaries before it writes any
  // parameter. In swap(b, a), writing a first would lose the value that b needs. Functions that
  // call each other in tail position share one body and jump between labels: ev(10) goes to od(9),
  // then ev(8), and after ten jumps ev(0) returns 1 without the C stack growing. Each keeps a thin
  // wrapper that passes its entry number and fills the other function's parameters with 0.
  const TextCase cases[] = {
      {"positional boxed call",
       "function f(a, b) { return a b } BEGIN { x = f(1, 2) }",
       {"int awk_f(int _a0, int _a1)", "awk_f(ombrix_v_num(1.0), ombrix_v_num(2.0))"}},
      {"missing scalar argument",
       "function f(a, b) { return a } BEGIN { x = f(1) }",
       {"awk_f(ombrix_v_num(1.0), ombrix_v_uninit())"}},
      {"named arguments pass in parameter order",
       "function f(a, b) { return a } BEGIN { x = f(b: 1, a: 2) }",
       {"awk_f((2LL), (1LL))"}},
      {"effects bound in call order",
       "function g(s) { return s } function f(a, b) { return a } BEGIN { x = f(b: g(1), a: g(2)) }",
       {"int __ombrix_arg", "awk_f(__ombrix_arg"}},
      {"inout argument by reference",
       "function f(inout n) { n = 1 } BEGIN { v = 0; f(v) }",
       {"ombrix_ref_global("}},
      {"array argument by slot, checked for an operand's scalar",
       "function f(a) { a[1] = 1 } BEGIN { f(arr) }",
       {"awk_f(ombrix_a_arg(0))"}},
      {"omitted array argument",
       "function f(a) { a[1] = \"x\" } BEGIN { f() }",
       {"awk_f(ombrix_alloc_temp_arr())"}},
      // A float array would round an integer past 2^53 stored there.
      {"omitted numeric array argument stays general",
       "function f(a) { a[1] = 1 } BEGIN { f() }",
       {"awk_f(ombrix_alloc_temp_arr())"}},
      {"declared integer parameter held in C",
       "function f(x: i32) { return x } BEGIN { y = f(3) }",
       {"ombrix_int_from_value(_a0, 5, 1, \"\", 0)"}},
      {"lambda lifted",
       "BEGIN { f = lambda(x) { return x }; y = f.(1) }",
       {"int ombrix_lambda_1(int* _args, int _nargs, int* _caps, int _ncaps) {",
        "  int _a0 = (0 < _nargs && _args[0] != OMBRIX_ARG_ABSENT) ? _args[0] : "
        "ombrix_v_str(\"\");",
        "ombrix_make_closure((void*)ombrix_lambda_1, (int*)0, 0, (const char*[]){\"x\"}, 1)",
        "ombrix_invoke("}},
      {"lambda capture",
       "BEGIN { c = 1; f = lambda() { return c }; y = f.() }",
       {"ombrix_arg_set_capture(0, _caps[0]);", "(int[]){ombrix_v_slot("}},
      {"a static in a lambda stays global",
       "BEGIN { g = lambda(n) { static c = 10; c++; return c }; y = g.(1) }",
       {"ombrix_make_closure((void*)ombrix_lambda_1, (int*)0, 0,"}},
      {"typed lambda parameter",
       "BEGIN { f = lambda(x: i32) { return x }; y = f.(1) }",
       {"ombrix_arg_set(0, ombrix_v_num(ombrixCoerceI32(ombrix_vh_num(_a0))));"}},
      {"named invocation",
       "BEGIN { f = lambda(x, y) { return x }; z = f.(1, y: 2) }",
       {"ombrix_invoke_named(", "(const char*[]){\"\", \"y\"}, 2)"}},
      {"struct construction",
       "struct P { x: int, y: f64, s: str }\nBEGIN { p = P(1, 2.5, \"a\") }",
       {"ombrix_struct_construct_native(\"P\", (ombrix_struct_arg_t[]){", ", 3)"}},
      {"callable variable",
       "BEGIN { f = lambda() { return 1 }; y = f() }",
       {"ombrix_invoke(ombrix_check_callable(ombrix_v_slot(",
        "\"ombrix: call to undefined function 'f' at line 1\")"}},
      {"dynlib extern",
       "extern cbrt(cdouble) -> cdouble { kind = dynlib lib = \"(libm.so.6|libm.so)\" }\n"
       "BEGIN { y = cbrt(27) }",
       {"ombrix_v_num((double)((_awk_dl_fn_0 != NULL ? _awk_dl_fn_0 : (_awk_dl_load_0(), "
        "_awk_dl_fn_0))(ombrix_vh_num(ombrix_v_num(27.0)))))"}},
      {"extern cint saturates",
       "extern ldexp(cdouble, cint) -> cdouble { kind = dynlib lib = \"(libm.so.6)\" }\n"
       "BEGIN { y = ldexp(1.5, 4) }",
       {"ombrix_ffi_cint(ombrix_vh_num("}},
      {"header extern found in the program's own symbols",
       "extern strlen(cstring) -> cint { kind = header header = \"string.h\" }\n"
       "BEGIN { y = strlen(\"ab\") }",
       {"_awk_xs = ombrix_extern_sym(\"strlen\"); (int (*)(const char*))_awk_xs; })"
        "(ombrix_vh_str("}},
      {"runtime header extern the runtime serves, any declared count",
       "extern ombrix_gui_open(cstring) -> cint { kind = header header = \" ombrix_dozov_gui.h \" "
       "}\n"
       "BEGIN { w = ombrix_gui_open(\"t\", 2) }",
       {"ombrix_gui_call(\"ombrix_gui_open\", (const int[]){"
        "ombrix_nstr_box(((ombrix_nstr_t){\"t\", 1})), ombrix_v_num(2.0)}, 2)"}},
      {"runtime header extern without arguments",
       "extern header \"ombrix_dozov_rt.h\" { ombrix_rt_target() -> cstring }\n"
       "BEGIN { print ombrix_rt_target() }",
       {"ombrix_gui_call(\"ombrix_rt_target\", (const int*)0, 0)"}},
      {"extern called with too many arguments: each evaluated, then the run's failure",
       "extern cbrt(cdouble) -> cdouble { kind = dynlib lib = \"(libm.so.6)\" }\n"
       "BEGIN { print cbrt(1, x++) }",
       {"({ (void)(ombrix_v_num(1.0)); (void)(",
        "); ombrix_extern_arity_fail(\"cbrt\", 1, 2); })"}},
      {"extern called without its argument",
       "extern cbrt(cdouble) -> cdouble { kind = dynlib lib = \"(libm.so.6)\" }\n"
       "BEGIN { print cbrt() }",
       {"({ ombrix_extern_arity_fail(\"cbrt\", 1, 0); })"}},
      {"runtime header extern of another symbol is a foreign call",
       "extern abs(cint) -> cint { kind = header header = \"ombrix_dozov_rt.h\" }\n"
       "BEGIN { print abs(-7) }",
       {"ombrix_extern_sym(\"abs\")"}},
      {"boxed self tail call renews its frame",
       "function swap(a, b) { if (a < b) return swap(b, a); return a \"-\" b }\n"
       "BEGIN { print swap(1, 2) }",
       {"  ombrix_call_push(2);\n  enum { __awk_nslots = 2 };\n_awk_tail_top:;\n",
        "{ int __awk_tco_0 = ombrix_v_local(1); int __awk_tco_1 = ombrix_v_local(0); "
        "int __awk_tcv[] = {__awk_tco_0, __awk_tco_1}; "
        "ombrix_call_tail(__awk_nslots, 2, __awk_tcv); _a0 = __awk_tcv[0]; _a1 = __awk_tcv[1]; "
        "goto _awk_tail_top; }"}},
      {"missing tail argument starts unset",
       "function acc(n, t) { if (n == 0) return \"[\" t \"]\"; return acc(n - 1) }\n"
       "BEGIN { print acc(3, \"x\") }",
       {"int __awk_tco_1 = ombrix_v_uninit();"}},
      {"list literal",
       "BEGIN { l = [1, 2] }",
       {"ombrix_coll_list((int[]){ombrix_v_num(1.0), ombrix_v_num(2.0)}, 2)"}},
      {"declared integer result without a return",
       "function f(): int { x = 1 } BEGIN { print f() }",
       {"ombrix_ret_set(ombrix_v_int(0LL));\n_awk_epi:"}},
      {"bare return of a declared integer result",
       "function g(n): i8 { if (n) return; return 5 } BEGIN { print g(1) }",
       {"ombrix_ret_set(ombrix_v_int(0LL)); goto _awk_epi;"}},
      {"declared integer result of a value that may be no integer saturates",
       "function h(v): int { return v } BEGIN { print h(1e30) }",
       {"__awk_natret = (ombrix_clamp_int(awk_ld_0_v)); goto _awk_epi;"}},
      {"declared float result without a return is unset",
       "function g(n): float { if (n) return 1.5; x = 2 } BEGIN { print g(1) }",
       {"ombrix_ret_set(ombrix_v_uninit());\n_awk_epi:"}},
      {"a parameter name given twice is the first parameter",
       "function n(a, a, b) { if (b < 1) return a * 10; return n(a + 1, a * 100, b - 1) }\n"
       "BEGIN { print n(1, 2, 3) }",
       {"double awk_ld_0_a = _a0; (void)awk_ld_0_a;\n  (void)_a1;\n",
        "  awk_ld_0_a = __awk_tco_0;\n  awk_ld_2_b = __awk_tco_2;\n"}},
      {"native functions calling each other in tail position share one C function",
       "function ev(n) { if (n == 0) return 1; return od(n - 1) }\n"
       "function od(n) { if (n == 0) return 0; return ev(n - 1) }\nBEGIN { print ev(10) }",
       {"static double _awk_tgroup0(int _awk_tg_entry, long long _awk_tg0_0, long long "
        "_awk_tg1_0) {",
        "  switch (_awk_tg_entry) {\n    case 1: goto _awk_tg_1;\n    default: break;\n  }\n"
        "_awk_tg_0: {\n  long long _a0 = _awk_tg0_0;\n",
        "  _awk_tg1_0 = (awk_ld_0_n - 1LL);\n  goto _awk_tg_1;\n",
        "  _awk_tg0_0 = (awk_ld_0_n - 1LL);\n  goto _awk_tg_0;\n",
        "double awk_ev(long long _a0) {\n  return _awk_tgroup0(0, _a0, 0);\n}",
        "double awk_od(long long _a0) {\n  return _awk_tgroup0(1, 0, _a0);\n}"}},
      {"boxed functions in a tail-call group renew the frame to the callee's size",
       "function p(n) { if (n > 0) return q(n - 1); return \"p\" }\n"
       "function q(n) { if (n > 0) return p(n - 1); return \"q\" }\nBEGIN { print p(5) }",
       {"  enum { _awk_tg_nslots_0 = 1, _awk_tg_nslots_1 = 1 };\n",
        "    case 1: goto _awk_tg_1_in;\n",
        "_awk_tg_1_in: OMBRIX_MAYBE_UNUSED;\n  ombrix_call_push(1);\n_awk_tg_1: {\n  int _a0 = "
        "_awk_tg1_0;\n",
        "ombrix_call_tail(_awk_tg_nslots_1, 1, __awk_tcv); _awk_tg1_0 = __awk_tcv[0]; goto "
        "_awk_tg_1; }",
        "_awk_epi: OMBRIX_MAYBE_UNUSED;\n  ombrix_call_pop();\n  return ombrix_v_ret();\n}",
        "int awk_q(int _a0) {\n  return _awk_tgroup0(1, 0, _a0);\n}"}},
      {"arguments of a group's tail call by name, a parameter left out",
       "function r(n, acc) { if (n == 0) return acc; return s(n - 1) }\n"
       "function s(n, t) { t = t + 1; return r(acc: t, n: n) }\nBEGIN { print r(\"5\", 9) }",
       {"int __awk_tco_1 = ombrix_v_uninit();",
        "{ int __awk_tco_1 = ombrix_v_num(awk_ld_1_t); int __awk_tco_0 = ombrix_v_num(awk_ld_0_n);",
        "int awk_s(int _a0, int _a1) {\n  return _awk_tgroup0(1, 0, 0, _a0, _a1);\n}"}},
      {"arguments of a native group's tail call by name in call order, a parameter left out",
       "function r(n, acc) { if (n == 0) return acc; return s(n - 1) }\n"
       "function s(n, t) { t = t + 1; return r(acc: t, n: n) }\nBEGIN { print r(5, 9) }",
       {"  _awk_tg1_1 = 0;\n",
        "  _awk_tg0_1 = OMBRIX_D2I(awk_ld_1_t);\n  _awk_tg0_0 = awk_ld_0_n;\n  goto _awk_tg_0;\n",
        "double awk_s(long long _a0, double _a1) {\n  return _awk_tgroup0(1, 0, 0, _a0, _a1);\n}"}},
      // The way back from h is an ordinary call, which grows the
      // interpreter's stack too: h is called, as a call of f's is.
      {"a tail call out of the group that comes back through an ordinary call",
       "function f(n) { if (n > 0) return g(n - 1); return h(n) }\n"
       "function g(n) { return f(n) }\nfunction h(n) { if (n < -3) return 1; return 1 + f(n - 1) "
       "}\n"
       "BEGIN { print f(3) }",
       {"__awk_natret = (OMBRIX_UCALL(awk_h((awk_ld_0_n)))); goto _awk_epi;"}},
      {"boxed self tail call passes arrays on and keeps a fresh one for a parameter left out",
       "function f(a, n, b) { a[n] = 1; if (n == 0) return length(a); return f(b, n - 1) }\n"
       "BEGIN { q[9]; print f(q, 2), length(q) }",
       {"{ int __awk_tco_0 = _a2; int __awk_tco_1 = ombrix_v_num((((double)(awk_ld_1_n)) - 1.0)); "
        "int __awk_tco_2 = ombrix_alloc_temp_arr(); int __awk_tcv[] = {__awk_tco_1}; "
        "const int __awk_tck[] = {__awk_tco_0, __awk_tco_2}; "
        "ombrix_call_tail_keep(__awk_nslots, 1, __awk_tcv, 2, __awk_tck); _a0 = __awk_tco_0; "
        "_a1 = __awk_tcv[0]; _a2 = __awk_tco_2; goto _awk_tail_top; }"}},
      {"native self tail call passes on the array it reads through a hoisted pointer",
       "function s(a, i, acc) { if (i > 3) return acc; return s(a, i + 1, acc + a[i]) }\n"
       "BEGIN { x[1] = 1; print s(x, 1, 0) }",
       {"  int __awk_tco_0 = _a0;\n", "  _a0 = __awk_tco_0;\n", "  goto _awk_tail_top;\n"}},
      {"enqueue of a double-exact number takes the number push",
       "BEGIN { q = []; enqueue(q, 9007199254740992) }",
       {"ombrix_path1_push_num(ombrix_v_slot(0), 9007199254740992.0)"}},
      {"enqueue of an integer literal past 2^53 keeps its digits",
       "BEGIN { q = []; enqueue(q, 9007199254740993) }",
       {"ombrix_bi_enqueue(ombrix_v_slot(0), ombrix_v_int((long long)(9007199254740993LL)))"}},
      {"digest of a concatenation reads its pieces in turn",
       "function x() { return \"Q\" } { print _crypto_sha256_hex(\"ab\" x() \"cd\") }",
       {"ombrix_crypto_sha256_hex_cat_vh((int[]){ombrix_nstr_box(((ombrix_nstr_t){\"ab\", 2})), "
        "OMBRIX_UCALL(awk_x()), ombrix_nstr_box(((ombrix_nstr_t){\"cd\", 2}))}, 3)"}},
      {"digest of a concatenation through a function passing its argument on",
       "function h(s) { return _crypto_sha256_hex(s) } { print h($2 \"-\" $1) }",
       {"ombrix_crypto_sha256_hex_cat_vh((int[]){ombrix_v_field(2), "
        "ombrix_nstr_box(((ombrix_nstr_t){\"-\", 1})), ombrix_v_field(1)}, 3)"}},
      {"digest pieces with effects run left to right",
       "function x() { n++; return n } { print _crypto_sha256_hex(x() \":\" x()) }",
       {"int __ombrix_ccat0 = (OMBRIX_UCALL(awk_x())); int __ombrix_ccat1 = "
        "(OMBRIX_UCALL(awk_x())); ombrix_crypto_sha256_hex_cat_vh((int[]){__ombrix_ccat0, "}},
      {"digest of one text is the plain call",
       "{ print _crypto_sha256_hex($1) }",
       {"ombrix_crypto_sha256_hex_vh(ombrix_v_field(1))"}},
      {"main on the large stack",
       "BEGIN { x = 1 }",
       {"return ombrix_run_on_large_stack(_awk_main, argc, argv);"}},
  };
  // Several cases expect ombrix_lambda_1 or _awk_tgroup0 although others before them made one too,
  // so the numbering has to begin again with each unit. A counter that ran on between units would
  // break every later case of that kind.
  for (const TextCase& c : cases) {
    Unit u = emit(c.program);
    // Stops the whole test at the first refused program, since its text is empty and every piece
    // would be reported missing. A missing piece, by contrast, lets the remaining cases run on.
    ASSERT_EQ(u.refusal, "") << c.name;
    for (const std::string& p : c.present)
      EXPECT_NE(u.text.find(p), std::string::npos) << c.name << ": missing " << p;
  }
}

// A refusal here stands for a difference in result that the C text would otherwise hide. When f(3)
// and g call each other in tail position and g takes an array, plain C calls would grow the stack
// at every step, so the program is turned down. If the way back is an ordinary call, as in 1 + f(n
// - 1), the text test above expects the program to be accepted.
TEST_F(CCalls, RefusesWhatTheInterpreterKeeps) {
  // The programs must parse and pass the analysis, because only refusals raised during generation
  // are recorded. Some rows differ in one detail from an accepted program: f(v) with an inout
  // parameter is emitted, while f(1) has no variable to store into.
  const struct {
    const char* program;
    // The complete message, including the names it quotes. A let variable appears under its
    // renamed form, so b is quoted as __ombrix_let_b_1.
    const char* message;
  } cases[] = {
      {"function f(a) { return a } BEGIN { print f(1, 2) }",
       "more arguments than parameters in call to f"},
      {"function f() { return 1 } BEGIN { print f(1) }",
       "more arguments than parameters in call to f"},
      {"function f(a, b) { return a } BEGIN { print f(c: 1) }",
       "named-argument binding error in call to f: call has no parameter named 'c'"},
      {"function mk(k) { return lambda(x = k) { return x } } BEGIN { f = mk(7); print f.() }",
       "lambda default reads enclosing local 'k': interp-only for now; run with --interp"},
      // An AWK array is shared, never captured as a copy.
      {"function f(a) { g = lambda() { return a[1] }; return g.() } BEGIN { z[1] = 4; f(z) }",
       "lambda over the array parameter 'a': interp-only for now; run with --interp"},
      // The lifted frame's x would lose to the global array x.
      {"BEGIN { x[1] = 1; g = lambda(x) { return 1 in x }; print g.([7, 8]) }",
       "lambda name 'x' used as an array shadows the global array of that name: interp-only "
       "for now; run with --interp"},
      {"function f(a) { a[1] = 1 } BEGIN { f(1 + 2) }",
       "passing non-array expression where array parameter expected in call to f"},
      {"function f(inout n) { n = 1 } BEGIN { f(1) }",
       "inout/alias parameter requires a variable argument"},
      // Bound by name or by position, a store in a loop condition is not fitted.
      {"function f(a, inout x) { while (x++ < 3) a++ } BEGIN { let b: i32 = 0; f(x: b, a: 1) }",
       "inout/alias argument '__ombrix_let_b_1' is a declared integer held in a C variable that "
       "'f' stores into outside a plain statement; interp-only for now, run with --interp"},
      // g takes an array: no group of jumps carries it.
      {"function f(n) { if (n > 0) return g(n - 1, A); return 7 }\n"
       "function g(n, a) { a[n] = 1; return f(n) }\nBEGIN { print f(3) }",
       "recursive tail calls run in constant stack only under --interp: f"},
      // Out of the group and back through tail calls alone: no jump carries it.
      {"function f(n) { if (n > 0) return g(n - 1); return h(n, A) }\n"
       "function g(n) { return f(n) }\nfunction h(n, a) { a[n] = 1; return f(n - 1) }\n"
       "BEGIN { print f(3) }",
       "recursive tail calls run in constant stack only under --interp: f"},
  };
  // Compares for equality, so any change of wording has to be made here too. An accepted program
  // gives an empty refusal and fails, and the failure prints its source.
  for (const auto& c : cases) EXPECT_EQ(emit(c.program).refusal, c.message) << c.program;
}

// Under OMBRIX_TRACE a call traces the name the user wrote, and every BEGIN
// and END rule traces its start, an empty one too.
TEST_F(CCalls, TracedCallsAndRules) {
  // Has to be set before emit, as tracing changes the text that is generated. The final 1 replaces
  // any value the variable already has.
  setenv("OMBRIX_TRACE", "1", 1);
  Unit u = emit(
      "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2) }\n"
      "BEGIN { x = fib(3) }\nBEGIN { }\nEND { }",
      dlCommon2024);
  // The environment belongs to the whole process, so the variable is removed before the first
  // check. The ASSERT below returns from the test when it fails, and later tests would then emit
  // traced text.
  unsetenv("OMBRIX_TRACE");
  ASSERT_EQ(u.refusal, "");
  EXPECT_NE(u.text.find("ombrix_trace_func_entry(\"fib\", \"<input>\", 1);"), std::string::npos);
  EXPECT_NE(u.text.find("ombrix_trace_func_return(\"fib\", \"<input>\", 1);"), std::string::npos);
  for (const char* rule : {"\"BEGIN\", (long)ombrix_nr(), \"<input>\", 2)",
                           "\"BEGIN\", (long)ombrix_nr(), \"<input>\", 3)",
                           "\"END\", (long)ombrix_nr(), \"<input>\", 4)"})
    EXPECT_NE(u.text.find(std::string("ombrix_trace_rule_fire(") + rule), std::string::npos)
        << rule;
}

// Two files may each define a function of the same private name, and all of them end up in one C
// unit. A hash of the defining file's path inside the C name keeps them from clashing.
TEST_F(CCalls, PrivateFunctionNamesCarryTheirFilesHash) {
  // The table of private functions is part of the shared emitter state, so entries left by an
  // earlier test would change the names expected here.
  cemitFreshState();
  // A name without a leading underscore ignores the file, so every file that calls main_loop
  // reaches the same C function.
  EXPECT_EQ(userFuncCName("main_loop", "a.drk", false), "awk_main_loop");
  // A hyphen cannot stand in a C identifier and is replaced by an underscore.
  EXPECT_EQ(userFuncCName("a-b", "", false), "awk_a_b");
  // With no bytes to mix in, the 64-bit FNV-1a hash is its starting value, which makes the empty
  // path a check of that constant alone.
  EXPECT_EQ(fnv1aHexOfPath(""), "cbf29ce484222325");
  // Sixteen hex digits are the full 64 bits of the hash.
  EXPECT_EQ(fnv1aHexOfPath("a").size(), 16u);
  CEmitState& st = cemitState();
  // Lists the files that define _helper. With two of them the calling file decides which one is
  // meant, so the names built below have to differ.
  st.privateFuncFiles.put("_helper", {"one.drk", "two.drk"});
  std::string one = userFuncCName("_helper", "one.drk", false);
  std::string two = userFuncCName("_helper", "two.drk", false);
  // The C name is the prefix, the hash, one underscore as a separator and then the name itself.
  // The name begins with an underscore of its own, hence the two in a row.
  EXPECT_EQ(one, "awk_" + fnv1aHexOfPath("one.drk") + "__helper");
  EXPECT_NE(one, two);
  // Called from a file that defines none: the calling file's own hash.
  EXPECT_EQ(userFuncCName("_helper", "three.drk", false),
            "awk_" + fnv1aHexOfPath("three.drk") + "__helper");
  st.privateFuncFiles.put("_only", {"one.drk"});
  // With a single defining file there is no choice to make: a call from two.drk gets the hash of
  // one.drk, where the function is, and so reaches it.
  EXPECT_EQ(userFuncCName("_only", "two.drk", false), userFuncCName("_only", "one.drk", false));
  // With the last argument true the hash is left out, even though two files define _helper.
  EXPECT_EQ(userFuncCName("_helper", "one.drk", true), "awk__helper");
  // A name with two leading underscores gets no hash. The three in the result are the prefix's one
  // and the name's two.
  EXPECT_EQ(userFuncCName("__impl_x", "one.drk", false), "awk___impl_x");
  // Clears the files registered above, so that tests running later in the same process do not find
  // them.
  cemitFreshState();
}

}  // namespace

}  // namespace ombrix
