// Parameters that take ARGV or ENVIRON, bound as arrays for the back ends.
#include "frontend/analysis/special_array_params.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

struct CallSite {
  const std::string* caller;  // empty for a rule
  const Node* call;
};

bool isSpecialArrayArg(const Node* a) {
  return a && a->kind() == nkVar && (a->varName() == "ARGV" || a->varName() == "ENVIRON");
}

}  // namespace

void bindSpecialArrayParams(AnalysisResult& analysis, const Node* program) {
  if (!program) return;
  static const std::string kRule;
  // The user calls by callee, and the names used as values (a function
  // passed by name may be called with anything).
  std::map<std::string, std::vector<CallSite>> sites;
  std::set<std::string> named;
  bool special = false;
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    const std::string* caller = item->kind() == nkFunctionDef ? &item->fnName() : &kRule;
    walkPreOrder(item.get(), [&](const Node* n) {
      if (n->kind() == nkCall && !n->callIsBuiltin()) {
        sites[n->callName()].push_back({caller, n});
        for (const NodeRef& a : n->callArgs()) special = special || isSpecialArrayArg(a.get());
      }
      if (n->kind() == nkVar) named.insert(n->varName());
      return true;
    });
  }
  if (!special) return;
  // Named only as arguments, they are arrays all the same.
  for (const char* name : {"ARGV", "ENVIRON"})
    if (VarInfo* g = analysis.globals.find(name); g && g->kind == vkUnknown) g->kind = vkArray;
  // The variable an argument names: a caller's local, else the global.
  auto argVar = [&](const CallSite& s, const Node* a) -> VarInfo* {
    if (!a || a->kind() != nkVar) return nullptr;
    if (!s.caller->empty())
      if (FuncInfo* fi = analysis.functions.find(*s.caller))
        if (VarInfo* v = fi->locals.find(a->varName())) return v;
    return analysis.globals.find(a->varName());
  };
  // Each round may make a parameter an array that a later call passes on.
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& [callee, calls] : sites) {
      FuncInfo* fi = analysis.functions.find(callee);
      if (!fi || fi->isExtern || named.contains(callee)) continue;
      bool positional = true;
      for (const CallSite& c : calls) positional = positional && c.call->callArgNames().empty();
      if (!positional) continue;
      for (size_t i = 0; i < fi->params.size(); ++i) {
        VarInfo* p = fi->locals.find(fi->params[i]);
        if (!p || p->kind != vkUnknown) continue;
        if (i < fi->paramModes.size() && fi->paramModes[i] != pmDefault) continue;
        // Some call passes an array there, and every call an array or a
        // variable of no kind (or nothing).
        bool some = false, every = true;
        for (const CallSite& c : calls) {
          const NodeList& args = c.call->callArgs();
          if (i >= args.size()) continue;
          VarInfo* v = argVar(c, args[i].get());
          some = some || (v && v->kind == vkArray);
          every = every && v && (v->kind == vkArray || v->kind == vkUnknown);
        }
        if (!some || !every) continue;
        p->kind = vkArray;
        for (const CallSite& c : calls)
          if (i < c.call->callArgs().size())
            if (VarInfo* v = argVar(c, c.call->callArgs()[i].get()); v && v->kind == vkUnknown)
              v->kind = vkArray;
        changed = true;
      }
    }
  }
}

}  // namespace ombrix
