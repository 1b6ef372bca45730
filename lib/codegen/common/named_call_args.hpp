// The plain names that user calls pass as arguments, each with the function
// the call stands in: what the back ends' array-alias analyses start from
// (an array passed by name is reachable through the parameter too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// visit(scope, call, callee, param, name): scope is the enclosing
// function's name, "" outside functions; param is the index of the
// parameter the argument binds to (a named argument binds by name), or
// past the parameters when it binds to none.
template <class Visit>
void forEachNamedCallArg(const Node* program, const AnalysisResult& an, Visit&& visit) {
  walkScoped(program, [&](const Node* n, const std::string& scope) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return;
    const FuncInfo* callee = an.functions.find(n->callName());
    if (!callee) return;
    const NodeList& args = n->callArgs();
    std::vector<std::int64_t> paramOf =
        paramOfEachArg(n->callArgNames(), args.size(), callee->params);
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      size_t p = paramOf[i] >= 0 ? size_t(paramOf[i]) : callee->params.size();
      if (a && a->kind() == nkVar) visit(scope, n, *callee, p, a->varName());
    }
  });
}

}  // namespace ombrix
