// The variable reads a later operand may store into. The walk goes through
// each statement in the interpreter's operand order, keeping the reads met
// so far; a store marks those of the names it changes.
// A statement whose parts run one after another (if, loops, blocks) starts
// over at each part.
#include "codegen/nim/nim_specials_order.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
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

// What a call of a user function may store: the globals its body names as
// places (with those of the functions it calls), or anything at all when
// it reaches code no name tells (a function value, a namespaced call, a
// built-in that may run user code).
struct FnStores {
  bool any = false;
  std::set<std::string> names;
  std::vector<std::string> callees;
};

// The reference parameters' positions of a function.
std::vector<bool> refParams(const Node* fn) {
  std::vector<bool> out;
  for (ParamMode m : fn->fnParamModes()) out.push_back(bindsCallerVar(m));
  return out;
}

using FnTable = std::map<std::string, const Node*>;

bool isUserCall(const Node* c) { return !c->callIsBuiltin() && c->nsPath().empty(); }

// A built-in that runs no user code and stores no scalar the walk follows
// (sub, gsub, match and getline are followed apart).
bool builtinLeavesScalars(const Node* c) {
  const std::string& f = c->callName();
  return f == "match" || f == "sub" || f == "gsub" || leavesSpecials(f);
}

FnStores directStores(const Node* fn, const FnTable& fns) {
  FnStores out;
  std::set<std::string> params(fn->fnParams().begin(), fn->fnParams().end());
  auto place = [&](const Node* t) {
    if (t && t->kind() == nkVar && !params.contains(t->varName())) out.names.insert(t->varName());
  };
  walkPreOrder(fn->fnBody().get(), [&](const Node* c) {
    switch (c->kind()) {
      case nkAssign:
        place(c->asgnTarget().get());
        break;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        place(c->incrTarget().get());
        break;
      case nkGetline:
        place(c->glTarget().get());
        break;
      case nkCall: {
        const NodeList& a = c->callArgs();
        if (!isUserCall(c)) {
          if (!c->callIsBuiltin() || !c->nsPath().empty() || !builtinLeavesScalars(c))
            out.any = true;
          else if ((c->callName() == "sub" || c->callName() == "gsub") && a.size() >= 3)
            place(a[2].get());
          break;
        }
        auto it = fns.find(c->callName());
        if (it == fns.end()) {
          out.any = true;
          break;
        }
        out.callees.push_back(c->callName());
        std::vector<bool> refs = refParams(it->second);
        for (size_t i = 0; i < a.size() && i < refs.size(); ++i)
          if (refs[i]) place(a[i].get());
        break;
      }
      case nkInvoke:
      case nkHatch:
        out.any = true;
        break;
      default:
        break;
    }
    return !out.any;
  });
  return out;
}

// Each function's stores with those of every function it reaches.
std::map<std::string, FnStores> functionStores(const FnTable& fns) {
  std::map<std::string, FnStores> out;
  for (const auto& [name, fn] : fns) out.emplace(name, directStores(fn, fns));
  for (bool grew = true; grew;) {
    grew = false;
    for (auto& [name, s] : out)
      for (const std::string& callee : s.callees) {
        const FnStores& c = out.at(callee);
        if (c.any && !s.any) s.any = grew = true;
        for (const std::string& v : c.names) grew = s.names.insert(v).second || grew;
      }
  }
  return out;
}

struct Walk {
  std::set<const Node*>& marked;
  const FnTable& fns;
  const std::map<std::string, FnStores>& fnStores;
  std::vector<const Node*> reads;
  // The parameters of the function and lambdas around the statement: no
  // call of a named function changes them.
  std::vector<const std::vector<std::string>*> params;
  // What the program's operator implementations may store (null without
  // any): an operator may call one once its operands have run.
  const FnStores* opImpls;

  bool isParam(std::string_view name) const {
    for (const auto* ps : params)
      if (std::find(ps->begin(), ps->end(), name) != ps->end()) return true;
    return false;
  }

  // A store into `name`, made once the store's own operands (the reads
  // from `before` on) have run: those of a special variable are taken
  // where they stand all the same.
  void stores(std::string_view name, size_t before = SIZE_MAX) {
    for (size_t i = 0; i < reads.size(); ++i)
      if (reads[i]->varName() == name && (i < before || isSpecialName(name)))
        marked.insert(reads[i]);
  }
  // A store into any special variable.
  void storesSpecials() {
    for (const Node* r : reads)
      if (isSpecialName(r->varName())) marked.insert(r);
  }
  // What a call stores into the variables read before its operands (the
  // first `before` reads): they run before it does.
  void callStores(size_t before, const FnStores* s) {
    storesSpecials();
    for (size_t i = 0; i < before; ++i) {
      const std::string& v = reads[i]->varName();
      if (isSpecialName(v) || isParam(v)) continue;
      if (!s || s->any || s->names.contains(v)) marked.insert(reads[i]);
    }
  }
  // The variables a call lends its reference parameters.
  void lentStores(const Node* call, const Node* fn, size_t before) {
    std::vector<bool> refs = refParams(fn);
    const NodeList& a = call->callArgs();
    for (size_t i = 0; i < a.size() && i < refs.size(); ++i)
      if (refs[i] && a[i] && a[i]->kind() == nkVar) stores(a[i]->varName(), before);
  }
  // The variables a store into this place changes.
  void storesInto(const Node* place, size_t before) {
    if (!place) return;
    if (place->kind() == nkVar) return stores(place->varName(), before);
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
  // Anything else in a place's position is a value that runs whole (an
  // operator or a call whose field is read).
  void placeOperands(const Node* place) {
    if (!place || place->kind() == nkVar) return;
    NodeKind k = place->kind();
    if (k != nkIndex && k != nkField && k != nkFieldAccess && k != nkSlice) return visit(place);
    forEachChild(place, [&](const Node* c) { visit(c); });
  }
  // A call's operand that is a place it stores into, or a variable it is
  // handed as itself (a collection a built-in may change in place, a
  // struct whose field is read): its operands only. A special variable
  // holds no such value.
  void operand(const Node* c, bool isPlace) {
    if (isPlace && c && c->kind() == nkVar && isSpecialName(c->varName())) return visit(c);
    if (isPlace) return placeOperands(c);
    visit(c);
  }

  // A statement starts a list of its own (one inside an expression, in a
  // lambda's body, leaves the expression's list as it was).
  void visit(const Node* n) {
    if (!n) return;
    NodeKind k = n->kind();
    if (!sequenced(k) && !statement(k)) return visitOperand(n);
    std::vector<const Node*> outer = std::move(reads);
    reads.clear();
    if (k == nkFunctionDef) params.push_back(&n->fnParams());
    if (sequenced(k))
      forEachChild(n, [&](const Node* c) {
        reads.clear();
        visit(c);
      });
    else
      visitOperand(n);
    if (k == nkFunctionDef) params.pop_back();
    reads = std::move(outer);
  }

  void visitCall(const Node* n) {
    size_t before = reads.size();
    const NodeList& a = n->callArgs();
    const std::string& f = n->callName();
    if (!isUserCall(n)) {
      bool builtin = n->callIsBuiltin() && n->nsPath().empty();
      bool subs = builtin && (f == "sub" || f == "gsub");
      // Only the plain built-ins take their operands as values.
      bool values = builtin && (leavesSpecials(f) || f == "match" || subs);
      for (size_t i = 0; i < a.size(); ++i)
        operand(a[i].get(), !values || (subs && i == 2) || (f == "split" && i == 1));
      if (!builtin) return callStores(before, nullptr);
      if (f == "match") {
        stores("RSTART");
        return stores("RLENGTH");
      }
      if (subs) return a.size() < 3 ? stores("NF") : storesInto(a[2].get(), before);
      if (!leavesSpecials(f)) callStores(before, nullptr);
      return;
    }
    auto it = fns.find(f);
    std::vector<bool> refs;
    if (it != fns.end()) refs = refParams(it->second);
    for (size_t i = 0; i < a.size(); ++i)
      operand(a[i].get(), i < refs.size() && refs[i] && a[i] && a[i]->kind() == nkVar);
    if (it == fns.end()) return callStores(before, nullptr);
    callStores(before, &fnStores.at(f));
    lentStores(n, it->second, before);
  }

  void visitOperand(const Node* n) {
    switch (n->kind()) {
      case nkVar:
        if (!n->varIsFuncRef()) reads.push_back(n);
        return;
      case nkAssign: {
        size_t before = reads.size();
        visit(n->asgnValue().get());
        placeOperands(n->asgnTarget().get());
        return storesInto(n->asgnTarget().get(), before);
      }
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr: {
        size_t before = reads.size();
        placeOperands(n->incrTarget().get());
        return storesInto(n->incrTarget().get(), before);
      }
      case nkGetline: {
        size_t before = reads.size();
        forEachChild(n, [&](const Node* c) {
          if (c != n->glTarget().get()) visit(c);
        });
        placeOperands(n->glTarget().get());
        for (std::string_view s : {"NR", "FNR", "NF", "FILENAME"}) stores(s);
        return storesInto(n->glTarget().get(), before);
      }
      case nkCall:
        return visitCall(n);
      case nkLambda:
        params.push_back(&n->lamParams());
        forEachChild(n, [&](const Node* c) { visit(c); });
        params.pop_back();
        return;
      case nkInvoke:
      case nkHatch: {
        size_t before = reads.size();
        forEachChild(n, [&](const Node* c) { operand(c, true); });
        return callStores(before, nullptr);
      }
      case nkFieldAccess:
        return forEachChild(n, [&](const Node* c) { operand(c, c == n->faTarget().get()); });
      case nkBinary:
      case nkUnary: {
        size_t before = reads.size();
        forEachChild(n, [&](const Node* c) { visit(c); });
        if (opImpls && !(n->kind() == nkUnary && n->unOp() == uoPos)) callStores(before, opImpls);
        return;
      }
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

void collectReadSnapshots(CodegenCtx& ctx, const Node* program) {
  FnTable fns;
  walkPreOrder(program, [&](const Node* c) {
    if (c->kind() == nkFunctionDef) fns.emplace(c->fnName(), c);
    return c->kind() != nkFunctionDef;
  });
  std::map<std::string, FnStores> stores = functionStores(fns);
  std::optional<FnStores> ops;
  for (const auto& [name, s] : stores) {
    if (!name.starts_with("__trait_dispatch_")) continue;
    if (!ops) ops.emplace();
    ops->any = ops->any || s.any;
    ops->names.insert(s.names.begin(), s.names.end());
  }
  Walk w{ctx.readSnapshots, fns, stores, {}, {}, ops ? &*ops : nullptr};
  w.visit(program);
}

bool mayStoreIntoOFS(const NodeList& operands, size_t from) {
  for (size_t i = from; i < operands.size(); ++i)
    if (operands[i] && storesOFS(operands[i].get())) return true;
  return false;
}

std::string snapshotReadAt(CodegenCtx& ctx, const Node* read, const std::string& code) {
  if (!ctx.readSnapshots.contains(read)) return code;
  std::string t = freshTemp(ctx, "sp");
  return "(let " + t + " = " + code + "; " + t + ")";
}

}  // namespace ombrix
