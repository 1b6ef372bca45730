// Statements of the Nim back end: neighbouring stores into two arrays held
// with int64 elements under one subscript variable fused into one call, and
// which arrays are held so.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codegen/nim/nim_scan.hpp"
#include "frontend/arrays/int_arrays.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "nim_gen_fixture.hpp"

namespace ombrix {

namespace {

class NimPairStore : public NimGenFixture {
 protected:
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// The loop over i, with BODY as the stores and the elements read back as
// numbers only.
std::string loopOver(const std::string& body) {
  return "BEGIN { let i: int = 0; let j: int = 1; let s: int = 0; for (i = 0; i < 5; i++) { " +
         body + " }; for (i = 0; i < 5; i++) s += a[i] * b[i]; print s }";
}

TEST_F(NimPairStore, FusesTwoStoresUnderOneSubscript) {
  ::unsetenv("DORRIK_INT_INFER");
  if (nimPairStoreOff()) GTEST_SKIP() << "OMBRIX_PAIRSTORE_OFF is set";
  struct Row {
    std::string src;
    size_t pairs;
  };
  const std::vector<Row> rows = {
      {loopOver("a[i] = i; b[i] = 7"), 1},      {loopOver("a[i] = 7; a[i] = i; b[i] = 2"), 1},
      {loopOver("a[i] = i; b[j] = 7"), 0},      {loopOver("a[i] += i; b[i] = 7"), 0},
      {loopOver("a[i] = i; b[i] = int(7)"), 0},
  };
  for (const Row& r : rows) {
    std::string text = generate(r.src);
    EXPECT_EQ(count(text, "arrSetKVIntIPair("), r.pairs) << r.src;
    // The pair stands in the plain copy the counted loop keeps as its
    // fallback (the fast copy stores into a through its base pointer).
    if (r.pairs) {
      EXPECT_NE(text.find("block:\n              let t_key_"), std::string::npos) << r.src;
    }
  }
  ::setenv("DORRIK_INT_INFER", "0", 1);
  std::string text = generate(loopOver("a[i] = i; b[i] = 7"));
  EXPECT_EQ(count(text, "arrSetKVIntIPair("), 0u);
  EXPECT_EQ(count(text, "arrSetKVIntI("), 0u);
  ::unsetenv("DORRIK_INT_INFER");
}

TEST(NimIntArrayStore, SplitsOnlyTheStoreForm) {
  IntArrayStore s;
  ASSERT_TRUE(
      matchIntKeySetBlock("(let t_key_1 = int(v_i); let t_val_2 = 7'i64; arrSetKVIntI(g_a, "
                          "t_key_1, ombrixNumStr(float64(t_key_1), awkCONVFMT), t_val_2))",
                          s));
  EXPECT_EQ(s.keyTemp, "t_key_1");
  EXPECT_EQ(s.keyExpr, "int(v_i)");
  EXPECT_EQ(s.array, "g_a");
  EXPECT_EQ(s.value, "7'i64");
  for (const char* t : {"(let t_key_1 = int(v_i); let t_val_2 = 7'i64; arrSetKVNumI(g_a, t_key_1, "
                        "ombrixNumStr(float64(t_key_1), awkCONVFMT), t_val_2))",
                        "(let t_key_1 = int(v_i); let t_val_2 = 7'i64; arrSetKVIntI(g_a, t_key_9, "
                        "ombrixNumStr(float64(t_key_1), awkCONVFMT), t_val_2))",
                        "arrSet(g_a, t_key_1, v)"})
    EXPECT_FALSE(matchIntKeySetBlock(t, s)) << t;
}

}  // namespace
}  // namespace ombrix

namespace ombrix {

namespace {

class NimIntArrays : public NimGenFixture {
 protected:
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // The context's representation facts for the program parsed last.
  CodegenCtx contextOf() {
    CodegenCtx ctx;
    ctx.analysis = analysis;
    ctx.dialect = dialect;
    collectIntArrays(ctx, program.get());
    return ctx;
  }
};

const char* const kTwoArrays =
    "BEGIN { let i: int = 0; let s: int = 0; for (i = 0; i < 5; i++) { a[i] = i; b[i] = 7 }; "
    "for (i = 0; i < 5; i++) s += a[i] * b[i]; print s }";

// Both arrays are the integer-array facts' (as the interpreter holds them):
// declared AwkIntArray, the neighbouring stores one paired call; with the
// switch off, number arrays and no pair.
TEST_F(NimIntArrays, FactsAcceptBothArraysAndPairTheirStores) {
  ::unsetenv("DORRIK_INT_INFER");
  if (nimPairStoreOff()) GTEST_SKIP() << "OMBRIX_PAIRSTORE_OFF is set";
  parseAndAnalyze(kTwoArrays);
  Node* p = program.get();
  std::vector<VarRef> writes = dropStrObserved(analysis, clearSafeWriteSet(p, analysis, false));
  IntArrDecision decision;
  decideIntArrays(p, analysis, decision, writes, {});
  std::vector<std::string> ints = nativeIntArrayGlobals(analysis, writes, decision);
  std::sort(ints.begin(), ints.end());
  ASSERT_EQ(ints, (std::vector<std::string>{"a", "b"}));
  CodegenCtx ctx = contextOf();
  for (const char* n : {"a", "b"}) {
    EXPECT_TRUE(isIntArray(ctx, n)) << n;
    EXPECT_FALSE(isU8Array(ctx, n)) << n;
  }
  EXPECT_FALSE(isIntArray(ctx, "s"));
  EXPECT_FALSE(isNumElemArray(ctx, "ENVIRON"));

  std::string text = moduleOf(kTwoArrays);
  EXPECT_EQ(count(text, "arrSetKVIntIPair("), 1u);
  EXPECT_EQ(count(text, "var g_a = newAwkIntArray(false)\n"), 1u);
  // b only ever stores 7: byte lanes.
  EXPECT_EQ(count(text, "var g_b = newAwkIntArray(true)\n"), 1u);
  ::setenv("DORRIK_INT_INFER", "0", 1);
  EXPECT_FALSE(isIntArray(ctx, "a"));
  EXPECT_TRUE(intArrayEligible(ctx, "a"));
  text = generate(kTwoArrays);
  EXPECT_EQ(count(text, "arrSetKVIntIPair("), 0u);
  EXPECT_EQ(count(text, "newAwkIntArray("), 1u);
  // Still arrays of numbers: float64 lanes; the byte array keeps its lanes.
  EXPECT_EQ(count(text, "var g_a = newAwkNumArray()\n"), 1u);
  EXPECT_EQ(count(text, "var g_b = newAwkIntArray(true)\n"), 1u);
  ::unsetenv("DORRIK_INT_INFER");
}

TEST_F(NimIntArrays, WhichArraysAreIntegerArrays) {
  ::unsetenv("DORRIK_INT_INFER");
  struct Row {
    Dialect dialect;
    std::string src;
    size_t intArrays;
  };
  const std::string fill = "let i: int = 0; for (i = 0; i < 3; i++) a[i] = i; a[1] = 10; ";
  const std::vector<Row> rows = {
      {dlDorrik, "BEGIN { " + fill + "s = a[1] + a[2]; print s }", 1},
      // A user function takes the array whole: its parameter is one too.
      {dlDorrik, "function f(x) { return x[1] } BEGIN { " + fill + "s = f(a) + 0; print s }", 1},
      // An element printed is observed as text.
      {dlDorrik, "BEGIN { " + fill + "print a[1] }", 0},
      {dlPosix2018, "BEGIN { for (i = 0; i < 3; i++) a[i] = i; s = a[1] + 0; print s }", 0},
  };
  for (const Row& r : rows) {
    dialect = r.dialect;
    EXPECT_EQ(count(generate(r.src), "newAwkIntArray("), r.intArrays) << r.src;
  }
}

// Byte lanes: an integer array whose every element store the byte-array
// proof shows to be 0..255 is declared with them, whatever DORRIK_INT_INFER
// says; one store outside that range, a step or a compound store keeps it
// wide.
TEST_F(NimIntArrays, ByteArraysTakeByteLanes) {
  struct Row {
    std::string stores;
    bool bytes;
  };
  const std::vector<Row> rows = {
      {"a[i] = 1", true},
      {"a[i] = (i > 2)", true},
      {"a[i] = i % 2 ? 255 : 0", true},
      {"a[i] = !i", true},
      {"a[i] = 1; a[2] = 256", false},
      {"a[i] = 1; a[2] = -1", false},
      {"a[i] = i", false},
      {"a[i] = 1; a[2]++", false},
      {"a[i] = 1; a[2] += 1", false},
      {"a[i] = i % 2 ? 300 : 0", false},
  };
  dialect = dlDorrik;
  for (const char* infer : {"1", "0"}) {
    ::setenv("DORRIK_INT_INFER", infer, 1);
    for (const Row& r : rows) {
      std::string src = "BEGIN { let i: int = 0; let s: int = 0; for (i = 0; i < 5; i++) { " +
                        r.stores + " }; for (i = 0; i < 5; i++) s += a[i]; print s }";
      std::string text = generate(src);
      EXPECT_EQ(count(text, "var g_a = newAwkIntArray(true)\n"), r.bytes ? 1u : 0u)
          << infer << ": " << src;
    }
  }
  ::unsetenv("DORRIK_INT_INFER");
}

// Integer arrays passed whole: a parameter every call hands an integer
// array is an AwkIntArray (a left-out argument an empty one of the
// parameter's lanes), and the argument stays an integer array; one call
// that passes anything else, or a function taken as a value, keeps both
// sides AWK arrays. Outside the dorrik dialect a declared i64 parameter
// stays boxed: the interpreter computes with it in doubles there.
TEST_F(NimIntArrays, ParametersTakeIntegerArraysWhole) {
  ::unsetenv("DORRIK_INT_INFER");
  const std::string fns =
      "function total(v, n,   i, s) { s = 0; for (i = 0; i < n; i++) s += v[i]; return s }\n"
      "function fill(v, n,   i) { for (i = 0; i < n; i++) v[i] = i * 1000 }\n"
      "function bits(v, n,   i) { for (i = 0; i < n; i++) v[i] = i % 2 ? 1 : 0 }\n"
      "function tag(v) { v[1] = \"x\" }\n";
  struct Row {
    std::string begin;
    std::vector<std::pair<std::string, size_t>> texts;
  };
  const std::vector<Row> rows = {
      {"fill(w, 10); s = total(w, 10) + 0; print s",
       {{"var g_w = newAwkIntArray(false)\n", 1},
        {"proc fn_total(p_v: AwkIntArray, ", 2},
        {"proc fn_fill(p_v: AwkIntArray, ", 2}}},
      {"w[0] = 1; bits(w, 10); s = total(w, 10) + total() + 0; print s",
       {{"var g_w = newAwkIntArray(true)\n", 1}, {"fn_total(newAwkIntArray(false), ", 1}}},
      {"fill(w, 10); tag(w); s = total(w, 10) + 0; print s",
       {{"newAwkIntArray(", 0}, {"proc fn_total(p_v: AwkIntArray, ", 0}}},
      {"fill(w, 10); split(\"1 2\", t); s = total(w, 10) + total(t, 2) + 0; print s",
       {{"newAwkIntArray(", 0}, {"proc fn_total(p_v: AwkIntArray, ", 0}}},
  };
  dialect = dlDorrik;
  for (const Row& r : rows) {
    std::string src = fns + "BEGIN { " + r.begin + " }";
    std::string text = generate(src);
    for (const auto& [what, n] : r.texts) EXPECT_EQ(count(text, what), n) << src << "\n" << what;
  }
  ::setenv("DORRIK_INT_INFER", "0", 1);
  EXPECT_EQ(count(generate(fns + "BEGIN { " + rows[0].begin + " }"), "p_v: AwkIntArray"), 0u);
  ::unsetenv("DORRIK_INT_INFER");
  const std::string add =
      "function add(a: i64, b: i64) { return a + b }\nBEGIN { print add(1, 2) }";
  EXPECT_EQ(count(generate(add), "proc fn_add(p_a: int64, p_b: int64)"), 2u);
  // Outside dorrik too the caller converts each integer and the locals hold
  // plain values; the result stays a value. A parameter a call leaves out
  // holds its type's zero there as in dorrik: the call passes 0.
  dialect = dlCommon2024;
  EXPECT_EQ(count(generate(add), "proc fn_add(p_a: int64, p_b: int64): AwkValue"), 2u);
  EXPECT_EQ(count(generate(add), "var l_a = newAwkValue(p_a)"), 1u);
  const std::string some = "function add(a: i64, b: bool) { return a b }\nBEGIN { print add(1) }";
  EXPECT_EQ(count(generate(some), "proc fn_add(p_a: int64, p_b: int64)"), 2u);
  EXPECT_EQ(count(generate(some), "\"source\", 0), 0'i64)"), 1u);
}

// A let alone as the body of an if or a loop: declared before the
// statement, at its level, without its value (a typed one as its type's
// zero), and stored by the body, so the statements after it see it.
class NimBodyLets : public NimGenFixture {};

TEST_F(NimBodyLets, DeclaredBeforeTheStatementStoredInTheBody) {
  struct Row {
    std::string body;  // the body of f, then `print w`
    std::string decl, store;
  };
  const std::vector<Row> rows = {
      {"i = 0; while (i < 4) let w = i++", "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  block",
       "        v_ombrix_let_w_1 = "},
      {"if (1) let w = 5", "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  if ",
       "\n    v_ombrix_let_w_1 = newAwkValue((5.0'f64))\n"},
      {"if (0) x = 1; else let w = 5", "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  if ",
       "\n    v_ombrix_let_w_1 = newAwkValue((5.0'f64))\n"},
      {"do let w = 7; while (0)", "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  block",
       "v_ombrix_let_w_1 = newAwkValue((7.0'f64))\n"},
      // Nested in bodies without braces: declared before the outermost.
      {"while (j < 2) if (1) let w = j++", "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  block",
       "\n          v_ombrix_let_w_1 = newAwkValue((let t_old_"},
      {"if (0) x = 1; else if (j) x = 2; else let w = 5",
       "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  if ",
       "\n    else:\n      v_ombrix_let_w_1 = newAwkValue((5.0'f64))\n"},
      {"for (j = 0; j < 3; j++) for (k = 0; k < 2; k++) let w = j",
       "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  block",
       "\n              v_ombrix_let_w_1 = l_j\n"},
      // A boxed typed one is unset until its body runs, and the body converts
      // the value as the declaration would.
      {"while (j < 2) if (j++) let w: bool = j",
       "\n  var v_ombrix_let_w_1 = ombrixUninit()\n  block",
       "v_ombrix_let_w_1 = newAwkValue(if toAwkBool(l_j): 1'i64 else: 0'i64)\n"},
  };
  dialect = dlCommon2024;
  for (const Row& r : rows) {
    std::string src = "function f(   j) { " + r.body + "; print w }\nBEGIN { f() }";
    std::string text = generate(src);
    EXPECT_NE(text.find(r.decl), std::string::npos) << src << "\n" << text;
    EXPECT_NE(text.find(r.store), std::string::npos) << src;
    EXPECT_EQ(text.find("var v_ombrix_let_w_1 = newAwkValue"), std::string::npos) << src;
    const size_t first = text.find("var v_ombrix_let_w_1");
    EXPECT_EQ(text.find("var v_ombrix_let_w_1", first + 1), std::string::npos) << src << "\n"
                                                                               << text;
  }
}

// A declared integer held as an int64 has no unset value for the name when
// its body never runs: that shape is refused, however deep or frozen.
TEST_F(NimBodyLets, DeclaredIntegersAreRefused) {
  for (const std::string body :
       {"for (j = 0; j < 3; j++) let w: int = j * 10", "while (j < 2) if (j++) let w: int = j",
        "while (j < 2) if (1) let frozen w: int = j++", "do let w: i32 = 7; while (0)"}) {
    std::string src = "function f(   j) { " + body + "; print w }\nBEGIN { f() }";
    EXPECT_NE(refusal(src).find("a declared int that is a whole body of an if or a loop"),
              std::string::npos)
        << src;
  }
  EXPECT_EQ(refusal("function f(   j) { let w: int = 1; while (j < 2) w = j++; print w }\n"
                    "BEGIN { f() }"),
            "");
}

// A frozen one binds afresh each time its body runs: the store goes past
// the flag the last run set, and freezes the new value.
TEST_F(NimBodyLets, FrozenOnesFreezeEachStore) {
  struct Row {
    std::string let;
    std::vector<std::string> lines;  // in the body of f, in order
  };
  const std::string read =
      "(let t_old_2 = toNum(l_j); l_j = newAwkValue((t_old_2 + 1.0)); t_old_2)";
  const std::vector<Row> rows = {
      {"let frozen w = j++",
       {"\n  var v_ombrix_let_w_1 = ombrixUninit()\n  var v_ombrix_let_w_1Frozen {.used.} = "
        "false\n",
        "\n          v_ombrix_let_w_1 = newAwkValue(" + read + ")\n",
        "\n          if holdsBox(v_ombrix_let_w_1): freezeValueDeep(v_ombrix_let_w_1)\n"
        "          else: v_ombrix_let_w_1Frozen = true\n"}},
      {"let frozen w: str = j++",
       {"\n  var v_ombrix_let_w_1 = ombrixUninit()\n  var v_ombrix_let_w_1Frozen {.used.} = "
        "false\n",
        "\n          v_ombrix_let_w_1 = newAwkValue(",
        "\n          if holdsBox(v_ombrix_let_w_1): freezeValueDeep(v_ombrix_let_w_1)\n"
        "          else: v_ombrix_let_w_1Frozen = true\n"}},
  };
  for (const Row& r : rows) {
    std::string src =
        "function f(   j) { while (j < 2) if (1) " + r.let + "; print w }\nBEGIN { f() }";
    std::string text = generate(src);
    size_t at = 0;
    for (const std::string& line : r.lines) {
      at = text.find(line, at);
      ASSERT_NE(at, std::string::npos) << src << "\n" << line << "\n" << text;
    }
  }
}

// What the parser and the checks keep out of a program (a jump outside a
// loop, a declaration left unlowered, a directive left in place), met in a
// tree built otherwise, stops the generation with a message of its own.
class NimStrayStatements : public NimGenFixture {};

TEST_F(NimStrayStatements, StopTheGenerationNamingTheStatement) {
  struct Case {
    const char* src;  // the stray statement replaces the first of its first body
    NodeRef stray;
    const char* message;
  } cases[] = {
      {"BEGIN { x = 1 }", newBreak(3, 1), "break used outside a loop at line 3"},
      {"function f() { x = 1 } BEGIN { f() }", newContinue(4, 1),
       "continue used outside a loop at line 4"},
      {"BEGIN { x = 1 }", newDeclaration(nkLocal, "y", newNumber(1, "1", 5, 1), 5, 1),
       "unlowered dorrikin declaration at line 5"},
      {"function f() { x = 1 } BEGIN { f() }",
       newDeclaration(nkStatic, "y", newNumber(1, "1", 6, 1), 6, 1),
       "unlowered dorrikin declaration at line 6"},
      {"BEGIN { x = 1 }", newRegisterPatterns("ns", false, 7, 1),
       "genStmt: unexpected node kind nkRegisterPatterns at line 7"},
  };
  for (Case& c : cases) {
    parseAndAnalyze(c.src);
    Node* body = nullptr;
    for (const NodeRef& item : program->items()) {
      if (body) break;
      if (item->kind() == nkFunctionDef) body = item->fnBody().get();
      if (item->kind() == nkRule) body = item->ruleAction().get();
    }
    ASSERT_NE(body, nullptr) << c.src;
    body->blkStmts()[0] = c.stray;
    std::string got;
    try {
      moduleOf(c.src);
    } catch (const CodegenError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.message) << c.src;
  }
}

// A declared integer let under a mode written in the source checks its
// number where it runs (warn goes on with the type's value); a 64-bit one
// first takes a whole integer text by its digits, which the number rounds.
class NimCheckedLets : public NimGenFixture {
 protected:
  std::string checked(const std::string& src, TypeMode mode) {
    parseAndAnalyze(src);
    walkPreOrder(program.get(), [&](Node* n) {
      if (n->kind() == nkLet) {
        n->declTypeMode() = mode;
        n->typeModeExplicit = true;
      }
      return true;
    });
    try {
      return moduleOf(src);
    } catch (const CodegenError& e) {
      return e.what();
    }
  }
};

// A narrow checked let judges its number; an int or i64 one takes a whole
// integer text past 2^53 by its digits, judging anything else by its number.
TEST_F(NimCheckedLets, NarrowOnesCheckTheirNumberWideOnesKeepIntegerTexts) {
  struct Case {
    const char* src;
    TypeMode mode;
    const char* fragment;
  } cases[] = {
      {"BEGIN { v = 300; let x: i8 = v; print x }", TypeMode::fail,
       "ombrixClampInt(ombrixCoerceChecked("},
      {"BEGIN { v = 300; let x: u16 = v; print x }", TypeMode::warn,
       "\"u16\", true, \" at line 1, column "},
      {"BEGIN { v = 300; let x: i8 = 7; print x }", TypeMode::fail,
       "ombrixIntNormalize(7'i64, 1, "},
      {"BEGIN { v = 5; let x: int = v; print x }", TypeMode::fail, "ombrixLetCheckedI64("},
      {"{ let x: i64 = $1; print x }", TypeMode::warn, "\"i64\", true, \" at line 1, column "},
  };
  for (const Case& c : cases) {
    std::string text = checked(c.src, c.mode);
    EXPECT_NE(text.find(c.fragment), std::string::npos) << c.src << "\n" << text;
  }
}

}  // namespace
}  // namespace ombrix
