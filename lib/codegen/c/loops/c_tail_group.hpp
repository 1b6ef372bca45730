// Functions that call each other in tail position (`return g(...)` in f,
// `return f(...)` in g): the interpreter runs such chains in constant
// stack, so compiled code puts each such group into one C function whose
// tail calls are jumps between its members' entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codegen/c/cemit_ctx.hpp"

namespace ombrix {

// The groups of two or more functions that reach each other through calls
// in tail position and that one C function can hold: all native (every
// parameter a plain C number, one result kind) or, outside default runs,
// all boxed (no array or reference parameters); one declared result, no
// capability scope, each tail call between members a plain call. Computed
// once per run.
const std::vector<TailGroup>& cgenTailGroups(CEmitCtx& ctx);
// The group holding fn, or null.
const TailGroup* cgenTailGroupOf(CEmitCtx& ctx, std::string_view fn);
// The position of fn among the group's members, or -1.
int tailGroupIndex(const std::vector<std::string>& members, std::string_view fn);

// The C names of a member's entry label and of its parameters' carriers
// in the group function.
std::string tailGroupLabel(int member);
std::string tailGroupParam(int member, size_t param);
// A boxed member's frame size, an enumeration constant of the group
// function.
std::string tailGroupSlots(int member);

}  // namespace ombrix
