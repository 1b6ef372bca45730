// Array value eligibility: the driver with its trial and final runs, the
// facts gathered before the walk (argument counts, clean slot-0 reads,
// numeric and missing parameters) and the closing steps that spread the
// verdicts. The walk itself is value_walk.
#include "frontend/arrays/value_eligibility.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/arrays/value_walk.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/quote_text.hpp"

namespace ombrix {

using namespace valueflow;

namespace {

using Names = std::unordered_set<std::string>;

// A variable set to the empty text counts as not set, so exporting OMBRIX_POOLARR_OFF with no
// value leaves the pool facts in use.
bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
bool isZeroLiteral(const Node* n) { return n && n->kind() == nkNumber && n->numVal() == 0; }

// ---- Clean reads of slot 0 ---------------------------------------------------

struct UnionFind {
  // Maps a name to the next name on the way to its group's root; a root maps to itself. A name
  // absent from the map has not been joined with anything.
  std::unordered_map<std::string, std::string> parent;
  // Follows the links until a name maps to itself. An unknown name is added as its own root, so
  // asking about a name can grow the map: code that only wants to know whether a name was joined
  // has to test parent.count first.
  std::string find(const std::string& x) {
    std::string r = x;
    for (;;) {
      auto it = parent.find(r);
      if (it == parent.end()) {
        parent.emplace(r, r);
        return r;
      }
      if (it->second == r) return r;
      r = it->second;
    }
  }
  // Both roots are found before the write, and the root of a is hung under the root of b. After
  // join("g", "p") and join("h", "p") both g and h lead to p, so find gives the same root for all
  // three.
  void join(const std::string& a, const std::string& b) {
    std::string ra = find(a), rb = find(b);
    if (ra != rb) parent[ra] = rb;
  }
};

// A value that is absent counts as bad. Plain variables and element reads are let through although
// their content is unknown here, so a false result means "not bad by its form" and is no proof
// that a number gets stored.
bool isBadZeroValue(const Node* v) {
  if (!v) return true;
  if (isNumberByForm(v)) return false;
  switch (v->kind()) {
    case nkVar:
    case nkIndex:
      return false;
    case nkCall:
      return !(v->callIsBuiltin() && isNumericBuiltin(v->callName()));
    default:
      return true;
  }
}

// Arrays with a write anywhere that may put something other than a number
// into element 0 or remove it; a bad write through a parameter also makes
// every array passed there bad, and the reverse.
Names collectBadZeroWrites(const Node* program) {
  Names bad;
  std::unordered_map<std::string, const Node*> defs;
  // All definitions are gathered before the walk, so a call that stands above the function it
  // names still finds the parameters.
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef) defs[item->fnName()] = item.get();
  UnionFind aliases;
  walkPreOrder(program, [&](const Node* n) {
    switch (n->kind()) {
      case nkDelete: {
        const NodeList& idx = n->delIndices();
        // Deleting the whole array has no subscripts and surely takes element 0 with it. With
        // subscripts, only literals other than 0 are harmless: `delete a[3]` passes, while `delete
        // a[i]` marks the array because i may be 0.
        bool maybeZero = idx.empty();
        for (const NodeRef& s : idx)
          if (!s || s->kind() != nkNumber || s->numVal() == 0) maybeZero = true;
        if (maybeZero) bad.insert(n->delArr());
        break;
      }
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        if (n->asgnOp() != aoAssign || !t || t->kind() != nkIndex) break;
        const NodeList& idx = t->idxIndices();
        // One literal subscript of 1 or more cannot name element 0, so `a[1] = "x"` is ignored.
        // Variables, several subscripts and literals below 1 go on to the test of the value, so
        // `a[i] = "x"` marks a.
        if (idx.size() == 1 && idx[0] && idx[0]->kind() == nkNumber && idx[0]->numVal() >= 1.0)
          break;
        if (isBadZeroValue(n->asgnValue().get())) bad.insert(t->idxArr());
        break;
      }
      case nkCall: {
        const NodeList& args = n->callArgs();
        if (n->callIsBuiltin()) {
          // split empties its array and then fills it from element 1 with pieces of text, so
          // nothing can be said of element 0 afterwards.
          if (n->callName() == "split" && args.size() >= 2 && args[1] && args[1]->kind() == nkVar)
            bad.insert(args[1]->varName());
          break;
        }
        auto d = defs.find(n->callName());
        if (d == defs.end()) break;
        const StrList& params = d->second->fnParams();
        // Uses the binding and not the written order, so a named argument is joined to the
        // parameter it reaches. Names are joined without their function, so equal parameter names
        // in two functions share one group; that can only mark more arrays as bad, not fewer.
        std::vector<int64_t> slots = argsOfParams(n, params);
        for (size_t j = 0; j < params.size(); ++j) {
          const Node* a = slots[j] >= 0 ? nthOrNull(args, size_t(slots[j])) : nullptr;
          if (a && a->kind() == nkVar) aliases.join(a->varName(), params[j]);
        }
        break;
      }
      case nkGetline: {
        const Node* t = n->glTarget().get();
        if (t && t->kind() == nkIndex) bad.insert(t->idxArr());
        break;
      }
      default:
        break;
    }
    return true;
  });
  if (bad.empty() || aliases.parent.empty()) return bad;
  // Carries badness across each group. With `f(g)`, a parameter p and `p[0] = "x"` inside f, bad
  // starts as {p}; g and p share a root, so g becomes bad too. The count test comes before find
  // because find would otherwise add names that were never joined.
  Names badRoots;
  for (const std::string& b : bad)
    if (aliases.parent.count(b)) badRoots.insert(aliases.find(b));
  // The names are copied out first because find can insert into the map, which must not happen
  // while the map itself is being iterated.
  std::vector<std::string> names;
  for (const auto& [name, _] : aliases.parent) names.push_back(name);
  for (const std::string& name : names)
    if (badRoots.count(aliases.find(name))) bad.insert(name);
  return bad;
}

// Looks through the whole subtree, nested loops included. A break that belongs to an inner loop
// therefore counts as well, which makes the caller more cautious about the outer one.
bool containsKind(const Node* root, std::initializer_list<NodeKind> kinds) {
  bool found = false;
  walkPreOrder(root, [&](const Node* n) {
    for (NodeKind k : kinds)
      if (n->kind() == k) found = true;
    return !found;
  });
  return found;
}

// Code that may leave before a write it precedes, or run code we do not see.
bool mayLeaveOrCall(const Node* e) {
  bool found = false;
  walkPreOrder(e, [&](const Node* n) {
    if ((n->kind() == nkCall && !n->callIsBuiltin()) || n->kind() == nkInvoke ||
        n->kind() == nkGetline || n->kind() == nkHatch || n->kind() == nkGetval)
      found = true;
    return !found;
  });
  return found;
}

// `i < K` and its kin, true when the loop variable is 0: the loop makes a
// first pass with i = 0.
bool firstPassCertain(const Node* cond, const std::string& var) {
  if (!cond || cond->kind() != nkBinary) return false;
  const Node* l = cond->binL().get();
  const Node* r = cond->binR().get();
  BinOp op = cond->binOp();
  auto isVar = [&](const Node* n) { return n && n->kind() == nkVar && n->varName() == var; };
  auto isNum = [](const Node* n) { return n && n->kind() == nkNumber; };
  if (isNum(l) && isVar(r)) {
    // With the literal on the left, the sides are swapped and the operator is mirrored: `10 > i`
    // is judged as `i < 10`, and 0 < 10 holds.
    std::swap(l, r);
    op = mirroredComparison(op);
  }
  if (!isVar(l) || !isNum(r)) return false;
  double k = r->numVal();
  // Each case puts 0 in the place of the loop variable. `i <= 0` holds and `i < 0` does not; `i !=
  // 3` holds because 3 is not 0. Any other operator proves nothing about the first pass.
  switch (op) {
    case boLt:
      return 0 < k;
    case boLe:
      return 0 <= k;
    case boGt:
      return 0 > k;
    case boGe:
      return 0 >= k;
    case boNe:
      return k != 0;
    case boEq:
      return k == 0;
    default:
      return false;
  }
}

// Walks each body in program order with two sets of array names. `written` holds arrays whose
// element 0 has been given a number by this point and can shrink again; `blocked` only grows
// within a body and overrides `written`. `guarded` is true in code that may be skipped, where a
// store proves nothing for what follows. Proven reads from all bodies collect in `clean`.
struct ZeroSlots {
  Names bad;
  NodeSet clean;

  // Matches exactly one subscript that is the number literal 0. `a[0,1]`, `a["0"]` and `a[i]` do
  // not match, even when i is known to be 0.
  static bool zeroSubscript(const Node* idx) {
    const NodeList& s = idx->idxIndices();
    return s.size() == 1 && isZeroLiteral(s[0].get());
  }

  // The array a `for (i = 0; <first pass certain>; ...) a[i] = <number>`
  // loop fills from element 0, or "".
  std::string zeroFillLoopArray(const Node* f, const Names& written, const Names& blocked) const {
    const Node* init = f->fcInit().get();
    if (!init || init->kind() != nkAssign || init->asgnOp() != aoAssign) return "";
    const Node* lv = init->asgnTarget().get();
    if (!lv || lv->kind() != nkVar || !isZeroLiteral(init->asgnValue().get())) return "";
    const std::string& var = lv->varName();
    const Node* body = f->fcBody().get();
    if (!body) return "";
    // The body has to be the single store and nothing else, so no other statement can skip it on
    // the first pass. A block around that one statement is unwrapped.
    if (body->kind() == nkBlock) {
      if (body->blkStmts().size() != 1) return "";
      body = body->blkStmts()[0].get();
    }
    if (body && body->kind() == nkExprStmt) body = body->esExpr().get();
    if (!body || body->kind() != nkAssign || body->asgnOp() != aoAssign) return "";
    const Node* t = body->asgnTarget().get();
    if (!t || t->kind() != nkIndex || t->idxIndices().size() != 1) return "";
    const Node* sub = t->idxIndices()[0].get();
    if (!sub || sub->kind() != nkVar || sub->varName() != var) return "";
    const std::string& a = t->idxArr();
    if (bad.count(a) || blocked.count(a)) return "";
    const Node* v = body->asgnValue().get();
    bool ok = false;
    // The first pass runs with the variable at 0, so storing the variable itself stores 0. An
    // element read is accepted when it uses the same variable on an array already in `written`:
    // after `b[0] = 1`, the loop `for (i = 0; i < 4; i++) a[i] = b[i]` gives a[0] the number in
    // b[0].
    if (v) {
      switch (v->kind()) {
        case nkNumber:
        case nkBinary:
        case nkUnary:
          ok = true;
          break;
        case nkVar:
          ok = v->varName() == var;
          break;
        case nkIndex: {
          const NodeList& s = v->idxIndices();
          ok = s.size() == 1 && s[0] && s[0]->kind() == nkVar && s[0]->varName() == var &&
               written.count(v->idxArr()) && !blocked.count(v->idxArr());
          break;
        }
        default:
          break;
      }
    }
    // A first pass must run and reach the write: the condition holds at 0
    // and the stored value can neither leave nor run unseen code.
    if (!ok || !firstPassCertain(f->fcCond().get(), var) || mayLeaveOrCall(v)) return "";
    return a;
  }

  // An else-if chain in a loop: a write survives the if only when both
  // branches make it.
  void walkIf(const Node* n, Names& written, Names& blocked, bool guarded) {
    // Each then-branch works on its own copy of `written`, taken after the conditions evaluated so
    // far, while the rest of the chain goes on with the original. `blocked` is shared, so an array
    // barred in one branch stays barred after the if.
    std::vector<Names> thens;
    for (const Node* x = n;;) {
      walk(x->ifCond().get(), written, blocked, guarded);
      Names thenW = written;
      walk(x->ifThen().get(), thenW, blocked, guarded);
      thens.push_back(std::move(thenW));
      const Node* e = x->ifElse().get();
      if (e && e->kind() == nkIf) {
        x = e;
        continue;
      }
      walk(e, written, blocked, guarded);
      break;
    }
    // What remains in `written` is the result of the final else, or of no else at all; each
    // then-branch now cuts it down to the names both have. `if (c) a[0] = 1; else b[0] = 1` proves
    // neither array, because each is absent from one side.
    for (const Names& t : thens)
      for (auto it = written.begin(); it != written.end();)
        it = t.count(*it) ? std::next(it) : written.erase(it);
  }

  // Kinds without a rule of their own continue on an explicit stack.
  void walk(const Node* root, Names& written, Names& blocked, bool guarded) {
    std::vector<const Node*> work{root};
    auto pushKids = [&work](const Node* n) {
      // The children are appended in order and then reversed, so the first child is popped first.
      // `written` and `blocked` depend on the order of the program, so this must not be dropped.
      size_t at = work.size();
      forEachChild(n, [&work](const Node* ch) { work.push_back(ch); });
      std::reverse(work.begin() + std::ptrdiff_t(at), work.end());
    };
    while (!work.empty()) {
      const Node* n = work.back();
      work.pop_back();
      if (!n) continue;
      switch (n->kind()) {
        // A function body starts with empty sets, as its callers and the moment of the call are
        // not known here. The sets of the surrounding walk are left as they were.
        case nkFunctionDef: {
          Names w, b;
          walk(n->fnBody().get(), w, b, false);
          break;
        }
        // Only the action is walked, and with sets of its own: one rule's stores are not carried
        // into another. An element read in the pattern is therefore not reported as clean.
        case nkRule: {
          Names w, b;
          walk(n->ruleAction().get(), w, b, false);
          break;
        }
        case nkIf:
          walkIf(n, written, blocked, guarded);
          break;
        case nkWhile: {
          const Node* cnd = n->whCond().get();
          walk(cnd, written, blocked, guarded);
          // Only `while (<non-zero literal>)` without a break surely runs
          // its body up to each write.
          bool g = guarded || !cnd || cnd->kind() != nkNumber || cnd->numVal() == 0 ||
                   containsKind(n->whBody().get(), {nkBreak, nkContinue});
          walk(n->whBody().get(), written, blocked, g);
          break;
        }
        case nkDoWhile:
          // The body counts as guarded although its first pass is sure to begin. That can only
          // lose a fact, never add one.
          walk(n->dwBody().get(), written, blocked, true);
          walk(n->dwCond().get(), written, blocked, guarded);
          break;
        case nkForC: {
          walk(n->fcInit().get(), written, blocked, guarded);
          walk(n->fcCond().get(), written, blocked, guarded);
          // Under a guard the loop itself may not be reached, so its fill proves nothing and is
          // not tested for. The step and the body are then walked as guarded code, since after the
          // first pass the number of passes is unknown.
          if (!guarded) {
            std::string a = zeroFillLoopArray(n, written, blocked);
            if (!a.empty()) written.insert(a);
          }
          walk(n->fcPost().get(), written, blocked, true);
          walk(n->fcBody().get(), written, blocked, true);
          break;
        }
        case nkForIn:
          // An empty array gives no pass at all, so a store in the body proves nothing for the
          // code after the loop.
          walk(n->fiBody().get(), written, blocked, true);
          break;
        case nkDelete: {
          const NodeList& idx = n->delIndices();
          // Deleting the whole array bars it for the rest of this body. Deleting one element that
          // may be 0 merely withdraws the fact, so a later literal store can set it again: after
          // `delete a[0]; a[0] = 5` a read of a[0] is clean, after `delete a; a[0] = 5` it is not.
          if (idx.empty()) blocked.insert(n->delArr());
          for (const NodeRef& s : idx)
            if (!s || s->kind() != nkNumber || s->numVal() == 0) written.erase(n->delArr());
          pushKids(n);
          break;
        }
        case nkIndex:
          if (zeroSubscript(n) && written.count(n->idxArr()) && !blocked.count(n->idxArr()))
            clean.insert(n);
          pushKids(n);
          break;
        case nkAssign: {
          const Node* t = n->asgnTarget().get();
          if (t && t->kind() == nkIndex && zeroSubscript(t)) {
            const Node* v = n->asgnValue().get();
            // Only a number literal stored outside any guard establishes the fact. If the first
            // store met is of another kind, the array is barred for the rest of the body, even
            // when a literal follows: `a[0] = n; a[0] = 1` leaves later reads of a[0] unproven.
            if (!guarded && v && v->kind() == nkNumber)
              written.insert(t->idxArr());
            else if (!written.count(t->idxArr()))
              blocked.insert(t->idxArr());
          }
          pushKids(n);
          break;
        }
        case nkCall:
        case nkInvoke:
        case nkHatch:
          // The children are walked by recursion and not put on the stack, because they are
          // evaluated before the call takes effect: reads among the arguments still see the old
          // facts, and code after the call sees what is left of them.
          forEachChild(n, [&](const Node* ch) { walk(ch, written, blocked, guarded); });
          // A user call may delete or refill any array it can reach
          // (globals, and through parameters whatever their callers pass);
          // a built-in handed an array by name may change it.
          if (n->kind() == nkCall && n->callIsBuiltin()) {
            if (n->callName() != "length")
              for (const NodeRef& a : n->callArgs())
                if (a && a->kind() == nkVar) written.erase(a->varName());
          } else {
            written.clear();
          }
          break;
        default:
          pushKids(n);
          break;
      }
    }
  }
};
}  // namespace

// The result points at nodes of `program`, so it is of use only while that tree lives. The bad
// writes have to be collected first, since the walk consults them when it judges a fill loop.
std::unordered_set<const Node*> zeroSlotCleanReads(const Node* program) {
  ZeroSlots z;
  if (!program) return {};
  z.bad = collectBadZeroWrites(program);
  Names written, blocked;
  z.walk(program, written, blocked, false);
  // A member of a local object is not moved on return by itself; without std::move the whole set
  // would be copied.
  return std::move(z.clean);
}

// The first call of a name sets its count and later ones can only lower it: calls with 3, 2 and 3
// arguments give 2. A name that is not called gets no entry, which collectNumericParams reads as
// 0.
std::unordered_map<std::string, int64_t> collectMinArgs(const Node* program) {
  std::unordered_map<std::string, int64_t> mins;
  if (!program) return mins;
  walkItems(program, [&](const Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin()) {
      int64_t c = int64_t(n->callArgs().size());
      auto [it, fresh] = mins.emplace(n->callName(), c);
      if (!fresh && c < it->second) it->second = c;
    }
    return true;
  });
  return mins;
}

// Decides whether the trial run is worth its cost. The test is wider than isBareVarArg, which also
// leaves out names such as ENVIRON; an extra hit here costs a second run and changes no verdict.
bool hasBareVarCallArg(const Node* program) {
  bool found = false;
  walkPreOrder(program, [&](const Node* n) {
    if (found) return false;
    if (n->kind() == nkCall && !n->callIsBuiltin()) {
      for (const NodeRef& a : n->callArgs())
        if (a && a->kind() == nkVar && !a->varIsFuncRef() && !a->varIsBuiltinScalar()) {
          found = true;
          return false;
        }
    }
    return true;
  });
  return found;
}
namespace {

// What the node-pool analysis proves: parameters that never receive an
// absent key, and subscripts that hold a live key.
struct PoolFacts {
  KeySet proven;
  NodeSet provenReads;
};

// The node-pool analysis runs just before this one (analyzeCore) and leaves
// its result in the record: the same for both runs, and its debug lines are
// written once.
PoolFacts nodePoolFacts(const AnalysisResult& res) {
  PoolFacts f;
  for (const std::string& k : res.poolProven) f.proven.insert(k);
  f.provenReads = res.poolProvenReads;
  return f;
}

// Inputs that do not change between the trial and the final run.
struct RunInputs {
  NodeSet cleanReads;  // the slot-clean reads given ∪ zeroSlotCleanReads
  // Set by the first run that fills cleanReads, so that a second run with the same inputs does not
  // walk the program for it again.
  bool zeroSlotsDone = false;
  // Off when OMBRIX_POOLARR_OFF is set to something. It governs only how walkIndexRead treats
  // subscripts; the other uses of the proven parameters do not ask for it.
  bool poolArrOn = true;
};
// Every entry not yet judged (no reason recorded) starts eligible, so that
// what this pass leaves eligible is its verdict, not a default.
void startEligible(AnalysisResult& res) {
  // The two verdicts are judged apart: an entry may already have a reason against it as a scalar
  // and none against its elements, and then only the element verdict is set. A verdict that comes
  // with a recorded reason is left alone.
  auto mark = [](VarInfo& v) {
    if (v.reasons.empty()) v.numericEligible = true;
    if (v.valueReasons.empty()) v.valueNumericEligible = true;
  };
  for (auto& [name, v] : res.globals) mark(v);
  for (auto& [name, f] : res.functions) {
    for (auto& [local, v] : f.locals) mark(v);
    // An extern function is skipped here, so this pass does not declare its result pure.
    if (!f.isExtern && f.returnReasons.empty()) f.returnPure = true;
  }
}
// ---- Facts gathered before the walk -------------------------------------------

KeySet collectNumericParams(const Node* program, ArrayValueCtx& c) {
  // Works by elimination. `called` holds the known functions with at least one call, `disq` the
  // positions where some call passes something other than a computed number or nothing at all. The
  // second half keeps what was not struck out, so a function without a call contributes no
  // parameter.
  Names called;
  KeySet disq;
  walkItems(program, [&](const Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return true;
    const FuncInfo* f = c.res.functions.find(n->callName());
    if (!f) return true;
    called.insert(n->callName());
    const NodeList& args = n->callArgs();
    std::vector<int64_t> slots = argsOfParams(n, f->params);
    // The reverse of slots: for each argument, the parameter it reaches, or -1 for none. With
    // slots {2, 0, 1}, parameter 0 takes argument 2, parameter 1 argument 0 and parameter 2
    // argument 1, so paramOf becomes {1, 2, 0}.
    std::vector<int64_t> paramOf(args.size(), -1);
    for (size_t j = 0; j < slots.size(); ++j) {
      if (slots[j] >= 0 && size_t(slots[j]) < args.size())
        paramOf[size_t(slots[j])] = int64_t(j);
      else
        // A parameter a named call leaves out starts unset there, whatever
        // the fewest arguments of the function's calls say.
        disq.insert(paramKey(n->callName(), j));
    }
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      if (isPureNumericExpr(a, c.res)) continue;
      // Arguments bound by name count at the parameter they reach.
      size_t j = paramOf[i] >= 0 ? size_t(paramOf[i]) : i;
      std::string k = paramKey(n->callName(), j);
      // In the trial run bareArgSafeIn is empty, so a bare variable always strikes out its
      // parameter. The final run lets it pass at positions where the trial saw initialised
      // variables alone.
      if (isBareVarArg(a) && c.bareArgSafeIn.count(k)) continue;
      disq.insert(std::move(k));
    }
    return true;
  });
  KeySet out;
  for (const auto& [fn, f] : c.res.functions) {
    if (!called.count(fn)) continue;
    auto m = c.minArgs.find(fn);
    // Positions beyond the fewest arguments passed are left out, because some call starts them
    // unset. For parameters (a, b, c) and calls with 2 and 3 arguments, only a and b are
    // considered. The upper bound keeps surplus arguments from indexing past the parameter list.
    int64_t n = std::min<int64_t>(m == c.minArgs.end() ? 0 : m->second, int64_t(f.params.size()));
    for (int64_t j = 0; j < n; ++j) {
      if (disq.count(paramKey(fn, size_t(j)))) continue;
      Key k = fnVarKey(fn, f.params[size_t(j)]);
      if (kindOf(c, k) != vkArray) out.insert(std::move(k));
    }
  }
  return out;
}

// The parameters that may start a call without an argument: positions some
// call or hatch leaves unbound, and every parameter of a function called from
// outside the program's calls (exported, or taken as a value).
KeySet collectMissingParams(const Node* program, ArrayValueCtx& c) {
  KeySet out;
  // Used where the caller cannot be inspected: how many arguments it will pass is unknown, so each
  // parameter may start unset.
  auto all = [&](const std::string& fn, const FuncInfo& f) {
    for (const std::string& p : f.params) out.insert(fnVarKey(fn, p));
  };
  for (const auto& [fn, f] : c.res.functions)
    if (f.exported && !f.isExtern) all(fn, f);
  walkItems(program, [&](const Node* n) {
    if (n->kind() == nkVar && n->varIsFuncRef()) {
      if (const FuncInfo* f = c.res.functions.find(n->varName())) all(n->varName(), *f);
    } else if (n->kind() == nkHatch && n->hatchIsFn()) {
      const FuncInfo* f = c.res.functions.find(n->hatchNs());
      // Hatch arguments bind by position: one argument for f(a, b, c) leaves b and c unset. The
      // test of f in the condition ends the loop at once when the name has no record.
      for (size_t j = n->hatchArgs().size(); f && j < f->params.size(); ++j)
        out.insert(fnVarKey(n->hatchNs(), f->params[j]));
    } else if (n->kind() == nkCall && !n->callIsBuiltin()) {
      const FuncInfo* f = c.res.functions.find(n->callName());
      if (!f) return true;
      std::vector<int64_t> slots = argsOfParams(n, f->params);
      for (size_t j = 0; j < slots.size(); ++j)
        if (slots[j] < 0 || size_t(slots[j]) >= n->callArgs().size())
          out.insert(fnVarKey(n->callName(), f->params[j]));
    }
    return true;
  });
  return out;
}

void disqualifyBuiltinArrays(ArrayValueCtx& c) {
  static const std::pair<const char*, const char*> kArrays[] = {
      {"ARGV", "builtin array (ARGV elements are always original command-line text)"},
      {"ENVIRON", "builtin array (ENVIRON elements are always original environment text)"},
      {"SIGINFO", "builtin array (SIGINFO elements are signal metadata)"},
  };
  // Only arrays the record already holds are judged, so a program that does not use them gets no
  // entry on their account.
  for (const auto& [name, why] : kArrays)
    if (c.res.globals.contains(name)) disqualifyValueNumeric(c.res, VarRef{"", name}, why);
}
// ---- Closing steps -----------------------------------------------------------

KeySet closeTaintAndStringObs(ArrayValueCtx& c) {
  // t collects the keys that may hold a copied element or an unset value, s those whose text form
  // is read. Taint runs from source to copy, observation from copy back to source. For `x = a[i];
  // y = x; print y` taint starts at x and reaches y, observation starts at y and reaches x and a.
  // x and y are in both sets and lose their eligibility; a is in s alone.
  KeySet t;
  // A parameter proven never to receive an absent key is no origin of taint. It can still become
  // tainted below through a copy from another key.
  for (const Key& k : c.taintOrigin)
    if (!c.poolProven.count(k)) t.insert(k);
  // The pairs are in the order the walk met them, not in the order of the flow, so the list is
  // gone through until a pass adds nothing. Each further pass needs at least one new key, so the
  // loop ends.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [dest, src] : c.taintCopy)
      if (t.count(src) && t.insert(dest).second) grew = true;
  }
  KeySet s = c.stringObs;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [dest, src] : c.taintCopy)
      if (s.count(dest) && s.insert(src).second) grew = true;
  }
  std::vector<Key> both;
  for (const Key& k : t)
    if (s.count(k)) both.push_back(k);
  std::sort(both.begin(), both.end());  // reasons land in one fixed order
  for (const Key& k : both)
    dqRef(c, k, "array-element copy whose value is string-observed (POSIX-uninitialized identity)");
  return s;
}

void disqualifyUninitStringReads(ArrayValueCtx& c) {
  // Only parameters and locals are turned down at this point. Globals stay eligible and are left
  // to markUninitSentinels, which records that they need a sentinel; function results are not
  // judged here either.
  std::vector<Key> locals;
  for (const Key& k : c.uninitStringRead)
    if (!isGlobalKey(k) && !isReturnKey(k)) locals.push_back(k);
  std::sort(locals.begin(), locals.end());
  for (const Key& k : locals)
    dqNumeric(c, k, "string-observed possibly-uninitialized parameter (FAMILY-B #91)");
  // When a copy is read as text while possibly unset, the scalar global it came from is marked in
  // the same way, provided it was not known to be initialised at the copy. This has to happen
  // before markUninitSentinels reads the set.
  for (const auto& [dest, src] : c.taintCopy)
    if (c.uninitStringRead.count(dest) && isGlobalKey(src) && kindOf(c, src) == vkScalar &&
        c.uninitCopySource.count(src))
      c.uninitStringRead.insert(src);
}

void disqualifyNeverAssigned(ArrayValueCtx& c) {
  // Relies on `assigned`, which the walk fills from assignments, increments, declarations with a
  // value and arguments actually passed, so it must run after the walk. Arrays are left out, as
  // are entries already turned down, which keep their earlier reasons.
  auto judge = [&](const Key& k, VarInfo& v) {
    if (v.kind == vkArray || v.kind == vkConflict || !v.numericEligible || c.assigned.count(k))
      return;
    v.numericEligible = false;
    v.reasons.emplace_back("never assigned (uninitialized dual identity)");
  };
  for (auto& [name, v] : c.res.globals) judge(fnVarKey("", name), v);
  for (auto& [fn, f] : c.res.functions)
    for (auto& [name, v] : f.locals) judge(fnVarKey(fn, name), v);
}

// A pair (a, b) means that a takes its value from b, so a cannot stay eligible once b is not. With
// `y = "s"; x = y`, y is already out and the pair (x, y) takes x out as well. Verdicts only change
// from eligible to not, so the passes come to an end. Later steps read the settled verdicts.
void propagateDeps(ArrayValueCtx& c) {
  for (bool changed = !c.deps.empty(); changed;) {
    changed = false;
    for (const auto& [a, b] : c.deps) {
      if (eligibleRef(c, a) && !eligibleRef(c, b)) {
        dqRef(c, a, "assigned from disqualified '" + refOf(b).name + "'");
        changed = true;
      }
    }
  }
}

// These texts must match, letter for letter, the ones the walker hands to dqNumeric. A reason
// reworded there and not here would no longer count as mere exposure, and promoteOverrideGuards
// would pass the variable over without notice.
bool isExposureReason(const std::string& r) {
  return r == "used as array subscript" || r == "printf argument, exposed directly" ||
         r == "returned directly (bare return value)" ||
         r == "printed directly (bare print argument)";
}

void promoteOverrideGuards(ArrayValueCtx& c) {
  // Picks scalar globals that are assigned somewhere and were turned down for exposure alone. For
  // a rule with `n = 5` and a later one with `print n`, the print is the only reason, and no
  // source speaks against n, so n is promoted. numericEligible itself stays false. A reason left
  // by propagateDeps is not an exposure, so such a variable is not a candidate.
  std::unordered_map<Key, std::vector<Key>> sources;
  for (const auto& [a, b] : c.deps)
    if (isGlobalKey(a)) sources[a].push_back(b);
  std::vector<std::string> names;
  for (const auto& [name, v] : c.res.globals) {
    if (v.kind != vkScalar || v.numericEligible || v.reasons.empty()) continue;
    bool exposureOnly = true;
    for (const std::string& r : v.reasons) exposureOnly = exposureOnly && isExposureReason(r);
    Key k = fnVarKey("", name);
    if (!exposureOnly || !c.assigned.count(k)) continue;
    names.push_back(name);
  }
  // A second loop over a list of names, because eligibleRef can add an entry to the globals and
  // must not do so while they are being iterated.
  for (const std::string& name : names) {
    Key k = fnVarKey("", name);
    bool ok = true;
    auto it = sources.find(k);
    if (it != sources.end())
      for (const Key& b : it->second) ok = ok && eligibleRef(c, b);
    if (ok) c.res.overrideGuardEligible.insert(name);
  }
}

// A scalar global gets here in two ways: promoted just before, or still eligible although it may
// be read as text while unset. Both sets must be complete by now.
void markUninitSentinels(ArrayValueCtx& c) {
  for (const auto& [name, v] : c.res.globals) {
    if (v.kind != vkScalar) continue;
    if (c.res.overrideGuardEligible.contains(name) ||
        (v.numericEligible && c.uninitStringRead.count(fnVarKey("", name))))
      c.res.needsUninitSentinel.insert(name);
  }
}

// ---- Runs ----------------------------------------------------------------------

// One run over `res`; the trial run hands over a copy it may consume
// (`consume`), the final run works on a copy until it is complete.
void runArrayValueAnalysis(Node* program, AnalysisResult& res, KeySet& seen, KeySet& unsafe,
                           const KeySet& safeIn, RunInputs& in, bool consume) {
  // The context is filled in the order its parts are needed: numericParams needs the argument
  // counts and the safe positions, and the walk needs all the facts. The final run works on a
  // copy, so `res` keeps its old content until the result is moved into it near the end.
  ArrayValueCtx c;
  if (consume)
    c.res = std::move(res);
  else
    c.res = res;
  c.minArgs = collectMinArgs(program);
  c.bareArgSafeIn = safeIn;
  c.poolArrOn = in.poolArrOn;
  // Taken from c.res and not from `res`, which the trial run has just moved from.
  PoolFacts pools = nodePoolFacts(c.res);
  c.poolProven = std::move(pools.proven);
  c.poolProvenReads = std::move(pools.provenReads);
  if (!in.zeroSlotsDone) {
    // The same for both runs: it reads the program alone.
    for (const Node* n : zeroSlotCleanReads(program)) in.cleanReads.insert(n);
    in.zeroSlotsDone = true;
  }
  c.cleanReads = in.cleanReads;
  startEligible(c.res);
  KeySet numericParams = collectNumericParams(program, c);
  c.missingParams = collectMissingParams(program, c);
  disqualifyBuiltinArrays(c);
  runReasonWalks(program, c, numericParams);
  // The order of the closing steps matters. Those that take eligibility away for a fact of their
  // own come first, propagateDeps then spreads all of it, the promotion reads the settled
  // verdicts, and the sentinels depend on the promotion.
  KeySet observed = closeTaintAndStringObs(c);
  disqualifyUninitStringReads(c);
  disqualifyNeverAssigned(c);
  propagateDeps(c);
  promoteOverrideGuards(c);
  markUninitSentinels(c);
  res = std::move(c.res);
  res.elemStrObserved.clear();
  std::vector<Key> obs(observed.begin(), observed.end());
  std::sort(obs.begin(), obs.end());  // the record is walked in insertion order
  for (const Key& k : obs) res.elemStrObserved.insert(k);
  seen = std::move(c.bareArgSeen);
  unsafe = std::move(c.bareArgUnsafe);
}

// The first table text is split after \x1b because e is a hexadecimal digit: written together, it
// would be read as part of the escape.
std::string quoteReason(const std::string& s) {
  // The letter escapes of the dump, \e among them, and both quotes.
  static constexpr QuoteRules kReasonQuote{
      "\aa\bb\tt\nn\vv\ff\rr\x1b"
      "e",
      "\"'\\", QuoteRules::hexUpper, false};
  return quoteText(s, kReasonQuote);
}

std::string reasonList(const std::vector<std::string>& rs) {
  std::string out = "@[";
  for (size_t i = 0; i < rs.size(); ++i) {
    if (i) out += ", ";
    out += quoteReason(rs[i]);
  }
  return out + "]";
}

// Reports parameters alone. The lines are gathered and written in one go, and nothing is written
// when no parameter was turned down. An array parameter can yield two lines, one for its elements
// and one for the name as a scalar.
void dumpNumericVerdicts(const AnalysisResult& res) {
  if (!envSet("OMBRIX_NODEPOOL_DEBUG")) return;
  std::string out;
  for (const auto& [fn, f] : res.functions)
    for (const std::string& p : f.params) {
      const VarInfo* v = f.locals.find(p);
      if (!v) continue;
      if (v->kind == vkArray && !v->valueNumericEligible)
        out += "[numeric] " + fn + "." + p +
               ": array not valueNumericEligible; valueReasons=" + reasonList(v->valueReasons) +
               "\n";
      if (!v->numericEligible)
        out += "[numeric] " + fn + "." + p +
               ": not numericEligible; reasons=" + reasonList(v->reasons) + "\n";
    }
  if (!out.empty()) writeStderrQuiet(out);
}
}  // namespace

void analyzeArrayValues(Node* program, AnalysisResult& res,
                        const std::unordered_set<const Node*>& slotCleanReads) {
  if (!program || program->kind() != nkProgram) return;
  RunInputs in;
  in.cleanReads = slotCleanReads;
  in.poolArrOn = !envSet("OMBRIX_POOLARR_OFF");
  KeySet safeIn;
  // The trial exists only to find the positions that bare variables reach in an initialised state.
  // Without such an argument safeIn would have nothing to allow, so one run is enough.
  if (hasBareVarCallArg(program)) {
    AnalysisResult trial = res;
    KeySet seen, unsafe;
    runArrayValueAnalysis(program, trial, seen, unsafe, KeySet(), in, true);
    // A position counts as safe only if no call spoiled it. If f(x) is met with x assigned and
    // f(y) with y unset, position 0 of f is in both sets and is dropped. The verdicts of the trial
    // are thrown away; these positions, and the clean reads kept in `in`, are what the final run
    // takes over.
    for (const Key& k : seen)
      if (!unsafe.count(k)) safeIn.insert(k);
  }
  KeySet seen2, unsafe2;
  runArrayValueAnalysis(program, res, seen2, unsafe2, safeIn, in, false);
  dumpNumericVerdicts(res);
}

}  // namespace ombrix
