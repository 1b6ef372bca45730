// The `with arena` escape check: which names an arena block owns, which
// expressions may yield a value allocated in its region, every route by which
// such a value can leave the block, and per-parameter leak summaries of the
// user functions it is passed to (a monotone fixpoint, so recursion ends).
#include "frontend/infer/arena_escape.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/builtin_registry.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

using Names = std::unordered_set<std::string>;
using Counts = std::unordered_map<std::string, int64_t>;

// Looks for routes by which a value allocated inside a `with arena` block could outlive it, and
// adds an error for each one it cannot rule out. checkArenaEscapes gathers program facts into one
// ArenaCtx, then runs checkArenaBlock per block: it decides which names the block owns, walks the
// statements with walkEscapes, and turns calls of user functions into leak questions. solveLeaks
// answers these through paramLeaks, which runs the same walker over the callee's body in summary
// mode. The facts must be complete before the first block, and leak answers carry over to later
// blocks.
constexpr std::string_view kMsgPrefix = "arena: a value owned by the `with arena` scope escapes ";

constexpr std::string_view kNumericBuiltinsList[] = {
    "sub",    "int",    "sin",    "cos",   "exp",   "log",   "and",    "gsub",
    "sqrt",   "rand",   "index",  "match", "split", "atan2", "srand",  "close",
    "length", "system", "fflush", "or",    "xor",   "compl", "lshift", "rshift"};
constexpr std::string_view kNumericTypeNamesList[] = {"i8",   "i16", "i32", "i64",  "int",
                                                      "u8",   "u16", "u32", "u64",  "uint",
                                                      "byte", "f32", "f64", "float"};
constexpr std::string_view kElementAccessorsList[] = {
    "get_path",  "GetPath",  "peek_front", "PeekFront", "peek_back", "PeekBack",
    "pop_front", "PopFront", "pop_back",   "PopBack",   "dequeue",   "Dequeue"};

// The classic AWK built-ins and `send`: none keeps an argument beyond the
// call except through the stores that the checks below name.
constexpr std::string_view kClassicBuiltinsList[] = {
    "length", "substr", "index", "split", "sub", "gsub",  "match",  "sprintf", "sin",     "cos",
    "atan2",  "exp",    "log",   "sqrt",  "int", "rand",  "srand",  "tolower", "toupper", "system",
    "close",  "fflush", "and",   "or",    "xor", "compl", "lshift", "rshift"};

// Packed (one text, offsets): constant data with no pointers to relocate.
constexpr auto kNumericBuiltins = packNames<kNumericBuiltinsList>();
constexpr auto kNumericTypeNames = packNames<kNumericTypeNamesList>();
constexpr auto kElementAccessors = packNames<kElementAccessorsList>();
constexpr auto kClassicBuiltins = packNames<kClassicBuiltinsList>();

// Used both for coercion targets and for calls that convert by type name. A bool is accepted
// beside the listed names because it, too, holds no pointer into the region.
bool isNumericTypeName(std::string_view n) { return kNumericTypeNames.contains(n) || n == "bool"; }

// In smArena the walker reads an arena block and reports errors. In smSummary it reads a function
// body and only sets ArenaWalk::leaked, because the error belongs at the call inside the arena.
enum ScanMode : uint8_t { smArena = 0, smSummary = 1 };

struct ArenaEnv {
  // Names whose value may live in the region. Membership alone does not make a use owned: a name
  // that is also in numeric yields a plain number, and so does an element of a name in numElems.
  Names owned;
  Names numeric;
  Names numElems;
  // True while an arena block's own text is judged, where literals, ranges, lambdas and struct
  // constructors allocate in the region. It stays false in a summary, where only the parameter in
  // question and what derives from it count as owned.
  bool lexicalAlloc = false;
};

// An owned argument handed to a user function. Whether that leaks depends on the callee's body, so
// the walker only records the question, and the caller of the walker settles it afterwards.
struct PendingCall {
  Node* node = nullptr;
  std::string fn;
  int64_t param = 0;
  // One character per callee parameter, '1' when the call supplies it and '0' when not. For three
  // parameters with the middle one omitted it is "101". It is part of the leak key because an
  // omitted parameter is a plain local of the callee.
  std::string filled;
  std::string callName;
};

using LeakKey = std::tuple<std::string, int64_t, std::string>;

struct ArenaCtx {
  explicit ArenaCtx(AnalysisResult& r) : res(r) {}
  AnalysisResult& res;
  std::unordered_map<std::string, Node*> defs;
  Names externs;
  Names structs;
  std::unordered_map<std::string, std::string> origNames;
  std::unordered_map<std::string, BuiltinResult> builtinResult;
  std::unordered_map<std::string, BuiltinEffect> builtinEffect;
  std::vector<Diagnostic> errors;
  Names seenErr;
  // The answers so far, keyed by function, parameter index and filled mask. An entry starts as
  // false and can only turn true, which is what lets solveLeaks end even when functions call each
  // other in a cycle.
  std::map<LeakKey, bool> leakMemo;
  bool leakChanged = false;
  // Per function, the generated temporaries that are referenced nowhere outside its body. A
  // summary treats them as locals, so a store into one is not a leak.
  std::unordered_map<std::string, Names> fnTemps;
  // Per user function: 1 when every return yields a number, 0 when not, -1
  // while being decided (a cycle answers "not").
  std::unordered_map<std::string, int8_t> numericReturns;
};

struct ArenaWalk {
  ScanMode mode = smArena;
  ArenaEnv env;
  // Names a store may target without escaping. It points at a set held by the caller, which must
  // stay alive until the walk is done.
  const Names* local = nullptr;
  std::string fnName;
  bool leaked = false;
  std::vector<PendingCall> pending;
  bool isLocal(const std::string& n) const { return local->count(n) != 0; }
};

// ---- Program facts -------------------------------------------------------

// Preorder, iteratively: the whole program is walked, and it may hold very
// deep chains.
void collectArenas(Node* root, const std::string& fn,
                   std::vector<std::pair<Node*, std::string>>& out) {
  std::vector<std::pair<Node*, std::string>> work{{root, fn}};
  while (!work.empty()) {
    auto [n, inFn] = std::move(work.back());
    work.pop_back();
    if (!n) continue;
    // The function name travels with each work item, so a block is paired with the function around
    // it, and a block outside every function keeps the name passed in.
    if (n->kind() == nkFunctionDef) inFn = n->fnName();
    if (n->kind() == nkBlock && n->blkArena()) out.emplace_back(n, inFn);
    std::vector<Node*> kids;
    forEachChild(n, [&kids](Node* c) { kids.push_back(c); });
    // Children are pushed in reverse because the stack pops the last one first; this keeps the
    // blocks in source order, and with them the errors.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.emplace_back(*it, inFn);
  }
}

// Iterative: the whole program is counted, and it may hold very deep chains.
void countNameRefs(Node* root, Counts& counts) {
  // Counts uses, not declarations: a let adds nothing for its own name, while a for-in loop adds
  // one for its variable and one for its array. Comparing the count of a subtree with that of the
  // program tells whether a name is used only there.
  std::vector<Node*> work{root};
  while (!work.empty()) {
    Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    switch (n->kind()) {
      case nkVar:
        counts[n->varName()]++;
        break;
      case nkIndex:
        counts[n->idxArr()]++;
        break;
      case nkIn:
        counts[n->inArr()]++;
        break;
      case nkDelete:
        counts[n->delArr()]++;
        break;
      case nkForIn:
        counts[n->fiVar()]++;
        counts[n->fiArr()]++;
        break;
      default:
        break;
    }
    forEachChild(n, [&work](Node* c) { work.push_back(c); });
  }
}

void collectLets(Node* n, std::vector<Node*>& out) {
  if (!n) return;
  if (n->kind() == nkLet) out.push_back(n);
  forEachChild(n, [&](Node* c) { collectLets(c, out); });
}

ParamMode paramModeOf(const Node* def, int64_t i) {
  // The mode list may be shorter than the parameter list, so an index past its end means the
  // default mode.
  if (!def || i < 0) return pmDefault;
  const auto& modes = def->fnParamModes();
  return size_t(i) < modes.size() ? modes[size_t(i)] : pmDefault;
}

// A local of the named function hides a global of the same name; an empty function name goes
// straight to the globals, and a name found in neither is vkUnknown.
VarKind lookupVarKind(const AnalysisResult& res, const std::string& fn, const std::string& name) {
  if (!fn.empty()) {
    if (const FuncInfo* f = res.functions.find(fn))
      if (const VarInfo* v = f->locals.find(name)) return v->kind;
  }
  if (const VarInfo* v = res.globals.find(name)) return v->kind;
  return vkUnknown;
}

bool isNumericBuiltin(const ArenaCtx& cx, const std::string& name) {
  if (name.empty()) return false;
  // The fixed list is asked before the registry, so its names are numeric whatever their row says.
  // A name with no row may still be numeric as a conversion, such as i32(x).
  if (kNumericBuiltins.contains(name)) return true;
  auto it = cx.builtinResult.find(name);
  if (it != cx.builtinResult.end()) return it->second == brNumeric;
  return isNumericTypeName(name);
}

bool isNumericExpr(const ArenaCtx& cx, const ArenaEnv& env, const Node* e);

// Every return statement of the body (lambdas aside) yields a number. A path
// that falls off the end yields the uninitialised value, which owns nothing.
bool returnsOnlyNumbers(const ArenaCtx& cx, const Node* def) {
  // The returns are judged with no known numeric variables. So `return n + 1` counts as a number
  // when no overload of + is defined, but `return n` does not, and neither does a return without a
  // value.
  static const ArenaEnv kEmpty;
  std::vector<const Node*> work{def->fnBody().get()};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n || n->kind() == nkLambda) continue;
    if (n->kind() == nkReturn && !isNumericExpr(cx, kEmpty, n->retVal().get())) return false;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return true;
}

// Whether every return yields a number, so the result owns nothing. The
// record's returnPure is stricter than ownership needs (it is also cleared
// for paths that fall off the end, which return no arena value), so the
// returns themselves are checked here.
bool returnsNumeric(const ArenaCtx& cx, const std::string& fn) {
  auto it = cx.defs.find(fn);
  if (it != cx.defs.end() && isNumericType(it->second->fnRetType().get())) return true;
  const FuncInfo* f = cx.res.functions.find(fn);
  if (!f || f->isExtern || it == cx.defs.end()) return false;
  auto& memo = const_cast<ArenaCtx&>(cx).numericReturns;
  // The entry is set to -1 before the body is examined, so a recursive call finds it and gets the
  // answer "not numeric" instead of looping for ever.
  auto [m, fresh] = memo.try_emplace(fn, int8_t(-1));
  if (!fresh) return m->second == 1;
  bool yes = returnsOnlyNumbers(cx, it->second);
  // The map is indexed again rather than written through m, because the nested calls may have
  // added entries and a rehash invalidates iterators.
  memo[fn] = yes ? 1 : 0;
  return yes;
}

bool isBuiltinLike(const ArenaCtx& cx, const Node* call) {
  // A name with no definition in the program counts as built-in here, which takes in externs and
  // struct constructors as well; callers that treat those differently must test for them first.
  return call->callIsBuiltin() || !cx.defs.count(call->callName());
}

// Taking an element out of a collection whose elements are numbers gives a number, even though the
// collection itself is owned. This can only be told when the collection is passed as a plain
// variable.
bool numericAccessorOf(const ArenaEnv& env, const Node* call) {
  const NodeList& args = call->callArgs();
  return kElementAccessors.contains(call->callName()) && !args.empty() && args[0] &&
         args[0]->kind() == nkVar && env.numElems.count(args[0]->varName());
}

// The user function an operator dispatches to, when the program defines one.
const std::string* overloadOf(const ArenaCtx& cx, const Node* bin, bool valueOnly) {
  static const std::string kFns[] = {"__trait_dispatch_add",
                                     "__trait_dispatch_sub",
                                     "__trait_dispatch_mul",
                                     "__trait_dispatch_div",
                                     "__trait_dispatch_mod",
                                     "",
                                     "__trait_dispatch_cmp",
                                     "__trait_dispatch_cmp",
                                     "__trait_dispatch_cmp",
                                     "__trait_dispatch_cmp",
                                     "__trait_dispatch_eq",
                                     "__trait_dispatch_eq",
                                     "",
                                     "",
                                     "__trait_dispatch_band",
                                     "__trait_dispatch_bor"};
  // The operator's enum value is the index into the table above, so the two orders must stay in
  // step. An empty entry is an operator that never dispatches.
  size_t op = size_t(bin->binOp());
  if (op >= std::size(kFns) || kFns[op].empty()) return nullptr;
  // Comparisons read the dispatch result as a number.
  if (valueOnly && op >= size_t(boLt) && op <= size_t(boNe)) return nullptr;
  return cx.defs.count(kFns[op]) ? &kFns[op] : nullptr;
}

const std::string* negOverloadOf(const ArenaCtx& cx, const Node* un) {
  static const std::string kNeg = "__trait_dispatch_neg";
  return un->unOp() == uoNeg && cx.defs.count(kNeg) ? &kNeg : nullptr;
}

// True only if the value is surely a number and so cannot point into the region; anything unknown
// is false. Arithmetic, comparisons and increments give numbers unless a user overload takes over,
// and a compound assignment such as `x += s` is always numeric, while `x = s` is as numeric as s.
bool isNumericExpr(const ArenaCtx& cx, const ArenaEnv& env, const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkBinary:
      return !overloadOf(cx, e, true) || returnsNumeric(cx, *overloadOf(cx, e, true));
    case nkUnary:
      return !negOverloadOf(cx, e) || returnsNumeric(cx, *negOverloadOf(cx, e));
    case nkNumber:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkMatch:
    case nkIn:
    case nkGetline:
      return true;
    case nkVar:
      return env.numeric.count(e->varName()) != 0;
    case nkIndex:
      return env.numElems.count(e->idxArr()) != 0;
    case nkAssign:
      return e->asgnOp() != aoAssign || isNumericExpr(cx, env, e->asgnValue().get());
    case nkTernary:
      return isNumericExpr(cx, env, e->ternThen().get()) &&
             isNumericExpr(cx, env, e->ternElse().get());
    case nkCall:
      if (isBuiltinLike(cx, e))
        return isNumericBuiltin(cx, e->callName()) || numericAccessorOf(env, e);
      return returnsNumeric(cx, e->callName());
    case nkCoerce:
      return isNumericTypeName(e->coerceTargetType());
    default:
      return false;
  }
}

// Finds the candidates that some write may turn into a non-number. Besides plain assignments it
// covers writes made on the side: loop variables, select bindings, the third argument of sub and
// gsub, getline and getval targets, and variables passed to inout or alias parameters.
struct Demoter {
  const ArenaCtx& cx;
  const ArenaEnv& snap;
  const Names& candidates;
  std::vector<std::string>& drops;
  void demote(const std::string& n) {
    // Tested against the round's snapshot, so a name already dropped in an earlier round is not
    // listed again.
    if (candidates.count(n) && snap.numeric.count(n)) drops.push_back(n);
  }
  void visit(Node* n) {
    if (!n) return;
    switch (n->kind()) {
      case nkForIn:
        demote(n->fiVar());
        break;
      case nkSelect:
        for (const SelectGuard& g : n->selGuards())
          if (!g.sgBind.empty()) demote(g.sgBind);
        break;
      case nkAssign:
        if (n->asgnOp() == aoAssign && n->asgnTarget() && n->asgnTarget()->kind() == nkVar &&
            !isNumericExpr(cx, snap, n->asgnValue().get()))
          demote(n->asgnTarget()->varName());
        break;
      case nkCall: {
        const NodeList& args = n->callArgs();
        const std::string& name = n->callName();
        if ((name == "sub" || name == "gsub") && args.size() > 2 && args[2] &&
            args[2]->kind() == nkVar)
          demote(args[2]->varName());
        auto d = cx.defs.find(name);
        if (!n->callIsBuiltin() && d != cx.defs.end()) {
          const Node* def = d->second;
          size_t lim = std::min(def->fnParams().size(), def->fnParamModes().size());
          for (size_t i = 0; i < args.size() && i < lim; ++i) {
            ParamMode m = def->fnParamModes()[i];
            if ((m == pmInout || m == pmAlias) && args[i] && args[i]->kind() == nkVar)
              demote(args[i]->varName());
          }
        }
        break;
      }
      case nkGetline:
        if (n->glTarget() && n->glTarget()->kind() == nkVar) demote(n->glTarget()->varName());
        break;
      case nkGetval:
        if (n->gvTarget() && n->gvTarget()->kind() == nkVar) demote(n->gvTarget()->varName());
        break;
      default:
        break;
    }
    forEachChild(n, [this](Node* c) { visit(c); });
  }
};

// Starts by believing that every untyped let is a number and removes those that prove otherwise,
// until a round removes none. With a = 1, b = a and a later a = "x", the first round drops a, the
// second drops b because its initializer is no longer numeric, and the third changes nothing. A
// let without an initializer is dropped in the first round.
void inferNumericLets(const ArenaCtx& cx, ArenaEnv& env, const std::vector<Node*>& lets,
                      Node* block) {
  Names candidates;
  for (Node* l : lets)
    if (!l->declType() && !env.numeric.count(l->declName())) candidates.insert(l->declName());
  if (candidates.empty()) return;
  for (const std::string& c : candidates) env.numeric.insert(c);
  for (;;) {
    // Each round judges against a fixed copy, and the drops are applied after it, so the result
    // does not depend on the order in which statements are visited.
    const ArenaEnv snap = env;
    std::vector<std::string> drops;
    Demoter d{cx, snap, candidates, drops};
    for (Node* l : lets)
      if (candidates.count(l->declName()) && !isNumericExpr(cx, snap, l->declInit().get()))
        d.demote(l->declName());
    d.visit(block);
    bool changed = false;
    for (const std::string& n : drops) changed |= env.numeric.erase(n) != 0;
    if (!changed) return;
  }
}

// ---- Ownership of expressions ---------------------------------------------

bool lambdaCapturesOwned(const ArenaEnv& env, const Node* lam) {
  // Any mention of an owned name in the body counts as a capture, including one that holds a
  // number, so this leans towards reporting.
  std::vector<const Node*> work{lam->lamBody().get()};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkVar && env.owned.count(n->varName())) return true;
    if (n->kind() == nkIndex && env.owned.count(n->idxArr())) return true;
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return false;
}

bool isOwnedExpr(const ArenaCtx& cx, const ArenaEnv& env, const Node* e);

bool anyOwned(const ArenaCtx& cx, const ArenaEnv& env, const NodeList& list) {
  for (const NodeRef& n : list)
    if (isOwnedExpr(cx, env, n.get())) return true;
  return false;
}

// Whether the value of an expression may point into the region. The rule is that a result is owned
// when something it could be built from is owned, and numbers end the chain. It leans towards yes:
// a user function given one owned argument is taken to return it, unless all its returns are
// numeric.
bool isOwnedExpr(const ArenaCtx& cx, const ArenaEnv& env, const Node* e) {
  // Concatenation chains are followed in a loop: they may be very long.
  while (e && e->kind() == nkConcat) {
    if (isOwnedExpr(cx, env, e->catR().get())) return true;
    e = e->catL().get();
  }
  if (!e) return false;
  NodeKind k = e->kind();
  // Kinds placed before nkComptime in the enum get one common rule, owned if any child is. A kind
  // moved across that boundary changes its treatment without any error from the compiler.
  if (k < nkComptime) {
    bool hit = false;
    forEachChild(e, [&](const Node* c) { hit = hit || isOwnedExpr(cx, env, c); });
    return hit;
  }
  switch (k) {
    case nkBinary: {
      // An operator that dispatches to a user overload is a call of it.
      const std::string* fn = overloadOf(cx, e, true);
      if (!fn || returnsNumeric(cx, *fn)) return false;
      return isOwnedExpr(cx, env, e->binL().get()) || isOwnedExpr(cx, env, e->binR().get());
    }
    case nkUnary: {
      const std::string* fn = negOverloadOf(cx, e);
      return fn && !returnsNumeric(cx, *fn) && isOwnedExpr(cx, env, e->unOperand().get());
    }
    case nkVar:
      // A reference to a function by name shares the variable node kind but allocates nothing in
      // the region.
      return env.owned.count(e->varName()) && !env.numeric.count(e->varName()) &&
             !e->varIsFuncRef();
    case nkIndex:
      // An element of an owned collection is owned as well, except where the elements are known to
      // be numbers: then the element may leave the block although the collection may not.
      return env.owned.count(e->idxArr()) && !env.numElems.count(e->idxArr());
    case nkAssign:
      return e->asgnOp() == aoAssign && isOwnedExpr(cx, env, e->asgnValue().get());
    case nkTernary:
      return isOwnedExpr(cx, env, e->ternThen().get()) || isOwnedExpr(cx, env, e->ternElse().get());
    case nkRange:
      return env.lexicalAlloc;
    case nkCall: {
      const std::string& name = e->callName();
      // Struct constructors are tested before isBuiltinLike, which would also accept them. Inside
      // an arena block the constructor allocates in the region, so its result is owned even with
      // no arguments.
      if (!e->callIsBuiltin() && cx.structs.count(name))
        return env.lexicalAlloc || anyOwned(cx, env, e->callArgs());
      if (isBuiltinLike(cx, e)) {
        if (isNumericBuiltin(cx, name) || numericAccessorOf(env, e)) return false;
        return anyOwned(cx, env, e->callArgs());
      }
      if (returnsNumeric(cx, name)) return false;
      return anyOwned(cx, env, e->callArgs());
    }
    case nkLambda:
      return env.lexicalAlloc || lambdaCapturesOwned(env, e);
    case nkInvoke:
      return isOwnedExpr(cx, env, e->invCallee().get()) || anyOwned(cx, env, e->invArgs());
    case nkCollectionLit:
      return env.lexicalAlloc || anyOwned(cx, env, e->collElements()) ||
             anyOwned(cx, env, e->collKeys()) || anyOwned(cx, env, e->collValues());
    case nkCoerce:
      return !isNumericTypeName(e->coerceTargetType()) &&
             isOwnedExpr(cx, env, e->coerceExpr().get());
    case nkFieldAccess:
      return isOwnedExpr(cx, env, e->faTarget().get());
    case nkSlice:
      return isOwnedExpr(cx, env, e->sliceTarget().get());
    case nkTry:
      return isOwnedExpr(cx, env, e->tryExpr().get());
    default:
      return false;
  }
}

// ---- Reports -------------------------------------------------------------

void reportOnce(ArenaCtx& cx, const Node* at, std::string msg) {
  // The same spot can be reached by more than one path, so position and message together form the
  // key. Two different routes at one position are still both reported.
  std::string key = std::to_string(at->line) + ":" + std::to_string(at->col) + ":" + msg;
  if (!cx.seenErr.insert(std::move(key)).second) return;
  cx.errors.push_back(Diagnostic{std::move(msg), at->line, at->col});
}

void reportOrMark(ArenaCtx& cx, ArenaWalk& w, const Node* at, std::string_view route) {
  if (w.mode == smSummary) {
    w.leaked = true;
    return;
  }
  reportOnce(cx, at, std::string(kMsgPrefix) + std::string(route));
}

// The name that a store finally lands in: a target like a[i].x gives "a", a record field gives
// "$", and anything else gives an empty string. Callers treat the last two as outliving the block.
std::string rootName(const Node* t) {
  while (t) {
    switch (t->kind()) {
      case nkVar:
        return t->varName();
      case nkIndex:
        return t->idxArr();
      case nkField:
        return "$";
      case nkFieldAccess:
        t = t->faTarget().get();
        continue;
      case nkSlice:
        t = t->sliceTarget().get();
        continue;
      default:
        return "";
    }
  }
  return "";
}

std::string displayName(const ArenaCtx& cx, const std::string& name) {
  auto it = cx.origNames.find(name);
  return it == cx.origNames.end() ? name : it->second;
}

// Reports a store into something that is not local to the scope. The key of an indexed target is
// checked even when the stored value is a plain number, since outer[k] = 1 keeps k alive in the
// outer array. A local target is accepted whatever is stored in it.
void checkAssignEscape(ArenaCtx& cx, ArenaWalk& w, const Node* target, bool valueOwned) {
  if (!target) return;
  const std::string root = rootName(target);
  const bool local = !(root.empty() || root == "$") && w.isLocal(root);
  if (local) return;
  if (target->kind() == nkIndex)
    for (const NodeRef& sub : target->idxIndices())
      if (isOwnedExpr(cx, w.env, sub.get())) {
        reportOrMark(
            cx, w, sub.get(),
            "as a subscript key of '" + displayName(cx, root) + "', which outlives the scope");
        break;
      }
  if (valueOwned)
    reportOrMark(
        cx, w, target,
        root == "$" ? std::string("by assignment to the record (a field assignment)")
                    : "by assignment to '" + displayName(cx, root) + "', which outlives the scope");
}

void walkEscapes(ArenaCtx& cx, ArenaWalk& w, Node* n, bool inLambda);

// Walks only the parts of a target that are evaluated: subscripts, field numbers and slice bounds.
// The target itself must not go to walkEscapes, whose nkIndex case would report the same key a
// second time as an element reference.
void scanTarget(ArenaCtx& cx, ArenaWalk& w, Node* t, bool inLambda) {
  while (t && t->kind() == nkFieldAccess) t = t->faTarget().get();
  if (!t) return;
  switch (t->kind()) {
    case nkVar:
      return;
    case nkField:
      walkEscapes(cx, w, t->fldExpr().get(), inLambda);
      return;
    case nkIndex:
      for (const NodeRef& s : t->idxIndices()) walkEscapes(cx, w, s.get(), inLambda);
      return;
    case nkSlice:
      scanTarget(cx, w, t->sliceTarget().get(), inLambda);
      walkEscapes(cx, w, t->sliceStart().get(), inLambda);
      walkEscapes(cx, w, t->sliceEnd().get(), inLambda);
      return;
    default:
      walkEscapes(cx, w, t, inLambda);
  }
}

// ---- The escape walker -----------------------------------------------------

// A user function receiving `args` bound by `slots`: owned arguments become
// pending summaries, and inout or alias parameters are stores of their own.
void checkUserCall(ArenaCtx& cx, ArenaWalk& w, const Node* def, const std::string& name,
                   const std::vector<Node*>& args, const std::vector<int64_t>& slots) {
  std::string filled;
  for (int64_t s : slots) filled += s >= 0 ? '1' : '0';
  for (size_t p = 0; p < slots.size(); ++p) {
    // Slots map each parameter to an argument index, with -1 for a parameter the call leaves out.
    if (slots[p] < 0 || size_t(slots[p]) >= args.size()) continue;
    Node* a = args[size_t(slots[p])];
    if (isOwnedExpr(cx, w.env, a))
      w.pending.push_back(PendingCall{a, name, int64_t(p), filled, name});
  }
  bool anyArgOwned = false;
  for (Node* a : args) anyArgOwned = anyArgOwned || isOwnedExpr(cx, w.env, a);
  // One owned argument is enough to suspect every inout or alias parameter, because the callee
  // could copy the value from one parameter into another. Only arguments whose root is not local
  // are then reported.
  if (!anyArgOwned) return;
  for (size_t p = 0; p < slots.size(); ++p) {
    if (slots[p] < 0 || size_t(slots[p]) >= args.size()) continue;
    ParamMode m = paramModeOf(def, int64_t(p));
    if (m == pmInout || m == pmAlias) checkAssignEscape(cx, w, args[size_t(slots[p])], true);
  }
}

void checkCallEscapes(ArenaCtx& cx, ArenaWalk& w, Node* call) {
  const std::string& name = call->callName();
  const NodeList& args = call->callArgs();
  auto owned = [&](size_t i) { return i < args.size() && isOwnedExpr(cx, w.env, args[i].get()); };
  auto d = cx.defs.find(name);
  if (!call->callIsBuiltin() && d != cx.defs.end()) {
    ArgBinding b = bindNamedArgs(call->callArgNames(), args.size(), d->second->fnParams());
    // A call whose arguments cannot be bound has no slots to reason about, so it raises no escape
    // question here.
    if (b.error.empty()) {
      std::vector<Node*> raw;
      for (const NodeRef& a : args) raw.push_back(a.get());
      checkUserCall(cx, w, d->second, name, raw, b.slots);
    }
  } else if (!call->callIsBuiltin() && !cx.builtinResult.count(name) &&
             !kClassicBuiltins.contains(name) && !cx.externs.count(name) &&
             !cx.structs.count(name)) {
    // Unresolved: it may keep whatever it is given. A built-in's effects
    // are its registry row's, checked below.
    for (size_t i = 0; i < args.size(); ++i)
      if (owned(i)) {
        reportOrMark(
            cx, w, args[i].get(),
            "as an argument of '" + shownName(name) + "', which cannot be proven not to retain it");
        break;
      }
    return;
  }
  if (name == "sub" || name == "gsub") {
    if (args.size() < 2) return;
    // The second argument is the replacement text, which ends up in the target. With two arguments
    // that target is $0, which lives beyond the block; with three it is the last argument, judged
    // like an assignment.
    bool rep = owned(1);
    if (args.size() == 2) {
      if (rep) reportOrMark(cx, w, args[1].get(), "through " + name + "() into the record ($0)");
    } else {
      checkAssignEscape(cx, w, args[2].get(), rep);
    }
  } else if (name == "send") {
    if (args.size() >= 2 && owned(1)) reportOrMark(cx, w, args[1].get(), "through a channel send");
  } else if (name == "split") {
    // The pieces of the subject string land in the array, so an owned subject is a store into that
    // array.
    if (args.size() >= 2 && owned(0)) {
      std::string root = rootName(args[1].get());
      if (!w.isLocal(root))
        reportOrMark(cx, w, args[0].get(),
                     "through split() into array '" + displayName(cx, root) + "'");
    }
  } else {
    auto eff = cx.builtinEffect.find(name);
    // What matters for the remaining built-ins is storing into the first argument: an owned value
    // among the later ones then goes into that container, which has to be local.
    if (eff == cx.builtinEffect.end() || eff->second != beMutatesArg0 || args.empty()) return;
    bool later = false;
    for (size_t i = 1; i < args.size(); ++i) later = later || owned(i);
    if (!later) return;
    std::string root = rootName(args[0].get());
    if (root.empty() || root == "$" || !w.isLocal(root))
      reportOrMark(
          cx, w, call,
          "through " + name + "() into '" + displayName(cx, root) + "', which outlives the scope");
  }
}

// Writes that the walker treats as stores of their target.
void checkStoreTarget(ArenaCtx& cx, ArenaWalk& w, Node* t, bool owned, bool inLambda) {
  checkAssignEscape(cx, w, t, owned);
  scanTarget(cx, w, t, inLambda);
}

void walkChildren(ArenaCtx& cx, ArenaWalk& w, Node* n, bool inLambda) {
  forEachChild(n, [&](Node* c) { walkEscapes(cx, w, c, inLambda); });
}

// Visits every expression once and reports or marks the routes out of the scope. Cases that break
// go on to all children at the end; cases that return have walked their own parts, because their
// target is a store and not a read.
void walkEscapes(ArenaCtx& cx, ArenaWalk& w, Node* n, bool inLambda) {
  // Concatenation chains hold no escape of their own: walk their operands
  // without recursing down the chain.
  while (n && n->kind() == nkConcat) {
    walkEscapes(cx, w, n->catR().get(), inLambda);
    n = n->catL().get();
  }
  if (!n) return;
  switch (n->kind()) {
    case nkReturn:
      // In a summary a returned parameter is no leak, since isOwnedExpr already treats the call's
      // result as owned at the call site. A return inside a lambda leaves only the lambda.
      if (!inLambda && w.mode == smArena && isOwnedExpr(cx, w.env, n->retVal().get()))
        reportOnce(cx, n, std::string(kMsgPrefix) + "via return");
      break;
    case nkSelect:
      for (const SelectGuard& g : n->selGuards())
        if (g.sgKind == sgkSend && g.sgValue && isOwnedExpr(cx, w.env, g.sgValue.get()))
          reportOrMark(cx, w, g.sgValue.get(), "through a select send guard");
      break;
    case nkIndex:
      // Reading a missing array element creates it with that key, so even a read can keep an owned
      // key in an outer array. Names known to be scalars have no such elements and are skipped.
      if (!w.isLocal(n->idxArr()) && lookupVarKind(cx.res, w.fnName, n->idxArr()) != vkScalar)
        for (const NodeRef& s : n->idxIndices())
          if (isOwnedExpr(cx, w.env, s.get())) {
            reportOrMark(cx, w, s.get(),
                         "as a subscript key of array '" + displayName(cx, n->idxArr()) +
                             "' (an element reference creates the element)");
            break;
          }
      break;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      // The stored value is a number, hence false, but the subscripts of the target can still
      // carry an owned key.
      checkStoreTarget(cx, w, n->incrTarget().get(), false, inLambda);
      return;
    case nkAssign: {
      bool owned = n->asgnOp() == aoAssign && isOwnedExpr(cx, w.env, n->asgnValue().get());
      checkStoreTarget(cx, w, n->asgnTarget().get(), owned, inLambda);
      walkEscapes(cx, w, n->asgnValue().get(), inLambda);
      return;
    }
    case nkCall:
      checkCallEscapes(cx, w, n);
      break;
    case nkBinary:
      // A dispatched operator passes both operands to the overload.
      if (const std::string* fn = overloadOf(cx, n, false)) {
        const Node* def = cx.defs.at(*fn);
        std::vector<int64_t> slots(def->fnParams().size(), -1);
        for (size_t i = 0; i < slots.size() && i < 2; ++i) slots[i] = int64_t(i);
        checkUserCall(cx, w, def, *fn, {n->binL().get(), n->binR().get()}, slots);
      }
      break;
    case nkUnary:
      if (const std::string* fn = negOverloadOf(cx, n)) {
        const Node* def = cx.defs.at(*fn);
        std::vector<int64_t> slots(def->fnParams().size(), -1);
        if (!slots.empty()) slots[0] = 0;
        checkUserCall(cx, w, def, *fn, {n->unOperand().get()}, slots);
      }
      break;
    case nkGetline:
      checkStoreTarget(cx, w, n->glTarget().get(), false, inLambda);
      walkEscapes(cx, w, n->glSource().get(), inLambda);
      return;
    case nkGetval:
      checkStoreTarget(cx, w, n->gvTarget().get(), false, inLambda);
      walkEscapes(cx, w, n->gvSource().get(), inLambda);
      walkEscapes(cx, w, n->gvTimeout().get(), inLambda);
      walkEscapes(cx, w, n->gvNbytes().get(), inLambda);
      return;
    case nkLambda:
      // Defaults keep the outer flag because they stand outside the lambda's body.
      walkEscapes(cx, w, n->lamBody().get(), true);
      for (const NodeRef& d : n->lamDefaults()) walkEscapes(cx, w, d.get(), inLambda);
      return;
    case nkInvoke:
      for (const NodeRef& a : n->invArgs())
        if (isOwnedExpr(cx, w.env, a.get())) {
          reportOrMark(cx, w, a.get(),
                       "as an argument of a closure invocation (the callee cannot be proven not "
                       "to retain it)");
          break;
        }
      break;
    case nkHatch:
      for (const NodeRef& a : n->hatchArgs())
        if (isOwnedExpr(cx, w.env, a.get())) {
          reportOrMark(cx, w, a.get(), "as an argument of hatch (another carrier)");
          break;
        }
      break;
    default:
      break;
  }
  walkChildren(cx, w, n, inLambda);
}

// ---- Leak summaries --------------------------------------------------------

bool queryLeak(ArenaCtx& cx, const std::string& fn, int64_t param, const std::string& filled) {
  auto [it, inserted] = cx.leakMemo.try_emplace(LeakKey{fn, param, filled}, false);
  // A new question counts as a change, so solveLeaks runs another round in which it gets examined.
  // Until then the answer is the provisional false.
  if (inserted) cx.leakChanged = true;
  return it->second;
}

// Marks locals that may receive an owned value, without regard to statement order. For `b = a; a =
// p` with p owned, the first pass marks a and the second marks b, so the caller repeats visit
// until grew stays false.
struct Propagation {
  const ArenaCtx& cx;
  const Names& locals;
  ArenaEnv& env;
  bool grew = false;
  void visit(Node* n) {
    if (!n) return;
    if (n->kind() == nkAssign && n->asgnOp() == aoAssign && n->asgnTarget() &&
        n->asgnTarget()->kind() == nkVar) {
      const std::string& v = n->asgnTarget()->varName();
      if (locals.count(v) && !env.owned.count(v) && isOwnedExpr(cx, env, n->asgnValue().get())) {
        env.owned.insert(v);
        grew = true;
      }
    } else if (n->kind() == nkLet && !env.owned.count(n->declName()) &&
               isOwnedExpr(cx, env, n->declInit().get())) {
      env.owned.insert(n->declName());
      grew = true;
    }
    forEachChild(n, [this](Node* c) { visit(c); });
  }
};

// Whether the function may store this parameter where it outlives the call, given which parameters
// were supplied. A parameter declared numeric can never leak. The answer may be false only because
// a callee is still unsettled, which is why solveLeaks asks again.
bool paramLeaks(ArenaCtx& cx, const LeakKey& key, const Names& temps) {
  const auto& [fn, param, filled] = key;
  auto d = cx.defs.find(fn);
  if (d == cx.defs.end()) return false;
  Node* def = d->second;
  const StrList& params = def->fnParams();
  if (param < 0 || size_t(param) >= params.size()) return false;
  const std::string& p = params[size_t(param)];
  const TypeList& types = def->fnParamTypes();
  if (size_t(param) < types.size() && isNumericType(types[size_t(param)].get())) return false;
  Names locals;
  for (size_t j = 0; j < params.size(); ++j) {
    bool bound = j < filled.size() && filled[j] == '1';
    if (bound) {
      ParamMode m = paramModeOf(def, int64_t(j));
      auto li = def->fnLocalIntents().find(params[j]);
      bool intentRef =
          li != def->fnLocalIntents().end() && (li->second == pmInout || li->second == pmAlias);
      VarKind k = lookupVarKind(cx.res, fn, params[j]);
      // A supplied parameter that refers to the caller's storage is not a local, so storing into
      // it is a leak. For f(arr, v) with arr[1] = v, the mask "11" makes v leak through the
      // caller's array, while with "01" arr is a fresh local and v stays inside.
      if (m == pmInout || m == pmAlias || intentRef || k == vkArray || k == vkConflict) continue;
    }
    locals.insert(params[j]);
  }
  std::vector<Node*> lets;
  collectLets(def->fnBody().get(), lets);
  for (Node* l : lets) locals.insert(l->declName());
  for (const std::string& t : temps) locals.insert(t);
  ArenaEnv env;
  env.owned.insert(p);
  Propagation prop{cx, locals, env};
  do {
    prop.grew = false;
    prop.visit(def->fnBody().get());
  } while (prop.grew);
  ArenaWalk w;
  w.mode = smSummary;
  w.env = env;
  const Names snapshot = locals;
  w.local = &snapshot;
  w.fnName = fn;
  walkEscapes(cx, w, def->fnBody().get(), false);
  if (w.leaked) return true;
  for (const PendingCall& pc : w.pending)
    if (queryLeak(cx, pc.fn, pc.param, pc.filled)) return true;
  // Falling through means that no store was found and that no callee is known to leak so far.
  return false;
}

void solveLeaks(ArenaCtx& cx) {
  static const Names kNoTemps;
  while (cx.leakChanged) {
    cx.leakChanged = false;
    // The open questions are copied out first, because paramLeaks can add entries to leakMemo
    // while it runs. Entries already true are left out, as they cannot change back.
    std::vector<LeakKey> keys;
    for (const auto& [k, v] : cx.leakMemo)
      if (!v) keys.push_back(k);
    for (const LeakKey& k : keys) {
      auto t = cx.fnTemps.find(std::get<0>(k));
      if (paramLeaks(cx, k, t == cx.fnTemps.end() ? kNoTemps : t->second)) {
        cx.leakMemo[k] = true;
        cx.leakChanged = true;
      }
    }
  }
}

// ---- Driver ----------------------------------------------------------------

void checkArenaBlock(ArenaCtx& cx, Node* block, const std::string& fn, const Counts& progCounts) {
  // Works out what the block owns, walks its statements, then settles the recorded calls. Reports
  // for calls come last, since they need the finished leak answers.
  ArenaEnv env;
  env.lexicalAlloc = true;
  StrList names;
  std::vector<Node*> lets;
  collectLets(block, lets);
  for (Node* l : lets) {
    const std::string& name = l->declName();
    // A repeated name keeps the facts of its first let and appears only once in the owned list.
    if (env.owned.count(name)) continue;
    env.owned.insert(name);
    names.push_back(name);
    cx.origNames[name] = l->declOriginalName().empty() ? name : l->declOriginalName();
    const TypeExpr* t = l->declType().get();
    // The name stays in owned even when its value is a number; the numeric entry is what lets that
    // value leave the block.
    if (isNumericType(t) || (t && t->name == "bool") || cx.res.nativeIntLets.contains(name) ||
        cx.res.nativeFloatBindings.contains(fnVarKey("", name)))
      env.numeric.insert(name);
    if (isNumericCollectionType(t)) env.numElems.insert(name);
  }
  inferNumericLets(cx, env, lets, block);
  Counts blockCounts;
  countNameRefs(block, blockCounts);
  std::vector<std::string> temps;
  for (const auto& [name, count] : blockCounts) {
    auto pc = progCounts.find(name);
    // A generated temporary belongs to the block only if all its uses are inside: 3 uses in the
    // block and 3 in the program make it owned, while 4 in the program mean it is also used
    // elsewhere.
    if (isTempName(name) && pc != progCounts.end() && pc->second == count && !env.owned.count(name))
      temps.push_back(name);
  }
  // The names came out of an unordered map, so they are sorted to give the node the same owned
  // list on every run.
  std::sort(temps.begin(), temps.end());
  for (const std::string& t : temps) {
    env.owned.insert(t);
    names.push_back(t);
    cx.origNames[t] = t;
  }
  block->blkArenaOwned() = std::move(names);
  // This copy serves as the set of legal store targets and has to be made before env is moved into
  // the walk.
  const Names snapshot = env.owned;
  ArenaWalk w;
  w.mode = smArena;
  w.env = std::move(env);
  w.local = &snapshot;
  w.fnName = fn;
  for (const NodeRef& s : block->blkStmts()) walkEscapes(cx, w, s.get(), false);
  // All questions are entered before solving, so one run of the solver settles them together with
  // any they lead to.
  for (const PendingCall& pc : w.pending) queryLeak(cx, pc.fn, pc.param, pc.filled);
  solveLeaks(cx);
  for (const PendingCall& pc : w.pending) {
    if (!cx.leakMemo[LeakKey{pc.fn, pc.param, pc.filled}]) continue;
    const Node* def = cx.defs.at(pc.fn);
    const std::string& pname = def->fnParams()[size_t(pc.param)];
    // A typed copy of a function is named for the user by the function it copies.
    const std::string& shown = def->fnCloneOf().empty() ? pc.callName : def->fnCloneOf();
    reportOnce(cx, pc.node,
               std::string(kMsgPrefix) + "through parameter '" + pname + "' of '" + shown +
                   "', which stores it beyond the call");
  }
}

}  // namespace

bool isTempName(std::string_view name) {
  // The prefix alone does not count; at least one more character must follow it.
  for (std::string_view p : {std::string_view("__ombrix_for_"), std::string_view("__ombrix_case_")})
    if (name.size() > p.size() && name.substr(0, p.size()) == p) return true;
  return false;
}

bool isNumericCollectionType(const TypeExpr* t) {
  if (!isCollectionTypeExpr(t)) return false;
  // For a Dict the value type decides, so text keys with numeric values still qualify. Other
  // collections are judged by their first type parameter.
  if (t->name == "Dict") return t->params.size() >= 2 && isNumericType(t->params[1].get());
  return isNumericType(t->params[0].get());
}

void checkArenaEscapes(Node* program, AnalysisResult& res) {
  if (!program) return;
  std::vector<std::pair<Node*, std::string>> arenas;
  collectArenas(program, "", arenas);
  // A program with no arena block leaves here, before any of the program-wide tables are built.
  if (arenas.empty()) return;
  if (usesCoop(program)) {
    // Each block gets its own error and no escape analysis is run, so the program's other arena
    // errors do not appear alongside.
    for (const auto& [block, fn] : arenas)
      res.errors.push_back(Diagnostic{
          "arena: `with arena` is not supported in a program that runs coop coroutines (hatch "
          "coop / select)",
          block->line, block->col});
    return;
  }
  ArenaCtx cx{res};
  if (program->kind() == nkProgram)
    for (const NodeRef& item : program->items()) {
      if (!item) continue;
      if (item->kind() == nkFunctionDef)
        cx.defs[item->fnName()] = item.get();
      else if (item->kind() == nkExternDef)
        cx.externs.insert(item->extAwkName());
      else if (item->kind() == nkStructDef)
        cx.structs.insert(item->structName());
    }
  // Every row is entered, whatever its origin: a library built-in that
  // stores into its first argument is a store like a core one.
  for (const BuiltinRow& row : builtinRegistry())
    for (const std::string& s : row.spellings) {
      // The first row to claim a spelling keeps it, for the result and the effect alike.
      cx.builtinResult.try_emplace(s, row.result);
      cx.builtinEffect.try_emplace(s, row.effect);
    }
  // A let outside every arena block can still be the target of an escape:
  // messages name it as written, never by its hidden name.
  walkPreOrder(program, [&cx](Node* n) {
    if (n->kind() == nkLet && !n->declOriginalName().empty())
      cx.origNames.emplace(n->declName(), n->declOriginalName());
    return true;
  });
  Counts progCounts;
  countNameRefs(program, progCounts);
  for (const auto& [name, def] : cx.defs) {
    Counts body;
    countNameRefs(def->fnBody().get(), body);
    Names& temps = cx.fnTemps[name];
    for (const auto& [n, c] : body) {
      auto pc = progCounts.find(n);
      // The same counting test as for blocks, applied to each function body, so that summaries
      // know which temporaries are private to the function.
      if (isTempName(n) && pc != progCounts.end() && pc->second == c) temps.insert(n);
    }
  }
  for (const auto& [block, fn] : arenas) checkArenaBlock(cx, block, fn, progCounts);
  // Escape errors are collected in the context and appended in one go, after the errors the result
  // already holds.
  res.errors.insert(res.errors.end(), cx.errors.begin(), cx.errors.end());
}

}  // namespace ombrix
