// The coroutine yield analysis: which functions, lambdas and rule code may
// suspend a coop task, where, and (through frame_vars) which locals must live
// in a resumable frame. Also the process-wide stackless-lowering mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

enum StacklessMode : uint8_t { smAuto = 0, smForce = 1, smOff = 2 };

// Set by the command-line driver before any code is generated; read only
// afterwards.
extern StacklessMode stacklessMode;

// "smAuto", "smForce", "smOff"; "" for any other value.
std::string_view stacklessModeName(StacklessMode mode);

// The yield facts of a program node; never fails on a parsed tree and only
// reads it.
YieldInfo analyzeYields(const Node* program);

// The tree holds a select or a hatch with carrier "coop" anywhere.
bool usesCoop(const Node* node);

// "" when no unit that may yield calls an extern directly; otherwise the
// refusal reason naming those units in byte order.
std::string externYieldReason(const YieldInfo& info);

// The unit name of a function definition: its fnName at top level, its
// namespace path and name joined by "." inside a namespace ("m.g"), so that
// same-named functions of different namespaces stay apart.
std::string yieldUnitName(const Node* fnDef);
// The unit name a user call refers to: the callName of a plain call, the
// nsPath and nsFunc joined by "." for a namespaced one.
std::string callTargetName(const Node* call);

// ---- Working records of one run, shared with the frame split -----------

enum SiteKind : uint8_t { skDirect = 0, skCall = 1 };

struct YieldSite {
  const Node* node = nullptr;
  SiteKind kind = skDirect;
  std::vector<size_t> targets;  // unit numbers of the units it may call
};

struct YieldUnit {
  std::string name;
  const Node* fnDef = nullptr;  // nil for lambdas and "<main>"
  StrList params;
  const Node* body = nullptr;
  StrList exitLive;                                    // parameters passed inout or alias
  StrList locals;                                      // parameters, then let/local declarations
  std::unordered_map<std::string, size_t> localIndex;  // name -> place in locals
  std::vector<YieldSite> sites;
  std::unordered_map<const Node*, size_t> siteOf;  // first site of a node
  std::unordered_map<std::string, std::vector<size_t>> bindings;

  bool isLocal(const std::string& name) const { return localIndex.count(name) != 0; }
};

struct YieldCtx {
  std::vector<std::unique_ptr<YieldUnit>> units;  // registration order
  std::unordered_map<std::string, size_t> unitIndex;
  std::unordered_set<std::string> fnNames;
  std::unordered_map<const Node*, size_t> lambdaUnit;  // first registration wins
  std::vector<bool> mayYield;                          // by unit number
  NodeRef mainBlock;                                   // the block of "<main>"

  bool siteYields(const YieldSite& site) const;
};

// Pre-order over a unit's body: lambda nodes are visited but their bodies
// belong to their own units. Iterative.
void walkUnitBody(const Node* body, FunctionRef<void(const Node*)> visit);

}  // namespace ombrix
