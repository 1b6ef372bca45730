// User-function calls: the routes of a call, parameter binding by mode into
// the per-depth pool rows, the body run and its result.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "interp/eval/int_facts.hpp"
#include "interp/exec/interp.hpp"

namespace ombrix {

void bindCallArgsInto(Interp& in, Node* call, Node* fn, int64_t row);
// Whether every parameter of fn binds by value with the default mode: no
// declared type, no array, integer or float binding.
bool bindsPlainly(Interp& in, Node* fn);
// The call names fn itself and no struct has that name (decided once per
// function and interpreter; a struct defined later restamps the interpreter).
bool callIsNoConstructor(Interp& in, const Node* call, Node* fn);
// callIsNoConstructor's answer once it has been true for this call node
// and interpreter: one load where a program holds structs (every dorrik
// program does).
inline bool knownNoConstructor(const Interp& in, const Node* call) {
  return (intfacts::factsOf(call, in.bindStamp) & intfacts::kCallNoConstructor) != 0;
}

// How many unset caller cells this thread has shared with parameters, and
// the release of those above a mark (each call gives back its own).
extern thread_local constinit size_t tSharedUnsetCount;
void releaseSharedUnsetFrom(size_t mark) noexcept;

// A call's pool row, claimed and bound in the constructor; the end gives back
// the unset caller cells shared while binding, then the row, also when
// binding fails. Inline: every body route makes one.
class BoundCall {
 public:
  BoundCall(Interp& in, Node* call, Node* fn)
      : in_(in), mark_(tSharedUnsetCount), row_(in.callDepth++) {
    // Claiming the row is a count: the binder makes it exist.
    try {
      bindCallArgsInto(in, call, fn, row_);
    } catch (...) {
      release();
      throw;
    }
  }
  ~BoundCall() { release(); }
  BoundCall(const BoundCall&) = delete;
  BoundCall& operator=(const BoundCall&) = delete;
  int64_t row() const noexcept { return row_; }

 private:
  void release() noexcept {
    if (tSharedUnsetCount != mark_) releaseSharedUnsetFrom(mark_);
    if (in_.callDepth > 0) --in_.callDepth;
  }

  Interp& in_;
  size_t mark_;
  int64_t row_;
};

// A resolved call that none of the routes before the body takes: the
// target is known not to be a leaf (or the call passes fewer or more
// arguments than it has parameters, as calls leaving AWK's locals unset
// do, which no leaf route takes), returns no declared type, and no struct,
// integer call or VM hook can claim it.
inline bool isPlainBodyCall(Interp& in, const Node* call, Node* fn) {
  return fn->kind() == nkFunctionDef &&
         (fn->fnLeafFast().load() == -1 || call->callArgs().size() != fn->fnParams().size()) &&
         !fn->fnRetType() && !call->callIsIntTarget() && !in.funcHookTakes(fn) &&
         (in.structDefs.empty() || knownNoConstructor(in, call) ||
          callIsNoConstructor(in, call, fn));
}

// False once the stackless runner has judged fn ineligible: spares building
// its result slot on every call.
inline bool stacklessMayRun(const Node* fn) {
  if (fn->kind() != nkFunctionDef || !fn->fnStacklessAnalyzed().load()) return true;
  std::atomic_thread_fence(std::memory_order_acquire);
  return fn->fnStacklessEligible().load();
}
void bindArgInto(Interp& in, Node* fn, int64_t row, Node* arg, int64_t col);
// What parameter c of fn holds when the call leaves it out: unset, or the
// zero of its integer, float or declared numeric type.
void bindLeftOutParam(Interp& in, Node* fn, int64_t row, size_t c);
void traceFunctionEnter(Node* fn);
void traceFunctionExit(Node* fn);
// The arguments of a tail call to fn, evaluated and staged in the caller's
// frame before anything is rebound.
std::vector<StagedArg> stageTailArgs(Interp& in, Node* call, Node* fn);
// Stages e as the pending tail call when it is a call of a user function
// (through one coercion); false, evaluating nothing, otherwise.
bool stageTailCall(Interp& in, Node* e, bool discardsValue);

}  // namespace ombrix
