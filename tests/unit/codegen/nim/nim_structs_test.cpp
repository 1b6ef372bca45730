// Struct locals held field by field in the Nim back end: which variables
// qualify, and the text of their field reads and stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimScalarStructs : public NimGenFixture {
 protected:
  static bool has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
  }
};

const std::string kDefs =
    "struct P { x: int, y: float, s: str, a: any }\n"
    "struct Q { x: int, y: float, s: str, a: any }\n";

TEST_F(NimScalarStructs, ReplacesOnlyVariablesThatNeverEscape) {
  struct Row {
    std::string src;
    bool replaced;
  };
  const std::vector<Row> rows = {
      // A trailing parameter no call fills, built and used field by field.
      {"function f(n,   p) { p = P(n, 2, \"a\", 3); p.x += 1; return p.x + p.y }\n"
       "BEGIN { print f(1) }",
       true},
      {"BEGIN { let p = P(1, 2, \"a\", 3); p.y *= 2; print p.x, p.y, p.s, p.a }", true},
      {"BEGIN { let p: P = P(1, 2, \"a\", 3); print p.x }", true},
      {"BEGIN { if (1) { let p = P(1, 2, \"a\", 3); print p.x } }", true},
      {"$1 > 0 { let p = P($1, 2, \"a\", 3); p.x *= 2; print p.x }", true},
      {"END { let p = P(NR, 2, \"a\", 3); print p.x }", true},
      {"function f(n,   p) { p = P(n, 2, \"a\", 3); if (n) p = P(0, 0, \"\", 0); return p.x }\n"
       "BEGIN { print f(1) }",
       true},
      // Used whole.
      {"BEGIN { let p = P(1, 2, \"a\", 3); print p }", false},
      {"function g(v) { return v.x } BEGIN { let p = P(1, 2, \"a\", 3); print g(p) }", false},
      {"BEGIN { let p = P(1, 2, \"a\", 3); freeze p; print p.x }", false},
      // Two structs, or a declared type that is another struct.
      {"function f(n,   p) { p = P(1, 2, \"a\", 3); if (n) p = Q(1, 2, \"a\", 3); return p.x }\n"
       "BEGIN { print f(1) }",
       false},
      {"BEGIN { let p: Q = P(1, 2, \"a\", 3); print p.x }", false},
      // A parameter a call fills holds the caller's struct.
      {"function f(p) { p = P(1, 2, \"a\", 3); return p.x } BEGIN { print f(0) }", false},
      // A global outlives the phase.
      {"BEGIN { p = P(1, 2, \"a\", 3); print p.x }", false},
      // A field read where the struct may not exist yet.
      {"function f(n,   p) { if (n) p = P(1, 2, \"a\", 3); return p.x } BEGIN { print f(1) }",
       false},
      {"function f(n,   p) { n = p.x; p = P(1, 2, \"a\", 3); return p.x } BEGIN { print f(1) }",
       false},
      // The let is a variable of its block: the p after it is the global.
      {"BEGIN { if (1) { let p = P(1, 2, \"a\", 3) }; print p.x }", true},
      {"function f(n,   p) { if (n) { p = P(1, 2, \"a\", 3) }; return p.x } BEGIN { print f(1) }",
       false},
      // A constructor whose arguments read the variable before it exists.
      {"function f(n,   p) { p = P(p.x, 2, \"a\", 3); return p.x } BEGIN { print f(1) }", false},
      // A loop variable, a getline target, a lambda.
      {"BEGIN { let p = P(1, 2, \"a\", 3); a[1]; for (p in a) n++; print p.x }", false},
      {"BEGIN { let p = P(1, 2, \"a\", 3); getline p < \"/dev/null\"; print p.x }", false},
      {"BEGIN { let p = P(1, 2, \"a\", 3); f = lambda(k) { return p.x + k }; print f(1) }", false},
      // A frozen let keeps the struct's own checks.
      {"BEGIN { let frozen p = P(1, 2, \"a\", 3); print p.x }", false},
  };
  for (const Row& r : rows) {
    std::string text = generate(kDefs + r.src);
    EXPECT_EQ(has(text, "_sf_x"), r.replaced) << r.src;
  }
}

TEST_F(NimScalarStructs, AFinalFieldIsReadInPlaceButWrittenThroughTheStruct) {
  const std::string defs = "struct F { x: int, final z: int }\n";
  EXPECT_TRUE(has(generate(defs + "BEGIN { let p = F(1, 2); p.x = 5; print p.x + p.z }"), "_sf_z"));
  EXPECT_FALSE(has(generate(defs + "BEGIN { let p = F(1, 2); p.z = 5; print p.z }"), "_sf_z"));
}

TEST_F(NimScalarStructs, DeclaresEachFieldByItsKindInNameOrder) {
  std::string text =
      generate(kDefs +
               "function f(n,   q, p) { q = Q(1, 2, \"a\", 3); p = P(4, 5, \"b\", 6); "
               "print p.x q.x, p.y q.y, p.s q.s, p.a q.a }\nBEGIN { f(1) }");
  std::vector<std::string> decls = {
      "  var l_p_sf_x {.used.}: int64 = 0'i64\n",
      "  var l_p_sf_y {.used.}: float64 = 0.0\n",
      "  var l_p_sf_s {.used.}: string = \"\"\n",
      "  var l_p_sf_a {.used.}: AwkValue = ombrixUninit()\n",
      "  var l_q_sf_x {.used.}: int64 = 0'i64\n",
  };
  size_t at = 0;
  for (const std::string& d : decls) {
    size_t next = text.find(d, at);
    ASSERT_NE(next, std::string::npos) << d << "\n" << text;
    at = next;
  }
}

TEST_F(NimScalarStructs, FieldStoresConvertAsTheStructModuleDoes) {
  struct Row {
    std::string stmt;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"p.x = v", "l_p_sf_x = ombrixSlotInt("},
      {"p.y = v", "l_p_sf_y = toNum("},
      {"p.s = v", "l_p_sf_s = toStr("},
      {"p.a = v", "l_p_sf_a = cowShareValue("},
      // A compound operator and a step compute in float64 and convert back:
      // on a str field too, where the text is the number under CONVFMT; on
      // an int field in integers while the operands are integers.
      {"p.x += v", "ombrixIntFieldOp(l_p_sf_x, "},
      {"p.x %= v", ", '%'))"},
      {"p.x /= v", "l_p_sf_x = ombrixClampInt("},
      {"p.y ^= v", "pow(l_p_sf_y, "},
      {"p.s += v", "l_p_sf_s = toStr(newAwkValue("},
      {"p.s *= v", "(toNum(newAwkValue(l_p_sf_s)) * "},
      {"p.s++", "l_p_sf_s = toStr(newAwkValue(("},
      {"--p.s", "l_p_sf_s = toStr(newAwkValue(("},
      {"p.a -= v", "l_p_sf_a = newAwkValue("},
      {"p.x++", "discard ombrixIntFieldOp(l_p_sf_x, 1'i64, '+')"},
      // Reads: an int field as the struct module's integer value, a str
      // field copied where it is read.
      {"w = p.x", "newAwkValue(l_p_sf_x)"},
      {"w = p.s", "ombrixFieldText(l_p_sf_s)"},
      {"w = p.y", "ombrixSlotNum(l_p_sf_y)"},
      {"w = p.a", "awkOwn(l_p_sf_a)"},
  };
  for (const Row& r : rows) {
    std::string text = generate(kDefs + "function f(v,   p, w) { p = P(1, 2, \"a\", 3); " + r.stmt +
                                "; print p.x, p.y, p.s, p.a, w }\nBEGIN { f(ARGC) }");
    EXPECT_TRUE(has(text, r.text)) << r.stmt << "\n" << text;
    EXPECT_FALSE(has(text, "awkFieldOp(")) << r.stmt;
    EXPECT_FALSE(has(text, "awkMakeStruct(")) << r.stmt;
  }
}

// A struct that lives on the heap: a field every struct declaring it puts
// at one position with one type takes the typed forms by that position,
// reading and storing what the by-name forms would; any other goes by name.
TEST_F(NimScalarStructs, HeapFieldsTakeTypedFormsByPosition) {
  struct Row {
    std::string defs, stmt;
    std::vector<std::string> texts;
    std::string absent;
  };
  const std::string other = "struct R { k: int, x: float }\n";
  const std::vector<Row> rows = {
      {kDefs, "p.x = v + 1", {"setStructFieldFloatV(t_obj_", ", \"x\", 0, t_val_"}, "awkSetField("},
      {kDefs, "p.s = v \"!\"", {"setStructFieldStringV(t_obj_", ", \"s\", 2, t_val_"}, ""},
      {kDefs, "p.a = v", {"awkSetFieldOrd(t_obj_", ", \"a\", 3, t_val_"}, "awkSetField("},
      // Compound operators and steps are the struct module's own, over numbers;
      // an int field's give the value it yields.
      {kDefs, "p.y -= v", {"structFieldOpV(t_obj_", ", \"y\", 1, \"-=\", t_rhs_"}, "awkFieldOp("},
      {kDefs,
       "p.x++",
       {"structFieldOpOrdV(t_obj_", ", \"x\", 0, \"post++\", ombrixUninit())"},
       "awkFieldOp("},
      {kDefs, "p.x ^= v", {"pow(getStructFieldFloatV(t_obj_", "setStructFieldFloatV(t_obj_"}, ""},
      {kDefs, "p.s += v", {"awkFieldOp(t_obj_", "\"s\", \"+=\""}, "structFieldOpV("},
      {kDefs, "p.a += v", {"awkFieldOp(t_obj_", "\"a\", \"+=\""}, "structFieldOpV("},
      // Reads: a number or a text where one is wanted, else the value.
      {kDefs, "w = p.y * 2", {"getStructFieldFloatV(l_p, \"y\", 1)"}, ""},
      {kDefs, "w = p.s p.s", {"getStructFieldStringV(l_p, \"s\", 2)"}, ""},
      {kDefs, "w = p.a", {"awkFieldOrd(l_p, \"a\", 3)"}, ""},
      // Two positions, or two types, for one name.
      {kDefs + other,
       "p.x = v + 1; w = p.x + 1",
       {"awkSetField(t_obj_", "awkField(l_p, \"x\")"},
       "Ord("},
      {kDefs + "struct S { x: str }\n",
       "p.x += v",
       {"awkFieldOp(t_obj_", "\"x\", \"+=\""},
       "structFieldOpV("},
      {"struct A { m: int, n: i32 }\nstruct B { z: str, n: i32 }\n",
       "p.n += v",
       {"structFieldOpOrdV(t_obj_", ", \"n\", 1, \"+=\""},
       ""},
      {"struct A { m: int, n: i32 }\nstruct B { z: str, n: i64 }\n",
       "p.n += v",
       {"structFieldOpOrdV(t_obj_", ", \"n\", 1, \"+=\""},
       "awkFieldOp("},
      {"struct A { m: int, n: i32, d: f64 }\nstruct B { z: str }\n",
       "p.d = v * 2",
       {"setStructFieldFloatV(t_obj_", ", \"d\", 2, t_val_"},
       ""},
  };
  for (const Row& r : rows) {
    std::string text = generate(r.defs + "function f(p, v,   w) { " + r.stmt +
                                "; print w }\nBEGIN { f(0, ARGC) }");
    for (const std::string& t : r.texts)
      EXPECT_TRUE(has(text, t)) << r.stmt << ": " << t << "\n" << text;
    if (!r.absent.empty()) {
      EXPECT_FALSE(has(text, r.absent)) << r.stmt << ": " << r.absent;
    }
  }
}

TEST_F(NimScalarStructs, ConstructorArgumentsRunBeforeAnyFieldChanges) {
  std::string text = generate(
      kDefs +
      "function f(n,   p) { p = P(n, 2, \"a\", 3); p = P(p.y, p.x, p.s, p.a); return p.x }\n"
      "BEGIN { print f(1) }");
  size_t lastArg = text.rfind("let t_sfv_");
  size_t firstStore = text.find("l_p_sf_x = ombrixClampInt(t_sfv_", text.find("l_p_sf_a = "));
  ASSERT_NE(lastArg, std::string::npos);
  ASSERT_NE(firstStore, std::string::npos) << text;
  EXPECT_LT(lastArg, firstStore);
}

}  // namespace
}  // namespace ombrix
