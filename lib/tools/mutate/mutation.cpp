// Mutation testing: candidates, mutants and the driver. Each run (the
// baseline and every mutant) gets a fresh interpreter over its own copy of
// the tree; a mutant's run is bounded by a budget of loop passes and calls
// and by a time limit, and the process state a program can change (working
// directory, environment, random state, signal dispositions) is put back
// after every run.
#include "tools/mutate/mutation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "frontend/modules/module_resolve.hpp"
#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/syntax_records.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/system/env_table.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/mathfuncs.hpp"
#include "runtime/value/runtime_error.hpp"
#include "tools/tally/tally_source.hpp"

extern char** environ;

namespace ombrix {

namespace {

constexpr int64_t kStepBudget = 500000;
constexpr double kTimeLimitSeconds = 5.0;

struct MutationRunState {
  std::string baseOut;
  int64_t loopIters = 0;
  double start = 0;
  Interp* in = nullptr;
  bool limited = false;
};

// The one run in progress (mutants run one after another on this thread).
MutationRunState* gRun = nullptr;
std::string* gCapture = nullptr;

double monotonicSeconds() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

[[noreturn]] void raiseTimeout() { throw ValueError("mutant timeout: execution limit exceeded"); }

// Once the limit is reached every later pass and call raises again: a test
// tool that contains the first error must not run on unbounded.
void checkLimit(MutationRunState& st) {
  if (st.limited || st.loopIters > kStepBudget ||
      monotonicSeconds() - st.start > kTimeLimitSeconds) {
    st.limited = true;
    st.in->frames.setPushBudget(0, nullptr, nullptr);
    raiseTimeout();
  }
}

bool executionLimitHook(RtObject*, Interp&, Node*, int64_t count) {
  MutationRunState& st = *gRun;
  st.loopIters += count;
  checkLimit(st);
  return false;
}

// Calls are counted in chunks; each spent chunk adds to the same budget as
// the loop passes.
constexpr int64_t kCallChunk = 1024;
void grantCalls(MutationRunState& st);

void callsSpent(void* ctx) {
  MutationRunState& st = *static_cast<MutationRunState*>(ctx);
  st.loopIters += st.limited ? 1 : kCallChunk;
  checkLimit(st);
  grantCalls(st);
}

void grantCalls(MutationRunState& st) {
  int64_t left = kStepBudget + 1 - st.loopIters;
  int64_t chunk = left < kCallChunk ? (left < 1 ? 1 : left) : kCallChunk;
  st.in->frames.setPushBudget(chunk, callsSpent, &st);
}

void captureSink(RtObject*, std::string_view text) {
  if (gCapture) gCapture->append(text.data(), text.size());
}

void discardSink(RtObject*, std::string_view) {}

// What a run may change in the process and what is put back after it.
class ProcessState {
 public:
  ProcessState() {
    cwdFd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (char** e = environ; e && *e; ++e) env_.emplace_back(*e);
    rand_ = saveRandState();
    for (int s = 1; s < NSIG; ++s) {
      if (s == SIGKILL || s == SIGSTOP) continue;
      struct sigaction a {};
      if (sigaction(s, nullptr, &a) == 0) actions_.push_back({s, a});
    }
    sigprocmask(SIG_SETMASK, nullptr, &mask_);
  }
  ~ProcessState() {
    if (cwdFd_ >= 0) close(cwdFd_);
  }
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  void restore() {
    if (cwdFd_ >= 0 && fchdir(cwdFd_) != 0) {
      // The directory went away under the run; nothing better to go back to.
    }
    restoreEnvironment();
    restoreRandState(rand_);
    for (const auto& [s, a] : actions_) sigaction(s, &a, nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }

 private:
  void restoreEnvironment() {
    size_t n = 0;
    bool same = true;
    for (char** e = environ; e && *e; ++e, ++n)
      if (n >= env_.size() || env_[n] != *e) same = false;
    if (same && n == env_.size()) return;
    // The entries live as long as the process, as putenv's would.
    static std::deque<std::string> kept;
    static std::deque<std::vector<char*>> arrays;
    std::vector<char*>& arr = arrays.emplace_back();
    for (const std::string& s : env_) arr.push_back(kept.emplace_back(s).data());
    arr.push_back(nullptr);
    char** before = environ;
    environ = arr.data();
    envArrayReplaced(before, environ);
  }

  int cwdFd_ = -1;
  std::vector<std::string> env_;
  RandSnapshot rand_{};
  std::vector<std::pair<int, struct sigaction>> actions_;
  sigset_t mask_{};
};

// One run of a copy of the program: its exit status.
int runOnce(const MutationInputs& inputs, NodeRef copy, MutationRunState& st, bool mutant) {
  int status = 0;
  InterpRef in;
  try {
    in = newInterp(copy, inputs.operands, inputs.dialect, inputs.rawArgs, *inputs.analysis, false,
                   true);
    OutputSinkHook sink;
    sink.fn = mutant ? discardSink : captureSink;
    setOutputSink(*in, sink);
    if (!inputs.fs.empty()) setGlobalByName(*in, "FS", inputs.fs);
    for (const auto& [name, value] : inputs.assigns) setGlobalByName(*in, name, value);
    if (mutant) {
      st.in = in.get();
      st.loopIters = 0;
      st.limited = false;
      st.start = monotonicSeconds();
      in->loopHook.fn = executionLimitHook;
      in->executionLimited = true;
      grantCalls(st);
    }
    status = int(runMain(*in));
  } catch (const InterpSignal&) {
    status = in ? int(in->exitCode) : 2;
  } catch (const std::logic_error&) {
    throw;  // a defect, not a verdict
  } catch (const std::bad_alloc&) {
    status = 2;
  } catch (const std::exception&) {
    status = 2;
  }
  if (in) in->frames.clearPushBudget();
  st.in = nullptr;
  return status;
}

// Calls cache their target on the node; a copy must find its own functions.
NodeRef freshCopy(const Node* program) {
  NodeRef copy = copyTree(program);
  walkPreOrder(copy.get(), [](Node* n) {
    if (n->kind() == nkCall) n->callTarget() = nullptr;
    return true;
  });
  return copy;
}

bool isCallNamed(const Node* e, std::initializer_list<std::string_view> names) {
  if (!e || e->kind() != nkCall) return false;
  for (std::string_view n : names)
    if (e->callName() == n) return true;
  return false;
}

bool startsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(0, p.size()) == p;
}

std::string scoreText(int killed, int total) {
  double score = total == 0 ? 100.0 : double(killed) / double(total) * 100.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", score);
  return buf;
}

// Visits the binary-operator nodes of the eligible items in candidate order
// until visit answers false.
template <class F>
void forEachCandidateNode(Node* program, int64_t preludeLines, F&& visit) {
  if (!program || program->kind() != nkProgram) return;
  bool going = true;
  for (const NodeRef& item : program->items()) {
    if (!going) return;
    if (!isMutableUserItem(item.get(), preludeLines)) continue;
    walkPreOrder(item.get(), [&](Node* n) {
      if (!going) return false;
      if (n->kind() == nkBinary) going = visit(n);
      return going;
    });
  }
}

// The first segment of the namespace a function was declared in, "" for
// none. The front end has flattened the path into the name by now
// (math.clamp is math__h0708__clamp, its path list emptied); the spelling
// recorded by that flattening gives it back.
std::string_view outerNamespace(const Node* fn, std::string& written) {
  if (!fn->fnNsRename().empty()) return fn->fnNsRename()[0];
  written = writtenNsName(fn->fnName());
  if (written == fn->fnName()) return {};
  return std::string_view(written).substr(0, written.find('.'));
}

// The standard library is never the user's code, whatever namespace a use
// gives it. Answers are kept per file: every mutant asks again.
bool isStdlibSource(const std::string& file) {
  if (file.empty() || file == kTallySourceName) return false;
  static const std::vector<std::string> roots = [] {
    std::vector<std::string> out;
    for (const std::string& dir : stdlibDirectories()) {
      std::string c = canonicalFilePath(dir);
      if (!c.empty()) out.push_back(c.back() == '/' ? c : c + "/");
    }
    return out;
  }();
  static std::unordered_map<std::string, bool> known;
  auto [it, fresh] = known.try_emplace(file, false);
  if (fresh) {
    const std::string c = canonicalFilePath(file);
    for (const std::string& root : roots)
      if (startsWith(c, root)) it->second = true;
  }
  return it->second;
}

}  // namespace

std::vector<BinOp> mutationsFor(BinOp op) {
  switch (op) {
    case boAdd:
      return {boSub, boMul};
    case boSub:
      return {boAdd};
    case boMul:
      return {boDiv, boAdd};
    case boDiv:
    case boMod:
    case boPow:
      return {boMul};
    case boLt:
      return {boLe, boGe};
    case boLe:
      return {boLt, boGt};
    case boGt:
      return {boGe, boLe};
    case boGe:
      return {boGt, boLt};
    case boEq:
      return {boNe};
    case boNe:
      return {boEq};
    case boAnd:
      return {boOr};
    case boOr:
      return {boAnd};
    case boBitAnd:
      return {boBitOr};
    case boBitOr:
      return {boBitAnd};
  }
  return {};
}

bool isMutableUserItem(const Node* item, int64_t preludeLines) {
  if (!item) return false;
  if (preludeLines > 0 && item->line <= preludeLines) return false;
  if (item->srcFile == kTallySourceName) return false;
  if (item->kind() == nkRule) {
    if (item->line == 0) return false;
    const Node* action = item->ruleAction().get();
    if (action && action->kind() == nkBlock && action->blkStmts().size() == 1) {
      const Node* s = action->blkStmts()[0].get();
      if (s && s->kind() == nkExit && isCallNamed(s->exCode().get(), {"tally_run"})) return false;
      if (s && s->kind() == nkExprStmt &&
          isCallNamed(s->esExpr().get(), {"test", "tally_setup", "tally_teardown", "tally_run"}))
        return false;
    }
    return true;
  }
  if (item->kind() == nkFunctionDef) {
    // A typed copy made by call specialisation is mutated with its
    // original (applyMutation), never on its own.
    if (!item->fnCloneOf().empty()) return false;
    const std::string& name = item->fnName();
    for (std::string_view p : {"check__", "mock__", "_tally_", "tally_"})
      if (startsWith(name, p)) return false;
    for (std::string_view n : {"check_that", "check_eq", "check_ne", "test"})
      if (name == n) return false;
    if (isStdlibSource(item->srcFile)) return false;
    std::string written;
    const std::string_view ns = outerNamespace(item, written);
    if (!ns.empty())
      for (std::string_view lib :
           {"csv", "math", "path", "time", "strings", "encoding", "functional", "collections"})
        if (ns == lib) return false;
  }
  return true;
}

std::vector<MutationCandidate> collectCandidates(const Node* program, int64_t preludeLines) {
  std::vector<MutationCandidate> out;
  int idx = 0;
  forEachCandidateNode(const_cast<Node*>(program), preludeLines, [&](Node* n) {
    out.push_back(MutationCandidate{idx++, n->binOp(), n->line, n->col});
    return true;
  });
  return out;
}

bool applyMutation(Node* copy, int64_t preludeLines, int targetIndex, BinOp newOp) {
  if (!copy || copy->kind() != nkProgram) return false;
  int idx = 0;
  Node* target = nullptr;
  Node* owner = nullptr;
  for (const NodeRef& item : copy->items()) {
    if (target) break;
    if (!isMutableUserItem(item.get(), preludeLines)) continue;
    walkPreOrder(item.get(), [&](Node* n) {
      if (target) return false;
      if (n->kind() == nkBinary && idx++ == targetIndex) {
        target = n;
        owner = item.get();
      }
      return true;
    });
  }
  if (!target) return false;
  const BinOp oldOp = target->binOp();
  target->binOp() = newOp;
  // Calls may run a typed copy of the function instead: the same operator
  // there (the same place in the walk, the same position) changes too.
  if (owner->kind() != nkFunctionDef) return true;
  int local = 0, at = -1;
  walkPreOrder(owner, [&](Node* n) {
    if (at >= 0) return false;
    if (n->kind() == nkBinary) {
      if (n == target) at = local;
      ++local;
    }
    return true;
  });
  for (const NodeRef& item : copy->items()) {
    if (item->kind() != nkFunctionDef || item->fnCloneOf() != owner->fnName()) continue;
    int k = 0;
    walkPreOrder(item.get(), [&](Node* n) {
      if (k > at) return false;
      if (n->kind() == nkBinary && k++ == at && n->binOp() == oldOp && n->line == target->line &&
          n->col == target->col)
        n->binOp() = newOp;
      return true;
    });
  }
  return true;
}

MutationReport mutationTestingReport(const MutationInputs& inputs) {
  MutationReport rep;
  MutationRunState st;
  gRun = &st;
  ProcessState saved;
  // Output of the program's own redirections goes out before and after,
  // never in the middle of a report line.
  gCapture = &st.baseOut;
  int base = runOnce(inputs, freshCopy(inputs.program.get()), st, false);
  gCapture = nullptr;
  saved.restore();
  if (base != 0) {
    rep.err =
        "ombrix: mutation testing aborted: baseline test suite failed (refusing to mutate a red "
        "suite)\n" +
        st.baseOut;
    rep.status = 1;
    gRun = nullptr;
    return rep;
  }
  std::vector<MutationCandidate> cands =
      collectCandidates(inputs.program.get(), inputs.preludeLines);
  if (cands.empty()) {
    rep.out = "Mutation testing: no candidate binary operators found in user code.\n";
    gRun = nullptr;
    return rep;
  }
  std::string file = "<prog>";
  if (!inputs.progFiles.empty()) {
    const std::string& f = inputs.progFiles[0];
    file = f.substr(f.rfind('/') + 1);
  }
  int total = 0, killed = 0, survived = 0;
  std::string survivors;
  for (const MutationCandidate& c : cands) {
    for (BinOp op : mutationsFor(c.origOp)) {
      ++total;
      NodeRef copy = freshCopy(inputs.program.get());
      if (!applyMutation(copy.get(), inputs.preludeLines, c.nodeIndex, op)) continue;
      int status = runOnce(inputs, copy, st, true);
      copy.reset();
      saved.restore();
      if (status == 0) {
        ++survived;
        int64_t line = c.line > inputs.preludeLines ? c.line - inputs.preludeLines : c.line;
        survivors += "  SURVIVED: " + file + ":" + std::to_string(line) + ":" +
                     std::to_string(c.col) + ": '" + std::string(binOpSymbol(c.origOp)) + "' -> '" +
                     std::string(binOpSymbol(op)) + "'\n";
      } else {
        ++killed;
      }
    }
  }
  rep.out = "Mutation testing results:\n";
  rep.out += "  Total mutants:    " + std::to_string(total) + "\n";
  rep.out += "  Killed mutants:   " + std::to_string(killed) + "\n";
  rep.out += "  Survived mutants: " + std::to_string(survived) + "\n";
  rep.out += "  Mutation score:   " + scoreText(killed, total) + "%\n\n";
  rep.out += survived == 0 ? "ALL MUTANTS KILLED\n" : "Surviving mutants:\n" + survivors;
  gRun = nullptr;
  return rep;
}

void runMutationTesting(const MutationInputs& inputs) {
  MutationReport rep = mutationTestingReport(inputs);
  if (!rep.err.empty()) writeStderrQuiet(rep.err);
  int status = rep.status;
  try {
    writeStdout(rep.out);
    flushStdout();
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  }
  if (outputFailed() && status == 0) status = 2;
  ombrixExitProcess(status);
}

}  // namespace ombrix
