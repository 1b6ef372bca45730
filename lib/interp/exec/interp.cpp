// Construction and release of an `Interp`: the tables taken from the program
// and its analysis, the AWK defaults, ARGV/ARGC/ENVIRON, struct, enum and
// extern registration, file-private function binding, and the module's
// start-up switches.
#include "interp/exec/interp.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/length_order.hpp"
#include "frontend/arrays/int_arrays.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/builtins/builtins_gui.hpp"
#include "runtime/system/environ_array.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/structs.hpp"

namespace ombrix {

constexpr std::string_view kOperatorImplNames[11] = {
    "__trait_dispatch_add",  "__trait_dispatch_sub", "__trait_dispatch_mul",
    "__trait_dispatch_div",  "__trait_dispatch_mod", "__trait_dispatch_eq",
    "__trait_dispatch_cmp",  "__trait_dispatch_neg", "__trait_dispatch_lnot",
    "__trait_dispatch_band", "__trait_dispatch_bor",
};

constexpr std::string_view kNeverNativeSpecials[13] = {
    "NR",  "FNR", "RSTART", "RLENGTH", "ARGC", "FS",       "OFS",
    "ORS", "RS",  "SUBSEP", "CONVFMT", "OFMT", "FILENAME",
};

bool gNoDenseIdxFastpath = false;
bool gNoArrWriteFastpath = false;
bool gNoArrNumIdxFastpath = false;

namespace {

bool envNonEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

bool envIsOne(const char* name) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

// The one road from a published representation to a native global: the
// value analyses must judge the global only ever numeric and never read
// unset, and no name=value operand may give it text.
bool nativeGlobalEligible(const AnalysisResult& a, const std::string& name,
                          const NameSet& operandNames) {
  const VarInfo* v = a.globals.find(name);
  if (!v || v->kind != vkScalar || !v->numericEligible || a.needsUninitSentinel.contains(name) ||
      operandNames.contains(name))
    return false;
  // An integer literal at or past 2^53 keeps its exact digits only boxed.
  if (!a.scalarUnsafeMagnitude.empty() && a.scalarUnsafeMagnitude.contains(fnVarKey("", name)))
    return false;
  for (std::string_view s : kNeverNativeSpecials)
    if (s == name) return false;
  return name != "NF";
}

// The names that name=value operands assign; a program that writes ARGV is
// never lowered, so the operands seen here are all there will be.
NameSet operandAssignNames(const std::vector<std::string>& operands) {
  NameSet names;
  for (const std::string& op : operands) {
    size_t eq = op.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const char c0 = op[0];
    if (!(std::isalpha((unsigned char)c0) || c0 == '_')) continue;
    bool ident = true;
    for (size_t i = 1; i < eq; ++i)
      ident = ident && (std::isalnum((unsigned char)op[i]) || op[i] == '_');
    if (ident) names.insert(std::string_view(op).substr(0, eq));
  }
  return names;
}

// Inferred native globals are taken only when this is true. The value
// analyses' verdicts it trusts are sound, the bytecode tier runs chunks over
// native integer and float globals at boxed cost or less, inferred integers
// follow AWK arithmetic, and the tree walker's native reads, stores and
// comparisons cost no more than its boxed ones: every bench workload is
// cheaper or level with it (a fixed cost of at most 8 K instructions a run
// to set up the native tables; bench/notes/native-slots.md). Kept as a
// switch so that a sound-but-slower case can be closed off in one place.
constexpr bool kValueVerdictsSound = true;

// Every dialect: posix and kelso publish only bounded integers, which print
// as the boxed values do. The switch is read once per run (intInferOn).
bool takesInferredNatives(const Interp& in, Dialect dialect) {
  (void)dialect;
  return kValueVerdictsSound && in.intInferOn;
}

void inferNativeIntGlobals(Interp& in, const AnalysisResult& a, Dialect dialect,
                           const NameSet& operandNames) {
  if (!takesInferredNatives(in, dialect)) return;
  for (const auto& [name, info] : a.globals) {
    (void)info;
    // A declared integer (in nativeIntGlobals already) is no inferred one:
    // it keeps its overflow error and its place when -v assigns it.
    if (scalarReprOf(a, VarRef{"", name}) != rvInt64 || a.nativeIntTypes.contains(name) ||
        a.nativeIntGlobals.contains(name) || !nativeGlobalEligible(a, name, operandNames))
      continue;
    // No type entry: a native integer without one is i64.
    in.nativeIntGlobals.insert(name);
    in.inferredNativeGlobals.insert(name);
  }
  for (const std::string& name : a.lexicalLets) {
    if (scalarReprOf(a, VarRef{"", name}) == rvInt64 && !a.nativeIntLets.contains(name) &&
        nativeGlobalEligible(a, name, operandNames)) {
      in.nativeIntLets.insert(name);
      in.inferredNativeIntLets.insert(name);
    }
  }
}

bool hasDeclaredNativeInts(const Interp& in) {
  for (const auto& name : in.nativeIntGlobals)
    if (!in.inferredNativeGlobals.contains(name)) return true;
  for (const auto& name : in.nativeIntLets)
    if (!in.inferredNativeIntLets.contains(name)) return true;
  return false;
}

// The integer functions and parameters the program declares: the record's
// tables less what inference added.
void copyDeclaredInts(Interp& in, const AnalysisResult& a) {
  in.intFuncs = a.intFuncs;
  in.intParams = a.intParams;
  for (const std::string& f : a.inferredIntFuncs) in.intFuncs.erase(f);
  for (const auto& [name, inferred] : a.inferredIntParams) {
    std::set<int64_t>* set = in.intParams.find(name);
    if (!set) continue;
    for (int64_t i : inferred) set->erase(i);
    if (set->empty()) in.intParams.erase(name);
  }
}

// Integer arrays wait for their runtime module and for the array analyses
// that approve them; until then no global is made one.
void inferNativeArrays(Interp& in, const AnalysisResult& a, Dialect dialect,
                       const NameSet& operandNames) {
  in.nativeFloatBindings = a.nativeFloatBindings;
  in.nativeFloatGlobals.clear();
  in.nativeIntArrays.clear();
  in.arrayParams.clear();
  for (const auto& [fname, info] : a.functions) {
    for (const std::string& p : info.params) {
      const VarInfo* local = info.locals.find(p);
      if (local && (local->kind == vkArray || local->kind == vkConflict))
        in.arrayParams.insert(fnVarKey(fname, p));
    }
  }
  // A native float global is one published as a float that passes the gate.
  if (takesInferredNatives(in, dialect)) {
    for (const auto& [name, info] : a.globals) {
      (void)info;
      if (scalarReprOf(a, VarRef{"", name}) == rvFloat64 && !a.nativeIntTypes.contains(name) &&
          !a.nativeIntGlobals.contains(name) && nativeGlobalEligible(a, name, operandNames)) {
        in.nativeFloatGlobals.insert(name);
        in.inferredNativeGlobals.insert(name);
      }
    }
  }
  for (std::string_view s : kNeverNativeSpecials) {
    in.nativeIntGlobals.erase(s);
    in.nativeFloatGlobals.erase(s);
    in.nativeFloatBindings.erase(fnVarKey("", s));
  }
}

// Parameters used only as scalars. A parameter whose use the analyses do
// not settle (unused, passed on, used both ways) stays out: an unset
// argument may still become an array through it.
void collectScalarParams(Interp& in, const AnalysisResult& a) {
  in.scalarParams.clear();
  for (const auto& [fname, info] : a.functions) {
    if (info.isExtern) continue;
    for (const std::string& p : info.params) {
      const VarInfo* local = info.locals.find(p);
      if (local && local->kind == vkScalar) in.scalarParams.insert(fnVarKey(fname, p));
    }
  }
}

// Global arrays held as native integer arrays (dorrik with inference on):
// those whose every element store the analyses typed int64 and that hold a
// raw write certificate, and the globals of the alias classes the decision
// approves. A name that a name=value operand may assign stays an AWK
// array, as it would be without the inference.
void inferNativeIntArrays(Interp& in, const AnalysisResult& a, Dialect dialect,
                          const NameSet& operandNames) {
  if (!intInferEnabled() || !isDorrikFamily(dialect)) return;
  Node* program = in.program.get();
  // Nothing to decide without a candidate: the walks cost every start.
  bool anyCandidate = false;
  for (const auto& [name, info] : a.globals)
    if (info.kind == vkArray && info.valueNumericEligible) anyCandidate = true;
  const char* debug = std::getenv("OMBRIX_INTARR_DEBUG");
  if (!anyCandidate && !(debug && *debug)) return;
  const std::vector<VarRef> pairs = dropStrObserved(a, clearSafeWriteSet(program, a, false));
  IntArrDecision decision;
  decideIntArrays(program, a, decision, pairs, {});
  for (const std::string& name : nativeIntArrayGlobals(a, pairs, decision))
    if (!operandNames.contains(name)) in.nativeIntArrays.insert(name);
}

// Items, rule actions, block statements and both branches of an if; any
// other statement ends that branch.
template <class Visit>
void walkDeclShape(Node* program, Visit&& visit) {
  std::vector<Node*> work;
  for (const NodeRef& item : program->items())
    if (item) work.push_back(item.get());
  std::reverse(work.begin(), work.end());
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    switch (n->kind()) {
      case nkStructDef:
      case nkEnumDef:
        visit(n);
        break;
      case nkRule:
        if (n->ruleAction()) work.push_back(n->ruleAction().get());
        break;
      case nkBlock: {
        const NodeList& stmts = n->blkStmts();
        for (size_t i = stmts.size(); i-- > 0;)
          if (stmts[i]) work.push_back(stmts[i].get());
        break;
      }
      case nkIf:
        if (n->ifElse()) work.push_back(n->ifElse().get());
        if (n->ifThen()) work.push_back(n->ifThen().get());
        break;
      default:
        break;
    }
  }
}

void registerStructAndEnumDefs(Interp& in) {
  walkDeclShape(in.program.get(), [&](Node* n) {
    if (n->kind() == nkStructDef) {
      const std::string& name = n->structName();
      const StrList& fields = n->structFields();
      if (!in.structDefs.contains(name)) in.bindStamp = nextBindStamp();
      in.structDefs.put(name, fields);
      std::vector<Str> names, types, finals;
      const TypeList& typeList = n->structFieldTypes();
      const BoolList& flags = n->structFieldFinal();
      for (size_t i = 0; i < fields.size(); ++i) {
        names.emplace_back(fields[i]);
        const TypeExpr* t = i < typeList.size() ? typeList[i].get() : nullptr;
        types.emplace_back(t ? std::string_view(t->name) : std::string_view());
        if (t && fieldKindForType(t->name) == sfInt) in.intStructFields = true;
        if (i < flags.size() && flags[i]) finals.emplace_back(fields[i]);
      }
      registerStructFields(name, names);
      registerStructFieldTypes(name, types);
      for (const Str& f : finals) registerStructFinalField(name, f.view());
    } else
      in.enumDefs.put(n->enumName(), n->enumMembers());
  });
}

void bindFilePrivateFunctions(Interp& in) {
  OrderedTable<std::vector<Node*>> defs;
  bool anyTwice = false;
  for (const NodeRef& item : in.program->items()) {
    if (!item || item->kind() != nkFunctionDef) continue;
    const std::string& name = item->fnName();
    if (name.empty() || name[0] != '_' || item->srcFile.empty() || item->exported()) continue;
    std::vector<Node*>& list = defs[name];
    list.push_back(item.get());
    if (list.size() >= 2) anyTwice = true;
  }
  if (!anyTwice) return;
  walkPreOrder(in.program.get(), [&](Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin() || n->callTarget()) return true;
    const std::vector<Node*>* list = defs.find(n->callName());
    if (!list || list->size() < 2) return true;
    for (Node* def : *list) {
      if (def->srcFile == n->srcFile) {
        n->callTarget() = def;
        break;
      }
    }
    return true;
  });
}

bool isOperatorImplName(std::string_view name) {
  for (std::string_view s : kOperatorImplNames)
    if (s == name) return true;
  return false;
}

}  // namespace

// ---- field overrides -----------------------------------------------------

void FieldOverrides::put(int64_t n, const AwkValue& v) {
  if (n >= kDenseBound) {
    auto [it, inserted] = sparse_.insert_or_assign(n, v);
    (void)it;
    if (inserted) ++count_;
    return;
  }
  size_t i = size_t(n);
  if (vals_.size() <= i) {
    vals_.resize(i + 1);
    set_.resize(i + 1, 0);
  }
  vals_[i] = v;
  if (!set_[i]) {
    set_[i] = 1;
    ++count_;
  }
  if (n > top_) top_ = n;
}

const AwkValue* FieldOverrides::findSparse(int64_t n) const noexcept {
  auto it = sparse_.find(n);
  return it == sparse_.end() ? nullptr : &it->second;
}

void FieldOverrides::eraseAbove(int64_t nf) noexcept {
  if (count_ == 0) return;
  if (!sparse_.empty()) {
    auto from = sparse_.upper_bound(nf < 0 ? -1 : nf);
    for (auto it = from; it != sparse_.end(); ++it) --count_;
    sparse_.erase(from, sparse_.end());
  }
  for (int64_t i = nf + 1; i <= top_ && i < int64_t(set_.size()); ++i) {
    if (i < 0) continue;
    if (set_[size_t(i)]) {
      set_[size_t(i)] = 0;
      vals_[size_t(i)] = AwkValue();
      --count_;
    }
  }
  if (top_ > nf) top_ = nf < 0 ? 0 : nf;
}

void FieldOverrides::clear() noexcept { eraseAbove(-1); }

// ---- lifetime ---------------------------------------------------------------

void Interp::release() noexcept {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void destroyInterp(Interp* in) noexcept {
  if (in) in->release();
}

bool containsStr(const std::vector<std::string>& list, std::string_view s) noexcept {
  for (const std::string& e : list)
    if (e == s) return true;
  return false;
}

void initInterpModule() {
  gNoDenseIdxFastpath = envNonEmpty("OMBRIX_NO_DENSE_IDX_FASTPATH");
  gNoArrWriteFastpath = envNonEmpty("OMBRIX_NO_ARR_WRITE_FASTPATH");
  gNoArrNumIdxFastpath = envNonEmpty("OMBRIX_NO_ARR_NUM_IDX_FASTPATH");
}

// ---- construction ---------------------------------------------------------------

InterpRef newInterp(NodeRef program, const std::vector<std::string>& operands, Dialect dialect,
                    bool rawArgs, const AnalysisResult& analysis, bool populateEnv,
                    bool analysisDone) {
  if (!program || program->kind() != nkProgram)
    throw ValueError("newInterp: the program is not an nkProgram node");
  InterpRef in(new Interp());
  in->program = std::move(program);
  in->dialect = dialect;
  setStrictSingleCharRs(isPosixDialect(dialect));
  in->rawArgs = rawArgs;

  // An empty record means nothing was analysed yet: analyse here.
  // The record is large: make one only when it is needed.
  std::unique_ptr<AnalysisResult> fresh;
  bool given = analysisDone || !analysis.functions.empty() || !analysis.globals.empty();
  if (!given) {
    fresh = std::make_unique<AnalysisResult>();
    analyze(in->program.get(), dialect, *fresh);
  }
  const AnalysisResult& a = given ? analysis : *fresh;
  // Integer functions and parameters are the dorrik dialects' typed
  // semantics; in posix and kelso the tree carries no integer marks.
  // Inferred ones are bound boxed, as AWK numbers, never with the typed
  // semantics.
  if (isDorrikFamily(dialect)) copyDeclaredInts(*in, a);
  in->nativeIntLets = a.nativeIntLets;
  in->letDeclaredNames = a.lexicalLets;
  in->nativeIntTypes = a.nativeIntTypes;
  in->nativeIntGlobals = a.nativeIntGlobals;
  in->intInferOn = intInferEnabled();
  const NameSet operandNames = operandAssignNames(operands);
  inferNativeIntGlobals(*in, a, dialect, operandNames);
  in->inferredIntsOnly = !in->nativeIntGlobals.empty() && !hasDeclaredNativeInts(*in);
  inferNativeArrays(*in, a, dialect, operandNames);
  inferNativeIntArrays(*in, a, dialect, operandNames);
  collectScalarParams(*in, a);
  for (const LengthBeforeUse& site : findLengthsBeforeArrayUse(in->program.get(), a))
    in->lengthFirstArrays.insert(site.name);
  for (const auto& [name, info] : a.globals)
    if (info.kind == vkArray) in->globalArrays.insert(name);

  in->patternFireCounts.reserve(32);
  in->awkFS = Str(" ");
  in->awkOFS = Str(" ");
  in->awkORS = Str("\n");
  in->awkRS = Str("\n");
  in->awkSUBSEP = Str("\x1c");
  in->awkCONVFMT = Str("%.6g");
  in->awkOFMT = Str("%.6g");
  cmpNumFormatter = &formatOneNumber;
  setCmpConvfmt(in->awkCONVFMT);
  in->awkFILENAME = Str();
  in->fileIdx = 1;
  in->argvSeq = operands;

  in->argvCell = newUnsetCell();
  in->argvCell->kind = ckArray;
  in->argvCell->arr = newAwkArray();
  AwkArray& argv = *in->argvCell->arr;
  argv.set(0.0, newAwkValueFromField("ombrix"));
  for (size_t i = 0; i < operands.size(); ++i)
    argv.set(double(i + 1), newAwkValueFromField(std::string_view(operands[i])));
  in->awkARGC = double(operands.size() + 1);

  in->environCell = newUnsetCell();
  in->environCell->kind = ckArray;
  in->environCell->arr = newAwkArray();
  if (populateEnv || usesEnviron(in->program.get())) populateEnviron(*in->environCell->arr);

  registerStructAndEnumDefs(*in);

  for (const NodeRef& item : in->program->items()) {
    if (!item) continue;
    if (item->kind() == nkExternDef) {
      in->externNames.insert(item->extAwkName());
      in->externDefs.put(item->extAwkName(), item);
      if (item->extKind() == xkHeader && !builtinRuntimeHeader(item->extHeaderOrLib()).empty())
        in->residentExterns.put(item->extAwkName(), item->extSymbol());
    } else if (item->kind() == nkFunctionDef) {
      if (item->fnBody()) markTailCalls(item->fnBody().get(), true);
      in->functions.put(item->fnName(), item);
      if (!in->hasOperatorImpls && isOperatorImplName(item->fnName())) in->hasOperatorImpls = true;
    }
  }
  bindFilePrivateFunctions(*in);
  in->rangeState.assign(in->program->items().size(), 0);
  in->traceEnabled = envIsOne("OMBRIX_TRACE") || envIsOne("DORRIK_TRACE");
  return in;
}

void setGlobalByName(Interp& in, std::string_view name, std::string_view text) {
  // An integer array not made yet goes back to the plain variable it would
  // be without the inference: the text makes it a scalar, as it would.
  if (in.nativeIntArrays.contains(name) && !in.globals.find(name)) in.nativeIntArrays.erase(name);
  // -v and name=value operands name ENVIRON, ARGV or an array the program
  // keeps natively: say what the user wrote wrong, not how a read failed.
  if (Cell* c = globalOrLetCell(in, name); c && (c->kind == ckArray || c->kind == ckIntArray))
    throw ValueError("can't assign to " + std::string(name) + "; it's an array");
  // -v gives its text before the program runs: a global the inference made
  // native goes back to the boxed value it would have been.
  if (in.inferredNativeGlobals.contains(name)) {
    in.nativeIntGlobals.erase(name);
    in.nativeIntTypes.erase(name);
    in.nativeFloatGlobals.erase(name);
    in.inferredNativeGlobals.erase(name);
  }
  NodeRef var = newVar(name, 0, 0, "");
  AwkValue v = newAwkValueFromField(text);
  assignLvalue(in, var.get(), v);
}

}  // namespace ombrix
