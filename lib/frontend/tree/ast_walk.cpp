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

// Two ways to hand children to a visitor, one child table for both. Held
// (forEachChild's promise): each single child is held by a reference of the
// walk's own, so a visitor that replaces the field does not free the node it
// is looking at, and sequences are walked on a snapshot. Raw: the fields are
// read in place, for the walk's own visitors, which only record the pointer.
template <bool Hold, class V>
inline void always(const NodeRef& r, V& v) {
  if constexpr (Hold) {
    NodeRef held = r;
    v(held.get());
  } else {
    v(r.get());
  }
}
template <bool Hold, class V>
inline void ifSet(const NodeRef& r, V& v) {
  if (!r) return;
  always<Hold>(r, v);
}
template <bool Hold, class V>
void each(const NodeList& l, V& v, bool skipNil) {
  const size_t n = l.size();
  if (n == 0) return;
  if constexpr (!Hold) {
    for (const NodeRef& r : l)
      if (r || !skipNil) v(r.get());
  } else {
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

namespace {

template <bool Hold, class V>
void visitChildren(Node* n, V& v) {
  if (!n) return;
  // Single children are read when their turn comes; only sequences are
  // snapshotted.
  switch (n->kind()) {
    case nkProgram:
      each<Hold>(n->items(), v, false);
      break;
    case nkFunctionDef:
      always<Hold>(n->fnBody(), v);
      break;
    case nkExport:
      ifSet<Hold>(n->exInit(), v);
      break;
    case nkCompileIf: {
      each<Hold>(n->compileConds(), v, true);
      if constexpr (Hold) {
        std::vector<NodeList> bodies(n->compileBodies());
        for (const NodeList& b : bodies)
          for (const NodeRef& r : b) v(r.get());  // held by the snapshot
      } else {
        for (const NodeList& b : n->compileBodies())
          for (const NodeRef& r : b) v(r.get());
      }
      break;
    }
    case nkTraitDef:
      each<Hold>(n->traitMethods(), v, false);
      break;
    case nkImplDef:
      each<Hold>(n->implMethods(), v, false);
      break;
    case nkNamespaceActor:
      each<Hold>(n->nsActorItems(), v, false);
      break;
    case nkRule:
      always<Hold>(n->rulePattern(), v);
      ifSet<Hold>(n->ruleAction(), v);
      break;
    case nkPatExpr:
      always<Hold>(n->peExpr(), v);
      break;
    case nkPatRange:
      always<Hold>(n->prFrom(), v);
      always<Hold>(n->prTo(), v);
      break;
    case nkBlock:
      each<Hold>(n->blkStmts(), v, false);
      break;
    case nkLet:
    case nkLocal:
    case nkStatic:
      ifSet<Hold>(n->declInit(), v);
      break;
    case nkExprStmt:
      always<Hold>(n->esExpr(), v);
      break;
    case nkPrint:
      each<Hold>(n->prArgs(), v, false);
      ifSet<Hold>(n->prTarget(), v);
      break;
    case nkPrintf:
      each<Hold>(n->pfArgs(), v, false);
      ifSet<Hold>(n->pfTarget(), v);
      break;
    case nkIf:
      always<Hold>(n->ifCond(), v);
      always<Hold>(n->ifThen(), v);
      ifSet<Hold>(n->ifElse(), v);
      break;
    case nkWhile:
      always<Hold>(n->whCond(), v);
      always<Hold>(n->whBody(), v);
      break;
    case nkDoWhile:
      always<Hold>(n->dwBody(), v);
      always<Hold>(n->dwCond(), v);
      break;
    case nkForC:
      ifSet<Hold>(n->fcInit(), v);
      ifSet<Hold>(n->fcCond(), v);
      ifSet<Hold>(n->fcPost(), v);
      always<Hold>(n->fcBody(), v);
      break;
    case nkForIn:
      always<Hold>(n->fiBody(), v);
      break;
    case nkExit:
      ifSet<Hold>(n->exCode(), v);
      break;
    case nkReturn:
      ifSet<Hold>(n->retVal(), v);
      break;
    case nkFreeze:
      ifSet<Hold>(n->freezeTarget(), v);
      break;
    case nkComptime:
      ifSet<Hold>(n->comptimeBody(), v);
      break;
    case nkAssert:
      always<Hold>(n->assertCond(), v);
      ifSet<Hold>(n->assertMsg(), v);
      break;
    case nkDelete:
      each<Hold>(n->delIndices(), v, false);
      break;
    case nkSelect: {
      auto visitGuards = [&v](const std::vector<SelectGuard>& guards) {
        for (const SelectGuard& g : guards) {
          ifSet<Hold>(g.sgChan, v);
          ifSet<Hold>(g.sgValue, v);
          ifSet<Hold>(g.sgBlock, v);
        }
      };
      if constexpr (Hold)
        visitGuards(std::vector<SelectGuard>(n->selGuards()));
      else
        visitGuards(n->selGuards());
      break;
    }
    case nkMacroInvoke:
      each<Hold>(n->miArgs(), v, false);
      break;
    case nkUnquote:
      ifSet<Hold>(n->unqExpr(), v);
      break;
    case nkCoerce:
      ifSet<Hold>(n->coerceExpr(), v);
      break;
    case nkTry:
      ifSet<Hold>(n->tryExpr(), v);
      break;
    case nkField:
      always<Hold>(n->fldExpr(), v);
      break;
    case nkFieldAccess:
      always<Hold>(n->faTarget(), v);
      break;
    case nkIndex:
      each<Hold>(n->idxIndices(), v, false);
      break;
    case nkIn:
      each<Hold>(n->inIndices(), v, false);
      break;
    case nkBinary:
      always<Hold>(n->binL(), v);
      always<Hold>(n->binR(), v);
      break;
    case nkConcat:
      always<Hold>(n->catL(), v);
      always<Hold>(n->catR(), v);
      break;
    case nkUnary:
      always<Hold>(n->unOperand(), v);
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      always<Hold>(n->incrTarget(), v);
      break;
    case nkAssign:
      always<Hold>(n->asgnTarget(), v);
      always<Hold>(n->asgnValue(), v);
      break;
    case nkTernary:
      always<Hold>(n->ternCond(), v);
      always<Hold>(n->ternThen(), v);
      always<Hold>(n->ternElse(), v);
      break;
    case nkRange:
      always<Hold>(n->rangeLo(), v);
      always<Hold>(n->rangeHi(), v);
      break;
    case nkMatch:
      always<Hold>(n->matchL(), v);
      always<Hold>(n->matchR(), v);
      break;
    case nkCall:
      each<Hold>(n->callArgs(), v, false);
      break;
    case nkGetline:
      ifSet<Hold>(n->glTarget(), v);
      ifSet<Hold>(n->glSource(), v);
      break;
    case nkGetval:
      ifSet<Hold>(n->gvTarget(), v);
      ifSet<Hold>(n->gvSource(), v);
      ifSet<Hold>(n->gvTimeout(), v);
      ifSet<Hold>(n->gvNbytes(), v);
      break;
    case nkLambda:
      each<Hold>(n->lamDefaults(), v, true);
      ifSet<Hold>(n->lamBody(), v);
      break;
    case nkInvoke:
      ifSet<Hold>(n->invCallee(), v);
      each<Hold>(n->invArgs(), v, false);
      break;
    case nkCollectionLit:
      each<Hold>(n->collElements(), v, false);
      each<Hold>(n->collKeys(), v, false);
      each<Hold>(n->collValues(), v, false);
      break;
    case nkHatch:
      each<Hold>(n->hatchArgs(), v, false);
      break;
    case nkSlice:
      ifSet<Hold>(n->sliceTarget(), v);
      ifSet<Hold>(n->sliceStart(), v);
      ifSet<Hold>(n->sliceEnd(), v);
      break;
    default:
      break;  // kinds without children
  }
}

}  // namespace

void forEachChild(Node* n, FunctionRef<void(Node*)> v) { visitChildren<true>(n, v); }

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
    // Children are read after visit returns and only stacked here, so the
    // walk reads them in place: no reference or snapshot per child.
    auto stack = [&push](Node* c) {
      if (c) push(c);
    };
    visitChildren<false>(n, stack);
    // Reversed so that children pop in their fixed order.
    std::reverse(work + mark, work + top);
  }
}

void walkScoped(Node* program, FunctionRef<void(Node*, const std::string&)> visit) {
  static const std::string kTopLevel;
  // The scope is the function definition's own name, so no node copies it.
  std::vector<std::pair<Node*, const std::string*>> work;
  if (program) work.emplace_back(program, &kTopLevel);
  while (!work.empty()) {
    Node* n = work.back().first;
    const std::string* scope = work.back().second;
    work.pop_back();
    if (n->kind() == nkFunctionDef) {
      if (Node* body = n->fnBody().get()) work.emplace_back(body, &n->fnName());
      continue;
    }
    visit(n, *scope);
    const size_t mark = work.size();
    auto stack = [&work, scope](Node* c) {
      if (c) work.emplace_back(c, scope);
    };
    visitChildren<false>(n, stack);
    // Reversed so that children pop in their fixed order.
    std::reverse(work.begin() + std::ptrdiff_t(mark), work.end());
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
