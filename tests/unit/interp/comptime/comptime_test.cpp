// Tests of compile-time fragment evaluation: values turned into literal
// trees, the number text of literals, the `target` table, the declarations
// a fragment sees, `when` truth, the read-only policy, and the reuse of
// analysed fragment programs within a fold.
#include "interp/comptime/comptime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/system/capability.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

NodeRef parseDorrik(std::string_view src) {
  initAnalyzer();
  return parseSourceRaising(src, dlDorrik, "", false, "", false);
}

// The first `comptime` node under the program (pre-order).
Node* firstComptime(Node* program) {
  Node* found = nullptr;
  walkPreOrder(program, [&](Node* n) {
    if (!found && n->kind() == nkComptime) found = n;
    return !found;
  });
  return found;
}

// The literal tree of the program's first comptime form.
std::string literalOf(std::string_view src, const FragmentPolicy& policy = {}) {
  NodeRef program = parseDorrik(src);
  Node* ct = firstComptime(program.get());
  if (!ct) return "no comptime form";
  AwkValue v = runFragment(program.get(), dlDorrik, ct, {}, policy);
  NodeRef lit = materialize(v, ct);
  std::string out = dumpAst(lit);
  if (lit->kind() == nkNumber) out += " text=" + lit->numText();
  return out;
}

std::string errorOf(std::string_view src, const FragmentPolicy& policy = {}) {
  try {
    literalOf(src, policy);
  } catch (const ComptimeError& e) {
    return e.what();
  }
  return "no error";
}

struct LiteralCase {
  const char* program;
  const char* want;
};

TEST(Comptime, FragmentsBecomeLiterals) {
  const LiteralCase cases[] = {
      {"BEGIN { x = comptime (1 + 2) }", "3 text=3"},
      {"BEGIN { x = comptime (1 / 2) }", "0.5 text=0.5"},
      {"BEGIN { x = comptime (2 ^ 60) }", "1.152921504606847e+18 text=1.152921504606847e+18"},
      {"BEGIN { x = comptime (\"ab\" \"cd\") }", "\"abcd\""},
      {"BEGIN { x = comptime { let a = 4; return a * a } }", "16 text=16"},
      {"BEGIN { x = comptime { let a = 4 } }", "\"\""},
      {"BEGIN { x = comptime ([1, [2, 3]]) }", "(coll-ckList 1 (coll-ckList 2 3))"},
      {"BEGIN { x = comptime ({\"b\": 1, \"10\": 2}) }", "(coll-ckDict \"b\":1 \"10\":2)"},
      {"struct P { x: int, y: int }\nBEGIN { x = comptime (P(3, 4)) }", "(call:P 3 4)"},
      {"BEGIN { x = comptime (target.shell) }", "\"sh\""},
      {"BEGIN { x = comptime (target.lowering) }", "\"native\""},
      // Declarations later in the program are visible; BEGIN never ran.
      {"BEGIN { g = 5; x = comptime (twice(4) g) }\nfunction twice(n) { return n * 2 }", "\"8\""},
      // Of two functions of one name the first wins.
      {"function f() { return 1 }\nfunction f() { return 2 }\nBEGIN { x = comptime (f()) }",
       "1 text=1"},
      // A function defined in a `when` branch is gathered whichever branch
      // the fold keeps; of both branches the first.
      {"when 0 { function w() { return \"a\" } } else { function w() { return \"b\" } }\n"
       "BEGIN { x = comptime (w()) }",
       "\"a\""},
  };
  for (const LiteralCase& c : cases) EXPECT_EQ(literalOf(c.program), c.want) << c.program;
}

TEST(Comptime, Errors) {
  const LiteralCase cases[] = {
      {"BEGIN { x = comptime (target.x) }",
       "unknown comptime `target` field 'x' (known: os, arch, shell, lowering) (comptime at line "
       "1, "
       "col 29)"},
      {"BEGIN { x = comptime (nope()) }",
       "comptime fragment does not analyze: calling undefined function 'nope' (comptime at line 1, "
       "col 13)"},
      {"BEGIN { x = comptime (lambda(a) { return a }) }",
       "comptime result is not materializable (a bytes buffer / callable has no literal form) "
       "(comptime at line 1, col 13)"},
  };
  for (const LiteralCase& c : cases) EXPECT_EQ(errorOf(c.program), c.want) << c.program;
}

TEST(Comptime, NumberLiteralText) {
  const std::pair<double, const char*> cases[] = {
      {3, "3"},
      {-42, "-42"},
      {0.25, "0.25"},
      {1e15, "1e+15"},
      {999999999999999, "999999999999999"},
      {1.0 / 0.0, "inf"},
      {-1.0 / 0.0, "-inf"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(numberLiteralText(x), want) << x;
  EXPECT_EQ(numberLiteralText(std::nan("")), "nan");
}

TEST(Comptime, TargetFieldsOutsideQuotes) {
  NodeRef program = parseDorrik("BEGIN { x = comptime (target.os \"/\" quote(target.arch)) }");
  Node* ct = firstComptime(program.get());
  NodeRef body = substituteTargetFields(ct->comptimeBody().get());
  std::string dump = dumpAst(body);
  EXPECT_EQ(dump.find("target.os"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(. target arch)"), std::string::npos) << dump;  // quote untouched
}

TEST(Comptime, CollectDeclsKeepsFirstOfEachName) {
  NodeRef program = parseDorrik(
      "function a() { return 1 }\nextern a() -> cint { kind = dynlib\n lib = \"l.so\" }\nstruct S "
      "{ v: int }\n"
      "BEGIN { }\nfunction b() { return 2 }\nfunction a() { return 3 }");
  std::unordered_set<std::string> seen;
  NodeList out;
  collectDecls(program->items(), seen, out);
  std::string names;
  for (const NodeRef& d : out)
    names += std::string(nodeKindName(d->kind())) + ":" + fragmentDeclName(d.get()) + " ";
  EXPECT_NE(names.find("nkFunctionDef:a nkStructDef: nkFunctionDef:b "), std::string::npos)
      << names;
  EXPECT_EQ(names.find("nkFunctionDef:a nkStructDef: nkFunctionDef:b nkFunctionDef:a"),
            std::string::npos)
      << names;
}

TEST(Comptime, WhenTruth) {
  struct Case {
    const char* cond;
    bool want;
  };
  setenv("OMBRIX_COMPTIME_TEST_ZERO", "0", 1);
  const Case cases[] = {
      {"\"0\"", true},
      {"0", false},
      {"\"\"", false},
      {"1", true},
      {"ENVIRON[\"OMBRIX_COMPTIME_TEST_ZERO\"]", false},
      {"[1, 2]", false},
  };
  for (const Case& c : cases) {
    NodeRef program = parseDorrik(std::string("BEGIN { x = comptime (") + c.cond + ") }");
    Node* ct = firstComptime(program.get());
    EXPECT_EQ(evalWhenCond(program.get(), dlDorrik, ct->comptimeBody().get(), {}), c.want)
        << c.cond;
  }
}

TEST(Comptime, ReadOnlyRefusesEffects) {
  FragmentPolicy readOnly;
  readOnly.readOnly = true;
  const char* refused[] = {
      "function evil() { system(\"true\") }\nBEGIN { x = comptime (evil()) }",
      "BEGIN { x = comptime { print \"x\" > \"/dev/null\"; return 1 } }",
      "BEGIN { x = comptime { \"echo\" | getline y; return y } }",
  };
  for (const char* src : refused) {
    std::string e = errorOf(src, readOnly);
    EXPECT_NE(e.find("is refused: compile-time code runs without capabilities"), std::string::npos)
        << src << "\n"
        << e;
  }
  // Pure code still folds, and the grant is back afterwards.
  EXPECT_EQ(literalOf("function f(n) { return n + 1 }\nBEGIN { x = comptime (f(1)) }", readOnly),
            "2 text=2");
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
  // An effect in a function the fragment never reaches is no reason to refuse.
  EXPECT_EQ(
      literalOf("function other() { system(\"true\") }\nBEGIN { x = comptime (3) }", readOnly),
      "3 text=3");
}

// f(args) as a fragment at one fixed position, as the expansions of one
// quoted invocation are, through the cache; the result as a literal dump.
std::string callThrough(Node* program, FragmentCache& cache, NodeList args,
                        const FragmentPolicy& policy = {}) {
  NodeRef ct = newComptime(newCall("f", std::move(args), false, 9, 4), false, 9, 4);
  return dumpAst(
      materialize(runFragment(program, dlDorrik, ct.get(), {}, policy, &cache), ct.get()));
}

NodeRef num(double x) { return newNumber(x, numberLiteralText(x), 9, 6); }

Node* functionNamed(Node* program, std::string_view name) {
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef && item->fnName() == name) return item.get();
  return nullptr;
}

TEST(Comptime, KeptFragmentsTakeEachCallsLiterals) {
  NodeRef program = parseDorrik("function f(n, s) { return n * 2 s }\nBEGIN { }");
  FragmentCache cache;
  // Small integers share one program per sign; other numbers and strings
  // are part of what is kept.
  const struct {
    double n;
    const char* s;
    const char* want;
    size_t kept;
  } cases[] = {
      {3, "a", "\"6a\"", 1},   {4, "a", "\"8a\"", 1},  {-5, "a", "\"-10a\"", 2},
      {0.5, "a", "\"1a\"", 3}, {7, "b", "\"14b\"", 4}, {3, "a", "\"6a\"", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(callThrough(program.get(), cache, NodeList{num(c.n), newString(c.s, 9, 8)}), c.want)
        << c.n;
    EXPECT_EQ(cache.entries.size(), c.kept) << c.n;
  }
}

TEST(Comptime, KeptFragmentsStartFromAFreshState) {
  NodeRef program = parseDorrik("function f(n) { count += n; return count }\nBEGIN { }");
  FragmentCache cache;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(callThrough(program.get(), cache, NodeList{num(2)}), "2");
  EXPECT_EQ(cache.entries.size(), 1u);
}

TEST(Comptime, KeptFragmentsFollowTheDeclarations) {
  NodeRef program = parseDorrik("function f(n) { return n }\nBEGIN { }");
  NodeRef other =
      parseDorrik("function f(n) { return n + 100 }\nfunction f2(n) { return n + 200 }");
  FragmentCache cache;
  EXPECT_EQ(callThrough(program.get(), cache, NodeList{num(1)}), "1");
  // A declaration changed in place counts once the fold says so.
  Node* f = functionNamed(program.get(), "f");
  f->fnBody() = functionNamed(other.get(), "f")->fnBody();
  cache.invalidate(functionNamed(other.get(), "f2"));  // not reached by a call of f
  EXPECT_EQ(cache.entries.size(), 1u);
  cache.invalidate(f);
  EXPECT_EQ(cache.entries.size(), 0u);
  EXPECT_EQ(callThrough(program.get(), cache, NodeList{num(1)}), "101");
  // A declaration replaced by another node is never mistaken for the old one.
  NodeRef replacement(functionNamed(other.get(), "f2"));
  replacement->fnName() = "f";
  for (NodeRef& item : program->items())
    if (item.get() == f) item = replacement;
  EXPECT_EQ(callThrough(program.get(), cache, NodeList{num(1)}), "201");
}

TEST(Comptime, KeptFragmentsKeepThePolicy) {
  NodeRef program = parseDorrik("function f(n) { return system(\"true\") + n }\nBEGIN { }");
  FragmentCache cache;
  EXPECT_EQ(callThrough(program.get(), cache, NodeList{num(1)}), "1");
  FragmentPolicy readOnly;
  readOnly.readOnly = true;
  try {
    callThrough(program.get(), cache, NodeList{num(1)}, readOnly);
    ADD_FAILURE() << "a read-only run reused a program made for a run with effects";
  } catch (const ComptimeError& e) {
    EXPECT_NE(std::string(e.what()).find("'system' is refused"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace ombrix
