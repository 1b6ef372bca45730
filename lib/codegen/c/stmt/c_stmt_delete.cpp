// delete of one element or of a whole array, ENVIRON and ARGV included.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_stmt.hpp"

namespace ombrix {

// The forms are tried from the most special name down to the plain array: ENVIRON and ARGV have
// runtime calls of their own, a variable holding a collection comes next, and only what is left is
// looked up as an array slot.
void stmtDelete(const Node* n, LowerCtx& cx) {
  const std::string& a = n->delArr();
  const NodeList& idx = n->delIndices();
  checkNotWriteBuiltin(a);
  if (a == "ENVIRON" || a == "ARGV") {
    std::string fam = a == "ENVIRON" ? "ombrix_environ_" : "ombrix_argv_";
    if (idx.empty())
      cx.line(fam + "clear();");
    else
      cx.line(specialArrayFn(a, "del") + "(" + specialArrayKey(idx, cx) + ");");
    return;
  }
  if (isValueElemBase(a, cx)) {
    cx.line(valueElemDelete(a, idx, cx));
    return;
  }
  std::string slot = arrSlotExpr(a, cx);
  // `delete a` has no subscript and empties the array in its slot.
  if (idx.empty()) {
    cx.line("ombrix_a_clear(" + slot + ");");
    return;
  }
  KeyShape shape = keyShapeOf(idx, cx);
  std::string key = shapeKeyText(shape, idx, cx);
  cx.line(emitArrayKeyCall("ombrix_a_del", slot, shape, key, "") + ";");
}

}  // namespace ombrix
