#include "codegen/common/held_texts.hpp"

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

bool isTextSpecialName(std::string_view name) {
  for (std::string_view n : {"FS", "OFS", "ORS", "RS", "SUBSEP", "CONVFMT", "OFMT", "FILENAME"})
    if (name == n) return true;
  return false;
}

std::set<std::string> heldTextSpecials(const Node* program) {
  std::set<std::string> held;
  auto special = [](const Node* n) {
    return n && n->kind() == nkVar && !n->varIsFuncRef() && isTextSpecialName(n->varName());
  };
  walkPreOrder(program, [&](const Node* n) {
    // A plain text stored gives the text back; so does a piece of a
    // concatenation, whatever its value: only other stores and reads tell.
    // A -v or operand value is input text, told from its text only by such
    // a read too.
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign && special(n->asgnTarget().get())) {
      const Node* v = n->asgnValue().get();
      if (!v || (v->kind() != nkString && v->kind() != nkConcat))
        held.insert(n->asgnTarget()->varName());
    }
    forEachChild(n, [&](const Node* c) {
      if (!special(c) || n->kind() == nkConcat) return;
      if (n->kind() == nkAssign && n->asgnOp() == aoAssign && n->asgnTarget().get() == c) return;
      held.insert(c->varName());
    });
    return true;
  });
  return held;
}

}  // namespace ombrix
