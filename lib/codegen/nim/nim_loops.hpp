// The fast forms of loops: while and for loops over integer arrays reached
// through base pointers taken before them (a proven capacity, or two
// pointers walking towards each other), counted loops over one integer
// array driven by a native index, and reductions of a packed number array.
// Each form falls back to the plain loop, when its pattern does not hold as
// the text is written and, behind a guard, when the run finds its premises
// false; either way the loop prints what the plain loop prints.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "codegen/nim/nim_ctx.hpp"
#include "codegen/nim/nim_lower.hpp"

namespace ombrix {

// The plain loops (nim_stmt): labelled blocks for break and continue. A for
// loop whose init has already run is written with runInit false.
void genWhilePlain(CodegenCtx& ctx, const Node* s, Lines& out, size_t level);
void genForPlain(CodegenCtx& ctx, const Node* s, Lines& out, size_t level, bool runInit = true);

// The entries of the statement writer for nkWhile and nkForC.
void genWhileStmt(CodegenCtx& ctx, const Node* s, Lines& out, size_t level);
void genFor(CodegenCtx& ctx, const Node* s, Lines& out, size_t level);
// The range-hoisted form of a while or for loop (cond and body are the
// loop's), or false with nothing written.
bool tryRangeHoistLoop(CodegenCtx& ctx, const Node* loop, const Node* cond, const Node* body,
                       bool isWhile, Lines& out, size_t level);

// An element of an array that the loop being written reaches through its
// base pointer: the read (a float64), or the store (with the value the
// store gives). False for any other element.
bool hoistedElemRead(CodegenCtx& ctx, const Node* index, GenResult& out);
bool hoistedElemStore(CodegenCtx& ctx, const Node* assign, GenResult& out);

// An element of a number array the loop being written reaches through its
// view: the view's name, and the subscript as an int (a whole number inside
// the proven range). False for any other element.
bool hoistedNumElem(CodegenCtx& ctx, const Node* index, std::string& view, std::string& sub);

// The scans the forms share.
bool isSimpleArith(const Node* n);
bool hasOpaqueCall(const CodegenCtx& ctx, const Node* n);
bool isIntHoistArray(const CodegenCtx& ctx, const std::string& arr);
// The array is reached through something else where the text is written:
// an enclosing loop's hoisted base or dense part, or a JIT slot.
bool arrayHeldAside(const CodegenCtx& ctx, const std::string& arr);
std::vector<std::string> collectIndexedArrays(const Node* n);
// The arrays the subtree writes: element stores and steps, and deletes.
std::vector<std::string> collectWrittenArrays(const Node* n);
// The key the array facts hold for the name where the text is being
// written: the current function's for a local, the global's otherwise.
std::string arrayPerfKey(const CodegenCtx& ctx, const std::string& arr);
// Fills arrayPerf.argAliasedArrays.
void collectArgAliasedArrays(CodegenCtx& ctx, const Node* program);
// Drops the chosen arrays another name may reach behind the hoist's back
// (with their shifts, when given).
void filterAliased(const CodegenCtx& ctx, const Node* body, std::vector<std::string>& names,
                   std::vector<int64_t>* shifts);
void collectAssignedVars(const Node* n, std::set<std::string>& out);
bool isLineFreeLoop(const CodegenCtx& ctx, const Node* n);

struct SimdReductionPlan {
  bool ok = false;
  std::string loopVar, accVar, arrName;
  const Node* bound = nullptr;
  AssignOp op = aoAdd;
};
SimdReductionPlan planSimdReduction(const CodegenCtx& ctx, const Node* s);

struct IntArrayLoopPlan {
  bool ok = false;
  std::string loopVar, arrName;
  const Node* lo = nullptr;
  const Node* hi = nullptr;
  const Node* step = nullptr;
  bool loopVarUsed = false;
  // No break, next, exit or return in the body: the loop runs to its bound.
  bool runsToBound = false;
};
IntArrayLoopPlan planIntArrayLoop(const CodegenCtx& ctx, const Node* s);

}  // namespace ombrix
