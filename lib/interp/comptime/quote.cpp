// Quote evaluation: one deep copy of the quoted tree, renamed in place for
// hygiene, then its unquotes evaluated in tree order and spliced. Every walk
// uses an explicit stack, so a deep quoted tree cannot overflow the native
// stack. Spliced Ast values are copied again, never shared.
#include "interp/comptime/quote.hpp"

#include <atomic>

#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/comptime/comptime.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Shared by every interpreter and thread; only distinctness of the names
// is relied on, so a relaxed increment is enough.
std::atomic<int64_t> hygieneCounter{0};

bool isBoundary(const Node* n) noexcept { return n->kind() == nkQuote || n->kind() == nkUnquote; }

// Direct children of n, in walk order.
void childrenOf(Node* n, std::vector<Node*>& out) {
  out.clear();
  forEachChild(n, [&out](Node* c) {
    if (c) out.push_back(c);
  });
}

const std::string* renamed(const RenameTable& table, const std::string& name) {
  for (const auto& [from, to] : table)
    if (from == name) return &to;
  return nullptr;
}

void renameField(std::string& field, const RenameTable& table) {
  if (const std::string* to = renamed(table, field)) field = *to;
}

template <class Slot>
void renameField(std::string& field, const RenameTable& table, Slot& slot) {
  if (const std::string* to = renamed(table, field)) {
    field = *to;
    slot = 0;  // resolved afresh under the new name
  }
}

void renameOne(Node* n, const RenameTable& table) {
  switch (n->kind()) {
    case nkLet:
    case nkLocal:
    case nkStatic:
      renameField(n->declName(), table);
      renameField(n->declOriginalName(), table);
      break;
    case nkForIn:
      renameField(n->fiVar(), table, n->fiKeyHoist());
      renameField(n->fiArr(), table, n->fiSlot());
      break;
    case nkDelete:
      renameField(n->delArr(), table, n->delSlot());
      break;
    case nkVar:
      if (const std::string* to = renamed(table, n->varName())) {
        n->varName() = *to;
        n->varIsBuiltinScalar() = isBuiltinVarName(*to);
        n->varSlot() = 0;
      }
      break;
    case nkIndex:
      renameField(n->idxArr(), table, n->idxSlot());
      break;
    case nkIn:
      renameField(n->inArr(), table, n->inSlot());
      break;
    default:
      break;
  }
}

// Renames in a tree the caller owns; quotes and unquotes inside stay as
// they are.
void renameInPlace(Node* root, const RenameTable& table) {
  if (!root || isBoundary(root)) return;
  std::vector<Node*> stack{root}, kids;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    renameOne(n, table);
    childrenOf(n, kids);
    for (Node* c : kids)
      if (!isBoundary(c)) stack.push_back(c);
  }
}

[[noreturn]] void raiseLine(const char* head, const Node* u) {
  throw ValueError(std::string(head) + std::to_string(u->line) + ")");
}

// The literal a non-Ast value splices as.
NodeRef scalarLiteral(const AwkValue& v, const Node* u) {
  switch (v.extKind) {
    case vekCollection:
    case vekStruct:
    case vekBytes:
    case vekCallable:
      if (v.extRef)
        raiseLine(
            "cannot unquote a collection/struct/bytes/callable value - only a scalar or "
            "an Ast is spliceable (line ",
            u);
      break;
    default:
      break;
  }
  AwkValue c = v;
  if (c.extKind == vekRegex) return newString(toStr(c).view(), u->line, u->col);
  classifyValue(c);
  if (c.flags & flagIsStr) return newString(toStr(c).view(), u->line, u->col);
  double x = toNum(c);
  return newNumber(x, numberLiteralText(x), u->line, u->col);
}

// The tree an unquote in expression position stands for, given its value.
NodeRef exprSplice(const AwkValue& v, const Node* u) {
  if (Node* ast = v.extKind == vekAst ? asNode(v.extRef) : nullptr) {
    NodeRef t = copyTree(ast);
    if (t->kind() == nkBlock)
      raiseLine(
          "cannot splice a `quote { statements }` into an expression position; use "
          "`quote( expr )` there (line ",
          u);
    return t;
  }
  return scalarLiteral(v, u);
}

// An unquote met by the walk: at an expression position, or standing alone
// as a statement of a block (then exprStmt and block are set).
struct UnquoteSite {
  Node* unquote;
  Node* exprStmt;
  Node* block;
};

struct Splice {
  Node* exprStmt;
  Node* block;
  NodeList stmts;
};

void findUnquotes(Node* root, std::vector<UnquoteSite>& sites) {
  struct Item {
    Node* n;
    Node* block;  // set: n is an unquote statement of this block
  };
  std::vector<Item> stack{Item{root, nullptr}};
  std::vector<Node*> kids;
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    Node* n = it.n;
    if (it.block) {
      sites.push_back(UnquoteSite{n->esExpr().get(), n, it.block});
      continue;
    }
    // An inner quote's unquotes belong to it.
    if (n->kind() == nkQuote) continue;
    if (n->kind() == nkUnquote) {
      sites.push_back(UnquoteSite{n, nullptr, nullptr});
      continue;
    }
    if (n->kind() == nkBlock) {
      const NodeList& stmts = n->blkStmts();
      for (size_t i = stmts.size(); i-- > 0;) {
        Node* s = stmts[i].get();
        if (!s) continue;
        bool alone = s->kind() == nkExprStmt && s->esExpr() && s->esExpr()->kind() == nkUnquote;
        stack.push_back(Item{s, alone ? n : nullptr});
      }
      continue;
    }
    childrenOf(n, kids);
    for (size_t i = kids.size(); i-- > 0;) stack.push_back(Item{kids[i], nullptr});
  }
}

// Replaces the unquotes of a tree the caller owns, evaluating each exactly
// once, in tree order. Expression sites take the spliced tree's contents in
// place; statement sites holding a statement Ast are spliced into their
// block afterwards, so that no list changes while sites are pending.
void substituteInPlace(Interp& in, Node* root) {
  std::vector<UnquoteSite> sites;
  findUnquotes(root, sites);
  if (sites.empty()) return;
  std::vector<Splice> splices;
  for (const UnquoteSite& s : sites) {
    AwkValue v;
    evalExpr(in, s.unquote->unqExpr().get(), v);
    Node* ast = v.extKind == vekAst ? asNode(v.extRef) : nullptr;
    if (s.block && ast) {
      NodeRef t = copyTree(ast);
      Splice sp{s.exprStmt, s.block, {}};
      if (t->kind() == nkBlock && !t->blkArena())
        sp.stmts = t->blkStmts();
      else if (t->kind() == nkBlock)
        sp.stmts.push_back(std::move(t));
      else
        sp.stmts.push_back(newExprStmt(std::move(t)));
      splices.push_back(std::move(sp));
      continue;
    }
    // A statement unquote of a scalar keeps its statement around the
    // literal; the value already computed is the one spliced.
    NodeRef t = exprSplice(v, s.unquote);
    assignNodeContents(*s.unquote, *t);
  }
  for (size_t i = 0; i < splices.size(); ++i) {
    Node* block = splices[i].block;
    if (!block) continue;
    NodeList rebuilt;
    for (NodeRef& stmt : block->blkStmts()) {
      Splice* sp = nullptr;
      for (size_t j = i; j < splices.size() && !sp; ++j)
        if (splices[j].block == block && splices[j].exprStmt == stmt.get()) sp = &splices[j];
      if (!sp) {
        rebuilt.push_back(std::move(stmt));
        continue;
      }
      for (NodeRef& t : sp->stmts) rebuilt.push_back(std::move(t));
      sp->block = nullptr;  // done
    }
    block->blkStmts() = std::move(rebuilt);
  }
}

// The root itself may be an unquote (quote(`x`)): it is replaced like any
// other expression site.
NodeRef substituteRoot(Interp& in, NodeRef root) {
  if (!root) return root;
  if (root->kind() == nkUnquote) return unquoteScalar(in, root.get());
  substituteInPlace(in, root.get());
  return root;
}

}  // namespace

bool isBuiltinVarName(std::string_view n) noexcept {
  switch (n.size()) {
    case 2:
      return n == "FS" || n == "NF" || n == "NR" || n == "RS";
    case 3:
      return n == "FNR" || n == "OFS" || n == "ORS";
    case 4:
      return n == "ARGC" || n == "OFMT";
    case 6:
      return n == "RSTART" || n == "SUBSEP";
    case 7:
      return n == "CONVFMT" || n == "RLENGTH";
    case 8:
      return n == "FILENAME";
    default:
      return false;
  }
}

void collectQuoteDecls(Node* node, std::vector<std::string>& names) {
  if (!node || isBoundary(node)) return;
  std::vector<Node*> stack{node}, kids;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind() == nkLet || n->kind() == nkLocal) {
      bool known = false;
      for (const std::string& s : names) known = known || s == n->declName();
      if (!known) names.push_back(n->declName());
    }
    childrenOf(n, kids);
    for (size_t i = kids.size(); i-- > 0;)
      if (!isBoundary(kids[i])) stack.push_back(kids[i]);
  }
}

NodeRef renameInQuote(Node* node, const RenameTable& table) {
  if (!node) return NodeRef();
  NodeRef copy = copyTree(node);
  renameInPlace(copy.get(), table);
  return copy;
}

NodeRef hygienizeQuote(Node* body) {
  std::vector<std::string> names;
  collectQuoteDecls(body, names);
  if (names.empty()) return NodeRef(body);
  RenameTable table;
  table.reserve(names.size());
  for (std::string& n : names) {
    int64_t c = hygieneCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    std::string fresh = "__hyg" + std::to_string(c) + "_" + n;
    table.emplace_back(std::move(n), std::move(fresh));
  }
  return renameInQuote(body, table);
}

NodeRef substituteUnquotes(Interp& in, Node* node) {
  if (!node) return NodeRef();
  return substituteRoot(in, copyTree(node));
}

NodeRef unquoteScalar(Interp& in, Node* u) {
  AwkValue v;
  evalExpr(in, u->unqExpr().get(), v);
  return exprSplice(v, u);
}

AwkValue evalQuote(Interp& in, Node* quote) {
  Node* body = quote->quoteBody().get();
  if (!body) return newAwkValueBox(nullptr, vekAst, flagIsStr | flagClassified);
  NodeRef hyg = hygienizeQuote(body);
  // A renamed tree is already a private copy; otherwise copy once here.
  NodeRef tree = hyg.get() == body ? copyTree(body) : std::move(hyg);
  tree = substituteRoot(in, std::move(tree));
  return newAwkValueBox(tree.get(), vekAst, flagIsStr | flagClassified);
}

int64_t hygieneCounterValue() noexcept { return hygieneCounter.load(std::memory_order_relaxed); }

}  // namespace ombrix
