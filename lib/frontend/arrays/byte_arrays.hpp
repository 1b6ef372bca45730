// Integer arrays whose every element write stores a value from 0 to 255, so
// that a back end may hold them one byte per element.
#pragma once

#include <string>
#include <unordered_set>

namespace ombrix {

struct Node;
struct AnalysisResult;

// An expression that always yields an integer from 0 to 255.
bool isByteValue(const Node* expr);
// fnVarKey of every integer array (rvInt64) written element-wise only with
// byte values.
std::unordered_set<std::string> collectByteArrays(const Node* program, const AnalysisResult& res);

}  // namespace ombrix
