// The `with arena` escape check: rejects programs in which a value owned by
// an arena block can outlive it, and records on each arena block the names it
// owns so that the back ends clear them at the block's exit.
#pragma once

#include <string_view>

namespace ombrix {

struct Node;
struct AnalysisResult;
struct TypeExpr;

// Appends "arena: " diagnostics to the result's errors and writes
// blkArenaOwned on every arena block. A nil program does nothing.
void checkArenaEscapes(Node* program, AnalysisResult& res);

// A synthesized loop or case temporary ("__ombrix_for_N", "__ombrix_case_N").
bool isTempName(std::string_view name);
// A collection type whose elements (a Dict's values) are numbers.
bool isNumericCollectionType(const TypeExpr* t);

}  // namespace ombrix
