// Child order per node kind for visiting and replacing, and the iterative
// deep copy built on them. The tables below are the single source of which
// fields are children: fields not named here are never walked.
#include "frontend/tree/ast_walk.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace ombrix {

namespace {

// Visits a single child: "always" passes nil too, "if set" skips it. The
// walk holds its own reference, so a visitor that replaces the field does
// not free the node it is looking at.
inline void always(const NodeRef& r, FunctionRef<void(Node*)> v) {
  NodeRef held = r;
  v(held.get());
}
inline void ifSet(const NodeRef& r, FunctionRef<void(Node*)> v) {
  if (!r) return;
  NodeRef held = r;
  v(held.get());
}
// Walks a snapshot of the sequence (each element one more reference), so a
// visitor that edits the sequence does not disturb the walk.
void each(const NodeList& l, FunctionRef<void(Node*)> v, bool skipNil) {
  const size_t n = l.size();
  if (n == 0) return;
  // Short lists (most argument and statement lists) snapshot on the stack.
  constexpr size_t kInline = 8;
  if (n <= kInline) {
    NodeRef snap[kInline];
    for (size_t i = 0; i < n; ++i) snap[i] = l[i];
    for (size_t i = 0; i < n; ++i)
      if (snap[i] || !skipNil) v(snap[i].get());
    return;
  }
  NodeList snap(l);
  for (const NodeRef& r : snap)
    if (r || !skipNil) v(r.get());
}

// The old child is held across the call: f may edit the node meanwhile.
// The runtime's index error, for a sequence that shrank under mapChildren.
[[noreturn]] void indexError(size_t i, size_t len) {
  throw TreeError("index " + std::to_string(i) + " not in 0 .. " +
                  std::to_string(static_cast<int64_t>(len) - 1));
}

void mapOne(NodeRef& r, FunctionRef<NodeRef(Node*)> f) {
  if (!r) return;
  NodeRef old = r;
  r = f(old.get());
}
void mapList(NodeList& l, FunctionRef<NodeRef(Node*)> f, bool skipNil) {
  const size_t n = l.size();
  for (size_t i = 0; i < n; ++i) {
    if (i >= l.size()) indexError(i, l.size());
    if (skipNil && !l[i]) continue;
    NodeRef old = l[i];
    NodeRef res = f(old.get());
    if (i >= l.size()) indexError(i, l.size());
    l[i] = std::move(res);
  }
}

}  // namespace

void forEachChild(Node* n, FunctionRef<void(Node*)> v) {
  if (!n) return;
  // Single children are read when their turn comes; only sequences are
  // snapshotted.
  switch (n->kind()) {
    case nkProgram:
      each(n->items(), v, false);
      break;
    case nkFunctionDef:
      always(n->fnBody(), v);
      break;
    case nkExport:
      ifSet(n->exInit(), v);
      break;
    case nkCompileIf: {
      each(n->compileConds(), v, true);
      std::vector<NodeList> bodies(n->compileBodies());
      for (const NodeList& b : bodies)
        for (const NodeRef& r : b) v(r.get());  // held by the snapshot
      break;
    }
    case nkTraitDef:
      each(n->traitMethods(), v, false);
      break;
    case nkImplDef:
      each(n->implMethods(), v, false);
      break;
    case nkNamespaceActor:
      each(n->nsActorItems(), v, false);
      break;
    case nkRule:
      always(n->rulePattern(), v);
      ifSet(n->ruleAction(), v);
      break;
    case nkPatExpr:
      always(n->peExpr(), v);
      break;
    case nkPatRange:
      always(n->prFrom(), v);
      always(n->prTo(), v);
      break;
    case nkBlock:
      each(n->blkStmts(), v, false);
      break;
    case nkLet:
    case nkLocal:
    case nkStatic:
      ifSet(n->declInit(), v);
      break;
    case nkExprStmt:
      always(n->esExpr(), v);
      break;
    case nkPrint:
      each(n->prArgs(), v, false);
      ifSet(n->prTarget(), v);
      break;
    case nkPrintf:
      each(n->pfArgs(), v, false);
      ifSet(n->pfTarget(), v);
      break;
    case nkIf:
      always(n->ifCond(), v);
      always(n->ifThen(), v);
      ifSet(n->ifElse(), v);
      break;
    case nkWhile:
      always(n->whCond(), v);
      always(n->whBody(), v);
      break;
    case nkDoWhile:
      always(n->dwBody(), v);
      always(n->dwCond(), v);
      break;
    case nkForC:
      ifSet(n->fcInit(), v);
      ifSet(n->fcCond(), v);
      ifSet(n->fcPost(), v);
      always(n->fcBody(), v);
      break;
    case nkForIn:
      always(n->fiBody(), v);
      break;
    case nkExit:
      ifSet(n->exCode(), v);
      break;
    case nkReturn:
      ifSet(n->retVal(), v);
      break;
    case nkFreeze:
      ifSet(n->freezeTarget(), v);
      break;
    case nkComptime:
      ifSet(n->comptimeBody(), v);
      break;
    case nkAssert:
      always(n->assertCond(), v);
      ifSet(n->assertMsg(), v);
      break;
    case nkDelete:
      each(n->delIndices(), v, false);
      break;
    case nkSelect: {
      std::vector<SelectGuard> guards(n->selGuards());
      for (const SelectGuard& g : guards) {
        ifSet(g.sgChan, v);
        ifSet(g.sgValue, v);
        ifSet(g.sgBlock, v);
      }
      break;
    }
    case nkMacroInvoke:
      each(n->miArgs(), v, false);
      break;
    case nkUnquote:
      ifSet(n->unqExpr(), v);
      break;
    case nkCoerce:
      ifSet(n->coerceExpr(), v);
      break;
    case nkTry:
      ifSet(n->tryExpr(), v);
      break;
    case nkField:
      always(n->fldExpr(), v);
      break;
    case nkFieldAccess:
      always(n->faTarget(), v);
      break;
    case nkIndex:
      each(n->idxIndices(), v, false);
      break;
    case nkIn:
      each(n->inIndices(), v, false);
      break;
    case nkBinary:
      always(n->binL(), v);
      always(n->binR(), v);
      break;
    case nkConcat:
      always(n->catL(), v);
      always(n->catR(), v);
      break;
    case nkUnary:
      always(n->unOperand(), v);
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      always(n->incrTarget(), v);
      break;
    case nkAssign:
      always(n->asgnTarget(), v);
      always(n->asgnValue(), v);
      break;
    case nkTernary:
      always(n->ternCond(), v);
      always(n->ternThen(), v);
      always(n->ternElse(), v);
      break;
    case nkRange:
      always(n->rangeLo(), v);
      always(n->rangeHi(), v);
      break;
    case nkMatch:
      always(n->matchL(), v);
      always(n->matchR(), v);
      break;
    case nkCall:
      each(n->callArgs(), v, false);
      break;
    case nkGetline:
      ifSet(n->glTarget(), v);
      ifSet(n->glSource(), v);
      break;
    case nkGetval:
      ifSet(n->gvTarget(), v);
      ifSet(n->gvSource(), v);
      ifSet(n->gvTimeout(), v);
      ifSet(n->gvNbytes(), v);
      break;
    case nkLambda:
      each(n->lamDefaults(), v, true);
      ifSet(n->lamBody(), v);
      break;
    case nkInvoke:
      ifSet(n->invCallee(), v);
      each(n->invArgs(), v, false);
      break;
    case nkCollectionLit:
      each(n->collElements(), v, false);
      each(n->collKeys(), v, false);
      each(n->collValues(), v, false);
      break;
    case nkHatch:
      each(n->hatchArgs(), v, false);
      break;
    case nkSlice:
      ifSet(n->sliceTarget(), v);
      ifSet(n->sliceStart(), v);
      ifSet(n->sliceEnd(), v);
      break;
    default:
      break;  // kinds without children
  }
}

void mapChildren(Node* n, FunctionRef<NodeRef(Node*)> f) {
  if (!n) return;
  switch (n->kind()) {
    case nkProgram:
      mapList(n->items(), f, false);
      break;
    case nkFunctionDef:
      mapOne(n->fnBody(), f);
      break;
    case nkExport:
      mapOne(n->exInit(), f);
      break;
    case nkCompileIf: {
      mapList(n->compileConds(), f, true);
      std::vector<NodeList>& bodies = n->compileBodies();
      const size_t count = bodies.size();
      for (size_t i = 0; i < count; ++i) {
        if (i >= bodies.size()) indexError(i, bodies.size());
        mapList(bodies[i], f, false);
      }
      break;
    }
    case nkTraitDef:
      mapList(n->traitMethods(), f, false);
      break;
    case nkImplDef:
      mapList(n->implMethods(), f, false);
      break;
    case nkNamespaceActor:
      mapList(n->nsActorItems(), f, false);
      break;
    case nkRule:
      mapOne(n->rulePattern(), f);
      mapOne(n->ruleAction(), f);
      break;
    case nkPatExpr:
      mapOne(n->peExpr(), f);
      break;
    case nkPatRange:
      mapOne(n->prFrom(), f);
      mapOne(n->prTo(), f);
      break;
    case nkBlock:
      mapList(n->blkStmts(), f, false);
      break;
    case nkLet:
    case nkLocal:
    case nkStatic:
      mapOne(n->declInit(), f);
      break;
    case nkExprStmt:
      mapOne(n->esExpr(), f);
      break;
    case nkPrint:
      mapList(n->prArgs(), f, false);
      mapOne(n->prTarget(), f);
      break;
    case nkPrintf:
      mapList(n->pfArgs(), f, false);
      mapOne(n->pfTarget(), f);
      break;
    case nkIf:
      mapOne(n->ifCond(), f);
      mapOne(n->ifThen(), f);
      mapOne(n->ifElse(), f);
      break;
    case nkWhile:
      mapOne(n->whCond(), f);
      mapOne(n->whBody(), f);
      break;
    case nkDoWhile:
      mapOne(n->dwBody(), f);
      mapOne(n->dwCond(), f);
      break;
    case nkForC:
      mapOne(n->fcInit(), f);
      mapOne(n->fcCond(), f);
      mapOne(n->fcPost(), f);
      mapOne(n->fcBody(), f);
      break;
    case nkForIn:
      mapOne(n->fiBody(), f);
      break;
    case nkExit:
      mapOne(n->exCode(), f);
      break;
    case nkReturn:
      mapOne(n->retVal(), f);
      break;
    case nkFreeze:
      mapOne(n->freezeTarget(), f);
      break;
    case nkComptime:
      mapOne(n->comptimeBody(), f);
      break;
    case nkAssert:
      mapOne(n->assertCond(), f);
      mapOne(n->assertMsg(), f);
      break;
    case nkDelete:
      mapList(n->delIndices(), f, false);
      break;
    case nkSelect: {
      // By index: f may grow the guard list, which would move the records.
      std::vector<SelectGuard>& guards = n->selGuards();
      const size_t count = guards.size();
      auto mapField = [&](size_t i, NodeRef SelectGuard::*field) {
        if (i >= guards.size()) indexError(i, guards.size());
        NodeRef old = guards[i].*field;
        if (!old) return;
        NodeRef res = f(old.get());
        if (i >= guards.size()) indexError(i, guards.size());
        guards[i].*field = std::move(res);
      };
      for (size_t i = 0; i < count; ++i) {
        mapField(i, &SelectGuard::sgChan);
        mapField(i, &SelectGuard::sgValue);
        mapField(i, &SelectGuard::sgBlock);
      }
      break;
    }
    case nkMacroInvoke:
      mapList(n->miArgs(), f, false);
      break;
    case nkUnquote:
      mapOne(n->unqExpr(), f);
      break;
    case nkCoerce:
      mapOne(n->coerceExpr(), f);
      break;
    case nkTry:
      mapOne(n->tryExpr(), f);
      break;
    case nkField:
      mapOne(n->fldExpr(), f);
      break;
    case nkFieldAccess:
      mapOne(n->faTarget(), f);
      break;
    case nkIndex:
      mapList(n->idxIndices(), f, false);
      break;
    case nkIn:
      mapList(n->inIndices(), f, false);
      break;
    case nkBinary:
      mapOne(n->binL(), f);
      mapOne(n->binR(), f);
      break;
    case nkConcat:
      mapOne(n->catL(), f);
      mapOne(n->catR(), f);
      break;
    case nkUnary:
      mapOne(n->unOperand(), f);
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      mapOne(n->incrTarget(), f);
      break;
    case nkAssign:
      mapOne(n->asgnTarget(), f);
      mapOne(n->asgnValue(), f);
      break;
    case nkTernary:
      mapOne(n->ternCond(), f);
      mapOne(n->ternThen(), f);
      mapOne(n->ternElse(), f);
      break;
    case nkRange:
      mapOne(n->rangeLo(), f);
      mapOne(n->rangeHi(), f);
      break;
    case nkMatch:
      mapOne(n->matchL(), f);
      mapOne(n->matchR(), f);
      break;
    case nkCall:
      mapList(n->callArgs(), f, false);
      break;
    case nkGetline:
      mapOne(n->glTarget(), f);
      mapOne(n->glSource(), f);
      break;
    case nkGetval:
      mapOne(n->gvTarget(), f);
      mapOne(n->gvSource(), f);
      mapOne(n->gvTimeout(), f);
      mapOne(n->gvNbytes(), f);
      break;
    case nkLambda:
      mapList(n->lamDefaults(), f, true);
      mapOne(n->lamBody(), f);
      break;
    case nkInvoke:
      mapOne(n->invCallee(), f);
      mapList(n->invArgs(), f, false);
      break;
    case nkCollectionLit:
      mapList(n->collElements(), f, false);
      mapList(n->collKeys(), f, false);
      mapList(n->collValues(), f, false);
      break;
    case nkHatch:
      mapList(n->hatchArgs(), f, false);
      break;
    case nkSlice:
      mapOne(n->sliceTarget(), f);
      mapOne(n->sliceStart(), f);
      mapOne(n->sliceEnd(), f);
      break;
    default:
      break;
  }
}

void walkPreOrder(Node* root, FunctionRef<bool(Node*)> visit) {
  // The work stack starts on the native stack: most walks are of small trees,
  // and a vector grown from empty cost them several allocations each.
  constexpr size_t kInline = 64;
  Node* inlineWork[kInline];
  std::vector<Node*> heapWork;
  Node** work = inlineWork;
  size_t cap = kInline;
  size_t top = 0;
  auto push = [&](Node* c) {
    if (top == cap) {
      if (work == inlineWork) heapWork.assign(inlineWork, inlineWork + top);
      heapWork.resize(cap * 2);
      work = heapWork.data();
      cap = heapWork.size();
    }
    work[top++] = c;
  };
  if (root) push(root);
  while (top > 0) {
    Node* n = work[--top];
    if (!visit(n)) continue;
    const size_t mark = top;
    forEachChild(n, [&push](Node* c) {
      if (c) push(c);
    });
    // Reversed so that children pop in their fixed order.
    std::reverse(work + mark, work + top);
  }
}

NodeRef copyTree(const Node* n) {
  if (!n) return nullptr;
  NodeRef root = shallowCopyNode(*n);
  // Copies whose children are still the source's: each is owned by the new
  // tree already, so raw pointers suffice. A work stack instead of recursion
  // keeps deep chains off the native stack.
  std::vector<Node*> work{root.get()};
  auto copyChild = [&work](Node* c) -> NodeRef {
    if (!c) return nullptr;
    NodeRef cc = shallowCopyNode(*c);
    work.push_back(cc.get());
    return cc;
  };
  while (!work.empty()) {
    Node* c = work.back();
    work.pop_back();
    mapChildren(c, copyChild);
    // Walkers skip quoted code, but a copy must not share it.
    if (c->kind() == nkQuote && c->quoteBody()) c->quoteBody() = copyChild(c->quoteBody().get());
  }
  return root;
}

}  // namespace ombrix
