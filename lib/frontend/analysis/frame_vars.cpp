// Frame and register variables of yielding units: a backward liveness pass,
// statement by statement, with loops iterated to a fixpoint. Sets of locals
// are bit sets over the unit's locals list, so unions and the pass-equality
// test are word operations.
#include "frontend/analysis/frame_vars.hpp"

#include <cstdint>
#include <vector>

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {
namespace {

// A set of locals, by their place in the unit's locals list.
class LocalBits {
 public:
  // Rounds up to whole 64-bit words: 65 locals take two words, none take zero. The members index
  // w_ unchecked, so i must be below the n given here.
  explicit LocalBits(size_t n = 0) : w_((n + 63) / 64, 0) {}
  void add(size_t i) { w_[i / 64] |= uint64_t{1} << (i % 64); }
  void remove(size_t i) { w_[i / 64] &= ~(uint64_t{1} << (i % 64)); }
  bool has(size_t i) const { return (w_[i / 64] >> (i % 64)) & 1; }
  LocalBits& operator|=(const LocalBits& o) {
    for (size_t k = 0; k < w_.size(); ++k) w_[k] |= o.w_[k];
    return *this;
  }
  void removeAll(const LocalBits& o) {
    for (size_t k = 0; k < w_.size(); ++k) w_[k] &= ~o.w_[k];
  }
  bool operator==(const LocalBits& o) const { return w_ == o.w_; }

 private:
  std::vector<uint64_t> w_;
};

struct LiveSummary {
  LocalBits uses;
  LocalBits kills;
  bool yields = false;
  explicit LiveSummary(size_t n) : uses(n), kills(n) {}
};

struct LoopLive {
  LocalBits brk;
  LocalBits cont;
};

// State of one pass over one unit, which must outlive it. frame only gains members, so walking a
// loop body again loses no mark. n is declared before frame because frame's initializer reads it.
struct LiveCtx {
  const YieldCtx& a;
  const YieldUnit& u;
  size_t n;  // number of locals
  LocalBits frame;
  std::vector<LoopLive> loops;

  LiveCtx(const YieldCtx& ctx, const YieldUnit& unit)
      : a(ctx), u(unit), n(unit.locals.size()), frame(n) {}

  LocalBits empty() const { return LocalBits(n); }
  const size_t* localOf(const std::string& name) const {
    auto it = u.localIndex.find(name);
    return it == u.localIndex.end() ? nullptr : &it->second;
  }
  void useIfLocal(const std::string& name, LocalBits& set) const {
    if (const size_t* i = localOf(name)) set.add(*i);
  }
};

bool isYieldPoint(const LiveCtx& lv, const Node* node) {
  auto it = lv.u.siteOf.find(node);
  return it != lv.u.siteOf.end() && lv.a.siteYields(lv.u.sites[it->second]);
}

// A lambda expression reads the enclosing unit's locals that its body names.
void captureUses(const LiveCtx& lv, const Node* lambda, LiveSummary& sum) {
  const YieldUnit* own = nullptr;
  auto it = lv.a.lambdaUnit.find(lambda);
  if (it != lv.a.lambdaUnit.end()) own = lv.a.units[it->second].get();
  walkPreOrder(lambda->lamBody().get(), [&](const Node* n) {
    if (n->kind() == nkVar && !(own && own->isLocal(n->varName())))
      lv.useIfLocal(n->varName(), sum.uses);
    return true;
  });
}

// Adds to sum without clearing it, so several expressions can share one summary. It takes unions
// alone, so the stack's visiting order does not matter. kills is left to stmtSummary.
void summarizeExpr(const LiveCtx& lv, const Node* root, LiveSummary& sum) {
  std::vector<const Node*> stack;
  if (root) stack.push_back(root);
  auto push = [&stack](const NodeRef& c) {
    if (c) stack.push_back(c.get());
  };
  auto pushChildren = [&stack](const Node* n) {
    forEachChild(n, [&](const Node* c) { stack.push_back(c); });
  };
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (isYieldPoint(lv, n)) sum.yields = true;
    switch (n->kind()) {
      case nkVar:
        lv.useIfLocal(n->varName(), sum.uses);
        break;
      case nkIndex:
        lv.useIfLocal(n->idxArr(), sum.uses);
        pushChildren(n);
        break;
      case nkDelete:
        lv.useIfLocal(n->delArr(), sum.uses);
        pushChildren(n);
        break;
      case nkIn:
        lv.useIfLocal(n->inArr(), sum.uses);
        pushChildren(n);
        break;
      case nkAssign: {
        const Node* t = n->asgnTarget().get();
        // A plain x = 1 does not read x, while x += 1 does. Another target, such as a[i], is
        // pushed so that its array and subscript count as reads.
        if (t && t->kind() == nkVar) {
          if (n->asgnOp() != aoAssign) lv.useIfLocal(t->varName(), sum.uses);
        } else {
          push(n->asgnTarget());
        }
        push(n->asgnValue());
        break;
      }
      case nkGetline:
        // Storing into a plain variable is no use of it, but no kill is recorded either, so a
        // variable read later stays live before this point too.
        if (n->glTarget() && n->glTarget()->kind() != nkVar) push(n->glTarget());
        push(n->glSource());
        break;
      case nkGetval:
        if (n->gvTarget() && n->gvTarget()->kind() != nkVar) push(n->gvTarget());
        push(n->gvSource());
        push(n->gvTimeout());
        push(n->gvNbytes());
        break;
      // The body is not pushed, so a yield point inside it does not make this expression a
      // yielding one.
      case nkLambda:
        captureUses(lv, n, sum);
        break;
      default:
        pushChildren(n);
        break;
    }
  }
}

LiveSummary newSummaryOf(const LiveCtx& lv, const Node* node) {
  LiveSummary sum(lv.n);
  summarizeExpr(lv, node, sum);
  return sum;
}

// Kills come from a declaration or from a plain assignment that is the whole statement. One nested
// deeper, as in c && (x = 1), may not run, so it must not end the liveness of x.
LiveSummary stmtSummary(const LiveCtx& lv, const Node* stmt) {
  LiveSummary sum(lv.n);
  if (!stmt) return sum;
  if (stmt->kind() == nkLet || stmt->kind() == nkLocal) {
    summarizeExpr(lv, stmt->declInit().get(), sum);
    lv.useIfLocal(stmt->declName(), sum.kills);
    return sum;
  }
  const Node* e = stmt->kind() == nkExprStmt ? stmt->esExpr().get() : stmt;
  summarizeExpr(lv, e, sum);
  if (e && e->kind() == nkAssign && e->asgnOp() == aoAssign) {
    const Node* t = e->asgnTarget().get();
    if (t && t->kind() == nkVar) lv.useIfLocal(t->varName(), sum.kills);
  }
  return sum;
}

// Kills go before uses, or x = x + 1 would lose its own read. For a yielding x = f(z) with x and y
// live after it, r is {y, z}: both join the frame, while x, whose old value is not needed, does
// not.
LocalBits applySummary(LiveCtx& lv, const LiveSummary& sum, const LocalBits& out) {
  LocalBits r = out;
  r.removeAll(sum.kills);
  r |= sum.uses;
  if (sum.yields) lv.frame |= r;
  return r;
}

LocalBits liveIn(LiveCtx& lv, const Node* stmt, const LocalBits& out);

LocalBits loopBodyLiveIn(LiveCtx& lv, const Node* body, const LocalBits& brk,
                         const LocalBits& cont) {
  lv.loops.push_back(LoopLive{brk, cont});
  LocalBits r = liveIn(lv, body, cont);
  lv.loops.pop_back();
  return r;
}

// head is what is live at the condition. It starts empty and grows until a pass repeats it. For
// while (c) s = s + x with s live after, the first pass gives {c, s, x} and the second confirms
// it. A do-while starts with its body, so bodyIn is the answer there.
LocalBits whileLiveIn(LiveCtx& lv, const Node* s, const LocalBits& out, bool doWhile) {
  const Node* body = doWhile ? s->dwBody().get() : s->whBody().get();
  const Node* cond = doWhile ? s->dwCond().get() : s->whCond().get();
  LocalBits head = lv.empty();
  for (;;) {
    LocalBits bodyIn = loopBodyLiveIn(lv, body, out, head);
    LocalBits joined = bodyIn;
    joined |= out;
    LocalBits next = applySummary(lv, newSummaryOf(lv, cond), joined);
    if (next == head) return doWhile ? bodyIn : head;
    head = std::move(next);
  }
}

// head is what is live at the test. A continue goes to the post expression first, so the body gets
// postIn, not head, as its continue set.
LocalBits forLiveIn(LiveCtx& lv, const Node* s, const LocalBits& out) {
  LocalBits head = lv.empty();
  for (;;) {
    LocalBits postIn = applySummary(lv, newSummaryOf(lv, s->fcPost().get()), head);
    LocalBits bodyIn = loopBodyLiveIn(lv, s->fcBody().get(), out, postIn);
    LocalBits next = lv.empty();
    // Without a condition the test cannot end the loop, so out reaches head solely through a
    // break.
    if (s->fcCond()) {
      LocalBits joined = bodyIn;
      joined |= out;
      next = applySummary(lv, newSummaryOf(lv, s->fcCond().get()), joined);
    } else {
      next = std::move(bodyIn);
    }
    // The init runs once, before the first test, so it is applied after the fixpoint; i = 0 there
    // ends the liveness of i above the loop.
    if (next == head) {
      if (!s->fcInit()) return head;
      return applySummary(lv, stmtSummary(lv, s->fcInit().get()), head);
    }
    head = std::move(next);
  }
}

LocalBits forInLiveIn(LiveCtx& lv, const Node* s, const LocalBits& out) {
  LocalBits head = lv.empty();
  const size_t* var = lv.localOf(s->fiVar());
  for (;;) {
    LocalBits bodyIn = loopBodyLiveIn(lv, s->fiBody().get(), out, head);
    // The array may be empty, so out joins in. For the same reason a loop variable read after the
    // loop keeps its earlier value live.
    LocalBits next = out;
    next |= bodyIn;
    lv.useIfLocal(s->fiArr(), next);
    // Each iteration assigns the loop variable before the body runs.
    if (var && !out.has(*var)) next.remove(*var);
    if (next == head) return head;
    head = std::move(next);
  }
}

// q gathers the operands of the guards together, since they count whichever arm is taken. A bound
// name is removed from its own arm alone, where it is set before the block runs.
LocalBits selectLiveIn(LiveCtx& lv, const Node* s, const LocalBits& out) {
  LiveSummary q(lv.n);
  LocalBits acc = lv.empty();
  for (const SelectGuard& g : s->selGuards()) {
    summarizeExpr(lv, g.sgChan.get(), q);
    summarizeExpr(lv, g.sgValue.get(), q);
    LocalBits b = liveIn(lv, g.sgBlock.get(), out);
    if (!g.sgBind.empty())
      if (const size_t* i = lv.localOf(g.sgBind)) b.remove(*i);
    acc |= b;
  }
  acc |= q.uses;
  lv.frame |= acc;  // a select always suspends
  return acc;
}

LocalBits liveIn(LiveCtx& lv, const Node* stmt, const LocalBits& out) {
  if (!stmt) return out;
  switch (stmt->kind()) {
    case nkBlock: {
      LocalBits live = out;
      const NodeList& stmts = stmt->blkStmts();
      // Goes from the last statement to the first, handing each one's live-in to the one before
      // it; an empty block returns out.
      for (size_t i = stmts.size(); i-- > 0;) live = liveIn(lv, stmts[i].get(), live);
      return live;
    }
    case nkIf: {
      // Else-if chains are walked as a list, from the last arm back.
      std::vector<const Node*> chain;
      const Node* tail = stmt;
      while (tail && tail->kind() == nkIf) {
        chain.push_back(tail);
        tail = tail->ifElse().get();
      }
      LocalBits live = liveIn(lv, tail, out);  // the final else, or out
      // live holds what the untaken side of this condition needs. For if (a) x; else if (b) y;
      // with nothing live after, the last arm gives {b, y} and the first {a, b, x, y}.
      for (size_t i = chain.size(); i-- > 0;) {
        LocalBits joined = liveIn(lv, chain[i]->ifThen().get(), out);
        joined |= live;
        live = applySummary(lv, newSummaryOf(lv, chain[i]->ifCond().get()), joined);
      }
      return live;
    }
    case nkWhile:
      return whileLiveIn(lv, stmt, out, false);
    case nkDoWhile:
      return whileLiveIn(lv, stmt, out, true);
    case nkForC:
      return forLiveIn(lv, stmt, out);
    case nkForIn:
      return forInLiveIn(lv, stmt, out);
    case nkBreak:
      return lv.loops.empty() ? lv.empty() : lv.loops.back().brk;
    case nkContinue:
      return lv.loops.empty() ? lv.empty() : lv.loops.back().cont;
    // These leave the unit, so no local is live after them; the reads and yields of an exit's
    // expression still count.
    case nkNext:
    case nkNextfile:
    case nkExit:
      return applySummary(lv, newSummaryOf(lv, stmt), lv.empty());
    // Starts from the same exit set that frameSplit uses for the end of the body, so both ways out
    // keep the same locals live.
    case nkReturn: {
      LocalBits exitLive = lv.empty();
      for (const std::string& p : lv.u.exitLive) lv.useIfLocal(p, exitLive);
      return applySummary(lv, newSummaryOf(lv, stmt->retVal().get()), exitLive);
    }
    case nkSelect:
      return selectLiveIn(lv, stmt, out);
    default:
      return applySummary(lv, stmtSummary(lv, stmt), out);
  }
}

// The index is taken before the push, so it equals the name's place in locals, which the bit sets
// rely on. Empty and repeated names are ignored.
void addLocal(YieldUnit& unit, const std::string& name) {
  if (name.empty() || unit.localIndex.count(name)) return;
  unit.localIndex.emplace(name, unit.locals.size());
  unit.locals.push_back(name);
}

void addDeclList(YieldUnit& unit, const NodeList& decls) {
  for (const NodeRef& d : decls)
    if (d && (d->kind() == nkLet || d->kind() == nkLocal)) addLocal(unit, d->declName());
}

}  // namespace

// Clears first, so a second call rebuilds the list instead of extending it. It must run before
// frameSplit, which reads both locals and localIndex.
void collectLocals(YieldUnit& unit) {
  unit.locals.clear();
  unit.localIndex.clear();
  for (const std::string& p : unit.params) addLocal(unit, p);
  walkUnitBody(unit.body, [&](const Node* n) {
    switch (n->kind()) {
      case nkLet:
      case nkLocal:
        addLocal(unit, n->declName());
        break;
      case nkBlock:
        addDeclList(unit, n->blkLetDecls());
        break;
      case nkForC:
        addDeclList(unit, n->fcLetDecls());
        break;
      default:
        break;
    }
  });
}

FrameSplit frameSplit(const YieldCtx& ctx, const YieldUnit& unit) {
  FrameSplit split;
  auto it = ctx.unitIndex.find(unit.name);
  const bool may =
      it != ctx.unitIndex.end() && it->second < ctx.mayYield.size() && ctx.mayYield[it->second];
  if (!may) {
    split.regs = unit.locals;
    return split;
  }
  LiveCtx lv(ctx, unit);
  LocalBits exitLive = lv.empty();
  for (const std::string& p : unit.exitLive) lv.useIfLocal(p, exitLive);
  // The returned set is not needed; the call is made for the marks it leaves in lv.frame.
  liveIn(lv, unit.body, exitLive);
  for (size_t i = 0; i < unit.locals.size(); ++i)
    (lv.frame.has(i) ? split.frame : split.regs).push_back(unit.locals[i]);
  return split;
}

}  // namespace ombrix
