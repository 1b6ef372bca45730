// Let renaming: before any variable is recorded, every let binding gets a
// program-wide unique hidden global name and the references in its scope
// follow it, so later passes tell bindings apart by name alone. Also reports
// uses of a let after its scope, reassigned finals and misplaced locals.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "frontend/analysis/scope_check.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

void addPrepError(ScopePrep& prep, std::string msg, int64_t line, int64_t col) {
  prep.errors.push_back(Diagnostic{std::move(msg), line, col});
}

// Parameters are not plain variables: a let never makes them dead.
bool isFunctionParam(const ScopeCtx& sc, std::string_view name) {
  return !sc.funcName.empty() && isParamOf(sc, name);
}

// The hidden name bound to `name` in the nearest visible scope, or nullptr:
// lookupLexicalName without building a string on every reference.
const std::string* findBinding(const ScopeCtx& sc, std::string_view name) {
  for (const LexScope* s = sc.lexical.get(); s; s = s->parent.get())
    if (const std::string* hidden = s->bindings.find(name)) return hidden;
  return nullptr;
}

// No let rebinds the name here (lambda parameters bind to themselves).
bool isUnbound(const ScopeCtx& sc, std::string_view name) {
  const std::string* b = findBinding(sc, name);
  return !b || *b == name;
}

bool isPlainName(const ScopeCtx& sc, std::string_view name) {
  return isUnbound(sc, name) && !isFunctionParam(sc, name);
}

// A new scope below sc's, with fresh used and dead sets: names used or dead
// in an enclosing block are not seen inside.
ScopeCtx openScope(const ScopeCtx& sc, ScopePrep& prep) {
  ++prep.nextScope;
  ScopeCtx inner;
  inner.funcName = sc.funcName;
  inner.params = sc.params;
  inner.lexical = newLexScope(prep.nextScope, sc.lexical);
  inner.activeVars = newSharedNameSet();
  inner.deadLets = newSharedNameSet();
  return inner;
}

// The special variables always exist: once a let of the name ends, the name
// is the special again, never a dead let.
bool isSpecialVarName(std::string_view name) {
  return isBuiltinScalarName(name) || name == "ARGV" || name == "ENVIRON";
}

// When a scope ends, its let names (and the names that died inside it)
// become dead at the enclosing level unless something there still owns them.
void killScopeNames(const ScopeCtx& sc, const ScopeCtx& inner) {
  if (!sc.deadLets) return;
  auto consider = [&](const std::string& name) {
    if (isSpecialVarName(name) || !isUnbound(sc, name)) return;
    if (sc.activeVars && sc.activeVars->names.contains(name)) return;
    if (isFunctionParam(sc, name)) return;
    sc.deadLets->names.insert(name);
  };
  for (const auto& binding : inner.lexical->bindings) consider(binding.first);
  if (inner.deadLets)
    for (const std::string& name : inner.deadLets->names) consider(name);
}

// fiVar and fiArr of a for-in statement: the let binding, else the static.
std::string lookupLoopName(const std::string& name, const ScopeCtx& sc, const StaticsMap& statics) {
  std::string bound = lookupLexicalName(sc, name);
  auto it = statics.find(bound);
  return it == statics.end() ? bound : it->second;
}

void renameLet(Node* let, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
               const StaticsMap& statics) {
  // The initializer sees the names visible before the binding.
  renameExpr(let->declInit().get(), sc, inFunction, prep, statics);
  const std::string name = let->declOriginalName();
  if (sc.deadLets) sc.deadLets->names.erase(name);
  // A let scoped by an earlier run keeps its hidden name, so a second
  // analysis of the same tree leaves it as the first one made it.
  if (let->declScopeId() == 0) {
    let->declName() = freshHiddenName(prep, "let_" + name);
    let->declScopeId() = sc.lexical ? sc.lexical->id : 0;
  }
  if (sc.lexical) {
    sc.lexical->bindings.put(name, let->declName());
    sc.lexical->declarations.emplace_back(let);
  }
  if (let->declFinal()) prep.finalNames.insert(let->declName());
}

NodeRef renameForC(Node* loop, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                   const StaticsMap& statics) {
  const bool scoped = loop->fcHasLet() || (loop->fcInit() && loop->fcInit()->kind() == nkLet);
  if (!scoped) {
    renameExpr(loop->fcInit().get(), sc, inFunction, prep, statics);
    renameExpr(loop->fcCond().get(), sc, inFunction, prep, statics);
    renameExpr(loop->fcPost().get(), sc, inFunction, prep, statics);
    loop->fcBody() = renameStmt(loop->fcBody().get(), sc, inFunction, prep, statics);
    return NodeRef(loop);
  }
  ScopeCtx inner = openScope(sc, prep);
  loop->fcInit() = renameStmt(loop->fcInit().get(), inner, inFunction, prep, statics);
  renameExpr(loop->fcCond().get(), inner, inFunction, prep, statics);
  renameExpr(loop->fcPost().get(), inner, inFunction, prep, statics);
  loop->fcBody() = renameStmt(loop->fcBody().get(), inner, inFunction, prep, statics);
  loop->fcHasLet() = true;
  loop->fcLetDecls() = inner.lexical->declarations;
  killScopeNames(sc, inner);
  return NodeRef(loop);
}

// An if-else chain is walked as a loop: else-if chains may be long.
void renameIfChain(Node* node, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                   const StaticsMap& statics) {
  Node* cur = node;
  for (;;) {
    renameExpr(cur->ifCond().get(), sc, inFunction, prep, statics);
    cur->ifThen() = renameStmt(cur->ifThen().get(), sc, inFunction, prep, statics);
    Node* els = cur->ifElse().get();
    if (!els) return;
    if (els->kind() == nkIf) {
      cur = els;
      continue;
    }
    cur->ifElse() = renameStmt(els, sc, inFunction, prep, statics);
    return;
  }
}

// A lambda's parameters are bound to themselves, shadowing outer lets.
// renameName applied to a field, which changes only when the name does.
void renameInPlace(std::string& name, const ScopeCtx& sc, const StaticsMap& statics) {
  const std::string* bound = findBinding(sc, name);
  if (bound && *bound != name) {
    name = *bound;
    return;
  }
  if (statics.empty()) return;
  auto it = statics.find(name);
  if (it != statics.end()) name = it->second;
}

void renameLambda(Node* lam, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                  const StaticsMap& statics) {
  const NodeList defaults = lam->lamDefaults();
  for (const NodeRef& d : defaults)
    if (d) renameExpr(d.get(), sc, inFunction, prep, statics);
  ++prep.nextScope;
  // The lambda's own locals become extra parameters and its statics hidden
  // globals set once by a guard, as in a function.
  FuncGather gather;
  gather.params = lam->lamParams();
  gather.prep = &prep;
  collectStatics(lam->lamBody().get(), gather);
  lam->lamParams() = gather.params;
  StaticsMap inner = statics;
  for (const auto& [name, hidden] : gather.staticNames) inner[name] = hidden;
  ScopeCtx lctx;
  lctx.funcName = sc.funcName;
  lctx.params = lam->lamParams();
  lctx.lexical = newLexScope(prep.nextScope, sc.lexical);
  for (const std::string& p : lam->lamParams()) lctx.lexical->bindings.put(p, p);
  lam->lamBody() = renameStmt(lam->lamBody().get(), lctx, true, prep, inner);
  hoistLambdaStatics(lam, gather, prep, lctx);
}

std::string finalKey(std::string_view name, const ScopeCtx& sc, const StaticsMap& statics);

void renameAssignTarget(Node* assign, const ScopeCtx& sc, ScopePrep& prep,
                        const StaticsMap& statics) {
  Node* target = assign->asgnTarget().get();
  if (!target || target->kind() != nkVar) return;
  const std::string& name = target->varName();
  if (assign->asgnFinalDecl()) {
    prep.finalNames.insert(finalKey(name, sc, statics));
  } else if (prep.finalNames.contains(finalKey(name, sc, statics))) {
    addPrepError(prep, "cannot reassign 'final' binding '" + name + "'", assign->line, assign->col);
  }
  // A plain assignment makes a dead let name an ordinary global again.
  if (isPlainName(sc, name)) {
    if (sc.deadLets) sc.deadLets->names.erase(name);
    if (sc.activeVars) sc.activeVars->names.insert(name);
  }
}

}  // namespace

bool isParamOf(const ScopeCtx& sc, std::string_view name) {
  for (const std::string& p : sc.params)
    if (p == name) return true;
  return false;
}

std::string freshHiddenName(ScopePrep& prep, std::string_view base) {
  for (;;) {
    ++prep.nextHidden;
    std::string candidate = "__ombrix_";
    candidate.append(base);
    candidate += '_';
    candidate += std::to_string(prep.nextHidden);
    if (prep.usedNames.insert(candidate)) return candidate;
  }
}

void collectUsedNames(Node* node, ScopePrep& prep) {
  if (!node) return;
  NameSet& used = prep.usedNames;
  walkPreOrder(node, [&used](Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        used.insert(n->fnName());
        for (const std::string& p : n->fnParams()) used.insert(p);
        break;
      case nkLet:
      case nkLocal:
      case nkStatic:
        used.insert(n->declOriginalName());
        used.insert(n->declName());
        break;
      case nkExternDef:
        used.insert(n->extAwkName());
        break;
      case nkDelete:
        used.insert(n->delArr());
        break;
      case nkVar:
        used.insert(n->varName());
        break;
      case nkIndex:
        used.insert(n->idxArr());
        break;
      case nkForIn:
        used.insert(n->fiVar());
        used.insert(n->fiArr());
        break;
      case nkIn:
        used.insert(n->inArr());
        break;
      default:
        break;
    }
    return true;
  });
}

std::string renameName(std::string_view name, const ScopeCtx& sc, const StaticsMap& statics) {
  const std::string* bound = findBinding(sc, name);
  if (bound && *bound != name) return *bound;
  std::string plain(name);
  auto it = statics.find(plain);
  return it == statics.end() ? plain : it->second;
}

namespace {

// The key of a final binding: a function's own parameter or local is its
// own name, so a final elsewhere never refuses it.
std::string finalKey(std::string_view name, const ScopeCtx& sc, const StaticsMap& statics) {
  std::string renamed = renameName(name, sc, statics);
  if (!sc.funcName.empty() && renamed == name && isFunctionParam(sc, name))
    return sc.funcName + '\x1f' + renamed;
  return renamed;
}

void refuseFinalWrite(const Node* target, const Node* at, const ScopeCtx& sc, ScopePrep& prep,
                      const StaticsMap& statics) {
  if (target && target->kind() == nkVar &&
      prep.finalNames.contains(finalKey(target->varName(), sc, statics)))
    addPrepError(prep, "cannot reassign 'final' binding '" + target->varName() + "'", at->line,
                 at->col);
}

}  // namespace

void checkOutOfScope(std::string_view name, int64_t line, int64_t col, const ScopeCtx& sc,
                     ScopePrep& prep) {
  if (sc.deadLets && sc.deadLets->names.contains(name)) {
    // The name stays dead: every later use at this level reports again.
    if (isPlainName(sc, name))
      addPrepError(prep, "variable '" + std::string(name) + "' is out of scope", line, col);
    return;
  }
  if (sc.activeVars && isPlainName(sc, name)) sc.activeVars->names.insert(name);
}

// Pre-order over an explicit stack: long operator chains stay off the call
// stack; children pop in field order. Each node is held while visited,
// because a visit may replace the children of the node in hand.
template <class Visit>
void walkHeld(Node* node, Visit&& visit) {
  if (!node) return;
  NodeList stack;
  NodeList kids;
  stack.emplace_back(node);
  while (!stack.empty()) {
    NodeRef held = std::move(stack.back());
    stack.pop_back();
    Node* n = held.get();
    if (!visit(n)) continue;
    kids.clear();
    forEachChild(n, [&kids](Node* c) {
      if (c) kids.emplace_back(c);
    });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(std::move(*it));
  }
}

void renameExpr(Node* node, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                const StaticsMap& statics) {
  walkHeld(node, [&](Node* n) {
    switch (n->kind()) {
      case nkVar:
        checkOutOfScope(n->varName(), n->line, n->col, sc, prep);
        renameInPlace(n->varName(), sc, statics);
        // A let or static named like a special is a plain variable now.
        if (n->varIsBuiltinScalar()) n->varIsBuiltinScalar() = isBuiltinScalarName(n->varName());
        return false;
      case nkIndex:
        checkOutOfScope(n->idxArr(), n->line, n->col, sc, prep);
        renameInPlace(n->idxArr(), sc, statics);
        return true;
      case nkDelete:
        checkOutOfScope(n->delArr(), n->line, n->col, sc, prep);
        renameInPlace(n->delArr(), sc, statics);
        return true;
      case nkIn:
        checkOutOfScope(n->inArr(), n->line, n->col, sc, prep);
        renameInPlace(n->inArr(), sc, statics);
        return true;
      case nkForIn:
        checkOutOfScope(n->fiVar(), n->line, n->col, sc, prep);
        checkOutOfScope(n->fiArr(), n->line, n->col, sc, prep);
        renameInPlace(n->fiVar(), sc, statics);
        renameInPlace(n->fiArr(), sc, statics);
        return true;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr: {
        refuseFinalWrite(n->incrTarget().get(), n, sc, prep, statics);
        return true;
      }
      case nkGetline:
        refuseFinalWrite(n->glTarget().get(), n, sc, prep, statics);
        return true;
      case nkCall:
        // sub and gsub write their third argument.
        if ((n->callName() == "sub" || n->callName() == "gsub") && n->callArgs().size() >= 3)
          refuseFinalWrite(n->callArgs()[2].get(), n, sc, prep, statics);
        // A let or static holding a function value is called by its name.
        if (!n->callIsBuiltin() && !prep.calleeNames.contains(n->callName()))
          renameInPlace(n->callName(), sc, statics);
        return true;
      case nkAssign:
        renameAssignTarget(n, sc, prep, statics);
        return true;
      case nkQuote:
        if (n->quoteBody()) renameInQuote(n->quoteBody().get(), sc, inFunction, prep, statics);
        return false;
      case nkLambda:
        renameLambda(n, sc, inFunction, prep, statics);
        return false;
      default:
        return true;
    }
  });
}

void renameInQuote(Node* node, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                   const StaticsMap& statics) {
  walkHeld(node, [&](Node* n) {
    if (n->kind() == nkUnquote) {
      renameExpr(n->unqExpr().get(), sc, inFunction, prep, statics);
      return false;
    }
    return n->kind() != nkQuote;  // quoted code keeps its names
  });
}

Node* renameBlock(Node* block, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                  const StaticsMap& statics) {
  ScopeCtx inner = openScope(sc, prep);
  const NodeList stmts = block->blkStmts();
  NodeList out;
  out.reserve(stmts.size());
  for (const NodeRef& s : stmts)
    out.push_back(renameStmt(s.get(), inner, inFunction, prep, statics));
  block->blkStmts() = std::move(out);
  block->blkHasLet() = !inner.lexical->bindings.empty();
  block->blkLetDecls() = inner.lexical->declarations;
  killScopeNames(sc, inner);
  return block;
}

NodeRef renameStmt(Node* node, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                   const StaticsMap& statics) {
  if (!node) return nullptr;
  switch (node->kind()) {
    case nkBlock:
      return NodeRef(renameBlock(node, sc, inFunction, prep, statics));
    case nkLet:
      renameLet(node, sc, inFunction, prep, statics);
      return NodeRef(node);
    case nkLocal: {
      if (!inFunction)
        addPrepError(prep, "local declarations are only valid inside functions", node->line,
                     node->col);
      if (!node->declInit()) return newBlock({}, node->line, node->col);
      renameExpr(node->declInit().get(), sc, inFunction, prep, statics);
      // The local is a parameter now: its name is not looked up in the lets.
      NodeRef target = newVar(node->declOriginalName(), node->line, node->col);
      return newExprStmt(newAssign(aoAssign, std::move(target), node->declInit()));
    }
    case nkStatic:
      // Functions hoist the initializer; elsewhere it is dropped.
      if (!inFunction)
        addPrepError(prep, "static declarations are only valid inside functions", node->line,
                     node->col);
      return newBlock({}, node->line, node->col);
    case nkIf:
      renameIfChain(node, sc, inFunction, prep, statics);
      return NodeRef(node);
    case nkWhile:
      renameExpr(node->whCond().get(), sc, inFunction, prep, statics);
      node->whBody() = renameStmt(node->whBody().get(), sc, inFunction, prep, statics);
      return NodeRef(node);
    case nkDoWhile:
      node->dwBody() = renameStmt(node->dwBody().get(), sc, inFunction, prep, statics);
      renameExpr(node->dwCond().get(), sc, inFunction, prep, statics);
      return NodeRef(node);
    case nkForC:
      return renameForC(node, sc, inFunction, prep, statics);
    case nkSelect:
      // Each guard's block is a scope of its own, like any block. A receive
      // guard binds the visible variable of its name, a let included, or
      // the block would read the let while the message went elsewhere.
      for (SelectGuard& g : node->selGuards()) {
        renameExpr(g.sgChan.get(), sc, inFunction, prep, statics);
        renameExpr(g.sgValue.get(), sc, inFunction, prep, statics);
        if (!g.sgBind.empty()) g.sgBind = lookupLoopName(g.sgBind, sc, statics);
        g.sgBlock = renameStmt(g.sgBlock.get(), sc, inFunction, prep, statics);
      }
      return NodeRef(node);
    case nkForIn:
      node->fiVar() = lookupLoopName(node->fiVar(), sc, statics);
      node->fiArr() = lookupLoopName(node->fiArr(), sc, statics);
      node->fiBody() = renameStmt(node->fiBody().get(), sc, inFunction, prep, statics);
      return NodeRef(node);
    default:
      renameExpr(node, sc, inFunction, prep, statics);
      return NodeRef(node);
  }
}

void hideSpecialParams(Node* program) {
  if (!program || program->kind() != nkProgram) return;
  auto hasSpecial = [](const Node* fn) {
    for (const std::string& p : fn->fnParams())
      if (isBuiltinScalarName(p)) return true;
    return false;
  };
  bool any = false;
  for (const NodeRef& item : program->items())
    any = any || (item && item->kind() == nkFunctionDef && hasSpecial(item.get()));
  if (!any) return;
  ScopePrep prep;
  collectUsedNames(program, prep);
  // One hidden name per special name, and the functions that had it: a
  // call naming the parameter (f(NR: 1)) still binds it.
  std::map<std::string, std::string> hidden;
  std::set<std::pair<std::string, std::string>> renamed;
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    for (std::string& p : item->fnParams()) {
      if (!isBuiltinScalarName(p)) continue;
      auto [it, fresh] = hidden.try_emplace(p);
      if (fresh) it->second = freshHiddenName(prep, "param_" + p);
      renamed.emplace(item->fnName(), p);
      p = it->second;
    }
  }
  walkPreOrder(program, [&](Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin())
      for (std::string& a : n->callArgNames())
        if (renamed.contains({n->callName(), a})) a = hidden[a];
    return true;
  });
}

void prepareScopes(Node* program, ScopeChecker& b) {
  ScopePrep prep;
  collectUsedNames(program, prep);
  if (program && program->kind() == nkProgram) {
    for (const NodeRef& item : program->items()) {
      if (item && item->kind() == nkFunctionDef) prep.calleeNames.insert(item->fnName());
      if (item && item->kind() == nkStructDef) prep.calleeNames.insert(item->structName());
    }
    const StaticsMap noStatics;
    auto renameRule = [&](Node* rule) {
      if (!rule || rule->kind() != nkRule || !rule->ruleAction()) return;
      ScopeCtx ctx;
      ctx.activeVars = newSharedNameSet();
      ctx.deadLets = newSharedNameSet();
      rule->ruleAction() = renameStmt(rule->ruleAction().get(), ctx, false, prep, noStatics);
    };
    const NodeList items = program->items();
    for (const NodeRef& item : items) {
      if (!item) continue;
      const size_t before = prep.errors.size();
      switch (item->kind()) {
        case nkRule:
          renameRule(item.get());
          break;
        case nkNamespaceActor: {
          const NodeList inner = item->nsActorItems();
          for (const NodeRef& r : inner) renameRule(r.get());
          break;
        }
        case nkFunctionDef: {
          FuncGather gather = gatherFunctionDecls(item.get(), prep);
          ScopeCtx ctx;
          ctx.funcName = item->fnName();
          ctx.params = item->fnParams();
          ctx.activeVars = newSharedNameSet();
          ctx.deadLets = newSharedNameSet();
          item->fnBody() = renameStmt(item->fnBody().get(), ctx, true, prep, gather.staticNames);
          hoistStatics(item.get(), gather, prep);
          break;
        }
        default:
          break;
      }
      stampDiagnosticFile(prep.errors, before, item->srcFile);
    }
  }
  for (Diagnostic& d : prep.errors) b.res.errors.push_back(std::move(d));
}

}  // namespace ombrix
