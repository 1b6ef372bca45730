// The facts of the bounds prover: linear forms, per-subscript certificates
// (lower bound and exclusive upper forms of the index at every evaluation),
// loop caps, two-pointer loops and byte arrays, with the queries the back
// ends ask when they drop range checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/arrays/lin_form.hpp"
#include "runtime/value/rt_object.hpp"

namespace ombrix {

struct Node;
struct AnalysisResult;

struct VarBounds {
  bool hasLo = false;
  int64_t lo = 0;
  std::vector<LinForm> uppers;  // exclusive
  bool operator==(const VarBounds&) const = default;
};

struct IndexCert {
  bool nonNeg = false;
  bool hasLo = false;
  int64_t lo = 0;
  std::vector<LinForm> uppers;
};

struct TwoPtrLoop {
  std::string loVar;
  std::string hiVar;
};

// The arrays a loop may shrink or replace (delete, split, getline into an
// element, assignment of the name, a mutating built-in); `any` when it holds
// a call that may reach every array. One length check before a loop stands
// for its body only for arrays the loop does not resize.
struct LoopResizes {
  std::unordered_set<std::string> arrays;  // fnVarKey
  bool any = false;
};

struct BoundsFacts : RtObject {
  std::unordered_map<const Node*, IndexCert> certs;
  std::unordered_map<const Node*, LinForm> loopCap;
  std::unordered_map<const Node*, TwoPtrLoop> twoPtr;
  std::unordered_set<std::string> u8Arrays;  // fnVarKey of (function, array)
  // Every loop with a loopCap or twoPtr entry.
  std::unordered_map<const Node*, LoopResizes> loopResizes;

  BoundsFacts();
  // The certificate of a one-index element access, keyed by its nkIndex
  // node (not the index expression); the empty one when it has none.
  const IndexCert& certOf(const Node* element) const;
  // Whether the loop may change the length of the array (fnVarKey); true
  // for a loop that was not walked.
  bool loopMayResize(const Node* loop, const std::string& arrayKey) const;
};

// Same term keys and coefficients, and a.c <= b.c.
bool linFormBelow(const LinForm& a, const LinForm& b);
// Some upper bound lies at or below `form`.
bool certsCover(const std::vector<LinForm>& uppers, const LinForm& form);

// Whether the i-th parameter of a function definition receives a copy:
// neither its declared mode nor an intent in the body makes it inout or
// alias (or another by-reference mode).
bool paramByValue(const Node* fnDef, size_t i);

// while (lo < hi) whose call-free body raises lo by exactly 1 at exactly
// one place and lowers hi likewise, outside nested loops, and writes
// neither otherwise.
std::optional<TwoPtrLoop> twoPointerOf(const Node* cond, const Node* body);

}  // namespace ombrix
