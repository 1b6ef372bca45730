// Increment and decrement of any assignable target.
#pragma once

#include "interp/exec/interp.hpp"

namespace ombrix {

struct StepResult {
  double oldVal;
  double newVal;
};

// valueUsed false: a statement's step, whose old value nobody reads.
void evalExprIncrDecr(Interp& in, Node* node, AwkValue& out, bool valueUsed = true);
StepResult addToTarget(Interp& in, Node* target, double step, bool wantOld);

}  // namespace ombrix
