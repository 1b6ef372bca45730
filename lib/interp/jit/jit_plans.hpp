// The JIT's records of rule actions, loops and functions (one plan per
// node, found by identity, never removed) and the cell rules every hook
// applies at the float64 boundary: what may go in, what comes back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/eval/cells.hpp"
#include "interp/jit/jit_compile.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

struct Interp;
struct VmChunk;
struct VmHookState;

using JitLoopEntry = int (*)(double*, double*, double**, int*, long long);
using JitFnEntry = double (*)(double*, int, double**, long long**, unsigned char**, int*, int*,
                              int*, int*, int*, double**, int, int*);

// What every plan keeps of its unit: tried once, built or still compiling,
// and once loaded its entry and library handle.
template <class Entry>
struct JitUnitState {
  bool attempted = false;
  bool compiled = false;
  std::optional<PendingCompile> pending;
  Entry entry = nullptr;
  void* lib = nullptr;
};

struct ActionJitPlan : JitUnitState<JitLoopEntry> {
  NodeRef node;
  int64_t execCount = 0;
  std::vector<double> vals, before;
  std::vector<bool> written, intSlot;
  std::vector<CellRef> cells;
  // A unit that reads fields: their numbers, NF, and per record
  // `fieldStride` float64 slots in `fieldsBuf` (one batch's worth).
  std::vector<int64_t> fieldNums;
  bool usesNF = false;
  int64_t fieldStride = 0;
  std::vector<double> fieldsBuf;
  // When the action first ran: its rate on the VM so far.
  int64_t firstRunNanos = 0;
  // Built by nim; either way `vals` carries a stored flag per slot after
  // the values.
  bool nimUnit = false;
  // Slots the action copies as they stand: while one holds text (a strnum,
  // an unset value) a run gives its record back, so no batch is read.
  std::vector<bool> copySlot;
  // Records given back in a row; past a bound the action stays on the VM.
  int64_t givenBack = 0;
  bool retired = false;
};

struct LoopJitPlan : JitUnitState<JitLoopEntry> {
  NodeRef node;
  std::vector<double> vals, before;
  std::vector<CellRef> cells;
  std::vector<bool> written, intSlot;
  // Slots that stand alone as a subscript: the interpreter looks a value
  // with text up by that text ("05", the empty string of an unset one),
  // never by its number.
  std::vector<bool> keySlot;
  std::vector<std::string> varNames;
  bool fnScoped = false;
  std::vector<std::string> arrNames;
  std::vector<CellRef> arrCells;
  std::vector<int> arrBufOf;
  std::vector<std::vector<double>> arrBufs;
  std::vector<AwkArray*> arrBufArr;
  // A C unit's arrays as it was built for them (`JitArrKind` per name):
  // an integer array crosses as its lanes, with its length and growth
  // count in the words after the capacities.
  std::vector<uint8_t> arrKindsC;
  std::vector<AwkIntArray*> arrBufInt;
  std::vector<bool> arrBufWrites;
  std::vector<double*> arrPtrs;
  std::vector<int> arrLens;
  std::string arrPreallocArr, arrPreallocBound, arrPreallocVar;
  bool arrPreallocInclusive = false, arrPreallocInitZero = false;
  std::vector<bool> arrWrites;
  int grewStreak = 0;
  bool arrGaveUp = false;
  int64_t offers = 0;
  // Planned and waiting to have run long enough for its compile: the
  // unit's text and the time the loop has spent on the VM so far.
  bool warming = false;
  std::string unitText;
  int64_t warmNanos = 0;
  // The unit's text is a Nim module (the C emitter refused the loop):
  // `vals` carries a stored flag per slot after the values, each array a
  // kind buffer beside its numbers (`arrKinds`), and `arrLens` the
  // capacities and then the per-array words of the unit's contract.
  bool nimUnit = false;
  std::vector<std::vector<uint8_t>> arrKinds;
  // Per buffer: the capacity the last run needed, the next run's start.
  std::vector<int64_t> arrCapHint;
};

struct FuncJitPlan : JitUnitState<JitFnEntry> {
  NodeRef fn;
  std::vector<double> args;
  std::vector<std::string> arrayNames, globalNames;
  std::vector<bool> globalWrites;
  std::vector<int> arrayParamPos;
  std::vector<std::vector<double>> arrayD;
  std::vector<std::vector<uint8_t>> arrayPresence;
  // A return may hand back a variable as it stands: an unset one would come
  // back as 0 instead of the uninitialised value.
  bool returnsBare = false;
  int64_t offers = 0;
  // Planned, its compile waiting for the function to stay hot.
  bool warming = false;
  std::string unitText;
  // SIGCHLD could not be taken: the function stays with the hook while
  // its compile runs.
  bool noteFailed = false;
  int64_t warmStart = 0;
  // A call given up for depth: calls nested inside it (callDepth above this)
  // stay on tier 1 until it has returned.
  int64_t suspendAbove = -1;
};

template <class Plan>
struct PlanTable {
  std::vector<std::unique_ptr<Plan>> rows;
  std::unordered_map<const Node*, Plan*> index;
  // The last construct asked for: a record action or a hot function is
  // asked for again and again while it waits, and a hash lookup per record
  // or call was most of what the hook then cost.
  const Node* lastNode = nullptr;
  Plan* last = nullptr;
  Plan& of(Node* n) {
    if (n == lastNode && last) [[likely]]
      return *last;
    return lookUp(n);
  }

 private:
  [[gnu::noinline]] Plan& lookUp(Node* n) {
    auto it = index.find(n);
    Plan* p;
    if (it != index.end()) {
      p = it->second;
    } else {
      rows.push_back(std::make_unique<Plan>());
      p = rows.back().get();
      index.emplace(n, p);
    }
    lastNode = n;
    last = p;
    return *p;
  }
};

struct JitState : RtObject {
  PlanTable<ActionJitPlan> actions;
  PlanTable<LoopJitPlan> loops;
  PlanTable<FuncJitPlan> funcs;
  NodeRef program;
  Interp* in = nullptr;
  // The eager loop hook's answers, by loop node.
  std::unordered_map<const Node*, bool> eagerAnswers;
  // The VM's hook state: constructs the JIT will never take are settled
  // there, so the VM stops offering them.
  VmHookState* vm = nullptr;

  JitState() : RtObject(RtTag::rtOther, [](RtObject* o) { delete static_cast<JitState*>(o); }) {}
};

// A scalar holding a number and nothing else (no text, no native part): a
// unit's result may be stored over it without changing what it prints.
bool jitPureNumber(const Cell& c) noexcept;
// May cross into a unit: unset (as 0) or numeric; a slot the unit writes
// must hold a pure number and not be frozen.
bool jitCellFits(const Cell& c, bool written) noexcept;
// A native-integer global's cell within ±2^53.
bool jitIntCellFits(const Cell& c) noexcept;
double jitCellValue(const Cell& c);
// Stores the unit's result when its bits differ from what went in.
void jitStoreBack(Cell& c, double before, double after);
// Whether a native-integer slot may take the value back (integral, inside
// ±2^53), and the store itself.
bool jitIntResultFits(double x) noexcept;
void jitStoreIntBack(Cell& c, double before, double after);
// A Nim unit's slot: every numeric value may go in (an unset one as 0); one
// the unit may store into must be a plain scalar or a native float.
bool jitNimSlotFits(const Cell& c, bool written) noexcept;
// Its native-integer slot: unset, or an integer inside ±2^53.
bool jitNimIntSlotFits(const Cell& c) noexcept;
// Every slot of a unit fits (native-integer slots flagged in `intSlot`); no
// slot the unit may store into is frozen.
bool jitNimSlotsFit(const std::vector<CellRef>& cells, const std::vector<bool>& written,
                    const std::vector<bool>& intSlot) noexcept;
// Whether a slot crosses as a number with no text (its flag in `vals`).
bool jitSlotPure(const Cell& c, bool intSlot) noexcept;
// The n values of a unit's slots, then whether each is a pure number (a
// copy of one that is not gives the run up).
void jitNimSlotsLoad(const std::vector<CellRef>& cells, const std::vector<bool>& intSlot,
                     std::vector<double>& vals);
// Stores the slots whose flag (after the n values) the unit set; an unset
// variable the unit never stored into stays unset. False, with nothing
// stored, when a native-integer slot cannot take its result.
bool jitNimSlotsCommit(const std::vector<CellRef>& cells, const std::vector<bool>& written,
                       const std::vector<bool>& intSlot, const std::vector<double>& before,
                       const std::vector<double>& after);
// The chunk's variables held as native integers.
std::vector<std::string> jitNativeIntNames(const VmChunk& chunk);

// The program's signal rules: units poll the pending flag.
bool jitPollSignals(const Interp& in) noexcept;
// The unit base names share one counter.
std::string jitUnitBase(const char* prefix);

bool loopJitHook(RtObject* env, Interp& in, VmChunk& chunk, Node* loop);
bool eagerLoopJitHook(RtObject* env, Node* loop);
bool actionJitHook(RtObject* env, Interp& in, VmChunk& chunk, Node* action);
struct Tier2Value;
struct Frame;
void funcJitHook(RtObject* env, Interp& in, Node* fn, Tier2Value& out, Frame& frame);

}  // namespace ombrix
