// Read-only walks that decide whether code can become a unit and how the
// unit is called: the opcodes a chunk may hold, the slots it writes, the
// arrays a loop indexes, which loop of a nest gets the unit, the node the
// unit is built from and what it may be told of array sizes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"
#include "interp/vm/vm_chunk.hpp"

namespace ombrix {

struct Interp;

// With `in`, names the chunk holds as native integers are allowed when each
// is a global the inference made one (it follows AWK arithmetic, so the
// unit computes it in doubles, checked against ±2^53).
bool jitEligible(const VmChunk& chunk, bool allowFields, bool allowArrays, bool fnMode,
                 const Interp* in = nullptr);
bool jitInferredIntsOnly(const VmChunk& chunk, const Interp& in);
std::vector<bool> chunkWrittenMask(const VmChunk& chunk);
// Special variables live outside cells: a chunk naming one keeps to tier 1.
bool jitNamesSpecial(const std::vector<std::string>& names);
bool isSoleMainRule(const Node* program, const Node* action);

// The fields a record unit reads: constant field numbers above 0, each read
// only where the value is taken as a number, in order of first use; ok is
// false for any other field use, a store into a field, or no field at all.
struct FieldUse {
  std::vector<int64_t> nums;
  bool usesNF = false;
  bool ok = false;
};
FieldUse collectFieldUse(const Node* action);

struct LoopArrays {
  std::vector<std::string> names;
  bool ok = false;
};
LoopArrays collectLoopArrays(const Node* loop);
bool isSimpleSubscriptKind(const Node* n);
std::vector<const Node*> enclosingLoops(const Node* root, const Node* target);

std::optional<std::vector<std::string>> loopArrayJit(const VmChunk& chunk, const Node* loop,
                                                     bool inFunction, const Interp* in = nullptr);
bool loopJitCandidate(Interp& in, Node* loop, bool inFunction);
const Node* findJitNestRoot(Interp& in, const Node* program, Node* loop, bool inFunction);

struct IntLocalUse {
  std::vector<std::string> names;
  std::vector<bool> written;
};
IntLocalUse collectIntLocals(const Node* loop);
bool loopHasInnerLoop(const Node* loop);
NodeRef loopUnitNode(Node* loop);

struct PreallocPattern {
  std::string arr, bound, var;
  bool inclusive = false;
  bool initZero = false;
};
PreallocPattern detectPrealloc(const Node* loop, const std::vector<std::string>& arrNames,
                               const std::vector<std::string>& varNames);
bool writesArray(const Node* loop, const std::string& name);

}  // namespace ombrix
