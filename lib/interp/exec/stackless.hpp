// The stackless runner for linear recursion: a function whose only self call
// sits in its final `return` descends level by level in pool rows and
// ascends evaluating that expression, so deep recursion costs no C++ stack.
#pragma once

#include <cstdint>

#include "interp/exec/interp.hpp"

namespace ombrix {

// One pending level of the runner.
struct StacklessLevel {
  int64_t row = 0;
  bool hasLetScope = false;
};

// Eligible when the body ends in `return R` whose only self call is in R,
// no earlier statement calls fn, and an earlier statement returns.
bool analyzeLinearRecursion(Node* fn, Node*& selfCall);

// Runs the call here when fn is eligible: true with the value in out;
// false with nothing done otherwise. The analysis is cached in fn.
bool runStacklessLinearRecursion(Interp& in, Node* call, Node* fn, AwkValue& out);

// Self calls of fn in the subtree of node (node included); last is the last
// one met in pre-order, nil when there is none.
int64_t countSelfCalls(Node* node, const Node* fn, Node*& last);
bool containsReturn(Node* stmt);

// The error of a recursion too deep for the stack (or the runner's levels).
[[noreturn, gnu::noinline, gnu::cold]] void raiseCallsTooDeep();

}  // namespace ombrix
