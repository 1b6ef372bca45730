// Statements of a coroutine body as lines of its step function: receives
// hoisted out of their statement into frame slots, sends, hatches and
// select as suspension points with resume labels that the step function's
// switch reaches inside nested statements.
#include "codegen/c/c_names.hpp"
#include "codegen/c/stackless/sl_lower.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

namespace {

// Turns coroutine statements into C text appended to cx.out. slStmt dispatches on the node kind
// and comes back through slNested for bodies, so the tree walk is also the output order. An
// expression normally takes two steps in a fixed order: slHoistRecvs emits its receives and
// records their frame slots in cx.recvHoists, then fullExpr checks and spells the expression, so
// the slots must exist first. Code that may suspend stores a number from cx.points in the frame,
// makes a call that may return from the step function, and places the label that a later step
// jumps to.
std::string bq(std::string_view s) { return "`" + std::string(s) + "`"; }

// C leaves the order of a variable's store and another access to it in
// one expression undefined, while the interpreter goes left to right: an
// expression that modifies a variable and touches it again elsewhere is
// refused (the store's own value may read it, as in x = x + 1).
void checkSequencing(const Node* e) {
  std::vector<const Node*> mods;
  collectAssignments(e, mods);
  for (const Node* m : mods) {
    const Node* target = m->kind() == nkAssign ? m->asgnTarget().get() : m->incrTarget().get();
    if (!target || target->kind() != nkVar) continue;
    const std::string& name = target->varName();
    // Only an assignment has a stored value that may mention its own target. An increment has
    // none, so in x++ + x the second x is a clash.
    const Node* allowed = m->kind() == nkAssign ? m->asgnValue().get() : nullptr;
    bool clash = false;
    slPreorder(e, [&](const Node* n) {
      // The target is skipped by node identity, not by name, so another node naming the same
      // variable still counts as a second use.
      if (clash || n == target || n->kind() != nkVar || n->varName() != name) return;
      if (allowed && containsNode(allowed, n)) {
        // A read inside the stored value is ordered before the store, unless
        // the value stores to the same variable again.
        std::vector<const Node*> inner;
        collectAssignments(allowed, inner);
        for (const Node* i : inner) {
          const Node* t = i->kind() == nkAssign ? i->asgnTarget().get() : i->incrTarget().get();
          // For x = x++ + 1 the inner x++ targets the very node being visited, so it clashes; in x
          // = x + 1 the inner list is empty and the read passes.
          if (t == n) clash = true;
        }
        return;
      }
      clash = true;
    });
    if (clash)
      slFail(m, bq(name) +
                    " is modified and used again in one expression, which C does not order; "
                    "split the statement");
  }
}

// The check needs the whole expression, because x and x++ are each fine alone and clash only when
// joined in x + x++. Receives in the expression must already be hoisted.
std::string fullExpr(SlStepCtx& cx, const Node* e) {
  checkSequencing(e);
  return slExpr(cx, e);
}

void slNested(SlStepCtx& cx, const Node* s) {
  ++cx.indent;
  slStmt(cx, s);
  --cx.indent;
}

// Emits one receive that may suspend. The state is stored before the call because a parked
// coroutine returns at once and the next step enters the switch with that number. The label stands
// after the call, so an immediate receive and a resumed one both read _xfer, and the channel
// expression is not evaluated again on resumption.
void slRecvPark(SlStepCtx& cx, const Node* call, const std::string& dest) {
  int n = suspensionIndex(cx.points, call);
  std::string ch = slExpr(cx, call->callArgs()[0].get());
  slLine(cx, "_f->_hdr._coro_state = " + std::to_string(n) + ";");
  slLine(cx, "if (ombrix_chan_recv_or_park(" + ch + ", &_f->_hdr)) return OMBRIX_CORO_YIELDED;");
  slResumeLabel(cx, n);
  slLine(cx, dest + " = _f->_xfer;");
}

// Emits the receives of one statement in the order they are collected, into slots numbered from
// zero: two receives fill _yv0 and _yv1. The slots are in the frame because the first value must
// survive the return that the second receive may take, which a C local would not.
void slHoistRecvs(SlStepCtx& cx, const std::vector<const Node*>& exprs) {
  // Entries of the previous statement would otherwise stay paired with slots that this one is
  // about to reuse, so even a statement without receives has to clear them.
  cx.recvHoists.clear();
  std::vector<const Node*> calls;
  for (const Node* e : exprs) collectHoistedRecvs(e, calls);
  if (calls.empty()) return;
  std::vector<const Node*> assigns;
  for (const Node* e : exprs) collectAssignments(e, assigns);
  for (size_t k = 0; k < calls.size(); ++k) {
    const Node* call = calls[k];
    checkRecvCall(call, assigns);
    std::string slot = "@yv" + std::to_string(k);
    // The frame layout is computed separately, so a disagreement is reported here instead of
    // producing C that names a member the frame does not have.
    if (!cx.frameVars.contains(slot))
      slFail(call, "frame of " + cx.name + " lacks runtime slot @yv" + std::to_string(k) +
                       " (see stacklessRuntimeSlots)");
    std::string text = "_f->_yv" + std::to_string(k);
    slRecvPark(cx, call, text);
    // Recorded only after its own receive is emitted, so the channel expressions of later receives
    // are spelled with the earlier ones already listed.
    cx.recvHoists.emplace_back(call, text);
  }
}

void slHoist1(SlStepCtx& cx, const Node* e) { slHoistRecvs(cx, std::vector<const Node*>{e}); }

// Chooses what a continue becomes. A labelled loop has generated code after its body that must
// still run, which a C continue would jump over. The counter keeps labels distinct within one step
// function.
void slPushLoop(SlStepCtx& cx, bool labelled) {
  SlLoop loop;
  if (labelled) {
    loop.label = "ombrix_cont_" + std::to_string(++cx.contCounter);
    loop.contText = "goto " + loop.label + ";";
  } else {
    loop.contText = "continue;";
  }
  cx.loops.push_back(loop);
}

// Places the continue label at the current end of the output, so it has to be called after the
// body and before any trailing test or step. The label is left out when no continue used it.
void slPopLoop(SlStepCtx& cx) {
  SlLoop loop = cx.loops.back();
  cx.loops.pop_back();
  if (!loop.label.empty() && loop.used) cx.out += "    " + loop.label + ": ;\n";
}

void slDecl(SlStepCtx& cx, const Node* s) {
  if (!cx.frameVars.contains(s->declName()))
    slFail(s, bq(s->declName()) + " is not a frame variable of " + cx.name);
  const Node* init = s->declInit().get();
  slHoist1(cx, init);
  // Without an initial value the variable is set to 0.0 each time the declaration runs, so in a
  // loop body it does not keep the value from the previous round in the frame.
  std::string v = init ? fullExpr(cx, init) : "0.0";
  slLine(cx, "_f->" + frameMemberName(s->declName()) + " = " + v + ";");
}

void slSend(SlStepCtx& cx, const Node* call) {
  checkBuiltinArity(call, 2, 2);
  const Node* chan = call->callArgs()[0].get();
  const Node* val = call->callArgs()[1].get();
  if (!isSideEffectFree(chan))
    slFail(call, "the channel argument of send() must be side-effect free");
  // Has to come before the value is stored: every hoisted receive passes through _xfer and would
  // overwrite the message waiting there.
  slHoistRecvs(cx, {chan, val});
  int n = suspensionIndex(cx.points, call);
  std::string ch = slExpr(cx, chan);
  std::string v = fullExpr(cx, val);
  // The message is placed in the frame before the call, so it outlasts this step if the sender
  // parks. Nothing is left to do on resumption, and the label simply leads to the next statement.
  slLine(cx, "_f->_xfer = ombrix_sl_wire(" + v + ");");
  slLine(cx, "_f->_hdr._coro_state = " + std::to_string(n) + ";");
  slLine(cx, "if (ombrix_chan_send_or_park(" + ch + ", &_f->_hdr)) return OMBRIX_CORO_YIELDED;");
  slResumeLabel(cx, n);
}

void slHatch(SlStepCtx& cx, const Node* h) {
  checkHatchLowerable(h);
  std::vector<const Node*> args;
  for (const NodeRef& a : h->hatchArgs()) args.push_back(a.get());
  slHoistRecvs(cx, args);
  std::string call = "fn_" + cSafeName(h->hatchNs()) + "_spawn(ombrix_sched_current(), " +
                     std::to_string(args.size());
  if (args.empty()) {
    // With no arguments NULL is passed, since standard C has no arrays of length zero.
    slLine(cx, "_f->_xfer = " + call + ", NULL);");
    return;
  }
  slLine(cx, "{");
  slLine(cx, "    ombrix_msg_t _hargs[" + std::to_string(args.size()) + "];");
  // Each argument gets its own C statement, which fixes left to right evaluation. Their receives
  // are already hoisted, so no resume label falls inside this block, where _hargs would be lost
  // across a return.
  for (size_t i = 0; i < args.size(); ++i)
    slLine(cx, "    _hargs[" + std::to_string(i) + "] = ombrix_sl_wire(" + fullExpr(cx, args[i]) +
                   ");");
  slLine(cx, "    _f->_xfer = " + call + ", _hargs);");
  slLine(cx, "}");
}

void slExprStmt(SlStepCtx& cx, const Node* s) {
  const Node* e = s->esExpr().get();
  if (!e) return;
  // send and hatch get their own lowering only when they are the whole statement; nested in a
  // larger expression they go to slExpr like anything else.
  if (isBuiltinCall(e, "send")) return slSend(cx, e);
  if (e->kind() == nkHatch) return slHatch(cx, e);
  slHoist1(cx, e);
  slLine(cx, "(void)" + fullExpr(cx, e) + ";");
}

void slPrint(SlStepCtx& cx, const Node* s) {
  if (s->prRedirect() != rkNone || s->prTarget())
    slFail(s, "print redirection is not lowered in a stackless coroutine");
  if (s->prArgs().empty()) slFail(s, "bare print ($0) is not available in a stackless coroutine");
  std::vector<const Node*> args;
  for (const NodeRef& a : s->prArgs()) args.push_back(a.get());
  // Receives must finish before flockfile: a coroutine that parked between the lock and the unlock
  // would return with stdout still locked.
  slHoistRecvs(cx, args);
  std::vector<std::string> lines;
  for (size_t i = 0; i < args.size(); ++i) {
    // The space separates arguments, not the operands of a concatenation: print "a" "b", 1 writes
    // ab, a space and 1.
    if (i > 0) lines.push_back("fputs(" + cStrLit(" ") + ", stdout);");
    std::vector<const Node*> ops;
    flattenConcat(args[i], ops);
    for (const Node* op : ops) {
      if (op && op->kind() == nkString && op->strVal().find('\0') != std::string::npos)
        // fputs would stop at the NUL byte.
        lines.push_back("fwrite(" + cStrLit(op->strVal()) + ", 1, " +
                        std::to_string(op->strVal().size()) + ", stdout);");
      else if (op && op->kind() == nkString)
        lines.push_back("fputs(" + cStrLit(op->strVal()) + ", stdout);");
      else
        lines.push_back("ombrix_sl_print_num(stdout, " + fullExpr(cx, op) + ");");
    }
  }
  slLine(cx, "flockfile(stdout);");
  for (const std::string& l : lines) slLine(cx, l);
  slLine(cx, "fputc('\\n', stdout);");
  slLine(cx, "funlockfile(stdout);");
}

void slIf(SlStepCtx& cx, const Node* s) {
  slHoist1(cx, s->ifCond().get());
  // The text from slTruth has to bring its own parentheses, because it directly follows if, while
  // or a negation.
  slLine(cx, "if " + slTruth(fullExpr(cx, s->ifCond().get())) + " {");
  slNested(cx, s->ifThen().get());
  if (s->ifElse()) {
    slLine(cx, "} else {");
    slNested(cx, s->ifElse().get());
  }
  slLine(cx, "}");
}

// The condition of a loop written as for (;;): its receives run again on
// every iteration, before the test.
void slLoopTest(SlStepCtx& cx, const Node* cond) {
  ++cx.indent;
  slHoist1(cx, cond);
  slLine(cx, "if (!" + slTruth(fullExpr(cx, cond)) + ") break;");
  --cx.indent;
}

// One unlabelled form serves both cases: when the condition receives, it is tested at the top of
// for (;;), which is exactly where a C continue goes.
void slWhile(SlStepCtx& cx, const Node* s) {
  const Node* cond = s->whCond().get();
  slPushLoop(cx, false);
  if (countRecvs(cond) == 0) {
    slLine(cx, "while " + slTruth(fullExpr(cx, cond)) + " {");
  } else {
    slLine(cx, "for (;;) {");
    slLoopTest(cx, cond);
  }
  slNested(cx, s->whBody().get());
  slPopLoop(cx);
  slLine(cx, "}");
}

void slDoWhile(SlStepCtx& cx, const Node* s) {
  const Node* cond = s->dwCond().get();
  if (countRecvs(cond) == 0) {
    slPushLoop(cx, false);
    slLine(cx, "do {");
    slNested(cx, s->dwBody().get());
    slPopLoop(cx);
    slLine(cx, "} while " + slTruth(fullExpr(cx, cond)) + ";");
    return;
  }
  // Here the test sits at the bottom of for (;;), so a plain continue would skip it and start
  // another round. The label goes between the body and the test.
  slPushLoop(cx, true);
  slLine(cx, "for (;;) {");
  slNested(cx, s->dwBody().get());
  slPopLoop(cx);
  slLoopTest(cx, cond);
  slLine(cx, "}");
}

void slForClause(SlStepCtx& cx, const Node* init) {
  if (!init) return;
  if (init->kind() == nkLet || init->kind() == nkLocal) return slDecl(cx, init);
  // Relies on the order of the node kinds: those from nkBlock to nkSelect are lowered as
  // statements, the rest as expressions. A statement kind placed outside that range would be taken
  // for an expression.
  if (init->kind() >= nkBlock && init->kind() <= nkSelect) return slStmt(cx, init);
  slHoist1(cx, init);
  slLine(cx, "(void)" + fullExpr(cx, init) + ";");
}

// Receives cannot stay in a C for header, so each clause that has some moves into the loop. With
// one only in the condition, the test moves to the top and the step stays in the header, so
// continue still works. With one in the step, the header step is empty, and the step runs after
// the body behind a label.
void slFor(SlStepCtx& cx, const Node* s) {
  const Node* cond = s->fcCond().get();
  const Node* post = s->fcPost().get();
  size_t f = countRecvs(cond), g = countRecvs(post);
  slForClause(cx, s->fcInit().get());
  std::string step = g == 0 && post ? "(void)" + fullExpr(cx, post) : "";
  if (f == 0 && g == 0) {
    slPushLoop(cx, false);
    std::string c = cond ? slTruth(fullExpr(cx, cond)) : "";
    slLine(cx, "for (; " + c + "; " + step + ") {");
  } else {
    slPushLoop(cx, g > 0);
    slLine(cx, "for (;; " + step + ") {");
    if (cond) slLoopTest(cx, cond);
  }
  slNested(cx, s->fcBody().get());
  slPopLoop(cx);
  if (g > 0) {
    ++cx.indent;
    slHoist1(cx, post);
    slLine(cx, "(void)" + fullExpr(cx, post) + ";");
    --cx.indent;
  }
  slLine(cx, "}");
}

void slReturn(SlStepCtx& cx, const Node* s) {
  const Node* v = s->retVal().get();
  slHoist1(cx, v);
  if (v) slLine(cx, "_f->_xfer = " + fullExpr(cx, v) + ";");
  // No case matches -1, so stepping a finished coroutine again reaches the fatal default of the
  // switch.
  slLine(cx, "_f->_hdr._coro_state = -1;");
  slLine(cx, "return OMBRIX_CORO_DONE;");
}

// Emits one arm of an if chain, so guards are tried in source order. It leaves its brace open: the
// next arm or the final else closes it.
void slSelectGuard(SlStepCtx& cx, const SelectGuard& g, bool first) {
  std::string prefix = first ? "if " : "} else if ";
  if (!isSideEffectFree(g.sgChan.get()) || !isSideEffectFree(g.sgValue.get()))
    slFail(g.sgChan.get(),
           "select guard expressions must be side-effect free (they are re-evaluated on every "
           "rescan)");
  std::string ch = slExpr(cx, g.sgChan.get());
  if (g.sgKind == sgkSend) {
    slLine(cx, prefix + "(ombrix_chan_try_send(" + ch + ", ombrix_sl_wire(" +
                   slExpr(cx, g.sgValue.get()) + ")) != 0) {");
  } else {
    slLine(cx, prefix + "(ombrix_chan_try_recv(" + ch + ", &_f->_xfer) != 0) {");
    if (!g.sgBind.empty()) {
      if (!cx.frameVars.contains(g.sgBind))
        slFail(g.sgChan.get(),
               "select binding `" + g.sgBind + "` is not a frame variable of " + cx.name);
      // The binding is copied before the block runs, because receives and sends inside the block
      // reuse _xfer.
      slLine(cx, "    _f->" + frameMemberName(g.sgBind) + " = _f->_xfer;");
    }
  }
  slNested(cx, g.sgBlock.get());
}

void slSelect(SlStepCtx& cx, const Node* s) {
  if (!cx.frameVars.contains("@sel_epoch"))
    slFail(s, "frame of " + cx.name + " lacks runtime slot @sel_epoch (see stacklessRuntimeSlots)");
  cx.recvHoists.clear();
  int n = suspensionIndex(cx.points, s);
  // No return stands between storing the state and the label: the first pass falls through into
  // the scan, and a later step with this state enters at the same place and scans again.
  slLine(cx, "_f->_hdr._coro_state = " + std::to_string(n) + ";");
  slResumeLabel(cx, n);
  slLine(cx, "if (ombrix_sel_resume(&_f->_hdr)) {");
  ++cx.indent;
  // Taken before any guard is tried, so ombrix_sel_block is given the epoch from before the scan.
  slLine(cx, "_f->_sel_epoch = ombrix_sel_epoch();");
  const SelectGuard* fallback = nullptr;
  bool first = true;
  for (const SelectGuard& g : s->selGuards()) {
    if (g.sgKind == sgkDefault) {
      // The default is held back until the chain is complete, so it runs only when no other guard
      // succeeds, wherever it was written.
      fallback = &g;
      continue;
    }
    slSelectGuard(cx, g, first);
    first = false;
  }
  // If first is still true, no arm opened the if that the following else belongs to.
  if (first) slFail(s, "select needs at least one recv/send guard");
  slLine(cx, "} else {");
  if (fallback) {
    slNested(cx, fallback->sgBlock.get());
  } else {
    // A default block never waits. Without one, 1 returns as yielded, 2 as ready to run again, and
    // any other result goes on after the select.
    slLine(cx, "    int _w = ombrix_sel_block(&_f->_hdr, _f->_sel_epoch);");
    slLine(cx, "    if (_w == 1) return OMBRIX_CORO_YIELDED;");
    slLine(cx, "    if (_w == 2) return OMBRIX_CORO_READY;");
  }
  slLine(cx, "}");
  --cx.indent;
  slLine(cx, "}");
}

}  // namespace

void slStmt(SlStepCtx& cx, const Node* s) {
  if (!s) return;
  switch (s->kind()) {
    case nkBlock:
      for (const NodeRef& x : s->blkStmts()) slStmt(cx, x.get());
      return;
    case nkLet:
    case nkLocal:
      return slDecl(cx, s);
    case nkExprStmt:
      return slExprStmt(cx, s);
    case nkPrint:
      return slPrint(cx, s);
    case nkIf:
      return slIf(cx, s);
    case nkWhile:
      return slWhile(cx, s);
    case nkDoWhile:
      return slDoWhile(cx, s);
    case nkForC:
      return slFor(cx, s);
    case nkBreak:
      // In the generated C a break outside a loop would leave the switch on the state and end the
      // coroutine. Select is lowered to if statements, so a break inside one still reaches its
      // loop.
      if (cx.loops.empty()) slFail(s, "break outside a loop");
      slLine(cx, "break;");
      return;
    case nkContinue:
      if (cx.loops.empty()) slFail(s, "continue outside a loop");
      cx.loops.back().used = true;
      slLine(cx, cx.loops.back().contText);
      return;
    case nkReturn:
      return slReturn(cx, s);
    case nkSelect:
      return slSelect(cx, s);
    default:
      // Kinds without a case, such as nkPrintf, nkForIn and nkExit, stop the generation instead of
      // being dropped from the output.
      slFail(s, "statement " + std::string(nodeKindName(s->kind())) +
                    " is not lowered in a stackless coroutine");
  }
}

}  // namespace ombrix
