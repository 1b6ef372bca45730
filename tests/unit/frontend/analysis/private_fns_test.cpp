// Private functions of one name in several files: which definitions and
// references take a name of their own, what the analysis then records for
// each, the messages that still name the function as written, and the
// driver's way of naming the files of one joined text.
#include "frontend/analysis/private_fns.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

// Declared as scope_check_test declares it (parse_entry.hpp cannot be
// included beside the analysis record).
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

struct SourceFile {
  const char* name;
  const char* text;
};

NodeRef programOf(const std::vector<SourceFile>& files) {
  NodeList items;
  for (const SourceFile& f : files) {
    NodeRef p = parseSourceRaising(f.text, dlDorrik, ".", false, f.name, false);
    for (const NodeRef& it : p->items()) items.push_back(it);
  }
  return newProgram(std::move(items));
}

AnalysisResult analysed(Node* program) {
  AnalysisResult r;
  analyze(program, dlDorrik, r);
  return r;
}

std::vector<std::string> messages(const AnalysisResult& r) {
  std::vector<std::string> out;
  for (const Diagnostic& d : r.errors) out.push_back(d.msg);
  return out;
}

std::vector<std::string> definedNames(const Node* program) {
  std::vector<std::string> out;
  for (const NodeRef& it : program->items())
    if (it->kind() == nkFunctionDef) out.push_back(it->fnName());
  return out;
}

// The names of the calls, variables and hatches that start as `prefix`,
// "call:", "var:" or "hatch:" first, by the file of their top-level item.
std::map<std::string, std::vector<std::string>> referencesByFile(Node* program,
                                                                 std::string_view prefix = "_f") {
  std::map<std::string, std::vector<std::string>> out;
  for (const NodeRef& it : program->items()) {
    std::vector<std::string>& refs = out[it->srcFile];
    walkPreOrder(it.get(), [&](Node* n) {
      auto note = [&](const char* kind, const std::string& name) {
        if (name.starts_with(prefix)) refs.push_back(kind + name);
      };
      if (n->kind() == nkCall && !n->callIsBuiltin()) note("call:", n->callName());
      if (n->kind() == nkVar) note("var:", n->varName());
      if (n->kind() == nkHatch) note("hatch:", n->hatchNs());
      return true;
    });
  }
  return out;
}

class PrivateFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

TEST_F(PrivateFunctions, EachFileReachesItsOwnAndTheLastKeepsTheName) {
  NodeRef p = programOf({
      {"a.drk",
       "function _f(p) { return p * 2 }\n"
       "function fa() { g = _f; t = hatch coop _f(2); return _f(1) g.(3) recv(t) }\n"
       "function pa(_f) { return _f }\n"},
      {"b.drk",
       "function _f(p,  k, n) { for (k in p) n++; return n }\n"
       "function fb(x) { split(\"a b\", x); return _f(x) }\n"},
      {"main.drk", "BEGIN { h = _f; print fa(), fb(), pa(1), _f(3) }\n"},
  });
  const AnalysisResult r = analysed(p.get());
  // The parameter is a scalar in one and an array in the other: no conflict.
  EXPECT_EQ(messages(r), std::vector<std::string>{});
  const std::string own = filePrivateName("_f", "a.drk");
  EXPECT_EQ(definedNames(p.get()), (std::vector<std::string>{own, "fa", "pa", "_f", "fb"}));
  std::map<std::string, std::vector<std::string>> refs = referencesByFile(p.get());
  // A parameter of the function's name stays the parameter.
  EXPECT_EQ(refs["a.drk"],
            (std::vector<std::string>{"var:" + own, "hatch:" + own, "call:" + own, "var:_f"}));
  EXPECT_EQ(refs["b.drk"], std::vector<std::string>{"call:_f"});
  EXPECT_EQ(refs["main.drk"], (std::vector<std::string>{"var:_f", "call:_f"}));
  ASSERT_NE(r.functions.find(own), nullptr);
  ASSERT_NE(r.functions.find("_f"), nullptr);
  EXPECT_EQ(r.functions.find(own)->locals.find("p")->kind, vkScalar);
  EXPECT_EQ(r.functions.find("_f")->locals.find("p")->kind, vkArray);
  EXPECT_EQ(shownName(own), "_f");
}

TEST_F(PrivateFunctions, LeavesOtherProgramsAsTheyAre) {
  struct Case {
    const char* what;
    std::vector<SourceFile> files;
    std::vector<std::string> names;
  } cases[] = {
      {"one file defines, another calls",
       {{"a.drk", "function _f() { return 1 }\n"}, {"m.drk", "BEGIN { print _f() }\n"}},
       {"_f"}},
      {"one file defines twice",
       {{"a.drk", "function _f() { return 1 }\nfunction _f() { return 2 }\n"},
        {"m.drk", "BEGIN { print _f() }\n"}},
       {"_f", "_f"}},
      {"not private",
       {{"a.drk", "function f() { return 1 }\n"}, {"b.drk", "function f() { return 2 }\n"}},
       {"f", "f"}},
      {"exported",
       {{"a.drk", "export function _f() { return 1 }\n"},
        {"b.drk", "export function _f() { return 2 }\n"}},
       {"_f", "_f"}},
      {"the front end's own names",
       {{"a.drk", "function __f() { return 1 }\n"}, {"b.drk", "function __f() { return 2 }\n"}},
       {"__f", "__f"}},
  };
  for (const Case& c : cases) {
    NodeRef p = programOf(c.files);
    analysed(p.get());
    EXPECT_EQ(definedNames(p.get()), c.names) << c.what;
    for (auto& [file, refs] : referencesByFile(p.get(), ""))
      for (const std::string& r : refs) EXPECT_EQ(r.find("__of_"), std::string::npos) << c.what;
  }
}

TEST_F(PrivateFunctions, AConflictInOneOfThemNamesTheFunctionAsWritten) {
  NodeRef p = programOf({
      {"bad.drk", "function _f(p) { p[1] = 1; return p + 1 }\n"},
      {"a.drk", "function _f(p) { return p }\n"},
  });
  const AnalysisResult r = analysed(p.get());
  ASSERT_EQ(messages(r), std::vector<std::string>{
                             "'p' (local to function '_f') is used as both a scalar and an array"});
  EXPECT_EQ(r.errors[0].file, "bad.drk");
  EXPECT_EQ(definedNames(p.get()),
            (std::vector<std::string>{filePrivateName("_f", "bad.drk"), "_f"}));
}

// The driver joins program files into one text: the scope names the file of
// each line, and only then are the two definitions apart.
TEST_F(PrivateFunctions, TheDriverNamesTheFilesOfOneText) {
  const char* joined =
      "function _f() { return 1 }\nfunction g() { return _f() }\n"
      "function _f() { return 2 }\nBEGIN { print g(), _f() }\n";
  NodeRef alone = programOf({{"a.drk", joined}});
  analysed(alone.get());
  EXPECT_EQ(definedNames(alone.get()), (std::vector<std::string>{"_f", "g", "_f"}));

  NodeRef p = programOf({{"a.drk", joined}});
  {
    WrittenFilesScope files(
        [](const Node* n) -> std::string { return n->line <= 2 ? "a.drk" : "b.drk"; });
    analysed(p.get());
  }
  const std::string own = filePrivateName("_f", "a.drk");
  EXPECT_EQ(definedNames(p.get()), (std::vector<std::string>{own, "g", "_f"}));
  std::map<std::string, std::vector<std::string>> refs = referencesByFile(p.get());
  EXPECT_EQ(refs["a.drk"], (std::vector<std::string>{"call:" + own, "call:_f"}));
  // Gone with the scope: a later analysis names files by srcFile again.
  NodeRef later = programOf({{"a.drk", joined}});
  analysed(later.get());
  EXPECT_EQ(definedNames(later.get()), (std::vector<std::string>{"_f", "g", "_f"}));
}

TEST_F(PrivateFunctions, TheSuffixIsStrippedOnlyWhenWhole) {
  const std::string own = filePrivateName("_f", "dir/a.drk");
  EXPECT_EQ(own.size(), std::string("_f__of_").size() + 16);
  EXPECT_NE(own, filePrivateName("_f", "dir/b.drk"));
  struct Case {
    std::string name;
    bool stripped;
    const char* rest;
  } cases[] = {
      {own, true, "_f"},
      {"_f__of_0123456789abcdef", true, "_f"},
      {"_f__of_0123456789ABCDEF", false, "_f__of_0123456789ABCDEF"},
      {"_f__of_0123456789abcde", false, "_f__of_0123456789abcde"},
      {"__of_0123456789abcdef", false, "__of_0123456789abcdef"},
      {"_f", false, "_f"},
  };
  for (const Case& c : cases) {
    std::string_view name = c.name;
    EXPECT_EQ(stripFilePrivateSuffix(name), c.stripped) << c.name;
    EXPECT_EQ(name, c.rest) << c.name;
  }
}

}  // namespace
}  // namespace ombrix
