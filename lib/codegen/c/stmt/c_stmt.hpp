// Statement lowering of the C emitter: assignments, increments, delete,
// for-in, if, the control statements, return and calls used as statements,
// and the known-constant facts kept while a statement list is emitted. Each
// routine appends whole lines at the context's indent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// One assignment statement. Raises "nil assignment target" or
// "unsupported assignment target: " + kind.
void stmtAssign(const Node* assign, LowerCtx& cx);
// Both statements as one combined element store when they qualify (two plain
// assignments to the same element, no signal rules, paired stores not
// switched off); false, with nothing appended, otherwise.
bool tryEmitPairStore(const Node* assign, const Node* next, LowerCtx& cx);
// ++ / -- used as a statement; incr is true for nkPreIncr and nkPostIncr.
void stmtIncDec(const Node* node, LowerCtx& cx, bool incr);
// delete of an element or a whole array (ENVIRON and ARGV included).
void stmtDelete(const Node* node, LowerCtx& cx);
// freeze: the value made immutable, or the slot of a scalar frozen.
void stmtFreeze(const Node* node, LowerCtx& cx);
// True when a let of `name` keeps a frozen flag (a freeze names it or it is
// declared frozen); declareLetFrozenFlag writes the flag after the let.
bool letTakesFrozenFlag(const std::string& name);
void declareLetFrozenFlag(const Node* let, LowerCtx& cx);
// The frozen flags of the parameters a freeze names, at the top of the body.
void declareParamFrozenFlags(const Node* fn, LowerCtx& cx);
// The frozen flags of a lifted lambda's parameters and captured copies that
// a freeze names, as lines of its prologue; marks them declared, so the
// caller scopes frozenLetFlags to the lambda's body.
std::string lambdaFrozenFlags(const std::vector<std::string>& frameNames, const SlotMap& slots);
// The whole for-in loop; numbers its temporaries with cx.tempCounter.
void stmtForIn(const Node* node, LowerCtx& cx);
// if / else; ternary is true for a ternary used as a statement.
void stmtIf(const Node* cond, const Node* thenNode, const Node* elseNode, bool ternary,
            LowerCtx& cx);
// next, nextfile, exit or assert; next and nextfile only where cx.bodyCtx is
// bcRecord. The last line written for exit is the jump that leaves the body.
void stmtControl(const Node* node, LowerCtx& cx);
// return: the line that leaves the function ends with " goto _awk_epi;"; a
// lifted self call may end with "continue;" instead.
void stmtReturn(const Node* node, LowerCtx& cx);
// A self call as the last statement of a function that loops on its self
// tail calls: the parameters are bound again and the body starts over,
// and the function's result becomes the one of falling off its end. False
// when the statement is no such call (it is then lowered as a call).
bool stmtSelfTailCall(const Node* stmt, LowerCtx& cx);
// The flag of a function with such calls, set once one has run.
inline constexpr const char* kTailDropsResult = "__awk_tail_dropped";
// A call whose value is discarded.
void stmtCall(const Node* call, LowerCtx& cx);
// An expression evaluated for its effects; raises
// "unsupported statement: bare array name '" + name + "'" for an array.
void stmtDiscardExpr(const Node* expr, LowerCtx& cx);

// After a statement that stores into a reference parameter of the current
// function: the fit of the stored value to the width of a declared integer
// the parameter may be bound to.
void fitRefParamStores(const Node* stmt, LowerCtx& cx);
// Whether every store into parameter `name` of fn, and of the functions fn
// passes it to by reference, is fitted at once by the above.
bool refParamStoresFitted(const Node* fn, const std::string& name, const FuncDefMap& funcs,
                          NameSet& seen);

// One entry of the undo log of knownConsts.
struct ConstFactUndo {
  std::string name;
  bool hadEntry = false;
  int64_t previous = 0;
};
using ConstFactLog = std::vector<ConstFactUndo>;

// Records stmt (a plain = of a non-negative integral number to a variable no
// later statement of the list writes) in nonNegVars, with an undo entry.
void recordNonNegFact(const Node* stmt, const NodeList& list, size_t index, ConstFactLog& undo,
                      const AnalysisResult& analysis);
// Puts nonNegVars back, last entry first.
void restoreNonNegFacts(ConstFactLog& undo);

}  // namespace ombrix
