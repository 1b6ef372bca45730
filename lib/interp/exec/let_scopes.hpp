// Block-scoped `let` bindings, arena blocks and the AWK for-in loop.
#pragma once

#include "interp/exec/interp.hpp"

namespace ombrix {

// Whether a let of this (hidden) name declared u64 or uint has run on this
// thread: such a boxed value takes an append as a number binding does,
// target first.
bool isU64LetName(std::string_view name);
// A typed u64 global's later stores keep a literal's digits, as a u64 let's.
void noteU64Binding(const std::string& name);
void execStmtLet(Interp& in, Node* stmt, ExecFlow& flow);
void execArenaBlock(Interp& in, Node* block, ExecFlow& flow);
void execStmtForIn(Interp& in, Node* stmt, ExecFlow& flow);
bool forInKeyHoistable(Node* stmt);

// Pushes a let scope when asked and pops it on every exit path.
class LetScopeGuard {
 public:
  LetScopeGuard(Interp& in, bool push);
  ~LetScopeGuard();
  LetScopeGuard(const LetScopeGuard&) = delete;
  LetScopeGuard& operator=(const LetScopeGuard&) = delete;

 private:
  Interp& in_;
  bool pushed_;
};

}  // namespace ombrix
