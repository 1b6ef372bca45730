// Function locals and statics, lowered during let renaming: `local` names
// become extra parameters (the AWK idiom for locals), and each `static`
// becomes a hidden global that a guard at the top of the function sets once.
#include <string>
#include <utility>

#include "frontend/analysis/scope_check.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Generated statements carry the declaration's position and no file name.
NodeRef unfiled(NodeRef n) {
  n->srcFile.clear();
  return n;
}

NodeRef assignStmt(const std::string& name, NodeRef value, int64_t line, int64_t col) {
  NodeRef assign = unfiled(newAssign(aoAssign, unfiled(newVar(name, line, col)), std::move(value)));
  return unfiled(newExprStmt(std::move(assign)));
}

// if (!guard) { hidden = init; guard = 1 }
NodeRef guardStatement(const StaticInfo& s) {
  const int64_t line = s.line;
  const int64_t col = s.col;
  NodeList then;
  // A static without initializer keeps the uninitialised value.
  if (s.init) then.push_back(assignStmt(s.hiddenName, s.init, line, col));
  then.push_back(assignStmt(s.guardName, unfiled(newNumber(1.0, "1", line, col)), line, col));
  NodeRef cond = unfiled(newUnary(uoNot, unfiled(newVar(s.guardName, line, col)), line, col));
  NodeRef body = unfiled(newBlock(std::move(then), line, col));
  return unfiled(newIf(std::move(cond), std::move(body), nullptr, line, col));
}

}  // namespace

FuncGather gatherFunctionDecls(Node* fn, ScopePrep& prep) {
  FuncGather gather;
  gather.params = fn->fnParams();
  gather.prep = &prep;
  collectStatics(fn->fnBody().get(), gather);
  fn->fnParams() = gather.params;
  return gather;
}

void collectStatics(Node* node, FuncGather& gather) {
  if (!node) return;
  // Pre-order in field order: statics and locals keep their declaration order.
  std::vector<Node*> stack{node};
  std::vector<Node*> kids;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    switch (n->kind()) {
      case nkLambda:
        continue;  // a lambda's declarations are its own
      case nkStatic: {
        const std::string& name = n->declOriginalName();
        if (gather.staticNames.count(name)) continue;
        // The value's name is asked for before the guard's.
        std::string hidden = freshHiddenName(*gather.prep, "static_" + name);
        std::string guard = freshHiddenName(*gather.prep, "static_guard_" + name);
        gather.staticNames.emplace(name, hidden);
        gather.statics.push_back(
            StaticInfo{name, std::move(hidden), std::move(guard), n->declInit(), n->line, n->col});
        continue;
      }
      case nkLocal: {
        const std::string& name = n->declOriginalName();
        if (gather.localNames.contains(name)) continue;
        bool known = false;
        for (const std::string& p : gather.params) known = known || p == name;
        if (known) continue;
        gather.params.push_back(name);
        gather.localNames.insert(name);
        continue;
      }
      default:
        break;
    }
    kids.clear();
    forEachChild(n, [&kids](Node* c) {
      if (c) kids.push_back(c);
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

void hoistStatics(Node* fn, FuncGather& gather, ScopePrep& prep) {
  if (gather.statics.empty()) return;
  // Initializers see the parameters and the statics, no let binding.
  ScopeCtx ctx;
  ctx.funcName = fn->fnName();
  ctx.params = fn->fnParams();
  NodeList stmts;
  stmts.reserve(gather.statics.size());
  for (const StaticInfo& s : gather.statics) {
    if (s.init) renameExpr(s.init.get(), ctx, true, prep, gather.staticNames);
    stmts.push_back(guardStatement(s));
  }
  Node* body = fn->fnBody().get();
  if (body && body->kind() == nkBlock) {
    for (const NodeRef& s : body->blkStmts()) stmts.push_back(s);
    body->blkStmts() = std::move(stmts);
    return;
  }
  // A body that is no block (never from the parser) is wrapped in one.
  if (body) stmts.push_back(fn->fnBody());
  fn->fnBody() = unfiled(newBlock(std::move(stmts), fn->line, fn->col));
}

}  // namespace ombrix

namespace ombrix {

void hoistLambdaStatics(Node* lam, FuncGather& gather, ScopePrep& prep, const ScopeCtx& ctx) {
  if (gather.statics.empty()) return;
  NodeList stmts;
  stmts.reserve(gather.statics.size());
  for (const StaticInfo& s : gather.statics) {
    if (s.init) renameExpr(s.init.get(), ctx, true, prep, gather.staticNames);
    stmts.push_back(guardStatement(s));
  }
  Node* body = lam->lamBody().get();
  if (body && body->kind() == nkBlock) {
    for (const NodeRef& s : body->blkStmts()) stmts.push_back(s);
    body->blkStmts() = std::move(stmts);
    return;
  }
  if (body) stmts.push_back(lam->lamBody());
  lam->lamBody() = unfiled(newBlock(std::move(stmts), lam->line, lam->col));
}

}  // namespace ombrix
