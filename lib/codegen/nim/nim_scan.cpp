// Pre-pass scans of the Nim back end: each walk stops at its first hit where
// only a yes or no is needed.
#include "codegen/nim/nim_scan.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "codegen/nim/nim_structs.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/arrays/bounds_facts.hpp"
#include "frontend/arrays/int_arrays.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// One node that reads the record: NF, a bare regex (it matches $0), a field,
// getline, length() of $0, and sub, gsub or gensub without a target (they
// change $0, reading it first).
bool readsRecord(const Node* n) {
  // A node kind not listed here counts as not reading the record, so a new kind that touches $0 or
  // a field needs its own case.
  switch (n->kind()) {
    case nkVar:
      return n->varName() == "NF";
    case nkRegex:
    case nkField:
    case nkGetline:
      return true;
    // print without arguments writes $0, so it reads the record although no field stands in the
    // tree.
    case nkPrint:
      return n->prArgs().empty();
    case nkCall: {
      // A user function may carry a name such as length, and its argument count says nothing about
      // $0.
      if (!n->callIsBuiltin()) return false;
      const std::string& name = n->callName();
      size_t argc = n->callArgs().size();
      // The argument count tells whether the target was left out: sub(r, s) has two arguments and
      // works on $0, while sub(r, s, t) has three and works on t.
      return (name == "length" && argc == 0) || ((name == "sub" || name == "gsub") && argc == 2) ||
             (name == "gensub" && argc == 3);
    }
    default:
      return false;
  }
}

// One walk, whatever the depth of the tree.
bool usesFields(const Node* n) {
  return anyNode(n, [](const Node* c) { return readsRecord(c); });
}

bool usesNextStmt(const Node* n) {
  return anyNode(n, [](const Node* x) { return x->kind() == nkNext || x->kind() == nkNextfile; });
}

// Calls to these names need struct data at run time. usesStructsDynamically compares them with the
// bare call name, whether or not the call is a built-in.
constexpr std::string_view kReflectionNames[] = {
    "Fields",         "StructFields", "StructType", "TypeName", "GetField",
    "SetField",       "MakeStruct",   "EnumInfo",   "MakeEnum", "CollectionInfo",
    "MakeCollection", "get_path",     "GetPath",    "set_path", "SetPath"};

bool isReflectionName(std::string_view name) {
  return std::find(std::begin(kReflectionNames), std::end(kReflectionNames), name) !=
         std::end(kReflectionNames);
}

// Joins names for the inside of a Nim @[...] literal: x and y give "x", "y", and an empty list
// gives nothing, so the caller writes @[]. Names go in without escaping, so they must hold no
// quote or backslash.
std::string quotedList(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '"' + names[i] + '"';
  }
  return out;
}

}  // namespace

bool containsNodeKind(const Node* n, std::initializer_list<NodeKind> kinds) {
  return anyNode(n, [&](const Node* x) {
    return std::find(kinds.begin(), kinds.end(), x->kind()) != kinds.end();
  });
}

bool usesArenaBlock(const Node* n) {
  return anyNode(n, [](const Node* x) { return x->kind() == nkBlock && x->blkArena(); });
}

bool callsVecBuiltin(const Node* n) {
  return anyNode(n, [](const Node* x) {
    // rfind with start 0 can match only at the beginning, so this is a prefix test and a name with
    // _vec_ further in does not count.
    return x->kind() == nkCall && x->callIsBuiltin() && x->callName().rfind("_vec_", 0) == 0;
  });
}

bool callsSignalControl(const Node* n) {
  return anyNode(n, [](const Node* x) {
    return x->kind() == nkCall && x->callIsBuiltin() &&
           (x->callName() == "signal_ignored" || x->callName() == "signal_force");
  });
}

namespace {

// Parameter i of fn as a plain array of numbers: taken by position, named
// once, its elements numbers by the facts.
bool isPlainNumArrayParam(const CodegenCtx& ctx, const Node* fn, size_t i) {
  // The caller keeps i below the number of parameters. The mode list may be shorter than the
  // parameter list, and a parameter past its end has the default mode.
  const StrList& ps = fn->fnParams();
  const auto& modes = fn->fnParamModes();
  return localVarKind(ctx.analysis, fn->fnName(), ps[i]) == vkArray &&
         (i >= modes.size() || modes[i] == pmDefault) &&
         std::count(ps.begin(), ps.end(), ps[i]) == 1 && isNumArrayParam(ctx, fn->fnName(), ps[i]);
}

// Who takes an integer array whole. Keys: a global's name, or the function,
// the byte 0x1F and the parameter.
struct WholeArrays {
  // Holds the first definition of a function name. Names defined more than once get no integer
  // parameters, so an edge to one of them ends in a key that is not in ints.
  std::map<std::string, const Node*> defs;
  // Starts with each candidate and only shrinks while settleIntArrayParams works, which is what
  // makes its loop end.
  std::set<std::string> ints;     // keys held as integer arrays so far
  std::set<std::string> escaped;  // keys passed where no parameter takes them
  // One entry for each bare variable passed by position to a known function. Both keys must end up
  // in ints or both out of it.
  std::vector<std::pair<std::string, std::string>> edges;  // (argument, parameter)
};

// The separator byte tells parameter keys from global ones: parameter a of f becomes f, 0x1F, a,
// while a global's key is its bare name. settleIntArrayParams splits the key at that byte again.
std::string paramKey(const std::string& fn, const std::string& p) { return fn + "\x1f" + p; }

// Sorts the bare variables under n into edges and escaped. Scalars land there as well, which does
// no harm, since both lists only ever remove keys from ints. fn is the function being walked, or
// null outside one.
void noteWholeArrays(const Node* n, const Node* fn, bool inLambda, WholeArrays& w) {
  if (!n) return;
  // A parameter hides a global of the same name, so the parameters of fn are looked up first.
  auto keyOf = [&](const std::string& name) {
    if (fn) {
      const StrList& ps = fn->fnParams();
      if (std::find(ps.begin(), ps.end(), name) != ps.end()) return paramKey(fn->fnName(), name);
    }
    return name;
  };
  // The flag is passed by value, so it holds for everything below a lambda but not for the
  // lambda's siblings.
  inLambda = inLambda || n->kind() == nkLambda;
  if (n->kind() == nkVar) {
    // A variable that gets here was not matched to a parameter by a call below, so its array must
    // not be held as integers.
    w.escaped.insert(keyOf(n->varName()));
    return;
  }
  if (n->kind() == nkCall && n->callIsBuiltin()) {
    // Built-ins take arrays by name; they are no parameter.
    for (const NodeRef& a : n->callArgs())
      if (a && a->kind() != nkVar) noteWholeArrays(a.get(), fn, inLambda, w);
    return;
  }
  if (n->kind() == nkCall) {
    auto it = w.defs.find(n->callName());
    bool named = false;
    // With a named argument the position no longer tells which parameter is meant, so one name
    // makes the whole call unfit for edges.
    for (const std::string& nm : n->callArgNames()) named = named || !nm.empty();
    const Node* def = it == w.defs.end() ? nullptr : it->second;
    const NodeList& args = n->callArgs();
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      // Without a known definition, inside a lambda, or past the last parameter there is nothing
      // to pair the argument with. The other branch then walks it, and a bare variable ends up in
      // escaped.
      if (a && a->kind() == nkVar && def && !named && !inLambda && i < def->fnParams().size())
        w.edges.emplace_back(keyOf(a->varName()), paramKey(def->fnName(), def->fnParams()[i]));
      else
        noteWholeArrays(a, fn, inLambda, w);
    }
    return;
  }
  forEachChild(n, [&](const Node* c) { noteWholeArrays(c, fn, inLambda, w); });
}

}  // namespace

bool cgIntInferOn() { return !intInferOff(); }

// Needs ctx.hasThreadHatch, so prepareContext has to run first. It has to run before
// collectNumArrays, which leaves out what is chosen here.
void collectIntArrays(CodegenCtx& ctx, const Node* program) {
  ctx.intArrays.clear();
  if (!isDorrikFamily(ctx.dialect) || ctx.hasThreadHatch) return;
  bool candidate = false;
  // Without a global array whose values may be numeric, the write scan and the decision below
  // could select nothing.
  for (const auto& [name, info] : ctx.analysis.globals)
    candidate = candidate || (info.kind == vkArray && info.valueNumericEligible);
  if (!candidate) return;
  Node* p = const_cast<Node*>(program);
  const std::vector<VarRef> writes =
      dropStrObserved(ctx.analysis, clearSafeWriteSet(p, ctx.analysis, false));
  IntArrDecision decision;
  decideIntArrays(p, ctx.analysis, decision, writes, {});
  for (const std::string& name : nativeIntArrayGlobals(ctx.analysis, writes, decision))
    if (name != "ARGV" && name != "ENVIRON" && isNumericGlobalArray(ctx.analysis, name))
      ctx.intArrays.insert(name);
  // The set is not final until this call, which may take names out again because of how the arrays
  // are passed to functions.
  settleIntArrayParams(ctx, program);
}

// Decides which parameters are integer arrays and cuts ctx.intArrays down to match. It starts from
// all candidates, drops the escaped ones, then spreads each loss along the call edges until
// nothing changes.
void settleIntArrayParams(CodegenCtx& ctx, const Node* program) {
  ctx.intArrayParams.clear();
  // With no global integer array no parameter becomes one either, even if its elements are known
  // to be int64.
  if (ctx.intArrays.empty()) return;
  WholeArrays w;
  // Option scalars take no part in the settling: they are not entered here, and the last filter
  // keeps them in ctx.intArrays regardless.
  for (const std::string& g : ctx.intArrays)
    if (!ctx.optionScalars.contains(g)) w.ints.insert(g);
  // Candidates: plain array parameters, named once, of functions only ever
  // called by name, whose elements the facts give as int64. Without integer
  // inference no parameter is one, and no integer array is passed whole.
  std::set<std::string> asValues;
  // A function used as a value can be called where no name shows it, so its parameters get no
  // matching edge and must not be candidates.
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkVar && n->varIsFuncRef()) asValues.insert(n->varName());
    return true;
  });
  // One hatch or invoke anywhere in the program rules out every parameter, as such a call leaves
  // no edge to check.
  const bool calledOtherwise = containsNodeKind(program, {nkHatch, nkInvoke});
  std::map<std::string, int> defCount;
  // The increment runs for each definition, but only the first enters defs. The loop below then
  // reads the full count and skips names defined twice.
  for (const NodeRef& item : program->items())
    if (item->kind() == nkFunctionDef && ++defCount[item->fnName()] == 1)
      w.defs.emplace(item->fnName(), item.get());
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkFunctionDef || !cgIntInferOn() || calledOtherwise ||
        asValues.contains(item->fnName()) || defCount[item->fnName()] != 1)
      continue;
    const StrList& ps = item->fnParams();
    for (size_t i = 0; i < ps.size(); ++i)
      if (isPlainNumArrayParam(ctx, item.get(), i) &&
          arrayElemReprOf(ctx.analysis, VarRef{item->fnName(), ps[i]}) == rvInt64)
        w.ints.insert(paramKey(item->fnName(), ps[i]));
  }
  // Top-level items other than functions get a null fn, so the names in them are keyed as globals.
  for (const NodeRef& item : program->items())
    noteWholeArrays(item.get(), item->kind() == nkFunctionDef ? item.get() : nullptr, false, w);
  // Both ends of an argument are integer arrays or neither is.
  for (const std::string& k : w.escaped) w.ints.erase(k);
  // One loss can travel through several calls. Take the edges g to f's a, then f's a to h's b,
  // with b no candidate: the first pass drops a, the second drops g, the third changes nothing and
  // ends the loop.
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [arg, param] : w.edges)
      if (w.ints.contains(arg) != w.ints.contains(param)) {
        // Exactly one of the two keys is present here, so the sum is 1. The erasing stands left of
        // the || so that it runs even when changed is already true.
        changed = w.ints.erase(arg) + w.ints.erase(param) > 0 || changed;
      }
  }
  // erase returns the next iterator, so the loop must not step forward itself after removing a
  // name.
  for (auto it = ctx.intArrays.begin(); it != ctx.intArrays.end();)
    it = w.ints.contains(*it) || ctx.optionScalars.contains(*it) ? std::next(it)
                                                                 : ctx.intArrays.erase(it);
  // Only parameter keys hold the separator. Global keys are passed over, having been dealt with in
  // the loop above.
  for (const std::string& k : w.ints)
    if (size_t at = k.find('\x1f'); at != std::string::npos)
      ctx.intArrayParams[k.substr(0, at)].insert(k.substr(at + 1));
}

// Asks only for the settled result. isIntArrayParam adds the inference switch on top.
bool intArrayParamHeld(const CodegenCtx& ctx, const std::string& fn, const std::string& p) {
  auto it = ctx.intArrayParams.find(fn);
  return it != ctx.intArrayParams.end() && it->second.contains(p);
}

bool isIntArrayParam(const CodegenCtx& ctx, const std::string& fn, const std::string& p) {
  return cgIntInferOn() && intArrayParamHeld(ctx, fn, p);
}

// A byte array is a narrower integer array, so a parameter must pass the integer test first.
// Without bounds facts the answer is no.
bool isU8ArrayParam(const CodegenCtx& ctx, const std::string& fn, const std::string& p) {
  const BoundsFacts* facts = ctx.arrayPerf.idxBounds.get();
  return isIntArrayParam(ctx, fn, p) && facts && facts->u8Arrays.contains(fnVarKey(VarRef{fn, p}));
}

// A local name hides the global of the same name, so a name in fnLocals is refused here whatever
// the global is.
bool intArrayEligible(const CodegenCtx& ctx, const std::string& name) {
  return !ctx.fnLocals.contains(name) && ctx.intArrays.contains(name) &&
         !ctx.optionScalars.contains(name);
}

// An entry in fnLocals settles the question alone, even when its flag is false and a global of
// that name is an integer array.
bool isIntArray(const CodegenCtx& ctx, const std::string& name) {
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end())
    return cgIntInferOn() && it->second.intArray;
  return cgIntInferOn() && intArrayEligible(ctx, name);
}

bool isU8Array(const CodegenCtx& ctx, const std::string& name) {
  // Integer arrays are globals here, so the key is the global's. The
  // switch DORRIK_INT_INFER is not asked: a byte array stays one without it.
  const BoundsFacts* facts = ctx.arrayPerf.idxBounds.get();
  return intArrayEligible(ctx, name) && facts &&
         facts->u8Arrays.contains(fnVarKey(VarRef{"", name}));
}

// Answers from the analysis facts alone, without asking how the array is stored, so integer arrays
// can be included. isNumArray is the question about storage.
bool isNumElemArray(const CodegenCtx& ctx, const std::string& name) {
  if (name == "ARGV" || name == "ENVIRON" || ctx.hasThreadHatch) return false;
  // Locals count only while a function is being generated, since the facts are looked up under its
  // name.
  if (!ctx.curFunc.empty() && ctx.fnLocals.contains(name))
    return isNumericLocalArray(ctx.analysis, ctx.curFunc, name);
  return isNumericGlobalArray(ctx.analysis, name);
}

namespace {

using NumParams = std::map<std::string, std::set<std::string>>;

// The argument is a number array where the call stands: a parameter of the
// calling function held as one, or a global one.
bool numArgAt(const CodegenCtx& ctx, const NumParams& params, const std::string& scope,
              const Node* a) {
  if (!a || a->kind() != nkVar) return false;
  const std::string& name = a->varName();
  // A parameter of the caller hides a global of the same name, so the search ends in this branch.
  // A parameter already dropped from params makes the argument unfit.
  if (const FuncInfo* caller = scope.empty() ? nullptr : ctx.analysis.functions.find(scope);
      caller &&
      std::find(caller->params.begin(), caller->params.end(), name) != caller->params.end()) {
    auto it = params.find(scope);
    return it != params.end() && it->second.contains(name);
  }
  // Reads the finished set of globals, so collectNumArrays has to fill numArrays before it starts
  // dropping parameters.
  return ctx.numArrays.contains(name);
}

// Drops the number-array parameters that some call under n passes anything
// but a number array.
void dropUnfitParams(const CodegenCtx& ctx, const Node* n, const std::string& scope, bool inLambda,
                     NumParams& params, bool& changed) {
  if (!n) return;
  inLambda = inLambda || n->kind() == nkLambda;
  if (n->kind() == nkCall && !n->callIsBuiltin())
    if (auto it = params.find(n->callName()); it != params.end() && !it->second.empty()) {
      // Parameter names come from the analysis here. If it does not know the function, the loop
      // below does not run and the parameters stay as they are.
      const FuncInfo* fi = ctx.analysis.functions.find(n->callName());
      bool named = false;
      for (const std::string& nm : n->callArgNames()) named = named || !nm.empty();
      const NodeList& args = n->callArgs();
      for (size_t i = 0; fi && i < fi->params.size(); ++i) {
        const std::string& p = fi->params[i];
        // A trailing argument left out does not count against its parameter: with f(a, b) called
        // as f(x), only a is checked.
        if (!it->second.contains(p) || (!named && i >= args.size())) continue;
        // The order of the tests matters. When named is false, the line above has ensured i <
        // args.size(), so args[i] is in range; a call with names drops the parameter without
        // looking at args[i].
        if (named || inLambda || !numArgAt(ctx, params, scope, args[i].get())) {
          // p refers to the analysis list and not to this set, so it stays valid after the erase.
          // Only set elements are removed, never map entries, so the iterator held here stays
          // valid too.
          it->second.erase(p);
          changed = true;
        }
      }
    }
  // Arguments and other children are walked as well, because a call may stand inside another
  // call's argument.
  forEachChild(n,
               [&](const Node* c) { dropUnfitParams(ctx, c, scope, inLambda, params, changed); });
}

}  // namespace

// This is the fact about the elements only. Whether the parameter is really held as a number array
// depends on its callers, which numArrayParamHeld answers.
bool isNumArrayParam(const CodegenCtx& ctx, const std::string& fn, const std::string& p) {
  return !ctx.hasThreadHatch && isNumericLocalArray(ctx.analysis, fn, p);
}

// Run it after prepareContext and collectIntArrays: it leaves out arrays with a JIT slot and those
// already held as integers or bytes, and it reads the thread flag. Globals are chosen first, since
// the check of call arguments relies on them.
void collectNumArrays(CodegenCtx& ctx, const Node* program) {
  ctx.numArrays.clear();
  ctx.numArrayParams.clear();
  if (ctx.hasThreadHatch) return;
  for (const auto& [name, info] : ctx.analysis.globals)
    if (info.kind == vkArray && name != "ARGV" && name != "ENVIRON" && name != "SIGINFO" &&
        !isNimSpecialVar(name) && !ctx.analysis.lexicalLets.contains(name) &&
        isNumericGlobalArray(ctx.analysis, name) && !ctx.optionScalars.contains(name) &&
        !ctx.fieldJit.jitArrSlot.contains(name) && !isIntArray(ctx, name) && !isU8Array(ctx, name))
      ctx.numArrays.insert(name);
  // Plain array parameters of the program's functions, each named once.
  NumParams params;
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkFunctionDef) continue;
    const StrList& ps = item->fnParams();
    for (size_t i = 0; i < ps.size(); ++i)
      if (isPlainNumArrayParam(ctx, item.get(), i) &&
          !intArrayParamHeld(ctx, item->fnName(), ps[i]))
        params[item->fnName()].insert(ps[i]);
  }
  // Dropping a parameter can make further calls unfit. If f(a) calls g(a) and some call passes f a
  // string array, f's a goes first and g's parameter follows, in the next pass at the latest.
  // Without candidates the loop does not start.
  for (bool changed = !params.empty(); changed;) {
    changed = false;
    for (const NodeRef& item : program->items())
      dropUnfitParams(ctx, item.get(), item->kind() == nkFunctionDef ? item->fnName() : "", false,
                      params, changed);
  }
  // Functions whose parameters were all dropped stay in the map with an empty set, so ask through
  // numArrayParamHeld and not by the presence of the function.
  ctx.numArrayParams = std::move(params);
}

bool numArrayParamHeld(const CodegenCtx& ctx, const std::string& fn, const std::string& p) {
  auto it = ctx.numArrayParams.find(fn);
  return it != ctx.numArrayParams.end() && it->second.contains(p);
}

bool isNumArray(const CodegenCtx& ctx, const std::string& name) {
  // As in isIntArray, a local entry decides alone and hides the global.
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end()) return it->second.numArray;
  return ctx.numArrays.contains(name) && !isIntArray(ctx, name) && !isU8Array(ctx, name);
}

bool nimPairStoreOff() {
  // The environment is read once, at the first call, and later changes have no effect. Any
  // non-empty value switches it off, so 0 does too, while an empty value counts as unset.
  static const bool off = [] {
    const char* v = std::getenv("OMBRIX_PAIRSTORE_OFF");
    return v && *v;
  }();
  return off;
}

// Takes generated text apart again. With K = t1, KEY = i + 1, V = t2, VAL = 5 and A = cnt, out
// becomes {t1, i + 1, cnt, 5}; the name t2 is checked but not returned. On false, out is left as
// it was.
bool matchIntKeySetBlock(const std::string& text, IntArrayStore& out) {
  // "(let K = KEY; let V = VAL; arrSetKVIntI(A, K, ombrixNumStr(float64(K), awkCONVFMT), V))"
  auto take = [&](size_t& at, const std::string& until, std::string& piece) {
    // Cuts at the first match of until and moves at past it. The pieces must therefore be taken in
    // the order in which they stand in the text.
    size_t end = text.find(until, at);
    if (end == std::string::npos) return false;
    piece = text.substr(at, end - at);
    at = end + until.size();
    return true;
  };
  const std::string head = "(let ";
  if (text.rfind(head, 0) != 0) return false;
  size_t at = head.size();
  std::string k, key, v, val, arr;
  if (!take(at, " = ", k) || !take(at, "; let ", key) || !take(at, " = ", v) ||
      !take(at, "; arrSetKVIntI(", val) || !take(at, ", ", arr))
    return false;
  // The tail is rebuilt from the names just read, so it matches only if the same K and V come back
  // in the call. A cut inside a nested let that binds another name is caught here.
  const std::string tail = k + ", ombrixNumStr(float64(" + k + "), awkCONVFMT), " + v + "))";
  // The comparison runs to the end of text, so anything after the closing brackets makes it fail.
  if (text.compare(at, std::string::npos, tail) != 0) return false;
  // The array must be a single word. A comma followed by a blank cannot be in it, as the cut was
  // made there, but a lone blank or comma still could.
  if (arr.find_first_of(" ,") != std::string::npos) return false;
  out = IntArrayStore{k, key, arr, val};
  return true;
}

namespace {

// One program item reaches a field, NF or the record. Code outside rules
// and functions (methods, top-level declarations) is looked at whole; an
// actor's rules are its worker's own program.
bool itemUsesFields(const Node* it) {
  // For functions and rules only the parts that run are walked, and for other kinds the whole
  // item.
  switch (it->kind()) {
    case nkNamespaceActor:
      return false;
    case nkFunctionDef:
      return usesFields(it->fnBody().get());
    case nkRule: {
      const Node* pat = it->rulePattern().get();
      // A rule without an action prints the record, so it uses $0 whatever its pattern is.
      if (!it->ruleAction()) return true;
      // Only expression and range patterns hold code that could read the record. For other
      // patterns the action alone decides.
      if (pat && pat->kind() == nkPatExpr && usesFields(pat->peExpr().get())) return true;
      if (pat && pat->kind() == nkPatRange &&
          (usesFields(pat->prFrom().get()) || usesFields(pat->prTo().get())))
        return true;
      return usesFields(it->ruleAction().get());
    }
    default:
      return usesFields(it);
  }
}

}  // namespace

// Actors count as no here. prepareContext looks into their rules and functions separately.
bool programUsesFields(const Node* program) {
  for (const NodeRef& item : program->items())
    if (itemUsesFields(item.get())) return true;
  return false;
}

// Looks into top-level functions and rule actions only. A next inside an actor does not count.
bool programUsesNext(const Node* program) {
  for (const NodeRef& item : program->items()) {
    const Node* it = item.get();
    if (it->kind() == nkFunctionDef && usesNextStmt(it->fnBody().get())) return true;
    if (it->kind() == nkRule && usesNextStmt(it->ruleAction().get())) return true;
  }
  return false;
}

// Everything but BEGIN counts, so a range or signal pattern makes the answer yes as well.
bool hasMainRules(const Node* program) {
  for (const NodeRef& item : program->items()) {
    const Node* it = item.get();
    if (it->kind() == nkRule && it->rulePattern() && it->rulePattern()->kind() != nkPatBegin)
      return true;
  }
  return false;
}

// Arrays used in actors that a hatch names as its target, in order of first use and without names
// the program already has as globals. Hatches that start a function are left out.
std::vector<std::string> collectActorArrays(const CodegenCtx& ctx, const Node* program) {
  std::set<std::string> targets;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkHatch && !n->hatchIsFn()) targets.insert(n->hatchNs());
    return true;
  });
  std::vector<std::string> names;
  if (targets.empty()) return names;
  std::set<std::string> noted;
  auto note = [&](const std::string& name) {
    // The insert stands last, so it both records an accepted name and turns away its repeats.
    if (name.empty() || isNimSpecialVar(name) || name == "ENVIRON" || name == "ARGV" ||
        ctx.analysis.globals.contains(name) || !noted.insert(name).second)
      return;
    names.push_back(name);
  };
  for (const NodeRef& item : program->items()) {
    if (item->kind() != nkNamespaceActor) continue;
    // The hatch gives its target as one string and the actor its path in parts, so the parts are
    // joined before comparing.
    if (!targets.contains(joinNsPath(item->nsActorPath()))) continue;
    walkPreOrder(item.get(), [&](const Node* n) {
      if (const std::string* name = arrayUseOf(n).name) note(*name);
      return true;
    });
  }
  return names;
}

// Fills the context that the other scans read, so it comes before them. It expects a fresh
// context: several fields are only added to or set to true, not reset.
void prepareContext(CodegenCtx& ctx, const Node* program, const std::vector<int64_t>& jitFieldNums,
                    bool jitUsesNF, const std::vector<std::string>& jitArrNames) {
  ctx.hasThreadHatch = anyNode(
      program, [](const Node* n) { return n->kind() == nkHatch && n->hatchCarrier() == "thread"; });
  ctx.hasInProcHatch = anyNode(program, [](const Node* n) {
    if (n->kind() != nkHatch) return false;
    const std::string& c = n->hatchCarrier();
    return c == "inline" || c == "thread" || c == "coop";
  });
  ctx.threadHatchTargets.clear();
  for (const NodeRef& item : program->items()) {
    // The prefixes keep functions and actors of the same name apart: function run is entered as
    // f:run, and an actor with the path net, io as a:net.io.
    if (item->kind() == nkFunctionDef) ctx.threadHatchTargets.insert("f:" + item->fnName());
    if (item->kind() != nkNamespaceActor) continue;
    std::string path;
    for (const std::string& p : item->nsActorPath()) path += (path.empty() ? "" : ".") + p;
    ctx.threadHatchTargets.insert("a:" + path);
  }
  // Notes for each function with a leading underscore which source files define it, each file
  // once. More than one file under a name means the name alone does not identify the function.
  for (const NodeRef& item : program->items()) {
    const Node* it = item.get();
    if (it->kind() != nkFunctionDef || it->fnName().empty() || it->fnName()[0] != '_' ||
        it->srcFile.empty())
      continue;
    std::vector<std::string>& srcs = ctx.privateFnSrcs[it->fnName()];
    if (std::find(srcs.begin(), srcs.end(), it->srcFile) == srcs.end()) srcs.push_back(it->srcFile);
  }
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkCall && !n->callIsBuiltin()) {
      // A missing entry starts at 0, so the result is the largest count seen: calls f(1) and f(1,
      // 2, 3) leave 3.
      int64_t& m = ctx.fnCallMaxArgs[n->callName()];
      m = std::max<int64_t>(m, int64_t(n->callArgs().size()));
    }
    return true;
  });
  // The list is complete before the first name is put into globals, so the additions cannot affect
  // the check against globals that built it.
  for (const std::string& name : collectActorArrays(ctx, program)) {
    VarInfo array;
    array.kind = vkArray;
    ctx.analysis.globals.put(name, array);
  }
  // A program that never reaches the record keeps the minimal record state;
  // an actor's rules count too, as its worker reads records of its own.
  ctx.fieldsActive = programUsesFields(program);
  // Needed only when the main program itself never reaches the record. Other items inside an actor
  // are not looked at.
  for (const NodeRef& item : program->items()) {
    if (ctx.fieldsActive) break;
    if (item->kind() != nkNamespaceActor) continue;
    for (const NodeRef& inner : item->nsActorItems())
      if ((inner->kind() == nkRule || inner->kind() == nkFunctionDef) &&
          itemUsesFields(inner.get()))
        ctx.fieldsActive = true;
  }
  for (const NodeRef& item : program->items())
    if (item->kind() == nkRule && item->rulePattern() && item->rulePattern()->kind() == nkPatSignal)
      ctx.hasSignals = true;
  NimFieldJit& fj = ctx.fieldJit;
  // Slots follow the order of jitFieldNums, with NF after the last field. Fields 1 and 3 with NF
  // give $1 slot 0, $3 slot 1, NF slot 2 and a stride of 3. With neither, the slots keep their
  // defaults.
  if (!jitFieldNums.empty() || jitUsesNF) {
    for (size_t i = 0; i < jitFieldNums.size(); ++i) fj.jitFieldSlot[jitFieldNums[i]] = int64_t(i);
    if (jitUsesNF) fj.jitNFSlot = int64_t(jitFieldNums.size());
    fj.jitFieldStride = int64_t(jitFieldNums.size()) + (jitUsesNF ? 1 : 0);
  }
  // The names are expected to be distinct: emplace keeps the first slot of a repeated name, but
  // the counter moves on all the same.
  for (const std::string& a : jitArrNames) fj.jitArrSlot.emplace(a, fj.jitArrCount++);
}

std::set<std::string> collectStructNames(const Node* program) {
  std::set<std::string> names;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() == nkStructDef) names.insert(n->structName());
    return true;
  });
  return names;
}

// Tells whether struct data must be present at run time: a trait, impl, freeze or field access is
// enough, and so is a call by a struct's name or to a reflection name.
bool usesStructsDynamically(const Node* program, const std::set<std::string>& names) {
  return anyNode(program, [&](const Node* n) {
    switch (n->kind()) {
      case nkTraitDef:
      case nkImplDef:
      case nkFreeze:
      case nkFieldAccess:
        return true;
      case nkCall:
        return names.count(n->callName()) != 0 || isReflectionName(n->callName());
      default:
        return false;
    }
  });
}

// Stores the field names and types of the top-level structs in ctx in any case, and emits
// registration lines only if the program uses structs dynamically. Final fields are recorded only
// in that case too.
void registerStructs(CodegenCtx& ctx, const Node* program, Lines& finalLines, Lines& fieldLines) {
  const bool dynamic = usesStructsDynamically(program, collectStructNames(program));
  ctx.makesStructs = anyNode(
      program, [](const Node* n) { return n->kind() == nkCall && n->callName() == "MakeStruct"; });
  for (const NodeRef& item : program->items()) {
    const Node* it = item.get();
    if (it->kind() != nkStructDef) continue;
    const std::string& name = it->structName();
    std::vector<std::string> fields(it->structFields().begin(), it->structFields().end());
    std::vector<std::string> types;
    for (const TypeExprRef& t : it->structFieldTypes()) {
      // A field without a type gets an empty string, so types keeps the same length and order as
      // fields.
      types.push_back(t ? t->name : "");
      if (isSignedIntFieldType(types.back())) ctx.hasIntFields = true;
    }
    ctx.structDefs[name] = fields;
    ctx.structFieldTypes[name] = types;
    if (!dynamic) continue;
    // A struct P with fields x and y gives registerStructFields("P", @["x", "y"]).
    fieldLines.push_back("registerStructFields(\"" + name + "\", @[" + quotedList(fields) + "])");
    fieldLines.push_back("registerStructFieldTypes(\"" + name + "\", @[" + quotedList(types) +
                         "])");
    std::vector<std::string> finals;
    // The list of final flags may be shorter than the field list, and a field past its end is not
    // final.
    for (size_t j = 0; j < fields.size(); ++j)
      if (j < it->structFieldFinal().size() && it->structFieldFinal()[j])
        finals.push_back(fields[j]);
    ctx.structFinalFields[name].insert(finals.begin(), finals.end());
    if (!finals.empty())
      finalLines.push_back("registerStructFinalFields(\"" + name + "\", @[" + quotedList(finals) +
                           "])");
  }
}

// The number in a flag name is the item's index among all program items, not a count of ranges.
// Ranges at items 1 and 4 give awkRangeActive_1 and awkRangeActive_4, so code using a flag must
// number the items the same way.
std::vector<std::string> rangeFlagNames(const Node* program) {
  std::vector<std::string> names;
  const NodeList& items = program->items();
  for (size_t i = 0; i < items.size(); ++i) {
    const Node* it = items[i].get();
    if (it->kind() == nkRule && it->rulePattern() && it->rulePattern()->kind() == nkPatRange)
      names.push_back("awkRangeActive_" + std::to_string(i));
  }
  return names;
}

std::vector<std::pair<std::string, int64_t>> collectHoistedRegexes(const Node* program) {
  std::vector<std::pair<std::string, int64_t>> out;
  std::set<std::string> seen;
  auto scan = [&](const Node* root) {
    // A rule may lack its pattern or its action, which then arrives here as null.
    if (!root) return;
    walkPreOrder(root, [&](const Node* n) {
      if (n->kind() == nkRegex && seen.insert(n->reText()).second)
        out.emplace_back(n->reText(), n->line);
      return true;
    });
  };
  for (const NodeRef& item : program->items()) {
    const Node* it = item.get();
    if (it->kind() == nkFunctionDef) {
      scan(it->fnBody().get());
    } else if (it->kind() == nkRule) {
      scan(it->rulePattern().get());
      scan(it->ruleAction().get());
    }
  }
  return out;
}

}  // namespace ombrix
