// The record-loop JIT: a promoted rule action becomes a unit run once per
// record; the program's only main rule runs whole batches of records per
// call when nothing the batch skips could be seen (no special variable, no
// operand assignment among the files still to read, no signal rule).
// Actions that read fields, and those the C emitter refuses, take the Nim
// route: the fields cross as float64 slots, `fieldStride` per record.
#include <sys/stat.h>

#include <cstring>

#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

#include "interp/exec/interp.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/exec/vm_services.hpp"
#include "interp/jit/jit_eligible.hpp"
#include "interp/jit/jit_emit.hpp"
#include "interp/jit/jit_nim.hpp"
#include "interp/jit/jit_plans.hpp"
#include "interp/jit/jit_runtime.hpp"
#include "interp/support/interp_procs.hpp"
#include "interp/vm/vm_chunk.hpp"
#include "interp/vm/vm_hooks.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/argv_walk.hpp"

namespace ombrix {

namespace {

constexpr int64_t kBatchRecords = 100000;
// Records an action runs on the VM before the input's size is estimated.
constexpr int64_t kDecideRecords = 5000;

struct BatchEnv : RtObject {
  Ref<JitState> state;
  ActionJitPlan* plan = nullptr;
  BatchEnv() : RtObject(RtTag::rtOther, [](RtObject* o) { delete static_cast<BatchEnv*>(o); }) {}
};

// Both routes' units carry stored flags: a slot the run never stored into
// keeps what it held, text included.
bool cellsFit(ActionJitPlan& p) { return jitNimSlotsFit(p.cells, p.written, p.intSlot); }

// A run may give its record back only by copying a slot that holds text.
bool runCannotGiveBack(const ActionJitPlan& p) {
  for (size_t i = 0; i < p.cells.size(); ++i)
    if (p.copySlot[i] && !jitSlotPure(*p.cells[i], p.intSlot[i])) return false;
  return true;
}

// The variables whose value a plain assignment stores as it stands
// (through choices and chained plain assignments).
void markBareCopies(const Node* v, const std::vector<std::string>& names, std::vector<bool>& out) {
  std::vector<const Node*> sources;
  bareCopySources(v, sources);
  for (const Node* s : sources)
    if (s->kind() == nkVar)
      for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == s->varName()) out[i] = true;
}

// After this many records given back in a row the unit costs more than
// it saves: the action stays on the VM.
constexpr int64_t kGiveBackLimit = 256;

// The current record's fields as the k-th record of the batch.
void marshalRecordFields(ActionJitPlan& p, Interp& in, int64_t k) {
  if (p.fieldStride == 0) return;
  double* slot = p.fieldsBuf.data() + k * p.fieldStride;
  for (int64_t n : p.fieldNums) *slot++ = fieldNum(in, n);
  if (p.usesNF) *slot = double(getNF(in));
}

// False when nothing was committed: the caller runs the records itself.
bool runActionUnit(ActionJitPlan& p, int64_t count) {
  jitNimSlotsLoad(p.cells, p.intSlot, p.vals);
  p.before = p.vals;
  // Units never print: no flush of standard output is needed around them.
  int r = p.entry(p.vals.empty() ? nullptr : p.vals.data(),
                  p.fieldStride > 0 ? p.fieldsBuf.data() : nullptr, nullptr, nullptr, count);
  if (r == 0 && jitNimSlotsCommit(p.cells, p.written, p.intSlot, p.before, p.vals)) {
    p.givenBack = 0;
    return true;
  }
  if (p.givenBack++ == 0)
    jitTraceVerbose(
        "[JIT-C] record unit gave its record back to Tier 1: a value it would copy "
        "holds text, or a native-int slot left 2^53");
  if (p.givenBack >= kGiveBackLimit) {
    jitTraceVerbose("[JIT-C] record unit retired: its records keep going back to Tier 1");
    p.retired = true;
  }
  return false;
}

// An operand still to be read that assigns a variable would land between
// two records of a batch.
bool operandAssignmentAhead(Interp& in) {
  Cell* c = in.argvCell.get();
  if (!c || c->kind != ckArray || !c->arr) return false;
  AwkArray& argv = *c->arr;
  return anyArgvIndex(argv, in.fileIdx, in.awkARGC, [&](int64_t i) {
    const AwkValue& v = argv[double(i)];
    return (v.flags & flagStrValid) && v.strVal.view().find('=') != std::string_view::npos;
  });
}

bool mainLoopJitHook(RtObject* env, Interp& in) {
  BatchEnv& b = *static_cast<BatchEnv*>(env);
  ActionJitPlan& p = *b.plan;
  if (p.retired || in.hasSignalHandlers || !cellsFit(p) || !runCannotGiveBack(p) ||
      operandAssignmentAhead(in))
    return false;
  // A batch whose result cannot be committed is not read at all: the
  // records it would take cannot be handed back. Native-integer slots may
  // leave their range, so such actions run one record per call.
  for (bool isInt : p.intSlot)
    if (isInt) return false;
  int64_t k = 0;
  while (k < kBatchRecords) {
    if (!nextMainRecord(in)) break;
    marshalRecordFields(p, in, k);
    ++k;
  }
  if (k == 0) return false;
  runActionUnit(p, k);
  return true;
}

void commitActionUnit(JitState& st, ActionJitPlan& p, Interp& in, VmChunk& chunk, Node* action,
                      void* lib, void* entry) {
  p.entry = reinterpret_cast<JitLoopEntry>(entry);
  p.lib = lib;
  // The stored flags follow the values.
  p.vals.assign(chunk.varNames.size() * 2, 0.0);
  p.written = chunkWrittenMask(chunk);
  p.copySlot.assign(chunk.varNames.size(), false);
  walkPreOrder(action, [&](const Node* n) {
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign)
      markBareCopies(n->asgnValue().get(), chunk.varNames, p.copySlot);
    return true;
  });
  p.intSlot.clear();
  for (uint8_t k : chunk.varNative) p.intSlot.push_back(k == kSlotNativeInt);
  p.intSlot.resize(chunk.varNames.size(), false);
  p.cells.clear();
  for (const std::string& name : chunk.varNames) {
    CellRef c = lookupCell(in, name);
    if (!c || (c->kind != ckUnset && c->kind != ckScalar)) {
      p.cells.clear();
      return;
    }
    p.cells.push_back(std::move(c));
  }
  if (p.fieldStride > 0) p.fieldsBuf.assign(size_t(p.fieldStride * kBatchRecords), 0.0);
  p.compiled = true;
  if (isSoleMainRule(st.program.get(), action)) {
    Ref<BatchEnv> env(new BatchEnv());
    env->state = Ref<JitState>(&st);
    env->plan = &p;
    setMainLoopHook(in, mainLoopJitHook, env);
  }
}

void loadActionUnit(JitState& st, ActionJitPlan& p, Interp& in, VmChunk& chunk, Node* action) {
  void* lib = nullptr;
  const std::string so = p.pending->soPath;
  void* e = loadJitUnit(*p.pending, "ombrixJitEntry", lib);
  p.pending.reset();
  p.attempted = true;
  if (!e) return;
  jitTraceVerbose("[JIT] Successfully loaded ombrixJitEntry from " + so);
  commitActionUnit(st, p, in, chunk, action, lib, e);
}

// The fallback route over the plan's fields: built by nim, waited for as a
// C compile is.
bool startNimRoute(ActionJitPlan& p, VmChunk& chunk, Node* action) {
  PendingCompile pc;
  if (!startJitNimRoute(action, chunk.varNames, p.fieldNums, p.usesNF, {}, jitNativeIntNames(chunk),
                        pc))
    return false;
  p.fieldStride = int64_t(p.fieldNums.size()) + (p.usesNF ? 1 : 0);
  p.nimUnit = true;
  p.pending = std::move(pc);
  return true;
}

std::string fieldNumList(const std::vector<int64_t>& nums) {
  std::string t = "@[";
  for (size_t i = 0; i < nums.size(); ++i) t += (i ? ", " : "") + std::to_string(nums[i]);
  return t + "]";
}

// The C text of the unit, or empty when the C route is not to be taken.
std::string cUnitText(Interp& in, VmChunk& chunk, Node* action) {
  if (!jitSettings().cUnits) return {};
  try {
    return emitJitEntryC(action, AnalysisResult(), chunk.varNames, {}, kJitIncludePrelude,
                         chunk.nativeHandled, jitPollSignals(in), {}, true);
  } catch (const CEmitJitUnsupported& e) {
    jitTraceVerbose(std::string("[JIT-C] emitJitEntryC unsupported (") + e.what() +
                    "), falling back to Nim c");
  } catch (const std::exception& e) {
    jitTraceVerbose(std::string("[JIT-C] emitter error (") + e.what() + "), falling back to Nim c");
  }
  return {};
}

// How the action can become a unit: no way, on the C route (reading no
// field), or on the Nim route with its fields. The VM hands a maths
// built-in its arguments unevaluated, so a field read there shows only in
// the tree.
enum class ActionRoute { none, direct, fields };

ActionRoute actionRoute(JitState& st, VmChunk& chunk, Node* action, Interp& in, FieldUse& fields) {
  fields = collectFieldUse(action);
  // Only the sole main rule has a record in hand for every call, so only
  // it may read fields in a unit.
  if (fields.ok && isSoleMainRule(st.program.get(), action) &&
      jitEligible(chunk, true, false, false))
    return ActionRoute::fields;
  if (!fields.nums.empty() || fields.usesNF) return ActionRoute::none;
  return jitEligible(chunk, false, false, false, &in) ? ActionRoute::direct : ActionRoute::none;
}

bool inputTooShort(Interp& in) {
  double est = estimateRemainingRecords(in);
  return est >= 0 && est < double(jitSettings().minRecords);
}

// An input operand still to be read that may hold enough records to repay
// a compile the current file is too short for: one of unknown size (not a
// regular file), or a file that, at the current file's bytes per record,
// holds at least the minimum. A run over many short files so settles at once.
bool operandAhead(Interp& in) {
  Cell* c = in.argvCell.get();
  if (!c || c->kind != ckArray || !c->arr) return false;
  const auto [pos, size] = inputProgress(in.mainSrc.get());
  (void)size;
  if (pos <= 0 || in.awkFNR < 1) return false;
  const double bytesPerRecord = double(pos) / in.awkFNR;
  AwkArray& argv = *c->arr;
  return anyArgvIndex(argv, in.fileIdx, in.awkARGC, [&](int64_t i) {
    const AwkValue& v = argv[double(i)];
    if (!(v.flags & flagStrValid)) return false;
    const std::string_view name = v.strVal.view();
    if (name.empty() || (!in.rawArgs && ombrixIsVarValueOperand(name))) return false;
    struct stat st;
    if (name == "-" || ::stat(std::string(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return true;
    return double(st.st_size) / bytesPerRecord >= double(jitSettings().minRecords);
  });
}

// A unit built by nim takes about two seconds to compile, during which the
// action runs on the VM's slower offered path; once loaded it saves a
// tenth or so of a record's time. From a file, its compile starts only when
// the records left, at the rate the action has run so far, would keep the
// VM busy for ten seconds or more; from a stream of unknown length, at once.
constexpr double kNimRepayNanos = 1e10;

bool nimRouteRepays(const ActionJitPlan& p, Interp& in) {
  if (jitSettings().eager) return true;
  const double est = estimateRemainingRecords(in);
  if (est < 0) return true;
  const double perRecord = double(jitNowNanos() - p.firstRunNanos) / double(p.execCount);
  return est * perRecord >= kNimRepayNanos;
}

void decideAction(JitState& st, ActionJitPlan& p, Interp& in, VmChunk& chunk, Node* action) {
  const bool eager = jitSettings().eager;
  FieldUse fields;
  if (p.execCount == 1) {
    p.firstRunNanos = jitNowNanos();
    // What no unit can take is settled at once: the record loop goes back
    // to the VM's short path from the next record on.
    if (actionRoute(st, chunk, action, in, fields) == ActionRoute::none ||
        jitNamesSpecial(chunk.varNames)) {
      p.attempted = true;
      return;
    }
    // A last file too short to repay a compile is known at once.
    if (!eager && inputTooShort(in) && !operandAhead(in)) {
      p.attempted = true;
      return;
    }
  }
  if (!eager && p.execCount % kDecideRecords != 0) return;
  // Too short now: while operands remain, the check repeats at the next
  // multiple of the decision count, in whichever file is then read.
  if (!eager && inputTooShort(in)) {
    if (!operandAhead(in)) p.attempted = true;
    return;
  }
  p.attempted = true;
  const ActionRoute route = actionRoute(st, chunk, action, in, fields);
  if (route == ActionRoute::none) return;
  if (route == ActionRoute::direct) fields = FieldUse();
  jitTraceVerbose("[JIT] startJitCompile called: varNames=" + jitNameList(chunk.varNames) +
                  " fieldNums=" + fieldNumList(fields.nums) + " arrNames=@[]");
  p.fieldNums = fields.nums;
  p.usesNF = fields.usesNF;
  // A unit reading fields always takes the fallback route.
  std::string text = route == ActionRoute::direct ? cUnitText(in, chunk, action) : std::string();
  if (!text.empty()) {
    PendingCompile pc;
    if (startJitCompile(text, jitUnitBase("jit_"), pc)) {
      p.pending = std::move(pc);
      p.attempted = false;
      return;
    }
  }
  if (!nimRouteRepays(p, in)) {
    jitTraceVerbose("[JIT] the input left would not repay a Nim unit's compile; staying on Tier 1");
    return;
  }
  if (startNimRoute(p, chunk, action)) p.attempted = false;
}

}  // namespace

bool actionJitHook(RtObject* env, Interp& in, VmChunk& chunk, Node* action) {
  JitState& st = *static_cast<JitState*>(env);
  if (&in != st.in) return false;
  ActionJitPlan& p = st.actions.of(action);
  if (!p.node) p.node = NodeRef(action);
  if (!p.compiled) {
    if (p.pending) {
      // One poll per 256 records: a waitpid per record would cost more
      // than many actions.
      if (jitSettings().eager || ((++p.execCount & 255) == 0 && pollJitCompile(*p.pending)))
        loadActionUnit(st, p, in, chunk, action);
    } else if (!p.attempted) {
      ++p.execCount;
      decideAction(st, p, in, chunk, action);
      if (p.pending && jitSettings().eager) loadActionUnit(st, p, in, chunk, action);
    }
    if (!p.compiled) {
      if (p.attempted && !p.pending) settleTier2(*st.vm, action);
      return false;
    }
  }
  if (p.retired) {
    settleTier2(*st.vm, action);
    return false;
  }
  if (!cellsFit(p)) return false;
  marshalRecordFields(p, in, 0);
  return runActionUnit(p, 1);
}

}  // namespace ombrix
