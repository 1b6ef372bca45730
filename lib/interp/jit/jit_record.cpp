// The record-loop JIT: a promoted rule action that reads no field becomes
// a unit run once per record; the program's only main rule runs whole
// batches of records per call when nothing the batch skips could be seen
// (no special variable, no operand assignment among the files still to
// read, no signal rule). Actions that read fields have no C route: they
// stay on the VM.
#include <cstring>

#include "interp/exec/interp.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/exec/vm_services.hpp"
#include "interp/jit/jit_eligible.hpp"
#include "interp/jit/jit_emit.hpp"
#include "interp/jit/jit_plans.hpp"
#include "interp/jit/jit_runtime.hpp"
#include "interp/vm/vm_chunk.hpp"
#include "interp/vm/vm_hooks.hpp"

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

bool cellsFit(ActionJitPlan& p) { return jitSlotsFit(p.cells, p.written, p.intSlot); }

// False when nothing was committed: the caller runs the records itself.
bool runActionUnit(ActionJitPlan& p, int64_t count) {
  for (size_t i = 0; i < p.cells.size(); ++i) p.vals[i] = jitCellValue(*p.cells[i]);
  p.before = p.vals;
  // Units never print: no flush of standard output is needed around them.
  int r = p.entry(p.vals.empty() ? nullptr : p.vals.data(), nullptr, nullptr, nullptr, count);
  return r == 0 && jitSlotsCommit(p.cells, p.written, p.intSlot, p.before, p.vals);
}

// An operand still to be read that assigns a variable would land between
// two records of a batch.
bool operandAssignmentAhead(Interp& in) {
  Cell* c = in.argvCell.get();
  if (!c || c->kind != ckArray || !c->arr) return false;
  for (double i = double(in.fileIdx); i < in.awkARGC; ++i) {
    if (!c->arr->contains(i)) continue;
    AwkValue v = (*c->arr)[i];
    if (!(v.flags & flagStrValid)) continue;
    std::string_view t = v.strVal.view();
    if (t.find('=') != std::string_view::npos) return true;
  }
  return false;
}

bool mainLoopJitHook(RtObject* env, Interp& in) {
  BatchEnv& b = *static_cast<BatchEnv*>(env);
  ActionJitPlan& p = *b.plan;
  if (in.hasSignalHandlers || !cellsFit(p) || operandAssignmentAhead(in)) return false;
  // A batch whose result cannot be committed is not read at all: the
  // records it would take cannot be handed back. Native-integer slots may
  // leave their range, so such actions run one record per call.
  for (bool isInt : p.intSlot)
    if (isInt) return false;
  int64_t k = 0;
  while (k < kBatchRecords) {
    if (!nextMainRecord(in)) break;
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
  p.vals.assign(chunk.varNames.size(), 0.0);
  p.written = chunkWrittenMask(chunk);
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

// The route for units the C emitter cannot take. Its generator is not
// built: only the refusal of units it could never take is traced.
void fallbackRoute(const std::vector<std::string>& arrNames,
                   const std::vector<std::string>& intNames) {
  if (arrNames.size() > 1 || !intNames.empty())
    jitTraceVerbose(
        "[JIT] multi-array / native-int unit has no Nim-path fallback; staying on Tier 1");
}

void decideAction(JitState& st, ActionJitPlan& p, Interp& in, VmChunk& chunk, Node* action) {
  const bool eager = jitSettings().eager;
  if (p.execCount == 1) {
    // What no unit can take is settled at once: the record loop goes back
    // to the VM's short path from the next record on.
    if (!jitEligible(chunk, false, false, false, &in)) {
      const bool withFields =
          isSoleMainRule(st.program.get(), action) && jitEligible(chunk, true, false, false);
      if (withFields) fallbackRoute({}, {});
      p.attempted = true;
      return;
    }
    if (jitNamesSpecial(chunk.varNames) || !jitSettings().cUnits) {
      p.attempted = true;
      return;
    }
    // Files too short to repay a compile are known at once.
    if (!eager) {
      double est = estimateRemainingRecords(in);
      if (est >= 0 && est < double(jitSettings().minRecords)) {
        p.attempted = true;
        return;
      }
    }
  }
  if (!eager && p.execCount < kDecideRecords) return;
  // Decided once: an input too short to repay a compile leaves the action
  // on the VM for good.
  p.attempted = true;
  if (!eager) {
    double est = estimateRemainingRecords(in);
    if (est >= 0 && est < double(jitSettings().minRecords)) return;
  }
  std::string text;
  try {
    text = emitJitEntryC(action, AnalysisResult(), chunk.varNames, {}, kJitIncludePrelude,
                         chunk.nativeHandled, jitPollSignals(in));
  } catch (const CEmitJitUnsupported& e) {
    jitTraceVerbose(std::string("[JIT-C] emitJitEntryC unsupported (") + e.what() +
                    "), falling back to Nim c");
    fallbackRoute({}, {});
    return;
  } catch (const std::exception& e) {
    jitTraceVerbose(std::string("[JIT-C] emitter error (") + e.what() + "), falling back to Nim c");
    fallbackRoute({}, {});
    return;
  }
  PendingCompile pc;
  if (!startJitCompile(text, jitUnitBase("jit_"), pc)) return;
  p.pending = std::move(pc);
  p.attempted = false;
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
  if (!cellsFit(p)) return false;
  return runActionUnit(p, 1);
}

}  // namespace ombrix
