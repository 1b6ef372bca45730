// Bracket expressions read at generation time: the byte sets they give,
// the forms left to the regex engine, and the Nim text of matches and of
// sub and gsub that take the byte-set route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/nim/nim_lower.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

// The members of a set as the bytes they are.
std::string members(const std::bitset<256>& s) {
  std::string out;
  for (unsigned b = 0; b < 256; ++b)
    if (s.test(b)) out += char(b);
  return out;
}

TEST(NimCharClass, ParsesPlainBracketExpressions) {
  struct Row {
    std::string text;
    bool ok;
    bool negated;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"[0-9]", true, false, "0123456789"},
      {"[^b]", true, true, "b"},
      {"[a-]", true, false, "-a"},
      {"[]a]", true, false, "]a"},
      {"[^]a]", true, true, "]a"},
      {"[.]", true, false, "."},
      {"[a-c-]", true, false, "-abc"},
      {"[^]", true, true, ""},
      {std::string("[\x00-\x02]", 5), true, false, std::string("\x00\x01\x02", 3)},
      {"[\xC3\xA9]", true, false, "\xA9\xC3"},
      {"[\xFE-\xFF]", true, false, "\xFE\xFF"},
      // Escapes, named classes, collating and equivalence elements, a
      // reversed range and a "]" that ends the class early are left alone.
      {"[a\\-z]", false, false, ""},
      {"[[:alpha:]]", false, false, ""},
      {"[[.a.]]", false, false, ""},
      {"[[=a=]]", false, false, ""},
      {"[z-a]", false, false, ""},
      {"[a]b]", false, false, ""},
      {"[]", false, false, ""},
      {"a[0-9]", false, false, ""},
      {"[0-9]+", false, false, ""},
  };
  for (const Row& r : rows) {
    CharClass c = parseCharClass(r.text);
    EXPECT_EQ(c.ok, r.ok) << r.text;
    if (!r.ok) continue;
    EXPECT_EQ(c.negated, r.negated) << r.text;
    EXPECT_EQ(members(c.set), r.bytes) << r.text;
  }
}

TEST(NimCharClass, AnchoredPatterns) {
  AnchoredCharClass a = matchAnchoredCharClassPattern("^[a-z0-9_]+$");
  ASSERT_TRUE(a.cls.ok);
  EXPECT_EQ(a.cls.set.count(), 37u);
  EXPECT_FALSE(a.cls.negated);
  EXPECT_TRUE(a.plus);
  a = matchAnchoredCharClassPattern("^[^ ]*$");
  ASSERT_TRUE(a.cls.ok);
  EXPECT_EQ(members(a.cls.set), " ");
  EXPECT_TRUE(a.cls.negated);
  EXPECT_FALSE(a.plus);
  for (const char* t :
       {"^[[:alpha:]]+$", "^[a\\-z]*$", "^[z-a]*$", "[a]*$", "^[a]*", "^[a]?$", "^[a]$", "^a*$"})
    EXPECT_FALSE(matchAnchoredCharClassPattern(t).cls.ok) << t;
}

TEST(NimCharClass, ByteSetLiteral) {
  std::bitset<256> s;
  EXPECT_EQ(nimByteSetLiteral(s), "{}");
  s.set(0);
  s.set('A');
  s.set(0xFF);
  EXPECT_EQ(nimByteSetLiteral(s), "{'\\x00', '\\x41', '\\xFF'}");
}

class NimCharClassGen : public NimGenFixture {};

TEST_F(NimCharClassGen, LowersToTheByteSetRoutines) {
  struct Row {
    const char* src;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const std::vector<Row> rows = {
      {"{ gsub(/[0-9]/, \"#\") }",
       {"ombrixGsubCharClass({'\\x30', '\\x31', '\\x32', '\\x33', '\\x34', '\\x35', '\\x36', "
        "'\\x37', '\\x38', '\\x39'}, false, "},
       {"awkSubValue("}},
      {"{ s = $1; sub(/[^a]/, \"x\", s); print s }",
       {"ombrixSubCharClass({'\\x61'}, true, "},
       {"awkSubValue("}},
      {"{ gsub(/[[:digit:]]/, \"#\") }", {"awkSubValue("}, {"CharClass("}},
      {"{ gsub(/a[0-9]/, \"#\") }", {"awkSubValue("}, {"CharClass("}},
      {"{ print ($1 ~ /^[a-b]+$/), ($2 !~ /^[^ ]*$/) }",
       {"ombrixMatchAnchoredCharClass({'\\x61', '\\x62'}, false, true, ",
        "(not ombrixMatchAnchoredCharClass({'\\x20'}, true, false, "},
       {"awkReTest(rawRegex("}},
      {"{ print ($1 ~ /^[[:alpha:]]+$/) }", {"awkReTest(rawRegex("}, {"CharClass("}},
  };
  for (const Row& r : rows) {
    std::string text = generate(r.src);
    for (const char* p : r.present)
      EXPECT_NE(text.find(p), std::string::npos) << r.src << "\n" << p;
    for (const char* a : r.absent) EXPECT_EQ(text.find(a), std::string::npos) << r.src << "\n" << a;
  }
}

TEST(NimViews, BoxedToNumTextRewritesAWholeFieldRead) {
  struct Row {
    const char* boxed;
    const char* num;
  };
  const std::vector<Row> rows = {
      {"ombrixGetField(int(x))", "ombrixFieldNum(int(x))"},
      {"ombrixGetField((1.0'f64))", "ombrixFieldNum((1.0'f64))"},
      {"ombrixGetField(toNum(f(\")\")))", "ombrixFieldNum(toNum(f(\")\")))"},
      {"ombrixGetField(int(x)) & y", "toNum(ombrixGetField(int(x)) & y)"},
      {"ombrixGetField(a)[0]", "toNum(ombrixGetField(a)[0])"},
      {"g_x", "toNum(g_x)"},
      {"awkField(ombrixGetField(1.0))", "toNum(awkField(ombrixGetField(1.0)))"},
  };
  for (const Row& r : rows) EXPECT_EQ(boxedToNumText(r.boxed), r.num) << r.boxed;
  EXPECT_EQ(recordStrText(), "toStr(ombrixGetField(0.0))");
}

class NimViewsGen : public NimGenFixture {
 protected:
  NimViewsGen() { dialect = dlPosix2024; }
  void expectPieces(const char* src, const std::vector<const char*>& present,
                    const std::vector<const char*>& absent) {
    std::string text = generate(src);
    for (const char* p : present) EXPECT_NE(text.find(p), std::string::npos) << src << "\n" << p;
    for (const char* a : absent) EXPECT_EQ(text.find(a), std::string::npos) << src << "\n" << a;
  }
};

TEST_F(NimViewsGen, SubstrOfOneByteBuildsNoSubstring) {
  struct Row {
    const char* src;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const std::vector<Row> rows = {
      {"{ print (substr(s, i, 1) == \"a\") }",
       {"(byteAtOfValue(g_s, toNum(g_i)) == 97)"},
       {"awkSubstr("}},
      // The literal's side does not matter; a high byte compares as its code.
      {"{ print (\"\351\" != substr($2, 3, 1)) }",
       {"(byteAtOfValue(ombrixGetField((2.0'f64)), (3.0'f64)) != 233)"},
       {"awkSubstr("}},
      // Two bytes, another length, or an ordering: the string comparison.
      {"{ print (substr(s, i, 1) == \"ab\") }", {"awkSubstr("}, {"byteAtOfValue("}},
      {"{ print (substr(s, i, 2) == \"a\") }", {"awkSubstr("}, {"byteAtOfValue("}},
      {"{ print (substr(s, i, 1) < \"a\") }", {"awkSubstr("}, {"byteAtOfValue("}},
      // The variable is read before a position that may run anything.
      {"{ print (substr(s, i++, 1) == \"a\") }", {"(let t_text_"}, {"awkSubstr("}},
      {"{ print index(\"abc\", substr($0, 2, 1)) }",
       {"ombrixIndexByteInLit(\"abc\", byteAtOfValue(ombrixGetField((0.0'f64)), (2.0'f64)))"},
       {"awkIndex("}},
      {"{ print a[substr($1, 1, 1)] }",
       {"arrGet(g_a, ombrixByteKey(byteAtOfValue("},
       {"awkSubstr("}},
      {"{ a[$1] = \"s\"; print a[substr($1, 1, 1)] }",
       {"arrGet(g_a, ombrixByteKey(byteAtOfValue("},
       {"awkSubstr("}},
  };
  for (const Row& r : rows) expectPieces(r.src, r.present, r.absent);
}

// An element step makes no boxed read and store of its element: a typed
// map's element and a byte of a bytes value in one runtime call, a dense
// slot of an integer array in place, an element keyed by a substring by
// the selected bytes. A post step gives the old value itself. Two
// subscripts, or a key of no such shape, keep the general form.
TEST_F(NimViewsGen, ElementStepsTakeTheirForms) {
  struct Row {
    const char* src;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const std::vector<Row> rows = {
      {"BEGIN { let m: Dict[str, f64] = {}; m[\"a\"]++; x = --m[\"b\"] }",
       {"nativeDictStepNum(v_ombrix_let_m_1, t_elem_", ", 1.0, true))", ", -1.0, false))"},
       {"awkSetElem("}},
      {"BEGIN { let b: bytes = bytes(\"abc\"); b[0]++; x = b[1]-- }",
       {"nativeDictStepNum(v_ombrix_let_b_", ", 1.0, true))", ", -1.0, true))"},
       {"awkSetElem("}},
      {"BEGIN { n = 10; for (i = 0; i < n; i++) a[i] = 7; a[3]++; x = --a[4] }",
       {"arrStepKVIntI(g_a, t_key_", ", int64ToStr(int64(t_key_", ", 1'i64, true))",
        ", -1'i64, false))"},
       {}},
      {"{ cnt[substr($0, i, 2)]++; x = ++c[substr(s, 2)] }",
       {"ombrixArrIncrSubstrView(g_cnt, ombrixGetField((0.0'f64)), toNum(g_i), (2.0'f64), true, "
        "1.0, true)",
        "ombrixArrIncrSubstrView(g_c, g_s, (2.0'f64), 0.0, false, 1.0, false)"},
       {"arrGet(g_cnt"}},
      {"{ cnt[substr($0, i, 2), $1]++ }", {"arrGet(g_cnt"}, {"ombrixArrIncrSubstrView(g_cnt"}},
  };
  dialect = dlDorrik;
  for (const Row& r : rows) expectPieces(r.src, r.present, r.absent);
}

TEST_F(NimViewsGen, FieldSubscriptsTakeTheFieldKeyRoutines) {
  struct Row {
    const char* src;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const std::vector<Row> rows = {
      {"{ print ($3 in a) }", {"ombrixFkIn(g_a, (3.0'f64))"}, {"contains(g_a"}},
      {"{ print a[$i] }", {"ombrixFkGetBoxed(g_a, toNum(g_i))"}, {}},
      {"{ a[$1] = \"s\"; print a[$i] }", {"ombrixFkGet(g_a, toNum(g_i))"}, {}},
      {"{ x = $1 + 1 }", {"ombrixFieldNum((1.0'f64))"}, {"toNum(ombrixGetField((1.0"}},
      // $0, a fraction, an expression and several subscripts keep the key text.
      {"{ print ($0 in a) }", {"contains(g_a, "}, {"ombrixFkIn("}},
      {"{ print ($1.5 in a) }", {"contains(g_a, "}, {"ombrixFkIn("}},
      {"{ print ($(i + 1) in a) }", {"contains(g_a, "}, {"ombrixFkIn("}},
      {"{ print (($1, $2) in a) }", {"contains(g_a, "}, {"ombrixFkIn("}},
  };
  for (const Row& r : rows) expectPieces(r.src, r.present, r.absent);
}

TEST_F(NimViewsGen, SimpleOperandTrees) {
  struct Row {
    const char* expr;
    bool simple;
  };
  const std::vector<Row> rows = {
      {"1", true},          {"\"s\"", true}, {"x", true},         {"-x * (y + 2) ^ 3", true},
      {"x % y - !z", true}, {"f(x)", false}, {"x = 1", false},    {"x++", false},
      {"$1", false},        {"a[1]", false}, {"x \"\" y", false}, {"x < y", false},
  };
  for (const Row& r : rows) {
    parseAndAnalyze(std::string("BEGIN { v = ") + r.expr + " }");
    const Node* arg = nullptr;
    walkPreOrder(static_cast<const Node*>(program.get()), [&](const Node* x) {
      if (x->kind() == nkAssign && !arg) arg = x->asgnValue().get();
      return true;
    });
    ASSERT_NE(arg, nullptr) << r.expr;
    EXPECT_EQ(isSimpleOperandTree(arg), r.simple) << r.expr;
  }
  EXPECT_TRUE(isSimpleOperandTree(nullptr));
}

class NimCtorFieldGen : public NimGenFixture {};

TEST_F(NimCtorFieldGen, PlainOperandsGiveTheFieldWithoutTheStruct) {
  struct Row {
    const char* body;
    bool shortcut;
  };
  const std::vector<Row> rows = {
      {"print S(1, x).a", true},      {"print S(x * 2, \"t\").b", true},
      {"print S(f(), x).b", false},    // a call among the operands: built
      {"print S(1, x / y).a", false},  // a division may stop the run
      {"print T(1, 2).n", false},      // a typed field converts
  };
  for (const Row& r : rows) {
    std::string src = std::string("struct S { a: any, b: any }\nstruct T { n: int, m: any }\n") +
                      "function f() { return 1 }\nBEGIN { " + r.body + " }";
    std::string text = generate(src);
    EXPECT_EQ(text.find("awkMakeStruct(") == std::string::npos, r.shortcut) << r.body;
  }
}

// What no lowering writes stops the generation with the message that names
// it; the driver then runs the program interpreted.
class NimExprErrors : public NimGenFixture {
 protected:
  // The first node of kind k in the program parsed last.
  Node* firstOf(NodeKind k) {
    Node* found = nullptr;
    walkPreOrder(program.get(), [&](const Node* n) {
      if (!found && n->kind() == k) found = const_cast<Node*>(n);
      return !found;
    });
    return found;
  }
  std::string refusalOfTree() {
    try {
      moduleOf("");
    } catch (const CodegenError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(NimExprErrors, ProgramsGiveTheirMessages) {
  struct Row {
    const char* src;
    const char* message;
  };
  const std::vector<Row> rows = {
      // With no operator implementation the bitwise operators stop.
      {"{ print $1 & $2 }", "'&' is not defined; it is overload-only"},
      {"function f(a, b) { return a | b }", "'|' is not defined; it is overload-only"},
      // A slice is stored into by `=` alone; it is never stepped.
      {"BEGIN { b = bytes(\"abc\")\n  b[0:1]++ }", "invalid incr/decr target at line 2"},
      {"BEGIN { b = bytes(\"abc\"); --b[0:1] }", "invalid incr/decr target at line 1"},
  };
  for (const Row& r : rows) EXPECT_EQ(refusal(r.src), r.message) << r.src;
}

TEST_F(NimExprErrors, NodesNoLoweringTakes) {
  // A kind the passes before generation remove, reaching an expression.
  parseAndAnalyze("BEGIN {\n  x = 1\n  print x\n}");
  Node* a = firstOf(nkAssign);
  ASSERT_NE(a, nullptr);
  a->asgnValue() = newTry(newNumber(1, "1", 2, 7), 2, 8);
  EXPECT_EQ(refusalOfTree(), "genExpr: unexpected node kind nkTry at line 2");
  // A target that is no place, in an assignment and in a step.
  parseAndAnalyze("BEGIN {\n\n  x = 1\n  print x\n}");
  a = firstOf(nkAssign);
  ASSERT_NE(a, nullptr);
  a->asgnTarget() = newCall("f", {}, false, 3, 3);
  EXPECT_EQ(refusalOfTree(), "invalid assignment target at line 3");
  parseAndAnalyze("BEGIN { x++; print x }");
  Node* step = firstOf(nkPostIncr);
  ASSERT_NE(step, nullptr);
  step->incrTarget() = newCall("f", {}, false, 1, 9);
  EXPECT_EQ(refusalOfTree(), "invalid incr/decr target at line 1");
}

class NimLiteralArithGen : public NimGenFixture {};

// Digit literals hold no struct: beside an operator implementation their
// arithmetic is still the exact integer, trapping past int64; a signed
// literal among them makes it arithmetic of numbers, through the
// implementation's dispatch.
TEST_F(NimLiteralArithGen, DigitLiteralsBesideAnOperatorImplementation) {
  const std::string impl =
      "struct P { x: int }\nimpl Add for P { function add(self, o) { return P(self.x + o.x) } }\n";
  std::string m = generate(impl + "BEGIN { print 9007199254740993 + 1 }");
  EXPECT_NE(m.find("int64ToStr(9007199254740994'i64)"), std::string::npos) << m;
  m = generate(impl + "BEGIN { print 9223372036854775807 + 1 }");
  EXPECT_NE(m.find("ombrixIntTrap("), std::string::npos) << m;
  m = generate(impl + "BEGIN { print 9007199254740993 + -2, 9223372036854775807 - -1 }");
  EXPECT_EQ(m.find("ombrixIntTrap("), std::string::npos) << m;
}

}  // namespace
}  // namespace ombrix
