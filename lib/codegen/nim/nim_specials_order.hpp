// Variable reads that must be taken where they stand: Nim reads a plain
// variable only when the whole expression runs, after the statements a
// later operand's store puts before it, and C may read it after a later
// call (a value passes by address); the interpreter reads operands left to
// right.
#pragma once

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// Marks in ctx.readSnapshots every read of a variable that an operand
// evaluated after it in the same statement may store into: an assignment,
// a step, match, sub, gsub, getline, a field store, a call that may run
// user code. A named function's call stores the globals its body (or a
// function it calls) may store and the variables its reference parameters
// are lent; it changes no parameter of the caller.
void collectReadSnapshots(CodegenCtx& ctx, const Node* program);

// True when something in the operands may store into OFS: a print then
// takes each separator once the argument before it has run.
bool mayStoreIntoOFS(const NodeList& operands, size_t from);

// code, a read of a variable, taken into a let of its own where it stands
// when the read is marked; code itself otherwise.
std::string snapshotReadAt(CodegenCtx& ctx, const Node* read, const std::string& code);

}  // namespace ombrix
