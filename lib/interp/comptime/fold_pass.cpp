// The compile-time fold. The pass first marks every node that is or holds a
// compile-time form and descends only into marked nodes, so the ordinary
// bulk of a program (and its long expression chains) is never walked
// recursively; trees that macros return are marked as they arrive. Analysed
// fragment programs are reused until the fold changes a declaration.
#include "interp/comptime/fold_pass.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/tasks/thread_carrier.hpp"

namespace ombrix {

namespace {

// Expansions begun in one run, over the whole program and every depth.
constexpr int64_t kMaxExpansions = 100000;

bool isForm(const Node* n) {
  switch (n->kind()) {
    case nkComptime:
    case nkMacroInvoke:
      return true;
    case nkCompileIf:
      return n->compileIsWhen();
    case nkFunctionDef:
      return n->fnIsMacro();
    default:
      return false;
  }
}

bool isWhen(const Node* n) { return n && n->kind() == nkCompileIf && n->compileIsWhen(); }

// The index of the branch a `when` takes, the first whose condition holds
// or the `else`; -1 for none.
template <class Holds>
std::int64_t takenBranch(const Node* when, Holds&& holds) {
  const NodeList& conds = when->compileConds();
  const std::size_t branches = when->compileBodies().size();
  for (std::size_t i = 0; i < branches; ++i)
    if (i >= conds.size() || !conds[i] || holds(conds[i].get()))
      return static_cast<std::int64_t>(i);
  return -1;
}

constexpr const char* kSignalMessage = "next, nextfile and exit cannot leave compile-time code";

class Folder {
 public:
  Folder(Node* program, Dialect dialect, const FragmentPolicy& policy)
      : program_(program), dialect_(dialect), policy_(policy) {}

  void run() {
    markForms(program_);
    fold(program_);
  }

 private:
  // Marks each form and all its ancestors under root (iterative).
  void markForms(Node* root) {
    std::unordered_map<Node*, Node*> parent;
    std::vector<std::pair<Node*, Node*>> stack{{root, nullptr}};
    while (!stack.empty()) {
      Node* n = stack.back().first;
      Node* p = stack.back().second;
      stack.pop_back();
      parent[n] = p;
      if (isForm(n))
        for (Node* x = n; x && marked_.insert(x).second; x = parent[x]) {
        }
      forEachChild(n, [&](Node* c) {
        if (c) stack.emplace_back(c, n);
      });
    }
  }

  NodeRef fold(Node* node) {
    if (!node) return nullptr;
    if (!marked_.count(node)) return NodeRef(node);
    const bool decl = isFragmentDeclKind(node->kind());
    if (decl) declStack_.push_back(node);
    NodeRef folded = foldMarked(node);
    // Inside a declaration the caller stores the result where the node
    // stood, so fragments that may reach that declaration copy it anew
    // from now on.
    if (!declStack_.empty()) cache_.invalidate(declStack_.front());
    if (decl) declStack_.pop_back();
    return folded;
  }

  NodeRef foldMarked(Node* node) {
    switch (node->kind()) {
      case nkComptime:
        return foldComptime(node);
      case nkMacroInvoke: {
        NodeRef tree = expandInvoke(node);
        // A result that is again an invocation expands here, in a loop, so
        // a macro that re-invokes itself costs no native stack per round.
        while (tree->kind() == nkMacroInvoke) tree = expandInvoke(tree.get());
        if (tree->kind() == nkBlock)
          throw newComptimeError(
              "macro '" + node->miName() +
                  "!' used as an expression must quote an expression, not a block",
              node);
        return fold(tree.get());
      }
      case nkProgram:
        node->items() = expandItems(node->items(), true);
        return NodeRef(node);
      case nkBlock:
        node->blkStmts() = expandItems(node->blkStmts(), false);
        return NodeRef(node);
      default:
        mapChildren(node, [this](Node* c) { return fold(c); });
        return NodeRef(node);
    }
  }

  NodeRef foldComptime(Node* node) {
    // Forms inside the body go first, innermost first.
    mapChildren(node, [this](Node* c) { return fold(c); });
    AwkValue v;
    try {
      v = runFragment(program_, dialect_, node, {}, policy_, &cache_);
    } catch (const ComptimeError&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const InterpSignal&) {
      throw newComptimeError(std::string("comptime evaluation failed: ") + kSignalMessage, node);
    } catch (const std::exception& e) {
      throw newComptimeError(std::string("comptime evaluation failed: ") + e.what(), node);
    }
    return materialize(v, node);
  }

  NodeRef expandInvoke(Node* inv) {
    const std::string& name = inv->miName();
    if (++expandCount_ > kMaxExpansions)
      throw newComptimeError(
          "macro expansion did not terminate (possible cycle at '" + name + "!')", inv);
    NodeRef call = newCall(name, inv->miArgs(), false, inv->line, inv->col);
    NodeRef wrapped = newComptime(std::move(call), false, inv->line, inv->col);
    AwkValue v;
    try {
      v = runFragment(program_, dialect_, wrapped.get(), {}, policy_, &cache_);
    } catch (const ComptimeError&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const InterpSignal&) {
      throw newComptimeError("macro '" + name + "!' evaluation failed: " + kSignalMessage, inv);
    } catch (const std::exception& e) {
      throw newComptimeError("macro '" + name + "!' evaluation failed: " + e.what(), inv);
    }
    Node* ast = v.extKind == vekAst ? asNode(v.extRef) : nullptr;
    if (!ast)
      throw newComptimeError("macro '" + name + "!' must return an Ast (build one with `quote`)",
                             inv);
    NodeRef tree = copyTree(ast);
    markForms(tree.get());
    return tree;
  }

  // Errors of a condition pass unwrapped; next, nextfile and exit are no
  // errors and would otherwise reach the driver as a bare signal.
  bool whenHolds(Node* cond, const NodeList& itemsSoFar) {
    try {
      return evalWhenCond(program_, dialect_, cond, itemsSoFar, policy_, &cache_);
    } catch (const InterpSignal&) {
      throw newComptimeError(kSignalMessage, cond);
    }
  }

  // The invocation a statement-position result consists of: the result
  // itself or the one statement of a plain block.
  static Node* soleInvocation(Node* tree) {
    if (tree->kind() == nkBlock && !tree->blkArena() && tree->blkStmts().size() == 1)
      return macroInvokeOf(tree->blkStmts()[0].get());
    return macroInvokeOf(tree);
  }

  void appendInvocation(Node* inv, bool topLevel, NodeList& out) {
    NodeRef tree = expandInvoke(inv);
    // A result that is only another invocation expands here, in a loop, so
    // a macro that re-invokes itself costs no native stack per round.
    while (Node* again = soleInvocation(tree.get())) tree = expandInvoke(again);
    NodeList stmts;
    if (tree->kind() == nkBlock && !tree->blkArena())
      stmts = tree->blkStmts();
    else if (tree->kind() == nkBlock)
      stmts.push_back(tree);
    else
      stmts.push_back(newExprStmt(tree));
    NodeList expanded = expandItems(stmts, false);
    if (!topLevel) {
      for (NodeRef& s : expanded) out.push_back(std::move(s));
      return;
    }
    NodeRef action = newBlock(std::move(expanded), inv->line, inv->col);
    out.push_back(
        newRule(newPatBegin(inv->line, inv->col, false), std::move(action), inv->line, inv->col));
  }

  NodeList expandItems(const NodeList& items, bool topLevel) {
    NodeList out;
    out.reserve(items.size());
    // A snapshot: fragments evaluated meanwhile read the program's list.
    NodeList snapshot = items;
    for (const NodeRef& item : snapshot) {
      Node* n = item.get();
      if (isWhen(n) && marked_.count(n)) {
        const std::int64_t taken =
            takenBranch(n, [this, &out](Node* cond) { return whenHolds(cond, out); });
        if (taken >= 0)
          for (NodeRef& c : expandItems(n->compileBodies()[static_cast<size_t>(taken)], topLevel))
            out.push_back(std::move(c));
        continue;
      }
      if (n && n->kind() == nkFunctionDef && n->fnIsMacro()) continue;
      if (Node* inv = n && marked_.count(n) ? macroInvokeOf(n) : nullptr) {
        appendInvocation(inv, topLevel, out);
        continue;
      }
      out.push_back(fold(n));
    }
    return out;
  }

  Node* program_;
  Dialect dialect_;
  FragmentPolicy policy_;
  int64_t expandCount_ = 0;
  std::unordered_set<const Node*> marked_;
  FragmentCache cache_;
  std::vector<const Node*> declStack_;  // declarations being folded, outermost first
};

}  // namespace

Node* macroInvokeOf(Node* stmt) {
  if (!stmt) return nullptr;
  if (stmt->kind() == nkMacroInvoke) return stmt;
  if (stmt->kind() == nkExprStmt) {
    Node* e = stmt->esExpr().get();
    if (e && e->kind() == nkMacroInvoke) return e;
  }
  return nullptr;
}

bool hasCompileTimeForms(Node* node) {
  bool found = false;
  walkPreOrder(node, [&](Node* n) {
    if (isForm(n)) found = true;
    return !found;
  });
  return found;
}

namespace {

// The workers that compile-time code hatches end with the pass, joined:
// emitting code or building a program runs no shutdown of its own. Only
// when the pass started them all (no worker came before it).
struct JoinFoldWorkers {
  bool own = !threadAnySlotTaken();
  ~JoinFoldWorkers() {
    if (own && threadAnySlotTaken()) threadShutdown();
  }
};

bool declaringWhen(const Node* n);

bool declaresTraitsOrImpls(const NodeList& items) {
  for (const NodeRef& n : items)
    if (n && (n->kind() == nkTraitDef || n->kind() == nkImplDef || declaringWhen(n.get())))
      return true;
  return false;
}

// A `when` some branch of which declares a trait or an impl.
bool declaringWhen(const Node* n) {
  if (!isWhen(n)) return false;
  for (const NodeList& body : n->compileBodies())
    if (declaresTraitsOrImpls(body)) return true;
  return false;
}

// Every declaration but traits and impls, through every branch, in source
// order: what a condition decided this early may call.
void gatherPlainDecls(const NodeList& items, NodeList& out) {
  for (const NodeRef& n : items) {
    if (!n || n->kind() == nkTraitDef || n->kind() == nkImplDef) continue;
    if (isWhen(n.get())) {
      for (const NodeList& body : n->compileBodies()) gatherPlainDecls(body, out);
      continue;
    }
    if (isFragmentDeclKind(n->kind())) out.push_back(n);
  }
}

class DeclWhenResolver {
 public:
  DeclWhenResolver(Dialect dialect, const FragmentPolicy& policy, NodeList decls)
      : dialect_(dialect), policy_(policy), decls_(std::move(decls)) {}

  // Into `taken`, the branch each `when` that declares a struct, an enum or
  // an override takes, of every file, in function bodies and actions too;
  // through the taken branches only.
  void choose(const NodeList& items, WhenChoices& choices) {
    chooseTypeDeclaringWhens(items, choices,
                             [this](const Node* when) { return takenBranch(when); });
  }

  // The items with each declaring `when` replaced by its taken branch.
  NodeList resolve(const NodeList& items) {
    NodeList out;
    out.reserve(items.size());
    for (const NodeRef& item : items) {
      Node* n = item.get();
      if (!declaringWhen(n)) {
        out.push_back(item);
        continue;
      }
      const std::int64_t taken = takenBranch(n);
      if (taken < 0) continue;
      for (NodeRef& c : resolve(n->compileBodies()[static_cast<size_t>(taken)]))
        out.push_back(std::move(c));
    }
    return out;
  }

 private:
  std::int64_t takenBranch(const Node* when) {
    return ombrix::takenBranch(when, [this](Node* cond) { return holds(cond); });
  }

  bool holds(Node* cond) {
    try {
      return evalWhenCond(nullptr, dialect_, cond, decls_, policy_, nullptr);
    } catch (const InterpSignal&) {
      throw newComptimeError(kSignalMessage, cond);
    }
  }

  Dialect dialect_;
  FragmentPolicy policy_;
  NodeList decls_;
};

}  // namespace

void resolveDeclaringWhens(Node* program, Dialect dialect, const FragmentPolicy& policy) {
  if (!program || program->kind() != nkProgram) return;
  const NodeList& items = program->items();
  if (std::none_of(items.begin(), items.end(),
                   [](const NodeRef& n) { return declaringWhen(n.get()); }))
    return;
  JoinFoldWorkers join;
  NodeList decls;
  gatherPlainDecls(items, decls);
  program->items() = DeclWhenResolver(dialect, policy, std::move(decls)).resolve(items);
}

WhenChoices decideTypeDeclaringWhens(Node* program, Dialect dialect, const FragmentPolicy& policy) {
  WhenChoices choices;
  choices.decided = true;
  if (!program || program->kind() != nkProgram) return choices;
  const NodeList& items = program->items();
  JoinFoldWorkers join;
  NodeList decls;
  gatherPlainDecls(items, decls);
  DeclWhenResolver(dialect, policy, std::move(decls)).choose(items, choices);
  return choices;
}

void comptimeFold(Node* program, Dialect dialect, const FragmentPolicy& policy) {
  if (!program || !hasCompileTimeForms(program)) return;
  JoinFoldWorkers join;
  Folder(program, dialect, policy).run();
}

}  // namespace ombrix
