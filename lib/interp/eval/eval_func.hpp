// Function bodies on the tree walker: frames and capability scopes around a
// body, tail calls as a loop in one pool row, operator implementations by
// name, and the output sink. (Blocks run through execBlock, interp.hpp.)
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/exec/interp.hpp"

namespace ombrix {

// Puts a Frame on top for a scope and pops it on every exit.
struct FramePush {
  Interp& in;
  FramePush(Interp& in, const Frame& frame) : in(in) { in.frames.push_back(frame); }
  ~FramePush() { in.frames.pop_back(); }
  FramePush(const FramePush&) = delete;
  FramePush& operator=(const FramePush&) = delete;
};

// A capability-scoped body: the scope is pushed and popped around it too.
void execScopedFunctionBody(Interp& in, Node* fn, Frame& frame, ExecFlow& flow);

// Runs fn's body with its Frame on top, popped on every exit. Inline: it
// sits between every call and its body.
inline void execFunctionBody(Interp& in, Node* fn, Frame& frame, ExecFlow& flow) {
  if (fn->fnCapabilityScoped()) {
    execScopedFunctionBody(in, fn, frame, flow);
    return;
  }
  FramePush top(in, frame);
  execBlock(in, fn->fnBody().get(), flow);
}
// The call's value, following staged tail calls in the same pool row.
void runFunctionBodyTreeWalk(Interp& in, Node* fn, Frame& frame, AwkValue& out);
void rebindStagedArgsInto(Interp& in, Node* call, Node* fn, int64_t row, int64_t count,
                          std::vector<StagedArg>& staged);
// Takes the staged tail call out of the interpreter and binds its
// arguments into `row`; returns its target. `discards` is set when the call
// was a statement, whose value is dropped.
Node* rebindPendingTailCall(Interp& in, int64_t row, bool& discards);
// False (and out left empty) when no function of that name exists.
bool callOperatorImpl(Interp& in, std::string_view name, const AwkValue* args, int64_t count,
                      AwkValue& out);
void setOutputSink(Interp& in, const OutputSinkHook& sink);

}  // namespace ombrix
