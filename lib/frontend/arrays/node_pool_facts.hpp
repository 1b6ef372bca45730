// The node-pool analysis's shared vocabulary and its first stages: program
// facts, the builder test, family discovery, instance consistency and the
// writers of each family. The liveness pass and the verdict use them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/builtin_sigs.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix::nodepool {

// A VarRef is carried as its fnVarKey text throughout: every set and table
// test is then one hash lookup.
using Key = std::string;

std::string keyName(const Key& k);
std::string keyFn(const Key& k);
bool isParamName(const StrList& params, const std::string& name);
// (fn, name) for a parameter of fn, else the global (empty fn, name).
Key poolRef(const std::string& fn, const StrList& params, const std::string& name);
// The function, a NUL byte and the 0-based parameter position.
std::string paramKey(const std::string& fn, size_t index);
bool hasNamedArgs(const Node* call);
bool isUserCall(const Node* n);
bool isVarNamed(const Node* n, const std::string& name);
// The record's kind of a variable, without adding entries.
VarKind kindOf(const AnalysisResult& res, const Key& k);

bool nodepoolOff();
bool nodepoolDebugOn();
// "[nodepool] " and the message on standard error, under the debug switch.
void nodepoolDebug(const std::string& msg);

// The arguments of a built-in call that it may store into: targets of an
// assignable position, bare array names, and every variable or element
// passed to a built-in that has no signature row (nothing is known of it).
template <class F>
void forEachBuiltinStore(const Node* call, F&& f) {
  const BuiltinSig* sig = findBuiltinSig(call->callName());
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < args.size(); ++i) {
    const Node* a = args[i].get();
    if (!a) continue;
    if (!sig) {
      if (a->kind() == nkVar || a->kind() == nkIndex) f(a);
      continue;
    }
    if (i >= sig->argKinds.size()) continue;
    BuiltinArgKind k = sig->argKinds[i];
    if (k == akAssignable && (a->kind() == nkIndex || a->kind() == nkVar)) f(a);
    if (k != akAny && k != akAssignable && a->kind() == nkVar) f(a);
  }
}

struct PoolCallSite {
  std::string fnName;
  const StrList* params;  // the caller's parameters; empty outside functions
  Node* node;
};

struct AliasUnionFind {
  OrderedTable<Key> parent;
};

struct NodePoolFacts {
  OrderedTable<Node*> defs;
  std::vector<PoolCallSite> calls;
  std::unordered_map<Key, NameSet> writesArr;
  std::unordered_set<Key> elemDeleted;
  AliasUnionFind uf;
  // Globals that some function body may assign: a call of any function may
  // change them (not in the model this analysis started from; kept sound).
  std::unordered_set<std::string> globalsAssignedInFunctions;
  bool unmodelled = false;
};

const StrList& emptyParams();
const Node* defOf(const NodePoolFacts& facts, const std::string& name);

struct Family {
  std::string builder;
  std::vector<std::vector<Key>> posArrays;
  std::unordered_map<Key, int64_t> posOf;
  std::unordered_map<Key, Key> instOf;
};

struct Mutators {
  std::unordered_set<std::string> writers;
  std::unordered_set<std::string> deleters;
};

// True when the item holds a construct the analysis does not model.
bool hasUnmodelledConstruct(const Node* item);
// The facts of the whole program; stops early, with `unmodelled` set, at
// the first construct the analysis does not model.
NodePoolFacts gatherNodePoolFacts(Node* program, const AnalysisResult& analysis);
std::vector<Family> discoverFamilies(Node* program, NodePoolFacts& facts,
                                     const AnalysisResult& analysis);
// Fills instOf on success.
bool checkInstanceConsistency(Family& fam, const NodePoolFacts& facts);
Mutators familyWritersAndDeleters(const Family& fam, const NodePoolFacts& facts);

}  // namespace ombrix::nodepool
