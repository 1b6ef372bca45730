// Assignment statements of the C emitter: what a statement writes when
// its value is not used.
#include <gtest/gtest.h>

#include <string>

#include "codegen/c/cemit_error.hpp"
#include "unit/codegen/c/c_unit_text.hpp"

namespace ombrix {

namespace {

class CStmtAssign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  std::string unit(const std::string& src) { return emittedUnit(src, dlCommon2024); }
};

// A store into a numeric element as a statement is the store alone: the
// element is not read back into a value nobody uses.
TEST_F(CStmtAssign, NumericElementStoresReadNothingBack) {
  struct Row {
    const char* stmt;
    const char* want;
  };
  const Row rows[] = {
      {"x[1] = 2", "(void)(ombrix_arr_set_num_i(0, 1LL, 2.0));"},
      {"x[2] += 3", "(void)(ombrix_arr_incr_num_i(0, 2LL, 3.0));"},
      {"x[2] -= 3", "(void)(ombrix_arr_incr_num_i(0, 2LL, -(3.0)));"},
      {"x[3] *= 2",
       "(void)(({ double __ombrix_rhs = (2.0); ombrix_arr_set_num_i(0, 3LL, "
       "ombrix_arr_get_num_i(0, 3LL) * (__ombrix_rhs)); }));"},
  };
  for (const Row& r : rows) {
    std::string c = unit(std::string("BEGIN { ") + r.stmt + "; print x[1] + x[2] + x[3] }");
    EXPECT_NE(c.find(std::string("  ") + r.want + "\n"), std::string::npos) << r.stmt;
  }
}

// Compiled programs keep NR, FNR, RSTART and RLENGTH read-only: every kind
// of store is refused (the program runs interpreted); reads are the
// runtime's own values. A store into FILENAME keeps the value stored.
TEST_F(CStmtAssign, ReadOnlyBuiltinsRefuseEveryStore) {
  struct Row {
    const char* program;
    const char* want;
  };
  const Row rows[] = {
      {"{ NR = \"07\"; print NR }", "refused: builtin variable is read-only in --emit-c: NR"},
      {"{ FNR = $1 }", "refused: builtin variable is read-only in --emit-c: FNR"},
      {"{ NR += 2 }", "refused: builtin variable is read-only in --emit-c: NR"},
      {"{ FNR++ }", "refused: builtin variable is read-only in --emit-c: FNR"},
      {"{ x = --NR }", "refused: builtin variable is read-only in --emit-c: NR"},
      {"{ x = (NR = \"a\") }", "refused: builtin variable is read-only in --emit-c: NR"},
      {"BEGIN { getline NR }", "refused: builtin variable is read-only in --emit-c: NR"},
      {"BEGIN { NR = \"abc\"; sub(/b/, \"X\", NR) }",
       "refused: builtin variable is read-only in --emit-c: NR"},
      {"{ print NR, FNR }", "ombrix_nr()"},
      {"{ RSTART = 1; print RSTART }",
       "refused: builtin variable is read-only in --emit-c: RSTART"},
      {"{ RLENGTH = 2 }", "refused: builtin variable is read-only in --emit-c: RLENGTH"},
      {"{ RSTART += 1 }", "refused: builtin variable is read-only in --emit-c: RSTART"},
      {"{ RLENGTH++ }", "refused: builtin variable is read-only in --emit-c: RLENGTH"},
      {"{ --RSTART }", "refused: builtin variable is read-only in --emit-c: RSTART"},
      {"{ x = RLENGTH-- }", "refused: builtin variable is read-only in --emit-c: RLENGTH"},
      {"{ x = (RSTART = 4) }", "refused: builtin variable is read-only in --emit-c: RSTART"},
      {"{ x = (RLENGTH *= 2) }", "refused: builtin variable is read-only in --emit-c: RLENGTH"},
      {"BEGIN { getline RLENGTH < \"/dev/null\" }",
       "refused: builtin variable is read-only in --emit-c: RLENGTH"},
      {"{ sub(/a/, \"b\", RSTART) }", "refused: builtin variable is read-only in --emit-c: RSTART"},
      {"{ split($0, RLENGTH) }", "refused: builtin variable is read-only in --emit-c: RLENGTH"},
      {"{ RSTART[1] = 0 }", "refused: builtin variable is read-only in --emit-c: RSTART"},
      {"BEGIN { for (RLENGTH = 0; RLENGTH < 2; RLENGTH++) ; }",
       "refused: builtin variable is read-only in --emit-c: RLENGTH"},
      {"BEGIN { for (i = 0; i < 2; RSTART++) i++ }",
       "refused: builtin variable is read-only in --emit-c: RSTART"},
      {"{ FILENAME = \"x\" }", "ombrix_special_set_v(7, "},
      {"{ x = (FILENAME = \"x\") }", "ombrix_special_set_v(7, __ombrix_sh)"},
      {"{ if (match($0, /b/)) print RSTART, RLENGTH }", "ombrix_rlength()"},
  };
  for (const Row& r : rows) {
    std::string c;
    try {
      c = unit(r.program);
    } catch (const CEmitUnsupported& e) {
      c = std::string("refused: ") + e.what();
    }
    EXPECT_NE(c.find(r.want), std::string::npos) << r.program;
  }
}

// A compound store into a C number whose right side may store into the
// same variable binds the right side first: C leaves the order of the two
// reads open, and the language runs the right side before the old value is
// read (d = 3; d /= d++ gives 4 / 3).
TEST_F(CStmtAssign, CompoundStoresRunAnEffectfulRightSideFirst) {
  struct Row {
    const char* program;
    const char* want;
  };
  const Row rows[] = {
      {"BEGIN { d = 3; d /= d++; print d }", "double __ombrix_rhs = ("},
      {"function f(x) { x = 3; x *= x++; return x } BEGIN { print f(1) }",
       "double __ombrix_rhs = ("},
      {"BEGIN { let i: i64 = 3; i += i++; print i }", "long long __ombrix_rhs_i = "},
      {"BEGIN { let k: i64 = 3; k /= k++; print k }", "double __ombrix_rhs = ("},
      {"BEGIN { d = 3; d /= 2; print d }", "awk_gd_0_d = awk_gd_0_d / (2.0);"},
  };
  for (const Row& r : rows)
    EXPECT_NE(emittedUnit(r.program, dlDorrik).find(r.want), std::string::npos) << r.program;
}

// `a[k] = a[k] x` whose x may call a function: the element is read before
// x runs, each bound in that order, whatever the key; with x free of
// effects the element is appended to where it lies.
TEST_F(CStmtAssign, SelfAppendsReadTheTargetFirst) {
  struct Row {
    const char* program;
    const char* want;
  };
  const Row rows[] = {
      {"function f() { return \"s\" } BEGIN { a[k] = a[k] f(); print a[k] }",
       "ombrix_nstr_t __ombrix_ccat1 = ombrix_nstr_of_vh(ombrix_v_arr_k(0, 2, 0)); ombrix_nstr_t "
       "__ombrix_ccat2 = ombrix_nstr_of_vh(OMBRIX_UCALL(awk_f()));"},
      {"function f() { return \"s\" } BEGIN { a[1] = a[1] \"x\"; print a[1] }",
       "ombrix_a_append_nstr(0, "},
      {"function f(alias x: Dict[str, str]) { return \"s\" } BEGIN { let d: Dict[str, str] = "
       "{}; k = \"k\"; d[k] = d[k] f(d); print d[k] }",
       "ombrix_nstr_t __ombrix_ccat0 = ombrix_nstr_of_vh(ombrix_bi_dict_s_str("},
  };
  for (const Row& r : rows) {
    std::string c;
    try {
      c = emittedUnit(r.program, dlDorrik);
    } catch (const CEmitUnsupported& e) {
      c = std::string("refused: ") + e.what();
    }
    EXPECT_NE(c.find(r.want), std::string::npos) << r.program;
  }
}

// Struct lets of rule actions used only by field are C variables of the
// action's own block, per-record actions included: no struct is built.
// The whole value named, or an integer field (stored saturated in a
// double's steps), keeps the struct.
TEST_F(CStmtAssign, RuleStructLetsHeldInFieldVariables) {
  struct Row {
    const char* program;
    bool replaced;
  };
  const char* kDecl = "struct V { x: float, y: f32 }\nstruct I { n: int }\n";
  const Row rows[] = {
      {"BEGIN { let q = V(3, 1.5); q.x += 2; print q.x + q.y }", true},
      {"{ let s = V($1, $2); s.x++; t += s.x * s.y } END { print t }", true},
      {"$1 > 0 { let s = V($1, 0); s = V(s.y, s.x); print s.x }", true},
      {"END { let e = V(NR, 1); e.x /= e.y; print e.x }", true},
      {"BEGIN { let q = V(3, 1.5); print q }", false},
      {"function g(v) { return v.x } BEGIN { let q = V(3, 1.5); print g(q) }", false},
      {"BEGIN { let q = V(3, 1.5); a[1] = q; print a[1].x }", false},
      {"BEGIN { let q = I(3); q.n += 1; print q.n }", false},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(std::string(kDecl) + r.program, dlDorrik);
    EXPECT_EQ(c.find("double awk_ls_") != std::string::npos, r.replaced) << r.program;
    EXPECT_EQ(c.find("ombrix_struct_construct_native(\"") == std::string::npos, r.replaced)
        << r.program;
  }
}

// A constructor stored into a replaced local computes every argument
// before any field changes, in a statement and in a for header.
TEST_F(CStmtAssign, ReplacedStructConstructorReadsArgumentsFirst) {
  const char* rows[] = {
      "function f(n) { let p = V(n, 1); p = V(p.y, p.x); return p.x } BEGIN { print f(2) }",
      "function f(n) { let p = V(n, 1); for (p = V(p.y, p.x); p.x < 9; p = V(p.y, p.x + p.y)) "
      "n++; return n } BEGIN { print f(2) }",
  };
  for (const char* r : rows) {
    std::string c = emittedUnit(std::string("struct V { x: float, y: float }\n") + r, dlDorrik);
    size_t tmp = c.find("double __ombrix_sr");
    ASSERT_NE(tmp, std::string::npos) << r;
    EXPECT_NE(c.find("_x = __ombrix_sr", tmp), std::string::npos) << r;
    EXPECT_EQ(c.find("ombrix_struct_construct_native(\""), std::string::npos) << r;
  }
}

// Two integer arrays stored under one key in consecutive statements take
// one runtime call; the stores alone are written cast to void.
TEST_F(CStmtAssign, PairedIntegerStoresUnderOneKeyFuse) {
  const std::string c = emittedUnit(
      "function f(n) { let i: int = 0; while (i < n) { a[i] = i; b[i] = 7; i++ } "
      "return a[n-1] + b[0] }\n"
      "BEGIN { let i: int = 0; let s: int = 0; print f(5); while (i < 5) { a[i] = 3; "
      "b[i] = 7; i++ }; for (i = 0; i < 5; i++) s += a[i] * b[i]; print s }",
      dlDorrik);
  EXPECT_NE(c.find("ombrix_arr_set2_int_i(0, 1, awk_ld_0___ombrix_let_i_2, 3.0, 7.0);"),
            std::string::npos)
      << c.substr(c.find("int main"));
}

}  // namespace
}  // namespace ombrix
