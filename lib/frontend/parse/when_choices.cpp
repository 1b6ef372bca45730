// The `when` items a program's second parse decides, and the walk that
// records their branches.
#include "frontend/parse/when_choices.hpp"

namespace ombrix {

// Finds `when` nodes with a struct, enum or built-in override at any depth in any branch, and
// records the branch decided for each one reached, keyed by file, line and column.
bool isTypeDeclaringWhen(const Node* n) {
  if (!n || n->kind() != nkCompileIf || !n->compileIsWhen()) return false;
  for (const NodeList& body : n->compileBodies())
    for (const NodeRef& item : body)
      if (anyNode(item.get(), [](const Node* c) {
            return c->kind() == nkStructDef || c->kind() == nkEnumDef ||
                   (c->kind() == nkFunctionDef && c->fnOverrideBuiltin());
          }))
        return true;
  return false;
}

void chooseTypeDeclaringWhens(const NodeList& items, WhenChoices& choices,
                              FunctionRef<std::int64_t(const Node*)> branchOf) {
  for (const NodeRef& item : items)
    walkPreOrder(item.get(), [&](const Node* n) {
      if (!isTypeDeclaringWhen(n)) return true;
      const std::int64_t taken = branchOf(n);
      // Still undecided: nothing is recorded, and the walk goes on into the branches to look for
      // nested ones.
      if (taken == -2) return true;
      choices.taken[{n->srcFile, n->line, n->col}] = taken;
      if (taken >= 0)
        chooseTypeDeclaringWhens(n->compileBodies()[static_cast<std::size_t>(taken)], choices,
                                 branchOf);
      // Keeps the walk out of branches not taken; the recursion above has already covered the
      // taken one.
      return false;
    });
}

}  // namespace ombrix
