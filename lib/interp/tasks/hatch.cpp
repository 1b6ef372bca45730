// The hatch expression and the interpreter's side of the thread, coop and
// inline carriers. Hatched code never runs in the interpreter that hatched
// it: each worker gets an interpreter of its own built from the hatcher's
// program, sharing only the (read-only, atomically counted) tree.
#include "interp/tasks/hatch.hpp"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/exec/run_program.hpp"
#include "interp/exec/signals_interp.hpp"
#include "runtime/json/json_channel.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/tasks/channels.hpp"
#include "runtime/tasks/coop.hpp"
#include "runtime/tasks/hatch_spawn.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/slot_table.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

// The output sink of an actor whose printed lines become messages.
struct LineSinkEnv : RtObject {
  // Text after the last newline seen so far; it waits here until a later write completes the line
  // or flushRest sends it.
  std::string obuf;
  std::function<void(const std::string&)> emit;
  // How the unfinished last line goes out when it is the actor's last
  // message; emit when unset.
  std::function<void(const std::string&)> emitLast;
  // The base gets a deleter that casts back to LineSinkEnv, so the buffer and both callbacks are
  // destroyed with the object.
  LineSinkEnv()
      : RtObject(RtTag::rtOther, [](RtObject* o) { delete static_cast<LineSinkEnv*>(o); }) {}
  // Sends an unfinished last line as one message and sends nothing when the buffer is empty. The
  // text is moved out first, so a second call does not repeat it.
  void flushRest() {
    if (obuf.empty()) return;
    std::string rest = std::move(obuf);
    obuf.clear();
    (emitLast ? emitLast : emit)(rest);
  }
};

// Each newline ends one message and is not part of it. With "ab" buffered, writing "c\nd\ne" emits
// "abc" and "d": start goes 0, 4, 6, and the final erase leaves "e" in the buffer.
void lineSink(RtObject* env, std::string_view text) {
  auto* e = static_cast<LineSinkEnv*>(env);
  e->obuf.append(text);
  size_t start = 0, nl;
  while ((nl = e->obuf.find('\n', start)) != std::string::npos) {
    e->emit(e->obuf.substr(start, nl - start));
    start = nl + 1;
  }
  e->obuf.erase(0, start);
}

// The interpreter and the caller both refer to one env: prints come in through lineSink, and the
// caller uses the returned ref to flush the remainder once the rules have run.
Ref<LineSinkEnv> installLineSink(Interp& ip, std::function<void(const std::string&)> emit) {
  Ref<LineSinkEnv> env(new LineSinkEnv());
  env->emit = std::move(emit);
  ip.outputSink.fn = lineSink;
  ip.outputSink.env = Ref<RtObject>(env.get());
  return env;
}

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

// A namespace path names `name` when its elements joined with "." spell it,
// so a dotted name picked from a nested namespace finds that namespace.
bool pathIs(const StrList& path, const std::string& name) {
  // A rule or actor with no path matches no name, not even an empty one.
  if (path.empty()) return false;
  if (path.size() == 1) return path[0] == name;
  // The path {"a", "b"} is compared as "a.b".
  std::string joined = path[0];
  for (size_t i = 1; i < path.size(); ++i) joined += "." + path[i];
  return joined == name;
}

// Thread carrier jobs, by slot; written before the thread starts.
struct ThreadJob {
  HatchSource source;
  Dialect dialect = dlPosix2018;
  std::string nsName;
  std::vector<std::string> argVals;
  bool isFn = false;
};
// hatchOnThread fills a slot and threadWorkerEntry empties it; the slot number is what the worker
// is given to find its job.
SlotTable<ThreadJob, kMaxThreadWorkers> gThreadJobs;

// The function's result travels through a global: the assembled BEGIN rule assigns it to
// __thread_ret, which is read back after the run and encoded to text for the hatcher.
void runThreadFn(const ThreadJob& job, int slot) {
  InterpRef ip = newWorkerInterp(job.source, job.dialect);
  if (!ip->functions.contains(job.nsName))
    throw ValueError("thread carrier: worker function '" + job.nsName + "' not found");
  NodeList args = bindHatchArgs(*ip, "_dk_thread_arg_", job.argVals);
  // buildCallItems reads the worker's full program, so it has to run before installItems replaces
  // that program; as an argument of the call it does.
  installItems(*ip, buildCallItems(ip->program.get(), job.nsName, args, "__thread_ret"));
  runBeginAbsorbingExit(*ip);
  threadWorkerDeliverResult(slot, textOf(awkChannelEncode(readGlobal(*ip, "__thread_ret"))));
}

void runThreadActor(const ThreadJob& job, int slot) {
  // The whole program must still be in place when buildActorItems searches it. The items are
  // installed only after the arguments are bound.
  InterpRef ip = newWorkerInterp(job.source, job.dialect);
  std::optional<NodeList> items = buildActorItems(*ip, job.nsName);
  if (!items) throw ValueError("thread carrier: worker namespace '" + job.nsName + "' not found");
  // The nodes returned here are not needed: the actor's code reaches its arguments as the globals
  // _dk_hatch_arg_1, _dk_hatch_arg_2 and so on.
  bindHatchArgs(*ip, "_dk_hatch_arg_", job.argVals);
  installItems(*ip, std::move(*items));
  Ref<LineSinkEnv> sink =
      installLineSink(*ip, [slot](const std::string& line) { threadWorkerEmit(slot, line); });
  // Its worker ends right after it: the receive that takes it waits for
  // that end, so liveness and exit code read the same on every run.
  sink->emitLast = [slot](const std::string& rest) { threadWorkerDeliverResult(slot, rest); };
  // When a rule fails, the text printed so far still goes out before the error travels on to
  // threadWorkerEntry, which reports it.
  try {
    runBeginAbsorbingExit(*ip);
    for (;;) {
      auto [closed, text] = threadWorkerRecvInput(slot);
      // A closed input and an `exit` in a record rule both end the loop, and the END rules run in
      // either case. An `exit` in BEGIN is absorbed earlier and does not stop the actor from
      // taking messages.
      if (closed || !deliverRecord(*ip, text)) break;
    }
    runEndAbsorbingExit(*ip);
  } catch (...) {
    sink->flushRest();
    throw;
  }
  sink->flushRest();
}

void threadWorkerEntry(int slot) {
  // Taken out of the table: nothing of this job stays alive in it.
  ThreadJob job = std::move(gThreadJobs[slot]);
  gThreadJobs[slot] = ThreadJob();
  // Makes hatches inside this worker build from the job's program and analysis, since
  // currentHatchSource looks at the thread's own source first.
  HatchSourceScope scope(job.source);
  try {
    if (job.isFn)
      runThreadFn(job, slot);
    else
      runThreadActor(job, slot);
    job = ThreadJob();
    threadFinish(slot, 0, false, "");
  } catch (const std::bad_alloc&) {
    // The process's memory is the hatcher's too: the run ends.
    exitOutOfMemory();
  } catch (const std::exception& e) {
    std::string msg = e.what();
    // The wrappers around BEGIN and END absorb `exit` and deliverRecord absorbs every signal from
    // a record rule, so a signal that gets here is reported as a next or nextfile that left the
    // code.
    if (dynamic_cast<const InterpSignal*>(&e)) msg = kLeftByNextText;
    // The report names the program once, at its start.
    if (msg.rfind("ombrix: ", 0) == 0) msg.erase(0, 8);
    if (msg.empty()) msg = "worker execution failed";
    job = ThreadJob();
    threadFinish(slot, 1, true, "thread carrier: worker failed: " + msg);
  } catch (...) {
    job = ThreadJob();
    threadFinish(slot, 1, true, "thread carrier: worker failed: worker execution failed");
  }
}

AwkValue hatchOnThread(Interp& in, const std::string& name, std::vector<std::string> argVals,
                       bool isFn) {
  int slot = threadAllocSlot();
  threadMarkIsFn(slot, isFn);
  // The job must be complete before threadStartWorker, as the worker reads it at once. The source
  // is also resolved here, on the hatching thread, because the scope pointer is thread-local.
  gThreadJobs[slot] = ThreadJob{currentHatchSource(in), in.dialect, name, std::move(argVals), isFn};
  std::string handle = threadHandleForSlot(slot);
  threadStartWorker(slot, threadWorkerEntry);
  return newAwkValue(handle);
}

void runCoopFn(const HatchSource& source, Dialect dialect, const std::string& fnName,
               const std::vector<std::string>& argVals, const AwkValue& outCh) {
  InterpRef ip = newWorkerInterp(source, dialect);
  // An unknown function answers an empty text on the output channel, where the thread carrier
  // raises an error instead.
  if (!ip->functions.contains(fnName)) {
    coopSend(outCh, newAwkValue(""));
    return;
  }
  NodeList args = bindHatchArgs(*ip, "_dk_coop_arg_", argVals);
  installItems(*ip, buildCallItems(ip->program.get(), fnName, args, "__coop_ret"));
  runBeginAbsorbingExit(*ip);
  coopSend(outCh, awkChannelEncode(readGlobal(*ip, "__coop_ret")));
}

// Serves two kinds of work in one loop: method calls queued by callOnHandle, and messages run as
// input records. Printed lines go to outCh, the unfinished last one included.
void runCoopActor(const HatchSource& source, Dialect dialect, const std::string& nsName,
                  const std::vector<std::string>& argVals, const AwkValue& inCh,
                  const AwkValue& outCh) {
  InterpRef ip = newWorkerInterp(source, dialect);
  std::optional<NodeList> items = buildActorItems(*ip, nsName);
  // With no such actor the output channel is closed without any message being sent.
  if (!items) {
    coopClose(outCh);
    return;
  }
  bindHatchArgs(*ip, "_dk_hatch_arg_", argVals);
  installItems(*ip, std::move(*items));
  Ref<LineSinkEnv> sink = installLineSink(
      *ip, [outCh](const std::string& line) { coopSend(outCh, newAwkValue(line)); });
  try {
    runBeginAbsorbingExit(*ip);
    // Calls are looked up by the id of the output channel, so this id must be the one callers
    // enqueue under through the handle.
    int64_t serverId = coopChanId(outCh);
    for (;;) {
      // Calls already waiting are answered before the next message is taken, each with its Result
      // encoded for the reply channel.
      for (CoopRpcRequest& r : coopRpcTake(serverId))
        coopRpcReply(r, awkChannelEncode(callInlineHandle(*ip, nsName, r.method, r.args)));
      // Kind 2 brings no record and sends the loop back to take calls; kind 1 ends the loop; any
      // other kind carries a message to run as a record.
      auto [kind, value] = coopServeRecv(inCh, serverId);
      if (kind == 2) continue;
      if (kind == 1) break;
      if (!deliverRecord(*ip, toStr(value).view())) break;
    }
    runEndAbsorbingExit(*ip);
  } catch (...) {
    sink->flushRest();
    throw;
  }
  sink->flushRest();
}

// Inline tasks.
}  // namespace

// State of one inline task. Its code runs on the hatching thread, inside the hatch, send, close or
// method call, and what it prints waits in outQueue until received.
struct ActorTaskState {
  // Null once releaseIfDone has let the interpreter go; code that runs rules or calls functions
  // checks it first.
  InterpRef ip;
  std::vector<AwkValue> outQueue;
  // Index of the next unread message: with 5 queued and outHead 3, two are left. Entries before it
  // have been moved out.
  size_t outHead = 0;
  // Set by closeInline or by an `exit` in a record rule; later messages are then dropped.
  bool closed = false;
  // Set when a function has returned, when the hatched name was not found, or when closeInline has
  // run the END rules. An `exit` alone leaves it false.
  bool finished = false;
  bool isFn = false;
  std::string nsName;
  Ref<LineSinkEnv> sink;
};

namespace {

// Entries are not erased, so raw ActorTaskState pointers stay valid while rules run. Being
// thread-local, a handle is found only on the thread that hatched it.
thread_local std::map<int64_t, std::unique_ptr<ActorTaskState>> tInlineActors;
// Ids start at 1, which leaves -1 free as inlineIdOf's answer for a malformed handle.
thread_local int64_t tNextInlineId = 1;

void releaseIfDone(int64_t id) {
  // A finished task whose output is drained holds nothing anyone can read:
  // its interpreter goes (the entry stays so the handle keeps answering).
  auto it = tInlineActors.find(id);
  if (it == tInlineActors.end()) return;
  ActorTaskState& s = *it->second;
  // All output must have been received and the task finished; the test of ip makes repeated calls
  // harmless.
  if (s.finished && s.outHead >= s.outQueue.size() && s.ip) {
    s.ip.reset();
    s.sink.reset();
    s.outQueue.clear();
    // With the queue empty and the head at 0, later receives still see nothing to read.
    s.outHead = 0;
  }
}

// Runs at once on the caller's stack: a function has completed, and an actor's BEGIN rules have
// run, before the handle is returned.
AwkValue hatchInline(Interp& in, const std::string& name, const std::vector<std::string>& argVals,
                     bool isFn) {
  int64_t id = tNextInlineId++;
  auto owned = std::make_unique<ActorTaskState>();
  ActorTaskState* st = owned.get();
  tInlineActors[id] = std::move(owned);
  st->ip = newWorkerInterp(currentHatchSource(in), in.dialect);
  st->isFn = isFn;
  st->nsName = name;
  st->sink = installLineSink(
      *st->ip, [st](const std::string& line) { st->outQueue.push_back(newAwkValue(line)); });
  if (isFn) {
    if (st->ip->functions.contains(name)) {
      NodeList args = bindHatchArgs(*st->ip, "_dk_inline_arg_", argVals);
      installItems(*st->ip, buildCallItems(st->ip->program.get(), name, args, "__inline_ret"));
      runBeginAbsorbingExit(*st->ip);
      // Printed text must enter the queue ahead of the return value. A function that prints "a\nb"
      // and returns 5 leaves "a", "b" and 5, in that order.
      st->sink->flushRest();
      st->outQueue.push_back(readGlobal(*st->ip, "__inline_ret"));
    }
    // Also reached for an unknown function: the queue is then empty and a receive answers an empty
    // text.
    st->finished = true;
  } else if (std::optional<NodeList> items = buildActorItems(*st->ip, name)) {
    bindHatchArgs(*st->ip, "_dk_hatch_arg_", argVals);
    installItems(*st->ip, std::move(*items));
    runBeginAbsorbingExit(*st->ip);
  } else {
    st->finished = true;
  }
  return newAwkValue("inline:" + std::to_string(id));
}

int64_t inlineIdOf(std::string_view h) {
  if (!isInlineHandle(h)) return -1;
  h.remove_prefix(7);
  int64_t id = 0;
  auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), id);
  // The digits must fill the whole rest: "inline:12" gives 12, while "inline:" and "inline:12x"
  // give -1.
  if (ec != std::errc() || p != h.data() + h.size()) return -1;
  return id;
}

}  // namespace

bool isInlineHandle(std::string_view h) { return h.substr(0, 7) == "inline:"; }

ActorTaskState* inlineStateOf(std::string_view h) {
  // A malformed handle needs no test of its own, since -1 is not a key in the map.
  auto it = tInlineActors.find(inlineIdOf(h));
  return it == tInlineActors.end() ? nullptr : it->second.get();
}

void sendToInline(std::string_view h, const AwkValue& v) {
  ActorTaskState* s = inlineStateOf(h);
  // Messages to an unknown, closed or released task, or to a function, are dropped without an
  // error.
  if (!s || s->closed || s->isFn || !s->ip) return;
  // The actor's rules run here, so the complete lines they print are queued before the send
  // returns.
  if (!deliverRecord(*s->ip, toStr(v).view())) s->closed = true;
}

AwkValue recvInline(std::string_view h) {
  ActorTaskState* s = inlineStateOf(h);
  if (!s || s->outHead >= s->outQueue.size()) return newAwkValue("");
  // The value is moved out before releaseIfDone, which may clear the queue it came from.
  AwkValue v = std::move(s->outQueue[s->outHead++]);
  releaseIfDone(inlineIdOf(h));
  return v;
}

AwkValue tryRecvInline(std::string_view h) {
  ActorTaskState* s = inlineStateOf(h);
  // Tells an empty queue from an empty message, which recvInline answers alike.
  if (!s || s->outHead >= s->outQueue.size()) return awkNone();
  return awkSome(recvInline(h));
}

void closeInline(std::string_view h) {
  ActorTaskState* s = inlineStateOf(h);
  // An actor that ran `exit` is already closed: its END rules are not run and
  // it stays alive, so a later kill or cancel changes nothing.
  if (!s || s->closed) return;
  // Set before the END rules run, so that a send or close on the same handle from inside them does
  // nothing.
  s->closed = true;
  if (!s->isFn && s->ip) {
    runEndAbsorbingExit(*s->ip);
    s->sink->flushRest();
  }
  s->finished = true;
  // Frees the interpreter now if no output waits; otherwise the receive that drains the queue does
  // it.
  releaseIfDone(inlineIdOf(h));
}

bool inlineIsAlive(std::string_view h) {
  // An actor that ran `exit` is closed but not finished: still alive until
  // its handle is killed or cancelled.
  ActorTaskState* s = inlineStateOf(h);
  return s && !s->finished;
}

bool inlineIsOpen(std::string_view h) {
  ActorTaskState* s = inlineStateOf(h);
  return s && !s->finished && !s->closed;
}

namespace {
// The run's source, written once before any worker starts and read on the
// main thread only: workers read the source their job gave them.
HatchSource gHatchSource;
thread_local const HatchSource* tHatchSource = nullptr;
std::mutex gWorkerBuildLock;
}  // namespace

void setHatchSource(const NodeRef& program, const AnalysisResult* analysis) {
  // The analysis belongs to the driver, which outlives every worker.
  gHatchSource.program = program;
  // The empty owner makes a shared_ptr that points at the analysis without owning it, so dropping
  // the last copy does not delete it.
  gHatchSource.analysis = analysis ? std::shared_ptr<const AnalysisResult>(
                                         std::shared_ptr<const AnalysisResult>(), analysis)
                                   : nullptr;
}

HatchSourceScope::HatchSourceScope(HatchSource source)
    : source_(std::move(source)), outer_(tHatchSource) {
  // Points into this object, which is why scopes cannot be copied. Scopes on a thread must end in
  // reverse order, as each destructor puts back the source it found.
  tHatchSource = &source_;
}

HatchSourceScope::~HatchSourceScope() { tHatchSource = outer_; }

HatchSource currentHatchSource(const Interp& in) {
  if (tHatchSource) return *tHatchSource;
  if (gHatchSource.program) return gHatchSource;
  return HatchSource{in.program, nullptr};
}

InterpRef newWorkerInterp(const HatchSource& source, Dialect dialect) {
  // Construction touches process-wide settings: one worker at a time.
  std::lock_guard<std::mutex> lk(gWorkerBuildLock);
  if (source.analysis)
    return newInterp(source.program, {}, dialect, false, *source.analysis, false, true);
  // No analysis known (a program run without the driver): the worker
  // analyses a copy of its own, as the analysis rewrites what it analyses.
  NodeRef copy = copyTree(source.program.get());
  AnalysisResult fresh;
  analyze(copy.get(), dialect, fresh);
  return newInterp(copy, {}, dialect, false, fresh, false, true);
}

// Stores each argument in a numbered global and returns variable nodes naming them. Prefix
// "_dk_coop_arg_" with two arguments sets _dk_coop_arg_1 and _dk_coop_arg_2.
NodeList bindHatchArgs(Interp& ip, std::string_view prefix, const std::vector<std::string>& args) {
  NodeList nodes;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = std::string(prefix) + std::to_string(i + 1);
    setGlobalByName(ip, name, args[i]);
    nodes.push_back(newVar(name, 0, 0));
  }
  return nodes;
}

namespace {
NodeList useInitRules(Node* program) {
  NodeList out;
  for (const NodeRef& it : program->items())
    if (it->kind() == nkRule && it->ruleUseInit()) out.push_back(it);
  return out;
}
}  // namespace

// For function f with one argument node x and result variable r, the items are the program's
// use-init rules followed by BEGIN { r = f(x) }. With an empty resultVar the call stands alone and
// its value is dropped.
NodeList buildCallItems(Node* program, const std::string& fnName, const NodeList& argNodes,
                        std::string_view resultVar) {
  NodeList items = useInitRules(program);
  NodeRef call = newCall(fnName, argNodes, false, 0, 0);
  NodeRef expr = resultVar.empty() ? call : newAssign(aoAssign, newVar(resultVar, 0, 0), call);
  NodeList stmts;
  stmts.push_back(newExprStmt(expr));
  items.push_back(newRule(newPatBegin(0, 0, true), newBlock(std::move(stmts), 0, 0), 0, 0));
  return items;
}

// Gathers what the named actor needs, in running order: use-init rules, the namespace's BEGIN
// rules, the actor's own items, then the namespace's END rules. Answers nullopt when no actor has
// that name; the first match wins.
std::optional<NodeList> buildActorItems(Interp& ip, const std::string& name) {
  Node* program = ip.program.get();
  Node* actor = nullptr;
  for (const NodeRef& it : program->items())
    if (it->kind() == nkNamespaceActor && pathIs(it->nsActorPath(), name)) {
      actor = it.get();
      break;
    }
  if (!actor) return std::nullopt;
  NodeList u, b, e;
  for (const NodeRef& it : program->items()) {
    if (it->kind() != nkRule) continue;
    if (it->ruleUseInit()) {
      u.push_back(it);
      continue;
    }
    // Of the namespace's rules outside the actor, only BEGIN and END rules are taken; record rules
    // and rules without a pattern are left out.
    if (!pathIs(it->ruleNsOrigin(), name) || !it->rulePattern()) continue;
    if (it->rulePattern()->kind() == nkPatBegin)
      b.push_back(it);
    else if (it->rulePattern()->kind() == nkPatEnd)
      e.push_back(it);
  }
  NodeList out = std::move(u);
  out.insert(out.end(), b.begin(), b.end());
  for (const NodeRef& it : actor->nsActorItems()) {
    if (it->kind() == nkRule && it->rulePattern() && it->rulePattern()->kind() == nkPatHatch) {
      // The hatch rule becomes a new BEGIN rule around the same action. It is not edited in place
      // because the tree is shared with other interpreters; line and column are kept from the
      // source.
      out.push_back(
          newRule(newPatBegin(it->line, it->col, true), it->ruleAction(), it->line, it->col));
    } else {
      out.push_back(it);
    }
  }
  out.insert(out.end(), e.begin(), e.end());
  return out;
}

void installItems(Interp& ip, NodeList items) {
  // Counted before the move empties the list; rangeState needs one entry per installed item, all
  // starting at 0.
  size_t n = items.size();
  ip.program = newProgram(std::move(items));
  ip.rangeState.assign(n, 0);
}

namespace {
// A next or nextfile written in the action itself comes back as its flow,
// one from a called function as a signal: either leaves the hatched code
// with no rule to end, and goes on as the signal.
void raiseLeftByNext(FlowKind f) {
  if (f == ckNext) throw InterpSignal(skNext);
  if (f == ckNextfile) throw InterpSignal(skNextfile);
}
}  // namespace

void runBeginAbsorbingExit(Interp& ip) {
  installSignalHandlers(ip);
  FlowKind f = ckNone;
  try {
    f = runBeginRules(ip);
  } catch (const InterpSignal& s) {
    if (s.kind != skExit) throw;
  }
  // An `exit` that came back as a flow is ignored here, so it is absorbed just like one thrown as
  // a signal.
  raiseLeftByNext(f);
}

void runEndAbsorbingExit(Interp& ip) {
  FlowKind f = ckNone;
  try {
    f = runEndRules(ip);
  } catch (const InterpSignal& s) {
    if (s.kind != skExit) throw;
  }
  raiseLeftByNext(f);
}

bool deliverRecord(Interp& ip, std::string_view text) {
  // NR and FNR advance together, before any rule sees the record.
  ip.awkNR += 1;
  ip.awkFNR += 1;
  installRecord(ip, Str(text));
  // An `exit` may arrive as a flow or as a signal, and both answer false. A next or nextfile
  // signal merely ends this record and answers true, so the actor goes on receiving.
  try {
    return runRulesForRecord(ip) != ckExit;
  } catch (const InterpSignal& s) {
    return s.kind != skExit;
  }
}

AwkValue readGlobal(Interp& ip, std::string_view name) {
  NodeRef var = newVar(name, 0, 0);
  AwkValue v;
  evalExpr(ip, var.get(), v);
  return v;
}

void evalHatch(Interp& in, Node* e, AwkValue& out) {
  // Arguments are evaluated left to right in the hatching interpreter and reduced to text,
  // whatever the carrier; 3 arrives as "3".
  std::vector<std::string> argVals;
  for (const NodeRef& a : e->hatchArgs()) {
    AwkValue v;
    evalExpr(in, a.get(), v);
    argVals.push_back(textOf(v));
  }
  const std::string& carrier = e->hatchCarrier();
  const std::string& name = e->hatchNs();
  bool isFn = e->hatchIsFn();
  if (carrier == "coop") {
    if (!coopModeActive()) throw ValueError("hatch coop: the coroutine scheduler is not running");
    // Source, dialect, name and arguments are captured by value, because the task body may run
    // after this frame has returned.
    HatchSource source = currentHatchSource(in);
    Dialect dialect = in.dialect;
    CoopBodyMaker maker = [source, dialect, name, argVals, isFn](const AwkValue& inCh,
                                                                 const AwkValue& outCh) {
      return std::function<void()>([=] {
        try {
          if (isFn)
            runCoopFn(source, dialect, name, argVals, outCh);
          else
            runCoopActor(source, dialect, name, argVals, inCh, outCh);
        } catch (const InterpSignal&) {
          // As on the thread carrier: the task fails, saying why.
          throw TaskError(kLeftByNextText);
        }
      });
    };
    out = coopSpawn(name, maker, e->hatchStackMiB(), !isFn);
  } else if (carrier == "thread") {
    out = hatchOnThread(in, name, std::move(argVals), isFn);
  } else if (carrier == "inline") {
    out = hatchInline(in, name, argVals, isFn);
  } else {
    // Any carrier name other than the three above goes to dkHatchSpawn.
    out = dkHatchSpawn(name, argVals, isFn);
  }
}

int64_t runWithCarriers(Interp& in, int64_t (*run)(Interp&)) {
  coopSetExternalActivityHook(threadAnyWorkerLive);
  int64_t status = 0;
  // The error is kept and rethrown later, so that the workers are joined first.
  std::exception_ptr err;
  try {
    bool coop = hatchesCoop(in.program.get());
    if (coop)
      coopRun([&] { status = run(in); });
    else
      status = run(in);
    if ((coop && coopDeadlockDetected()) || channelRecvDeadlocked()) {
      noteRunEnding();
      // The program's own output goes out before the deadlock report.
      flushStdout();
      writeRecvDeadlockReport();
      status = 2;
    }
  } catch (...) {
    err = std::current_exception();
  }
  // Workers never outlive the run, also when it failed: the process may only
  // end once every worker thread is joined.
  if (err) {
    threadShutdown();
    std::rethrow_exception(err);
  }
  flushStdout();
  // Remembers whether a channel deadlock was known before the join, so that only one first seen
  // during the join is reported below.
  bool reported = channelRecvDeadlocked();
  if (dkHatchThreadShutdown() == 2) status = 2;
  // A worker's receive found stuck only while the run ended (its workers
  // were joined) ends it as the deadlock too.
  if (!reported && channelRecvDeadlocked()) {
    writeRecvDeadlockReport();
    status = 2;
  }
  return status;
}

namespace {

// The future of a call on a coop actor: resolved once, at its first await.
struct FutureBox : RtObject {
  // Once true, value holds the answer and the reply channel is not read again.
  bool resolved = false;
  AwkValue value;
  std::string coopHandle;
  FutureBox() : RtObject(RtTag::rtFuture, [](RtObject* o) { delete static_cast<FutureBox*>(o); }) {}
};

bool nameMatches(const std::string& fn, const std::string& ns, const std::string& method) {
  std::string pre = ns + "__", post = "__" + method;
  // The two underscores of prefix and suffix may be the same pair, hence the 2. For ns "a" and
  // method "go", "a__" and "__go" need 3 + 4 - 2 = 5 characters, which "a__go" has; "a__b__go"
  // matches too.
  return fn.size() >= pre.size() + post.size() - 2 && fn.compare(0, pre.size(), pre) == 0 &&
         fn.compare(fn.size() - post.size(), post.size(), post) == 0;
}

}  // namespace

AwkValue callInlineHandle(Interp& ip, const std::string& nsName, const std::string& method,
                          const std::vector<AwkValue>& args) {
  std::string target;
  // An exported function with exactly the method's name wins over a namespaced one.
  if (const NodeRef* f = ip.functions.find(method); f && (*f)->exported()) target = method;
  if (target.empty())
    for (const auto& [name, fn] : ip.functions)
      if (fn->exported() && nameMatches(name, nsName, method)) {
        target = name;
        break;
      }
  if (target.empty()) {
    // Only chooses the error text: a function that exists without being exported gets a different
    // message from one that does not exist.
    bool exists = ip.functions.contains(method);
    for (const auto& [name, fn] : ip.functions)
      if (nameMatches(name, nsName, method)) exists = true;
    return awkErr(newAwkValue(exists ? "function '" + method + "' is not exported by this handle"
                                     : "no exported function '" + method + "' on this handle"));
  }
  NodeList argNodes;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = "_dk_rpc_arg_" + std::to_string(i + 1);
    // Reuses the cell left by an earlier call when there is one; it is made a scalar before the
    // value is stored.
    Cell* c = lookupCellBorrowed(ip, name);
    if (!c) c = globalCell(ip, name);
    promoteToScalar(*c);
    cellSetValue(*c, cowBindValue(args[i]));
    argNodes.push_back(newVar(name, 0, 0));
  }
  NodeRef call = newCall(target, std::move(argNodes), false, 0, 0);
  try {
    AwkValue r;
    evalExpr(ip, call.get(), r);
    return awkOk(r);
  } catch (const InterpSignal& s) {
    // An `exit` in the called function becomes an Err for the caller; other signals pass through.
    // This handler and the one for bad_alloc must stand before the std::exception one, which would
    // otherwise turn both into an Err.
    if (s.kind != skExit) throw;
    return awkErr(newAwkValue("callee exited"));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return awkErr(newAwkValue(e.what()));
  }
}

bool callOnHandle(Interp& in, Node* call, AwkValue& out) {
  const NodeList& nodes = call->callArgs();
  if (nodes.empty()) return false;
  AwkValue recv;
  evalExpr(in, nodes[0].get(), recv);
  Str text = toStr(recv);
  const std::string& method = call->callName();
  if (isInlineHandle(text.view())) {
    ActorTaskState* st = inlineStateOf(text.view());
    if (!st || !st->ip) {
      out = awkErr(newAwkValue("invalid inline handle"));
      return true;
    }
    // The receiver is node 0, so argument node i lands in args[i - 1].
    std::vector<AwkValue> args(nodes.size() - 1);
    for (size_t i = 1; i < nodes.size(); ++i) evalExpr(in, nodes[i].get(), args[i - 1]);
    // The called function may close or drain its own handle, and releaseIfDone would then drop
    // st->ip; this reference keeps the interpreter alive until the call returns.
    InterpRef keep = st->ip;
    out = callInlineHandle(*keep, st->nsName, method, args);
    return true;
  }
  if (!isCoopHandle(recv)) return false;
  coopRefuseForeign(method.c_str(), recv);
  std::vector<AwkValue> args(nodes.size() - 1);
  for (size_t i = 1; i < nodes.size(); ++i) evalExpr(in, nodes[i].get(), args[i - 1]);
  // Each call gets a reply channel of its own, so answers to calls awaited in another order cannot
  // be mixed up.
  AwkValue reply = coopChannelNew();
  coopRpcEnqueue(recv, CoopRpcRequest{method, std::move(args), reply});
  Ref<FutureBox> f(new FutureBox());
  f->coopHandle = std::string(toStr(reply).view());
  out = newAwkValueBox(f.get(), vekFuture, 0);
  return true;
}

AwkValue awaitValue(const AwkValue& v) {
  // Anything but a future is its own answer, so awaiting an inline call's Result returns it at
  // once.
  if (v.extKind != vekFuture) return v;
  if (!v.extRef) return newAwkValue("");
  auto* f = static_cast<FutureBox*>(v.extRef);
  if (f->resolved) return f->value;
  if (f->coopHandle.empty()) throw ValueError("await on a future with no result source");
  AwkValue r = awkChannelDecode(coopRecv(newAwkValue(f->coopHandle)));
  // The actor replies with an encoded Result, expected to decode to a struct; any other value
  // counts as no reply and becomes an Err.
  if (r.extKind != vekStruct) r = awkErr(newAwkValue("no reply from actor (closed)"));
  // Kept for later awaits, since the channel carries a single reply; an Err for a missing reply is
  // kept in the same way.
  f->value = r;
  f->resolved = true;
  return r;
}

}  // namespace ombrix
