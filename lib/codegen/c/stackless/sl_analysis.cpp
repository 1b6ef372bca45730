// What the stackless back end knows of each coroutine before it writes C:
// hatches, suspension points and their numbers, frame variables and runtime
// slots, the received-value and uninitialised-read rules that keep the
// all-doubles frame faithful to the interpreter, and the receive-hoisting
// tests.
#include <algorithm>

#include "codegen/c/stackless/sl_lower.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

// Walks each coroutine's tree, without changing it, to decide whether the stackless lowering can
// carry it and to collect what that lowering needs. Suspension points are numbered in preorder,
// and frame slots come from parameters, declarations, undeclared names and the largest number of
// receives one statement needs at once. The checks end in slFail, which does not return, so a
// caller that gets past them may rely on what they test. The received set built by receivedVarsOf
// is the input of checkReceivedUses, and the frame list that of checkLayerA.
std::string bq(std::string_view name) { return "`" + std::string(name) + "`"; }

// Narrower than isSuspensionPoint, which counts a hatch of whatever carrier; the others are
// refused by checkHatchLowerable.
bool isCoopFnHatch(const Node* n) {
  return n->kind() == nkHatch && n->hatchIsFn() && n->hatchCarrier() == "coop";
}

bool isSuspensionPoint(const Node* n) {
  return isBuiltinCall(n, "send") || isBuiltinCall(n, "recv") || n->kind() == nkSelect ||
         n->kind() == nkHatch;
}

bool isPlainVar(const Node* n) { return n && n->kind() == nkVar; }

// The expression groups of one statement: each group is evaluated as one
// unit, so its receives need slots of their own.
std::vector<std::vector<const Node*>> statementExprGroups(const Node* s) {
  // A group can hold null, for a let without initialiser or an empty part of a for, so countRecvs
  // and slPreorder have to accept it.
  std::vector<std::vector<const Node*>> groups;
  auto args = [](const NodeList& list) {
    std::vector<const Node*> g;
    for (const NodeRef& r : list) g.push_back(r.get());
    return g;
  };
  switch (s->kind()) {
    case nkLet:
    case nkLocal:
      groups.push_back({s->declInit().get()});
      break;
    // A send or hatch statement is itself a suspension, so its operands are listed instead of the
    // call: send(c, recv(a) + recv(b)) gives one group of two operands that hold two receives.
    case nkExprStmt: {
      const Node* e = s->esExpr().get();
      if (isBuiltinCall(e, "send"))
        groups.push_back(args(e->callArgs()));
      else if (e && e->kind() == nkAssign && e->asgnValue() && e->asgnValue()->kind() == nkHatch)
        groups.push_back(args(e->asgnValue()->hatchArgs()));
      else if (e && e->kind() == nkHatch)
        groups.push_back(args(e->hatchArgs()));
      else
        groups.push_back({e});
      break;
    }
    case nkPrint:
      groups.push_back(args(s->prArgs()));
      break;
    case nkIf:
      groups.push_back({s->ifCond().get()});
      break;
    case nkWhile:
      groups.push_back({s->whCond().get()});
      break;
    case nkDoWhile:
      groups.push_back({s->dwCond().get()});
      break;
    case nkReturn:
      groups.push_back({s->retVal().get()});
      break;
    // The parts of a for run at different times, so each is a group of its own: one, two and one
    // receives need 2 slots, not 4.
    case nkForC:
      groups.push_back({s->fcInit().get()});
      groups.push_back({s->fcCond().get()});
      groups.push_back({s->fcPost().get()});
      break;
    default:
      break;
  }
  return groups;
}

void collectLetDecls(const Node* body, const Node* fn, NameSet& seen, StrList& names) {
  slPreorder(body, [&](const Node* n) {
    if (n->kind() != nkLet && n->kind() != nkLocal) return;
    // seen starts with the parameters, so a let that reuses a parameter's name is refused like a
    // second let, even when the two stand in separate blocks.
    if (!seen.insert(n->declName()))
      slFail(n, bq(n->declName()) + " is declared twice in " + shownName(fn->fnName()) +
                    " (a shadowing let would share one frame slot)");
    names.push_back(n->declName());
  });
}

}  // namespace

NameSet collectVarNames(const Node* tree) {
  NameSet out;
  slPreorder(tree, [&](const Node* n) {
    if (n->kind() == nkVar && !n->varIsBuiltinScalar()) out.insert(n->varName());
  });
  return out;
}

NameSet collectDeclNames(const Node* tree) {
  NameSet out;
  slPreorder(tree, [&](const Node* n) {
    if (n->kind() == nkLet || n->kind() == nkLocal) out.insert(n->declName());
  });
  return out;
}

// Keeps the built-in scalars that collectVarNames leaves out, since checkRecvCall must notice an
// assignment to one of them too.
NameSet collectAllVarNames(const Node* tree) {
  NameSet out;
  slPreorder(tree, [&](const Node* n) {
    if (n->kind() == nkVar) out.insert(n->varName());
  });
  return out;
}

StrList collectCoopHatches(const Node* tree) {
  StrList out;
  slPreorder(tree, [&](const Node* n) {
    if (isCoopFnHatch(n)) out.push_back(n->hatchNs());
  });
  return out;
}

std::vector<std::pair<std::string, size_t>> collectCoopHatchSites(const Node* tree) {
  std::vector<std::pair<std::string, size_t>> out;
  slPreorder(tree, [&](const Node* n) {
    if (isCoopFnHatch(n)) out.emplace_back(n->hatchNs(), n->hatchArgs().size());
  });
  return out;
}

// Finds how many leading parameters each hatch is sure to fill: hatch coop f(1, 2) in one
// coroutine and hatch coop f(1) in another give 1 for f, so its second parameter may be unset.
// Hatches outside the coroutines passed in are not seen.
OrderedTable<size_t> minHatchArity(const std::vector<const Node*>& coroutines) {
  OrderedTable<size_t> out;
  for (const Node* fn : coroutines)
    for (const auto& [name, count] : collectCoopHatchSites(fn->fnBody().get())) {
      bool inserted;
      size_t& v = out.findOrInsert(name, count, inserted);
      if (!inserted) v = std::min(v, count);
    }
  return out;
}

// Preorder puts an outer point before those in its operands: send(c, recv(d)) lists the send, then
// the recv. This order sets the numbers suspensionIndex gives, so changing the walk renumbers the
// points.
std::vector<const Node*> collectSuspensionPoints(const Node* body) {
  std::vector<const Node*> out;
  slPreorder(body, [&](const Node* n) {
    if (isSuspensionPoint(n)) out.push_back(n);
  });
  return out;
}

// Numbers start at 1, so the third point in the list gives 3. Nodes are compared by address:
// points must have been collected from the same tree as node.
int suspensionIndex(const std::vector<const Node*>& points, const Node* node) {
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i] == node) return int(i) + 1;
  slFail(node, "internal: suspension point not enumerated");
}

size_t countRecvs(const Node* tree) {
  size_t n = 0;
  slPreorder(tree, [&](const Node* x) {
    if (isBuiltinCall(x, "recv")) ++n;
  });
  return n;
}

// Returns the largest need of a single group, not a total, because a later group can use the same
// slots again: print recv(a), recv(b) followed by let x = recv(c) gives 2.
size_t maxRecvsPerStatement(const Node* node) {
  size_t best = 0;
  slPreorder(node, [&](const Node* n) {
    NodeKind k = n->kind();
    // Relies on the statement kinds lying between nkBlock and nkSelect in the enum; a kind added
    // outside that range would be skipped and its receives not counted.
    if (k < nkBlock || k > nkSelect || k == nkRegisterPatterns) return;
    for (const auto& group : statementExprGroups(n)) {
      size_t sum = 0;
      for (const Node* e : group) sum += countRecvs(e);
      best = std::max(best, sum);
    }
  });
  return best;
}

// With at most two receives in a group the slots are @yv0 and @yv1. One @sel_epoch serves the body
// however many selects it holds.
std::vector<SlSlot> stacklessRuntimeSlots(const Node* fn) {
  std::vector<SlSlot> out;
  const Node* body = fn->fnBody().get();
  size_t k = maxRecvsPerStatement(body);
  for (size_t i = 0; i < k; ++i) out.emplace_back("@yv" + std::to_string(i), "double");
  bool hasSelect = false;
  slPreorder(body, [&](const Node* n) { hasSelect = hasSelect || n->kind() == nkSelect; });
  if (hasSelect) out.emplace_back("@sel_epoch", "long");
  return out;
}

// The order is parameters, declarations in preorder, sorted globals, runtime slots. A name
// declared anywhere in the body counts as a local throughout, since seen is complete before the
// globals are gathered.
StrList frameVarNames(const Node* fn) {
  NameSet seen;
  StrList names;
  for (const std::string& p : fn->fnParams()) {
    seen.insert(p);
    names.push_back(p);
  }
  collectLetDecls(fn->fnBody().get(), fn, seen, names);
  // A hatchling runs with globals of its own that start unset, as the
  // interpreter's coop tasks do: they live in its frame like its locals.
  StrList globals;
  slPreorder(fn->fnBody().get(), [&](const Node* n) {
    if (n->kind() == nkVar && !n->varIsBuiltinScalar() && !n->varIsFuncRef() &&
        !seen.contains(n->varName()))
      globals.push_back(n->varName());
    if (n->kind() == nkSelect)
      for (const SelectGuard& g : n->selGuards())
        if (g.sgKind == sgkRecv && !g.sgBind.empty() && !seen.contains(g.sgBind))
          globals.push_back(g.sgBind);
  });
  // unique drops equal neighbours, so the sort has to come first: b, a, b becomes a, b. It also
  // keeps the frame layout independent of the order of use.
  std::sort(globals.begin(), globals.end());
  globals.erase(std::unique(globals.begin(), globals.end()), globals.end());
  names.insert(names.end(), globals.begin(), globals.end());
  for (const SlSlot& s : stacklessRuntimeSlots(fn)) names.push_back(s.first);
  return names;
}

std::vector<SlSlot> frameVarsWithTypes(const Node* fn, const std::string& defaultType,
                                       const OrderedTable<std::string>& types) {
  std::vector<SlSlot> slots = stacklessRuntimeSlots(fn);
  std::vector<SlSlot> out;
  for (const std::string& name : frameVarNames(fn)) {
    // A runtime slot's own type wins over the table, and the table over the default: @sel_epoch
    // stays long with a default of double.
    const std::string* t = types.find(name);
    std::string type = t ? *t : defaultType;
    for (const SlSlot& s : slots)
      if (s.first == name) type = s.second;
    out.emplace_back(name, type);
  }
  return out;
}

void checkHatchLowerable(const Node* h) {
  if (!h->hatchIsFn()) slFail(h, "hatch of a namespace actor is not lowered by Layer B");
  if (h->hatchCarrier() != "coop")
    slFail(h, "only `hatch coop fn(...)` is lowered to a stackless coroutine (carrier `" +
                  h->hatchCarrier() + "` keeps its own runtime)");
}

void checkHatchesLowerable(const Node* body) {
  slPreorder(body, [&](const Node* n) {
    if (n->kind() == nkHatch) checkHatchLowerable(n);
  });
}

// Holds the lowering to the yield analysis: both must find the same number of suspension points,
// and each variable the analysis keeps across one must have a frame slot. Otherwise a resume point
// or a value could be lost.
void checkLayerA(const std::string& display, const Node* fn, const StrList& frameVars,
                 const YieldInfo& yi) {
  if (yi.externYielders.contains(display))
    slFail(fn, shownName(display) + " yields across a C extern call; it must stay stackful");
  const NodeList* pts = yi.yieldPoints.find(display);
  // No entry counts as zero points, so a coroutine the analysis does not list passes only when the
  // lowering finds none either.
  size_t e = pts ? pts->size() : 0;
  std::vector<const Node*> lowered = collectSuspensionPoints(fn->fnBody().get());
  size_t d = lowered.size();
  // A place the program may suspend at that the lowering has no state for
  // is refused by its name, not by the counts.
  const std::string unit = display == "<main>" ? "BEGIN" : shownName(display);
  if (pts)
    for (const NodeRef& p : *pts) {
      const Node* n = p.get();
      // Matched by node address, so the analysis must have run on this very tree. Points of kinds
      // not named below go on to the count test.
      if (!n || std::find(lowered.begin(), lowered.end(), n) != lowered.end()) continue;
      if (n->kind() == nkCall && !n->callIsBuiltin())
        slFail(n, unit + " calls " + bq(shownName(callTargetName(n))) +
                      ", which may suspend: only send, recv, select and hatch written in BEGIN "
                      "or in a hatched function itself are lowered");
      if (n->kind() == nkCall)
        slFail(n, bq(n->callName()) + " in " + unit +
                      " suspends and is not lowered by the stackless lowering");
      if (n->kind() == nkInvoke)
        slFail(n, unit +
                      " calls a function value that may suspend: only send, recv, select and "
                      "hatch written in BEGIN or in a hatched function itself are lowered");
    }
  if (e != d)
    slFail(fn, "Layer A finds " + std::to_string(e) + " suspension point(s) in " +
                   shownName(display) + " but the lowering finds " + std::to_string(d));
  if (const std::vector<std::string>* keep = yi.frameVars.find(display))
    for (const std::string& v : *keep)
      if (std::find(frameVars.begin(), frameVars.end(), v) == frameVars.end())
        slFail(fn, "Layer A keeps " + bq(v) + " across a suspension point in " +
                       shownName(display) + " but it is not a frame variable");
}

// True when the expression hands on a received value itself, through a plain assignment or a
// ternary branch. Computing with it ends that: recv(c) + 1 is not received, and neither is the
// result of a compound assignment.
bool isReceivedExpr(const Node* e, const NameSet& received) {
  if (!e) return false;
  switch (e->kind()) {
    case nkVar:
      return received.contains(e->varName());
    case nkAssign:
      return e->asgnOp() == aoAssign && isReceivedExpr(e->asgnValue().get(), received);
    case nkTernary:
      return isReceivedExpr(e->ternThen().get(), received) ||
             isReceivedExpr(e->ternElse().get(), received);
    default:
      return isBuiltinCall(e, "recv");
  }
}

// Repeats the walk until it adds no name, because a copy can stand ahead of its source: with y = x
// before x = recv(c) in a loop, the first pass adds x, the second y, the third nothing. The set
// only grows and its new names come from the tree, so the loop ends. Order is ignored: a name once
// received counts as received everywhere.
NameSet receivedVarsOf(const Node* body, NameSet seed) {
  NameSet r = std::move(seed);
  for (bool grew = true; grew;) {
    grew = false;
    slPreorder(body, [&](const Node* n) {
      switch (n->kind()) {
        case nkLet:
        case nkLocal:
          if (isReceivedExpr(n->declInit().get(), r)) grew |= r.insert(n->declName());
          break;
        case nkSelect:
          for (const SelectGuard& g : n->selGuards())
            if (g.sgKind == sgkRecv && !g.sgBind.empty()) grew |= r.insert(g.sgBind);
          break;
        case nkAssign:
          if (n->asgnOp() == aoAssign && isPlainVar(n->asgnTarget().get()) &&
              isReceivedExpr(n->asgnValue().get(), r))
            grew |= r.insert(n->asgnTarget()->varName());
          break;
        default:
          break;
      }
    });
  }
  return r;
}

// Refuses the uses where a received value would act as a string in the interpreter but as a double
// here. With x received, if (x) fails while if (x + 0) passes, since the sum is a number. The set
// must be the finished one from receivedVarsOf, or copies go unnoticed.
void checkReceivedUses(const Node* tree, const NameSet& received) {
  auto rx = [&](const NodeRef& e) { return isReceivedExpr(e.get(), received); };
  slPreorder(tree, [&](const Node* n) {
    switch (n->kind()) {
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (isPlainVar(n->incrTarget().get()) && received.contains(n->incrTarget()->varName()))
          slFail(n, "++/-- on " + bq(n->incrTarget()->varName()) + ", which holds received values");
        return;
      case nkAssign:
        if (n->asgnValue() && n->asgnValue()->kind() == nkHatch)
          slFail(n,
                 "a hatch handle (the actor's result channel) is not represented; spawn with a "
                 "bare `hatch coop f(...)`");
        if (n->asgnOp() != aoAssign && isPlainVar(n->asgnTarget().get()) &&
            received.contains(n->asgnTarget()->varName()))
          slFail(n, "compound assignment to " + bq(n->asgnTarget()->varName()) +
                        ", which holds received values");
        return;
      case nkBinary: {
        BinOp op = n->binOp();
        bool either = rx(n->binL()) || rx(n->binR());
        // Uses the enum order: the comparison operators have to lie between boLt and boNe. One
        // received side is enough.
        if (op >= boLt && op <= boNe && either)
          slFail(n, "a received value in a comparison: the interpreter compares it as a string");
        if ((op == boAnd || op == boOr) && either)
          slFail(n,
                 "a received value in a `&&`/`||` operand: the interpreter tests it as a string");
        return;
      }
      case nkUnary:
        if (n->unOp() == uoNot && rx(n->unOperand()))
          slFail(n, "a received value under `!`: the interpreter tests it as a string");
        return;
      case nkTernary:
        if (rx(n->ternCond())) slFail(n, "a received value as a `?:` condition");
        return;
      case nkIf:
        if (rx(n->ifCond())) slFail(n, "a received value as an `if` condition");
        return;
      case nkWhile:
        if (rx(n->whCond())) slFail(n, "a received value as a `while` condition");
        return;
      case nkDoWhile:
        if (rx(n->dwCond())) slFail(n, "a received value as a `do` condition");
        return;
      case nkForC:
        if (rx(n->fcCond())) slFail(n, "a received value as a `for` condition");
        return;
      case nkHatch:
        for (const NodeRef& a : n->hatchArgs())
          if (rx(a)) slFail(n, "a received value as a hatch argument");
        return;
      case nkSelect:
        for (const SelectGuard& g : n->selGuards())
          if (rx(g.sgChan)) slFail(n, "a received value used as a channel");
        return;
      case nkCall: {
        const std::string& name = n->callName();
        if (!n->callIsBuiltin()) return;
        if ((name == "send" || name == "recv") && !n->callArgs().empty() && rx(n->callArgs()[0]))
          slFail(n, "a received value used as a channel");
        // An argument of whatever value is refused, so Channel() is the one form let through.
        if (name == "Channel" && !n->callArgs().empty())
          slFail(n,
                 "Channel(kind, capacity) is not lowered: the interpreter's coop channel is "
                 "unbounded");
        if (name == "Close")
          slFail(n,
                 "Close() is not lowered: a recv on a closed channel yields 0 here but \"\" "
                 "in the interpreter");
        if (name == "CanRecv" || name == "CanSend" || name == "Capacity" || name == "try_send")
          slFail(n, name + "() is not lowered: only plain coop channels are represented");
        return;
      }
      default:
        return;
    }
  });
}

// Lists the operands from left to right, so a b c gives three entries; an expression that is no
// concatenation gives itself, null included.
void flattenConcat(const Node* e, std::vector<const Node*>& out) {
  if (e && e->kind() == nkConcat) {
    flattenConcat(e->catL().get(), out);
    flattenConcat(e->catR().get(), out);
    return;
  }
  out.push_back(e);
}

namespace {

// Tracks which names surely have a value. The set a holds them at the current point; statements
// add to it in run order, and branches and loop bodies work on copies, so that code that may not
// run proves nothing. firstParams are the parameters taken as given from the start.
struct UninitWalk {
  const Node* fn;
  NameSet firstParams;

  void rule(const Node* v, const NameSet& a) const {
    if (!isPlainVar(v)) return;
    const std::string& name = v->varName();
    if (a.contains(name) || firstParams.contains(name)) return;
    slFail(v, bq(name) + " may be read uninitialized in " + shownName(fn->fnName()) +
                  " (the interpreter prints \"\" for it, this lowering 0)");
  }

  // The rule for every variable whose own value the expression yields: a
  // copy of an unset variable is unset too, and prints "" in the
  // interpreter, so `z = y; print z` is held to the rule like `print y`.
  void carriers(const Node* e, const NameSet& a) const {
    // Follows what a value is copied from: z = y leads to y, and c ? p : q to both p and q.
    // Arithmetic ends the walk, so z = y + 1 passes with y unset, as the sum is a number.
    while (e) {
      switch (e->kind()) {
        case nkVar:
          if (!e->varIsBuiltinScalar()) rule(e, a);
          return;
        case nkAssign:
          if (e->asgnOp() != aoAssign) return;
          e = e->asgnValue().get();
          break;
        case nkTernary:
          carriers(e->ternThen().get(), a);
          e = e->ternElse().get();
          break;
        default:
          return;
      }
    }
  }

  // Hatch arguments and sent values leave the coroutine, so an unset one would show up elsewhere
  // as 0; they are held to the rule at whatever depth of the expression they stand.
  void expr(const Node* e, const NameSet& a) const {
    slPreorder(e, [&](const Node* n) {
      if (n->kind() == nkHatch)
        for (const NodeRef& arg : n->hatchArgs()) carriers(arg.get(), a);
      if (isBuiltinCall(n, "send") && n->callArgs().size() == 2)
        carriers(n->callArgs()[1].get(), a);
    });
  }

  void assigned(const Node* e, NameSet& a) const {
    if (!e) return;
    switch (e->kind()) {
      case nkBinary:
        assigned(e->binL().get(), a);
        // The right side of && and || may not run, so names it assigns do not count as set.
        if (e->binOp() != boAnd && e->binOp() != boOr) assigned(e->binR().get(), a);
        return;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        if (isPlainVar(e->incrTarget().get())) a.insert(e->incrTarget()->varName());
        return;
      case nkAssign:
        assigned(e->asgnValue().get(), a);
        if (!isPlainVar(e->asgnTarget().get())) return;
        // Tested before the target is added, so x = x with x unset is refused. The value's own
        // assignments are already in: x = (y = 1) passes.
        if (e->asgnOp() == aoAssign) carriers(e->asgnValue().get(), a);
        a.insert(e->asgnTarget()->varName());
        return;
      case nkTernary:
        assigned(e->ternCond().get(), a);
        return;
      default: {
        std::vector<const Node*> kids;
        slChildren(e, kids);
        for (const Node* k : kids) assigned(k, a);
        return;
      }
    }
  }

  void stmt(const Node* s, NameSet& a) const {
    if (!s) return;
    switch (s->kind()) {
      case nkBlock:
        for (const NodeRef& x : s->blkStmts()) stmt(x.get(), a);
        return;
      case nkLet:
      case nkLocal:
        expr(s->declInit().get(), a);
        // A let without initialiser leaves its name out of the set, so printing it before an
        // assignment is refused.
        if (s->declInit()) {
          assigned(s->declInit().get(), a);
          carriers(s->declInit().get(), a);
          a.insert(s->declName());
        }
        return;
      case nkExprStmt:
        expr(s->esExpr().get(), a);
        assigned(s->esExpr().get(), a);
        return;
      case nkPrint:
        // Operands are taken in order, each tested before its own assignments count: with x unset,
        // print x, (x = 1) is refused and print (x = 1), x passes.
        for (const NodeRef& arg : s->prArgs()) {
          std::vector<const Node*> ops;
          flattenConcat(arg.get(), ops);
          for (const Node* op : ops) carriers(op, a);
          expr(arg.get(), a);
          assigned(arg.get(), a);
        }
        return;
      case nkIf: {
        assigned(s->ifCond().get(), a);
        // A name counts after the if when both branches set it: with x = 1 in one and x = 2; y = 3
        // in the other, x stays and y does not. Without an else, what the branch sets is dropped.
        NameSet t = a;
        stmt(s->ifThen().get(), t);
        if (s->ifElse()) {
          NameSet e = a;
          stmt(s->ifElse().get(), e);
          for (const std::string& name : t)
            if (e.contains(name)) a.insert(name);
        }
        return;
      }
      case nkWhile: {
        assigned(s->whCond().get(), a);
        // The body may run zero times, so its assignments stay in the copy.
        NameSet copy = a;
        stmt(s->whBody().get(), copy);
        return;
      }
      case nkDoWhile: {
        NameSet copy = a;
        stmt(s->dwBody().get(), copy);
        assigned(s->dwCond().get(), a);
        return;
      }
      case nkForC: {
        const Node* init = s->fcInit().get();
        if (init && (init->kind() == nkBlock || init->kind() == nkLet || init->kind() == nkLocal ||
                     init->kind() == nkExprStmt))
          stmt(init, a);
        else
          assigned(init, a);
        assigned(s->fcCond().get(), a);
        NameSet copy = a;
        stmt(s->fcBody().get(), copy);
        assigned(s->fcPost().get(), copy);
        return;
      }
      case nkSelect:
        for (const SelectGuard& g : s->selGuards()) {
          expr(g.sgChan.get(), a);
          if (g.sgKind == sgkSend) carriers(g.sgValue.get(), a);
        }
        for (const SelectGuard& g : s->selGuards()) {
          // Each block starts from the same set plus its own bound name, and nothing is carried
          // out of the select, as the guard that fires is not known.
          NameSet copy = a;
          if (g.sgKind == sgkRecv && !g.sgBind.empty()) copy.insert(g.sgBind);
          stmt(g.sgBlock.get(), copy);
        }
        return;
      default:
        return;
    }
  }
};

}  // namespace

// n is the number of leading arguments taken as given, the kind of count minHatchArity finds: with
// parameters p, q, r and n = 2, print r is refused until r is assigned. An n beyond the list takes
// in all parameters.
void checkUninitReads(const Node* fn, size_t n) {
  UninitWalk w{fn, {}};
  const StrList& params = fn->fnParams();
  for (size_t i = 0; i < params.size() && i < n; ++i) w.firstParams.insert(params[i]);
  NameSet a = w.firstParams;
  w.stmt(fn->fnBody().get(), a);
}

void checkBuiltinArity(const Node* call, size_t low, size_t high) {
  size_t n = call->callArgs().size();
  if (n >= low && n <= high) return;
  std::string count =
      low == high ? std::to_string(low) : std::to_string(low) + ".." + std::to_string(high);
  slFail(call, call->callName() + "() takes " + count + " argument(s)");
}

// An allow-list: kinds and built-ins not named here, assignments and user functions among them,
// count as having effects. recv is not on it, so checkRecvCall refuses a receive nested in a
// channel argument. Null counts as free of effects.
bool isSideEffectFree(const Node* e) {
  if (!e) return true;
  switch (e->kind()) {
    case nkNumber:
    case nkString:
    case nkVar:
      return true;
    case nkBinary:
    case nkConcat:
    case nkUnary:
    case nkTernary: {
      std::vector<const Node*> kids;
      slChildren(e, kids);
      for (const Node* k : kids)
        if (!isSideEffectFree(k)) return false;
      return true;
    }
    case nkCall: {
      static const char* const kPure[] = {"int",  "exp",   "log",     "sin",     "cos",
                                          "sqrt", "atan2", "CanRecv", "CanSend", "Capacity"};
      if (!e->callIsBuiltin()) return false;
      bool pure = false;
      for (const char* p : kPure) pure = pure || e->callName() == p;
      if (!pure) return false;
      for (const NodeRef& a : e->callArgs())
        if (!isSideEffectFree(a.get())) return false;
      return true;
    }
    default:
      return false;
  }
}

namespace {

// Hoisted receives run ahead of the expression they stand in, so each must be one the expression
// is sure to reach. x && recv(c) is refused and recv(c) && x accepted, because conditional is
// turned on for the right side and, once on, stays on below.
void hoistWalk(const Node* e, bool conditional, std::vector<const Node*>& out) {
  if (!e) return;
  if (isBuiltinCall(e, "recv")) {
    if (conditional)
      slFail(e,
             "recv() inside a short-circuit (&&, ||) or ternary branch cannot be hoisted; assign "
             "it to a variable first");
    out.push_back(e);
    return;
  }
  if (e->kind() == nkBinary) {
    hoistWalk(e->binL().get(), conditional, out);
    hoistWalk(e->binR().get(), conditional || e->binOp() == boAnd || e->binOp() == boOr, out);
    return;
  }
  if (e->kind() == nkTernary) {
    hoistWalk(e->ternCond().get(), conditional, out);
    hoistWalk(e->ternThen().get(), true, out);
    hoistWalk(e->ternElse().get(), true, out);
    return;
  }
  std::vector<const Node*> kids;
  slChildren(e, kids);
  for (const Node* k : kids) hoistWalk(k, conditional, out);
}

}  // namespace

void collectHoistedRecvs(const Node* e, std::vector<const Node*>& out) { hoistWalk(e, false, out); }

void collectAssignments(const Node* e, std::vector<const Node*>& out) {
  slPreorder(e, [&](const Node* n) {
    if (isStepKind(n->kind()) || n->kind() == nkAssign) out.push_back(n);
  });
}

bool containsNode(const Node* tree, const Node* node) {
  bool found = false;
  slPreorder(tree, [&](const Node* n) { found = found || n == node; });
  return found;
}

// The hoisted receive reads its channel before the rest of the statement runs, so the channel
// expression must have no effects and name no variable the statement changes. assignments is meant
// to be what collectAssignments gives for that statement.
void checkRecvCall(const Node* call, const std::vector<const Node*>& assignments) {
  if (call->callArgs().size() != 1) slFail(call, "recv() takes 1 argument");
  const Node* chan = call->callArgs()[0].get();
  if (!isSideEffectFree(chan))
    slFail(call, "the channel argument of recv() must be side-effect free");
  NameSet v = collectAllVarNames(chan);
  for (const Node* a : assignments) {
    const Node* target = a->kind() == nkAssign ? a->asgnTarget().get() : a->incrTarget().get();
    if (!isPlainVar(target) || !v.contains(target->varName())) continue;
    // c = recv(c) is allowed: the store waits for the received value, so the channel is read
    // before c changes either way. For c++ beside recv(c) nothing ensures that, and the statement
    // is refused.
    if (a->kind() == nkAssign && containsNode(a->asgnValue().get(), call)) continue;
    slFail(call, bq(target->varName()) + " is modified in the same statement as recv(" +
                     target->varName() + "); split the statement");
  }
}

}  // namespace ombrix
