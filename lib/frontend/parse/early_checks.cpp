// checkEarlyErrors: one pre-order walk over the program with an explicit
// work stack (statement chains can be far deeper than the C stack), carrying
// whether the node lies inside a loop and inside a function.
#include "frontend/parse/early_checks.hpp"

#include <exception>
#include <vector>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/text/posixregex.hpp"

namespace ombrix {

namespace {

struct Work {
  const Node* node;
  bool inLoop;
  bool inFunction;
};

[[noreturn]] void failAt(const Node* n, const std::string& srcFile, const std::string& msg) {
  try {
    errAt(n->line, n->col, msg);
  } catch (ParseError& e) {
    if (!n->srcFile.empty() && n->srcFile != srcFile) e.srcFile = n->srcFile;
    throw;
  }
}

// Kinds whose code is moved, chosen or generated later; what they hold is
// checked where it lands, if at all.
bool isDeferredCode(NodeKind k) {
  switch (k) {
    case nkMacroDef:
    case nkQuote:
    case nkUnquote:
    case nkComptime:
    case nkCompileIf:
    case nkMacroInvoke:
      return true;
    default:
      return false;
  }
}

void checkNode(const Work& w, const std::string& srcFile) {
  const Node* n = w.node;
  switch (n->kind()) {
    case nkBreak:
      if (!w.inLoop) failAt(n, srcFile, "break used outside a loop");
      return;
    case nkContinue:
      if (!w.inLoop) failAt(n, srcFile, "continue used outside a loop");
      return;
    case nkReturn:
      if (!w.inFunction) failAt(n, srcFile, "return used outside a function");
      return;
    case nkRegex:
      try {
        (void)compileAwkEre(n->reText());
      } catch (const std::exception& e) {
        failAt(n, srcFile, e.what());
      }
      return;
    default:
      return;
  }
}

}  // namespace

void checkEarlyErrors(const Node* program, const std::string& srcFile) {
  if (program == nullptr || program->kind() != nkProgram) return;
  const NodeList& items = program->items();
  std::vector<Work> stack;
  std::vector<const Node*> children;
  // One allocation each for the usual depth and width, not a growth per level.
  stack.reserve(16);
  children.reserve(8);
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (*it) stack.push_back({it->get(), false, false});
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    const NodeKind k = w.node->kind();
    if (isDeferredCode(k)) continue;
    checkNode(w, srcFile);
    Work inner = w;
    switch (k) {
      case nkFunctionDef:
      case nkLambda:
        inner.inLoop = false;
        inner.inFunction = true;
        break;
      case nkWhile:
      case nkDoWhile:
      case nkForC:
      case nkForIn:
      case nkSelect:  // its arms are left like a loop's body
        inner.inLoop = true;
        break;
      default:
        break;
    }
    children.clear();
    forEachChild(w.node, [&](const Node* c) {
      if (c) children.push_back(c);
    });
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({*it, inner.inLoop, inner.inFunction});
  }
}

}  // namespace ombrix
