// The hoist choice of function bodies (see nim_hoist.hpp). A hoisted view
// stays valid whatever the body does to the array (the runtime keeps it
// current), so the choice only spares the lookups of arrays whose elements
// the body reaches one by one.
#include "codegen/nim/nim_hoist.hpp"

#include <algorithm>

#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// With no current function the code is at top level, where no name can be a parameter; an unknown
// function gives false too.
bool isParamOf(const CodegenCtx& ctx, const std::string& name) {
  if (ctx.curFunc.empty()) return false;
  const FuncInfo* fi = ctx.analysis.functions.find(ctx.curFunc);
  return fi && std::find(fi->params.begin(), fi->params.end(), name) != fi->params.end();
}

// Sorts the array names of a body into three sets that may overlap: one name can be read, written
// and excluded at different places. The walk settles nothing; analyzeBodyHoists lets an exclusion
// win over both other sets, so the order of visits does not matter.
struct AccessWalk {
  const CodegenCtx& ctx;
  std::set<std::string> excludes, reads, writes;

  void children(const Node* n) {
    forEachChild(n, [&](const Node* c) { walk(c); });
  }
  void subscripts(const Node* idx) {
    for (const NodeRef& s : idx->idxIndices()) walk(s.get());
  }
  void walk(const Node* n) {
    if (!n) return;
    switch (n->kind()) {
      // The deleted array is excluded, but its subscripts are still walked: `delete a[b[i]]`
      // excludes a and counts b as read.
      case nkDelete:
        excludes.insert(n->delArr());
        for (const NodeRef& s : n->delIndices()) walk(s.get());
        return;
      // An array name standing bare is a use of the whole array, not of one element, so it rules
      // the array out.
      case nkVar:
        if (isArrayVarName(ctx, n->varName())) excludes.insert(n->varName());
        return;
      case nkForIn:
        excludes.insert(n->fiArr());
        children(n);
        return;
      case nkIn:
        excludes.insert(n->inArr());
        children(n);
        return;
      case nkIndex:
        (n->idxIndices().size() == 1 ? reads : excludes).insert(n->idxArr());
        subscripts(n);
        return;
      // A step on an element excludes its array, even with one subscript. The subscripts are
      // walked by hand, since walking the target itself would also record a read.
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (const Node* t = n->incrTarget().get(); t && t->kind() == nkIndex) {
          excludes.insert(t->idxArr());
          subscripts(t);
        } else {
          walk(t);
        }
        return;
      // The operator is not looked at, so `a[i] += 1` counts as a write just as `a[i] = 1` does.
      // The target bypasses the nkIndex case and so adds no read: `x[i] = y[i]` gives writes {x}
      // and reads {y}.
      case nkAssign:
        if (const Node* t = n->asgnTarget().get(); t && t->kind() == nkIndex) {
          (t->idxIndices().size() == 1 ? writes : excludes).insert(t->idxArr());
          subscripts(t);
        } else {
          walk(t);
        }
        walk(n->asgnValue().get());
        return;
      // These built-ins can store into an element passed to them. Walking the arguments afterwards
      // may list that array as read as well, which the exclusion overrides.
      case nkCall:
        if (n->callIsBuiltin() &&
            (n->callName() == "sub" || n->callName() == "gsub" || n->callName() == "gensub"))
          for (const NodeRef& a : n->callArgs())
            if (a && a->kind() == nkIndex) excludes.insert(a->idxArr());
        children(n);
        return;
      default:
        children(n);
        return;
    }
  }
};

}  // namespace

bool containsCallOrHatch(const Node* n) {
  if (!n) return false;
  bool found = false;
  walkPreOrder(n, [&](const Node* x) {
    found = found || (x->kind() == nkCall && !x->callIsBuiltin()) || x->kind() == nkGetline ||
            x->kind() == nkHatch;
    return !found;
  });
  return found;
}

// Parameters are asked about first, because a parameter hides a global of the same name and may be
// of another kind.
bool isArrayVarName(const CodegenCtx& ctx, const std::string& name) {
  if (isParamOf(ctx, name)) return localVarKind(ctx.analysis, ctx.curFunc, name) == vkArray;
  if (name == "ARGV" || name == "ENVIRON") return true;
  return globalVarKind(ctx.analysis, name) == vkArray;
}

bool isHoistCandidate(const CodegenCtx& ctx, const std::string& name, bool forWriting) {
  (void)forWriting;  // the views serve reads and stores alike
  if (ctx.dialect != dlDorrik) return false;
  if (ctx.hasThreadHatch || name == "ARGV" || name == "ENVIRON") return false;
  if (ctx.hasSignals || ctx.hasInProcHatch) return false;
  // Arrays that arrive as parameters are never hoisted.
  if (isParamOf(ctx, name)) return false;
  // Held as a number array here: an integer array has forms of its own.
  if (!isNumElemArray(ctx, name) || !isNumArray(ctx, name)) return false;
  return !isIntArray(ctx, name) && !isU8Array(ctx, name);
}

BodyHoists analyzeBodyHoists(const CodegenCtx& ctx, const Node* body) {
  BodyHoists out;
  if (!body || containsCallOrHatch(body)) return out;
  AccessWalk w{ctx, {}, {}, {}};
  w.walk(body);
  // Writes are settled before reads, so an array that is both lands in writeArrays alone: `a[i] =
  // a[i-1] + 1` puts a in both walk sets, and the readArrays loop then skips it.
  for (const std::string& a : w.writes)
    if (!w.excludes.contains(a) && isHoistCandidate(ctx, a, true)) out.writeArrays.insert(a);
  for (const std::string& a : w.reads)
    if (!w.excludes.contains(a) && !out.writeArrays.contains(a) && isHoistCandidate(ctx, a, false))
      out.readArrays.insert(a);
  return out;
}

// The enclosing table is moved aside before the body is analysed, and the explicit clear matters
// because a moved-from map has no guaranteed content. Without it, views of another body could stay
// visible here, naming variables this procedure does not declare.
NumHoistScope::NumHoistScope(CodegenCtx& ctx, const Node* body, Lines& out)
    : ctx_(ctx), saved_(std::move(ctx.numHoistView)) {
  ctx_.numHoistView.clear();
  BodyHoists h = analyzeBodyHoists(ctx_, body);
  for (const std::set<std::string>* names : {&h.readArrays, &h.writeArrays})
    for (const std::string& name : *names) {
      std::string v = freshTemp(ctx_, "nhView");
      ctx_.numHoistView[name] = v;
      out.push_back(indentStr(1) + "let " + v + " {.used.} = numArrPackedView(" +
                    globalIdent(ctx_, name) + ")");
    }
}

// Being a destructor, this also puts the table back when lowering the body ends in an exception.
NumHoistScope::~NumHoistScope() { ctx_.numHoistView = std::move(saved_); }

}  // namespace ombrix
