// The stackless coroutine back end: a program of coop coroutines as one C
// unit with its own runtime. A compiler of its own: it reads the tree and the
// yield facts, and shares only the literal spelling with the C emitter.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/c/loops/c_loops.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// ---- shared walks and failures (sl_walk.cpp) ----------------------------

// Raises StacklessError "stackless emit-C: " + text, with " (line N)" when
// the node has a line.
[[noreturn]] void slFail(const Node* node, const std::string& text);
// The error without a line, whatever the node.
[[noreturn]] void slFailNoLine(const std::string& text);

// A builtin call of that name outside any namespace path.
bool isBuiltinCall(const Node* n, std::string_view name);
// A builtin call of that name, whatever its namespace path.
bool isAnyBuiltinCall(const Node* n, std::string_view name);
// The children every walk of the back end visits, nil ones included.
void slChildren(const Node* n, std::vector<const Node*>& out);
// Pre-order over the tree (the node, then its children in order); nil
// nodes are skipped. Iterative.
template <class F>
void slPreorder(const Node* root, F&& visit) {
  std::vector<const Node*> stack{root}, kids;
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    visit(n);
    kids.clear();
    slChildren(n, kids);
    for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]);
  }
}

// ---- analysis (sl_analysis.cpp) ------------------------------------------

using SlSlot = std::pair<std::string, std::string>;  // name, C type

NameSet collectVarNames(const Node* tree);
NameSet collectDeclNames(const Node* tree);
StrList collectCoopHatches(const Node* tree);
std::vector<std::pair<std::string, size_t>> collectCoopHatchSites(const Node* tree);
OrderedTable<size_t> minHatchArity(const std::vector<const Node*>& coroutines);

std::vector<const Node*> collectSuspensionPoints(const Node* body);
// 1 + the node's place among the points; fails for a node not among them.
int suspensionIndex(const std::vector<const Node*>& points, const Node* node);

size_t countRecvs(const Node* tree);
size_t maxRecvsPerStatement(const Node* node);
std::vector<SlSlot> stacklessRuntimeSlots(const Node* fn);
StrList frameVarNames(const Node* fn);
std::vector<SlSlot> frameVarsWithTypes(const Node* fn, const std::string& defaultType,
                                       const OrderedTable<std::string>& types);

void checkLayerA(const std::string& display, const Node* fn, const StrList& frameVars,
                 const YieldInfo& yi);
// Fails for a hatch the lowering cannot turn into a coroutine: an actor, or
// any carrier but coop.
void checkHatchLowerable(const Node* h);
// checkHatchLowerable on every hatch of the body, in tree order.
void checkHatchesLowerable(const Node* body);
bool isReceivedExpr(const Node* e, const NameSet& received);
// The received set grown from SEED: what plain assignments copy from a
// received value or from a seed variable.
NameSet receivedVarsOf(const Node* body, NameSet seed = {});
void checkReceivedUses(const Node* tree, const NameSet& received);
void checkUninitReads(const Node* fn, size_t n);
void flattenConcat(const Node* e, std::vector<const Node*>& out);

void checkBuiltinArity(const Node* call, size_t low, size_t high);
bool isSideEffectFree(const Node* e);
void collectHoistedRecvs(const Node* e, std::vector<const Node*>& out);
void collectAssignments(const Node* e, std::vector<const Node*>& out);
NameSet collectAllVarNames(const Node* tree);
bool containsNode(const Node* tree, const Node* node);
void checkRecvCall(const Node* call, const std::vector<const Node*>& assignments);

// ---- frames (sl_frame.cpp) -----------------------------------------------

std::string cSafeName(std::string_view name);
std::string frameMemberName(std::string_view name);
bool isCTypeSpelling(std::string_view type);
int cTypeSize(std::string_view type);
std::string emitFrameTypedef(const std::string& fnName, const std::vector<SlSlot>& vars);

// ---- the step-function context (sl_ctx.cpp) ------------------------------

struct SlLoop {
  std::string contText;
  std::string label;
  bool used = false;
};

struct SlStepCtx {
  std::string name;
  NameSet frameVars;
  NameSet receivedVars;
  // receivedVars plus the parameters of a hatched coroutine and their
  // copies: values that crossed as text, read through ombrix_sl_n.
  NameSet textVars;
  std::vector<const Node*> points;
  std::vector<std::pair<const Node*, std::string>> recvHoists;
  std::vector<SlLoop> loops;
  int contCounter = 0;
  int indent = 0;
  std::string out;
};

void slLine(SlStepCtx& cx, std::string_view text);
void slResumeLabel(SlStepCtx& cx, int n);
std::string frameVarRef(const SlStepCtx& cx, const Node* v);

// ---- lowering (sl_expr.cpp, sl_stmt.cpp, sl_step.cpp) ----------------------

std::string slExpr(SlStepCtx& cx, const Node* e);
std::string slNum(SlStepCtx& cx, const Node* e);
std::string slTruth(const std::string& text);
std::string slCall(SlStepCtx& cx, const Node* call);

void slStmt(SlStepCtx& cx, const Node* stmt);

// HATCHED: the coroutine's parameters came through a hatch (every
// coroutine but BEGIN's).
std::string emitStacklessStepFn(const Node* fn, const StrList& frameFieldNames,
                                bool hatched = false);
std::string emitStacklessSpawnFn(const Node* fn);

// ---- the unit (sl_unit.cpp) ------------------------------------------------

// The runtime text every unit starts with (built from stackless_rt.c.in).
std::string_view stacklessRuntimeText();
std::pair<std::string, std::string> emitStacklessFunction(const Node* fn,
                                                          const OrderedTable<std::string>& types,
                                                          bool hatched = false);
std::string emitStacklessUnit(const std::vector<const Node*>& coroutines,
                              const OrderedTable<std::string>& types);

}  // namespace ombrix
