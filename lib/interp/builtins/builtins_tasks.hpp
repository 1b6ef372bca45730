// The actor, future, channel and coprocess built-ins: send, recv and the rest
// of the task vocabulary, routed by handle kind (thread, inline, and the
// runtime's task routing for every other handle).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The family's operation for a name, or -1.
int32_t tasksBuiltinOp(std::string_view name);
// The routes of recv, send, CanRecv and CanSend, shared with `select`.
AwkValue taskRecvValue(const AwkValue& h);
void taskSendValue(const AwkValue& h, const AwkValue& v);
bool taskRecvReady(const AwkValue& h);
bool taskSendReady(const AwkValue& h);
void runTasksBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);

}  // namespace ombrix
