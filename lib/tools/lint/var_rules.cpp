// Rules on variable names and uses: a read name that no code assigns but
// that is one edit from an assigned one (likely a typo), and locals declared
// but never read or read before any assignment. Name- and position-based,
// not flow-based.
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "tools/lint/lint_rules.hpp"
#include "tools/lint/lint_support.hpp"

namespace ombrix {

namespace {

// Two exported rules judge variables by name. lintUnusedVarTypo treats the whole tree as one
// scope, gathers assigned and read names in one walk and compares them afterwards. lintVarUse
// works function by function: it first learns which parameters each function writes, so that
// passing a variable to such a function counts as a write, then collects the local declarations
// and the first read and write of each name, and reports from those. The out-parameter table must
// be finished before any body is judged.
bool isSpecialVarName(std::string_view n) {
  static const std::unordered_set<std::string_view> names = {
      "FILENAME", "RLENGTH", "ENVIRON", "RSTART", "OFMT",     "RT",  "CONVFMT", "ORS", "NR",
      "ARGC",     "ARGV",    "FNR",     "RS",     "PROCINFO", "OFS", "NF",      "FS",  "SUBSEP"};
  return names.count(n) != 0;
}

}  // namespace

void lintUnusedVarTypo(LintResult& r, Node* tree) {
  // The first assigned names met keep their order, so the suggestion is the
  // same from run to run.
  std::vector<std::string> writtenOrder;
  // The set answers membership and the vector keeps the order; write() is the one place that fills
  // both, so they hold the same names.
  std::unordered_set<std::string> written;
  std::vector<std::pair<std::string, Node*>> reads;
  // Only the first node met for a name is kept, so a misspelling used ten times gives one finding.
  std::unordered_set<std::string> readSeen;
  std::unordered_set<std::string> fnNames;
  auto write = [&](const std::string& n) {
    if (written.insert(n).second) writtenOrder.push_back(n);
  };
  walkPreOrder(tree, [&](Node* n) {
    switch (n->kind()) {
      case nkFunctionDef:
        for (const std::string& p : n->fnParams()) write(p);
        fnNames.insert(n->fnName());
        break;
      case nkLet:
      case nkLocal:
      case nkStatic:
        write(n->declName());
        break;
      case nkForIn:
        write(n->fiVar());
        // The array is counted as assigned although the loop only reads it, so its name is not
        // reported and can serve as a suggestion.
        write(n->fiArr());
        break;
      case nkAssign:
        if (n->asgnTarget() && n->asgnTarget()->kind() == nkVar) write(n->asgnTarget()->varName());
        break;
      case nkVar:
        // The walk can also reach the variable on the left of an assignment and list it here. That
        // is harmless, because names in written are dropped after the walk.
        if (readSeen.insert(n->varName()).second) reads.emplace_back(n->varName(), n);
        break;
      default:
        if (isStepKind(n->kind()) && n->incrTarget() && n->incrTarget()->kind() == nkVar)
          write(n->incrTarget()->varName());
        break;
    }
    return true;
  });
  // Judging waits until the walk is over, so an assignment further down the program still counts.
  for (const auto& [name, node] : reads) {
    // Names under four bytes are left out on both sides, since one edit is a large part of a short
    // word: `row` and `col1` take no part in the same comparison.
    if (written.count(name) || name.size() < 4 || isSpecialVarName(name) || fnNames.count(name) ||
        isGeneratedName(name))
      continue;
    const std::string* suggestion = nullptr;
    for (const std::string& w : writtenOrder) {
      if (w.size() < 4) continue;
      if (editDistance(name, w) == 1) {
        // The pointer into writtenOrder holds because nothing is added to the vector after the
        // walk. With `total` assigned, a read of `totl` is one insertion away and gets it as the
        // suggestion.
        suggestion = &w;
        break;
      }
    }
    if (suggestion != nullptr)
      addFinding(r,
                 "variable '" + name + "' is read but never assigned anywhere - did you mean '" +
                     *suggestion + "'? (likely a typo)",
                 node->line, node->col, lsWarn, "unused-var-typo", node->srcFile);
  }
}

namespace {

using OutParams = std::unordered_map<std::string, std::set<int64_t>>;

// The full name is tried first, then the part after the last dot, so `a.b.fill` falls back to
// `fill`. An empty set is treated as no entry, and the result is null when neither name has
// positions.
const std::set<int64_t>* outParamsOf(const OutParams& out, const std::string& name) {
  auto it = out.find(name);
  if (it != out.end() && !it->second.empty()) return &it->second;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) {
    it = out.find(name.substr(dot + 1));
    if (it != out.end() && !it->second.empty()) return &it->second;
  }
  return nullptr;
}

// A call whose callName is empty carries its name in nsFunc. The reference points into the node
// and lives as long as the tree.
const std::string& calledName(const Node* call) {
  return call->callName().empty() ? call->nsFunc() : call->callName();
}

// The name an increment or assignment target writes: a variable, or the
// array of an element.
const std::string* targetName(const Node* t) {
  if (t == nullptr) return nullptr;
  if (t->kind() == nkVar) return &t->varName();
  if (t->kind() == nkIndex) return &t->idxArr();
  return nullptr;
}

// Gathers the parameters that a body may write, directly or by handing them to something that
// writes them. It ignores order and branches: one write anywhere is enough. Nested function
// definitions are not entered, as their names are their own.
void collectWrittenParams(Node* n, std::set<std::string>& written, const OutParams& out,
                          const std::set<std::string>& params) {
  if (n == nullptr || n->kind() == nkFunctionDef) return;
  auto cand = [&](const std::string* name) {
    if (name != nullptr && params.count(*name)) written.insert(*name);
  };
  // An argument that is absent or is not a plain variable writes no parameter, so optional
  // arguments need no check by the caller.
  auto varArg = [&](const Node* call, size_t i) {
    const NodeList& args = call->callArgs();
    if (i < args.size() && args[i] && args[i]->kind() == nkVar) cand(&args[i]->varName());
  };
  switch (n->kind()) {
    case nkForIn:
      cand(&n->fiVar());
      break;
    case nkDelete:
      cand(&n->delArr());
      break;
    case nkAssign:
      cand(targetName(n->asgnTarget().get()));
      break;
    case nkGetline:
      if (n->glTarget() && n->glTarget()->kind() == nkVar) cand(&n->glTarget()->varName());
      break;
    case nkCall: {
      const std::string& name = calledName(n);
      // Positions count from 0: sub and gsub change their third argument, and match fills it with
      // the captures.
      if (name == "sub" || name == "gsub" || name == "match") {
        varArg(n, 2);
      } else if (name == "split") {
        varArg(n, 1);
      } else if (name == "patsplit") {
        varArg(n, 1);
        // The fourth argument of patsplit receives the separators.
        varArg(n, 3);
      } else if (const std::set<int64_t>* set = outParamsOf(out, name)) {
        // A user function writes what its entry in the table says. This is how a write deep in a
        // call chain reaches the outer functions as lintVarUse repeats its passes.
        for (int64_t i : *set) varArg(n, size_t(i));
      }
      break;
    }
    default:
      if (isStepKind(n->kind())) cand(targetName(n->incrTarget().get()));
      break;
  }
  forEachChild(n, [&](Node* c) { collectWrittenParams(c, written, out, params); });
}

struct LocalDecl {
  std::string name;
  int64_t line;
  int64_t col;
  bool hasInit;
  Node* declNode;
};

// What one function body does with its names. The first node recorded for a name stays, because
// emplace leaves an existing entry alone, so "first" means first in walk order. read and the keys
// of firstRead always agree.
struct FnUse {
  std::vector<LocalDecl> decls;
  std::unordered_set<std::string> read;
  std::unordered_map<std::string, Node*> firstRead;
  std::unordered_map<std::string, Node*> firstWrite;

  void noteRead(const std::string& name, Node* at) {
    read.insert(name);
    firstRead.emplace(name, at);
  }
  void noteWrite(const std::string& name, Node* at) { firstWrite.emplace(name, at); }
  void noteReadWrite(const std::string& name, Node* r, Node* w) {
    noteRead(name, r);
    noteWrite(name, w);
  }
};

// Static declarations are not collected, so they are never reported. The name `_` is left out too,
// which gives the program a way to mark a value as deliberately ignored.
void collectLocalDecls(FnUse& use, Node* n) {
  if (n == nullptr || n->kind() == nkFunctionDef) return;
  if (n->kind() == nkLet || n->kind() == nkLocal) {
    const std::string& name = n->declName();
    if (name != "_" && !isGeneratedName(name))
      use.decls.push_back({name, n->line, n->col, bool(n->declInit()), n});
  }
  forEachChild(n, [&use](Node* c) { collectLocalDecls(use, c); });
}

// Declared ahead because it and the helpers below call one another.
void walkVarUse(FnUse& use, Node* n, const OutParams& out);

void walkChildren(FnUse& use, Node* n, const OutParams& out) {
  forEachChild(n, [&](Node* c) { walkVarUse(use, c, out); });
}

void walkList(FnUse& use, const NodeList& list, const OutParams& out) {
  for (const NodeRef& c : list) walkVarUse(use, c.get(), out);
}

// Returns false only before anything has been recorded, so the caller can then walk the children
// as ordinary reads without counting an argument twice. True means the call has been handled here.
bool walkCallUse(FnUse& use, Node* call, const OutParams& out) {
  const std::string& name = calledName(call);
  const NodeList& args = call->callArgs();
  // Does not check the range, so the caller must have compared i with args.size() first.
  auto isVar = [&](size_t i) { return args[i] && args[i]->kind() == nkVar; };
  auto readWrite = [&](size_t i) {
    // Read and write share one node, so before() is false for the pair. A local first used as an
    // output argument is therefore neither unused nor read too early.
    use.noteReadWrite(args[i]->varName(), args[i].get(), args[i].get());
  };
  auto arrayArg = [&](size_t i) {
    if (isVar(i))
      readWrite(i);
    else
      walkVarUse(use, args[i].get(), out);
  };
  if (name == "sub" || name == "gsub" || name == "match") {
    // Without a third argument, or with one such as `a[1]`, no plain variable is written and the
    // ordinary walk is enough.
    if (args.size() < 3 || !isVar(2)) return false;
    walkVarUse(use, args[0].get(), out);
    walkVarUse(use, args[1].get(), out);
    readWrite(2);
    for (size_t i = 3; i < args.size(); ++i) walkVarUse(use, args[i].get(), out);
    return true;
  }
  if (name == "split") {
    if (args.size() < 2) return false;
    walkVarUse(use, args[0].get(), out);
    arrayArg(1);
    for (size_t i = 2; i < args.size(); ++i) walkVarUse(use, args[i].get(), out);
    return true;
  }
  if (name == "patsplit") {
    if (args.size() < 2) return false;
    walkVarUse(use, args[0].get(), out);
    arrayArg(1);
    if (args.size() > 2) walkVarUse(use, args[2].get(), out);
    if (args.size() > 3) arrayArg(3);
    return true;
  }
  const std::set<int64_t>* set = outParamsOf(out, name);
  if (set == nullptr) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (set->count(int64_t(i)) && isVar(i))
      readWrite(i);
    else
      walkVarUse(use, args[i].get(), out);
  }
  return true;
}

void walkVarUse(FnUse& use, Node* n, const OutParams& out) {
  if (n == nullptr) return;
  switch (n->kind()) {
    case nkFunctionDef:
      return;
    case nkLet:
    case nkLocal:
    case nkStatic:
      // A declaration without a value is no write. In `local x; print x` no write is found, and x
      // is reported as uninitialized.
      if (!n->declInit()) return;
      use.noteWrite(n->declName(), n);
      walkVarUse(use, n->declInit().get(), out);
      return;
    case nkForIn:
      // The loop variable and the array are stored as names, not as child nodes, so they are noted
      // by hand at the loop's position.
      use.noteWrite(n->fiVar(), n);
      use.noteRead(n->fiArr(), n);
      walkVarUse(use, n->fiBody().get(), out);
      return;
    case nkDelete:
      // Deleting counts as a write, so an array that is only filled and deleted is still reported
      // as unused.
      use.noteWrite(n->delArr(), n);
      walkList(use, n->delIndices(), out);
      return;
    case nkVar:
      use.noteRead(n->varName(), n);
      return;
    case nkIndex:
      use.noteRead(n->idxArr(), n);
      walkList(use, n->idxIndices(), out);
      return;
    case nkAssign: {
      Node* t = n->asgnTarget().get();
      // `x += 1` reads x as well as writing it; a plain `x = 1` does not, so a local that is only
      // assigned counts as unused.
      const bool compound = n->asgnOp() != aoAssign;
      if (t != nullptr && t->kind() == nkVar) {
        if (compound) use.noteRead(t->varName(), t);
        use.noteWrite(t->varName(), n);
      } else if (t != nullptr && t->kind() == nkIndex) {
        // Setting an element writes the array, but its subscripts are read: `a[i] = 1` is a write
        // of a and a read of i.
        use.noteWrite(t->idxArr(), t);
        if (compound) use.noteRead(t->idxArr(), t);
        walkList(use, t->idxIndices(), out);
      } else {
        walkVarUse(use, t, out);
      }
      walkVarUse(use, n->asgnValue().get(), out);
      return;
    }
    case nkIn:
      use.noteRead(n->inArr(), n);
      walkList(use, n->inIndices(), out);
      return;
    case nkCall:
      if (!walkCallUse(use, n, out)) walkChildren(use, n, out);
      return;
    case nkGetline: {
      Node* t = n->glTarget().get();
      // A plain variable as target is only written. Any other target goes through the normal walk.
      if (t != nullptr && t->kind() == nkVar)
        use.noteWrite(t->varName(), n);
      else
        walkVarUse(use, t, out);
      walkVarUse(use, n->glSource().get(), out);
      return;
    }
    default:
      break;
  }
  // Tested after the switch because isStepKind is a predicate over kinds, not a case label. `x++`
  // is both a read and a write, so a counter that is only incremented is not reported as unused.
  if (isStepKind(n->kind())) {
    Node* t = n->incrTarget().get();
    if (t != nullptr && t->kind() == nkIndex) {
      use.noteRead(t->idxArr(), t);
      use.noteWrite(t->idxArr(), n);
      walkList(use, t->idxIndices(), out);
    } else if (t != nullptr && t->kind() == nkVar) {
      use.noteRead(t->varName(), t);
      use.noteWrite(t->varName(), n);
    } else {
      walkVarUse(use, t, out);
    }
    return;
  }
  walkChildren(use, n, out);
}

// Strict order by line, then column: (3, 9) comes before (4, 2), and equal positions give false.
// Both nodes must be non-null.
bool before(const Node* a, const Node* b) {
  return a->line < b->line || (a->line == b->line && a->col < b->col);
}

}  // namespace

void lintVarUse(LintResult& r, Node* tree) {
  std::vector<Node*> fns = collectFunctionDefs(tree);
  OutParams out;
  // Functions can call ones defined later, so one pass may miss writes. With f calling g calling
  // h, listed in that order, and h writing its parameter, the passes mark h, then g, then f, and
  // the fourth finds no change and stops. Five is the upper limit.
  for (int pass = 0; pass < 5; ++pass) {
    bool changed = false;
    for (Node* fn : fns) {
      if (fn->fnName().empty() || !fn->fnBody() || fn->fnParams().empty()) continue;
      const StrList& params = fn->fnParams();
      std::set<std::string> paramNames(params.begin(), params.end());
      std::set<std::string> written;
      collectWrittenParams(fn->fnBody().get(), written, out, paramNames);
      for (size_t j = 0; j < params.size(); ++j) {
        if (!written.count(params[j])) continue;
        // Positions are only added, and only a new one sets changed, so recursive functions settle
        // too.
        if (out[fn->fnName()].insert(int64_t(j)).second) changed = true;
      }
    }
    if (!changed) break;
  }
  for (Node* fn : fns) {
    if (fn->fnName().empty() || isGeneratedName(fn->fnName()) || !fn->fnBody()) continue;
    FnUse use;
    collectLocalDecls(use, fn->fnBody().get());
    walkVarUse(use, fn->fnBody().get(), out);
    for (const LocalDecl& d : use.decls) {
      // The unused report ends the work on this name, which also guarantees that firstRead has an
      // entry for it below.
      if (!use.read.count(d.name)) {
        addFinding(r, "local variable '" + d.name + "' is declared but never used", d.line, d.col,
                   lsWarn, "unused-local", d.declNode->srcFile);
        continue;
      }
      if (d.hasInit) continue;
      Node* rd = use.firstRead[d.name];
      auto w = use.firstWrite.find(d.name);
      std::string msg;
      if (w == use.firstWrite.end())
        msg = "local variable '" + d.name + "' is used uninitialized";
      else if (before(rd, w->second))
        msg = "local variable '" + d.name + "' is read before being assigned";
      else
        continue;
      addFinding(r, msg, rd->line, rd->col, lsWarn, "uninit-var", rd->srcFile);
    }
  }
}

}  // namespace ombrix
