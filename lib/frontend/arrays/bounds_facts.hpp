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

#include "runtime/value/rt_object.hpp"

namespace ombrix {

struct Node;
struct AnalysisResult;

// c + sum(coefficient * variable); variables keyed by fnVarKey; a
// coefficient is never 0.
struct LinForm {
  int64_t c = 0;
  std::unordered_map<std::string, int64_t> terms;
  bool operator==(const LinForm&) const = default;
};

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

struct BoundsFacts : RtObject {
  std::unordered_map<const Node*, IndexCert> certs;
  std::unordered_map<const Node*, LinForm> loopCap;
  std::unordered_map<const Node*, TwoPtrLoop> twoPtr;
  std::unordered_set<std::string> u8Arrays;  // fnVarKey of (function, array)

  BoundsFacts();
  // The certificate of a subscript; the empty one when it has none.
  const IndexCert& certOf(const Node* subscript) const;
};

// Same term keys and coefficients, and a.c <= b.c.
bool linFormBelow(const LinForm& a, const LinForm& b);
// Some upper bound lies at or below `form`.
bool certsCover(const std::vector<LinForm>& uppers, const LinForm& form);
// The form plus k; none when the constant overflows.
std::optional<LinForm> shiftLinForm(const LinForm& form, int64_t k);

// while (lo < hi) whose call-free body raises lo by exactly 1 at exactly
// one place and lowers hi likewise, outside nested loops, and writes
// neither otherwise.
std::optional<TwoPtrLoop> twoPointerOf(const Node* cond, const Node* body);

// Walks every rule and function and certifies what straight-line facts
// prove. withU8 asks for the byte arrays.
Ref<BoundsFacts> proveBounds(Node* program, const AnalysisResult& res, bool withU8);

}  // namespace ombrix
