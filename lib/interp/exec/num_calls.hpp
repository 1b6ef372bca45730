// Numeric functions: a function whose body only computes numbers from its
// parameters and locals (arithmetic, comparisons, conditions, assignments,
// `if`, loops and `return`, calls of such functions) runs over native
// doubles, with no pool row, cell, frame or boxed value per call, and its
// calls in tail position loop.
#pragma once

namespace ombrix {

struct Interp;
struct Node;

// Runs the user call `call` as a numeric function when its target is one,
// every argument is a number and nothing in the interpreter (tracing, a
// function hook, signal rules, operator implementations, declared native
// integers) could tell the difference from the body route; the result in
// `out`. False, with nothing evaluated, otherwise.
bool tryNumCall(Interp& in, Node* call, double& out);

}  // namespace ombrix
