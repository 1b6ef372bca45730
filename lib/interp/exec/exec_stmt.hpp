// Statement execution of the tree walker: the block executor, the per-kind
// statement cases and the helpers that turn control statuses into the
// InterpSignal where a function-call boundary needs the exception.
#pragma once

#include "interp/exec/interp.hpp"

namespace ombrix {

// Kinds that every loop hands to its caller unchanged: the return kinds, a
// staged tail call, and the record-level statuses next, nextfile and exit.
inline bool isLeavingFlow(FlowKind k) noexcept { return k >= ckReturn; }
inline bool isRecordStatus(FlowKind k) noexcept { return k >= ckNext; }

void execStmtExpr(Interp& in, Node* stmt, ExecFlow& flow);
void execStmtForC(Interp& in, Node* stmt, ExecFlow& flow);
void execStmtReturn(Interp& in, Node* stmt, ExecFlow& flow);
// A returned collection that outlives the frame (not the function's own
// variable) leaves as a share of its own, as a binding would take it; the
// function's own variable's leaves unbound, for the caller's binding alone.
void shareReturnedCollection(Interp& in, Node* rv, AwkValue& v);
void execStmtDelete(Interp& in, Node* stmt, ExecFlow& flow);
void execStmtFreeze(Interp& in, Node* stmt, ExecFlow& flow);
void execStmtSelect(Interp& in, Node* stmt, ExecFlow& flow);

// The exception forms, for callers that cannot return a status (the VM).
[[noreturn]] void raiseNextfileSignal(Interp& in);
[[noreturn]] void raiseExitSignal(Interp& in, Node* exitNode);
// Raises the InterpSignal matching ckNext, ckNextfile or ckExit.
[[noreturn]] void throwRecordStatus(FlowKind k);
FlowKind flowOfSignal(SignalKind k) noexcept;

// The effects of the statements without the exception.
void closeMainInput(Interp& in);
void setExitCodeFrom(Interp& in, Node* exitNode);

// One REPL entry run in a live interpreter.
void runReplFragment(Interp& in, Node* program);

// The cell of an array named by a statement (delete, for-in): the enclosing
// function's parameter by name (position cached in `slotCache`), else the let
// or global cell.
Cell* statementArrayCell(Interp& in, std::string_view name, CacheCell<int64_t>& slotCache);

}  // namespace ombrix
