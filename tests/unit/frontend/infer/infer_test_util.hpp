// Shared by the inference tests: a parsed, prepared and analysed program,
// and small finders over its tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace infertest {

struct Analysed {
  // Holds the prepared tree, whose nodes carry the marks tests read; raw node pointers from
  // firstOf stay valid only while it lives.
  NodeRef program;
  AnalysisResult res;
};

inline Analysed analysed(const std::string& src, Dialect d = dlCommon2024) {
  initAnalyzer();
  NodeRef p = parseSourceRaising(src, d, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), d, "", "", prepared);
  // A fatal assertion cannot be used in a function that returns a value, so a failed preparation
  // is reported and the function goes on.
  EXPECT_TRUE(prepared.ok) << src;
  Analysed a;
  // Analysis runs on the tree that preparation hands back, not on p.
  a.program = prepared.program;
  analyze(a.program.get(), d, a.res);
  return a;
}

// The first node of a kind in pre-order.
inline Node* firstOf(Node* root, NodeKind k) {
  Node* found = nullptr;
  walkPreOrder(root, [&](Node* n) {
    // The check on found keeps a later match from replacing the first.
    if (!found && n->kind() == k) found = n;
    return !found;
  });
  return found;
}

inline ReprKind scalarRepr(const Analysed& a, const std::string& fn, const std::string& name) {
  return scalarReprOf(a.res, VarRef{fn, name});
}
inline ReprKind elemRepr(const Analysed& a, const std::string& fn, const std::string& name) {
  return arrayElemReprOf(a.res, VarRef{fn, name});
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Remembers whether the variable existed, so the destructor can remove it again instead of
    // leaving it set.
    had_ = old != nullptr;
    // Copied because setenv may invalidate the pointer getenv returned.
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Not copied, so the name must outlive the object; a string literal does.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace infertest
}  // namespace ombrix
