// The `with arena` escape check over parsed programs: one line per route,
// the cases a check limited to the core registry rows, to unresolved names
// and to plain operators would miss, and the names each block owns.
#include "frontend/infer/arena_escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

// Parses, prepares and analyses small programs, then compares the complete list of diagnostics
// with the expected escape routes. Because the whole list is compared, an unexpected error of
// another kind fails a case just as a missing route does. Later tests use the analysed tree itself
// to see which names each arena block owns, and the last one calls the small type and name
// predicates directly.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Has to match the start of the analyzer's message exactly, since check() strips it only on a full
// match at position 0.
constexpr std::string_view kPrefix = "arena: a value owned by the `with arena` scope escapes ";

// Holds the program as well as the messages, so the tree stays alive while ownedLists walks its
// raw node pointers.
struct Checked {
  NodeRef program;
  std::vector<std::string> routes;  // the messages without the common prefix
};

Checked check(const std::string& src) {
  NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a value.
  EXPECT_TRUE(prepared.ok) << src;
  AnalysisResult r;
  // Analyses the program held in the prepare result, which is also the tree handed back to the
  // caller.
  analyze(prepared.program.get(), dlDorrik, r);
  Checked c{prepared.program, {}};
  for (const Diagnostic& d : r.errors) {
    std::string m = d.msg;
    // Other diagnostics, such as the call of an undefined function or the coroutine refusal, lack
    // the prefix and are kept whole.
    if (m.rfind(kPrefix, 0) == 0) m = m.substr(kPrefix.size());
    c.routes.push_back(m);
  }
  return c;
}

class ArenaEscape : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, ahead of the analyze() calls in check().
  static void SetUpTestSuite() { initAnalyzer(); }
};

struct Case {
  const char* src;
  // Compared in the order reported; an empty list means the program is accepted.
  std::vector<std::string> routes;
};

// What counts is the value held at the time: n = 5 may leave the block, but once n is assigned the
// joined text "x" "y" the same `g = n` is an escape. `t[s] = s` gives two routes, the key and then
// the value, while mystery(s, s) reports its argument once. A lambda that captures s is accepted
// as long as it is itself bound by a let inside the block.
TEST_F(ArenaEscape, RoutesOutOfTheBlock) {
  const Case cases[] = {
      {"BEGIN { with arena { let s = [1, 2]; g = s } }",
       {"by assignment to 'g', which outlives the scope"}},
      {"BEGIN { with arena { let n = 5; g = n }; print g }", {}},
      {"BEGIN { with arena { let n = 5; n += 1; g = n } }", {}},
      {"BEGIN { with arena { let n = 5; n = \"x\" \"y\"; g = n } }",
       {"by assignment to 'g', which outlives the scope"}},
      {"BEGIN { with arena { let s = \"a\" \"b\"; $1 = s } }",
       {"by assignment to the record (a field assignment)"}},
      {"BEGIN { with arena { let s = \"a\" \"b\"; t[s] = s } }",
       {"as a subscript key of 't', which outlives the scope",
        "by assignment to 't', which outlives the scope"}},
      {"BEGIN { with arena { let s = \"a\" \"b\"; let t = [1]; g = length(s) } }", {}},
      {"BEGIN { with arena { let s = \"a\" \"b\"; gsub(/a/, s) } }",
       {"through gsub() into the record ($0)"}},
      {"BEGIN { with arena { let s = \"a\" \"b\"; split(s, parts) } }",
       {"through split() into array 'parts'"}},
      {"BEGIN { with arena { let s = \"a\" \"b\"; let f = lambda(v) { return v }; f(s) } }",
       {"as an argument of 'f', which cannot be proven not to retain it"}},
      {"BEGIN { with arena { let s = \"a\" \"b\"; mystery(s, s) } }",
       {"calling undefined function 'mystery'",
        "as an argument of 'mystery', which cannot be proven not to retain it"}},
      {"function f() { with arena { let s = [1]; return s } } BEGIN { f() }", {"via return"}},
      {"function f() { with arena { let s = [1]; let g = lambda() { return s } } } BEGIN { f() }",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.src).routes, c.routes) << c.src;
}

// A call is judged by what the callee does with its parameter. Returning it into a let of the same
// block is fine, a parameter typed int carries nothing owned, and a copy through a local such as y
// is still followed. In the last program a and b call each other, and the store of y in b has to
// reach the summary of a.
TEST_F(ArenaEscape, LeakSummariesOfCallees) {
  const Case cases[] = {
      {"function keep(x) { saved[1] = x } BEGIN { with arena { let s = [1]; keep(s) } }",
       {"through parameter 'x' of 'keep', which stores it beyond the call"}},
      {"function show(x) { print length(x) } BEGIN { with arena { let s = [1]; show(s) } }", {}},
      {"function give(x) { return x } BEGIN { with arena { let s = [1]; let t = give(s) } }", {}},
      {"function num(x: int) { g = x } BEGIN { with arena { let s = [1]; num(s) } }", {}},
      {"function cp(x) { let y = x; g = y } BEGIN { with arena { let s = [1]; cp(s) } }",
       {"through parameter 'x' of 'cp', which stores it beyond the call"}},
      {"function a(x) { b(x) } function b(y) { if (0) a(y); g = y }"
       " BEGIN { with arena { let s = [1]; a(s) } }",
       {"through parameter 'x' of 'a', which stores it beyond the call"}},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.src).routes, c.routes) << c.src;
}

// Each of these is accepted by a check that trusts an unset return flag,
// enters only the core registry rows, or reads operators as arithmetic.
TEST_F(ArenaEscape, CallsTheLiteralCheckMisses) {
  // In the first overload program both operands are p, but only parameter a is stored, so one
  // route is expected. In the second the overload returns a, so the sum is p itself and assigning
  // it to g escapes, just as with id(s).
  const Case cases[] = {
      // a user function that hands back its argument yields an owned value
      {"function id(x) { return x } BEGIN { with arena { let s = [1]; g = id(s) } }",
       {"by assignment to 'g', which outlives the scope"}},
      // a built-in is no unresolved callee: its argument is not reported,
      // the text it gives back is
      {"BEGIN { with arena { let s = \"a\" \"b\"; g = _crypto_sha256(s) } }",
       {"by assignment to 'g', which outlives the scope"}},
      // a built-in whose result is a number owns nothing the block made
      {"BEGIN { with arena { let s = \"ab\" substr(\"cde\", 1); g = i64(s) } }", {}},
      // a function the program does not define may keep what it is given
      {"BEGIN { with arena { let s = \"a\" \"b\"; nowhere(s) } }",
       {"calling undefined function 'nowhere'",
        "as an argument of 'nowhere', which cannot be proven not to retain it"}},
      // an operator with a user overload is a call of the overload
      {"struct V { x: any }\n"
       "function __trait_dispatch_add(a, b) { saved[1] = a; return V(1) }\n"
       "BEGIN { with arena { let p = V(1); let q = p + p } }",
       {"through parameter 'a' of '__trait_dispatch_add', which stores it beyond the call"}},
      {"struct V { x: any }\n"
       "function __trait_dispatch_add(a, b) { return a }\n"
       "BEGIN { with arena { let p = V(1); g = p + p } }",
       {"by assignment to 'g', which outlives the scope"}},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.src).routes, c.routes) << c.src;
}

// Each of the two blocks gets the refusal, hence two copies of one message. The assignment `g = s`
// in the first block adds no route of its own, so the refusal takes the place of the escape check.
TEST_F(ArenaEscape, CoroutinesRefuseArenaBlocks) {
  Checked c = check(
      "BEGIN { with arena { let s = [1]; g = s }; with arena { let t = 1 }; "
      "select { default: { print 1 } } }");
  EXPECT_EQ(c.routes, (std::vector<std::string>(
                          2,
                          "arena: `with arena` is not supported in a program that runs coop "
                          "coroutines (hatch coop / select)")));
}

// Walks the tree with an explicit stack, so the lists come out in visiting order, which need not
// be source order. Children of an arena block are pushed too, so a nested block adds a list of its
// own.
std::vector<StrList> ownedLists(Node* program) {
  std::vector<StrList> out;
  std::vector<Node*> work{program};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    // Skips null entries, so absent children and a null program are both harmless.
    if (!n) continue;
    // The kind is tested first, so the block accessors are reached only on block nodes.
    if (n->kind() == nkBlock && n->blkArena()) out.push_back(n->blkArenaOwned());
    forEachChild(n, [&work](Node* k) { work.push_back(k); });
  }
  return out;
}

TEST_F(ArenaEscape, BlocksListTheirLets) {
  Checked c =
      check("BEGIN { with arena { let a = [1]; let f = lambda() { let b = 2; return b } } }");
  // Stops here if anything was reported, since the owned names are meant to be read from an
  // accepted program.
  ASSERT_TRUE(c.routes.empty());
  std::vector<StrList> lists = ownedLists(c.program.get());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].size(), 3u);  // a, f and the lambda's b
  Checked none = check("BEGIN { x = 1; print x }");
  EXPECT_TRUE(ownedLists(none.program.get()).empty());
}

TEST(ArenaFacts, TemporaryNamesAndNumericCollections) {
  // The prefix alone is not a temporary name; something has to follow it. A let name is refused
  // even with a number after it.
  EXPECT_FALSE(isTempName("__ombrix_for_"));
  EXPECT_TRUE(isTempName("__ombrix_for_1"));
  EXPECT_TRUE(isTempName("__ombrix_case_x"));
  EXPECT_FALSE(isTempName("__ombrix_let_1"));
  // Builds a type by hand with one level of parameters, so the predicate can be tried without
  // parsing.
  auto type = [](const char* name, std::vector<const char*> params) {
    TypeExprRef t = makeRef<TypeExpr>();
    t->name = name;
    for (const char* p : params) {
      TypeExprRef q = makeRef<TypeExpr>();
      q->name = p;
      t->params.push_back(q);
    }
    return t;
  };
  // A Dict is judged by its second parameter, the value: str to f64 counts as numeric in spite of
  // the text key, while a lone int leaves no value type to judge. A List is judged by its element,
  // and a null type gives false.
  EXPECT_FALSE(isNumericCollectionType(type("Dict", {"int"}).get()));
  EXPECT_TRUE(isNumericCollectionType(type("Dict", {"str", "f64"}).get()));
  EXPECT_TRUE(isNumericCollectionType(type("List", {"int"}).get()));
  EXPECT_FALSE(isNumericCollectionType(type("List", {"str"}).get()));
  EXPECT_FALSE(isNumericCollectionType(nullptr));
}

}  // namespace
}  // namespace ombrix
