// A Dict, List or Set parameter a call leaves out is unset, as an untyped
// one is: the first element store makes an array of its own (no element
// type), while a read as a value gives the unset value ("" and 0). A back
// end binds the parameter an empty Dict with no element type where the
// body uses it as a collection, and the unset value where it does not.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Whether parameter i of the function definition fn is declared a Dict, List
// or Set and taken by value (not bound to the caller's variable).
bool isByValueCollParam(const Node* fn, size_t i);

// Per parameter of fn, whether its body uses it as a collection: an element
// stored, read or tested, a loop over it, an element deleted, a split into
// it, or the name passed to a parameter used as an array.
std::vector<bool> paramsUsedAsCollections(const Node* fn, const AnalysisResult& an);

// The answer above for each function asked about, walked once.
class LeftOutColls {
 public:
  // Whether a call leaving out parameter i of fn binds it an empty Dict.
  bool bindsEmptyDict(const Node* fn, size_t i, const AnalysisResult& an);
  void clear() { uses_.clear(); }

 private:
  std::unordered_map<const Node*, std::vector<bool>> uses_;
};

}  // namespace ombrix
