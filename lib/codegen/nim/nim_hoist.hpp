// Function-body array hoists: which global number arrays a function body
// reaches element by element only, so that it takes each one's view of the
// dense part once at its top; and the array name queries the choice asks.
#pragma once

#include <set>
#include <string>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// Arrays read only through single subscripts, and arrays written through
// them (never in both sets).
struct BodyHoists {
  std::set<std::string> readArrays;
  std::set<std::string> writeArrays;
};

// Empty for a nil body and for one that calls a user function, reads with
// getline or hatches.
BodyHoists analyzeBodyHoists(const CodegenCtx& ctx, const Node* body);
bool isHoistCandidate(const CodegenCtx& ctx, const std::string& name, bool forWriting);
bool containsCallOrHatch(const Node* n);
// The name denotes an array where the current function sees it.
bool isArrayVarName(const CodegenCtx& ctx, const std::string& name);

// For the time one function body is lowered: the hoisted views declared
// (lines at level 1, read arrays then written ones, each in name order) and
// published in `numHoistView`; the table as it was again afterwards.
class NumHoistScope {
 public:
  NumHoistScope(CodegenCtx& ctx, const Node* body, Lines& out);
  ~NumHoistScope();
  NumHoistScope(const NumHoistScope&) = delete;
  NumHoistScope& operator=(const NumHoistScope&) = delete;

 private:
  CodegenCtx& ctx_;
  std::map<std::string, std::string> saved_;
};

}  // namespace ombrix
