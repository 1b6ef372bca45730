// Hatch workers: one procedure per hatched actor namespace (a small program
// of its own: arguments, BEGIN actions, a record loop over the worker's
// input, END actions) and per hatched function, the entry procedure the
// thread carrier calls on a worker, the worker's record and print
// procedures, and the hatch expression that starts one.
#include "codegen/nim/nim_hatch.hpp"

#include <optional>
#include <set>

#include "codegen/nim/nim_calls.hpp"
#include "codegen/nim/nim_lower.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

void push(Lines& out, size_t level, const std::string& text) {
  out.push_back(indentStr(level) + text);
}

void append(Lines& out, const Lines& more) { out.insert(out.end(), more.begin(), more.end()); }

struct HatchTargets {
  std::set<std::string> threadTargets, fnTargets, actorTargets;
};

void collectHatchTargets(const Node* n, HatchTargets& t) {
  if (!n) return;
  // A hatched process is the interpreter on the program's files: it needs
  // no worker here.
  if (n->kind() == nkHatch && n->hatchCarrier() == "thread") {
    t.threadTargets.insert(n->hatchNs());
    (n->hatchIsFn() ? t.fnTargets : t.actorTargets).insert(n->hatchNs());
  }
  forEachChild(n, [&t](const Node* c) { collectHatchTargets(c, t); });
}

struct WorkerEntry {
  std::string target, proc;
  bool isFn;
};

std::string joined(const StrList& path) {
  std::string s;
  for (size_t i = 0; i < path.size(); ++i) s += (i ? "." : "") + path[i];
  return s;
}

const char* const kHatchArgMark = "_dk_hatch_arg_";

}  // namespace

// A worker's arguments are bound to the plain globals _dk_hatch_arg_1,
// _dk_hatch_arg_2, ... alone, as the interpreter binds them: a bare name in
// an actor namespace is qualified to it and so names another variable, as
// does _dk_hatch_arg_01.
int64_t hatchArgNumber(std::string_view name) {
  const std::string_view mark = kHatchArgMark;
  if (!name.starts_with(mark)) return 0;
  std::string_view digits = name.substr(mark.size());
  if (digits.empty() || digits.size() > 18 || digits[0] < '1' || digits[0] > '9') return 0;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

namespace {

void walkActors(const Node* n, FunctionRef<void(const Node*)> visit) {
  auto walk = [&](const Node* root) {
    walkPreOrder(root, [&](const Node* x) {
      visit(x);
      return true;
    });
  };
  if (n->kind() == nkNamespaceActor) return walk(n);
  for (const NodeRef& item : n->items())
    if (item->kind() == nkNamespaceActor) walk(item.get());
}

Lines actorWorker(CodegenCtx& ctx, const Node* program, const Node* actor, const std::string& proc,
                  bool thread) {
  // The worker's program: the rules of its namespace and the `use` start-up
  // rules, then its own items, a hatch rule becoming a BEGIN rule.
  NodeList items;
  for (const NodeRef& item : program->items())
    if (item->kind() == nkRule &&
        (item->ruleNsOrigin() == actor->nsActorPath() || item->ruleUseInit()))
      items.push_back(item);
  for (const NodeRef& item : actor->nsActorItems()) {
    if (item->kind() == nkRule && item->rulePattern() &&
        item->rulePattern()->kind() == nkPatHatch) {
      items.push_back(newRule(newPatBegin(item->line, item->col, false), item->ruleAction(),
                              item->line, item->col));
      continue;
    }
    items.push_back(item);
  }
  NodeRef worker = newProgram(std::move(items));
  std::vector<std::string> flags = rangeFlagNames(worker.get());
  Lines out;
  push(out, 0, "proc " + proc + "(ombrixArgs: seq[AwkValue]): int =");
  push(out, 1, "result = awkExitCode");
  if (thread) {
    push(out, 1, "ombrixInitThreadState()");
    push(out, 1, "defer: ombrixDropThreadState()");
  }
  for (int64_t k : hatchArgNumbers(actor))
    push(out, 1,
         "if ombrixArgs.len >= " + std::to_string(k) + ": " + hatchArgIdent(ctx, k) +
             " = ombrixArgs[" + std::to_string(k - 1) + "]");
  for (const std::string& f : flags) push(out, 1, "var " + f + " = false");
  push(out, 1, "try:");
  push(out, 2, "try:");
  // An exit in the start-up code (BEGIN and HATCH actions) ends only that
  // code: the actor still takes its messages. A next or nextfile that
  // leaves it fails the worker.
  Lines begins;
  for (const NodeRef& item : worker->items())
    if (item->kind() == nkRule && item->rulePattern() &&
        item->rulePattern()->kind() == nkPatBegin && item->ruleAction())
      append(begins, genStmtOrDiscard(ctx, item->ruleAction().get(), 4, false));
  if (!begins.empty()) {
    push(out, 3, "try:");
    append(out, begins);
    push(out, 3, "except AwkExitSignal:");
    push(out, 4, "discard");
    if (thread) {
      push(out, 3, "except AwkNextSignal:");
      push(out, 4, "ombrixHatchFlush()");
      push(out, 4, "return threadWorkerLeftByNext()");
    }
  }
  // A thread actor takes the messages sent to it until its input closes,
  // rules or none, so its END actions run only after that.
  if (thread || hasMainRules(worker.get())) {
    push(out, 3, "while ombrixReadHatchRecord():");
    size_t level = 4;
    // A function of the program's called from the rules may run next too.
    const bool next = programUsesNext(worker.get()) || programUsesNext(program);
    if (next) {
      push(out, 4, "try:");
      level = 5;
    }
    Lines dispatch = genRuleDispatch(ctx, worker.get(), flags, level);
    if (dispatch.empty()) push(dispatch, level, "discard");
    append(out, dispatch);
    if (next) {
      push(out, 4, "except AwkNextSignal:");
      push(out, 5, "discard");
    }
    push(out, 4, "stdout.flushFile()");
  }
  push(out, 2, "except AwkExitSignal:");
  push(out, 3, "discard");
  // An exit in an END action ends the END actions after it too, as the
  // interpreter's worker ends them.
  Lines ends;
  for (const NodeRef& item : worker->items())
    if (item->kind() == nkRule && item->rulePattern() && item->rulePattern()->kind() == nkPatEnd &&
        item->ruleAction())
      append(ends, genStmtOrDiscard(ctx, item->ruleAction().get(), 3, false));
  if (!ends.empty()) {
    push(out, 2, "try:");
    append(out, ends);
    push(out, 2, "except AwkExitSignal:");
    push(out, 3, "discard");
    // Nor is there a rule for a next or nextfile to end there.
    if (thread) {
      push(out, 2, "except AwkNextSignal:");
      push(out, 3, "ombrixHatchFlush()");
      push(out, 3, "return threadWorkerLeftByNext()");
    }
  }
  if (thread) push(out, 2, "ombrixHatchFlush()");
  push(out, 1, "except CatchableError:");
  if (thread) push(out, 2, "ombrixHatchFlush()");
  push(out, 2, "result = 2");
  out.push_back("");
  return out;
}

Lines functionWorker(CodegenCtx& ctx, const Node* fn, const std::string& proc, bool thread) {
  const std::string& name = fn->fnName();
  const StrList& params = fn->fnParams();
  const auto& modes = fn->fnParamModes();
  Lines decls;
  std::string args;
  std::optional<size_t> firstArray;
  for (size_t i = 0; i < params.size(); ++i) {
    std::string is = std::to_string(i);
    std::string a = "(if ombrixArgs.len > " + is + ": ombrixArgs[" + is + "] else: ombrixUninit())";
    std::string v = "ombrixThreadArg" + is;
    ParamMode m = i < modes.size() ? modes[i] : pmDefault;
    bool byRef = m == pmInout || m == pmAlias;
    std::string arg;
    if (localVarKind(ctx.analysis, name, params[i]) == vkArray) {
      if (!firstArray) firstArray = i;
      // An array parameter starts empty, whatever the hatch passed (a
      // number array only without a thread hatch).
      std::string e =
          numArrayParamHeld(ctx, name, params[i]) ? "newAwkNumArray()" : "newAwkArray()";
      if (byRef) decls.push_back("var " + v + " = " + e);
      arg = byRef ? v : e;
    } else if (bindsCallerVar(m)) {
      decls.push_back("var " + v + " = " + a);
      arg = v;
      // A copy of the hatcher's value: no declared integer is lent.
      if (ctx.refWidthParams.contains({name, i})) arg += ", -2";
    } else {
      arg = a;
    }
    args += (i ? ", " : "") + arg;
  }
  std::string call = functionIdent(ctx, name) + "(" + args + ")";
  Lines out;
  push(out, 0, "proc " + proc + "(ombrixArgs: seq[AwkValue]): int =");
  if (thread) {
    push(out, 1, "ombrixInitThreadState()");
    push(out, 1, "defer: ombrixDropThreadState()");
  }
  // A thread hatch hands over values only: an array parameter it gave one
  // fails the worker, as the call's binding does.
  if (thread && firstArray) {
    push(out, 1, "if ombrixArgs.len > " + std::to_string(*firstArray) + ":");
    push(out, 2, "return threadWorkerArrayArgFail()");
  }
  for (const std::string& d : decls) push(out, 1, d);
  if (thread) {
    push(out, 1, "ombrixThreadFnWorker = true");
    // An exit inside the function ends the worker's call only: the result
    // is what it has then (unset), and the program's status is untouched.
    push(out, 1, "var ombrixThreadFnRet = ombrixUninit()");
    push(out, 1, "let ombrixThreadSavedExit = awkExitCode");
    push(out, 1, "try:");
    push(out, 2, "ombrixThreadFnRet = newAwkValue(" + call + ")");
    push(out, 1, "except AwkExitSignal:");
    push(out, 2, "awkExitCode = ombrixThreadSavedExit");
    // A next or nextfile has no rule to end there: the worker fails.
    push(out, 1, "except AwkNextSignal:");
    push(out, 2, "ombrixHatchFlush()");
    push(out, 2, "return threadWorkerLeftByNext()");
    push(out, 1, "ombrixHatchFlush()");
    push(out, 1, "when compileOption(\"threads\"):");
    push(out, 2, "if gCurrentWorkerSlot1 > 0:");
    push(out, 3,
         "threadWorkerEmit(gCurrentWorkerSlot1 - 1, "
         "toStr(awkChannelEncode(ombrixThreadFnRet)))");
  } else {
    push(out, 1, "discard " + call);
  }
  push(out, 1, "result = 0");
  out.push_back("");
  return out;
}

}  // namespace

std::set<int64_t> hatchArgNumbers(const Node* n) {
  std::set<int64_t> used;
  walkActors(n, [&](const Node* x) {
    if (x->kind() != nkVar) return;
    if (int64_t k = hatchArgNumber(x->varName())) used.insert(k);
  });
  return used;
}

std::string hatchArgIdent(CodegenCtx& ctx, int64_t i) {
  return globalIdent(ctx, kHatchArgMark + std::to_string(i));
}

void genHatchWorkers(CodegenCtx& ctx, const Node* program, Lines& out) {
  HatchTargets t;
  collectHatchTargets(program, t);
  std::vector<WorkerEntry> entries;
  int counter = 0;
  auto nextName = [&] { return "ombrixHatchWorker" + std::to_string(counter++); };
  std::set<std::string> taken;
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkNamespaceActor) continue;
    std::string target = joined(item->nsActorPath());
    // A hatch of a name takes the first namespace of that name.
    if (!t.actorTargets.contains(target) || !taken.insert(target).second) continue;
    std::string proc = nextName();
    entries.push_back({target, proc, false});
    append(out, actorWorker(ctx, program, item.get(), proc, t.threadTargets.contains(target)));
  }
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkFunctionDef || !t.fnTargets.contains(item->fnName())) continue;
    std::string proc = nextName();
    entries.push_back({item->fnName(), proc, true});
    append(out, functionWorker(ctx, item.get(), proc, t.threadTargets.contains(item->fnName())));
  }
  push(out, 0,
       "proc ombrixHatchEntry(target: string, ombrixArgs: seq[AwkValue], isFn: bool): int "
       "{.nimcall.} =");
  push(out, 1, "case target");
  for (const WorkerEntry& e : entries) {
    push(out, 1, "of " + nimStrLit(e.target) + ":");
    push(out, 2, std::string("if isFn != ") + (e.isFn ? "true" : "false") + ": return 2");
    push(out, 2, "return " + e.proc + "(ombrixArgs)");
  }
  push(out, 1, "else: return 2");
  out.push_back("");
}

std::string genHatchExpr(CodegenCtx& ctx, const Node* n) {
  const std::string& carrier = n->hatchCarrier();
  if (carrier == "inline" || carrier == "coop")
    throw CodegenError("hatch " + carrier +
                       " is interp-only for now (nim-AOT has no embedded interpreter); run with "
                       "--interp, or use 'detached' for a compiled build");
  std::string a;
  for (const NodeRef& arg : n->hatchArgs())
    a += (a.empty() ? "" : ", ") + genBoxedExpr(ctx, arg.get());
  std::string target =
      nimStrLit(n->hatchNs()) + ", @[" + a + "], " + (n->hatchIsFn() ? "true" : "false");
  // Any other carrier is a child process: the runtime starts the toolchain
  // on the program's files.
  if (carrier != "thread") return "dkHatchSpawn(" + target + ")";
  // The arguments are still evaluated, in order, before the worker fails.
  if (!ctx.threadHatchTargets.contains((n->hatchIsFn() ? "f:" : "a:") + n->hatchNs())) {
    std::string miss = "dkHatchSpawnThreadMissing(" + nimStrLit(n->hatchNs()) + ", " +
                       (n->hatchIsFn() ? "true" : "false") + ")";
    if (a.empty()) return miss;
    return "(discard @[" + a + "]; " + miss + ")";
  }
  return "dkHatchSpawnThread(" + target + ", ombrixHatchEntry)";
}

}  // namespace ombrix
