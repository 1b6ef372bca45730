// Running a constructed interpreter: BEGIN, the record loop with rule
// matching and ranges, END, stream shutdown and the exit status.
#pragma once

#include <string_view>

#include "interp/exec/interp.hpp"

namespace ombrix {

// Each returns ckNone, or the record status (ckNext, ckNextfile, ckExit)
// that ended it.
FlowKind runBeginRules(Interp& in);
FlowKind runEndRules(Interp& in);
FlowKind mainRecordLoop(Interp& in);
FlowKind runRulesForRecord(Interp& in);
// One rule action; break, continue and return escaping it raise ValueError.
FlowKind runAction(Interp& in, Node* action);
void shutdownStreams(Interp& in);
// The text and "\n" on standard error (fd 2) or standard output (fd 1).
void writeLineTo(int fd, std::string_view text);
bool hasMainRules(Node* program);

}  // namespace ombrix
