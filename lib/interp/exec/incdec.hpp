// Increment and decrement of any assignable target.
#pragma once

#include "interp/exec/interp.hpp"

namespace ombrix {

struct StepResult {
  double oldVal;
  double newVal;
};

void evalExprIncrDecr(Interp& in, Node* node, AwkValue& out);
StepResult addToTarget(Interp& in, Node* target, double step);

}  // namespace ombrix
