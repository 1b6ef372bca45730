// Loops in their fast forms. An integer array that a loop reaches through
// its dense part is read and stored through a base pointer taken before the
// loop; a flag beside it turns false when a store no lane holds turns the
// array into AWK elements, and every access takes the array's own way from
// then on. The guard before each fast copy checks what the scans could not
// know (the dense length, whole-number starts and steps, a bound that
// compares as a number); when it fails, the plain loop runs.
#include "codegen/nim/nim_loops.hpp"

#include <algorithm>
#include <string_view>

#include "codegen/common/named_call_args.hpp"
#include "codegen/nim/nim_scan.hpp"
#include "codegen/nim/nim_sections.hpp"
#include "codegen/nim/nim_text.hpp"
#include "frontend/arrays/bounds_facts.hpp"
#include "frontend/arrays/lin_form.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

void push(Lines& out, size_t level, const std::string& text) {
  out.push_back(indentStr(level) + text);
}

std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : sep) + p;
  return s;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

bool isVarNamed(const Node* n, const std::string& name) {
  return n && n->kind() == nkVar && !n->varIsBuiltinScalar() && n->varName() == name;
}

const Node* unwrapped(const Node* n) {
  return n && n->kind() == nkExprStmt ? n->esExpr().get() : n;
}

// The expression reads one of the names, or a special variable (which
// input, field stores and the record loop change).
bool readsChangingVar(const Node* n, const std::set<std::string>& names) {
  bool hit = false;
  walkPreOrder(n, [&](const Node* c) {
    if (c->kind() == nkVar && (names.contains(c->varName()) || isNimSpecialVar(c->varName())))
      hit = true;
    return !hit;
  });
  return hit;
}

// Nodes that run code the scans cannot see into, or that read input into
// variables behind the loop's back.
bool isOpaqueKind(NodeKind k) {
  switch (k) {
    case nkGetline:
    case nkGetval:
    case nkInvoke:
    case nkLambda:
    case nkHatch:
    case nkTry:
    case nkSelect:
    case nkComptime:
    case nkMacroInvoke:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view kHoistSafeBuiltins[] = {
    "sin",    "cos",   "sqrt",    "exp",     "log",     "atan2", "int",   "rand", "srand", "length",
    "substr", "index", "tolower", "toupper", "sprintf", "i8",    "i16",   "i32",  "i64",   "u8",
    "u16",    "u32",   "u64",     "f32",     "f64",     "uint",  "float", "byte"};

bool isHoistSafeBuiltin(const std::string& name) {
  return std::find(std::begin(kHoistSafeBuiltins), std::end(kHoistSafeBuiltins), name) !=
         std::end(kHoistSafeBuiltins);
}

bool hasJump(const Node* body) {
  bool hit = false;
  walkPreOrder(body, [&](const Node* n) {
    NodeKind k = n->kind();
    if (k == nkBreak || k == nkNext || k == nkNextfile || k == nkExit || k == nkReturn) hit = true;
    return !hit;
  });
  return hit;
}

// The body changes the array only by element stores, which the hoist
// writes: no step, no delete, no walk over it.
bool changesOnlyByStores(const Node* body, const std::string& arr) {
  bool ok = true;
  walkPreOrder(body, [&](const Node* n) {
    if (isStepKind(n->kind()) && n->incrTarget() && n->incrTarget()->kind() == nkIndex &&
        n->incrTarget()->idxArr() == arr)
      ok = false;
    if (n->kind() == nkDelete && n->delArr() == arr) ok = false;
    if (n->kind() == nkForIn && n->fiArr() == arr) ok = false;
    return ok;
  });
  return ok;
}

// A variable the fast forms write as a number: held boxed (a global or a
// parameter by value) or as a full-width declared integer.
enum class LoopVarKind { none, boxed, int64 };

LoopVarKind loopVarKind(const CodegenCtx& ctx, const std::string& name) {
  if (isNimSpecialVar(name) || ctx.frozenVars.contains(name) || ctx.typedScalars.contains(name) ||
      ctx.nonEscapingStructs.contains(name) || ctx.optionScalars.contains(name) ||
      ctx.fieldJit.jitFloatSlot.contains(name))
    return LoopVarKind::none;
  if (std::string t = intLetType(ctx, name); !t.empty())
    return t == "i64" || t == "int" ? LoopVarKind::int64 : LoopVarKind::none;
  if (auto it = ctx.fnLocals.find(name); it != ctx.fnLocals.end())
    return it->second.isArray || !it->second.boundType.empty() || ctx.inoutFlags
               ? LoopVarKind::none
               : LoopVarKind::boxed;
  if (ctx.analysis.lexicalLets.contains(name)) return LoopVarKind::none;
  const VarInfo* g = ctx.analysis.globals.find(name);
  return g && g->kind == vkArray ? LoopVarKind::none : LoopVarKind::boxed;
}

// Saves a context field and puts it back when the scope ends.
template <class T>
class Restore {
 public:
  explicit Restore(T& field) : field_(field), saved_(field) {}
  ~Restore() { field_ = std::move(saved_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& field_;
  T saved_;
};

class LoopFrameScope {
 public:
  LoopFrameScope(CodegenCtx& ctx, std::string brk, std::string cont) : ctx_(ctx) {
    ctx_.loops.push_back(NimLoopFrame{std::move(brk), std::move(cont)});
  }
  ~LoopFrameScope() { ctx_.loops.pop_back(); }
  LoopFrameScope(const LoopFrameScope&) = delete;
  LoopFrameScope& operator=(const LoopFrameScope&) = delete;

 private:
  CodegenCtx& ctx_;
};

std::string freshLabel(CodegenCtx& ctx, const std::string& prefix) {
  return "lbl_" + prefix + std::to_string(++ctx.tmpCounter);
}

// The guard term that keeps a bound's comparison numeric: a variable held
// boxed may hold text, which compares as text. Empty when the bound is a
// number by its form; false when it is a native string.
bool boundCompareTerm(CodegenCtx& ctx, const Node* bound, std::string& term) {
  term.clear();
  if (!bound || bound->kind() != nkVar) return true;
  GenResult r = genExpr(ctx, bound);
  if (r.isStr) return false;
  if (!r.ovrNum.empty())
    term = "(not " + r.ovrNum + "_ovr or ombrixComparesNum(" + r.code + "))";
  else if (!r.isFloat && !r.isInt && !r.isBool)
    term = "ombrixComparesNum(" + r.code + ")";
  return true;
}

// The store of an index (an int64 text) into the loop variable.
std::string loopVarStore(CodegenCtx& ctx, const std::string& name, int64_t line,
                         const std::string& intText) {
  NodeRef v = varNodeAt(name, line);
  if (loopVarKind(ctx, name) != LoopVarKind::int64)
    return storeText(ctx, v.get(), "newAwkValue(float64(" + intText + "))");
  if (ctx.fnLocals.contains(name)) return storeText(ctx, v.get(), "newAwkValue(" + intText + ")");
  // A declared integer global reads as unset until its flag says stored.
  std::string mark = isIntGlobalHere(ctx, name) ? "; " + setFlagIdent(ctx, name) + " = true" : "";
  return "(" + intVarIdent(ctx, v.get(), name) + " = " + intText + mark + ")";
}

// ---- element access through a hoist ----

const IndexCert& certOfIndex(const CodegenCtx& ctx, const Node* index) {
  return ctx.arrayPerf.idxBounds->certOf(index);
}

bool certCovers(const IndexCert& c, const LinForm& cap) {
  return (c.nonNeg || (c.hasLo && c.lo >= 0)) && certsCover(c.uppers, cap);
}

bool usesRangeHoist(const CodegenCtx& ctx, const Node* index, const RangeHoist& h) {
  const Node* sub = index->idxIndices()[0].get();
  if (!h.loVar.empty()) return isVarNamed(sub, h.loVar) || isVarNamed(sub, h.hiVar);
  return h.hasCap && ctx.arrayPerf.idxBounds && certCovers(certOfIndex(ctx, index), h.cap);
}

struct HoistedElem {
  std::string array, base, live, index;
};

bool hoistedElemOf(CodegenCtx& ctx, const Node* n, HoistedElem& h) {
  if (!n || n->kind() != nkIndex || n->idxIndices().size() != 1) return false;
  const ArrayPerf& ap = ctx.arrayPerf;
  if (ap.hoistIntArr.empty() && ap.rangeHoist.empty()) return false;
  const std::string& arr = n->idxArr();
  const Node* sub = n->idxIndices()[0].get();
  if (arr == ap.hoistIntArr && isVarNamed(sub, ap.hoistIntIdxAwk)) {
    h = {arrayIdent(ctx, n, arr), ap.hoistIntBaseVar, ap.hoistIntLive, ap.hoistIntIdxCode};
    return true;
  }
  auto it = ap.rangeHoist.find(arr);
  if (it == ap.rangeHoist.end() || it->second.isNum || !usesRangeHoist(ctx, n, it->second))
    return false;
  h = {arrayIdent(ctx, n, arr), it->second.base, it->second.live, genIntCast(ctx, sub)};
  return true;
}

std::string hoistedReadText(const HoistedElem& h) {
  return "ihGet(" + h.array + ", " + h.live + ", " + h.base + ", " + h.index + ")";
}

}  // namespace

bool hoistedNumElem(CodegenCtx& ctx, const Node* index, std::string& view, std::string& sub) {
  if (!index || index->kind() != nkIndex || index->idxIndices().size() != 1) return false;
  const ArrayPerf& ap = ctx.arrayPerf;
  if (ap.rangeHoist.empty() || ctx.inLambda) return false;
  auto it = ap.rangeHoist.find(index->idxArr());
  if (it == ap.rangeHoist.end() || !it->second.isNum || !usesRangeHoist(ctx, index, it->second))
    return false;
  view = it->second.base;
  sub = genIntCast(ctx, index->idxIndices()[0].get());
  return true;
}

bool hoistedElemRead(CodegenCtx& ctx, const Node* index, GenResult& out) {
  HoistedElem h;
  if (!hoistedElemOf(ctx, index, h)) return false;
  out = GenResult{};
  out.code = hoistedReadText(h);
  out.isFloat = true;
  return true;
}

bool hoistedElemStore(CodegenCtx& ctx, const Node* assign, GenResult& out) {
  HoistedElem h;
  if (!hoistedElemOf(ctx, assign->asgnTarget().get(), h)) return false;
  const Node* value = assign->asgnValue().get();
  if (!value) refuseNode(assign, "the assignment");
  out = GenResult{};
  const std::string args = "(" + h.array + ", " + h.live + ", " + h.base + ", " + h.index + ", ";
  if (assign->asgnOp() != aoAssign) {
    // The right side first, then the element, as the general store runs.
    std::string r = freshTemp(ctx, "rhs");
    out.code = "(let " + r + " = " + genFloatExpr(ctx, value) + "; ihSetF" + args +
               applyAssignOp(assign->asgnOp(), hoistedReadText(h), r) + "))";
    out.isFloat = true;
    return true;
  }
  if (std::string lit = nimIntLiteral(value); !lit.empty()) {
    out.code = "ihSetI" + args + lit + ")";
    out.isInt = true;
    return true;
  }
  GenResult v = genExpr(ctx, value);
  if (v.isInt) {
    out.code = "ihSetI" + args + v.code + ")";
    out.isInt = true;
  } else if (v.isFloat || v.isBool) {
    out.code = "ihSetF" + args + toFloatText(v) + ")";
    out.isFloat = true;
  } else {
    out.code = "ihSetV(" + h.array + ", " + h.live + ", " + h.index + ", " + toBoxedText(v) + ")";
  }
  return true;
}

// ---- scans ----

bool isSimpleArith(const Node* n) {
  if (!n) return true;
  switch (n->kind()) {
    case nkNumber:
    case nkVar:
      return true;
    case nkUnary:
      return isSimpleArith(n->unOperand().get());
    case nkBinary:
      return n->binOp() <= boPow && isSimpleArith(n->binL().get()) &&
             isSimpleArith(n->binR().get());
    default:
      return false;
  }
}

bool hasOpaqueCall(const CodegenCtx& ctx, const Node* node) {
  bool hit = false;
  walkPreOrder(node, [&](const Node* n) {
    if (isOpaqueKind(n->kind()))
      hit = true;
    else if (n->kind() == nkCall && n->callIsBuiltin())
      hit = n->callName().empty() || !isHoistSafeBuiltin(n->callName());
    else if (n->kind() == nkCall)
      // An inline function computes over its parameters and scalar locals
      // only: it reaches no array behind the hoist's back.
      hit = !ctx.analysis.inlineFuncs.contains(n->callName());
    return !hit;
  });
  return hit;
}

// An integer array a loop may take the dense part of: held as one (never
// with DORRIK_INT_INFER=0), a global in a function that takes no integer
// array whole (so no other name in the body reaches its elements), not
// hoisted by an enclosing loop, no JIT slot. A call that is handed the
// array is opaque to the hoists.
bool isIntHoistArray(const CodegenCtx& ctx, const std::string& arr) {
  if (arrayHeldAside(ctx, arr) || ctx.fnLocals.contains(arr)) return false;
  for (const auto& [name, local] : ctx.fnLocals)
    if (local.intArray) return false;
  return isIntArray(ctx, arr);
}

bool arrayHeldAside(const CodegenCtx& ctx, const std::string& arr) {
  const ArrayPerf& ap = ctx.arrayPerf;
  return ap.rangeHoist.contains(arr) || ap.hoistIntArr == arr ||
         ctx.fieldJit.jitArrSlot.contains(arr);
}

std::vector<std::string> collectIndexedArrays(const Node* node) {
  std::vector<std::string> out;
  walkPreOrder(node, [&](const Node* n) {
    if (n->kind() == nkIndex && !contains(out, n->idxArr())) out.push_back(n->idxArr());
    return true;
  });
  return out;
}

std::vector<std::string> collectWrittenArrays(const Node* node) {
  std::vector<std::string> out;
  walkPreOrder(node, [&](const Node* n) {
    const Node* t = n->kind() == nkAssign   ? n->asgnTarget().get()
                    : isStepKind(n->kind()) ? n->incrTarget().get()
                                            : nullptr;
    if (t && t->kind() == nkIndex && !contains(out, t->idxArr())) out.push_back(t->idxArr());
    if (n->kind() == nkDelete && !contains(out, n->delArr())) out.push_back(n->delArr());
    return true;
  });
  return out;
}

std::string arrayPerfKey(const CodegenCtx& ctx, const std::string& arr) {
  const bool local = !ctx.curFunc.empty() && ctx.fnLocals.contains(arr);
  return fnVarKey(VarRef{local ? ctx.curFunc : std::string(), arr});
}

void collectArgAliasedArrays(CodegenCtx& ctx, const Node* program) {
  std::set<std::string>& out = ctx.arrayPerf.argAliasedArrays;
  out.clear();
  const AnalysisResult& an = ctx.analysis;
  auto isArrayIn = [&](const std::string& fn, const std::string& v) {
    const FuncInfo* fi = an.functions.find(fn);
    const VarInfo* l = fi ? fi->locals.find(v) : nullptr;
    return l && l->kind == vkArray;
  };
  auto isParamOf = [&](const std::string& fn, const std::string& v) {
    const FuncInfo* fi = an.functions.find(fn);
    return fi && std::find(fi->params.begin(), fi->params.end(), v) != fi->params.end();
  };
  forEachNamedCallArg(
      program, an,
      [&](const std::string& scope, const Node* call, const FuncInfo& callee, size_t i,
          const std::string& v) {
        const bool local = !scope.empty() && isParamOf(scope, v);
        const VarInfo* g = an.globals.find(v);
        if (local ? !isArrayIn(scope, v) : !(g && g->kind == vkArray)) return;
        out.insert(fnVarKey(VarRef{local ? scope : std::string(), v}));
        if (i < callee.params.size() && isArrayIn(call->callName(), callee.params[i]))
          out.insert(fnVarKey(VarRef{call->callName(), callee.params[i]}));
      });
}

void filterAliased(const CodegenCtx& ctx, const Node* body, std::vector<std::string>& names,
                   std::vector<int64_t>* shifts) {
  const std::set<std::string>& aliased = ctx.arrayPerf.argAliasedArrays;
  auto isAliased = [&](const std::string& a) { return aliased.contains(arrayPerfKey(ctx, a)); };
  if (std::none_of(names.begin(), names.end(), isAliased)) return;
  // Every array the body writes is hoisted: each store goes through a base.
  if (ctx.arrayPerf.rangeHoist.empty()) {
    bool allChosen = true;
    for (const std::string& w : collectWrittenArrays(body))
      allChosen = allChosen && contains(names, w);
    if (allChosen) return;
  }
  std::vector<std::string> keptNames;
  std::vector<int64_t> keptShifts;
  for (size_t i = 0; i < names.size(); ++i) {
    if (isAliased(names[i])) continue;
    keptNames.push_back(names[i]);
    if (shifts) keptShifts.push_back((*shifts)[i]);
  }
  names = std::move(keptNames);
  if (shifts) *shifts = std::move(keptShifts);
}

void collectAssignedVars(const Node* node, std::set<std::string>& out) {
  walkPreOrder(node, [&](const Node* n) {
    const Node* t = n->kind() == nkAssign   ? n->asgnTarget().get()
                    : isStepKind(n->kind()) ? n->incrTarget().get()
                                            : nullptr;
    if (t && t->kind() == nkVar) out.insert(t->varName());
    // A for-in's variable and a let are stores too.
    if (n->kind() == nkForIn) out.insert(n->fiVar());
    if (n->kind() == nkLet) out.insert(n->declName());
    return true;
  });
}

bool isLineFreeLoop(const CodegenCtx& ctx, const Node* n) {
  if (!n) return true;
  auto children = [&] {
    bool ok = true;
    forEachChild(n, [&](const Node* c) {
      if (ok && !isLineFreeLoop(ctx, c)) ok = false;
    });
    return ok;
  };
  switch (n->kind()) {
    case nkBlock:
    case nkExprStmt:
    case nkIf:
    case nkWhile:
    case nkDoWhile:
    case nkBreak:
    case nkContinue:
    case nkNumber:
    case nkString:
    case nkUnary:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkTernary:
      return children();
    case nkForC:
      return !n->fcHasLet() && children();
    case nkVar:
      return !isNimSpecialVar(n->varName());
    case nkIndex: {
      auto it = ctx.arrayPerf.rangeHoist.find(n->idxArr());
      return n->idxIndices().size() == 1 && it != ctx.arrayPerf.rangeHoist.end() &&
             usesRangeHoist(ctx, n, it->second) && children();
    }
    case nkBinary:
      switch (n->binOp()) {
        case boDiv:
        case boMod:
        case boPow:
        case boBitAnd:
        case boBitOr:
          return false;
        default:
          return children();
      }
    case nkAssign: {
      AssignOp op = n->asgnOp();
      const Node* t = n->asgnTarget().get();
      return (op == aoAssign || op == aoAdd || op == aoSub || op == aoMul) && t &&
             (t->kind() == nkVar || t->kind() == nkIndex) && children();
    }
    default:
      return false;
  }
}

namespace {

// ---- range-hoisted loops ----

// A number array a loop may reach through its view: every access checks
// the slot's presence there, so an alias that turns the array into AWK
// elements behind the loop's back only sends later accesses through the
// array; allowAliased is therefore no condition of its own.
bool packedNumArrayOk(const CodegenCtx& ctx, const std::string& arr, bool allowAliased) {
  (void)allowAliased;
  if (ctx.dialect != dlDorrik || ctx.hasThreadHatch || arr == "ARGV" || arr == "ENVIRON")
    return false;
  if (ctx.arrayPerf.rangeHoist.contains(arr) || ctx.fieldJit.jitArrSlot.contains(arr) ||
      ctx.optionScalars.contains(arr))
    return false;
  return isNumElemArray(ctx, arr) && isNumArray(ctx, arr) && !isIntArray(ctx, arr) &&
         !isU8Array(ctx, arr);
}

bool capCoversArray(const CodegenCtx& ctx, const Node* body, const std::string& arr,
                    const LinForm& cap) {
  bool ok = true, seen = false;
  walkPreOrder(body, [&](const Node* n) {
    if (!ok) return false;
    if (n->kind() == nkIndex && n->idxArr() == arr) {
      if (n->idxIndices().size() != 1 || !certCovers(certOfIndex(ctx, n), cap)) {
        ok = false;
        return false;
      }
      seen = true;
    }
    return true;
  });
  return ok && seen;
}

int64_t findCapShift(const CodegenCtx& ctx, const Node* body, const std::string& arr,
                     const LinForm& cap) {
  for (int64_t k : {0, 1})
    if (OptLinForm f = shiftLinForm(cap, k); f && capCoversArray(ctx, body, arr, *f)) return k;
  return -1;
}

// An integer array the loop may reach through its dense part: held so (a
// global or an array parameter), not hoisted by an enclosing loop, no JIT
// slot, changed only by element stores, never resized by the loop. Another
// name for it is the alias filter's to judge.
bool hoistableIntArray(const CodegenCtx& ctx, const Node* loop, const Node* body,
                       const std::string& arr) {
  if (arrayHeldAside(ctx, arr) || !isIntArray(ctx, arr) || !changesOnlyByStores(body, arr))
    return false;
  const BoundsFacts& facts = *ctx.arrayPerf.idxBounds;
  const std::string key = arrayPerfKey(ctx, arr);
  if (!facts.loopMayResize(loop, key)) return true;
  // The prover counts any user call as one that may resize; the calls of
  // inline functions, which touch no array, resize nothing.
  auto it = facts.loopResizes.find(loop);
  return it != facts.loopResizes.end() && !it->second.arrays.contains(key) &&
         !hasOpaqueCall(ctx, body);
}

void writeLoopCopy(CodegenCtx& ctx, const Node* loop, bool isWhile, Lines& out, size_t level) {
  if (isWhile)
    genWhilePlain(ctx, loop, out, level);
  else
    genForPlain(ctx, loop, out, level);
}

bool genRangeHoistLoop(CodegenCtx& ctx, const Node* loop, const Node* bound, const LinForm& cap,
                       const std::vector<std::string>& names, const std::vector<int64_t>& shifts,
                       bool isWhile, Lines& out, size_t level, bool inclusive) {
  std::string cmp;
  if (!boundCompareTerm(ctx, bound, cmp)) return false;
  // The capacity as a number: a bound past what any dense part holds, or
  // NaN, fails the guard.
  std::string capn = freshTemp(ctx, "rhCap");
  push(out, level, "block:");
  push(out, level + 1,
       "let " + capn + " = ceil(" + genFloatExpr(ctx, bound) + ")" + (inclusive ? " + 1.0" : ""));
  std::vector<std::string> guard;
  if (!cmp.empty()) guard.push_back(cmp);
  std::map<std::string, RangeHoist> records;
  std::vector<std::string> ids;
  for (size_t i = 0; i < names.size(); ++i) {
    NodeRef at = varNodeAt(names[i], loop->line);
    ids.push_back(arrayIdent(ctx, at.get(), names[i]));
    const std::string cape = capn + (shifts[i] ? " + " + std::to_string(shifts[i]) + ".0" : "");
    // Absent slots up to the capacity: the loop's stores then never grow
    // the storage (within the bounded slack the runtime allows).
    if (packedNumArrayOk(ctx, names[i], true))
      push(out, level + 1, "numArrPackedReserve(" + ids[i] + ", " + cape + ")");
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& id = ids[i];
    RangeHoist h;
    h.base = freshTemp(ctx, "rhBase");
    const bool num = packedNumArrayOk(ctx, names[i], true);
    if (num) {
      h.isNum = true;
      h.setBase = freshTemp(ctx, "rhSet");
      h.asgBase = freshTemp(ctx, "rhAsg");
    } else {
      h.live = freshTemp(ctx, "rhLive");
    }
    h.hasCap = true;
    h.cap = *shiftLinForm(cap, shifts[i]);
    const std::string cape = capn + (shifts[i] ? " + " + std::to_string(shifts[i]) + ".0" : "");
    if (num) {
      push(out, level + 1, "let " + h.base + " = numArrPackedView(" + id + ")");
      push(out, level + 1, "let " + h.setBase + " = numArrPackedSetBase(" + id + ")");
      push(out, level + 1, "let " + h.asgBase + " {.used.} = numArrAssignedSetBase(" + id + ")");
      guard.push_back(h.setBase + " != nil and " + cape + " <= float64(numArrPackedLen(" + id +
                      "))");
    } else {
      push(out, level + 1, "let " + h.base + " = intArrHoistBase(" + id + ")");
      guard.push_back(h.base + " != nil and " + cape + " <= float64(intArrPackedLen(" + id + "))");
    }
    records.emplace(names[i], std::move(h));
  }
  push(out, level + 1, "if " + joined(guard, " and ") + ":");
  for (const auto& [name, h] : records)
    if (!h.isNum) push(out, level + 2, "var " + h.live + " = true");
  {
    Restore<std::map<std::string, RangeHoist>> savedHoists(ctx.arrayPerf.rangeHoist);
    Restore<bool> savedLines(ctx.suppressLineUpdates);
    for (auto& [name, h] : records) ctx.arrayPerf.rangeHoist[name] = h;
    if (!ctx.hasSignals && isLineFreeLoop(ctx, loop)) ctx.suppressLineUpdates = true;
    writeLoopCopy(ctx, loop, isWhile, out, level + 2);
  }
  push(out, level + 1, "else:");
  writeLoopCopy(ctx, loop, isWhile, out, level + 2);
  return true;
}

}  // namespace

bool tryRangeHoistLoop(CodegenCtx& ctx, const Node* loop, const Node* cond, const Node* body,
                       bool isWhile, Lines& out, size_t level) {
  const BoundsFacts* facts = ctx.arrayPerf.idxBounds.get();
  if (!facts || ctx.hasSignals) return false;
  auto capIt = facts->loopCap.find(loop);
  if (capIt == facts->loopCap.end()) return false;
  if (!cond || cond->kind() != nkBinary || !cond->binR()) return false;
  if (hasOpaqueCall(ctx, body)) return false;
  // The capacity is computed once, before the loop: the bound must not
  // change while it runs, nor have effects.
  const Node* bound = cond->binR().get();
  std::set<std::string> assigned;
  collectAssignedVars(body, assigned);
  if (!isWhile) {
    collectAssignedVars(loop->fcInit().get(), assigned);
    collectAssignedVars(loop->fcPost().get(), assigned);
  }
  if (!isSimpleArith(bound) || readsChangingVar(bound, assigned)) return false;
  const LinForm cap = capIt->second;
  std::vector<std::string> names;
  std::vector<int64_t> shifts;
  for (const std::string& a : collectIndexedArrays(body)) {
    if (!hoistableIntArray(ctx, loop, body, a) &&
        !(packedNumArrayOk(ctx, a, true) && changesOnlyByStores(body, a)))
      continue;
    if (int64_t k = findCapShift(ctx, body, a, cap); k >= 0) {
      names.push_back(a);
      shifts.push_back(k);
    }
  }
  // A chosen array another name reaches stays only when every array the
  // body writes is chosen (a call handed one is opaque).
  filterAliased(ctx, body, names, &shifts);
  if (names.empty()) return false;
  return genRangeHoistLoop(ctx, loop, bound, cap, names, shifts, isWhile, out, level,
                           cond->binOp() == boLe);
}

namespace {

// ---- two-pointer loops ----

bool twoPtrArrayOk(const Node* body, const std::string& arr, const TwoPtrLoop& pair) {
  bool ok = true, seen = false;
  walkPreOrder(body, [&](const Node* n) {
    if (!ok) return false;
    if (n->kind() == nkIndex && n->idxArr() == arr) {
      const Node* sub = n->idxIndices().size() == 1 ? n->idxIndices()[0].get() : nullptr;
      if (!isVarNamed(sub, pair.loVar) && !isVarNamed(sub, pair.hiVar)) {
        ok = false;
        return false;
      }
      seen = true;
    }
    return true;
  });
  return ok && seen;
}

void genTwoPointerLoop(CodegenCtx& ctx, const Node* loop, const Node* cond, const TwoPtrLoop& pair,
                       const std::vector<std::string>& names, Lines& out, size_t level) {
  GenResult l = genExpr(ctx, cond->binL().get());
  GenResult r = genExpr(ctx, cond->binR().get());
  const bool integral = l.isInt && r.isInt;
  std::string lo = freshTemp(ctx, "tpLo"), hi = freshTemp(ctx, "tpHi");
  push(out, level, "block:");
  push(out, level + 1, "let " + lo + " = " + (integral ? l.code : toFloatText(l)));
  push(out, level + 1, "let " + hi + " = " + (integral ? r.code : toFloatText(r)));
  const std::string conv = integral ? "int64(" : "float64(";
  std::vector<std::string> guard;
  // A boxed index holding text (even a number's) names the key of that
  // text, not the slot: both start as plain numbers.
  for (const GenResult* g : {&l, &r})
    if (!g->ovrNum.empty())
      guard.push_back("not " + g->ovrNum + "_ovr");
    else if (!g->isInt && !g->isFloat)
      guard.push_back("ombrixIsPureNum(" + g->code + ")");
  std::map<std::string, RangeHoist> records;
  for (const std::string& name : names) {
    NodeRef at = varNodeAt(name, loop->line);
    std::string id = arrayIdent(ctx, at.get(), name);
    RangeHoist h;
    h.base = freshTemp(ctx, "tpBase");
    h.loVar = pair.loVar;
    h.hiVar = pair.hiVar;
    if (packedNumArrayOk(ctx, name, false)) {
      // A number array: through its view, both pointers inside its dense part.
      h.isNum = true;
      h.setBase = freshTemp(ctx, "tpSet");
      h.asgBase = freshTemp(ctx, "tpAsg");
      push(out, level + 1, "let " + h.base + " = numArrPackedView(" + id + ")");
      push(out, level + 1, "let " + h.setBase + " = numArrPackedSetBase(" + id + ")");
      push(out, level + 1, "let " + h.asgBase + " {.used.} = numArrAssignedSetBase(" + id + ")");
      guard.push_back(h.setBase + " != nil and " + lo + " < " + conv + "numArrPackedLen(" + id +
                      ")) and " + hi + " < " + conv + "numArrPackedLen(" + id + "))");
    } else {
      h.live = freshTemp(ctx, "tpLive");
      push(out, level + 1, "let " + h.base + " = intArrHoistBase(" + id + ")");
      guard.push_back(h.base + " != nil and " + lo + " < " + conv + "intArrPackedLen(" + id +
                      ")) and " + hi + " < " + conv + "intArrPackedLen(" + id + "))");
    }
    records.emplace(name, std::move(h));
  }
  if (integral) {
    guard.push_back(lo + " >= 0'i64");
    guard.push_back(hi + " >= 0'i64");
  } else {
    guard.push_back(lo + " >= 0.0");
    guard.push_back(hi + " >= 0.0");
    guard.push_back(lo + " == floor(" + lo + ")");
    guard.push_back(hi + " == floor(" + hi + ")");
  }
  push(out, level + 1, "if " + joined(guard, " and ") + ":");
  for (const auto& [name, h] : records)
    if (!h.isNum) push(out, level + 2, "var " + h.live + " = true");
  {
    Restore<std::map<std::string, RangeHoist>> saved(ctx.arrayPerf.rangeHoist);
    for (auto& [name, h] : records) ctx.arrayPerf.rangeHoist[name] = h;
    genWhilePlain(ctx, loop, out, level + 2);
  }
  push(out, level + 1, "else:");
  genWhilePlain(ctx, loop, out, level + 2);
}

bool tryTwoPointerLoop(CodegenCtx& ctx, const Node* loop, const Node* cond, const Node* body,
                       Lines& out, size_t level) {
  const BoundsFacts* facts = ctx.arrayPerf.idxBounds.get();
  if (!facts || ctx.hasSignals) return false;
  auto it = facts->twoPtr.find(loop);
  if (it == facts->twoPtr.end()) return false;
  // The starting values stand for every index only when they are the
  // condition's operands themselves, tested with <.
  if (!cond || cond->kind() != nkBinary || cond->binOp() != boLt ||
      !isVarNamed(cond->binL().get(), it->second.loVar) ||
      !isVarNamed(cond->binR().get(), it->second.hiVar))
    return false;
  if (hasOpaqueCall(ctx, body)) return false;
  const TwoPtrLoop pair = it->second;
  std::vector<std::string> names;
  for (const std::string& a : collectIndexedArrays(body))
    if ((hoistableIntArray(ctx, loop, body, a) ||
         (packedNumArrayOk(ctx, a, false) && changesOnlyByStores(body, a))) &&
        twoPtrArrayOk(body, a, pair))
      names.push_back(a);
  if (names.empty()) return false;
  genTwoPointerLoop(ctx, loop, cond, pair, names, out, level);
  return true;
}

// ---- counted loops: the header both plans read ----

struct CountedHeader {
  std::string var;
  const Node* start = nullptr;
  const Node* bound = nullptr;
  const Node* post = nullptr;
};

bool countedHeader(const Node* s, CountedHeader& h) {
  const Node* init = unwrapped(s->fcInit().get());
  const Node* cond = s->fcCond().get();
  const Node* post = unwrapped(s->fcPost().get());
  if (!init || !cond || !post) return false;
  if (init->kind() != nkAssign || init->asgnOp() != aoAssign || init->asgnDeclType() ||
      !init->asgnTarget() || init->asgnTarget()->kind() != nkVar ||
      init->asgnTarget()->varIsBuiltinScalar())
    return false;
  h.var = init->asgnTarget()->varName();
  if (cond->kind() != nkBinary || cond->binOp() != boLt || !isVarNamed(cond->binL().get(), h.var) ||
      !cond->binR())
    return false;
  h.start = init->asgnValue().get();
  h.bound = cond->binR().get();
  h.post = post;
  return h.start != nullptr;
}

bool isIncrOf(const Node* post, const std::string& var) {
  return post && (post->kind() == nkPostIncr || post->kind() == nkPreIncr) &&
         isVarNamed(post->incrTarget().get(), var);
}

}  // namespace

// ---- counted reductions ----

SimdReductionPlan planSimdReduction(const CodegenCtx& ctx, const Node* s) {
  SimdReductionPlan no;
  CountedHeader h;
  if (ctx.hasSignals || !countedHeader(s, h)) return no;
  if (h.start->kind() != nkNumber || h.start->numVal() != 0) return no;
  if (!isIncrOf(h.post, h.var)) return no;
  const Node* b = s->fcBody().get();
  if (!b) return no;
  if (b->kind() == nkBlock) {
    if (b->blkStmts().size() != 1 || b->blkArena()) return no;
    b = b->blkStmts()[0].get();
  }
  b = unwrapped(b);
  if (!b || b->kind() != nkAssign || b->asgnOp() == aoAssign || !b->asgnTarget() ||
      b->asgnTarget()->kind() != nkVar || b->asgnDeclType())
    return no;
  const std::string& acc = b->asgnTarget()->varName();
  const Node* v = b->asgnValue().get();
  if (acc == h.var || !v || v->kind() != nkIndex || v->idxIndices().size() != 1 ||
      !isVarNamed(v->idxIndices()[0].get(), h.var) || v->idxArr() == acc)
    return no;
  const std::string& arr = v->idxArr();
  if (!isSimpleArith(h.bound) || readsChangingVar(h.bound, {acc, h.var})) return no;
  if (!isNumElemArray(ctx, arr) || intArrayEligible(ctx, arr) || isIntArray(ctx, arr) ||
      ctx.optionScalars.contains(arr) || ctx.fieldJit.jitArrSlot.contains(arr))
    return no;
  const VarInfo* g = ctx.fnLocals.contains(arr) ? nullptr : ctx.analysis.globals.find(arr);
  if (!ctx.fnLocals.contains(arr) && (!g || g->kind != vkArray)) return no;
  if (loopVarKind(ctx, acc) != LoopVarKind::boxed || loopVarKind(ctx, h.var) != LoopVarKind::boxed)
    return no;
  SimdReductionPlan p;
  p.ok = true;
  p.loopVar = h.var;
  p.accVar = acc;
  p.arrName = arr;
  p.bound = h.bound;
  p.op = b->asgnOp();
  return p;
}

namespace {

bool genSimdReduction(CodegenCtx& ctx, const Node* s, const SimdReductionPlan& p, Lines& out,
                      size_t level) {
  std::string cmp;
  if (!boundCompareTerm(ctx, p.bound, cmp)) return false;
  NodeRef arrAt = varNodeAt(p.arrName, s->line);
  NodeRef accAt = varNodeAt(p.accVar, s->line);
  const std::string a = arrayIdent(ctx, arrAt.get(), p.arrName);
  const std::string hiT = freshTemp(ctx, "simdHigh"), x = freshTemp(ctx, "simdIdx");
  const std::string vw = freshTemp(ctx, "simdView");
  const std::string acc =
      (isNativeFloatGlobalHere(ctx, p.accVar) ? globalIdent(ctx, p.accVar)
                                              : boxedVarPlace(ctx, accAt.get(), p.accVar)) +
      "Acc";
  push(out, level, "block:");
  push(out, level + 1, "let " + hiT + " = " + genFloatExpr(ctx, p.bound));
  push(out, level + 1, "let " + vw + " = numArrPackedView(" + a + ")");
  // Every slot read must be an element already (the plain loop's read
  // would make one), and a bound that is a whole number ends the loop where
  // the plain loop ends.
  push(out, level + 1,
       "if " + vw + " != nil" + (cmp.empty() ? "" : " and " + cmp) + " and " + hiT +
           " >= 0.0 and " + hiT + " == floor(" + hiT + ") and " + hiT + " <= float64(" + vw +
           ".len) and numArrAllPresent(" + vw + ", int(" + hiT + ")):");
  push(out, level + 2, "var " + acc + " = " + genFloatExpr(ctx, accAt.get()));
  push(out, level + 2, "for " + x + " in 0 ..< int(" + hiT + "):");
  push(out, level + 3, acc + " = " + applyAssignOp(p.op, acc, "numArrSlot(" + vw + ", " + x + ")"));
  // A loop that never ran leaves the accumulator as it was, text included.
  push(out, level + 2,
       "if " + hiT + " > 0.0: " + storeText(ctx, accAt.get(), "newAwkValue(" + acc + ")"));
  push(out, level + 2,
       storeText(ctx, varNodeAt(p.loopVar, s->line).get(), "newAwkValue(" + hiT + ")"));
  push(out, level + 1, "else:");
  genForPlain(ctx, s, out, level + 2);
  return true;
}

}  // namespace

// ---- counted loops over one integer array ----

namespace {

bool onlyIndexedByLoopVar(const Node* body, const std::string& arr, const std::string& var) {
  bool ok = true;
  walkPreOrder(body, [&](const Node* n) {
    if (n->kind() == nkCall)
      ok = false;
    else if (n->kind() == nkIndex && n->idxArr() == arr)
      ok = n->idxIndices().size() == 1 && isVarNamed(n->idxIndices()[0].get(), var);
    return ok;
  });
  return ok;
}

bool loopVarUsedBeyondIndex(const Node* body, const std::string& arr, const std::string& var) {
  bool used = false;
  walkPreOrder(body, [&](const Node* n) {
    if (used) return false;
    if (n->kind() == nkIndex && n->idxArr() == arr && n->idxIndices().size() == 1 &&
        isVarNamed(n->idxIndices()[0].get(), var))
      return false;
    if (n->kind() == nkVar && n->varName() == var) used = true;
    return !used;
  });
  return used;
}

bool hasDivision(const Node* n) {
  bool hit = false;
  walkPreOrder(n, [&](const Node* c) {
    if (c->kind() == nkBinary && (c->binOp() == boDiv || c->binOp() == boMod)) hit = true;
    return !hit;
  });
  return hit;
}

}  // namespace

IntArrayLoopPlan planIntArrayLoop(const CodegenCtx& ctx, const Node* s) {
  IntArrayLoopPlan no;
  CountedHeader h;
  if (ctx.hasSignals || !countedHeader(s, h)) return no;
  const Node* step = nullptr;
  if (!isIncrOf(h.post, h.var)) {
    if (h.post->kind() != nkAssign || h.post->asgnOp() != aoAdd ||
        !isVarNamed(h.post->asgnTarget().get(), h.var))
      return no;
    step = h.post->asgnValue().get();
    // The step runs once before the loop here, after each pass there: it
    // may not fail where the plain loop would never reach it.
    if (!step || hasDivision(step)) return no;
  }
  if (!isSimpleArith(h.start) || !isSimpleArith(h.bound) || !isSimpleArith(step)) return no;
  const Node* body = s->fcBody().get();
  std::set<std::string> w;
  collectAssignedVars(body, w);
  // The body leaves the index to the loop, and the bound, start and step as
  // they are.
  if (w.contains(h.var)) return no;
  w.insert(h.var);
  if (readsChangingVar(h.bound, w) || readsChangingVar(h.start, w) ||
      (step && readsChangingVar(step, w)))
    return no;
  LoopVarKind kind = loopVarKind(ctx, h.var);
  if (kind == LoopVarKind::none) return no;
  if (hasOpaqueCall(ctx, body)) return no;
  std::string chosen;
  for (const std::string& a : collectIndexedArrays(body)) {
    if (!isIntHoistArray(ctx, a)) continue;
    if (onlyIndexedByLoopVar(body, a, h.var) && changesOnlyByStores(body, a)) {
      chosen = a;
      break;
    }
  }
  if (chosen.empty()) return no;
  IntArrayLoopPlan p;
  p.runsToBound = !hasJump(body);
  p.loopVarUsed = loopVarUsedBeyondIndex(body, chosen, h.var) || !p.runsToBound;
  // A boxed variable given another variable's value may hold its text
  // (a strnum's digits) through the first pass.
  if (kind == LoopVarKind::boxed && p.loopVarUsed && h.start->kind() == nkVar) return no;
  p.ok = true;
  p.loopVar = h.var;
  p.arrName = chosen;
  p.lo = h.start;
  p.hi = h.bound;
  p.step = step;
  return p;
}

namespace {

bool genIntArrayLoop(CodegenCtx& ctx, const Node* s, const IntArrayLoopPlan& p, Lines& out,
                     size_t level) {
  std::vector<std::string> terms;
  if (std::string cmp; !boundCompareTerm(ctx, p.hi, cmp))
    return false;
  else if (!cmp.empty())
    terms.push_back(cmp);
  NodeRef arrAt = varNodeAt(p.arrName, s->line);
  NodeRef varAt = varNodeAt(p.loopVar, s->line);
  const std::string a = arrayIdent(ctx, arrAt.get(), p.arrName);
  const std::string lo = freshTemp(ctx, "ihLow"), hi = freshTemp(ctx, "ihHigh"),
                    st = freshTemp(ctx, "ihStep"), base = freshTemp(ctx, "ihBase"),
                    ix = freshTemp(ctx, "ihIdx"), hx = freshTemp(ctx, "ihEnd"),
                    live = freshTemp(ctx, "ihLive");
  // A boxed variable given another variable's value holds its text: the
  // first test compares it as the plain loop does only when it is a number
  // or numeric text.
  if (loopVarKind(ctx, p.loopVar) == LoopVarKind::boxed && p.lo->kind() == nkVar)
    terms.push_back("ombrixComparesNum(" + genBoxedExpr(ctx, varAt.get()) + ")");
  push(out, level, "block:");
  // The init runs as the plain loop runs it; the start is what it stored.
  genStmt(ctx, s->fcInit().get(), out, level + 1, false);
  push(out, level + 1, "let " + lo + " = " + genFloatExpr(ctx, varAt.get()));
  push(out, level + 1, "let " + hi + " = " + genFloatExpr(ctx, p.hi));
  push(out, level + 1, "let " + st + " = " + (p.step ? genFloatExpr(ctx, p.step) : "1.0"));
  // A loop that stores every index up from the dense end grows the dense
  // part that far anyway: it is sized once, here.
  if (p.runsToBound)
    push(out, level + 1,
         "if " + st + " == 1.0 and " + lo + " >= 0.0 and " + lo + " <= float64(intArrPackedLen(" +
             a + ")) and " + hi + " <= 200000000.0: intArrPackedReserve(" + a + ", int(ceil(" + hi +
             ")))");
  push(out, level + 1, "let " + base + " = intArrHoistBase(" + a + ")");
  // Whole-number starts and steps whose sums stay below 2^53 count alike
  // in float64 and int64.
  push(out, level + 1,
       "if " + base + " != nil" + (terms.empty() ? "" : " and " + joined(terms, " and ")) +
           " and " + lo + " >= 0.0 and " + lo + " == floor(" + lo + ") and " + st + " >= 1.0 and " +
           st + " == floor(" + st + ") and " + hi + " >= 0.0 and " + hi +
           " <= 9007199254740992.0 - " + st + " and ceil(" + hi + ") <= float64(intArrPackedLen(" +
           a + ")):");
  const std::string out1 = freshLabel(ctx, "ihOuter"), in1 = freshLabel(ctx, "ihInner");
  push(out, level + 2, "var " + ix + " = int64(" + lo + ")");
  push(out, level + 2, "let " + hx + " = int64(ceil(" + hi + "))");
  push(out, level + 2, "var " + live + " = true");
  push(out, level + 2, "block " + out1 + ":");
  push(out, level + 3, "while " + ix + " < " + hx + ":");
  push(out, level + 4, "block " + in1 + ":");
  if (p.loopVarUsed) push(out, level + 5, loopVarStore(ctx, p.loopVar, s->line, ix));
  {
    ArrayPerf& ap = ctx.arrayPerf;
    Restore<std::string> r1(ap.hoistIntArr), r2(ap.hoistIntBaseVar), r3(ap.hoistIntIdxAwk),
        r4(ap.hoistIntIdxCode), r5(ap.hoistIntLive);
    Restore<bool> lines(ctx.suppressLineUpdates);
    ap.hoistIntArr = p.arrName;
    ap.hoistIntBaseVar = base;
    ap.hoistIntIdxAwk = p.loopVar;
    ap.hoistIntIdxCode = "int(" + ix + ")";
    ap.hoistIntLive = live;
    LoopFrameScope frame(ctx, out1, in1);
    if (isLineFreeLoop(ctx, s->fcBody().get())) ctx.suppressLineUpdates = true;
    Lines b = genStmtOrDiscard(ctx, s->fcBody().get(), level + 5, false);
    out.insert(out.end(), b.begin(), b.end());
  }
  push(out, level + 4, ix + " += int64(" + st + ")");
  // The loop variable takes the index that ended the loop; a loop that never
  // ran leaves it as the init stored it.
  push(out, level + 3,
       "if " + ix + " != int64(" + lo + "): " + loopVarStore(ctx, p.loopVar, s->line, ix));
  push(out, level + 1, "else:");
  genForPlain(ctx, s, out, level + 2, false);
  return true;
}

}  // namespace

namespace {

// A JIT unit reaches its arrays and scalars through the JIT's slots.
bool inJitUnit(const CodegenCtx& ctx) {
  const NimFieldJit& j = ctx.fieldJit;
  return !j.jitArrSlot.empty() || !j.jitFloatSlot.empty() || !j.jitFieldSlot.empty() ||
         j.jitNFSlot >= 0;
}

}  // namespace

void genWhileStmt(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  if (inJitUnit(ctx)) {
    genWhilePlain(ctx, s, out, level);
    return;
  }
  const Node* cond = s->whCond().get();
  const Node* body = s->whBody().get();
  if (tryRangeHoistLoop(ctx, s, cond, body, true, out, level)) return;
  if (tryTwoPointerLoop(ctx, s, cond, body, out, level)) return;
  genWhilePlain(ctx, s, out, level);
}

void genFor(CodegenCtx& ctx, const Node* s, Lines& out, size_t level) {
  if (s->fcHasLet() || inJitUnit(ctx)) {
    genForPlain(ctx, s, out, level);
    return;
  }
  if (SimdReductionPlan p = planSimdReduction(ctx, s);
      p.ok && genSimdReduction(ctx, s, p, out, level))
    return;
  if (IntArrayLoopPlan p = planIntArrayLoop(ctx, s); p.ok && genIntArrayLoop(ctx, s, p, out, level))
    return;
  if (tryRangeHoistLoop(ctx, s, s->fcCond().get(), s->fcBody().get(), false, out, level)) return;
  genForPlain(ctx, s, out, level);
}

}  // namespace ombrix
