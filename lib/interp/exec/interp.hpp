// The interpreter's state: the `Interp` record shared by the tree walker, the
// bytecode VM and the JIT, its frames, control-flow results and hook slots,
// and the entry points every part of the interpreter calls. The one header
// other modules include.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/var_reads.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/getval.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/record_type.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct Interp;
struct Regex;

// How control leaves a statement. The first seven keep their fixed order;
// next, nextfile and exit travel as statuses too, so a record loop whose rules
// call `next` never pays a throw (InterpSignal carries them only across a
// user-function call boundary).
enum FlowKind : uint8_t {
  ckNone = 0,
  ckBreak = 1,
  ckContinue = 2,
  ckReturn = 3,
  ckReturnNum = 4,
  ckReturnInt = 5,
  ckTailCall = 6,
  ckNext = 7,
  ckNextfile = 8,
  ckExit = 9,
};

struct ExecFlow {
  double retNum = 0;
  int64_t retInt = 0;
  FlowKind kind = ckNone;
  AwkValue retVal;  // meaningful for ckReturn

  // Leaves retVal as it was: it is read only after a ckReturn wrote it, and
  // clearing it per statement would cost a release each time.
  void reset() noexcept {
    retNum = 0;
    retInt = 0;
    kind = ckNone;
  }
};

enum SignalKind : uint8_t { skNext = 0, skNextfile = 1, skExit = 2 };

// next / nextfile / exit (and a failed assert, as skExit) where they must
// cross a function-call boundary; the exit status is in Interp::exitCode.
class InterpSignal : public std::exception {
 public:
  explicit InterpSignal(SignalKind k) noexcept : kind(k) {}
  const char* what() const noexcept override { return "interpreter signal"; }
  SignalKind kind;
};

// One entry of the call stack. The function node is borrowed: `functions`
// (or the call node's target) keeps it alive for the call.
struct Frame {
  Node* fn = nullptr;
  bool wantNum = false;
  bool wantInt = false;
  int64_t poolRow = 0;
};

// The call frames. A push is two stores and a compare wherever it is
// written, also deep in the bytecode runner's dispatch loop, where a library
// push stayed a call; growth is out of line.
class FrameStack {
 public:
  void push_back(const Frame& f) {
    if (--budget_ < 0) [[unlikely]]
      budgetSpent();
    if (n_ == buf_.size()) [[unlikely]]
      grow();
    buf_[n_++] = f;
  }
  // Every push (each call, each link of a tail-call chain) spends one of
  // `n`; when they are spent, `onSpent` runs before the push: it may raise
  // (the push does not happen) or grant more with setPushBudget. Unlimited
  // by default.
  void setPushBudget(int64_t n, void (*onSpent)(void* ctx), void* ctx) noexcept {
    budget_ = n;
    onSpent_ = onSpent;
    onSpentCtx_ = ctx;
  }
  void clearPushBudget() noexcept { setPushBudget(INT64_MAX, nullptr, nullptr); }
  // Puts back a frame that was taken off for a moment: no call, no budget.
  void pushUncounted(const Frame& f) {
    if (n_ == buf_.size()) [[unlikely]]
      grow();
    buf_[n_++] = f;
  }
  void pop_back() noexcept { --n_; }
  Frame& back() noexcept { return buf_[n_ - 1]; }
  const Frame& back() const noexcept { return buf_[n_ - 1]; }
  bool empty() const noexcept { return n_ == 0; }
  size_t size() const noexcept { return n_; }
  Frame& operator[](size_t i) noexcept { return buf_[i]; }
  const Frame& operator[](size_t i) const noexcept { return buf_[i]; }

 private:
  [[gnu::noinline]] void grow() { buf_.resize(buf_.empty() ? 64 : buf_.size() * 2); }
  // The callback runs with the budget unlimited: it sets the next one.
  [[gnu::noinline]] void budgetSpent() {
    budget_ = INT64_MAX;
    if (onSpent_) onSpent_(onSpentCtx_);
  }
  std::vector<Frame> buf_;
  size_t n_ = 0;
  int64_t budget_ = INT64_MAX;
  void (*onSpent_)(void*) = nullptr;
  void* onSpentCtx_ = nullptr;
};

// The innermost frame; only while a call is active.
inline Frame& lastFrame(FrameStack& frames) noexcept { return frames.back(); }

enum StagedArgKind : uint8_t { takValue = 0, takCell = 1, takInt = 2 };

// An argument of a pending tail call.
struct StagedArg {
  StagedArgKind kind = takValue;
  AwkValue val;
  CellRef cell;
  int64_t intVal = 0;
};

// A closure slot: a function pointer with an optional counted environment.
// Installed when either is set; the environment is passed as the first
// argument.
template <class Sig>
struct HookSlot;

template <class R, class... A>
struct HookSlot<R(A...)> {
  R (*fn)(RtObject* env, A...) = nullptr;
  Ref<RtObject> env;

  bool installed() const noexcept { return fn != nullptr || env; }
  R operator()(A... a) const { return fn(env.get(), a...); }
  void clear() noexcept {
    fn = nullptr;
    env.reset();
  }
};

// Runs the whole action and answers how it left (next, nextfile, exit).
using ActionHook = HookSlot<FlowKind(Interp&, Node* action)>;
using MainLoopHook = HookSlot<bool(Interp&)>;
using LoopHook = HookSlot<bool(Interp&, Node* loop, int64_t sizeHint)>;
using FuncHook = HookSlot<void(Interp&, Node* fn, AwkValue& result, Frame& frame)>;
using FuncIntNativeHook = HookSlot<bool(Interp&, Node* fn, double& out, Frame& frame)>;
using OutputSinkHook = HookSlot<void(std::string_view text)>;
using CtParseHook = HookSlot<NodeRef(std::string_view text)>;

using CellTable = OrderedTable<CellRef>;

// Direct-mapped by node address; an entry holds its node so that the address
// cannot be reused by another node while cached.
struct GlobalCellCache {
  static constexpr size_t kSize = 1024;
  struct Entry {
    NodeRef node;
    Cell* cell = nullptr;
  };
  Entry entries[kSize];
};

// Fields assigned since the record was read, by field number. Kept in reused
// storage so that assigning fields on every record allocates nothing; numbers
// past the dense bound (up to the 10,000,000 field limit) go to a sparse map
// instead of a huge vector.
class FieldOverrides {
 public:
  static constexpr int64_t kDenseBound = 65536;

  bool empty() const noexcept { return count_ == 0; }
  int64_t size() const noexcept { return count_; }
  const AwkValue* find(int64_t n) const noexcept {
    if (count_ == 0 || n < 0) return nullptr;
    if (n < kDenseBound)
      return n < int64_t(set_.size()) && set_[size_t(n)] ? &vals_[size_t(n)] : nullptr;
    return findSparse(n);
  }
  void put(int64_t n, const AwkValue& v);
  // Removes every entry above nf.
  void eraseAbove(int64_t nf) noexcept;
  void clear() noexcept;

 private:
  const AwkValue* findSparse(int64_t n) const noexcept;

  std::vector<AwkValue> vals_;
  std::vector<uint8_t> set_;
  std::map<int64_t, AwkValue> sparse_;
  int64_t count_ = 0;
  int64_t top_ = 0;  // highest dense number that may be set
};

// A fresh nonzero stamp per interpreter: facts an interpreter caches on the
// shared tree (fnBindFacts) carry it, since they depend on its analyses.
uint32_t nextBindStamp() noexcept;

// One open for-in loop of a chunk run: the key snapshot taken when the loop
// started and the position of the next key. Kept in the runner's pools, so a
// loop entered once per record reuses its key storage.
struct RunForInFrame {
  std::vector<Str> keys;
  size_t pos = 0;
};

// The whole state of one running interpreted program, owned by one thread.
struct Interp {
  std::atomic<int64_t> refCount{0};

  CellTable globals;
  OrderedTable<NodeRef> functions;
  // Definitions a later fragment replaced: calls may still hold them as
  // their (non-owning) cached target, so they live as long as the interpreter.
  NodeList replacedFunctions;
  int64_t functionsGen = 0;
  OrderedTable<int64_t> patternFireCounts;
  bool hasOperatorImpls = false;
  OrderedTable<StrList> structDefs;
  // Some struct declares an integer field: its reads are integer operands
  // (exact past 2^53) where no declared integer let is.
  bool intStructFields = false;
  OrderedTable<StrList> enumDefs;
  NameSet externNames;
  OrderedTable<NodeRef> externDefs;
  OrderedTable<std::string> residentExterns;
  bool comptimeMode = false;
  // Protected evaluations (dk_try) running now: an assert inside one fails
  // that evaluation instead of ending the run.
  int32_t containDepth = 0;
  CtParseHook ctParseHook;
  FrameStack frames;
  std::vector<CellTable> letScopes;  // innermost last
  std::vector<std::vector<uint8_t>> cellPoolOwned;
  std::vector<std::vector<CellRef>> cellPool;
  std::vector<std::vector<int64_t>> intCellPool;
  NameSet intFuncs;
  OrderedTable<std::set<int64_t>> intParams;
  NameSet nativeIntLets;
  NameSet inferredNativeIntLets;
  // Every name a let declares: a read that finds no binding of one of
  // them may find one later (a let body skipped once), so only other names
  // keep the "no let" mark in the node.
  NameSet letDeclaredNames;
  OrderedTable<std::string> nativeIntTypes;
  NameSet nativeIntGlobals;
  NameSet nativeFloatBindings;
  NameSet nativeFloatGlobals;
  // The globals made native by inference (not by a declared type).
  NameSet inferredNativeGlobals;
  // DORRIK_INT_INFER as the run started: integer evaluation asks per node.
  bool intInferOn = true;
  // Native integers exist and every one is inferred (none declared): only
  // declared ones type expressions, so then no operand needs asking. False
  // (ask) while unknown, as when bindings are added after the start.
  bool inferredIntsOnly = false;
  NameSet nativeIntArrays;
  NameSet arrayParams;
  // Parameters the analyses found used only as scalars, keyed as
  // arrayParams: an unset variable passed to one binds a fresh local, so
  // the callee's stores never reach the caller's variable.
  NameSet scalarParams;
  // Array names a length() may measure before their first array use: a
  // compiled loop must not make one an array early, or that length would
  // not make it the scalar it makes it here.
  NameSet lengthFirstArrays;
  // Globals the analyses found used as arrays: a lambda naming one whole
  // (length(a), split(s, a), f(a)) reaches it live, even before it exists.
  NameSet globalArrays;
  // The pending tail call; both nodes are borrowed from the program tree.
  Node* tcNode = nullptr;
  Node* tcTargetFn = nullptr;
  std::vector<StagedArg> tcStagedArgs;
  // Set when the pending tail call is an expression statement: its value is
  // discarded, so the chain it ends answers the uninitialised value.
  bool tcDiscardsValue = false;
  bool loopReturnPending = false;
  ExecFlow loopReturnFlow;
  int64_t callDepth = 0;
  // 1 + the shallowest call depth at which an integer remainder by zero ran
  // since a value context cleared it, 0 for none: the value of such
  // arithmetic is NaN, which the int64 result (0) does not show. Depths
  // keep a called function's own remainders out of its caller's value.
  int64_t remByZeroAt = 0;
  uint32_t bindStamp = nextBindStamp();
  // Scratch storage of the VM's chunk runner, indexed by call depth.
  std::vector<std::vector<AwkValue>> runChunkSlotsPool;
  std::vector<std::vector<CellRef>> runChunkArrsPool;
  std::vector<std::vector<AwkValue>> runChunkStackPool;
  std::vector<std::vector<double>> runChunkNumStackPool;
  std::vector<std::vector<RunForInFrame>> runChunkForInPool;
  NodeRef program;
  Dialect dialect = dlPosix2018;
  RecordFields rf;
  // $0 after a field or NF assignment. Read it through currentRecordText:
  // while recordRebuildPending is set the join with rebuildOfs and
  // rebuildConvfmt (the settings of the assignment) has not run yet.
  Str recordText;
  bool recordRebuilt = false;
  bool recordRebuildPending = false;
  // The type a store into $0 gave it (recordNum its number), until the next
  // record read, getline into $0 or rebuild; the text is the record's.
  RecordType recordType = rtText;
  double recordNum = 0;
  Str rebuildOfs, rebuildConvfmt;
  FieldOverrides fieldOverride;
  Str awkFS, awkOFS, awkORS, awkRS, awkSUBSEP, awkCONVFMT, awkOFMT;
  Str awkFILENAME;
  // The texts above are what the runtime splits, joins and formats with;
  // a number or an input text stored into one of them is still a value
  // like any variable's and reads back as stored: bit i of textHeldMask
  // marks textHeld[i] live, in TextSpecial order.
  enum TextSpecial : uint8_t { tsFS, tsOFS, tsORS, tsRS, tsSUBSEP, tsOFMT, tsCONVFMT, tsFILENAME };
  AwkValue textHeld[8];
  uint8_t textHeldMask = 0;
  double awkNR = 0, awkFNR = 0;
  // A value other than a plain number assigned to NR or FNR keeps its text
  // until the counter moves on (`NR = NR "7"` reads back as "07").
  AwkValue awkNRText, awkFNRText;
  double awkNRTextAt = 0, awkFNRTextAt = 0;
  bool awkNRHasText = false, awkFNRHasText = false;
  double awkRSTART = 0, awkRLENGTH = 0;
  double awkARGC = 0;
  CellRef argvCell, environCell;
  InputTable openInFiles, openInCmds;
  GvTable gvFiles, gvCmds;
  Ref<GvSource> gvMainSrc;
  bool hasSignalHandlers = false, inSignalHandler = false;
  // Set while the REPL runs a fragment: a SIGINT the program has no rule
  // for ends the fragment (InterruptedRun) instead of the process.
  bool interruptible = false;
  std::map<int64_t, NodeRef> signalHandlers;
  NodeRef catchAllHandler;
  OutputTable openOutFiles, openOutPipes;
  OutputSinkHook outputSink;
  Ref<GetlineSource> mainSrc;
  int64_t fileIdx = 0;
  bool anyStdinOpened = false, hasFileOperand = false;
  bool rawArgs = false;
  std::vector<std::string> argvSeq;
  std::vector<uint8_t> rangeState;
  int64_t exitCode = 0;
  bool flushPerRecord = false;
  ActionHook actionHook;
  // Actions the action hook has handed to the tree walker for good: the
  // record loop runs them without offering them again. Direct-mapped by
  // node address; a collision only sends an action back through the hook.
  std::array<const Node*, 16> plainActions{};
  static size_t plainActionSlot(const Node* n) noexcept {
    return (reinterpret_cast<uintptr_t>(n) >> 4) & 15;
  }
  MainLoopHook mainLoopHook;
  LoopHook loopHook;
  FuncHook funcHook;
  // Functions the function hook leaves to the tree walker for good (not
  // compiled, no tier-2 closure to offer): callers run them by their own
  // routes, as without the hook. Direct-mapped by node address; a collision
  // only sends a call through the hook, which runs it all the same.
  std::array<const Node*, 16> plainFunctions{};
  static size_t plainFunctionSlot(const Node* n) noexcept {
    return (reinterpret_cast<uintptr_t>(n) >> 4) & 15;
  }
  bool funcHookTakes(const Node* fn) const noexcept {
    return funcHook.fn && plainFunctions[plainFunctionSlot(fn)] != fn;
  }
  FuncIntNativeHook funcIntNativeHook;
  // The stackless runner's substitution; the node is borrowed. It stands
  // only in the level that set it, whose frame is the top one (a call's
  // arguments are evaluated before its frame is pushed): a call made while
  // the level's expression is evaluated may run the same function body again
  // (through another function's tail call, say), and there the self call is
  // a real call.
  Node* stacklessCallNode = nullptr;
  AwkValue stacklessCallValue;
  int64_t stacklessCallDepth = -1;
  bool stacklessCallActive = false;
  bool substitutesSelfCall(const Node* e) const noexcept {
    return stacklessCallActive && e == stacklessCallNode &&
           int64_t(frames.size()) == stacklessCallDepth;
  }
  bool traceEnabled = false;
  // The run is under an execution limit counted by the loop hook and the
  // frame stack's push budget: routes that run loops or calls past both
  // (the numeric-call route) stay closed.
  bool executionLimited = false;
  // Variable and index nodes resolved to a global (or ARGV/ENVIRON) while no
  // let scope is open: spares hashing the name on every read. A global's cell
  // is therefore never replaced in `globals` once made.
  std::unique_ptr<GlobalCellCache> globalCellCache;
  // The main rules of `program`, in order, found once by the record loop
  // (run_program.cpp) instead of scanning every item per record; the
  // program is held so its address cannot be reused while it keys this.
  // Kept last: placed among the members above, they moved fields the
  // bytecode loop reads and made a numeric loop about 10 % slower.
  struct MainRule {
    Node* item;
    Node* test;            // what the rule tests (see kind)
    Node* action;          // null: the rule prints the record
    int64_t rangeIndex;    // the rule's rangeState index, or -1
    const Regex* re;       // a regex literal's pattern once first matched (the node keeps it)
    std::string_view lit;  // that pattern's bytes when it is a plain literal
    uint8_t kind;          // how the rule tests a record (run_program.cpp)
    bool named;            // the rule's firings are counted by its name
  };
  std::vector<MainRule> mainRules;
  NodeRef mainRulesProgram;
  size_t mainRulesItems = 0;
  // The main loop's second record buffer, taking turns with the record's.
  Str recordSpare;

  Interp() = default;
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  void retain() noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept;
};

using InterpRef = Ref<Interp>;

// Construction and release.
// An analysis with no functions and no globals is taken as none made, and the
// program is analysed here, unless analysisDone says it is the program's own.
InterpRef newInterp(NodeRef program, const std::vector<std::string>& operands, Dialect dialect,
                    bool rawArgs, const AnalysisResult& analysis, bool populateEnviron,
                    bool analysisDone = false);
void destroyInterp(Interp* in) noexcept;
// Assigns text (a string that looks like a number counts as one) to the
// global or let named `name`; an array there raises "can't assign to NAME;
// it's an array".
void setGlobalByName(Interp& in, std::string_view name, std::string_view text);
bool containsStr(const std::vector<std::string>& list, std::string_view s) noexcept;
// A native integer global or let the inference found (none the program
// declared): it follows AWK arithmetic, so expressions over it are computed
// as numbers and a product past 2^53 gives the float the boxed run gives.
inline bool isInferredIntGlobal(const Interp& in, std::string_view name) {
  return !in.inferredNativeGlobals.empty() && in.inferredNativeGlobals.contains(name);
}
inline bool isInferredIntLet(const Interp& in, std::string_view name) {
  return !in.inferredNativeIntLets.empty() && in.inferredNativeIntLets.contains(name);
}

// The operator-implementation functions and the special variables that are
// never held natively, in their fixed orders.
extern const std::string_view kOperatorImplNames[11];
extern const std::string_view kNeverNativeSpecials[13];

// Start-up switches, written once by initInterpModule before other threads.
extern bool gNoDenseIdxFastpath;
extern bool gNoArrWriteFastpath;
extern bool gNoArrNumIdxFastpath;
void initInterpModule();

// Expression evaluation. evalExpr clears `out` and writes the value into it.
void evalExpr(Interp& in, Node* e, AwkValue& out);
double evalNum(Interp& in, Node* e);
int64_t evalInt(Interp& in, Node* e);  // 0 for nil
bool evalCond(Interp& in, Node* e);
Str evalStr(Interp& in, Node* e);  // "" for nil

// Statements. The callee resets `flow` and fills it.
void execBlock(Interp& in, Node* block, ExecFlow& flow);
void execStmt(Interp& in, Node* stmt, ExecFlow& flow);

// Runs.
int64_t runProgram(Interp& in);
int64_t runMain(Interp& in);

// Calls.
AwkValue callUserFunction(Interp& in, Node* call);
// What a numeric or integer caller wants of a call the function hook takes:
// its frame asks the body's return for a number or an integer, as the
// caller's own route would.
struct CallerWant {
  bool num = false;
  bool integer = false;
};
AwkValue callUserFunctionWanting(Interp& in, Node* call, CallerWant want);
AwkValue callBuiltin(Interp& in, Node* call);

}  // namespace ombrix
