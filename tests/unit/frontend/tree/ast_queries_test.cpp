// Tree queries: self-appending assignments, concatenation parts, purity,
// forwarding functions and hashed concatenations, ENVIRON use, simple
// for-in bodies and paired element assignments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>

#include "frontend/tree/ast_queries.hpp"
#include "unit/frontend/expr_test_util.hpp"
#include "unit/frontend/tree_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

// Parses short source snippets and asks the tree queries about the resulting nodes, mostly as
// yes-or-no answers. Expressions come from this helper and whole programs from the next one, while
// node lists are compared through their dumps. Name resolution is not part of these helpers, so
// tests that need a built-in scalar set that flag on the node by hand. Since queries take raw
// pointers, the owning node has to stay alive during the call. Very long chains are included to
// show that the walks do not depend on stack depth.
NodeRef expr(const char* src) { return exprNode(src, K); }

// A parse failure is reported with the parser's message but does not stop the test, because a
// fatal gtest assertion cannot be used in a function that returns a value.
NodeRef program(const char* src, Dialect d = K) {
  ParseResult r = parseSource(src, d, "", false, "", false);
  EXPECT_TRUE(r.ok) << r.message;
  return r.program;
}

// Joins the dumps with " | ". An empty list gives an empty string and a list holding one null
// gives "nil", so the two results stay distinct in the comparisons.
std::string dumps(const NodeList& nodes) {
  std::string out;
  for (const NodeRef& n : nodes) out += (out.empty() ? "" : " | ") + (n ? dumpAst(n) : "nil");
  return out;
}

TEST(AstQueries, SelfConcat) {
  // Both sides are taken from one parsed assignment, whose node is held in a local until the query
  // returns.
  auto self = [](const char* src) {
    NodeRef a = expr(src);
    return isSelfConcat(a->asgnTarget().get(), a->asgnValue().get());
  };
  EXPECT_TRUE(self("x = x y"));
  // What matters is the leftmost operand: (x a) b still begins with x, while a (x b) begins with a
  // and cannot be done as an append. A plain x = x has no concatenation and is refused too.
  EXPECT_TRUE(self("x = (x a) b"));
  EXPECT_TRUE(self("x = x (a b)"));
  EXPECT_FALSE(self("x = a (x b)"));
  EXPECT_FALSE(self("x = x"));
  EXPECT_TRUE(self("a[k] = a[k] s"));
  EXPECT_TRUE(self("a[1, \"s\"] = a[1, \"s\"] s"));
  // The subscript is computed, so the two sides are not accepted as the same element even though
  // they are spelled alike.
  EXPECT_FALSE(self("a[i+1] = a[i+1] s"));
  NodeRef nr = expr("NR = NR x");
  // The flag alone turns the answer to false; without it NR = NR x has the same shape as the
  // accepted x = x y.
  nr->asgnTarget()->varIsBuiltinScalar() = true;
  EXPECT_FALSE(isSelfConcat(nr->asgnTarget().get(), nr->asgnValue().get()));
}

TEST(AstQueries, SameSimpleLValue) {
  // Subscripts are compared as nodes and not as awk keys: the number 1 and the string "1" name the
  // same element at run time but do not match here.
  EXPECT_FALSE(sameSimpleLValue(expr("a[1]").get(), expr("a[\"1\"]").get()));
  EXPECT_TRUE(sameSimpleLValue(expr("a[i]").get(), expr("a[i]").get()));
  EXPECT_FALSE(sameSimpleLValue(expr("a[i]").get(), expr("b[i]").get()));
  EXPECT_FALSE(sameSimpleLValue(expr("a[i]").get(), expr("a[i, j]").get()));
  EXPECT_FALSE(sameSimpleLValue(expr("a[i+1]").get(), expr("a[i+1]").get()));
  EXPECT_FALSE(sameSimpleLValue(nullptr, expr("x").get()));
  EXPECT_FALSE(sameSimpleLValue(expr("$1").get(), expr("$1").get()));
  // Numbers are compared by value, and NaN is unequal to itself, so even one node compared with
  // itself is refused.
  NodeRef nan = newIndex("a", NodeList{newNumber(std::nan(""), "nan", 1, 1)}, 1, 1);
  EXPECT_FALSE(sameSimpleLValue(nan.get(), nan.get()));
}

TEST(AstQueries, ConcatParts) {
  // The tail leaves out the leftmost operand and keeps a parenthesised right operand whole, so x
  // (a b) gives one part. Flattening keeps the head and opens both sides, so a (b c) d gives four.
  EXPECT_EQ(dumps(concatTail(expr("x a b c").get())), "a | b | c");
  EXPECT_EQ(dumps(concatTail(expr("x (a b)").get())), "(concat a b)");
  EXPECT_TRUE(concatTail(expr("x + 1").get()).empty());
  EXPECT_TRUE(concatTail(nullptr).empty());
  EXPECT_EQ(dumps(flattenConcat(expr("a (b c) d").get())), "a | b | c | d");
  // A null input yields one null part here, whereas concatTail returns an empty list for it.
  EXPECT_EQ(dumps(flattenConcat(nullptr)), "nil");
  EXPECT_EQ(dumps(flattenConcat(expr("y").get())), "y");
}

TEST(AstQueries, LongConcatChainsDoNotRecurse) {
  NodeRef chain = newVar("x", 1, 1);
  // Growth on the left gives 300000 strings plus the starting x: 300001 flattened parts, of which
  // the tail drops one.
  for (int i = 0; i < 300000; ++i) chain = newConcat(chain, newString("s", 1, 1));
  EXPECT_EQ(flattenConcat(chain.get()).size(), 300001u);
  EXPECT_EQ(concatTail(chain.get()).size(), 300000u);
  EXPECT_TRUE(isPureExprWithout(chain.get(), false, "a"));
  EXPECT_TRUE(isSelfConcat(newVar("x", 1, 1).get(), chain.get()));
}

TEST(AstQueries, Purity) {
  // The fields allowArith and without are passed straight to the query: the first admits
  // arithmetic such as n + 1 and -y, the second names a variable that must not occur, with an
  // empty string where no name is excluded.
  struct Row {
    const char* src;
    bool allowArith;
    const char* without;
    bool pure;
  };
  // Pairs of rows isolate one condition. The substr call with n + 1 changes only allowArith, and
  // b[a] against b[i] shows that the excluded name counts inside a subscript as well as for the
  // array. A user call, an assignment, an increment, system and a membership test are refused even
  // with arithmetic allowed.
  const Row rows[] = {
      {"substr(s, 1, n)", true, "", true},
      {"substr(s, n + 1)", false, "", false},
      {"substr(s, n + 1)", true, "", true},
      {"length(a)", true, "a", false},
      {"a[1]", true, "a", false},
      {"b[a]", true, "a", false},
      {"b[i]", true, "a", true},
      {"$1", false, "", true},
      {"$(i + 1)", false, "", false},
      {"f(x)", true, "", false},
      {"toupper(x y)", false, "", true},
      {"x ~ /re/ ? \"a\" : -y", true, "", true},
      {"-y", false, "", false},
      {"x = 1", true, "", false},
      {"x++", true, "", false},
      {"system(\"ls\")", true, "", false},
      {"x in a", true, "", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(isPureExprWithout(expr(r.src).get(), r.allowArith, r.without), r.pure) << r.src;
  EXPECT_TRUE(isPureExprWithout(nullptr, false, ""));
}

// The program's functions by name, for the lookup callback.
struct Functions {
  explicit Functions(const NodeRef& prog) {
    for (const NodeRef& item : prog->items())
      if (item->kind() == nkFunctionDef) byName[item->fnName()] = item.get();
  }
  std::map<std::string, const Node*> byName;
  // An unknown name gives null, which is how the queries learn that the program does not define a
  // function.
  const Node* operator()(const std::string& name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
  }
  const Node* get(const char* name) const { return (*this)(name); }
};

TEST(AstQueries, ForwardedCall) {
  // Only f qualifies: one untyped parameter and a body that just returns a call with that same
  // parameter. Each other function breaks one condition, for example h passes s although its
  // parameter is t, and extra passes a second argument.
  NodeRef prog = program(
      "function f(s) { return g(s) }\n"
      "function h(t) { return g(s) }\n"
      "function two(a, b) { return g(a) }\n"
      "function more(s) { x = 1; return g(s) }\n"
      "function extra(s) { return g(s, 1) }\n"
      "function typed(s: int) { return g(s) }\n");
  Functions fns(prog);
  NodeRef call = forwardedCall(fns.get("f"));
  ASSERT_TRUE(call);
  EXPECT_EQ(dumpAst(call), "(call:g s)");
  for (const char* n : {"h", "two", "more", "extra", "typed"})
    EXPECT_FALSE(forwardedCall(fns.get(n))) << n;
  EXPECT_FALSE(forwardedCall(nullptr));
  // A node that is not a function definition is turned down in the same way as null.
  EXPECT_FALSE(forwardedCall(call.get()));
}

TEST(AstQueries, Sha256ConcatParts) {
  NodeRef prog = program(
      "function f1(s) { return f2(s) }\n"
      "function f2(s) { return f3(s) }\n"
      "function f3(s) { return f4(s) }\n"
      "function f4(s) { return _crypto_sha256_hex(s) }\n"
      "function f0(s) { return f1(s) }\n"
      "function bad(s) { return 1 }\n");
  Functions fns(prog);
  FunctionLookup lookup = fns;
  // No match appears as an empty string, since the query then returns no parts.
  auto parts = [&](const char* src) {
    return dumps(sha256HexConcatParts(expr(src).get(), lookup));
  };
  EXPECT_EQ(parts("_crypto_sha256_hex(\"a\" \"b\" \"c\")"), "\"a\" | \"b\" | \"c\"");
  // The path is f1, f2, f3, f4 and then the hash function, which is still followed. Starting at f0
  // adds a fifth step and passes the limit, so the result is empty although the chain ends in the
  // same place.
  EXPECT_EQ(parts("f1(\"a\" x)"), "\"a\" | x");   // four forwarders
  EXPECT_EQ(parts("f0(\"a\" x)"), "");            // five
  EXPECT_EQ(parts("_crypto_sha256_hex(x)"), "");  // no concatenation
  EXPECT_EQ(parts("bad(\"a\" x)"), "");
  EXPECT_EQ(parts("other(\"a\" x)"), "");

  // When the program defines this name itself, the call no longer stands for the built-in hash, so
  // its concatenation must not be taken apart.
  NodeRef own = program("function _crypto_sha256_hex(s) { return s }\n");
  Functions ownFns(own);
  FunctionLookup ownLookup = ownFns;
  EXPECT_TRUE(sha256HexConcatParts(expr("_crypto_sha256_hex(a b)").get(), ownLookup).empty());
}

TEST(AstQueries, UsesEnviron) {
  EXPECT_TRUE(usesEnviron(program("BEGIN { print ENVIRON[\"HOME\"] }").get()));
  // The name counts in positions that hold no variable node of their own in the source, such as
  // the loop variable here, the array of a membership test and the target of delete.
  EXPECT_TRUE(usesEnviron(program("BEGIN { for (ENVIRON in a) n++ }").get()));
  EXPECT_TRUE(usesEnviron(program("BEGIN { if (\"x\" in ENVIRON) n++ }").get()));
  EXPECT_TRUE(usesEnviron(program("function f() { delete ENVIRON[\"x\"] }").get()));
  EXPECT_FALSE(usesEnviron(program("BEGIN { print \"ENVIRON\"; env = 1 }").get()));
  EXPECT_FALSE(usesEnviron(nullptr));
}

TEST(AstQueries, MentionsName) {
  // The caller's predicate decides which names count, so the same walk serves for FS here and for
  // ARGV further down.
  auto names = [](const char* src) {
    return mentionsName(program(src).get(), [](std::string_view n) { return n == "FS"; });
  };
  EXPECT_TRUE(names("BEGIN { FS = \":\" }"));
  EXPECT_TRUE(names("BEGIN { getline FS < \"f\" }"));
  EXPECT_TRUE(names("BEGIN { sub(/a/, \"b\", FS) }"));
  EXPECT_TRUE(names("BEGIN { for (FS in a) n++ }"));
  // A hit stays one whatever the walk meets after it.
  EXPECT_TRUE(names("BEGIN { FS = \":\"; x = y } { z[w]++; if (k in z) delete z }"));
  EXPECT_TRUE(names("{ print FS } END { for (k in a) n++ }"));
  // String contents are not names, and the match is on the full name with its case: neither fs nor
  // OFS is FS.
  EXPECT_FALSE(names("BEGIN { print \"FS\"; fs = 1; OFS = 2 }"));
  // The predicate accepts everything, so false can only mean that a null tree contains no names to
  // ask about.
  EXPECT_FALSE(mentionsName(nullptr, [](std::string_view) { return true; }));
  auto arrays = [](const char* src) {
    return mentionsName(program(src).get(), [](std::string_view n) { return n == "ARGV"; });
  };
  EXPECT_TRUE(arrays("BEGIN { ARGV[1] = \"x\"; y = 1 }"));
  EXPECT_TRUE(arrays("BEGIN { if (1 in ARGV) n++; y = 1 }"));
  EXPECT_TRUE(arrays("BEGIN { for (k in ARGV) n++ }"));
  EXPECT_TRUE(arrays("BEGIN { delete ARGV; y = 1 }"));
  EXPECT_TRUE(arrays("BEGIN { n = split(s, ARGV) }"));
}

TEST(AstQueries, SimpleForInBody) {
  auto simple = [](const char* body) {
    std::string src = std::string("BEGIN { for (k in a) ") + body + " }";
    NodeRef prog = program(src.c_str());
    // The loop is the first statement of the only rule. The kind check guards the accessors below,
    // which read fields of a for-in node.
    const Node* loop = prog->items()[0]->ruleAction()->blkStmts()[0].get();
    EXPECT_EQ(loop->kind(), nkForIn) << src;
    return isSimpleForInBody(loop->fiBody().get(), loop->fiArr(), loop->fiVar());
  };
  // The iterated array may be read only at the exact loop key: a[k] passes, but a[k "x"] and the
  // bare a do not. Writing to k or a is refused.
  EXPECT_TRUE(simple("s += a[k]"));
  EXPECT_FALSE(simple("s += a[k \"x\"]"));
  EXPECT_FALSE(simple("f(a[k])"));
  EXPECT_TRUE(simple("s += length(a[k])"));
  EXPECT_TRUE(simple("print toupper(k)"));
  EXPECT_FALSE(simple("print a"));
  EXPECT_FALSE(simple("k = 1"));
  EXPECT_FALSE(simple("a[j] = 1"));
  // Writing another array at the key is accepted, while changing the iterated array, as a[k]++
  // does, is not.
  EXPECT_TRUE(simple("b[k] = a[k]"));
  EXPECT_FALSE(simple("a[k]++"));
  // split fills an array, so it is refused although length and toupper are accepted as calls.
  EXPECT_FALSE(simple("print split(a[k], parts)"));
  EXPECT_FALSE(simple("for (k in b) n++"));
  EXPECT_FALSE(simple("delete b[k]"));
  // Here getline would overwrite the loop key. In the next line it writes an unrelated variable
  // and reads a[k] only as the file name, which is fine.
  EXPECT_FALSE(simple("getline k < \"f\""));
  EXPECT_TRUE(simple("getline line < a[k]"));
  EXPECT_TRUE(simple("{ n++; s = s k }"));
}

TEST(AstQueries, AssignsAtSameSubscript) {
  auto stmt = [](const char* src) { return newExprStmt(expr(src)); };
  // Statements and bare assignment expressions are both accepted, and the two arrays may differ as
  // long as the subscript is the same.
  EXPECT_TRUE(assignsAtSameSubscript(stmt("x[i] = 1").get(), stmt("y[i] = z").get()));
  EXPECT_TRUE(assignsAtSameSubscript(expr("a[i] = 1").get(), expr("b[i] = 2").get()));
  NodeRef nr = stmt("y[i] = NR");
  nr->esExpr()->asgnValue()->varIsBuiltinScalar() = true;
  EXPECT_FALSE(assignsAtSameSubscript(stmt("x[i] = 1").get(), nr.get()));
  // The subscript x is also the name of the first array, which rules the pair out even though both
  // subscripts match.
  EXPECT_FALSE(assignsAtSameSubscript(stmt("x[x] = 1").get(), stmt("y[x] = 2").get()));
  // The remaining rows vary one side at a time: a compound assignment, another subscript, a
  // different number of subscripts, and a string as the value, which isLiteralOrPlainVar refuses
  // as well.
  EXPECT_FALSE(assignsAtSameSubscript(stmt("x[i] += 1").get(), stmt("y[i] = 2").get()));
  EXPECT_FALSE(assignsAtSameSubscript(stmt("x[i] = 1").get(), stmt("y[j] = 2").get()));
  EXPECT_FALSE(assignsAtSameSubscript(stmt("x[i, j] = 1").get(), stmt("y[i] = 2").get()));
  EXPECT_FALSE(assignsAtSameSubscript(stmt("x[i] = \"s\"").get(), stmt("y[i] = 2").get()));
  EXPECT_FALSE(assignsAtSameSubscript(nullptr, stmt("y[i] = 2").get()));
}

TEST(AstQueries, SmallPredicates) {
  EXPECT_TRUE(isLiteralOrPlainVar(expr("1").get()));
  EXPECT_TRUE(isLiteralOrPlainVar(expr("v").get()));
  EXPECT_FALSE(isLiteralOrPlainVar(expr("\"s\"").get()));
  EXPECT_FALSE(isLiteralOrPlainVar(nullptr));
  NodeRef e = expr("x + 1");
  NodeRef s = newExprStmt(e);
  // Identity is compared, not content: unwrapping must return the very same node, and an
  // expression that was never wrapped comes back unchanged.
  EXPECT_EQ(unwrapExprStmt(s.get()).get(), e.get());
  EXPECT_EQ(unwrapExprStmt(e.get()).get(), e.get());
  EXPECT_FALSE(unwrapExprStmt(nullptr));
}

TEST(AstQueries, ParseIntLiteral) {
  // The field want is read only when ok is true, so the zeros in the failing rows are fillers and
  // say nothing about the output after a failure.
  const struct {
    const char* src;
    bool ok;
    int64_t want;
  } cases[] = {
      {"12", true, 12},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"100000000000000000000", false, 0},
      // Leading zeros count at any length: the value is what fits.
      {"000000000000000000009", true, 9},
      {"09223372036854775807", true, INT64_MAX},
      {"12.0", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    NodeRef n = expr(c.src);
    EXPECT_EQ(parseIntLiteral(n.get(), v), c.ok) << c.src;
    // The output is checked on success alone; what it holds after a refusal is left open.
    if (c.ok) {
      EXPECT_EQ(v, c.want) << c.src;
    }
  }
  int64_t v = 0;
  EXPECT_FALSE(parseIntLiteral(expr("x").get(), v));
  EXPECT_FALSE(parseIntLiteral(nullptr, v));
}

TEST(AstQueries, IsIntLiteralTree) {
  // Accepted trees combine integer literals with +, -, * and unary signs. Division and remainder
  // are refused even between integers, and 9223372036854775808 fails because it is one above the
  // int64 maximum. The row of zeros passes since its value still fits.
  const std::pair<const char*, bool> cases[] = {
      {"0 * -1", true},
      {"-(1 + 2) * +3 - 4", true},
      {"1 + (2 - (3 * 4))", true},
      {"000000000000000000000 * -1", true},
      {"1 + 9223372036854775808", false},
      {"1 / 2", false},
      {"1 % 2", false},
      {"1 + x", false},
      {"!1", false},
      {"1.5 * 2", false},
  };
  for (const auto& [src, want] : cases) EXPECT_EQ(isIntLiteralTree(expr(src).get()), want) << src;
  EXPECT_FALSE(isIntLiteralTree(nullptr));
  // A long sum leans left and is walked without recursion.
  std::string sum = "1";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  EXPECT_TRUE(isIntLiteralTree(expr(sum.c_str()).get()));
}

}  // namespace
TEST(IntReturnChain, PartsTheIntegerContextReads) {
  // These callbacks stand in for the back end's answers: two opposite replies about nodes, and one
  // that reports no trait for any operator.
  auto any = [](const Node*) { return true; };
  auto none = [](const Node*) { return false; };
  auto noTrait = [](BinOp) { return false; };
  // Nothing is evaluated, so a % 0 is accepted. Position matters for calls: g(a) + 2 passes, but
  // f() / 2 inside a sum does not. A field with a constant index passes, while $(i++) is refused.
  const std::pair<const char*, bool> cases[] = {
      {"a + 2", true},
      {"a + 2.0 - 1e3", true},
      {"a % 0", true},
      {"a + $1", true},
      {"a + \"2\"", true},
      {"a / 4 + 1", true},
      {"(a ^ 0.5) * b", true},
      {"a + NR", true},
      {"a + length(s)", true},
      {"g(a) + 2", true},
      {"a", true},
      {"a + f() / 2", false},
      {"-a + 2", false},
      {"a + b[1]", false},
      {"(c ? a : b) + 1", false},
      {"a + int(b)", false},
      {"a + $(i++)", false},
      {"a < 2", false},
  };
  for (const auto& [src, want] : cases)
    EXPECT_EQ(isIntReturnChain(expr(src).get(), any, noTrait), want) << src;
  // What the back end cannot read as an integer leaves the chain.
  EXPECT_FALSE(isIntReturnChain(expr("a + 2").get(), none, noTrait));
  // Even when the node callback says no to everything, literals and $1 stay in the chain; it is
  // the variable a that needed its consent in the line above.
  EXPECT_TRUE(isIntReturnChain(expr("2 * 3 + $1").get(), none, noTrait));
  // Reporting a trait for + alone is enough to refuse a chain that the same node callback would
  // otherwise allow.
  EXPECT_FALSE(isIntReturnChain(expr("a + 2").get(), any, [](BinOp op) { return op == boAdd; }));
}

TEST(LiteralIntValue, Forms) {
  // Text and number are given separately because they can disagree: a double cannot hold every
  // integer the text can spell.
  struct Case {
    const char* text;
    double num;
    int64_t want;
  };
  // Digits in the text win over the double, so 9007199254740993 survives although the double
  // rounds it to ...992. Digits above the signed range wrap modulo 2^64: 18446744073709551615
  // becomes -1. Text that is not plain digits falls back to the double, where 1e300 is clamped to
  // INT64_MAX and NaN becomes 0.
  const Case cases[] = {
      {"9007199254740993", 9007199254740992.0, 9007199254740993},
      {"18446744073709551615", 18446744073709551615.0, -1},
      {"9223372036854775808", 9223372036854775808.0, INT64_MIN},
      {"1e3", 1000, 1000},
      {"", 1e300, INT64_MAX},
      {"", std::nan(""), 0},
  };
  for (const Case& c : cases) {
    NodeRef n = newNumber(c.num, c.text, 1, 1);
    EXPECT_EQ(literalIntValue(n.get()), c.want) << c.text;
  }
}

}  // namespace ombrix
