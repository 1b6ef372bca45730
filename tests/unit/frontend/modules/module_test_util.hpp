// Helpers of the include, use and resolution tests: a temporary directory
// tree of source files, environment settings restored after each test,
// parsing a main file that lives in that tree, and reading back what the
// nested parses left in the program and in the including parser.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/parse/parse_entry.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "unit/frontend/expr_test_util.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix::modtest {

// A fresh directory (mkdtemp), removed with everything below it.
class TempTree {
 public:
  TempTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ombrix-mod-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  // The path of a file a search should find; "" (found nothing) stays "".
  std::string found(const std::string& rel) const { return rel.empty() ? rel : path(rel); }
  // Writes the file, making its directories.
  std::string write(const std::string& rel, const std::string& text) const {
    const std::string full = path(rel);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full;
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }

 private:
  std::string root_;
};

// Sets (or unsets, with nullopt) an environment variable for one scope.
class EnvSetting {
 public:
  EnvSetting(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvSetting() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Parses `rel` of the tree as the program, its directory as the base.
inline ParseResult parseTreeFile(const TempTree& tree, const std::string& rel,
                                 Dialect d = dlDorrik) {
  const std::string full = tree.path(rel);
  std::ifstream in(full, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string dir = std::filesystem::path(full).parent_path().string();
  return parseSource(text, d, dir, false, full, false);
}

// Writes `text` as main.drk of the tree and parses it.
inline ParseResult parseMainFile(const TempTree& tree, const std::string& text,
                                 Dialect d = dlDorrik) {
  tree.write("main.drk", text);
  return parseTreeFile(tree, "main.drk", d);
}

// The program's function `name`; nullptr when none.
inline const Node* findFunction(const NodeRef& program, const std::string& name) {
  return nstest::findFunction(program->items(), name);
}

inline int countFunctions(const NodeRef& program, const std::string& name) {
  int count = 0;
  for (const NodeRef& n : program->items())
    if (n->kind() == nkFunctionDef && n->fnName() == name) ++count;
  return count;
}

inline int countStructs(const NodeRef& program, const std::string& name) {
  int count = 0;
  for (const NodeRef& n : program->items())
    if (n->kind() == nkStructDef && n->structName() == name) ++count;
  return count;
}

// The calls below root, sorted: "f" as written, "ns.f" when namespaced.
inline std::vector<std::string> callsBelow(const Node* root) {
  std::vector<std::string> calls;
  walkPreOrder(root, [&](const Node* n) {
    if (n->kind() == nkCall)
      calls.push_back(n->nsPath().empty() ? n->callName() : n->nsPath()[0] + "." + n->nsFunc());
    return true;
  });
  std::sort(calls.begin(), calls.end());
  return calls;
}

// A parser over `src` with a shared context of its own, or the one given.
inline Parser parserOver(const std::string& src, Dialect d = dlDorrik,
                         std::shared_ptr<ParseShared> shared = nullptr) {
  Parser p = exprtest::makeParser(src, d);
  p.shared = shared ? std::move(shared) : std::make_shared<ParseShared>();
  return p;
}

// A dorrik parser of `srcFile`, with no text of its own, that includes or uses
// files through `shared`, as a second file of one program would.
inline Parser fileParser(const std::shared_ptr<ParseShared>& shared, const std::string& srcFile,
                         const std::string& baseDir = "") {
  Parser p = parserOver("", dlDorrik, shared);
  p.baseDir = baseDir;
  p.srcFile = srcFile;
  return p;
}

// The declarations of the shared fixture file: struct Point, enum Color and
// trait Shape.
inline const char* const kDeclsFile =
    "struct Point { x: int, y: int }\nenum Color { Red, Green }\n"
    "trait Shape { function area(s) { return 0 } }\n";

inline void expectFixtureDeclsKnown(const Parser& p) {
  EXPECT_EQ(p.structFields.count("Point"), 1u) << p.srcFile;
  EXPECT_EQ(p.enumMembers.count("Color"), 1u) << p.srcFile;
  EXPECT_EQ(p.traitNames.count("Shape"), 1u) << p.srcFile;
}

// One lookahead case: whether the predicate sees the item's start in `src`.
struct LookaheadCase {
  const char* src;
  Dialect dialect;
  bool want;
};

inline void expectLookahead(bool (*startsItem)(const Parser&),
                            std::initializer_list<LookaheadCase> cases) {
  for (const LookaheadCase& c : cases)
    EXPECT_EQ(startsItem(parserOver(c.src, c.dialect)), c.want) << c.src;
}

}  // namespace ombrix::modtest
