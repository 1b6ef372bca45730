// The special variable reads a later operand may store into. The walk goes
// through each statement in the interpreter's operand order, keeping the
// special reads met so far; a store marks those of the names it changes.
// A statement whose parts run one after another (if, loops, blocks) starts
// over at each part.
#include "codegen/nim/nim_specials_order.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "codegen/nim/nim_lower.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

constexpr std::string_view kSpecialNames[] = {"FS",     "RS",      "OFS",      "ORS", "OFMT",
                                              "SUBSEP", "CONVFMT", "FILENAME", "NR",  "FNR",
                                              "RSTART", "RLENGTH", "ARGC",     "NF"};

bool isSpecialName(std::string_view n) {
  return std::find(std::begin(kSpecialNames), std::end(kSpecialNames), n) !=
         std::end(kSpecialNames);
}

// Built-ins that store into no special variable and run no user code.
bool leavesSpecials(std::string_view f) {
  static constexpr std::string_view kNames[] = {"length",  "substr", "index",  "sprintf", "toupper",
                                                "tolower", "int",    "sqrt",   "exp",     "log",
                                                "sin",     "cos",    "atan2",  "split",   "rand",
                                                "srand",   "close",  "fflush", "system"};
  return std::find(std::begin(kNames), std::end(kNames), f) != std::end(kNames);
}

struct Walk {
  std::set<const Node*>& marked;
  std::vector<const Node*> reads;

  // A store into `name`; "" for one into any of them.
  void stores(std::string_view name) {
    for (const Node* r : reads)
      if (name.empty() || r->varName() == name) marked.insert(r);
  }
  // The specials a store into this place changes.
  void storesInto(const Node* place) {
    if (!place) return;
    if (place->kind() == nkVar && isSpecialName(place->varName())) return stores(place->varName());
    if (place->kind() == nkField) stores("NF");
  }

  // A statement whose children run one after another.
  static bool sequenced(NodeKind k) {
    return k == nkIf || k == nkWhile || k == nkDoWhile || k == nkForC || k == nkForIn ||
           k == nkBlock || k == nkFunctionDef || k == nkRule || k == nkProgram;
  }
  static bool statement(NodeKind k) {
    return k == nkExprStmt || k == nkPrint || k == nkPrintf || k == nkReturn || k == nkLet ||
           k == nkDelete || k == nkExit || k == nkAssert;
  }

  // The operands of a place: its subscripts or field number, not itself.
  void placeOperands(const Node* place) {
    if (place && place->kind() != nkVar) forEachChild(place, [&](const Node* c) { visit(c); });
  }

  // A statement starts a list of its own (one inside an expression, in a
  // lambda's body, leaves the expression's list as it was).
  void visit(const Node* n) {
    if (!n) return;
    NodeKind k = n->kind();
    if (!sequenced(k) && !statement(k)) return visitOperand(n);
    std::vector<const Node*> outer = std::move(reads);
    reads.clear();
    if (sequenced(k))
      forEachChild(n, [&](const Node* c) {
        reads.clear();
        visit(c);
      });
    else
      visitOperand(n);
    reads = std::move(outer);
  }

  void visitOperand(const Node* n) {
    switch (n->kind()) {
      case nkVar:
        if (isSpecialName(n->varName())) reads.push_back(n);
        return;
      case nkAssign:
        visit(n->asgnValue().get());
        placeOperands(n->asgnTarget().get());
        return storesInto(n->asgnTarget().get());
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        placeOperands(n->incrTarget().get());
        return storesInto(n->incrTarget().get());
      case nkGetline:
        forEachChild(n, [&](const Node* c) {
          if (c != n->glTarget().get()) visit(c);
        });
        placeOperands(n->glTarget().get());
        for (std::string_view s : {"NR", "FNR", "NF", "FILENAME"}) stores(s);
        return storesInto(n->glTarget().get());
      case nkCall: {
        forEachChild(n, [&](const Node* c) { visit(c); });
        const std::string& f = n->callName();
        if (!n->callIsBuiltin() || !n->nsPath().empty()) return stores("");
        if (f == "match") {
          stores("RSTART");
          return stores("RLENGTH");
        }
        if (f == "sub" || f == "gsub") {
          const NodeList& a = n->callArgs();
          return a.size() < 3 ? stores("NF") : storesInto(a[2].get());
        }
        if (!leavesSpecials(f)) stores("");
        return;
      }
      case nkInvoke:
      case nkHatch:
        forEachChild(n, [&](const Node* c) { visit(c); });
        return stores("");
      default:
        forEachChild(n, [&](const Node* c) { visit(c); });
        return;
    }
  }
};

bool storesOFS(const Node* n) {
  bool found = false;
  walkPreOrder(n, [&](const Node* c) {
    if (found) return false;
    switch (c->kind()) {
      case nkAssign:
      case nkGetline: {
        const Node* t = c->kind() == nkAssign ? c->asgnTarget().get() : c->glTarget().get();
        found = t && t->kind() == nkVar && t->varName() == "OFS";
        break;
      }
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr: {
        const Node* t = c->incrTarget().get();
        found = t && t->kind() == nkVar && t->varName() == "OFS";
        break;
      }
      case nkCall:
        if (!c->callIsBuiltin() || !c->nsPath().empty()) {
          found = true;
        } else if (c->callName() == "sub" || c->callName() == "gsub") {
          const NodeList& a = c->callArgs();
          found = a.size() >= 3 && a[2] && a[2]->kind() == nkVar && a[2]->varName() == "OFS";
        } else {
          found = c->callName() != "match" && !leavesSpecials(c->callName());
        }
        break;
      case nkInvoke:
      case nkHatch:
        found = true;
        break;
      default:
        break;
    }
    return !found;
  });
  return found;
}

}  // namespace

void collectSpecialSnapshots(CodegenCtx& ctx, const Node* program) {
  Walk w{ctx.specialSnapshots, {}};
  w.visit(program);
}

bool mayStoreIntoOFS(const NodeList& operands, size_t from) {
  for (size_t i = from; i < operands.size(); ++i)
    if (operands[i] && storesOFS(operands[i].get())) return true;
  return false;
}

std::string specialReadAt(CodegenCtx& ctx, const Node* read, const std::string& code) {
  if (!ctx.specialSnapshots.contains(read)) return code;
  std::string t = freshTemp(ctx, "sp");
  return "(let " + t + " = " + code + "; " + t + ")";
}

}  // namespace ombrix
