// Array slots, subscripts and element keys.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_expr.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

// Builds the text of keyed array calls; the other entries either throw CEmitUnsupported or give
// the answer that claims nothing, such as false or an empty key shape.
std::string arrSlotExpr(std::string_view arr, LowerCtx&) {
  throw CEmitUnsupported("unregistered array variable: " + std::string(arr));
}

std::string emitSubscriptKey(const NodeList&, LowerCtx&) {
  throw CEmitUnsupported("unsupported expression in --emit-c: subscript");
}

std::string emitLongIndex(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("unsupported expression in --emit-c: " +
                         std::string(n ? nodeKindName(n->kind()) : "nil"));
}

KeyShape subscriptKeyShape(const NodeList&, LowerCtx&) { return {}; }

std::pair<KeyShape, std::string> hoistSubscriptKeys(const KeyShape& shape, bool, bool) {
  return {shape, ""};
}

// An empty suffix selects the string key: prefix "get", slot "3" and strKey "k" give get(3, k).
// With suffix "_ii" and parts i and j the result is get_ii(3, i, j) and strKey is ignored. extra
// is pasted as is, so it must bring its own leading comma.
std::string emitArrayKeyCall(std::string_view prefix, std::string_view slot, const KeyShape& shape,
                             std::string_view strKey, std::string_view extra) {
  std::string s(prefix);
  s += shape.suffix;
  s += '(';
  s += slot;
  if (shape.suffix.empty()) {
    s += ", ";
    s += strKey;
  } else {
    for (const std::string& p : shape.parts) {
      s += ", ";
      s += p;
    }
  }
  s += extra;
  s += ')';
  return s;
}

bool isArrayElemRead(const Node*, LowerCtx&) { return false; }

bool isProvenInBounds(const Node*) { return false; }

}  // namespace ombrix
