// Declared integer and float bindings in the C emitter: what a parameter is
// given, what a store into one converts, and what an update yields.
#include <gtest/gtest.h>

#include <string>

#include "codegen/c/cemit_error.hpp"
#include "unit/codegen/c/c_unit_text.hpp"

namespace ombrix {

namespace {

class CInt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  static bool has(const std::string& c, const std::string& w) {
    return c.find(w) != std::string::npos;
  }
  static std::string refusal(const std::string& src, Dialect d) {
    try {
      emittedUnit(src, d);
    } catch (const CEmitUnsupported& e) {
      return e.what();
    }
    return "";
  }
};

// Integer literals given to a declared integer parameter keep their digits,
// alone or joined by + - * %, where their double would round to 2^63.
TEST_F(CInt, LiteralArgumentsOfIntegerParametersKeepTheirDigits) {
  struct Row {
    Dialect dialect;
    const char* arg;
    const char* want;
  };
  const Row rows[] = {
      {dlDorrik, "9223372036854775807", "ombrix_v_int(9223372036854775807LL)"},
      {dlCommon2024, "9223372036854775807", "ombrix_v_int(9223372036854775807LL)"},
      {dlCommon2024, "9223372036854775807 - 200", "9223372036854775807LL, 200LL"},
      {dlDorrik, "9223372036854775807 % 1000", "9223372036854775807LL"},
      {dlCommon2024, "-(9223372036854775807 - 1)", "9223372036854775807LL, 1LL"},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(
        std::string("function lit(n: int) { return n } BEGIN { print lit(") + r.arg + ") }",
        r.dialect);
    EXPECT_TRUE(has(c, r.want)) << r.arg;
    EXPECT_FALSE(has(c, "awk_lit(ombrix_v_num(")) << r.arg;
  }
  // Not a literal: the interpreter computes it as a number.
  std::string c = emittedUnit(
      "function lit(n: int) { return n } BEGIN { print lit(9223372036854775807 - 2.5) }",
      dlCommon2024);
  EXPECT_TRUE(has(c, "awk_lit(ombrix_v_num(")) << c;
}

// A call of a function with a declared integer result is an integer
// operand whatever its body returns: the boxed ones (a bare return, the end
// of the body, a text returned) give their int64 whole, never a double.
TEST_F(CInt, BoxedDeclaredIntegerResultsAreIntegerOperands) {
  const char* bodies[] = {
      "if (n > 0) return n; return",
      "if (n > 0) return n",
      "if (n > 0) return \"12\"; return 3",
  };
  for (const char* b : bodies) {
    std::string c = emittedUnit(
        std::string("function f(n: i64): i64 { ") + b + " }\nBEGIN { x: i64 = 5; print x + f(1) }",
        dlDorrik);
    EXPECT_TRUE(has(c, "ombrix_vh_int(OMBRIX_UCALL(awk_f(")) << b;
    EXPECT_FALSE(has(c, "ombrix_vh_num(OMBRIX_UCALL(awk_f(")) << b;
  }
}

// Under dorrik the value of ++ or -- of a declared integer is that integer:
// a boxed variable given it holds it exactly.
TEST_F(CInt, IncrementValuesOfDeclaredIntegersStayExactUnderDorrik) {
  const char* src =
      "function w(n: int) { n = 9223372036854775807 - 50; if (n > 0) { y = ++n; z = n-- } "
      "return y \" \" z }\nBEGIN { print w(0) }";
  std::string c = emittedUnit(src, dlDorrik);
  EXPECT_TRUE(has(c, "ombrix_v_int((long long)((awk_ld_0_n = ")) << c;
  EXPECT_TRUE(has(c, "ombrix_v_int((long long)(({ long long __ombrix_iold = awk_ld_0_n;")) << c;
  // Elsewhere the value is the number the interpreter makes of it.
  std::string k = emittedUnit(src, dlCommon2024);
  EXPECT_FALSE(has(k, "ombrix_v_int((long long)((awk_ld_0_n = ")) << k;
}

// A store of a value that may be no integer into a declared integer
// parameter converts it as the same store into an integer let does: checked
// (the overflow trap), then narrowed.
TEST_F(CInt, PlainStoresIntoIntegerParametersConvertAsALet) {
  std::string c = emittedUnit(
      "function st(n: int, v) { n = v; return n } BEGIN { print st(0, 1e30) }", dlDorrik);
  EXPECT_TRUE(has(c, "awk_ld_0_n = ombrix_int_from_double(awk_ld_1_v, 0, 0, ")) << c;
  std::string narrow =
      emittedUnit("function st(n: i8, v) { n = v; return n } BEGIN { print st(0, 300) }", dlDorrik);
  EXPECT_TRUE(has(narrow, "ombrix_int_from_double(awk_ld_1_v, 1, 0, ")) << narrow;
  EXPECT_TRUE(has(narrow, "-128LL")) << narrow;
  // A compound store of such a value stays with the interpreter.
  EXPECT_NE(
      refusal("function st(n: int, v) { n += v; return n } BEGIN { print st(0, 0.5) }", dlDorrik)
          .find("a store of a value that may be no integer into a declared integer "
                "parameter of st"),
      std::string::npos);
}

// Declared floats: a boxed one converts what it is given to its number; the
// stores compiled code would not convert stay interpreted, by name.
TEST_F(CInt, StoresIntoBoxedFloatsConvert) {
  std::string c = emittedUnit("v: float = 0\n{ v = $2 }\nEND { v = v \"1\"; print v }", dlDorrik);
  EXPECT_TRUE(has(c, "ombrix_g_set_num(0, ombrix_field_num(2));")) << c;
  EXPECT_TRUE(has(c, "ombrix_g_set_num(0, ombrix_str_to_num(")) << c;
  struct Row {
    const char* src;
    const char* want;
  };
  const Row rows[] = {
      // A narrower float rounds on every store: a C double does, a slot
      // does not yet.
      {"v: f32 = 0\n{ v = $1 / 3 }\nEND { print v }",
       "an f32 variable held in a slot is not lowered in --emit-c yet"},
      {"v: float = 0\n{ v = $1; getline v < \"/dev/null\"; w = v \"\" }\nEND { print v, w }",
       "a store into the declared float variable v by getline is interp-only for now"},
      {"v: float = 0\n{ v = $1; sub(/1/, \"x\", v); w = v \"\" }\nEND { print v, w }",
       "a store into the declared float variable v by sub is interp-only for now"},
  };
  for (const Row& r : rows)
    EXPECT_NE(refusal(r.src, dlDorrik).find(r.want), std::string::npos) << r.src;
}

// Under dorrik, arithmetic over a declared integer parameter that goes into
// a compound store is computed in doubles, as the interpreter computes it;
// stored whole (into a declared integer or an untyped variable, y and w) it
// stays int64 with its trap.
TEST_F(CInt, IntegerParameterArithmeticIntoACompoundStoreIsDoubles) {
  std::string c = emittedUnit(
      "function kin(n: int) { u -= n * 2; y = n * 3; w = n * 5; return y }\n"
      "BEGIN { u = 0.5; print kin(3), u, w }",
      dlDorrik);
  EXPECT_TRUE(has(c, ")) * 2.0)")) << c;
  EXPECT_TRUE(has(c, "OMBRIX_C_MUL_TRAP(awk_ld_0_n, 3LL")) << c;
  EXPECT_TRUE(has(c, "OMBRIX_C_MUL_TRAP(awk_ld_0_n, 5LL")) << c;
  // The prologue defines the trapping multiply; only the two whole stores
  // use it.
  auto uses = [](const std::string& s) {
    size_t n = 0;
    for (size_t i = s.find("OMBRIX_C_MUL_TRAP("); i != std::string::npos;
         i = s.find("OMBRIX_C_MUL_TRAP(", i + 1))
      ++n;
    return n;
  };
  std::string kept =
      emittedUnit("function f(n: int) { n = n * 2; return n } BEGIN { print f(3) }", dlDorrik);
  EXPECT_EQ(uses(kept) + 1, uses(c)) << kept;
  // A maths built-in's argument is computed in doubles; substr's position
  // is the exact int64, with its trap.
  std::string root =
      emittedUnit("function f(n: int) { return sqrt(n * 4) } BEGIN { print f(4) }", dlDorrik);
  EXPECT_TRUE(has(root, "sqrt((((double)(awk_ld_0_n)) * 4.0))")) << root;
  std::string sub = emittedUnit(
      "function f(n: int) { return substr(\"abc\", n * 2) } BEGIN { print f(4) }", dlDorrik);
  EXPECT_TRUE(has(sub, "((double)(OMBRIX_C_MUL_TRAP(awk_ld_0_n, 2LL")) << sub;
}

// An integer-parameter operand of arithmetic that is no integer is
// computed in doubles, as the interpreter computes it.
TEST_F(CInt, IntegerParameterOperandsOfDoubleArithmetic) {
  std::string c = emittedUnit(
      "function f(n: int) { return 0.5 + n * 2 } BEGIN { print f(4611686018427387904) }", dlDorrik);
  EXPECT_TRUE(has(c, "(0x1.0p-1 + (((double)(awk_ld_0_n)) * 2.0))")) << c;
  std::string alone =
      emittedUnit("function f(n: int) { return n * 2 + 1 } BEGIN { print f(3) }", dlDorrik);
  EXPECT_TRUE(has(alone, "OMBRIX_C_ADD_TRAP(OMBRIX_C_MUL_TRAP(")) << alone;
}

// ++ and -- of a declared integer global in a value context: compiled under
// dorrik, refused elsewhere.
TEST_F(CInt, IncrementValuesOfDeclaredGlobalsByDialect) {
  const char* src = "x: i64 = 5\nBEGIN { y = x++; print x, y }";
  EXPECT_EQ(refusal(src, dlDorrik), "");
  EXPECT_NE(refusal(src, dlCommon2024).find("the value of ++ or -- on a declared integer"),
            std::string::npos);
}

// int() of declared-integer arithmetic is that int64, whole or as an
// operand: past 2^53 a double would round its low digits. A plain global
// given it stays boxed, holding the integer. Of float arithmetic, the
// double truncated.
TEST_F(CInt, IntOfIntegerArithmeticKeepsItsInt64) {
  struct Row {
    const char* stmt;
    const char* want;
  };
  const Row rows[] = {
      {"print int(n + 2)", "ombrix_print_str(ombrix_int_to_str(OMBRIX_C_ADD_TRAP(awk_ld_0_"},
      {"x = int(n + 2); print x", "ombrix_g_set_vh(0, ombrix_v_int((long long)(OMBRIX_C_ADD_TRAP("},
      {"a[1] = int(n); print a[1]", "ombrix_v_int((long long)(awk_ld_0_"},
      {"print int(n) + 1", "ombrix_int_to_str(OMBRIX_C_ADD_TRAP(awk_ld_0_"},
      {"print int(int(n) * 3)", "ombrix_int_to_str(OMBRIX_C_MUL_TRAP(awk_ld_0_"},
  };
  for (const Row& r : rows) {
    std::string c = emittedUnit(
        std::string("BEGIN { let n: int = 9007199254740993; ") + r.stmt + " }", dlDorrik);
    EXPECT_TRUE(has(c, r.want)) << r.stmt << "\n" << c;
    EXPECT_FALSE(has(c, "trunc(")) << r.stmt;
    EXPECT_FALSE(has(c, "double awk_gd_")) << r.stmt;
  }
  std::string f =
      emittedUnit("BEGIN { let n: int = 9007199254740993; print int(n + 2.5) }", dlDorrik);
  EXPECT_TRUE(has(f, "trunc(")) << f;
  // Of ++ or --, the value whole; of a choice or arithmetic over one, the
  // number, each branch its double.
  const Row more[] = {
      {"print int(n++)", "ombrix_print_str(ombrix_int_to_str(({ long long __ombrix_iold = "},
      // x holds only integers: a long long global.
      {"x = int(n--); print x", "awk_gd_1_x = ({ long long __ombrix_iold = "},
      {"print int((c ? n : 1) + 2)",
       "? ((double)(((double)(awk_ld_0___ombrix_let_n_1)))) : ((double)(1.0))) + "
       "((double)(2.0)))); __ombrix_int"},
      {"print int((c ? n : 1) % 1000)", "double __ombrix_int0 = (fmod(("},
  };
  for (const Row& r : more) {
    std::string c = emittedUnit(
        std::string("BEGIN { let n: int = 9007199254740993; c = 1; ") + r.stmt + " }", dlDorrik);
    EXPECT_TRUE(has(c, r.want)) << r.stmt << "\n" << c;
    EXPECT_FALSE(has(c, "double awk_gd_1_x")) << r.stmt;
  }
}

// Float parameters bind the argument's number in the prologue.
TEST_F(CInt, FloatParametersBindNumbers) {
  std::string c = emittedUnit(
      "function half(x: float) { return x / 2 } BEGIN { print half(\"4.5\"), half(y) }", dlDorrik);
  EXPECT_EQ(refusal("function half(x: float) { return x / 2 } BEGIN { print half(3) }", dlDorrik),
            "");
  EXPECT_TRUE(has(c, "awk_half(")) << c;
}

// A global the analysis holds as an integer is a long long in the C unit;
// as an operand it is a double, as the interpreter computes over it, so a
// huge literal beside it takes no integer step. Specials stay as they are,
// and DORRIK_INT_INFER=0 switches the widening off.
TEST_F(CInt, InferredIntegerGlobalsAreLongLong) {
  const char* src =
      "BEGIN { n = 0; for (i = 0; i < 10; i++) n = n + i; print n, i + 9007199254740993 }";
  std::string c = emittedUnit(src, dlPosix2024);
  EXPECT_TRUE(has(c, "long long awk_gd_1_i = 0;")) << c;
  EXPECT_TRUE(has(c, "double awk_gd_0_n = 0.0;")) << c;
  EXPECT_TRUE(has(c, "(double)(awk_gd_1_i)")) << c;
  EXPECT_FALSE(has(c, "9007199254740993LL")) << c;
  EXPECT_FALSE(has(c, "long long awk_gd_2_NR")) << c;
  setenv("DORRIK_INT_INFER", "0", 1);
  std::string off = emittedUnit(src, dlPosix2024);
  unsetenv("DORRIK_INT_INFER");
  EXPECT_FALSE(has(off, "long long awk_gd_1_i")) << off;
}

}  // namespace
}  // namespace ombrix
