// The reason walker of the array value analysis and the working record of
// one run: the walk over function bodies and rule actions that withdraws
// eligibility and records value flow, and the record helpers it shares with
// the driver (value_eligibility).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix::valueflow {

// Variables are keyed by fnVarKey throughout; "$return" keys name results.
using Key = std::string;
using KeySet = std::unordered_set<std::string>;
using NodeSet = std::unordered_set<const Node*>;
using KeyPairs = std::vector<std::pair<Key, Key>>;

// The working record of one run. The path facts (`safe`, `dualFree`) are
// emptied for every function and rule and saved around branches and loops;
// the rest accumulate over the whole program.
struct ArrayValueCtx {
  AnalysisResult res;                                // the run's copy; every verdict lands here
  KeyPairs deps;                                     // (a, b): a's eligibility depends on b's
  KeySet safe;                                       // known initialised on the current path
  KeySet assigned;                                   // assigned somewhere (parameters: passed)
  KeySet poolProven;                                 // parameters never given an absent key
  NodeSet poolProvenReads;                           // subscripts proven to hold a live key
  NodeSet cleanReads;                                // element reads of a present, numeric slot
  KeySet dualFree;                                   // hold a pure number on the current path
  KeySet taintOrigin;                                // may receive an absent or uninitialised value
  KeyPairs taintCopy;                                // (dest, source) copies of a value
  KeySet stringObs;                                  // whose string form is observed
  KeySet uninitStringRead;                           // observed as strings while maybe unset
  KeySet uninitCopySource;                           // globals copied while maybe unset
  KeySet bareArgSafeIn;                              // paramKeys: bare arguments were always safe
  KeySet bareArgSeen;                                // paramKeys given a safe bare variable
  KeySet bareArgUnsafe;                              // paramKeys given an unsafe one (or named)
  std::unordered_map<std::string, int64_t> minArgs;  // fewest arguments per callee
  // Parameters some call leaves without an argument: they may start
  // uninitialised, and a copy made while they may still be is an
  // uninitialised source for its destination.
  KeySet missingParams;
  bool poolArrOn = true;     // OMBRIX_POOLARR_OFF unset, read once per run
  bool mainGetline = false;  // some getline may read the main input, past an operand
};

bool isNumericBuiltin(std::string_view name);
// The numeric built-ins and those returning a count or position.
bool isCountBuiltin(std::string_view name);
// NF, NR, FNR, RSTART, RLENGTH, ARGC: numbers wherever they are read.
bool isNumericSpecial(std::string_view name);

// The call-fact key of parameter `j` of `fn`: the name, NUL, the position.
std::string paramKey(std::string_view fn, size_t j);
VarRef refOf(const Key& k);
inline bool isGlobalKey(const Key& k) { return !k.empty() && k[0] == kVarKeySep; }
inline Key returnKey(std::string_view fn) { return fnVarKey("$return", fn); }
inline bool isReturnKey(const Key& k) { return k.compare(0, 8, "$return\x1F") == 0; }
inline const Node* nthOrNull(const NodeList& l, size_t i) {
  return i < l.size() ? l[i].get() : nullptr;
}

// A plain variable argument: no function reference, built-in scalar or
// special array.
bool isBareVarArg(const Node* a);
// Per parameter of the callee, the index of the argument it receives (-1:
// none), named arguments bound by name.
std::vector<int64_t> argsOfParams(const Node* call, const StrList& params);

// Visits function bodies and rule patterns and actions, in item order.
template <class Visit>
void walkItems(const Node* program, Visit&& visit) {
  for (const NodeRef& item : program->items()) {
    if (!item) continue;
    if (item->kind() == nkFunctionDef) {
      walkPreOrder(item->fnBody().get(), visit);
    } else if (item->kind() == nkRule) {
      walkPreOrder(item->rulePattern().get(), visit);
      walkPreOrder(item->ruleAction().get(), visit);
    }
  }
}

// Record access; entries a run makes start eligible, and a reference into an
// unregistered function (which the walk never builds) is ignored.
void dqNumeric(ArrayValueCtx& c, const Key& k, std::string_view why);
void dqValue(ArrayValueCtx& c, const Key& k, std::string_view why);
void dqRef(ArrayValueCtx& c, const Key& k, std::string_view why);
bool eligibleRef(ArrayValueCtx& c, const Key& k);
VarKind kindOf(ArrayValueCtx& c, const Key& k);

// Walks every function body (then checks its return purity) and every rule,
// parameters in `numericParams` starting out known to hold numbers.
void runReasonWalks(const Node* program, ArrayValueCtx& c, const KeySet& numericParams);

}  // namespace ombrix::valueflow
