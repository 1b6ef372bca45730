// Lost hatch handles: discarded statements first, then per function the
// locals bound to a thread hatch and never read.
#include "frontend/checks/hatch_handles.hpp"

#include <set>
#include <string>

#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

const char* kDiscarded =
    ": the hatchling handle is discarded - it is never recv'd nor Closed, so the worker would "
    "block forever delivering its result. Bind the handle and recv(h) it, or Close(h) to "
    "discard the result";

bool isThreadHatch(const Node* n) {
  return n && n->kind() == nkHatch && n->hatchCarrier() == "thread";
}

std::string hatchLabel(const Node* h) { return "hatch thread " + h->hatchNs(); }

void checkHatchBindings(Node* fn, std::vector<Diagnostic>& errors) {
  if (!fn->fnBody()) return;
  std::set<std::string> tracked;
  const StrList& params = fn->fnParams();
  for (size_t i = 0; i < params.size(); ++i) {
    const bool plain = i >= fn->fnParamModes().size() || fn->fnParamModes()[i] == pmDefault;
    auto it = fn->fnLocalIntents().find(params[i]);
    if (plain && (it == fn->fnLocalIntents().end() || it->second == pmDefault))
      tracked.insert(params[i]);
  }
  if (tracked.empty()) return;
  std::vector<std::pair<std::string, const Node*>> binds;
  std::set<std::string> reads;
  // An explicit stack walks the body in source order (children pushed last
  // first), so the findings come out in the order the bindings were written.
  std::vector<Node*> stack{fn->fnBody().get()};
  std::vector<Node*> kids;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign && n->asgnTarget() &&
        n->asgnTarget()->kind() == nkVar && !n->asgnTarget()->varIsBuiltinScalar() &&
        tracked.count(n->asgnTarget()->varName())) {
      if (isThreadHatch(n->asgnValue().get()))
        binds.emplace_back(n->asgnTarget()->varName(), n->asgnValue().get());
      if (n->asgnValue()) stack.push_back(n->asgnValue().get());
      continue;
    }
    if (n->kind() == nkVar && !n->varIsBuiltinScalar() && tracked.count(n->varName()))
      reads.insert(n->varName());
    kids.clear();
    forEachChild(n, [&kids](Node* c) {
      if (c) kids.push_back(c);
    });
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  for (const auto& [name, h] : binds)
    if (!reads.count(name))
      errors.push_back(Diagnostic{hatchLabel(h) + kDiscarded + " (local '" + shownName(name) +
                                      "' is never read before the end of its scope)",
                                  h->line, h->col, h->srcFile});
}

}  // namespace

std::vector<Diagnostic> checkHatchHandles(Node* root) {
  std::vector<Diagnostic> errors;
  if (!root) return errors;
  walkPreOrder(root, [&errors](Node* n) {
    if (n->kind() == nkExprStmt && isThreadHatch(n->esExpr().get()))
      errors.push_back(Diagnostic{hatchLabel(n->esExpr().get()) + kDiscarded, n->esExpr()->line,
                                  n->esExpr()->col, n->esExpr()->srcFile});
    return true;
  });
  walkPreOrder(root, [&errors](Node* n) {
    if (n->kind() == nkFunctionDef) checkHatchBindings(n, errors);
    return true;
  });
  return errors;
}

}  // namespace ombrix
