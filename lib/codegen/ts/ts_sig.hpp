// Function keys and the signatures the pre-pass infers for user functions:
// parameter and result types from the argument types of every call, the
// functions' own uses of their parameters and their return statements.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/ts/ts_types.hpp"

namespace ombrix {

struct TsFnSig {
  std::vector<TsTy> paramTys;
  std::vector<std::string> paramTs;
  TsTy retTy = tyVal;
  std::string retTs;
  bool retVoid = false;
  // Positions of the inout parameters: the function also hands back their
  // final values.
  std::vector<size_t> inout;
};

// Source files per private name defined in two or more places.
using TsPrivSrcs = std::map<std::string, std::vector<std::string>>;
// The function's name, or for a private one defined in several files the
// name, 0x1F and the file: a call reaches the definition in its own file.
std::string fnKeyOf(const std::string& name, const std::string& srcFile,
                    const TsPrivSrcs& privSrcs);

// Types by name; argument types by callee key, a tab and the position.
using TsTyTable = std::map<std::string, TsTy>;

void inferLocals(TsEmitter& st, const Node* node, const Node* fnNode);
TsTyTable inferFnLocals(TsEmitter& st, const Node* fnNode, const Node* body);
TsTyTable inferArgTypes(TsEmitter& st, const Node* program);
TsFnSig buildFnSig(TsEmitter& st, const Node* fnNode, const TsTyTable& argTys);
void collectAnyUses(const Node* node, std::set<std::string>& names);
void collectAnyLocals(const TsEmitter& st, const Node* node, std::set<std::string>& names);
std::vector<const Node*> collectReturns(const Node* node);
// The three signature passes over every function: each pass takes the
// argument types the previous pass's signatures give.
void inferSignatures(TsEmitter& st);

}  // namespace ombrix
