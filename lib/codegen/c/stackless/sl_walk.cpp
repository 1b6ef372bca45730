// The child walk every stackless analysis uses, the builtin-call tests and
// the failure helper: one table of children, so that each check sees the
// same tree in the same order.
#include "codegen/c/stackless/sl_lower.hpp"

namespace ombrix {

// Supplies the tree walk and the error path of the back end. slChildren decides which nodes
// slPreorder reaches and in what order, so whatever it omits is invisible to every check built on
// that walk. Failures are thrown as StacklessError, which ends the generation at the first
// problem.
void slFailNoLine(const std::string& text) { throw StacklessError("stackless emit-C: " + text); }

// A nil node, or one whose line is not positive, gives the message without a line, so callers may
// pass whatever node they have.
void slFail(const Node* node, const std::string& text) {
  std::string msg = "stackless emit-C: " + text;
  if (node && node->line > 0) msg += " (line " + std::to_string(node->line) + ")";
  throw StacklessError(msg);
}

bool isAnyBuiltinCall(const Node* n, std::string_view name) {
  return n && n->kind() == nkCall && n->callIsBuiltin() && n->callName() == name;
}

// The stricter test: a call written with a namespace path fails here but still passes
// isAnyBuiltinCall.
bool isBuiltinCall(const Node* n, std::string_view name) {
  return isAnyBuiltinCall(n, name) && n->nsPath().empty();
}

namespace {

// Nil entries are kept, so users of the list must test each pointer, as slPreorder does.
void addList(const NodeList& list, std::vector<const Node*>& out) {
  for (const NodeRef& r : list) out.push_back(r.get());
}

}  // namespace

// Appends to the list without clearing it; slPreorder empties its buffer before each call. Names
// that a node holds as plain strings are not children, so a walk looking for variables has to read
// them from the node itself.
void slChildren(const Node* n, std::vector<const Node*>& out) {
  if (!n) return;
  switch (n->kind()) {
    case nkBlock:
      addList(n->blkStmts(), out);
      return;
    case nkLet:
    case nkLocal:
    case nkStatic:
      out.push_back(n->declInit().get());
      return;
    case nkExprStmt:
      out.push_back(n->esExpr().get());
      return;
    case nkPrint:
      addList(n->prArgs(), out);
      out.push_back(n->prTarget().get());
      return;
    case nkPrintf:
      addList(n->pfArgs(), out);
      out.push_back(n->pfTarget().get());
      return;
    case nkIf:
      out.insert(out.end(), {n->ifCond().get(), n->ifThen().get(), n->ifElse().get()});
      return;
    case nkWhile:
      out.insert(out.end(), {n->whCond().get(), n->whBody().get()});
      return;
    case nkDoWhile:
      // Body before condition, the order in which they run.
      out.insert(out.end(), {n->dwBody().get(), n->dwCond().get()});
      return;
    case nkForC:
      out.insert(out.end(),
                 {n->fcInit().get(), n->fcCond().get(), n->fcPost().get(), n->fcBody().get()});
      return;
    case nkForIn:
      // Only the body is handed out, so a walk meets nothing else of a for-in loop.
      out.push_back(n->fiBody().get());
      return;
    case nkExit:
      out.push_back(n->exCode().get());
      return;
    case nkAssert:
      out.insert(out.end(), {n->assertCond().get(), n->assertMsg().get()});
      return;
    case nkReturn:
      out.push_back(n->retVal().get());
      return;
    case nkDelete:
      addList(n->delIndices(), out);
      return;
    case nkFreeze:
      out.push_back(n->freezeTarget().get());
      return;
    case nkSelect:
      // The channel, value and block of one guard come before those of the next. The binding is a
      // string and not a child, which is why generateStacklessC adds it to BEGIN's variables
      // itself.
      for (const SelectGuard& g : n->selGuards())
        out.insert(out.end(), {g.sgChan.get(), g.sgValue.get(), g.sgBlock.get()});
      return;
    case nkComptime:
      out.push_back(n->comptimeBody().get());
      return;
    case nkField:
      out.push_back(n->fldExpr().get());
      return;
    case nkIndex:
      addList(n->idxIndices(), out);
      return;
    case nkCall:
      addList(n->callArgs(), out);
      return;
    case nkBinary:
      out.insert(out.end(), {n->binL().get(), n->binR().get()});
      return;
    case nkConcat:
      out.insert(out.end(), {n->catL().get(), n->catR().get()});
      return;
    case nkUnary:
      out.push_back(n->unOperand().get());
      return;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      out.push_back(n->incrTarget().get());
      return;
    case nkAssign:
      // The target comes first, so a walk meets the stored variable as an ordinary nkVar;
      // checkSequencing has to tell it apart by pointer.
      out.insert(out.end(), {n->asgnTarget().get(), n->asgnValue().get()});
      return;
    case nkTernary:
      out.insert(out.end(), {n->ternCond().get(), n->ternThen().get(), n->ternElse().get()});
      return;
    case nkRange:
      out.insert(out.end(), {n->rangeLo().get(), n->rangeHi().get()});
      return;
    case nkMatch:
      out.insert(out.end(), {n->matchL().get(), n->matchR().get()});
      return;
    case nkIn:
      addList(n->inIndices(), out);
      return;
    case nkGetline:
      out.insert(out.end(), {n->glTarget().get(), n->glSource().get()});
      return;
    case nkGetval:
      out.insert(out.end(), {n->gvTarget().get(), n->gvSource().get(), n->gvTimeout().get(),
                             n->gvNbytes().get()});
      return;
    case nkInvoke:
      out.push_back(n->invCallee().get());
      addList(n->invArgs(), out);
      return;
    case nkCollectionLit:
      // Grouped, not paired: a literal with two keyed entries yields both keys and then both
      // values.
      addList(n->collElements(), out);
      addList(n->collKeys(), out);
      addList(n->collValues(), out);
      return;
    case nkCoerce:
      out.push_back(n->coerceExpr().get());
      return;
    case nkFieldAccess:
      out.push_back(n->faTarget().get());
      return;
    case nkHatch:
      addList(n->hatchArgs(), out);
      return;
    case nkSlice:
      out.insert(out.end(), {n->sliceTarget().get(), n->sliceStart().get(), n->sliceEnd().get()});
      return;
    case nkTry:
      out.push_back(n->tryExpr().get());
      return;
    // Kinds without a case end the walk, nkVar and nkString but also nkFunctionDef, so a walk over
    // statements has to start at the function's body. A new kind with children needs a case here,
    // or its subtree goes unchecked.
    default:
      return;
  }
}

}  // namespace ombrix
