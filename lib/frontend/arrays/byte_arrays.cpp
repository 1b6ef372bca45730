// The byte-array collection: one syntactic pass over every element write.
// An array name resolves to the current function's parameter or to a
// global. Writes the runtime makes without an assignment (sub's target,
// split, a call's inout argument) disqualify the array, and so does a
// disqualified array on the other side of a by-name argument: both names
// reach the same elements.
#include "frontend/arrays/byte_arrays.hpp"

#include <deque>
#include <unordered_map>
#include <vector>

#include "frontend/arrays/bounds_facts.hpp"
#include "frontend/arrays/lin_form.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

struct ByteWriteFact {
  bool saw = false;
  bool proven = true;
};

// Built-ins that only read their array and scalar arguments.
bool readsArgsOnly(const std::string& n) {
  static const std::unordered_set<std::string> kReads = {
      "length", "substr", "index",  "int",    "sqrt",    "sin",     "cos",     "exp",
      "log",    "atan2",  "rand",   "srand",  "sprintf", "tolower", "toupper", "and",
      "or",     "xor",    "lshift", "rshift", "compl",   "close",   "fflush",  "system"};
  return kReads.count(n) != 0;
}

struct Collector {
  std::unordered_map<std::string, ByteWriteFact> table;
  // By-name arguments: (caller's key, parameter's key).
  std::vector<std::pair<std::string, std::string>> argEdges;
  std::unordered_map<std::string, const Node*> fnDefs;

  void disqualify(const ScopeCtx& sc, const std::string& arr) {
    ByteWriteFact& f = table[fnVarKey(resolveVarRef(sc, arr))];
    f.saw = true;
    f.proven = false;
  }

  // Arrays a call hands to code that may store anything into them.
  void noteCallArgs(const Node* n, const ScopeCtx& sc) {
    const NodeList& args = n->callArgs();
    const std::string& name = n->callName();
    if (n->callIsBuiltin()) {
      if (readsArgsOnly(name)) return;
      // The classic built-ins store into an element only as sub's target;
      // the others may store into anything they are given.
      bool classic =
          name == "split" || name == "match" || name == "sub" || name == "gsub" || name == "gensub";
      for (size_t i = 0; i < args.size(); ++i) {
        const Node* a = args[i].get();
        if (!a) continue;
        if (a->kind() == nkVar) disqualify(sc, a->varName());
        if (a->kind() == nkIndex && (!classic || (i == 2 && name != "gensub")))
          disqualify(sc, a->idxArr());
      }
      return;
    }
    auto it = fnDefs.find(name);
    bool bound = it != fnDefs.end() && n->callArgNames().empty();
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      if (!a) continue;
      if (a->kind() == nkIndex) {
        // An element passed to an inout or alias parameter may be stored to.
        bool byValue = bound && paramByValue(it->second, i);
        if (!byValue) disqualify(sc, a->idxArr());
      }
      if (a->kind() != nkVar) continue;
      if (!bound) {
        disqualify(sc, a->varName());
        continue;
      }
      const StrList& ps = it->second->fnParams();
      if (i < ps.size())
        argEdges.emplace_back(fnVarKey(resolveVarRef(sc, a->varName())),
                              fnVarKey(it->second->fnName(), ps[i]));
    }
  }

  void note(const Node* root, const ScopeCtx& rootSc) {
    struct Item {
      const Node* n;
      const ScopeCtx* sc;  // in scopes: contexts are shared, not copied per node
    };
    std::deque<ScopeCtx> scopes{rootSc, ScopeCtx{}};
    const ScopeCtx* empty = &scopes[1];
    std::vector<Item> work{{root, &scopes[0]}};
    while (!work.empty()) {
      Item it = work.back();
      work.pop_back();
      const Node* n = it.n;
      if (!n) continue;
      switch (n->kind()) {
        case nkFunctionDef: {
          ScopeCtx& fsc = scopes.emplace_back();
          fsc.funcName = n->fnName();
          fsc.params = n->fnParams();
          work.push_back({n->fnBody().get(), &fsc});
          continue;
        }
        case nkRule:
          if (n->ruleAction()) work.push_back({n->ruleAction().get(), empty});
          if (n->rulePattern()) work.push_back({n->rulePattern().get(), it.sc});
          continue;
        case nkPreIncr:
        case nkPreDecr:
        case nkPostIncr:
        case nkPostDecr:
          if (n->incrTarget() && n->incrTarget()->kind() == nkIndex)
            disqualify(*it.sc, n->incrTarget()->idxArr());
          break;
        case nkGetline:
          if (n->glTarget() && n->glTarget()->kind() == nkIndex)
            disqualify(*it.sc, n->glTarget()->idxArr());
          break;
        case nkGetval:
          if (n->gvTarget() && n->gvTarget()->kind() == nkIndex)
            disqualify(*it.sc, n->gvTarget()->idxArr());
          break;
        case nkAssign: {
          const Node* t = n->asgnTarget().get();
          if (t && t->kind() == nkIndex) {
            ByteWriteFact& f = table[fnVarKey(resolveVarRef(*it.sc, t->idxArr()))];
            f.saw = true;
            if (n->asgnOp() != aoAssign || !isByteValue(n->asgnValue().get())) f.proven = false;
          }
          break;
        }
        case nkCall:
          noteCallArgs(n, *it.sc);
          break;
        case nkInvoke:
        case nkHatch:
          for (const NodeRef& a : n->kind() == nkInvoke ? n->invArgs() : n->hatchArgs()) {
            if (a && a->kind() == nkVar) disqualify(*it.sc, a->varName());
            if (a && a->kind() == nkIndex) disqualify(*it.sc, a->idxArr());
          }
          break;
        default:
          break;
      }
      forEachChild(n, [&work, &it](const Node* c) { work.push_back({c, it.sc}); });
    }
  }

  // A disqualified name disqualifies every name joined to it by an argument.
  void spreadDisqualification() {
    bool changed = true;
    while (changed) {
      changed = false;
      for (const auto& [a, b] : argEdges) {
        auto ia = table.find(a), ib = table.find(b);
        bool badA = ia != table.end() && !ia->second.proven;
        bool badB = ib != table.end() && !ib->second.proven;
        if (badA == badB) continue;
        ByteWriteFact& f = table[badA ? b : a];
        f.proven = false;
        changed = true;
      }
    }
  }
};

}  // namespace

bool isByteValue(const Node* expr) {
  while (expr) {
    switch (expr->kind()) {
      case nkNumber: {
        std::optional<int64_t> v = intLiteralValue(expr);
        return v && *v >= 0 && *v <= 255;
      }
      case nkBinary:
        switch (expr->binOp()) {
          case boLt:
          case boLe:
          case boGt:
          case boGe:
          case boEq:
          case boNe:
          case boAnd:
          case boOr:
            return true;
          default:
            return false;
        }
      case nkUnary:
        if (expr->unOp() == uoNot) return true;
        if (expr->unOp() == uoNeg) return false;
        expr = expr->unOperand().get();
        continue;
      case nkTernary:
        if (!isByteValue(expr->ternThen().get())) return false;
        expr = expr->ternElse().get();
        continue;
      case nkCoerce:
        expr = expr->coerceExpr().get();
        continue;
      default:
        return false;
    }
  }
  return false;
}

std::unordered_set<std::string> collectByteArrays(const Node* program, const AnalysisResult& res) {
  std::unordered_set<std::string> out;
  if (!program || program->kind() != nkProgram) return out;
  Collector c;
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef) c.fnDefs.emplace(item->fnName(), item.get());
  for (const NodeRef& item : program->items()) c.note(item.get(), ScopeCtx{});
  c.spreadDisqualification();
  for (const auto& [key, f] : c.table) {
    if (!f.saw || !f.proven) continue;
    const ReprKind* r = res.arrayElemRepr.find(key);
    if (r && *r == rvInt64) out.insert(key);
  }
  return out;
}

}  // namespace ombrix
