// The plain names that user calls pass as arguments, each with the function
// the call stands in: what the back ends' array-alias analyses start from
// (an array passed by name is reachable through the parameter too).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// visit(scope, call, callee, index, name): scope is the enclosing
// function's name, "" outside functions. A work stack, so deep trees cost
// no recursion.
template <class Visit>
void forEachNamedCallArg(const Node* program, const AnalysisResult& an, Visit&& visit) {
  std::vector<std::pair<const Node*, std::string>> work{{program, ""}};
  while (!work.empty()) {
    auto [n, scope] = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkFunctionDef) {
      work.emplace_back(n->fnBody().get(), n->fnName());
      continue;
    }
    const FuncInfo* callee =
        n->kind() == nkCall && !n->callIsBuiltin() ? an.functions.find(n->callName()) : nullptr;
    if (callee) {
      const NodeList& args = n->callArgs();
      for (size_t i = 0; i < args.size(); ++i) {
        const Node* a = args[i].get();
        if (a && a->kind() == nkVar) visit(scope, n, *callee, i, a->varName());
      }
    }
    // A copy clang 14 can capture (a structured binding it cannot).
    const std::string& within = scope;
    forEachChild(n, [&](const Node* c) { work.emplace_back(c, within); });
  }
}

}  // namespace ombrix
