// User-function calls: the routes of a call, parameter binding by mode into
// the per-depth pool rows, the body run and its result.
#pragma once

#include "interp/interp.hpp"

namespace ombrix {

void bindCallArgsInto(Interp& in, Node* call, Node* fn, int64_t row);
void bindArgInto(Interp& in, Node* fn, int64_t row, Node* arg, int64_t col);
void poolSetFloat(Interp& in, int64_t row, int64_t col, double x);
void traceFunctionEnter(Node* fn);
void traceFunctionExit(Node* fn);
// Runs a bound function body with the frame and turns its flow into the
// call's value. next, nextfile and exit leave as InterpSignal.
void runFunctionBody(Interp& in, Node* fn, const Frame& frame, AwkValue& out);

}  // namespace ombrix
