// Node pools: families of parallel arrays that one builder function fills at
// a fresh key, and the scalar parameters and subscripts proven to carry a key
// present in every array of their family, so no read of them meets an
// absent element.
#pragma once

#include <string>
#include <unordered_set>

#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

struct Node;

struct NodePoolResult {
  // fnVarKey of each (function, scalar parameter) proven never absent.
  NameSet proven;
  // Subscript expressions whose value is a live key where they are read;
  // identities of nodes of the analysed tree.
  std::unordered_set<const Node*> provenReads;

  bool isProven(const VarRef& r) const { return proven.contains(fnVarKey(r)); }
};

// Fills `result` afresh. Reads the record without adding entries to it.
// OMBRIX_NODEPOOL_OFF leaves the result empty; OMBRIX_NODEPOOL_DEBUG
// explains every verdict in "[nodepool] " lines on standard error.
void analyzeNodePools(Node* program, AnalysisResult& analysis, NodePoolResult& result);

// Reads the two switches; done once on first use, and again only when
// called (tests change the environment between runs).
void nodepoolInit();

// The number of nodes of the tree that assign the plain variable `name`:
// assignments, ++/--, for-in loop variables, getline and getval targets and
// built-in arguments that the built-in may store into.
int64_t countAssignments(const Node* tree, const std::string& name);

}  // namespace ombrix
