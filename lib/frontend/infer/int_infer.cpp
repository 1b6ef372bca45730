// Integer inference of functions and parameters and the marking walk. Marks
// are only ever set: a repeated analysis of one tree accumulates them.
#include "frontend/infer/int_infer.hpp"

#include <vector>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

namespace {

// Fills the tables of functions and parameters held as native integers, then writes matching marks
// onto variables, increments, assignments and calls in the tree. inferIntFunctions empties the
// tables, refills them from declared types and, when asked to mark, ends with walkIntTargets.
// applyIntInference merges the separately inferred results and sets their own marks, so it has to
// run second: a later inferIntFunctions would clear what it merged. Both paths resolve a name to
// its parameter position through paramIndex.
constexpr std::string_view kSpecialVarNames[] = {
    "NR",   "FS",     "RS",     "FNR",     "OFS",     "ORS",     "ARGC",
    "OFMT", "RSTART", "SUBSEP", "RLENGTH", "CONVFMT", "FILENAME"};

// A parameter that shares its name with one of these built-in variables gets no declared-integer
// mark, because intTargetIndex turns it away.
bool isExcludedName(std::string_view n) {
  if (n == "NF") return true;
  for (std::string_view s : kSpecialVarNames)
    if (s == n) return true;
  return false;
}

const std::set<int64_t>* intParamSet(const AnalysisResult& res, const Node* fn) {
  return res.intParams.find(fn->fnName());
}

// The first position of a name among the parameters, as the interpreter
// binds a duplicated name; -1 when it is none.
int64_t paramIndex(Node* fn, std::string_view name) {
  // The index is built on first use and kept on the node. emplace ignores a key already present,
  // so for parameters (a, b, a) the name a stays at 0. A later change to the parameter list would
  // not reach a filled index.
  std::map<std::string, int64_t>& idx = fn->fnParamIndex();
  if (idx.empty()) {
    const StrList& ps = fn->fnParams();
    for (size_t i = 0; i < ps.size(); ++i) idx.emplace(ps[i], int64_t(i));
  }
  auto it = idx.find(std::string(name));
  return it == idx.end() ? -1 : it->second;
}

void markVar(Node* v, int64_t index) {
  v->varIsIntParam() = true;
  v->varIntSlot() = index;
  v->varSlot() = index + 1;
}

// The index of an integer parameter named by `target`, or -1.
int64_t intTargetIndex(Node* target, Node* curFn, const AnalysisResult& res) {
  // Outside a function curFn is null, and a target that is a field or an element is no nkVar:
  // neither can name a parameter.
  if (!curFn || !curFn->fnHasIntParams() || !target || target->kind() != nkVar) return -1;
  if (isExcludedName(target->varName())) return -1;
  const std::set<int64_t>* set = intParamSet(res, curFn);
  if (!set || set->empty()) return -1;
  int64_t i = paramIndex(curFn, target->varName());
  return i >= 0 && set->count(i) ? i : -1;
}

// The parameter each argument binds, through the binder for named ones.
std::vector<int64_t> argParamSlots(const Node* call, const AnalysisResult& res) {
  // The result runs by argument and holds parameter positions; -1 means no parameter is known, as
  // for an unknown function or a failed binding.
  const size_t n = call->callArgs().size();
  std::vector<int64_t> out(n, -1);
  const StrList& names = call->callArgNames();
  bool named = false;
  for (const std::string& s : names) named = named || !s.empty();
  if (!named) {
    for (size_t i = 0; i < n; ++i) out[i] = int64_t(i);
    return out;
  }
  const FuncInfo* f = res.functions.find(call->callName());
  if (!f) return out;
  ArgBinding b = bindNamedArgs(names, n, f->params);
  if (!b.error.empty()) return out;
  // The binder answers by parameter, so its result is turned round. For f(a, b) called with b
  // named first and a second, slots is {1, 0}: parameter 0 takes argument 1, giving out[1] = 0 and
  // out[0] = 1.
  for (size_t p = 0; p < b.slots.size(); ++p)
    if (b.slots[p] >= 0 && size_t(b.slots[p]) < n) out[size_t(b.slots[p])] = int64_t(p);
  return out;
}

void markCall(Node* n, AnalysisResult& res) {
  if (res.intFuncs.contains(n->callName())) n->callIsIntTarget() = true;
  const std::set<int64_t>* set = res.intParams.find(n->callName());
  if (!set) return;
  n->callHasIntParams() = true;
  std::vector<int64_t> slots = argParamSlots(n, res);
  BoolList marks(slots.size(), false);
  // One flag per argument, not per parameter: with parameter 1 in the set, a positional call of
  // two arguments gets {false, true}.
  for (size_t i = 0; i < slots.size(); ++i) marks[i] = slots[i] >= 0 && set->count(slots[i]);
  n->callIntParams() = std::move(marks);
}

// Marks every use of the inferred parameters. Their own marks: the declared
// integer marks carry int64 semantics (trapping arithmetic, truncating
// binds) that would change what an AWK program prints. A lambda's body uses
// none of its enclosing function's parameters.
void markInferredParams(Node* program, const AnalysisResult& res) {
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkFunctionDef || !item->fnBody()) continue;
    Node* fn = item.get();
    const std::set<int64_t>* inferred = res.inferredIntParams.find(fn->fnName());
    if (!inferred) continue;
    uint64_t mask = 0;
    // The mask has 64 bits, so a parameter at position 64 or later is left out, and the bound on j
    // also keeps the shift defined. Positions 0 and 2 give mask 5.
    for (int64_t j : *inferred)
      if (j >= 0 && j < 64 && size_t(j) < fn->fnParams().size()) mask |= uint64_t(1) << j;
    if (!mask) continue;
    fn->fnInferredInts() = mask;
    walkPreOrder(fn->fnBody().get(), [fn, mask](Node* n) {
      if (n->kind() == nkLambda) return false;
      if (n->kind() == nkVar) {
        const int64_t i = paramIndex(fn, n->varName());
        if (i >= 0 && i < 64 && (mask >> i & 1) && !n->varIsIntParam()) {
          n->varIsInferredInt() = true;
          n->varIntSlot() = i;
        }
      }
      return true;
    });
  }
}

}  // namespace

bool hasPureReturn(const AnalysisResult& res, std::string_view fnName) {
  const FuncInfo* f = res.functions.find(fnName);
  return f && f->returnPure;
}

void inferIntFunctions(Node* program, AnalysisResult& res, bool markTree) {
  res.intFuncs.clear();
  res.intParams.clear();
  res.nativeIntParams.clear();
  if (!program) return;
  const NodeList items = program->items();
  for (const NodeRef& item : items) {
    if (!item || item->kind() != nkFunctionDef) continue;
    Node* fn = item.get();
    // A declared integer result is not enough: the function must also be recorded with a pure
    // return.
    if (isIntOrBoolType(fn->fnRetType().get()) && hasPureReturn(res, fn->fnName()))
      res.intFuncs.insert(fn->fnName());
    const StrList& ps = fn->fnParams();
    const TypeList& ts = fn->fnParamTypes();
    const BoolList old = fn->fnIntParams();
    BoolList marks(ps.size(), false);
    std::set<int64_t> set;
    for (size_t i = 0; i < ps.size(); ++i) {
      // A mark from an earlier analysis of the same tree stays in force.
      const bool isInt =
          (i < ts.size() && ts[i] && isIntOrBoolType(ts[i].get())) || (i < old.size() && old[i]);
      if (!isInt) continue;
      set.insert(int64_t(i));
      marks[i] = true;
    }
    if (markTree) {
      fn->fnIntParams() = std::move(marks);
      fn->fnHasIntParams() = !set.empty();
    }
    if (set.empty()) continue;
    // The key joins function and parameter name with a NUL byte. The counted constructor is
    // needed, since the literal "\0" would convert to an empty string.
    for (int64_t i : set)
      if (size_t(i) < ps.size())
        res.nativeIntParams.insert(fn->fnName() + std::string(1, '\0') + ps[size_t(i)]);
    res.intParams.put(fn->fnName(), std::move(set));
  }
  // The walk waits until every definition has been entered, since a call may stand above the
  // function it names.
  if (markTree) walkIntTargets(program, nullptr, res);
}

void applyIntInference(Node* program, AnalysisResult& res) {
  if (!program) return;
  if (res.inferredIntFuncs.empty() && res.inferredIntParams.empty()) return;
  for (const std::string& f : res.inferredIntFuncs) res.intFuncs.insert(f);
  for (const auto& [name, set] : res.inferredIntParams) {
    // operator[] creates the entry when declared types gave none, so declared and inferred
    // positions end up in one set.
    std::set<int64_t>& cur = res.intParams[name];
    cur.insert(set.begin(), set.end());
  }
  markInferredParams(program, res);
}

void walkIntTargets(Node* root, Node* rootFn, AnalysisResult& res) {
  if (!root) return;
  // An explicit stack: expression chains may be deep.
  std::vector<std::pair<Node*, Node*>> work{{root, rootFn}};
  while (!work.empty()) {
    auto [n, curFn] = work.back();
    work.pop_back();
    switch (n->kind()) {
      case nkFunctionDef:
        if (n->fnBody()) work.push_back({n->fnBody().get(), n});
        continue;
      case nkLambda:
        // A null function stops names inside a lambda from matching the enclosing function's
        // parameters; calls there are still marked.
        for (const NodeRef& d : n->lamDefaults())
          if (d) work.push_back({d.get(), nullptr});
        if (n->lamBody()) work.push_back({n->lamBody().get(), nullptr});
        continue;
      case nkVar: {
        int64_t i = intTargetIndex(n, curFn, res);
        if (i >= 0) markVar(n, i);
        break;
      }
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr: {
        int64_t i = intTargetIndex(n->incrTarget().get(), curFn, res);
        if (i >= 0) {
          n->incrIsIntTarget() = true;
          n->incrIntSlot() = i;
          markVar(n->incrTarget().get(), i);
        }
        break;
      }
      case nkAssign: {
        // A write marks both the assignment and its target. The target may be met again as an
        // nkVar child, which sets the same values.
        int64_t i = intTargetIndex(n->asgnTarget().get(), curFn, res);
        if (i >= 0) {
          n->asgnIsIntTarget() = true;
          n->asgnIntSlot() = i;
          markVar(n->asgnTarget().get(), i);
        }
        break;
      }
      case nkCall:
        if (!n->callIsBuiltin()) markCall(n, res);
        break;
      default:
        break;
    }
    Node* fn = curFn;
    forEachChild(n, [&work, fn](Node* c) {
      if (c) work.push_back({c, fn});
    });
  }
}

}  // namespace ombrix
