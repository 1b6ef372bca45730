// User-function calls: the routes of a call, parameter binding by mode into
// the per-depth pool rows, the body run and its result.
#pragma once

#include <vector>

#include "interp/interp.hpp"

namespace ombrix {

void bindCallArgsInto(Interp& in, Node* call, Node* fn, int64_t row);
void bindArgInto(Interp& in, Node* fn, int64_t row, Node* arg, int64_t col);
void poolSetFloat(Interp& in, int64_t row, int64_t col, double x);
void traceFunctionEnter(Node* fn);
void traceFunctionExit(Node* fn);
// The arguments of a tail call to fn, evaluated and staged in the caller's
// frame before anything is rebound.
std::vector<StagedArg> stageTailArgs(Interp& in, Node* call, Node* fn);
// Stages e as the pending tail call when it is a call of a user function
// (through one coercion); false, evaluating nothing, otherwise.
bool stageTailCall(Interp& in, Node* e, bool discardsValue);

}  // namespace ombrix
