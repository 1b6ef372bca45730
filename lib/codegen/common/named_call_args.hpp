// The plain names that user calls pass as arguments, each with the function
// the call stands in: what the back ends' array-alias analyses start from
// (an array passed by name is reachable through the parameter too).
#pragma once

#include <string>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// visit(scope, call, callee, index, name): scope is the enclosing
// function's name, "" outside functions.
template <class Visit>
void forEachNamedCallArg(const Node* program, const AnalysisResult& an, Visit&& visit) {
  walkScoped(program, [&](const Node* n, const std::string& scope) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return;
    const FuncInfo* callee = an.functions.find(n->callName());
    if (!callee) return;
    const NodeList& args = n->callArgs();
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      if (a && a->kind() == nkVar) visit(scope, n, *callee, i, a->varName());
    }
  });
}

}  // namespace ombrix
