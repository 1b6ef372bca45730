// Element stores through the pointer and length locals that a body hoists
// for the (integer) arrays it writes raw, and the reloads of those locals.
#pragma once

#include <string>
#include <string_view>

#include "codegen/c/lower_ctx.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// The statements loading an array's hoisted pointer and length afresh.
std::string hoistedPointerReload(std::string_view arr, LowerCtx& cx);
// One line of statements reloading the array's hoisted locals (and those of
// the body's other raw arrays when an array parameter may alias them).
std::string reloadHoistedPointers(std::string_view arr, LowerCtx& cx);
// The store goes through the hoisted locals: one subscript, the array in
// the body's raw write set, a native-number, pure-arithmetic subscript.
bool takesHoistedStore(const Node* target, LowerCtx& cx);
// The C block of `target op= value`; valueText is the value's double text,
// value its node (nil for ++ and --).
std::string stmtHoistedElemAssign(const Node* target, AssignOp op, const std::string& valueText,
                                  const Node* value, LowerCtx& cx);

}  // namespace ombrix
