// Running a program: signal handlers, BEGIN, the record loop matching every
// main rule (ranges included) against each record, END, the closing of
// output streams and the exit status. Record statuses (next, nextfile, exit)
// arrive as flows; the InterpSignal form only where a call boundary raised it.
#include "interp/exec/run_program.hpp"

#include <exception>
#include <string>
#include <vector>

#include "frontend/tree/ast_walk.hpp"
#include "interp/eval/builtin_fast.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/exec/signals_interp.hpp"
#include "interp/tasks/hatch.hpp"
#include "runtime/ffi/lib_loader.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/literal_search.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/text/printf.hpp"

namespace ombrix {

namespace {

void traceRule(Interp& in, const char* phase, Node* rule) {
  std::string t = "[TRACE] rule ";
  t += phase;
  t += " NR=";
  t += toStrConvfmt(newAwkValueNum(in.awkNR), "%.6g").view();
  t += " (";
  t += rule->srcFile.empty() ? std::string("<input>") : rule->srcFile;
  t += ":" + std::to_string(rule->line) + ")";
  writeLineTo(2, t);
}

// Runs every rule whose pattern has the given kind, in program order.
FlowKind runPhaseRules(Interp& in, NodeKind phase, const char* phaseName) {
  Node* prog = in.program.get();
  for (size_t i = 0; i < prog->items().size(); ++i) {
    Node* item = prog->items()[i].get();
    if (item->kind() != nkRule) continue;
    Node* pat = item->rulePattern().get();
    if (!pat || pat->kind() != phase) continue;
    if (in.traceEnabled) traceRule(in, phaseName, item);
    Node* action = item->ruleAction().get();
    if (!action) continue;
    FlowKind k;
    if (item->ruleCapabilityScoped()) {
      capabilityScopePush(item->ruleCapabilities());
      struct PopScope {
        ~PopScope() { capabilityScopePop(); }
      } pop;
      k = runAction(in, action);
    } else {
      k = runAction(in, action);
    }
    if (k != ckNone) return k;
  }
  return ckNone;
}

// A rule without an action, or with `{ print }` alone: $0 and ORS, through
// the output sink when one takes the program's output (a hatched actor's).
void printRecordDefault(Interp& in) {
  const Str& rec = in.recordRebuilt ? currentRecordText(in) : in.rf.record;
  if (in.outputSink.fn) {
    std::string line(rec.view());
    line.append(in.awkORS.view());
    in.outputSink(line);
    return;
  }
  writeStdout(rec.view(), in.awkORS.view());
}

// Whether an action is `{ print }` alone: what a rule without an action does.
bool printsRecordOnly(Node* action) {
  if (!action || action->kind() != nkBlock || action->blkArena() || action->blkHasLet() ||
      action->blkStmts().size() != 1)
    return false;
  Node* s = action->blkStmts()[0].get();
  return s && s->kind() == nkPrint && s->prArgs().empty() && s->prRedirect() == rkNone;
}

void countFire(Interp& in, const std::string& name) {
  in.patternFireCounts[name] += 1;
  size_t dot = name.find('.');
  if (dot != std::string::npos) in.patternFireCounts[std::string_view(name).substr(dot + 1)] += 1;
}

bool rangeMatches(Interp& in, Node* pat, size_t k) {
  if (in.rangeState.size() <= k) in.rangeState.resize(k + 1, 0);
  if (in.rangeState[k]) {
    if (evalCond(in, pat->prTo().get())) in.rangeState[k] = 0;
    return true;
  }
  if (!evalCond(in, pat->prFrom().get())) return false;
  in.rangeState[k] = evalCond(in, pat->prTo().get()) ? 0 : 1;
  return true;
}

void reportError(std::string_view prefix, const char* what) {
  std::string m(prefix);
  m += what;
  writeLineTo(2, m);
}

}  // namespace

void writeLineTo(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  if (fd == 1)
    writeStdout(line);
  else
    writeStderr(line);
}

bool hasMainRules(Node* program) {
  for (const NodeRef& it : program->items()) {
    if (it->kind() != nkRule) continue;
    Node* pat = it->rulePattern().get();
    if (!pat || pat->kind() != nkPatBegin) return true;
  }
  return false;
}

FlowKind runAction(Interp& in, Node* action) {
  if (in.actionHook.fn && in.plainActions[Interp::plainActionSlot(action)] != action)
    return in.actionHook(in, action);
  ExecFlow flow;
  execBlock(in, action, flow);
  switch (flow.kind) {
    case ckNone:
    case ckNext:
    case ckNextfile:
    case ckExit:
      return flow.kind;
    case ckBreak:
      throw ValueError("break used outside a loop");
    case ckContinue:
      throw ValueError("continue used outside a loop");
    default:
      throw ValueError("return used outside a function");
  }
}

FlowKind runBeginRules(Interp& in) {
  // Libraries the program cannot run without are opened before BEGIN.
  for (const LibraryDecl& lib : in.program->libraries())
    if (lib.load == llRequire && !ombrixRequireLib(lib.name, lib.lib))
      ombrixLibMissing(lib.name, lib.lib);
  return runPhaseRules(in, nkPatBegin, "BEGIN");
}
FlowKind runEndRules(Interp& in) { return runPhaseRules(in, nkPatEnd, "END"); }

namespace {

// How a main rule tests a record.
enum MainTest : uint8_t {
  mtAlways,   // every record matches
  mtNever,    // an empty expression: no record matches, as evalCond(null) says
  mtExpr,     // evalCond of the test
  mtRange,    // a range pattern, with its state
  mtRegex,    // a regex literal against $0, its pattern not yet looked up
  mtLiteral,  // such a pattern that is a plain literal: a substring search
  mtPattern,  // any other such pattern: regexTest
};

// The main rules of the program (none of BEGIN, END, signal or hatch), with
// what each tests and runs, in program order; range rules number their state.
void collectMainRules(Interp& in, Node* prog) {
  in.mainRules.clear();
  int64_t k = 0;
  for (const NodeRef& it : prog->items()) {
    Node* item = it.get();
    if (item->kind() != nkRule) continue;
    Node* pat = item->rulePattern().get();
    Interp::MainRule r{item, nullptr,  item->ruleAction().get(), -1, nullptr,
                       {},   mtAlways, !item->ruleName().empty()};
    if (pat) {
      switch (pat->kind()) {
        case nkPatBegin:
        case nkPatEnd:
        case nkPatSignal:
        case nkPatHatch:
          continue;
        case nkPatAlways:
          break;
        case nkPatExpr:
          r.test = pat->peExpr().get();
          r.kind = r.test ? mtExpr : mtNever;
          break;
        case nkPatRange:
          r.test = pat;
          r.rangeIndex = k++;
          r.kind = mtRange;
          break;
        default:
          r.test = pat;
          r.kind = mtExpr;
          break;
      }
    }
    if (r.kind == mtExpr && r.test->kind() == nkRegex) r.kind = mtRegex;
    // Run as the missing action is, without a block, a statement dispatch
    // and the action hook for each record.
    if (printsRecordOnly(r.action)) r.action = nullptr;
    in.mainRules.push_back(r);
  }
  in.mainRulesProgram = in.program;
  in.mainRulesItems = prog->items().size();
}

void ensureMainRules(Interp& in) {
  Node* prog = in.program.get();
  if (in.mainRulesProgram.get() != prog || in.mainRulesItems != prog->items().size())
    collectMainRules(in, prog);
}

// $0 as the rules read it.
[[gnu::always_inline]] inline std::string_view recordView(Interp& in) {
  return in.recordRebuilt ? currentRecordText(in).view() : in.rf.record.view();
}

// A regex-literal rule's pattern, looked up at its first test (an invalid
// one raises there, as evalCond would): the rule then tests by its kind.
bool firstRegexTest(Interp& in, Interp::MainRule& r) {
  const Regex& re = literalRegex(r.test);
  r.re = &re;
  if (re.compiled() && re.isLiteral) {
    r.lit = re.literalBytes;
    r.kind = mtLiteral;
  } else {
    r.kind = mtPattern;
  }
  return regexTest(recordView(in), re);
}

// The main rules against the current record, in order. Indexed, not
// iterated: an action may not change the rules, but the vector is re-read
// each step all the same. Inline in the record loop, which then saves its
// registers once per run rather than once per record.
[[gnu::always_inline]] inline FlowKind runMainRules(Interp& in) {
  for (size_t i = 0; i < in.mainRules.size(); ++i) {
    Interp::MainRule& r = in.mainRules[i];
    bool match;
    switch (r.kind) {
      case mtLiteral:
        // regexTest's literal case without its dispatch.
        match = containsLiteral(recordView(in), r.lit);
        break;
      case mtAlways:
        match = true;
        break;
      case mtExpr:
        match = evalCond(in, r.test);
        break;
      case mtPattern:
        match = regexTest(recordView(in), *r.re);
        break;
      case mtRegex:
        match = firstRegexTest(in, r);
        break;
      case mtRange:
        match = rangeMatches(in, r.test, size_t(r.rangeIndex));
        break;
      default:
        match = false;
        break;
    }
    if (!match) continue;
    if (r.named) countFire(in, r.item->ruleName());
    if (Node* action = r.action) {
      FlowKind f = runAction(in, action);
      if (f != ckNone) return f;
    } else {
      printRecordDefault(in);
      // The block's safe point after its statement, as `{ print }` has.
      if (signalDeliveryDue(in)) deliverPendingSignals(in);
    }
  }
  return ckNone;
}

}  // namespace

FlowKind runRulesForRecord(Interp& in) {
  ensureMainRules(in);
  return runMainRules(in);
}

FlowKind mainRecordLoop(Interp& in) {
  // The program does not change while it runs: its rules are found here once.
  ensureMainRules(in);
  for (;;) {
    if (signalDeliveryDue(in)) {
      try {
        deliverPendingSignals(in);
      } catch (const InterpSignal& s) {
        if (s.kind == skExit) return ckExit;
        continue;
      }
    }
    if (in.mainLoopHook.fn && in.mainLoopHook(in)) continue;
    if (!nextBufferedLine(in) && !nextMainRecord(in)) return ckNone;
    FlowKind f;
    try {
      f = runMainRules(in);
    } catch (const InterpSignal& s) {
      f = flowOfSignal(s.kind);
    }
    if (in.flushPerRecord) flushStdout();
    if (f == ckExit) return ckExit;
  }
}

void shutdownStreams(Interp& in) {
  // A command read by getline is waited for before the run ends, as other
  // awks do: what it still does (writing a file, its standard error) is
  // over when the program's status is known.
  closeInputTable(in.openInFiles);
  closeInputTable(in.openInCmds);
  closeOutputTable(in.openOutPipes);
  closeOutputTable(in.openOutFiles);
  closeGvTable(in.gvCmds);
  closeGvTable(in.gvFiles);
  if (in.gvMainSrc) gvClose(in.gvMainSrc.get());
}

int64_t runProgram(Interp& in) {
  installSignalHandlers(in);
  std::exception_ptr err;
  bool runEnd = true;
  try {
    FlowKind f = runBeginRules(in);
    if (f == ckNext || f == ckNextfile) {
      runEnd = false;
    } else if (f != ckExit) {
      deliverPendingSignals(in);
      if (hasMainRules(in.program.get())) mainRecordLoop(in);
    }
  } catch (const InterpSignal& s) {
    if (s.kind != skExit) runEnd = false;
  } catch (...) {
    err = std::current_exception();
  }
  if (!err && runEnd) {
    try {
      runEndRules(in);
    } catch (const InterpSignal&) {
      // exit leaves END; next or nextfile there ends the run the same way.
    } catch (...) {
      err = std::current_exception();
    }
  }
  if (err) {
    bool reported = true;
    try {
      std::rethrow_exception(err);
    } catch (const AwkFieldError& e) {
      reportError("ombrix: ", e.what());
    } catch (const AwkFormatError& e) {
      reportError("ombrix: ", e.what());
    } catch (const AwkFatalError& e) {
      reportError("", e.what());
    } catch (...) {
      reported = false;
    }
    noteRunEnding();
    shutdownStreams(in);
    flushStdout();
    if (reported) return 2;
    std::rethrow_exception(err);
  }
  // The program is done: a failing flush from here on is reported and
  // fails the status, and what the run still has to report follows it.
  noteRunEnding();
  shutdownStreams(in);
  flushStdout();
  return in.exitCode;
}

int64_t runMain(Interp& in) { return runWithCarriers(in, runProgram); }

}  // namespace ombrix
