// The TypeScript emitter's frames and block scopes: the names declarations
// take, what a reference resolves to, and how that shows in emitted code.
#include "codegen/ts/ts_names.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codegen/ts/generate_ts.hpp"
#include "codegen/ts/ts_emitter.hpp"
#include "codegen/ts/ts_runtime.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class TsScopes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  // The state after the pre-pass, before anything is emitted.
  TsEmitter& prepass(const std::string& src) {
    program = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    analyze(program.get(), dlDorrik, analysis);
    em = std::make_unique<TsEmitter>(analysis);
    em->program = program.get();
    em->dialect = dlDorrik;
    tsPrepass(*em);
    return *em;
  }
  // The module after its prelude.
  static std::string emit(const std::string& src) {
    NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    AnalysisResult a;
    analyze(p.get(), dlDorrik, a);
    return generateTs(p.get(), "node", "", a, {}, dlDorrik)
        .substr(emitTsRuntimePrelude("node").size());
  }
  static bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
  }

  NodeRef program;
  AnalysisResult analysis;
  std::unique_ptr<TsEmitter> em;
};

TEST_F(TsScopes, DeclarationsTakeTheirScopesNames) {
  TsEmitter& st = prepass("BEGIN { }");
  enterOwner(st, false, "function f");
  ASSERT_EQ(st.owners.size(), 1u);
  EXPECT_EQ(st.owners.back().scopeBase, 0u);
  EXPECT_EQ(st.owners.back().what, "function f");
  EXPECT_EQ(st.scopes.size(), 1u);
  // A second x in one scope is numbered; an inner scope's x shadows without
  // a number unless asked; the counter is shared by all names.
  EXPECT_EQ(declareVar(st, "x", tyNum, nullptr, false, ""), "x");
  EXPECT_EQ(declareVar(st, "x", tyStr, nullptr, false, ""), "x_1");
  st.scopes.emplace_back();
  EXPECT_EQ(declareVar(st, "x", tyBig, nullptr, false, ""), "x");
  EXPECT_EQ(declareVar(st, "y", tyVal, nullptr, true, ""), "y_2");
  EXPECT_EQ(declareVar(st, "class", tyVal, nullptr, false, ""), "class_");
  EXPECT_EQ(resolveVar(st, "x").tsName, "x");
  EXPECT_EQ(resolveVar(st, "x").ty, tyBig);
  st.scopes.pop_back();
  // The later declaration of the outer scope replaced the first.
  EXPECT_EQ(resolveVar(st, "x").tsName, "x_1");
  EXPECT_EQ(resolveVar(st, "x").ty, tyStr);
  // The program's block-scoped variables always take a fresh, prefixed name.
  EXPECT_EQ(declareLocal(st, "x", tyArr, nullptr), "v_x_3");
  EXPECT_EQ(resolveVar(st, "x").ty, tyArr);
  // Whether it holds an AWK array is the caller's to say.
  EXPECT_FALSE(innermostScope(st).at("x").array);
  st.scopes.emplace_back();
  st.scopes.emplace_back();
  TsOwner f = popTsOwner(st);
  EXPECT_TRUE(st.owners.empty());
  EXPECT_TRUE(st.scopes.empty());
  EXPECT_TRUE(f.decls.empty());
}

TEST_F(TsScopes, ReferencesResolveInnermostFirst) {
  TsEmitter& st = prepass("BEGIN { arr[1] = 1; g = 1 }");
  enterOwner(st, true, "the main driver");
  declareVar(st, "x", tyNum, nullptr, false, "");
  st.scopes.emplace_back();
  declareVar(st, "x", tyStr, nullptr, true, "string");
  struct Case {
    const char* name;
    const char* tsName;
    TsTy ty;
  } cases[] = {
      {"x", "x_1", tyStr},                     // the innermost declaration
      {"NR", "RT_REC.NR", tyNum},              // special variables
      {"FILENAME", "RT_REC.FILENAME", tyStr},  //
      {"SUBSEP", "RT.SUBSEP", tyStr},          //
      {"g", "g", tyVal},                       // globals, by their type
      {"arr", "arr", tyArr},                   //
      {"my-var", "my_x2D_var", tyVal},         //
      {"__ombrix_t3", "__ombrix_t3", tyAny},   // a front-end temporary
  };
  for (const Case& c : cases) {
    TsVarDecl d = resolveVar(st, c.name);
    EXPECT_EQ(d.tsName, c.tsName) << c.name;
    EXPECT_EQ(d.ty, c.ty) << c.name;
  }
  EXPECT_EQ(declTsType(resolveVar(st, "x")), "string");
  EXPECT_EQ(declTsType(resolveVar(st, "NR")), "number");
  // The temporary is declared once, at the top of the frame, and found in
  // the frame's outermost scope once the inner one is gone.
  EXPECT_EQ(st.owners.back().decls, (std::vector<std::string>{"__ombrix_t3: any = undefined"}));
  st.scopes.pop_back();
  EXPECT_EQ(resolveVar(st, "__ombrix_t3").tsName, "__ombrix_t3");
  EXPECT_EQ(resolveVar(st, "x").tsName, "x");
  EXPECT_EQ(st.owners.back().decls.size(), 1u);
  TsOwner main = popTsOwner(st);
  EXPECT_EQ(emitTsHoistedLets(main, "  "), "  let __ombrix_t3: any = undefined;\n");
  // Outside any frame a temporary is a plain name, declared nowhere.
  EXPECT_EQ(resolveVar(st, "__ombrix_u").tsName, "__ombrix_u");
  EXPECT_TRUE(st.scopes.empty());
}

TEST_F(TsScopes, EmittedReferencesReachTheirDeclarations) {
  struct Case {
    const char* program;
    std::vector<const char*> pieces;
  } cases[] = {
      // A let shadows the global within its block only; its initialiser
      // still reads the outer binding.
      {"BEGIN { x = 1; { let x = x + 1; print x }; print x }",
       {"const __ombrix_let_x_1: number = rt_num(x) + 1;",
        "rt_out(rt_ostr(__ombrix_let_x_1) + RT.ORS);", "rt_out(rt_ostr(x) + RT.ORS);"}},
      // Nested lets: each initialiser reads the one outside it.
      {"BEGIN { let x = \"a\"; { let x = x \"b\"; print x } }",
       {"const __ombrix_let_x_1: string = \"a\";",
        "const __ombrix_let_x_2: string = rt_str(__ombrix_let_x_1) + \"b\";"}},
      // A parameter shadows the global of its name in the function alone.
      {"function f(x) { x = x + 1; return x }\nBEGIN { x = 5; print f(2), x }",
       {"  l_x = (rt_num(l_x) + 1);\n", "return l_x;", "      x = 5;\n"}},
      // A for-in variable is the parameter where one is named so, else the
      // global.
      {"function own(a, k) { for (k in a) print k }\nfunction glob(a) { for (k in a) print k }\n"
       "BEGIN { z[1] = 1; own(z); glob(z) }",
       {"l_k = __k", "    k = __k"}},
      // A closure reads its own copies of the names it captured, and its
      // parameters; a nested one captures the outer one's parameter.
      {"BEGIN { x = 1; f = lambda(v) { let w = v + x; return w }; print f.(2) }",
       {"let v_x_", "let v_v_", "const __ombrix_let_w_1: number = "}},
      {"BEGIN { o = lambda(u) { i = lambda(z) { return z u }; return i.(1) }; print o.(2) }",
       {"]))(v_u_"}},
      // A lambda's temporaries are its own lets, one set per call.
      {"BEGIN { f = lambda(n) { c[n] += n; return c[n] }; print f.(1) }",
       {"  let v_n_2: AwkVal = (0 in __a1 ? __a1[0] : \"\");\n  let __t3: any;\n  let __t4: "
        "any;\n"}},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.program);
    for (const char* piece : c.pieces) EXPECT_TRUE(has(t, piece)) << c.program << "\n" << piece;
  }
}

// A let nothing later writes is a constant; a declared integer is a
// bigint, a float or a narrow width a number, a str a string, and a bool or
// u64 (whose later stores keep another kind) a value.
TEST_F(TsScopes, LocalDeclarationsTakeTheirKindAndType) {
  struct Case {
    const char* program;
    std::vector<const char*> pieces;
  } cases[] = {
      {"function g(k) { let x = k + 1; let y = 1; y++; print x, y } BEGIN { g(2) }",
       {"  const __ombrix_let_x_1: number = rt_num(l_k) + 1;\n",
        "  let __ombrix_let_y_2: number = 1;\n"}},
      {"function g(k) { let c: int = 5; let d: f64 = k; let e: i8 = k; let s: str = k; "
       "let b: bool = k; let u: u64 = k; print c, d, e, s, b, u } BEGIN { g(2) }",
       {"  const __ombrix_let_c_1: bigint = 5n;\n", "  const __ombrix_let_d_2: number = rt_num(",
        "  const __ombrix_let_e_3: number = ", "  const __ombrix_let_s_4: string = rt_str(",
        "  const __ombrix_let_b_5: AwkVal = ", "  const __ombrix_let_u_6: AwkVal = "}},
      {"function g() { let c: int = 5; c = c * 2; print c } BEGIN { g() }",
       {"  let __ombrix_let_c_1: bigint = 5n;\n"}},
      // An untyped let written as a number or a string is one while every
      // later store keeps that kind (a compound store leaves a number); a
      // store of another kind, or of a kind the names in scope decide,
      // keeps a value.
      {"function g(k) { let a = 1; let b = \"x\"; let c = 2; let d = \"y\"; let e = 3; "
       "a--; b = b k; c = k; d = 4; e += 1; print a, b, c, d, e } BEGIN { g(2) }",
       {"  let __ombrix_let_a_1: number = 1;\n", "  let __ombrix_let_b_2: string = \"x\";\n",
        "  let __ombrix_let_c_3: AwkVal = 2;\n", "  let __ombrix_let_d_4: AwkVal = \"y\";\n",
        "  let __ombrix_let_e_5: number = 3;\n"}},
      // What the initialiser computes types it: a truth value as a number;
      // stores of its own arithmetic, comparisons and sure built-ins keep
      // the kind; literal arithmetic, which may fold to an exact integer, a
      // field's strnum, getline and a 64-bit integer keep a value.
      {"function g(k, s) { let n = length(s) + 1; let t = substr(s, 2); let b = k > 1; "
       "let p = k + 1; let q = k * 2; let r = length(s); let f = $1; let u = u64(5); "
       "let w = k \"\"; n = n * 2 - index(s, \"x\"); t = toupper(t); b = s ~ /x/; "
       "p = !p; q = 100000000 * 100000000 * 100000000; getline r; w = length(s); "
       "print n, t, b, p, q, r, f, u, w } BEGIN { g(2, \"ab\") }",
       {"  let __ombrix_let_n_1: number = rt_vlength(l_s) + 1;\n",
        "  let __ombrix_let_t_2: string = rt_substr(", "  let __ombrix_let_b_3: number = (rt_cmp(",
        "  let __ombrix_let_p_4: number = ", "  let __ombrix_let_q_5: AwkVal = ",
        "  let __ombrix_let_r_6: AwkVal = ", "  const __ombrix_let_f_7: AwkVal = ",
        "  const __ombrix_let_u_8: AwkVal = ", "  let __ombrix_let_w_9: AwkVal = "}},
      // Collections, function values and bytes are the runtime's boxes,
      // values already.
      {"function g(k) { let l = [1, k]; let d = {\"a\": k}; let f = lambda(v) { return v }; "
       "print l, d, f.(k) } BEGIN { g(2) }",
       {"  const __ombrix_let_l_1: AwkVal = rt_coll(",
        "  const __ombrix_let_d_2: AwkVal = ", "  const __ombrix_let_f_3: AwkVal = "}},
      // A frozen one stays a value.
      {"function g() { let frozen f = 1; print f } BEGIN { g() }",
       {"  let __ombrix_let_f_1: AwkVal = 1;\n"}},
      // A reference the call makes stores into the caller's let.
      {"function h(alias a) { a = 2 } BEGIN { let r = 1; h(r); print r }",
       {"let __ombrix_let_r_1: AwkVal = 1;\n"}},
      // A for header looks ahead in the loop.
      {"BEGIN { for (let j = 1; j < 3; j++) print j }",
       {"for (let __ombrix_let_j_1: number = 1; "}},
      {"BEGIN { for (let j = 1; j < 3; ) { print j; break } }",
       {"for (const __ombrix_let_j_1: number = 1; "}},
      // A let taken from a call with an inout parameter destructures the
      // call's values; an argument left out is an elision.
      {"function f(inout a) { a = a + 1; return $1 }\n"
       "BEGIN { let x = 1; let r = f(x); let q = f(); print r, x, q }",
       {"      let __ombrix_let_r_2: AwkVal;\n"
        "      [__ombrix_let_r_2, __ombrix_let_x_1] = f_f(__ombrix_let_x_1);\n",
        "      let __ombrix_let_q_3: AwkVal;\n      [__ombrix_let_q_3, ] = f_f();\n"}},
      // A typed let, a special variable or a typed argument takes the
      // general form, whose comma expression keeps its parentheses (a let
      // no check gave a mode is under coerce: an int one wraps).
      {"function f(inout a) { a = a + 1; return $1 }\n"
       "BEGIN { let x: int = 1; let r = f(x); let s: int = f(NR); let t = f(NR); print r, s, t }",
       {"const __ombrix_let_r_2: AwkVal = (__t",
        "const __ombrix_let_s_3: bigint = rt_i64_store_wrap((__t",
        "const __ombrix_let_t_4: AwkVal = (__t"}},
  };
  for (const Case& c : cases) {
    std::string t = emit(c.program);
    for (const char* piece : c.pieces) EXPECT_TRUE(has(t, piece)) << c.program << "\n" << piece;
  }
}

// A declaration that is a whole body is declared unset before the
// statement; the body stores its value converted as the declaration
// converts it, and a frozen one freezes what it binds each time it runs.
TEST_F(TsScopes, WholeBodyDeclarationsStoreAsDeclared) {
  struct Row {
    std::string let;
    std::vector<std::string> lines;  // in f's body, in order
  };
  const std::string w = "v___ombrix_let_w_1_1";
  const std::vector<Row> rows = {
      {"let w: bool = j++",
       {"\n  let " + w + ": AwkVal = undefined;\n  while ",
        "\n      " + w +
            " = ((((__t2 = rt_num(l_j), (l_j = __t2 + 1), __t2) as number) !== 0) ? "
            "1 : 0);\n    }"}},
      {"let frozen w = j++",
       {"\n  let " + w + ": AwkVal = undefined;\n  let " + w + "_frozen: boolean = false;\n",
        "\n      " + w + " = ", "\n      " + w + "_frozen = rt_freeze(" + w + ");\n"}},
  };
  for (const Row& r : rows) {
    std::string src =
        "function f(  j) { while (j < 2) if (1) " + r.let + "; print w }\nBEGIN { f() }";
    std::string text = emit(src);
    size_t at = 0;
    for (const std::string& line : r.lines) {
      at = text.find(line, at);
      ASSERT_NE(at, std::string::npos) << src << "\n"
                                       << line << "\n"
                                       << text.substr(text.find("function f_f"), 600);
    }
  }
}

// Code that waits is written only in a frame emitted async; elsewhere the
// emission stops naming what waits and the frame that is not async.
TEST_F(TsScopes, WaitingOutsideAnAsyncFrameNamesTheFrame) {
  TsEmitter& st = prepass("BEGIN { }");
  auto message = [&](const std::string& what) {
    try {
      st.requireAsync(what, nullptr);
    } catch (const TsEmitError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message("getline"),
            "--emit-ts: getline suspends, but this context is lowered as a synchronous function "
            "(mayYield == false)");
  enterOwner(st, false, "function f");
  EXPECT_EQ(message("call to yielding function g"),
            "--emit-ts: call to yielding function g suspends, but function f is lowered as a "
            "synchronous function (mayYield == false)");
  enterOwner(st, true, "lambda");
  EXPECT_EQ(message("sleep()"), "no error");
  popTsOwner(st);
  enterOwner(st, false, "lambda");
  EXPECT_EQ(message("getval"),
            "--emit-ts: getval suspends, but lambda is lowered as a synchronous function "
            "(mayYield == false)");
}
}  // namespace
}  // namespace ombrix
