// The scope and name checker: let renaming, function locals and statics,
// the walk that records every variable as a scalar or an array use, and the
// call checks that carry argument kinds between callers and callees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

// Builds `globals`, `functions` and the let and native-type tables of `out`
// from nothing; rewrites the program in place (lets renamed, locals turned
// into parameters, statics hoisted). Problems become diagnostics. A plain
// program (isPlainProgram) has no let, local or static to rewrite: `plain`
// skips that step.
void checkScopes(Node* program, Dialect dialect, AnalysisResult& out, bool plain = false);

// ---- Shared by the files of the checker ------------------------------------

// One bare-name argument of a user call whose kind waits for the callee.
struct PendingCall {
  ScopeCtx callerScope;
  std::string argName;
  std::string calleeName;
  int64_t paramIdx = 0;
  int64_t line = 0;
  int64_t col = 0;
  std::string file;  // of the call
};

// The context of one checkScopes call; only `res` leaves it.
struct ScopeChecker {
  AnalysisResult res;
  std::unordered_map<std::string, StrList> funcParams;  // externs: empty lists
  std::unordered_map<std::string, StrList> structDefs;
  std::unordered_map<std::string, std::string> declaredTypes;  // by fnVarKey
  // Names given a value by a plain assignment that may be a collection or
  // bytes (a variable, a call, an element): a subscript of one names the
  // declaration that lets it be read as such (by fnVarKey).
  std::unordered_set<std::string> heldValues;
  std::vector<PendingCall> pendingCalls;
  int64_t nextScopeId = 0;
  std::string file;  // of the item being walked, for its diagnostics
  bool hasLambda = false;
  Dialect dialect = dlCommon2024;
};

void checkNode(ScopeChecker& b, Node* node, const ScopeCtx& sc);
ScopeCtx funcScopeCtx(const ScopeChecker& b, std::string_view name);

// The call rules of the walk, and the fixpoint over the deferred arguments.
void checkCall(ScopeChecker& b, Node* call, const ScopeCtx& sc);
// A function's name where an array must stand (outside dorrik, where
// functions are values): reports it and returns true (nothing is recorded).
bool checkArrayName(ScopeChecker& b, const ScopeCtx& sc, const std::string& name, std::int64_t line,
                    std::int64_t col);
void resolvePendingCalls(ScopeChecker& b);
// The collection or bytes type a name was declared with, or that a
// collection literal gave it; empty for any other name.
std::string_view indexedValueTypeOf(const ScopeChecker& b, const VarRef& ref);

// ---- Let renaming -----------------------------------------------------------

// The state of one renaming run; hidden names are numbered afresh per run.
struct ScopePrep {
  NameSet usedNames;
  int64_t nextHidden = 0;
  int64_t nextScope = 0;
  std::vector<Diagnostic> errors;
  NameSet finalNames;
  // Functions and structs of the program: a call of such a name reaches
  // them first, so a let of that name does not take the call over.
  NameSet calleeNames;
};

// A function's statics: source name -> hidden global.
using StaticsMap = std::unordered_map<std::string, std::string>;

// A parameter named like a special variable (function f(NR)) is one the
// body cannot reach: every NR there is the special variable itself, read
// and written as the global. The parameter gets a hidden name, so that
// every later pass and back end binds the argument to nothing the body
// names.
void hideSpecialParams(Node* program);
void prepareScopes(Node* program, ScopeChecker& b);
void collectUsedNames(Node* node, ScopePrep& prep);
std::string freshHiddenName(ScopePrep& prep, std::string_view base);
NodeRef renameStmt(Node* node, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                   const StaticsMap& statics);
Node* renameBlock(Node* block, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                  const StaticsMap& statics);
void renameExpr(Node* node, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                const StaticsMap& statics);
std::string renameName(std::string_view name, const ScopeCtx& sc, const StaticsMap& statics);
void checkOutOfScope(std::string_view name, int64_t line, int64_t col, const ScopeCtx& sc,
                     ScopePrep& prep);
void renameInQuote(Node* node, const ScopeCtx& sc, bool inFunction, ScopePrep& prep,
                   const StaticsMap& statics);

// ---- Function locals and statics -------------------------------------------

struct StaticInfo {
  std::string sourceName;
  std::string hiddenName;
  std::string guardName;
  NodeRef init;
  int64_t line = 0;
  int64_t col = 0;
};

struct FuncGather {
  StrList params;
  NameSet localNames;
  std::vector<StaticInfo> statics;
  StaticsMap staticNames;
  ScopePrep* prep = nullptr;
};

// Before the body is renamed: appends the locals to fnParams and names the
// statics. After it: puts one initialising guard per static at the top.
FuncGather gatherFunctionDecls(Node* fn, ScopePrep& prep);
void collectStatics(Node* node, FuncGather& gather);
void hoistStatics(Node* fn, FuncGather& gather, ScopePrep& prep);
// The same for a lambda: its statics and locals are its own.
void hoistLambdaStatics(Node* lam, FuncGather& gather, ScopePrep& prep, const ScopeCtx& ctx);

// True when `name` is one of the context's parameters.
bool isParamOf(const ScopeCtx& sc, std::string_view name);

}  // namespace ombrix
