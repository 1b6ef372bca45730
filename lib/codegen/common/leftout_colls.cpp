/*
 * Decides whether a call that leaves out a Dict, List or Set parameter must start it as an empty
 * Dict. bindsEmptyDict first tests the declared type and mode, then reads a flag from a vector
 * computed by one walk of the callee's body. That vector is kept in uses_ under the function
 * node's address, so an entry holds good only while that node lives and its body stays as it was
 * walked.
 */
#include "codegen/common/leftout_colls.hpp"

#include <string>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

bool isByValueCollParam(const Node* fn, size_t i) {
  const TypeList& ts = fn->fnParamTypes();
  const TypeExpr* t = i < ts.size() ? ts[i].get() : nullptr;
  if (!t || !(t->name == "Dict" || t->name == "List" || t->name == "Set")) return false;
  const std::vector<ParamMode>& ms = fn->fnParamModes();
  // The mode list may be shorter than the parameter list; a parameter without an entry counts as
  // taken by value.
  return i >= ms.size() || !bindsCallerVar(ms[i]);
}

std::vector<bool> paramsUsedAsCollections(const Node* fn, const AnalysisResult& an) {
  const StrList& ps = fn->fnParams();
  std::vector<bool> used(ps.size(), false);
  auto mark = [&](const std::string& name) {
    for (size_t i = 0; i < ps.size(); ++i)
      if (ps[i] == name) used[i] = true;
  };
  auto markVar = [&](const Node* a) {
    if (a && a->kind() == nkVar) mark(a->varName());
  };
  if (!fn->fnBody()) return used;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    switch (n->kind()) {
      case nkIndex:
        mark(n->idxArr());
        break;
      case nkIn:
        mark(n->inArr());
        break;
      case nkForIn:
        mark(n->fiArr());
        break;
      case nkDelete:
        // Deleting the whole of it reads as deleting an unset name.
        if (!n->delIndices().empty()) mark(n->delArr());
        break;
      case nkCall: {
        const NodeList& args = n->callArgs();
        if (n->callIsBuiltin()) {
          // The array that split and patsplit fill is their second argument, hence index 1.
          if ((n->callName() == "split" || n->callName() == "patsplit") && args.size() > 1)
            markVar(args[1].get());
          break;
        }
        const FuncInfo* callee = an.functions.find(n->callName());
        if (!callee) break;
        std::vector<std::int64_t> paramOf =
            paramOfEachArg(n->callArgNames(), args.size(), callee->params);
        for (size_t k = 0; k < args.size(); ++k) {
          // A negative entry is an argument that binds to no parameter.
          if (paramOf[k] < 0) continue;
          const VarInfo* v = callee->locals.find(callee->params[size_t(paramOf[k])]);
          if (v && v->kind == vkArray) markVar(args[k].get());
        }
        break;
      }
      default:
        break;
    }
    return true;
  });
  return used;
}

bool LeftOutColls::bindsEmptyDict(const Node* fn, size_t i, const AnalysisResult& an) {
  if (!isByValueCollParam(fn, i)) return false;
  auto it = uses_.find(fn);
  if (it == uses_.end()) it = uses_.emplace(fn, paramsUsedAsCollections(fn, an)).first;
  return i < it->second.size() && it->second[i];
}

}  // namespace ombrix
