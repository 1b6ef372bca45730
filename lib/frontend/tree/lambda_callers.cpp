#include "frontend/tree/lambda_callers.hpp"

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

struct Declared {
  std::set<std::string> functions;
  std::set<std::string> structs;
};

bool mayCallValue(const Declared& d, const Node* n) {
  static const std::set<std::string> kCallers = {"map",      "filter",  "reduce", "find",
                                                 "and_then", "map_err", "dk_try"};
  switch (n->kind()) {
    case nkInvoke:
    case nkHatch:
      return true;
    case nkCall:
      if (n->callIsBuiltin()) return kCallers.contains(n->callName());
      return !n->callFromMethodSugar() && !d.functions.contains(n->callName()) &&
             !d.structs.contains(n->callName());
    default:
      return false;
  }
}

// A nested lambda's body is a frame of its own.
bool frameCallsValues(const Declared& d, const Node* body) {
  bool found = false;
  walkPreOrder(body, [&](const Node* n) {
    if (found || n->kind() == nkLambda) return false;
    found = mayCallValue(d, n);
    return !found;
  });
  return found;
}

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
  Declared d;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkFunctionDef) d.functions.insert(n->fnName());
    if (n->kind() == nkStructDef) d.structs.insert(n->structName());
    return true;
  });
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkFunctionDef && n->fnBody() && frameCallsValues(d, n->fnBody().get())) {
      out.insert(n->fnParams().begin(), n->fnParams().end());
      addLets(n->fnBody().get(), out);
    } else if (n->kind() == nkLambda && frameCallsValues(d, n->lamBody().get())) {
      out.insert(n->lamParams().begin(), n->lamParams().end());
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
    if (n->kind() == nkVar && bound.contains(n->varName())) hit = &n->varName();
    return !hit;
  });
  return hit;
}

}  // namespace ombrix
