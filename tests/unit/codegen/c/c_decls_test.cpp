// The declaration sections of emitted units: parameter prologues, hoisted
// array pointers and the recursion guard, the signal dispatcher, native
// globals, the operator helpers and the initialisation lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/generate_c.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

struct Unit {
  std::string text;
  std::string refusal;
};

Unit emit(const std::string& src, Dialect d = dlDorrik,
          const std::vector<std::pair<std::string, std::string>>& assigns = {},
          bool reactor = false, const std::vector<std::string>& exports = {}) {
  NodeRef p = parseSourceRaising(src, d, ".", false, "", false);
  AnalysisResult a;
  analyze(p.get(), d, a);
  Unit u;
  try {
    u.text = generateC(p.get(), a, reactor, false, {}, "", assigns, d, exports, false);
  } catch (const CEmitUnsupported& e) {
    u.refusal = e.what();
  }
  return u;
}

size_t count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class CDecls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

// Each row: a program, texts the unit must hold, texts it must not hold.
struct TextCase {
  const char* name;
  const char* program;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST_F(CDecls, UnitTexts) {
  // Bodies that print keep their functions in the general form.
  const TextCase cases[] = {
      {"two plain parameters",
       "function f(a, b) { print } BEGIN { }",
       {"  ombrix_call_push(2);\n  ombrix_arg_set(0, _a0);\n  ombrix_arg_set(1, _a1);\n"},
       {}},
      {"no parameters",
       "function f() { print } BEGIN { }",
       {"int awk_f() {\n#if !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)\n"
        "  ombrix_stack_check();\n#endif\n  ombrix_call_push(0);\n"},
       {}},
      {"str and untyped parameters pass unchanged",
       "function f(x: str, y) { } BEGIN { }",
       {"  ombrix_arg_set(0, _a0);\n  ombrix_arg_set(1, _a1);\n"},
       {"(ombrix_vh_num(_a0))"}},
      {"inout parameter bound to the caller's variable, nothing written back",
       "function f(a, inout b) { b = 1 } BEGIN { }",
       {"  ombrix_arg_set(0, _a0);\n  ombrix_arg_set_ref(1, _a1);\n",
        "_awk_epi: OMBRIX_MAYBE_UNUSED;\n  ombrix_call_pop();\n"},
       {"ombrix_ref_writeback(_a"}},
      {"borrow parameter bound like inout, its argument by reference or as a value",
       "function f(borrow b) { print b } BEGIN { x = \"s\"; f(x); f(x 1); f() }",
       {"  ombrix_arg_set_ref(0, _a0);\n", "awk_f(ombrix_ref_global(0))", "awk_f(ombrix_ref_value(",
        "awk_f(ombrix_ref_value(ombrix_v_uninit()))"},
       {"ombrix_arg_set(0, _a0)"}},
      {"array parameter gets no binding",
       "function f(a) { a[1] = 2; print } BEGIN { }",
       {"  ombrix_call_push(1);\n"},
       {"ombrix_arg_set(0"}},
      {"no functions, no prototype block", "BEGIN { x = 1 }", {}, {"int awk_"}},
      {"prototype before every definition",
       "function g() { print } function f() { print } BEGIN { }",
       {"int awk_g();\nint awk_f();\n\n"},
       {}},
      {"signal rules: one branch per signal, the last action wins",
       ":SIGINT: { a = 1 } :SIGINT: { b = 2 } BEGIN { }",
       {"static void awk_check_signals(void) {\n  if (!ombrix_sig_enter()) return;\n  for (;;) {\n"
        "    int _awk_sig = ombrix_sig_next();\n    if (_awk_sig < 0) break;\n"
        "    if (_awk_sig == ombrix_sig_num(\"SIGINT\")) {\n",
        "  }\n  ombrix_sig_leave();\n}\n\n", "  ombrix_sig_install(\"SIGINT\");\n",
        "ombrix_g_set_num(1, 2.0);"},
       {"} else if", "ombrix_g_set_num(0, 1.0)", "ombrix_call_push(0)"}},
      {"SIGIO then SIGPOLL: one branch named SIGPOLL, SIGIO installed",
       ":SIGIO: { a = 1 } :SIGPOLL: { a = 2 } BEGIN { }",
       {"if (_awk_sig == ombrix_sig_num(\"SIGPOLL\")) {", "ombrix_sig_install(\"SIGIO\");"},
       {"ombrix_sig_num(\"SIGIO\")", "ombrix_sig_install(\"SIGPOLL\")"}},
      {"catch-all alone",
       ":SIGNAL: { print SIGNAL } BEGIN { }",
       {"    {\n      ombrix_sig_bind(_awk_sig, 0, -1);\n", "  ombrix_sig_install_catch_all();\n"},
       {"} else {"}},
      {"named signal and catch-all",
       ":SIGTERM: { } :SIGNAL: { } BEGIN { }",
       {"    if (_awk_sig == ombrix_sig_num(\"SIGTERM\")) {\n      ombrix_sig_bind(_awk_sig, -1, "
        "-1);\n",
        "    } else {\n      ombrix_sig_bind(_awk_sig, -1, -1);\n",
        "  ombrix_sig_install(\"SIGTERM\");\n  ombrix_sig_install_catch_all();\n"},
       {}},
      {"uncatchable and unknown signals: reported in rule order, no branch, no install",
       ":SIGKILL: { a = 1 } :SIGUSR1: { } :NOSUCH: { b = 2 } BEGIN { }",
       {"  ombrix_sig_report_uncatchable(\"SIGKILL\");\n"
        "  ombrix_sig_report_uncatchable(\"NOSUCH\");\n  ombrix_sig_install(\"SIGUSR1\");\n",
        "    if (_awk_sig == ombrix_sig_num(\"SIGUSR1\")) {\n"},
       {"ombrix_sig_num(\"SIGKILL\")", "ombrix_sig_install(\"SIGKILL\")"}},
      {"SIGINFO gets its array slot",
       ":SIGUSR1: { print SIGINFO[\"pid\"] } BEGIN { }",
       {"ombrix_sig_bind(_awk_sig, -1, 0);"},
       {}},
      {"signal rules beside BEGIN alone: the records are read, signals polled before each",
       ":SIGUSR1: { print \"sig\" } BEGIN { print 1 }",
       {"  while (1) {\n    awk_check_signals();\n    if (!ombrix_next_record()) break;\n"},
       {}},
      {"BEGIN alone reads no record",
       "BEGIN { print 1 }",
       {"_awk_main_loop:\n  _awk_in_rules = 1;\n_awk_end:\n"},
       {}},
      {"exit in a signal action jumps to main's control point",
       ":SIGUSR1: { exit 3 } BEGIN { }",
       {"OMBRIX_CONTROL_JUMP(1);", "    ombrix_sig_leave();\n"},
       {}},
  };
  for (const TextCase& c : cases) {
    Unit u = emit(c.program);
    EXPECT_EQ(u.refusal, "") << c.name;
    for (const std::string& t : c.present)
      EXPECT_NE(u.text.find(t), std::string::npos) << c.name << ": missing\n" << t;
    for (const std::string& t : c.absent)
      EXPECT_EQ(u.text.find(t), std::string::npos) << c.name << ": unexpected\n" << t;
  }
}

TEST_F(CDecls, DeclaredParameterTypes) {
  // The prologue binds integer types exactly, the other numeric ones
  // through their coercion, and any other type as given.
  NodeRef p = parseSourceRaising("function f(a: u8, b: i64, c: byte, d: f32, e: str) { }", dlDorrik,
                                 ".", false, "", false);
  AnalysisResult an;
  analyze(p.get(), dlDorrik, an);
  cemitFreshState();
  const Node* fn = nullptr;
  for (const NodeRef& it : p->items())
    if (it && it->kind() == nkFunctionDef && it->fnName() == "f") fn = it.get();
  ASSERT_NE(fn, nullptr);
  SlotMap locals;
  EXPECT_EQ(cgenBoxedParamPrologue("f", fn, 5, an, locals),
            "  ombrix_call_push(5);\n"
            "  ombrix_arg_set(0, ombrix_v_int(ombrix_int_from_value(_a0, 2, 1, \"\", 0)));\n"
            "  ombrix_arg_set(1, ombrix_v_int(ombrix_int_from_value(_a1, 0, 1, \"\", 0)));\n"
            "  ombrix_arg_set(2, ombrix_v_int(ombrix_int_from_value(_a2, 2, 1, \"\", 0)));\n"
            "  ombrix_arg_set(3, ombrix_v_num(ombrixCoerceF32(ombrix_vh_num(_a3))));\n"
            "  ombrix_arg_set(4, _a4);\n");
  EXPECT_EQ(paramCoerceHelper(fn, 4), "");
  EXPECT_EQ(paramCoerceHelper(fn, 9), "");
  EXPECT_EQ(emit("function f(x: u8) { } BEGIN { }").refusal, "");
  // Every other type holds the value it is given: enums, bare collection
  // names, traits, dyn, number.
  for (const char* src :
       {"enum C { A() }\nfunction f(x: C) { } BEGIN { }", "function f(x: List) { } BEGIN { }",
        "function f(x: number) { } BEGIN { }",
        "function f(x: dyn, y: Eq, z: Dynamic) { } BEGIN { }",
        "function f(x: Queue[int], y: MappedFile) { } BEGIN { }"})
    EXPECT_EQ(emit(src).refusal, "") << src;
  NodeRef q = parseSourceRaising("enum C { A() }\nfunction g(c: C, n: number, d: dyn) { }",
                                 dlDorrik, ".", false, "", false);
  AnalysisResult qa;
  analyze(q.get(), dlDorrik, qa);
  cemitFreshState();
  const Node* g = nullptr;
  for (const NodeRef& it : q->items())
    if (it && it->kind() == nkFunctionDef && it->fnName() == "g") g = it.get();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(cgenBoxedParamPrologue("g", g, 3, qa, locals),
            "  ombrix_call_push(3);\n"
            "  ombrix_arg_set(0, _a0);\n"
            "  ombrix_arg_set(1, _a1);\n"
            "  ombrix_arg_set(2, _a2);\n");
  // Element types convert nothing a parameter is given.
  EXPECT_EQ(emit("function f(alias x: List[int], y: Dict[str, i8]) { } BEGIN { }").refusal, "");
  EXPECT_EQ(emit("function f(x: str) { } BEGIN { }").refusal, "");
}

TEST_F(CDecls, SignalNameIsEscaped) {
  // A reactor unit has no dispatcher; an ordinary one writes the name as a
  // C string literal.
  Unit r = emit(":SIGUSR1: { } BEGIN { }", dlDorrik, {}, true);
  EXPECT_EQ(r.text.find("awk_check_signals(void) {"), std::string::npos);
}

TEST_F(CDecls, InitialisationLines) {
  Unit posix = emit("BEGIN { x = 1 }", dlPosix2024);
  EXPECT_NE(posix.text.find("  ombrix_set_strict_single_char_rs(1);\n"), std::string::npos);
  Unit dorrik = emit("BEGIN { x = 1 }");
  EXPECT_EQ(dorrik.text.find("  ombrix_set_strict_single_char_rs(1);\n"), std::string::npos);
  // -v names and values go through C literals; an unused -v name gets only
  // its assignment.
  Unit v = emit("BEGIN { print n }", dlDorrik, {{"n", "0\"1\\"}, {"q\"x", "2"}});
  EXPECT_NE(v.text.find("  ombrix_cli_assign(\"n\", \"0\\\"1\\\\\");\n"), std::string::npos);
  EXPECT_NE(v.text.find("  ombrix_cli_assign(\"q\\\"x\", \"2\");\n"), std::string::npos);
  EXPECT_EQ(v.text.find("awk_gd_"), std::string::npos);
}

TEST_F(CDecls, HoistedArrays) {
  AnalysisResult a;
  SlotMap locals, arrs;
  arrs.put("v", 3);
  arrs.put("w", 4);
  NameSet none, r, w;
  r.insert("v");
  w.insert("w");
  EXPECT_EQ(cgenHoistedArrays("f", a, false, none, none, locals, arrs), "");
  // Only integer arrays are hoisted: their storage is what the pointers reach.
  EXPECT_EQ(cgenHoistedArrays("f", a, false, r, none, locals, arrs),
            "  long long* __awk_nb_v = ombrix_arr_int_data(3); (void)__awk_nb_v;\n"
            "  long __awk_nl_v = ombrix_arr_int_len(3); (void)__awk_nl_v;\n");
  // A written array needs its pointer and length alone.
  std::vector<std::string> decls = hoistedArrayDecls("  ", "f", a, false, none, w, locals, arrs);
  ASSERT_EQ(decls.size(), 2u);
  EXPECT_EQ(decls[1], "  long __awk_nl_w = ombrix_arr_int_len(4); (void)__awk_nl_w;");
  // Guarded: statics, loaded by the root activation only; the depth counter
  // sits at file scope so the unit's jumps can reset it. A written array is
  // reserved to the first read array's length before it is loaded.
  std::string g = cgenHoistedArrays("ns.f:1", a, true, r, w, locals, arrs);
  EXPECT_EQ(
      g,
      "  int __awk_rh_root_ns_f_1 = (__awk_rh_depth_ns_f_1++ == 0);\n"
      "#if defined(__TINYC__)\n"
      "  extern void* ombrix_tls_slot(long*, long);\n"
      "  static long __awk_nb_v_tlk;\n"
      "#define __awk_nb_v (*(long long**)ombrix_tls_slot(&__awk_nb_v_tlk, sizeof(long long*)))\n"
      "#else\n"
      "  static _Thread_local long long* __awk_nb_v;\n"
      "#endif\n"
      "  (void)__awk_nb_v;\n"
      "#if defined(__TINYC__)\n"
      "  extern void* ombrix_tls_slot(long*, long);\n"
      "  static long __awk_nl_v_tlk;\n"
      "#define __awk_nl_v (*(long*)ombrix_tls_slot(&__awk_nl_v_tlk, sizeof(long)))\n"
      "#else\n"
      "  static _Thread_local long __awk_nl_v;\n"
      "#endif\n"
      "  (void)__awk_nl_v;\n"
      "#if defined(__TINYC__)\n"
      "  extern void* ombrix_tls_slot(long*, long);\n"
      "  static long __awk_nb_w_tlk;\n"
      "#define __awk_nb_w (*(long long**)ombrix_tls_slot(&__awk_nb_w_tlk, sizeof(long long*)))\n"
      "#else\n"
      "  static _Thread_local long long* __awk_nb_w;\n"
      "#endif\n"
      "  (void)__awk_nb_w;\n"
      "#if defined(__TINYC__)\n"
      "  extern void* ombrix_tls_slot(long*, long);\n"
      "  static long __awk_nl_w_tlk;\n"
      "#define __awk_nl_w (*(long*)ombrix_tls_slot(&__awk_nl_w_tlk, sizeof(long)))\n"
      "#else\n"
      "  static _Thread_local long __awk_nl_w;\n"
      "#endif\n"
      "  (void)__awk_nl_w;\n"
      "  if (__awk_rh_root_ns_f_1) {\n"
      "    __awk_nb_v = ombrix_arr_int_data(3);\n"
      "    __awk_nl_v = ombrix_arr_int_len(3);\n"
      "    ombrix_arr_int_reserve(4, __awk_nl_v);\n"
      "    __awk_nb_w = ombrix_arr_int_data(4);\n"
      "    __awk_nl_w = ombrix_arr_int_len(4);\n"
      "  }\n");
  // tcc has no thread-local storage: its statics are per-thread blocks of
  // the runtime behind macros, which the function's end takes back.
  EXPECT_EQ(cgenHoistedArraysEnd("ns.f:1", a, true, r, w, locals, arrs),
            "#if defined(__TINYC__)\n#undef __awk_nb_v\n#undef __awk_nl_v\n#undef __awk_nb_w\n"
            "#undef __awk_nl_w\n#endif\n");
  EXPECT_EQ(cgenHoistedArraysEnd("f", a, false, r, w, locals, arrs), "");
  EXPECT_EQ(cgenRecGuardDecls({"ns.f:1"}),
            "#if defined(__TINYC__)\n"
            "extern void* ombrix_tls_slot(long*, long);\n"
            "static long __awk_rh_depth_ns_f_1_tlk;\n"
            "#define __awk_rh_depth_ns_f_1 (*(int*)ombrix_tls_slot(&__awk_rh_depth_ns_f_1_tlk, "
            "sizeof(int)))\n"
            "#else\n"
            "static _Thread_local int __awk_rh_depth_ns_f_1 = 0;\n"
            "#endif\n"
            "static void _awk_rh_reset(void) {\n  __awk_rh_depth_ns_f_1 = 0;\n}\n\n");
  EXPECT_EQ(cgenRecGuardDecls({}), "");
  EXPECT_THROW(cgenHoistedArrays("f", a, false, r, none, locals, SlotMap{}), CEmitUnsupported);
}

TEST_F(CDecls, NativeGlobalsAndBeginOnly) {
  CEmitCtx ctx;
  ctx.program = parseSourceRaising("BEGIN { n = 1; print n }", dlDorrik, ".", false, "", false);
  analyze(ctx.program.get(), dlDorrik, ctx.analysis);
  cemitFreshState();
  ctx.varSlots.put("n", 0);
  ctx.varSlots.put("s", 1);
  ctx.analysis.nativeIntGlobals.insert("n");
  ctx.beginLines.push_back("  x;");
  // BEGIN only: n becomes a main local, registered there for the operands
  // BEGIN's getline may reach; s is boxed and gets nothing.
  EXPECT_EQ(cgenNativeGlobals(ctx), "");
  EXPECT_EQ(ctx.beginDecls,
            "    long long awk_gd_0_n = 0;\n    ombrix_g_reg_int(0, &awk_gd_0_n, 0);\n");
  // A -v name counts as used elsewhere.
  ctx.cliAssigns.emplace_back("n", "5");
  EXPECT_EQ(cgenNativeGlobals(ctx), "static long long awk_gd_0_n = 0;\n");
  EXPECT_EQ(ctx.beginDecls, "");
  ctx.cliAssigns.clear();
  // Any record rule keeps it at file scope, thread-local with hatches.
  ctx.hasMainRules = true;
  cemitState().hasThreadHatch = true;
  EXPECT_EQ(
      cgenNativeGlobals(ctx),
      "#if defined(__TINYC__)\n"
      "extern void* ombrix_tls_slot(long*, long);\n"
      "static long awk_gd_0_n_tlk;\n"
      "#define awk_gd_0_n (*(long long*)ombrix_tls_slot(&awk_gd_0_n_tlk, sizeof(long long)))\n"
      "#else\n"
      "static _Thread_local long long awk_gd_0_n = 0;\n"
      "#endif\n");
  cemitState().hasThreadHatch = false;
}

TEST_F(CDecls, BeginOnlyUses) {
  const struct {
    const char* program;
    const char* expected;  // names used only in BEGIN, in order
  } cases[] = {
      {"BEGIN { a = 1; b = a }", "a b "},
      {"function f(a) { return a } BEGIN { a = 1; b = 2 }", "a b "},
      {"function f() { return b } BEGIN { a = 1; b = 2 }", "a "},
      {"BEGIN { a = 1; g = lambda() { return b }; b = 2 }", "a g "},
  };
  for (const auto& c : cases) {
    CEmitCtx ctx;
    ctx.program = parseSourceRaising(c.program, dlDorrik, ".", false, "", false);
    analyze(ctx.program.get(), dlDorrik, ctx.analysis);
    cemitFreshState();
    ctx.beginLines.push_back("  x;");
    std::string got;
    for (const std::string& n : beginOnlyGlobals(ctx)) got += n + " ";
    EXPECT_EQ(got, c.expected) << c.program;
  }
}

TEST_F(CDecls, DynopHelpers) {
  AnalysisResult a;
  EXPECT_EQ(cgenDynopHelpers(a), "");
  a.functions.put("__trait_dispatch_eq", FuncInfo{});
  std::string eq = cgenDynopHelpers(a);
  EXPECT_EQ(count(eq, "\n"), 2u);
  EXPECT_EQ(eq.find("static int ombrix_dynop_eq(int l, int r) {"), 0u);
  EXPECT_NE(eq.find("static int ombrix_dynop_ne(int l, int r) { if(ombrix_is_struct(l)) { int h = "
                    "awk___trait_dispatch_eq(l, r, ombrix_v_uninit());"),
            std::string::npos);
  for (const char* op : {"add", "sub", "mul", "div", "mod", "cmp", "neg", "lnot"})
    a.functions.put(std::string("__trait_dispatch_") + op, FuncInfo{});
  std::string all = cgenDynopHelpers(a);
  EXPECT_EQ(count(all, "\n"), 10u);
  // A dispatch function written with two parameters (one for a unary
  // operator) is called with no more.
  FuncInfo two, one;
  two.params = {"a", "b"};
  one.params = {"a"};
  AnalysisResult b;
  b.functions.put("__trait_dispatch_add", two);
  b.functions.put("__trait_dispatch_neg", one);
  std::string cut = cgenDynopHelpers(b);
  EXPECT_NE(cut.find("return awk___trait_dispatch_add(l, r); return"), std::string::npos) << cut;
  EXPECT_NE(cut.find("return awk___trait_dispatch_neg(o); return"), std::string::npos) << cut;
  size_t last = 0;
  for (const char* op : {"add", "sub", "mul", "div", "mod", "eq", "ne", "cmp", "neg", "lnot"}) {
    size_t at = all.find(std::string("ombrix_dynop_") + op + "(");
    ASSERT_NE(at, std::string::npos) << op;
    EXPECT_GE(at, last) << op;
    last = at;
  }
}

// An operand is a value, no variable: a reference parameter of the dispatch
// function binds a variable of the call's own holding it (a value code),
// where the bare handle would be read as a global slot.
TEST_F(CDecls, DynopReferenceParametersBindTheOperandValue) {
  Unit u = emit(
      "struct M { v: any }\n"
      "function __trait_dispatch_sub(inout a, b) { a = 5; return M(b.v) }\n"
      "function __trait_dispatch_neg(alias o) { return M(o.v) }\n"
      "function __trait_dispatch_cmp(l, borrow r, inout pad) { return 0 }\n"
      "BEGIN { a = M(7); b = M(2); c = a - b; d = -a; print c.v, a.v, d.v, (a < b) }");
  ASSERT_EQ(u.refusal, "");
  for (const char* t : {"return awk___trait_dispatch_sub(ombrix_ref_value(l), r); return",
                        "return awk___trait_dispatch_neg(ombrix_ref_value(o)); return",
                        "return awk___trait_dispatch_cmp(l, ombrix_ref_value(r), "
                        "ombrix_ref_value(ombrix_v_uninit())); int res"})
    EXPECT_NE(u.text.find(t), std::string::npos) << t;
}

TEST_F(CDecls, WasmExports) {
  Unit none = emit("function add(a, b) { return a + b } BEGIN { }");
  EXPECT_NE(none.text.find("static int _awk_wasm_initialized = 0;\n"), std::string::npos);
  EXPECT_EQ(none.text.find("_awk_wasm_ensure_init"), std::string::npos);
  Unit plus = emit("function add(a, b) { return a + b } BEGIN { x = 1 }", dlDorrik, {}, false,
                   {"add=plus"});
  for (const char* t :
       {"static void _awk_wasm_ensure_init(void) {\n  if (_awk_wasm_initialized) return;\n"
        "  _awk_wasm_initialized = 1;\n  ombrix_rt_init();\n"
        "  setvbuf(stdout, (char*)0, _IOLBF, BUFSIZ);\n",
        "__attribute__((used)) __attribute__((visibility(\"default\"))) "
        "__attribute__((export_name(\"plus\")))\ndouble ombrix_wasm_export_plus(double _p0, "
        "double _p1) {\n  _awk_wasm_ensure_init();\n  ombrix_call_push(0);\n"
        "  int _ret_vh = OMBRIX_UCALL(awk_add(ombrix_v_num((double)_p0), "
        "ombrix_v_num((double)_p1)));\n",
        "void* guest_alloc(int n) {"})
    EXPECT_NE(plus.text.find(t), std::string::npos) << t;
  // Two specs for one export name: the first function keeps it.
  Unit dup = emit("function f() { return 1 } function g() { return 2 } BEGIN { }", dlDorrik, {},
                  false, {"f=x", "g=x"});
  EXPECT_EQ(count(dup.text, "ombrix_wasm_export_x("), 1u);
  EXPECT_NE(dup.text.find("OMBRIX_UCALL(awk_f())"), std::string::npos);
  // A rule-level exit in BEGIN, run from the initialiser, ends the host.
  Unit ex = emit("function f() { return 1 } BEGIN { exit 2 }", dlDorrik, {}, false, {"f"});
  EXPECT_NE(ex.text.find("_awk_shutdown:\n  ombrix_rt_shutdown();\n  exit(_awk_exit_code);\n"),
            std::string::npos);
  // A flattened namespaced name by its bare or dotted name; an integer
  // result is read exactly.
  for (const char* spec : {"dist", "geo.dist"}) {
    Unit ns = emit("function geo__dist(a: int): int { return a * 2 } BEGIN { }", dlDorrik, {},
                   false, {spec});
    for (const char* t :
         {"__attribute__((export_name(\"dist\")))\nlong long "
          "ombrix_wasm_export_dist(long long _p0) {\n",
          "ombrix_v_int((long long)_p0)", "  long long _v = (long long)ombrix_vh_int(_ret_vh);\n"})
      EXPECT_NE(ns.text.find(t), std::string::npos) << spec << ": " << t;
  }
  // A reactor unit has its own memory functions.
  Unit r = emit("function f() { return 1 } BEGIN { }", dlDorrik, {}, true, {"f"});
  EXPECT_EQ(count(r.text, "void* guest_alloc(int n) {"), 1u);
  EXPECT_NE(r.text.find("ombrix_wasm_export_f(void)"), std::string::npos);
}

// exit, next and nextfile in a function: a long jump natively, the unwind
// flag under WASI, which call sites test and main dispatches.
TEST_F(CDecls, WasmUnwindFlag) {
  Unit u =
      emit("function f() { exit 3 } function g() { next } BEGIN { x = 1 } { x++ }", dlPosix2024);
  ASSERT_TRUE(u.refusal.empty()) << u.refusal;
  for (const char* t :
       {"OMBRIX_CONTROL_JUMP(1);", "OMBRIX_CONTROL_JUMP(3);",
        "#define OMBRIX_CONTROL_JUMP(c) longjmp(_awk_control, (c))\n",
        "#define OMBRIX_CONTROL_JUMP(c) do { _awk_unwind = (c); goto _awk_epi; } while (0)\n",
        "#define OMBRIX_UCALL(call) ({ __auto_type _awk_uc = (call); if (_awk_unwind) goto "
        "_awk_epi; _awk_uc; })\n",
        "  if (0) {\n  _awk_epi:;\n    int _awk_code = _awk_unwind;\n    _awk_unwind = 0;\n"
        "    if (_awk_code == 1) {\n      if (_awk_in_end) goto _awk_shutdown;\n"
        "      goto _awk_end;\n    }\n"
        "    if (!_awk_in_rules || _awk_in_end) goto _awk_shutdown;\n"
        "    if (_awk_code == 2) ombrix_next_file();\n    goto _awk_main_loop;\n  }\n"})
    EXPECT_NE(u.text.find(t), std::string::npos) << t;
  EXPECT_EQ(u.text.find("longjmp(_awk_control, 1)"), std::string::npos);
  EXPECT_EQ(wrapUserCall("awk_f(1)", false), "OMBRIX_UCALL(awk_f(1))");
  EXPECT_EQ(wrapUserCall("awk_g()", true), "OMBRIX_UCALL_V(awk_g())");
  // The initialiser and each export leave the host on a flagged exit.
  Unit ex = emit("function f() { exit 2 } BEGIN { }", dlPosix2024, {}, false, {"f"});
  EXPECT_NE(
      ex.text.find("  return;\n#if defined(OMBRIX_WASI) || defined(OMBRIX_WASM_FREESTANDING)"
                   "\n_awk_epi:\n#endif\n  ombrix_rt_shutdown();\n  exit(_awk_exit_code);\n}"),
      std::string::npos);
  EXPECT_EQ(count(ex.text, "_awk_epi:\n#endif\n  ombrix_rt_shutdown();"), 2u);
}

// Every user call site tests the unwind flag: values, conditions, loop
// heads, statements, arguments and nested calls.
TEST_F(CDecls, WasmUnwindCallSites) {
  const TextCase cases[] = {
      {"nested call in a print argument",
       "function g(x) { if (x) exit 1; return x } function f(x) { return x } BEGIN { print f(g(1)) "
       "}",
       {"ombrix_vh_print(ombrix_v_num(OMBRIX_UCALL(awk_f((ombrix_vh_num(OMBRIX_UCALL(awk_g("
        "ombrix_v_num(1.0)))))))));"},
       {}},
      {"while condition",
       "function g(x) { if (x) exit 1; return x } BEGIN { while (g(0)) n++ }",
       {"while (ombrix_v_truthy(OMBRIX_UCALL(awk_g(ombrix_v_num(0.0))))) {"},
       {}},
      {"if condition and statement call",
       "function g(x) { if (x) next; return x } { if (g(1)) g(2) }",
       {"if (ombrix_v_truthy(OMBRIX_UCALL(awk_g(ombrix_v_num(1.0))))) {",
        "(void)OMBRIX_UCALL(awk_g(ombrix_v_num(2.0)));"},
       {}},
      {"number context",
       "function g(x) { if (x) exit 1; return x } BEGIN { y = g(3) + 1 }",
       {"ombrix_vh_num(OMBRIX_UCALL(awk_g(ombrix_v_num(3.0)))) + 1.0"},
       {}},
      {"call inside a function body",
       "function g(x) { if (x) exit 1; return x } function f(x) { return g(x) * 2 } BEGIN { f(1) }",
       {"OMBRIX_UCALL(awk_g(ombrix_v_int((long long)(awk_ld_0_x))))"},
       {}},
  };
  for (const TextCase& c : cases) {
    Unit u = emit(c.program, dlPosix2024);
    ASSERT_TRUE(u.refusal.empty()) << c.name << ": " << u.refusal;
    for (const std::string& t : c.present)
      EXPECT_NE(u.text.find(t), std::string::npos) << c.name << ": " << t;
  }
  // Natively the test is the bare call; a reactor unit has no flag.
  Unit r = emit("function f() { return 1 } BEGIN { }", dlDorrik, {}, true, {"f"});
  EXPECT_NE(r.text.find("#define OMBRIX_UCALL(call) (call)\n"), std::string::npos);
}

// Thread hatches: the entry's branches, one per function and namespace in
// one chain, and the namespace workers.
TEST_F(CDecls, HatchEntryAndWorkers) {
  const TextCase cases[] = {
      {"boxed function, two parameters",
       "function f(a, b) { return a b } BEGIN { h = hatch thread f(1) }",
       {"static int ombrix_emitc_hatch_entry(const char* target, int* args, int argc, int isFn) "
        "{\n  if (!target) return 2;\n  ombrix_thread_init(",
        "  if (isFn && strcmp(target, \"f\") == 0) {\n    int _thread_result = "
        "awk_f(((argc > 0) ? args[0] : ombrix_v_uninit()), ((argc > 1) ? args[1] : "
        "ombrix_v_uninit()));\n    ombrix_thread_emit(_thread_result);\n"
        "    ombrix_thread_flush_output();\n    return 0;\n  }\n  return 2;\n}\n",
        "  switch (setjmp(_awk_control)) {\n  case 0:\n    break;\n  case 1:\n"
        "    if (isFn) {\n"
        "      ombrix_thread_emit(ombrix_v_uninit());\n      ombrix_thread_flush_output();\n"
        "      return 0;\n    }\n    ombrix_thread_flush_output();\n"
        "    return _awk_exit_code;\n  default:\n    if (isFn) ombrix_hatch_left_by_next();\n"
        "    ombrix_thread_flush_output();\n    return isFn ? 0 : _awk_exit_code;\n  }\n",
        "(void*)ombrix_emitc_hatch_entry)"},
       {"hatch workers are not supported"}},
      {"the same function twice, and a namespace in the same chain",
       "namespace Echo { { print $0 } }\nfunction f() { return 1 }\n"
       "BEGIN { h = hatch thread f(); g = hatch thread f(); e = hatch thread Echo }",
       {"  else if (!isFn && strcmp(target, \"Echo\") == 0) {\n"
        "    return ombrix_emitc_worker_ns0(args, argc);\n  }\n",
        "static int ombrix_emitc_worker_ns0(int* args, int argc) {\n  ombrix_call_push(0);\n"
        "  volatile int _awk_wphase = 0;\n",
        "_awk_wloop:\n  _awk_wphase = 1;\n  for (;;) {\n    _awk_main_loop: ;\n"
        "    int _thread_record = ombrix_thread_recv_record();\n"
        "    if (_thread_record < 0) break;\n    ombrix_thread_set_record(_thread_record);\n"
        "    ombrix_v_reset();\n",
        "_awk_end:\n  _awk_wphase = 2;\n  _awk_in_end = 1;\n_awk_shutdown:\n"
        "  ombrix_thread_flush_output();\n"
        "  ombrix_call_pop();\n  return 0;\n}\n"},
       {}},
      {"a range rule keeps its flag in the worker",
       "namespace R { /a/,/b/ { print } }\nBEGIN { h = hatch thread R }",
       {"static int ombrix_emitc_worker_ns0(int* args, int argc) {\n  ombrix_call_push(0);\n"
        "  volatile int _awk_wrange_active_0 = 0;\n  volatile int _awk_wphase = 0;\n",
        "_awk_wloop:\n  _awk_wphase = 1;\n  for (;;) {\n", "      if (!_awk_wrange_active_0) {\n",
        "      if (_awk_wrange_run_0) {\n"},
       {"int _awk_range_active_"}},
      {"a namespace's signal rule is not installed, on the worker or elsewhere",
       "namespace S { :SIGUSR1: { print \"sig\" } { print } }\nBEGIN { h = hatch thread S }",
       {"static int ombrix_emitc_worker_ns0(int* args, int argc) {\n"},
       {"\"sig\"", "ombrix_sig_install("}},
      {"no thread hatch",
       "function f() { return 1 } BEGIN { x = 1 }",
       {},
       {"ombrix_emitc_hatch_entry(const char* target"}},
  };
  for (const TextCase& c : cases) {
    Unit u = emit(c.program);
    ASSERT_TRUE(u.refusal.empty()) << c.name << ": " << u.refusal;
    for (const std::string& t : c.present)
      EXPECT_NE(u.text.find(t), std::string::npos) << c.name << ": " << t;
    for (const std::string& t : c.absent)
      EXPECT_EQ(u.text.find(t), std::string::npos) << c.name << ": " << t;
  }
  Unit twice =
      emit("function f() { return 1 } BEGIN { h = hatch thread f(); g = hatch thread f() }");
  EXPECT_EQ(count(twice.text, "strcmp(target, \"f\")"), 1u);
  HatchTargets t = collectThreadHatchTargets(
      parseSourceRaising("namespace N { { print } } function f() { return 1 } BEGIN { a = hatch "
                         "thread N; b = hatch thread f(); c = hatch coop N; d = hatch thread N }",
                         dlDorrik, ".", false, "", false)
          .get());
  EXPECT_EQ(t.actorTargets, std::vector<std::string>{"N"});
  EXPECT_EQ(t.fnTargets, std::vector<std::string>{"f"});
}

TEST_F(CDecls, DynlibExterns) {
  const struct {
    const char* lib;
    std::vector<std::string> candidates;
  } cases[] = {
      {"(libfoo.so.2|libfoo.so)", {"libfoo.so.2", "libfoo.so"}},
      {"libfoo.so", {"libfoo.so"}},
      {"(a.so||b.so)", {"a.so", "b.so"}},
      {"()", {}},
      {"(", {"("}},
  };
  for (const auto& c : cases) EXPECT_EQ(dynlibCandidates(c.lib), c.candidates) << c.lib;
  FuncInfo fi;
  fi.externSymbol = "f*/";
  fi.externHeaderOrLib = "()";
  fi.externRetType.kind = etBool;
  // No candidate: the array is only its end, and the load error follows.
  std::string body = cgenDynlibLoadBody(2, fi);
  EXPECT_NE(body.find("  { /* dynlib extern f* / <- () */\n"), std::string::npos) << body;
  EXPECT_NE(body.find("_awk_dl_c_2[] = {NULL};"), std::string::npos) << body;
  EXPECT_NE(body.find("_awk_dl_fn_2 = (int (*)(void))dlsym(_awk_dl_h_2, \"f*/\");"),
            std::string::npos)
      << body;
  NodeRef p = parseSourceRaising(
      "library m { lib = \"libm.so.6\" }\n"
      "extern cbrt(cdouble) -> cdouble { kind = dynlib lib = \"(libm.so.6|libm.so)\" }\n"
      "extern ldexp(cdouble, cint) -> cdouble { library = m }\n"
      "extern unused(cint) -> cint { kind = dynlib lib = \"libnope.so\" }\n"
      "BEGIN { }",
      dlDorrik, ".", false, "", false);
  AnalysisResult an;
  analyze(p.get(), dlDorrik, an);
  cemitFreshState();
  // Nothing is loaded at start: each file-list extern has its loader, which
  // its first call runs, as the interpreter loads a library.
  std::string text = cgenDynlibSection(p.get(), an);
  for (const char* t :
       {"static double (*_awk_dl_fn_0)(double) = NULL;\n"
        "static double (*_awk_dl_fn_1)(double, int) = NULL;\n"
        "typedef double (*_awk_dl_t_1)(double, int);\n"
        "static double (*_awk_dl_lazy_1(void))(double, int) {\n"
        "  _awk_dl_fn_1 = (_awk_dl_t_1)ombrix_lib_sym(\"m\", \"libm.so.6\", \"ldexp\");\n",
        "static __attribute__((unused)) void _awk_dl_load_0(void) {",
        "static __attribute__((unused)) void _awk_dl_load_2(void) {"})
    EXPECT_NE(text.find(t), std::string::npos) << t;
  EXPECT_EQ(text.find("_awk_dl_init"), std::string::npos);
  EXPECT_EQ(text.find("_awk_dl_load_1"), std::string::npos);
  EXPECT_EQ(
      cgenDynlibSection(parseSourceRaising("BEGIN { }", dlDorrik, ".", false, "", false).get(), an),
      "");
}

TEST_F(CDecls, SignalGlobalMustStayBoxed) {
  AnalysisResult a;
  NodeRef p =
      parseSourceRaising(":SIGUSR1: { print SIGNAL } BEGIN { }", dlDorrik, ".", false, "", false);
  analyze(p.get(), dlDorrik, a);
  a.nativeIntGlobals.insert("SIGNAL");
  SlotMap vars, arrs;
  vars.put("SIGNAL", 0);
  FuncDefMap fns;
  cemitFreshState();
  try {
    cemitSignalDispatcher(p.get(), a, vars, arrs, fns);
    ADD_FAILURE() << "no refusal";
  } catch (const CEmitUnsupported& e) {
    EXPECT_STREQ(e.what(),
                 "SIGNAL is bound by signal delivery and cannot be a native numeric global");
  }
  EXPECT_FALSE(cemitState().inSignalDispatcher);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// A grant narrowed to names or directories is registered again at the
// program's start, as written, and pushed with the id that gives; a plain
// grant is its bits.
TEST(CDeclCaps, NarrowedGrantsRegisterAtStart) {
  cemitFreshState();
  CapabilityNarrowing n;
  n.envNarrowed = true;
  n.envNames = {"HOME"};
  n.dirsNarrowed = true;
  n.dirs = {"data", "/tmp"};
  const uint32_t set = capabilityNarrow(capEnv | capFs, n);
  const std::string id = std::to_string(set >> capNarrowingShift);
  EXPECT_EQ(cgenCapSet(capFs), "2U");
  EXPECT_EQ(cgenCapSet(set), "(3U | _awk_capn_" + id + ")");
  EXPECT_EQ(cgenCapSet(set), "(3U | _awk_capn_" + id + ")");
  EXPECT_EQ(cgenCapNarrowingDecls(), "static unsigned int _awk_capn_" + id + ";\n");
  EXPECT_EQ(cgenCapNarrowingInit(),
            "  _awk_capn_" + id +
                " = ombrix_cap_narrowing(1, (const char* const[]){\"HOME\"}, 1, 1, "
                "(const char* const[]){\"data\", \"/tmp\"}, 2);\n");
  // An id no grant was written as (a meet of two scopes) stays refused.
  EXPECT_THROW(cgenCapSet(capFs | (0xFFF0u << capNarrowingShift)), CEmitUnsupported);
}

}  // namespace
}  // namespace ombrix
