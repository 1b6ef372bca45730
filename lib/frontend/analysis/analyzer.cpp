// The analysis driver: the fixed order of the analysis passes, the tail-call
// marker, the queries on a finished record and the start-up check of the
// collection-operation aliases. Passes of subsystems still to come stand in
// the order as named steps that do nothing yet.
#include "frontend/analysis/analyzer.hpp"

#include <unordered_map>

#include "frontend/analysis/builtin_shadow.hpp"
#include "frontend/analysis/program_shape.hpp"
#include "frontend/analysis/scope_check.hpp"
#include "frontend/analysis/speculative_spec.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/arrays/inline_funcs.hpp"
#include "frontend/arrays/node_pools.hpp"
#include "frontend/arrays/slotclean.hpp"
#include "frontend/arrays/value_eligibility.hpp"
#include "frontend/checks/hatch_handles.hpp"
#include "frontend/checks/intents.hpp"
#include "frontend/checks/type_names.hpp"
#include "frontend/infer/arena_escape.hpp"
#include "frontend/infer/int_infer.hpp"
#include "frontend/infer/scalar_driver.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

bool speculativeSpecialisation = false;
bool analysisShortcuts = true;

namespace {

constexpr std::string_view kCollectionOpAliasList[] = {
    "clone",   "contains", "delete_path", "dequeue",      "difference", "enqueue",   "exists_path",
    "extend",  "get_path", "index_of",    "intersection", "is_empty",   "is_subset", "items",
    "keys",    "merge",    "peek_back",   "peek_front",   "pop_back",   "pop_front", "push_front",
    "reverse", "set_path", "slice",       "sort",         "union",      "values",
};
static_assert(std::size(kCollectionOpAliasList) == 27, "27 collection-operation aliases");
// Packed: constant data with no pointers to relocate.
constexpr auto kCollectionOpAliases = packNames<kCollectionOpAliasList>();

// What the parameter-mode check works from: the top-level definitions by
// name (a later one replaces an earlier one) and its own diagnostics.
struct ParamModeCheck {
  std::vector<Diagnostic> modeErrors;
  std::unordered_map<std::string, Node*> defs;
};

ParamModeCheck buildParamModeCheck(Node* program) {
  ParamModeCheck pm;
  pm.defs.reserve(32);
  for (const NodeRef& item : program->items())
    if (item && item->kind() == nkFunctionDef) pm.defs[item->fnName()] = item.get();
  return pm;
}

// ---- Steps whose passes come later --------------------------------------

void checkParamModes(Node* program, ParamModeCheck& pm) {
  ombrix::checkParamModes(program, pm.defs, pm.modeErrors);
}
// Node pools and the array value analysis, integer inference from
// declarations, inline candidates, scalar inference (which runs the
// slot-clean analysis for the dorrik dialects), then the integers scalar
// inference proved.
// The integers inference proved take marks of their own, so `n * n * n`
// prints what the boxed run prints.
// A plain program (isPlainProgram) has no variable, array or function for
// the slot-clean and array value analyses to judge: the first proves no
// read, the second leaves the record as it is.
void runInferencePasses(Node* program, Dialect dialect, AnalysisResult& res, bool plain) {
  {
    // Node pools first: the array value analysis reads their result from
    // the record.
    NodePoolResult pools;
    analyzeNodePools(program, res, pools);
    res.poolProven = std::move(pools.proven);
    res.poolProvenReads = std::move(pools.provenReads);
  }
  // Value eligibility before the inference passes, which read its verdicts;
  // the slot-clean analysis's proven reads let more elements count as
  // present and numeric.
  // Slot-clean reads only the function and global tables, which these passes
  // leave alone: one run serves both consumers (and prints its debug lines
  // once).
  const std::unordered_set<const Node*> cleanReads =
      plain ? std::unordered_set<const Node*>() : analyzeSlotclean(program, res);
  if (!plain) analyzeArrayValues(program, res, cleanReads);
  inferIntFunctions(program, res, isDorrikFamily(dialect));
  findInlineFuncs(program, res);
  inferScalarTypes(program, res, dialect, &cleanReads);
  applyIntInference(program, res);
}
void runYieldAnalysis(Node* program, AnalysisResult& res, bool plain) {
  if (!plain) {
    res.yieldInfo = analyzeYields(program);
  } else {
    // What the analysis finds in a plain program: the rules' actions as the
    // one unit "<main>" (when there is one) that never yields and keeps no
    // variable in a frame or a register.
    res.yieldInfo = YieldInfo();
    for (const NodeRef& item : program->items())
      if (item && item->kind() == nkRule && item->ruleAction()) {
        res.yieldInfo.fnMayYield.put("<main>", false);
        res.yieldInfo.yieldPoints.put("<main>", NodeList());
        res.yieldInfo.frameVars.put("<main>", std::vector<std::string>());
        res.yieldInfo.regVars.put("<main>", std::vector<std::string>());
        break;
      }
  }
  res.yieldAnalyzed = true;
}

void appendAll(std::vector<Diagnostic>& to, const std::vector<Diagnostic>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

bool terminatesStmt(const Node* s) {
  // Else-if chains are followed in a loop: they may be long.
  while (s) {
    switch (s->kind()) {
      case nkNext:
      case nkNextfile:
      case nkExit:
      case nkReturn:
        return true;
      case nkBlock:
        for (const NodeRef& c : s->blkStmts())
          if (terminatesStmt(c.get())) return true;
        return false;
      case nkDoWhile:
        s = s->dwBody().get();
        continue;
      case nkIf:
        if (!s->ifElse() || !terminatesStmt(s->ifThen().get())) return false;
        s = s->ifElse().get();
        continue;
      default:
        return false;
    }
  }
  return false;
}

// The user call an expression or return statement ends in, looking through
// one coercion.
bool isUserCallValue(const Node* e) {
  if (e && e->kind() == nkCoerce) e = e->coerceExpr().get();
  return e && e->kind() == nkCall && !e->callIsBuiltin();
}

const VarInfo* findLocal(const AnalysisResult& res, std::string_view fn, std::string_view name) {
  const FuncInfo* f = res.functions.find(fn);
  return f ? f->locals.find(name) : nullptr;
}

bool isScalarNumeric(const VarInfo* v) {
  return v && v->kind != vkArray && v->kind != vkConflict && v->numericEligible;
}

bool isNumericArray(const VarInfo* v) { return v && v->kind == vkArray && v->valueNumericEligible; }

// `untyped`: a plain program whose structs (if any) name no field types, so
// it holds no type annotation for the annotation check to read.
void analyzeShaped(Node* program, Dialect dialect, AnalysisResult& res, bool plain, bool untyped);

}  // namespace

// Neither entry resets the record first: every path replaces all of it
// (the scope check's record, or the speculative attempt's), and a reset is a
// construction and move of every table.
void analyze(Node* program, Dialect dialect, AnalysisResult& res) {
  bool typedStructs = false;
  const bool plain = analysisShortcuts && isPlainProgram(program, &typedStructs);
  analyzeShaped(program, dialect, res, plain, plain && !typedStructs);
  runYieldAnalysis(program, res, plain);
  // A plain program's blocks hold no arena: nothing can escape one.
  if (!plain) checkArenaEscapes(program, res);
}

void analyzeCore(Node* program, Dialect dialect, AnalysisResult& res) {
  bool typedStructs = false;
  const bool plain = analysisShortcuts && isPlainProgram(program, &typedStructs);
  analyzeShaped(program, dialect, res, plain, plain && !typedStructs);
}

namespace {

void analyzeShaped(Node* program, Dialect dialect, AnalysisResult& res, bool plain, bool untyped) {
  if (speculativeSpecialisation) {
    AnalysisResult attempt;
    if (specialiseSpeculatively(program, dialect, attempt)) {
      res = std::move(attempt);
      return;
    }
  }
  // A plain program holds no hatch, function or call: the hatch-handle,
  // intent and parameter-mode checks have nothing to find or lower in it.
  std::vector<Diagnostic> annotationErrors;
  if (!untyped) annotationErrors = checkTypeAnnotations(program, dialect);
  std::vector<Diagnostic> hatchErrors;
  if (!plain) hatchErrors = checkHatchHandles(program);
  std::vector<Diagnostic> intentErrors;
  checkBuiltinShadowing(program, dialect);
  if (!plain) checkIntents(program, intentErrors, dialect);
  checkScopes(program, dialect, res, plain);
  res.voidFuncs.clear();
  appendAll(res.errors, annotationErrors);
  appendAll(res.errors, hatchErrors);
  // Callers hand over an nkProgram; anything else has no items to walk.
  if (!program || program->kind() != nkProgram) return;
  if (!plain) {
    ParamModeCheck modes = buildParamModeCheck(program);
    checkParamModes(program, modes);
    appendAll(res.errors, modes.modeErrors);
  }
  appendAll(res.errors, intentErrors);
  runInferencePasses(program, dialect, res, plain);
  const NodeList items = program->items();
  for (const NodeRef& item : items)
    if (item && item->kind() == nkFunctionDef) markTailCalls(item->fnBody().get(), true);
}

}  // namespace

void markTailCalls(Node* stmt, bool inTail) {
  // Iterative over the else branch of if chains.
  while (stmt) {
    switch (stmt->kind()) {
      case nkBlock: {
        if (stmt->blkArena()) return;  // an arena's values die with the block
        const NodeList stmts = stmt->blkStmts();
        const size_t n = stmts.size();
        for (size_t i = 0; i < n; ++i) {
          Node* s = stmts[i].get();
          const bool ends = terminatesStmt(s);
          markTailCalls(s, inTail && (i + 1 == n || ends));
          if (ends) break;  // what follows is unreachable
        }
        return;
      }
      case nkExprStmt:
        // Written only when not yet set: interpreters built for hatch workers
        // mark the tree other threads are running, and find it marked.
        if (inTail && !stmt->isTailCall && isUserCallValue(stmt->esExpr().get()))
          stmt->isTailCall = true;
        return;
      case nkReturn:
        // A return ends the function wherever it stands: inside an if that
        // more statements follow, its call is in tail position too.
        if (!stmt->isTailCall && isUserCallValue(stmt->retVal().get())) stmt->isTailCall = true;
        return;
      case nkIf:
        markTailCalls(stmt->ifThen().get(), inTail);
        stmt = stmt->ifElse().get();
        continue;
      default:
        return;  // loops and declarations hold no tail position
    }
  }
}

bool isNumericGlobal(const AnalysisResult& res, std::string_view name) {
  return isScalarNumeric(res.globals.find(name));
}

VarKind globalVarKind(const AnalysisResult& res, std::string_view name) {
  const VarInfo* v = res.globals.find(name);
  return v ? v->kind : vkUnknown;
}

bool isNumericGlobalArray(const AnalysisResult& res, std::string_view name) {
  return isNumericArray(res.globals.find(name));
}

VarKind localVarKind(const AnalysisResult& res, std::string_view fn, std::string_view name) {
  const VarInfo* v = findLocal(res, fn, name);
  return v ? v->kind : vkUnknown;
}

bool isNumericLocal(const AnalysisResult& res, std::string_view fn, std::string_view name) {
  if (isByRefParam(res, fn, name)) return false;
  return isScalarNumeric(findLocal(res, fn, name));
}

bool isNumericLocalArray(const AnalysisResult& res, std::string_view fn, std::string_view name) {
  return isNumericArray(findLocal(res, fn, name));
}

bool isPureFunc(const AnalysisResult& res, std::string_view fn) {
  const FuncInfo* f = res.functions.find(fn);
  if (!f || !f->returnPure) return false;
  for (ParamMode m : f->paramModes)
    if (m != pmDefault) return false;
  return true;
}

bool alwaysTerminates(const Node* stmt) { return terminatesStmt(stmt); }

std::vector<std::pair<std::string, std::string>> collectionOpAliasPairs() {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(std::size(kCollectionOpAliases));
  for (std::string_view name : kCollectionOpAliases)
    pairs.emplace_back(std::string(name), std::string(name));
  return pairs;
}

void initAnalyzer() {
  // A function-local static, not std::call_once: that one's first pass wakes
  // futex waiters with a system call even when there are none.
  static const bool once = [] {
    // The alias drift check runs at build time (the table drift test).
    initBuiltinTables();
    scalarInferInit();
    return true;
  }();
  (void)once;
}

}  // namespace ombrix
