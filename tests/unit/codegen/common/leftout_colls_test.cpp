// Which Dict, List or Set parameters a call leaving them out binds an empty
// Dict: the ones taken by value whose body uses them as a collection.
#include "codegen/common/leftout_colls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/builtin_registry.hpp"

namespace ombrix {

// Each test parses a small program under dlDorrik, analyzes it and asks about the parameters of
// its function f. One test compares paramsUsedAsCollections with a flag for each parameter; the
// other asks LeftOutColls about single parameters by index. The tree and its analysis travel
// together in Parsed, since both questions take a node of the tree and the analysis made from it.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

struct Parsed {
  NodeRef program;
  AnalysisResult an;
  // The pointer is borrowed from program, so the Parsed must outlive it; a name no function has
  // gives null.
  const Node* fn(const std::string& name) const {
    for (const NodeRef& it : program->items())
      if (it->kind() == nkFunctionDef && it->fnName() == name) return it.get();
    return nullptr;
  }
};

void parse(Parsed& p, const std::string& src) {
  initBuiltinTables();
  p.program = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  analyze(p.program.get(), dlDorrik, p.an);
}

TEST(LeftOutColls, UsesAsCollection) {
  struct Case {
    const char* body;  // of f(d: Dict[str,int], e: List[int], s)
    std::vector<bool> used;
  };
  // A call counts through what the callee does with the parameter it binds. Here g subscripts x
  // and only returns y, so g(d, e) marks d, while g(y: d, x: e) binds e to x and marks e alone.
  const Case cases[] = {
      {"d[\"a\"] = 1", {true, false, false}},
      {"return d[\"a\"] e[0]", {true, true, false}},
      {"return (\"a\" in d)", {true, false, false}},
      {"for (k in e) n++", {false, true, false}},
      {"delete d[\"a\"]; delete e", {true, false, false}},
      {"return split(s, d)", {true, false, false}},
      {"return g(d, e)", {true, false, false}},
      {"return g(y: d, x: e)", {false, true, false}},
      {"print d; return d \"\" length(e) (e == \"\")", {false, false, false}},
      {"return d", {false, false, false}},
  };
  for (const Case& c : cases) {
    Parsed p;
    parse(p, std::string("function g(x, y) { x[1] = 1; return y } ") +
                 "function f(d: Dict[str,int], e: List[int], s) { " + c.body + " } BEGIN { f() }");
    const Node* f = p.fn("f");
    ASSERT_NE(f, nullptr) << c.body;
    EXPECT_EQ(paramsUsedAsCollections(f, p.an), c.used) << c.body;
  }
}

TEST(LeftOutColls, BindsEmptyDictByValueOnly) {
  Parsed p;
  parse(p,
        "function f(d: Dict[str,int], inout e: Dict[str,int], s: Set[str], x, n: int) {"
        " d[1] = 1; e[1] = 1; s[\"a\"] = 1; x[1] = 1; return n } BEGIN { f() }");
  const Node* f = p.fn("f");
  ASSERT_NE(f, nullptr);
  LeftOutColls l;
  // Indexes count from 0: the by-value Dict and Set bind, while the inout Dict, the untyped x
  // despite its subscript, and the int do not. Index 9 lies past the five parameters and gives
  // false.
  EXPECT_TRUE(l.bindsEmptyDict(f, 0, p.an));
  EXPECT_FALSE(l.bindsEmptyDict(f, 1, p.an));
  EXPECT_TRUE(l.bindsEmptyDict(f, 2, p.an));
  EXPECT_FALSE(l.bindsEmptyDict(f, 3, p.an));
  EXPECT_FALSE(l.bindsEmptyDict(f, 4, p.an));
  EXPECT_FALSE(l.bindsEmptyDict(f, 9, p.an));
  // Asked again, from the walk kept.
  EXPECT_TRUE(l.bindsEmptyDict(f, 0, p.an));
}

}  // namespace
}  // namespace ombrix
