// Function bodies on the tree walker: frames and capability scopes around a
// body, tail calls as a loop in one pool row, operator implementations by
// name, and the output sink. (Blocks run through execBlock, interp.hpp.)
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/interp.hpp"

namespace ombrix {

void execFunctionBody(Interp& in, Node* fn, Frame& frame, ExecFlow& flow);
// The call's value, following staged tail calls in the same pool row.
void runFunctionBodyTreeWalk(Interp& in, Node* fn, Frame& frame, AwkValue& out);
void rebindStagedArgsInto(Interp& in, Node* call, Node* fn, int64_t row, int64_t count,
                          std::vector<StagedArg>& staged);
// False (and out left empty) when no function of that name exists.
bool callOperatorImpl(Interp& in, std::string_view name, const AwkValue* args, int64_t count,
                      AwkValue& out);
void setOutputSink(Interp& in, const OutputSinkHook& sink);

}  // namespace ombrix
