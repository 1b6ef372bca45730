// The loop analyses of the C emitter: syntax walks over the for header and
// body, the sign facts of the emitter state and the native-form queries.
#include "codegen/c/loops/c_loop_facts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Names are matched exactly. The list also backs the index sign fact, where a callee must not
// store into a variable, so a name added here must neither touch an array nor assign to one of its
// arguments. That is why split, sub and gsub are absent.
constexpr std::string_view kLoopSafeBuiltins[] = {
    "sin",    "cos",   "sqrt",    "exp",     "log",     "atan2", "int",   "rand", "srand", "length",
    "substr", "index", "tolower", "toupper", "sprintf", "i8",    "i16",   "i32",  "i64",   "u8",
    "u16",    "u32",   "u64",     "f32",     "f64",     "uint",  "float", "byte"};

void addUnique(std::vector<std::string>& acc, const std::string& name) {
  if (std::find(acc.begin(), acc.end(), name) == acc.end()) acc.push_back(name);
}

bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

const Node* unwrapExprStmt(const Node* n) {
  return n && n->kind() == nkExprStmt ? n->esExpr().get() : n;
}

bool isVarNamed(const Node* n, std::string_view name) {
  return n && n->kind() == nkVar && n->varName() == name;
}

bool isLiteralOne(const Node* n) { return n && n->kind() == nkNumber && n->numVal() == 1.0; }

// init: v = E with E present.
bool plainStart(const Node* fc, std::string& v, const Node*& e) {
  const Node* init = unwrapExprStmt(fc->fcInit().get());
  if (!init || init->kind() != nkAssign || init->asgnOp() != aoAssign) return false;
  const Node* t = init->asgnTarget().get();
  if (!t || t->kind() != nkVar || !init->asgnValue()) return false;
  v = t->varName();
  e = init->asgnValue().get();
  return true;
}

// The prefix and postfix forms count alike, since the value of the post expression is not used.
bool isStep(const Node* post, std::string_view v, bool up) {
  post = unwrapExprStmt(post);
  if (!post) return false;
  NodeKind k = post->kind();
  bool inc = k == nkPreIncr || k == nkPostIncr;
  bool dec = k == nkPreDecr || k == nkPostDecr;
  return (up ? inc : dec) && isVarNamed(post->incrTarget().get(), v);
}

// Accepts v++, ++v and v += K with K proved to be at least 1. With i += 0 or an unproved K the
// index could stand still or run backwards, and the start would no longer be its lowest value.
bool isPositiveStep(const Node* post, std::string_view v) {
  if (isStep(post, v, true)) return true;
  post = unwrapExprStmt(post);
  return post && post->kind() == nkAssign && post->asgnOp() == aoAdd &&
         isVarNamed(post->asgnTarget().get(), v) && isPositiveIntExpr(post->asgnValue().get());
}

// for (v = E; v < B or v <= B; v++ or v += K): a loop counting up to B, a
// number literal or a natively numeric variable other than v (a string
// bound would compare as a string).
struct CountedHeader {
  std::string iv;
  const Node* start = nullptr;
  const Node* bound = nullptr;
  bool inclusive = false;
};

// On failure h may be partly filled, so callers read it only after a true result. On success start
// and bound are both non-null, which lets callers use them without a test of their own.
bool countedUpHeader(const Node* fc, const LowerCtx& cx, CountedHeader& h) {
  if (!fc || fc->kind() != nkForC || fc->fcHasLet()) return false;
  if (!plainStart(fc, h.iv, h.start)) return false;
  const Node* cond = fc->fcCond().get();
  if (!cond || cond->kind() != nkBinary || !isVarNamed(cond->binL().get(), h.iv) || !cond->binR() ||
      (cond->binOp() != boLt && cond->binOp() != boLe))
    return false;
  h.inclusive = cond->binOp() == boLe;
  h.bound = cond->binR().get();
  if (h.bound->kind() == nkVar) {
    // The bound is taken once for a guard or a reservation, so i < i, whose right side moves with
    // the index, cannot serve.
    if (h.bound->varName() == h.iv || !isNativeNumExpr(h.bound, cx)) return false;
  } else if (h.bound->kind() != nkNumber) {
    return false;
  }
  return fc->fcPost() && isPositiveStep(fc->fcPost().get(), h.iv);
}

// Looks at this one node, which must not be null. Stores made by getline, delete or a closure give
// no target here, so the limb, typed and sign analyses also ask bodyMutatesArrays.
const Node* writeTarget(const Node* n) {
  switch (n->kind()) {
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return n->incrTarget().get();
    case nkAssign:
      return n->asgnTarget().get();
    default:
      return nullptr;
  }
}

// Visits a node before its children. A false result from f skips the children of that node but not
// its siblings, so visitors that want to stop early test their own flag first and return false for
// each node still reached.
template <class F>
void walk(const Node* n, F&& f) {
  if (!n) return;
  if (!f(n)) return;
  forEachChild(n, [&](const Node* c) { walk(c, f); });
}

bool hasUnsafeCall(const Node* n, const AnalysisResult& an) {
  bool hit = false;
  walk(n, [&](const Node* x) {
    if (hit) return false;
    if (x->kind() == nkCall) {
      // A built-in without a name counts as unsafe, and a user function passes only if it is in
      // inlineFuncs. The walk goes on below a safe call, so an unsafe call among its arguments is
      // still found.
      bool safe = x->callIsBuiltin() ? (!x->callName().empty() && isLoopSafeBuiltin(x->callName()))
                                     : an.inlineFuncs.contains(x->callName());
      if (!safe) {
        hit = true;
        return false;
      }
    }
    return true;
  });
  return hit;
}

}  // namespace

bool isLoopSafeBuiltin(std::string_view name) {
  for (std::string_view s : kLoopSafeBuiltins)
    if (s == name) return true;
  return false;
}

bool hasUnsafeLoopCall(const Node* body, const AnalysisResult& analysis) {
  return hasUnsafeCall(body, analysis);
}

bool isPositiveIntExpr(const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber: {
      double v = e->numVal();
      // The upper limit is 2^63, the first double too large for a signed 64-bit integer, and it is
      // excluded. 2.5 fails the floor test, and a NaN fails the comparisons.
      return v >= 1.0 && v < 9223372036854775808.0 && v == std::floor(v);
    }
    case nkVar: {
      const int* f = cemitState().nonNegVars.find(e->varName());
      // Fact 1 only says the variable is at least 0, so it is not enough here. An absent name
      // proves nothing.
      return f && *f == 2;
    }
    case nkBinary:
      // One positive side is enough for a sum if the other is not negative, but a product needs
      // both. With i at fact 2, i * 3 passes; with i at fact 1 it fails, since i may be 0.
      if (e->binOp() == boAdd)
        return (isPositiveIntExpr(e->binL().get()) && isNonNegIntExpr(e->binR().get())) ||
               (isNonNegIntExpr(e->binL().get()) && isPositiveIntExpr(e->binR().get()));
      if (e->binOp() == boMul)
        return isPositiveIntExpr(e->binL().get()) && isPositiveIntExpr(e->binR().get());
      return false;
    default:
      return false;
  }
}

bool mentionsFieldOrNF(const Node* e) {
  bool hit = false;
  walk(e, [&](const Node* x) {
    if (hit) return false;
    if (x->kind() == nkField || isVarNamed(x, "NF")) {
      hit = true;
      return false;
    }
    return true;
  });
  return hit;
}

void collectIndexedArrays(const Node* node, std::vector<std::string>& acc) {
  walk(node, [&](const Node* x) {
    if (x->kind() == nkIndex && !x->idxArr().empty()) addUnique(acc, x->idxArr());
    return true;
  });
}

void collectWrittenArrays(const Node* node, std::vector<std::string>& acc) {
  walk(node, [&](const Node* x) {
    const Node* t = writeTarget(x);
    if (t && t->kind() == nkIndex && !t->idxArr().empty()) addUnique(acc, t->idxArr());
    return true;
  });
}

bool rawArraysIncludeParam(const LowerCtx& cx) {
  // Outside a function there are no parameters to look for.
  if (cx.fnName.empty()) return false;
  const CEmitState& st = cemitState();
  for (const NameSet* set : {&st.bodyRawReads, &st.bodyRawWrites})
    for (const std::string& a : *set)
      if (isArrayParam(cx.fnName, a, *cx.analysis)) return true;
  return false;
}

bool bodyMutatesArrays(const Node* body) {
  bool hit = false;
  walk(body, [&](const Node* x) {
    if (hit) return false;
    switch (x->kind()) {
      case nkDelete:
      case nkForIn:
      case nkGetline:
      case nkGetval:
      case nkInvoke:
      case nkHatch:
        hit = true;
        return false;
      default:
        return true;
    }
  });
  return hit;
}

// An increment or a compound assignment fails at once, even with an integer operand; only = with a
// native integer value passes. An array the body never writes gives true.
bool elementWritesKeepStorage(const Node* body, std::string_view arr, const LowerCtx& cx) {
  bool ok = true;
  walk(body, [&](const Node* x) {
    if (!ok) return false;
    const Node* t = writeTarget(x);
    if (!t || t->kind() != nkIndex || t->idxArr() != arr) return true;
    if (x->kind() != nkAssign || x->asgnOp() != aoAssign ||
        !isNativeIntExpr(x->asgnValue().get(), cx.fnName, *cx.analysis, cx.localSlots))
      ok = false;
    return ok;
  });
  return ok;
}

bool isHoistableIntArray(std::string_view arr, const Node* body, const LowerCtx& cx) {
  const CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  if (!st.bodyRawReads.contains(arr) && !st.bodyRawWrites.contains(arr)) return false;
  if (!isNativeIntArray(arr, cx.fnName, an, cx.localSlots)) return false;
  if (!isRawReadIntArray(arr, cx.fnName, an, cx.localSlots)) return false;
  std::vector<std::string> written;
  collectWrittenArrays(body, written);
  // An array that is only read is accepted here, before the u8 test, so u8 storage may be hoisted
  // for reading but not for writing.
  if (!contains(written, arr)) return true;
  return !isU8ArrayVar(arr, cx.fnName, an, cx.localSlots) &&
         elementWritesKeepStorage(body, arr, cx);
}

// Nested subscripts are tested one by one: a[a[i]] calls test for the outer element and for the
// inner a[i]. The seen flag makes a body without the array fail instead of passing for lack of a
// counterexample.
bool allSubscriptsOf(const Node* body, std::string_view arr,
                     FunctionRef<bool(const Node* element)> test) {
  bool ok = true, seen = false;
  walk(body, [&](const Node* n) {
    if (!ok) return false;
    if (n->kind() == nkIndex && n->idxArr() == arr) {
      if (!test(n)) {
        ok = false;
        return false;
      }
      seen = true;
    }
    return true;
  });
  return ok && seen;
}

// A parameter may be another name for a written array. If p is a hoisted parameter and the body
// also stores q[k] in the ordinary way, that store could move the storage p's pointer addresses,
// so q must be hoisted too. Without a parameter, neither restriction applies.
bool paramHoistAllowed(const std::vector<std::string>& hoist, const Node* body,
                       const LowerCtx& cx) {
  bool anyParam = rawArraysIncludeParam(cx);
  for (const std::string& a : hoist)
    if (isArrayParam(cx.fnName, a, *cx.analysis)) anyParam = true;
  if (!anyParam) return true;
  if (!cemitState().rangeHoists.empty()) return false;
  std::vector<std::string> written;
  collectWrittenArrays(body, written);
  for (const std::string& w : written)
    if (!contains(hoist, w)) return false;
  return true;
}

// All or nothing: one array that cannot be hoisted refuses the loop. It accepts i = 1 counting up
// to n, or i = n counting down to 1, so the index stays within 1 .. n and the caller can guard
// each array with one comparison. For n = 8 the guard n < length asks for at least 9 slots.
LimbLoopPlan analyzeLimbArrayLoop(const Node* fc, const LowerCtx& cx) {
  LimbLoopPlan no;
  const CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  if (!fc || fc->kind() != nkForC || fc->fcHasLet() || !an.limbArrayIdiom || st.hasSignalRules)
    return no;
  std::string v;
  const Node* e = nullptr;
  if (!plainStart(fc, v, e)) return no;
  const Node* cond = fc->fcCond().get();
  if (!cond || cond->kind() != nkBinary || !isVarNamed(cond->binL().get(), v) || !cond->binR() ||
      !fc->fcPost())
    return no;
  LimbLoopPlan p;
  switch (cond->binOp()) {
    case boLt:
    case boLe:
      if (!isLiteralOne(e) || !isStep(fc->fcPost().get(), v, true)) return no;
      p.bound = cond->binR().get();
      break;
    case boGt:
    case boGe:
      if (!isLiteralOne(cond->binR().get()) || !isStep(fc->fcPost().get(), v, false)) return no;
      p.bound = e;
      p.descending = true;
      break;
    default:
      return no;
  }
  // The guard reads the bound before the loop, so it must be a native integer variable distinct
  // from the index.
  if (p.bound->kind() != nkVar || p.bound->varName() == v ||
      !isNativeIntExpr(p.bound, cx.fnName, an, cx.localSlots))
    return no;
  const Node* body = fc->fcBody().get();
  if (hasUnsafeCall(body, an) || bodyMutatesArrays(body)) return no;
  if (st.bodyRawReads.empty() && st.bodyRawWrites.empty()) return no;
  bool bad = false;
  const std::string& bn = p.bound->varName();
  walk(body, [&](const Node* x) {
    if (bad) return false;
    if (x->kind() == nkIndex) {
      const std::string& a = x->idxArr();
      const NodeList& idx = x->idxIndices();
      // Each subscript must be exactly the index: a[i + 1] or a[i, j] could leave the range the
      // guard checked, and an array that is not raw has no pointer to use.
      if ((!st.bodyRawReads.contains(a) && !st.bodyRawWrites.contains(a)) || idx.size() != 1 ||
          !isVarNamed(idx[0].get(), v)) {
        bad = true;
        return false;
      }
      addUnique(p.arrays, a);
    }
    if (const Node* t = writeTarget(x))
      if (t->kind() == nkVar && (t->varName() == bn || t->varName() == v)) {
        bad = true;
        return false;
      }
    return true;
  });
  if (bad || p.arrays.empty()) return no;
  for (const std::string& a : p.arrays)
    if (!isHoistableIntArray(a, body, cx)) return no;
  p.ok = true;
  p.iv = v;
  return p;
}

// More lenient than the limb plan: an unsuitable array is left out and the rest are still hoisted.
// The start must be non-negative because the caller's guard checks only the upper end. For i < 10
// it asks for a length of at least 10, for i <= 10 more than 10.
TypedLoopPlan analyzeTypedArrayLoop(const Node* fc, const LowerCtx& cx) {
  TypedLoopPlan no;
  const CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  CountedHeader h;
  if (!countedUpHeader(fc, cx, h) || !isNonNegIntExpr(h.start) || mentionsFieldOrNF(h.bound))
    return no;
  const std::string& v = h.iv;
  TypedLoopPlan p;
  p.inclusive = h.inclusive;
  p.bound = h.bound;
  std::string boundName = p.bound->kind() == nkVar ? p.bound->varName() : std::string();
  if (st.bodyRawReads.empty() && st.bodyRawWrites.empty()) return no;
  const Node* body = fc->fcBody().get();
  if (hasUnsafeCall(body, an) || bodyMutatesArrays(body)) return no;
  std::vector<std::string> seen, bad;
  bool modified = false;
  walk(body, [&](const Node* x) {
    if (x->kind() == nkIndex) {
      const std::string& a = x->idxArr();
      if (st.bodyRawReads.contains(a) || st.bodyRawWrites.contains(a)) {
        const NodeList& idx = x->idxIndices();
        // An array can land in both lists. In a[i] = b[i] + b[i - 1], b is seen and bad, so only a
        // stays a candidate.
        if (idx.size() == 1 && isVarNamed(idx[0].get(), v))
          addUnique(seen, a);
        else
          addUnique(bad, a);
      }
    }
    if (const Node* t = writeTarget(x))
      if ((t->kind() == nkVar && (t->varName() == v || t->varName() == "NF" ||
                                  (!boundName.empty() && t->varName() == boundName))) ||
          t->kind() == nkField)
        modified = true;
    return true;
  });
  if (modified) return no;
  for (const std::string& a : seen)
    if (!contains(bad, a) && isHoistableIntArray(a, body, cx)) p.arrays.push_back(a);
  if (p.arrays.empty()) return no;
  p.ok = true;
  p.iv = v;
  return p;
}

// The plan only sizes a reservation, so stores under a condition, or a body that changes the
// index, need no check. A start of 0 or 1 means the range fills nearly all the slots reserved; for
// i <= 100 the caller asks for 101, slots 0 to 100.
FillRoomPlan analyzeFillRoom(const Node* fc, const LowerCtx& cx) {
  FillRoomPlan p;
  CountedHeader h;
  if (!cx.arrSlots || !countedUpHeader(fc, cx, h) || h.start->kind() != nkNumber ||
      (h.start->numVal() != 0.0 && h.start->numVal() != 1.0))
    return p;
  const std::string& v = h.iv;
  std::vector<std::string> arrays;
  walk(fc->fcBody().get(), [&](const Node* x) {
    if (x->kind() != nkAssign) return true;
    const Node* t = x->asgnTarget().get();
    if (!t || t->kind() != nkIndex || t->idxIndices().size() != 1 ||
        !isVarNamed(t->idxIndices()[0].get(), v))
      return true;
    const std::string& a = t->idxArr();
    // A local name hides a global array of the same name, so it is skipped.
    if (a != "ENVIRON" && a != "ARGV" && !cx.localSlots.contains(a) && cx.arrSlots->contains(a))
      addUnique(arrays, a);
    return true;
  });
  if (arrays.empty()) return p;
  p.bound = h.bound;
  p.arrays = std::move(arrays);
  return p;
}

// The condition is not examined, as the fact rests on the start and the step alone: the index
// starts at e and only grows.
IndexSignFact analyzeIndexSignFact(const Node* fc, const LowerCtx& cx) {
  IndexSignFact no;
  if (!fc || fc->kind() != nkForC || fc->fcHasLet()) return no;
  std::string v;
  const Node* e = nullptr;
  if (!plainStart(fc, v, e) || !isNonNegIntExpr(e)) return no;
  if (!fc->fcPost() || !isPositiveStep(fc->fcPost().get(), v)) return no;
  // A callee, a getline or a closure could store anything into the index.
  const Node* body = fc->fcBody().get();
  if (hasUnsafeCall(body, *cx.analysis) || bodyMutatesArrays(body)) return no;
  bool modified = false;
  walk(body, [&](const Node* x) {
    if (modified) return false;
    // Facts are looked up by name, so an inner declaration of the same name would wrongly inherit
    // the fact of this index. Any such declaration in the body refuses it.
    switch (x->kind()) {
      case nkBlock:
        for (const NodeRef& d : x->blkLetDecls())
          if (d && d->declName() == v) modified = true;
        break;
      case nkLet:
      case nkLocal:
      case nkStatic:
        if (x->declName() == v) modified = true;
        break;
      case nkForC:
        for (const NodeRef& d : x->fcLetDecls())
          if (d && d->declName() == v) modified = true;
        break;
      default:
        break;
    }
    if (const Node* t = writeTarget(x))
      if (isVarNamed(t, v)) modified = true;
    return !modified;
  });
  if (modified) return no;
  IndexSignFact f;
  f.ok = true;
  f.iv = v;
  // The start is the lowest value, so it decides the fact: i = 0 gives 1, and i = 3 with i += 2
  // gives 2.
  f.fact = isPositiveIntExpr(e) ? 2 : 1;
  return f;
}

}  // namespace ombrix
