/*
 * Collects the names bound or read by code that may run a function value, so that a lambda's
 * default can be tested against them. lambdaCallerBoundNames asks frameCallsValues about each
 * function and lambda body, and that asks mayCallValue node by node until one says yes. The
 * resulting set can then serve as the `bound` of defaultReadOf.
 */
#include "frontend/tree/lambda_callers.hpp"

namespace ombrix {

bool mayCallValue(const Node* n, FunctionRef<bool(const std::string&)> declared) {
  static const std::set<std::string> kCallers = {"map",      "filter",  "reduce", "find",
                                                 "and_then", "map_err", "dk_try"};
  switch (n->kind()) {
    case nkInvoke:
    case nkHatch:
      return true;
    case nkCall:
      // A built-in counts only if kCallers lists it, so a new one that runs its function argument
      // has to be added there.
      if (n->callIsBuiltin()) return kCallers.contains(n->callName());
      return !n->callFromMethodSugar() && !declared(n->callName());
    default:
      return false;
  }
}

bool frameCallsValues(const Node* body, FunctionRef<bool(const std::string&)> declared) {
  bool found = false;
  walkPreOrder(body, [&](const Node* n) {
    if (found || n->kind() == nkLambda) return false;
    found = mayCallValue(n, declared);
    return !found;
  });
  return found;
}

namespace {

void addLets(const Node* body, std::set<std::string>& out) {
  walkPreOrder(body, [&](const Node* n) {
    if (n->kind() == nkLambda) return false;
    if (n->kind() == nkLet) out.insert(n->declName());
    return true;
  });
}

}  // namespace

std::set<std::string> lambdaCallerBoundNames(const Node* program) {
  std::set<std::string> out;
  if (!anyNode(program, [](const Node* n) { return n->kind() == nkLambda; })) return out;
  std::set<std::string> names;  // functions and structs
  // This needs a full pass of its own: a call may stand above the definition it names, and with a
  // half-filled set it would pass for a call through a variable.
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkFunctionDef) names.insert(n->fnName());
    if (n->kind() == nkStructDef) names.insert(n->structName());
    return true;
  });
  auto declared = [&names](const std::string& name) { return names.contains(name); };
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkFunctionDef && n->fnBody() &&
        frameCallsValues(n->fnBody().get(), declared)) {
      out.insert(n->fnParams().begin(), n->fnParams().end());
      addLets(n->fnBody().get(), out);
    } else if (n->kind() == nkLambda && frameCallsValues(n->lamBody().get(), declared)) {
      out.insert(n->lamParams().begin(), n->lamParams().end());
      // Unlike addLets, this walk also enters nested lambdas, so names read or let in them are
      // included.
      walkPreOrder(n->lamBody().get(), [&](const Node* m) {
        if (m->kind() == nkVar) out.insert(m->varName());
        if (m->kind() == nkLet) out.insert(m->declName());
        return true;
      });
    }
    return true;
  });
  return out;
}

const std::string* defaultReadOf(const Node* dflt, const std::set<std::string>& bound) {
  const std::string* hit = nullptr;
  walkPreOrder(dflt, [&](const Node* n) {
    if (hit) return false;
    // The result points into the node's own string, so it is valid only while that node keeps its
    // name.
    if (n->kind() == nkVar && bound.contains(n->varName())) hit = &n->varName();
    return !hit;
  });
  return hit;
}

}  // namespace ombrix
