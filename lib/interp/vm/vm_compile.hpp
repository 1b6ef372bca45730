// The lazy compilers from syntax tree to chunks: expressions, statements,
// loops and rule actions. They never raise: what they cannot lower either
// goes into the chunk whole, for the runner to hand to the tree walker, or
// clears the context's ok flag, and the construct stays on the tree walker.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "interp/vm/vm_chunk.hpp"

namespace ombrix {

struct Interp;

// The jumps of one loop being compiled whose destinations are still open.
struct LoopPatches {
  std::vector<int64_t> breaks;
  std::vector<int64_t> continues;
};

struct ChunkCompiler {
  Interp* in = nullptr;
  VmChunkRef chunk;
  bool ok = true;
  // A loop chunk: return statements leave through the loop-return flow.
  bool loopChunk = false;
  // A function chunk: return statements compile to opReturn.
  bool fnChunk = false;
  // A function chunk whose parameters all bind by value: self calls may
  // evaluate their arguments in the chunk.
  bool plainParams = false;
  // Compiled inside a function with integer parameters: expressions over
  // them go to the tree walker whole, except plain reads and comparisons.
  bool intParams = false;
  // The function whose integer parameters the chunk reads (its parameter
  // types decide which are plain int64), or nil.
  Node* intFn = nullptr;
  // The expression being compiled is read as a number (an arithmetic
  // operand, a compound assignment's right side): the tree walker computes
  // integer-typed arithmetic there in floating point.
  bool numCtx = false;
  int64_t depth = 0;
  int64_t numDepth = 0;
  std::vector<LoopPatches> loops;
  std::unordered_map<std::string, int64_t> varIndex;
  // The names some instruction reads or stores through a variable slot.
  std::unordered_set<std::string> scalarNames;
  std::unordered_map<std::string, int64_t> arrIndex;
  int64_t forInDepth = 0;
};

// A loop node (while, do-while, C-style for) compiled to resume at the start
// of an iteration: the condition test, or the body of a do-while.
VmChunkRef compileLoopChunk(Interp& in, Node* loop);
// A user function's body; its parameters hold variable slots 0 to n-1.
VmChunkRef compileFunctionChunk(Interp& in, Node* fn);
// A rule action (a block) compiled whole.
VmChunkRef compileActionChunk(Interp& in, Node* action);

}  // namespace ombrix
