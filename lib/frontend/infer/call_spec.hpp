// Call specialisation: typed copies ("clones") of small user functions, one
// per frequent scalar argument signature, with the matching call sites
// pointed at them, so that later analyses can hold a clone's parameters
// natively. A clone is the same function under another name: it never
// changes what a program prints.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

using SpecNames = std::unordered_set<std::string>;

// ---- Eligibility and function facts ----------------------------------------

// AWK special variables that may not name a parameter of an eligible function.
inline constexpr std::string_view kSpecReservedParams[] = {
    "ARGC", "CONVFMT", "FILENAME", "FNR",     "FS", "NF",     "NR",
    "OFMT", "OFS",     "ORS",      "RLENGTH", "RS", "RSTART", "SUBSEP",
};
static_assert(std::size(kSpecReservedParams) == 14, "14 reserved parameter names");

// Node kinds that bar specialisation anywhere in a body.
inline constexpr NodeKind kSpecBlockerKinds[] = {
    nkStatic,      nkFreeze,  nkRegisterPatterns, nkSelect, nkComptime, nkQuote,
    nkMacroInvoke, nkUnquote, nkLambda,           nkInvoke, nkHatch,    nkTry,
};
static_assert(std::size(kSpecBlockerKinds) == 12, "12 blocker kinds");

// The body of an eligible function has at most this many nodes.
inline constexpr int64_t kSpecMaxBodyNodes = 300;

// A function definition that may be cloned.
bool isSpecEligible(const Node* n);
// The name has the form of a clone name: after its last "__" (not at the
// start) only "i64", "f64" and "str" pieces joined by "_".
bool isSpecialisedName(std::string_view name);
// The node or a descendant has one of the blocker kinds; false for nil.
bool containsSpecBlocker(const Node* n);
// Nodes in the tree under n; 0 for nil.
int64_t countNodes(const Node* n);
// Those of `params` that the body uses as arrays (subscripted, iterated,
// deleted from, tested with `in`, the target of split).
SpecNames arrayParams(const Node* body, const SpecNames& params);
// The names that let, local and static declarations under n declare.
SpecNames declaredNames(const Node* n);

// ---- Signature classes and instance analysis --------------------------------

enum SigClass : uint8_t { scUnk = 0, scI64 = 1, scF64 = 2, scStr = 3, scBox = 4 };
using Signature = std::vector<SigClass>;

inline bool isConcrete(SigClass c) { return c == scI64 || c == scF64 || c == scStr; }
SigClass joinClass(SigClass a, SigClass b);
// The class of +, -, * and %.
SigClass arithClass(SigClass a, SigClass b);
std::string_view classSuffix(SigClass c);
std::string sigKey(const Signature& sig);
std::string instKey(std::string_view fn, const Signature& sig);
// Every scI64 becomes scF64 when the signature holds a scF64.
Signature widenSig(Signature sig);

struct EligEntry {
  Node* def = nullptr;
  SpecNames arrParams;
};

// One analysed function and signature (or top-level code: empty fn).
struct SpecInst {
  std::string fn;
  Node* body = nullptr;
  Signature sig;
  std::unordered_map<std::string, SigClass> vars;
  SpecNames declared;
  SigClass ret = scUnk;
};

struct CallSig {
  bool ok = false;
  Signature sig;
};

// The working record of one specialisation run. Instances live in `store`
// (stable addresses); `insts` keeps them in creation order under their keys.
struct SpecCtx {
  std::vector<std::string> eligOrder;  // source order of the eligible functions
  std::unordered_map<std::string, EligEntry> elig;
  std::deque<SpecInst> store;
  std::vector<SpecInst*> insts;
  std::unordered_map<std::string, SpecInst*> instByKey;
  std::unordered_map<std::string, SigClass> glob;
  bool changed = false;
};

SigClass varClass(const SpecCtx& ctx, const SpecInst& inst, const std::string& name);
void setVarClass(SpecCtx& ctx, SpecInst& inst, const std::string& name, SigClass c);
void setVarClassOf(SpecCtx& ctx, SpecInst& inst, const Node* n, SigClass c);
SigClass exprClass(const SpecCtx& ctx, const SpecInst& inst, const Node* e);
SigClass userCallClass(const SpecCtx& ctx, const SpecInst& inst, const Node* call);
CallSig callSignature(const SpecCtx& ctx, const SpecInst& inst, const Node* call,
                      const EligEntry& entry);
// Makes the instance of fn (an eligible function) for sig when missing.
void ensureInst(SpecCtx& ctx, const std::string& fn, const Signature& sig);
// One analysis step on n and everything under it, in pre-order.
void analyseNode(SpecCtx& ctx, SpecInst& inst, Node* n);
// One pass over top-level code, the ineligible functions and every instance.
void analysePass(Node* program, SpecCtx& ctx, SpecInst& main, std::deque<SpecInst>& otherInsts);

// ---- Specialisation by scalar signature --------------------------------------

inline constexpr int kSpecMaxSigsPerFunction = 4;
inline constexpr int kSpecMaxSigsPerProgram = 64;
inline constexpr int kSpecMaxPasses = 8;

// (clone name, base name), one per clone made, in the order made.
using ClonePairs = std::vector<std::pair<std::string, std::string>>;

// Clones the eligible functions of program (not those in `excluded`) for
// their frequent concrete signatures, appends the clones to its items and
// redirects the matching calls. Empty, and the program untouched, when
// OMBRIX_CALLSPEC_OFF is set non-empty or nothing is worth cloning.
ClonePairs specialiseCalls(Node* program, const SpecNames& excluded);

// Some top-level function of program is eligible: when none is,
// specialiseCalls surely makes nothing (a quick test before copying).
bool hasSpecEligibleFunction(const Node* program);

}  // namespace ombrix
