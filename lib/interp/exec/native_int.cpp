// Native 64-bit integers: checked arithmetic raising the integer overflow
// error, narrowing to the declared widths, the declared integer type of an
// expression, and assignment and increment in integer context. The overflow
// message is built only on the trapping path.
#include "interp/exec/native_int.hpp"
#include "interp/vm/vm_convert.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/tree/ast_queries.hpp"
#include "interp/eval/declared_ints.hpp"
#include "interp/eval/eval_cond.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/int_facts.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/assign.hpp"
#include "runtime/value/int_fit.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;

// What the integer type of an expression rested on: run-time state
// (`dynamic`: ask again next time) or the running function's kind
// (`frameSensitive`, decided under `frameBit`).
struct TypeDeps {
  bool dynamic = false;
  bool frameSensitive = false;
  bool frameBit = false;
};

std::string_view intTypeCached(Interp& in, Node* node, TypeDeps& outer);

// The literal rule of two operands' integer types, the left one known: its
// type lt, and lq whether it counts as an integer at all.
std::string_view combineWithLeft(Interp& in, std::string_view lt, bool lq, Node* r,
                                 std::string_view dflt, TypeDeps& deps) {
  if (!lq) return {};
  int64_t tmp;
  std::string_view rt = intTypeCached(in, r, deps);
  bool rq = !rt.empty() || parseIntLiteral(r, tmp);
  if (!rq) return {};
  if (!lt.empty()) return lt;
  if (!rt.empty()) return rt;
  return dflt;
}

bool countsAsInt(Interp& in, Node* n, std::string_view& t, TypeDeps& deps) {
  t = intTypeCached(in, n, deps);
  int64_t tmp;
  return !t.empty() || parseIntLiteral(n, tmp);
}

std::string_view combineTypes(Interp& in, Node* l, Node* r, std::string_view dflt, TypeDeps& deps) {
  std::string_view lt;
  bool lq = countsAsInt(in, l, lt, deps);
  return combineWithLeft(in, lt, lq, r, dflt, deps);
}

bool isIntArithOp(BinOp op) { return op == boAdd || op == boSub || op == boMul || op == boMod; }

// Whether binary nodes take integer types here at all, and the type two
// plain integer operands get.
bool binaryTypesApply(Interp& in, std::string_view& dflt, TypeDeps& deps) {
  if (in.dialect == dlDorrik) {
    dflt = "i64";
    return true;
  }
  dflt = {};
  // Inferred integers type nothing (intTypeOfExpr), so a run whose every
  // native integer is inferred types as one without any.
  if (!in.inferredIntsOnly && (!in.nativeIntLets.empty() || !in.nativeIntGlobals.empty())) {
    // The sets lose names when an operand assigns one.
    deps.dynamic = true;
    return true;
  }
  // Functions have integer parameters only where the analysis gave the
  // run some (the dorrik dialects): elsewhere no frame can have any.
  if (in.intParams.empty()) return false;
  deps.frameSensitive = true;
  deps.frameBit = frameHasIntParams(in);
  return deps.frameBit;
}

// The type names as literals, so that a computed name can be handed out as a
// view that outlives its source.
std::string_view staticTypeName(std::string_view t) {
  static constexpr std::string_view kNames[] = {"i8",  "u8",  "i16", "u16",  "i32", "u32",
                                                "i64", "int", "u64", "uint", "byte"};
  for (std::string_view n : kNames)
    if (n == t) return n;
  return {};
}

const Frame* topFrame(Interp& in) { return in.frames.empty() ? nullptr : &in.frames.back(); }

std::string_view paramTypeName(const Frame* f, int64_t slot) {
  if (!f || !f->fn) return {};
  const TypeList& types = f->fn->fnParamTypes();
  if (slot < 0 || size_t(slot) >= types.size() || !types[size_t(slot)]) return {};
  return types[size_t(slot)]->name;
}

// The declared type of the integer parameter an assignment stores into.
std::string_view assignedParamTypeName(const Frame* f, const Node* node) {
  const Node* target = node->asgnTarget().get();
  return paramTypeName(f, target && target->kind() == nkVar ? target->varIntSlot().load()
                                                            : node->asgnIntSlot().load());
}

int64_t wrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

int64_t applyIntOp(AssignOp op, int64_t c, int64_t v, bool wrap, std::string_view file,
                   int64_t line) {
  switch (op) {
    case aoAssign:
      return v;
    case aoAdd:
      return wrap ? wrapAdd(c, v) : checkedAdd(c, v, file, line);
    case aoSub:
      return wrap ? wrapSub(c, v) : checkedSub(c, v, file, line);
    case aoMul:
      return wrap ? wrapMul(c, v) : checkedMul(c, v, file, line);
    case aoMod:
      return intRemainder(c, v);
    case aoDiv:
      return saturateToInt(double(c) / double(v));
    default:
      return saturateToInt(std::pow(double(c), double(v)));
  }
}

Cell* scalarCellOfTarget(Interp& in, Node* target) {
  if (!target || target->kind() != nkVar) return nullptr;
  Cell* c = resolveVarCell(in, target);
  if (c) promoteToScalar(*c);
  return c;
}

}  // namespace

void raiseIntOverflow(std::string_view file, int64_t line) {
  std::string m = "dorrik: ";
  m += file;
  m += ":" + std::to_string(line) + ": integer overflow";
  ombrixRaiseFatal(m);
}

int64_t checkedAdd(int64_t a, int64_t b, std::string_view file, int64_t line) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) raiseIntOverflow(file, line);
  return r;
}
int64_t checkedSub(int64_t a, int64_t b, std::string_view file, int64_t line) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) raiseIntOverflow(file, line);
  return r;
}
int64_t checkedMul(int64_t a, int64_t b, std::string_view file, int64_t line) {
  if (a == 0 || b == 0) return 0;
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) raiseIntOverflow(file, line);
  return r;
}

int64_t fitIntTypeChecked(int64_t v, std::string_view t, bool wrap, std::string_view file,
                          int64_t line) {
  return fitIntType(v, t, wrap, file, line);
}

int64_t narrowIntResultSlow(int64_t v, std::string_view t, uint8_t wrap, const Node* node) {
  return fitIntTypeChecked(v, t, wrap == 1, nodeFile(node), node ? node->line : 0);
}

int64_t saturateToInt(double x) noexcept {
  if (x != x) return 0;
  if (x >= kTwo63) return INT64_MAX;
  if (x <= -kTwo63) return INT64_MIN;
  return int64_t(x);
}

int64_t floatToIntTypedSlow(std::string_view t, bool wrap, std::string_view file, int64_t line,
                            double x) {
  int64_t out;
  if (!floatToIntWidth(x, intTypeOf(t), wrap, out)) raiseIntOverflow(file, line);
  return out;
}

int64_t intRemainder(int64_t a, int64_t b) noexcept {
  if (b == 0 || (a == INT64_MIN && b == -1)) return 0;
  return a % b;
}

namespace {

// The integer type of node itself, its operands' types through the cache.
std::string_view intTypeOfExprWalk(Interp& in, Node* node, TypeDeps& deps) {
  switch (node->kind()) {
    case nkVar: {
      if (node->varIsIntParam()) {
        // Read in the function the parameter belongs to, which is the
        // running one wherever the node is evaluated.
        if (const Frame* f = topFrame(in)) {
          std::string_view t = paramTypeName(f, node->varIntSlot().load());
          return t.empty() ? std::string_view("i64") : t;
        }
        deps.dynamic = true;
      }
      // Inferred integers type no expression: it is computed as numbers.
      if (in.inferredIntsOnly || (in.nativeIntLets.empty() && in.nativeIntGlobals.empty()))
        return {};
      deps.dynamic = true;
      if (isNativeIntLet(in, node))
        return isInferredIntLet(in, node->varName()) ? std::string_view()
                                                     : nativeIntTypeOf(in, node->varName());
      if (isNativeIntGlobal(in, node->varName()))
        return isInferredIntGlobal(in, node->varName()) ? std::string_view()
                                                        : nativeIntTypeOf(in, node->varName());
      return {};
    }
    case nkIndex: {
      if (in.comptimeMode) return {};
      deps.dynamic = true;
      return staticTypeName(indexCollElemIntType(in, node).view());
    }
    case nkFieldAccess: {
      if (in.comptimeMode) return {};
      deps.dynamic = true;
      return staticTypeName(fieldAccessIntType(in, node).view());
    }
    case nkCall: {
      Node* target = node->callTarget().load();
      // Resolved here as a call resolves it: the first evaluation of
      // `f() + 1` must type as every later one does.
      if (!target && !node->callIsBuiltin() && !node->callName().empty())
        if (NodeRef* f = in.functions.find(node->callName())) {
          target = f->get();
          node->callTarget() = target;
        }
      if (target && target->kind() == nkFunctionDef) {
        const TypeExpr* rt = target->fnRetType().get();
        if (rt && rt->params.empty() && intOrBoolTypeName(rt->name)) return rt->name;
      }
      if (!node->callIsBuiltin()) {
        // A call not yet resolved may turn out an integer one.
        if (!target) deps.dynamic = true;
        return {};
      }
      // A get_path read of an integer-typed collection is of its element type.
      if (node->callArgs().size() == 2 &&
          (node->callName() == "get_path" || node->callName() == "GetPath")) {
        deps.dynamic = true;
        return staticTypeName(varCollElemIntType(in, node->callArgs()[0].get()).view());
      }
      if (!in.intInferOn) return {};
      if (node->callName() == "int" && node->callArgs().size() == 1) {
        if (Node* div = matchIntOfDiv(node)) {
          if (!isExactIntDivisor(div->binR().get())) return {};
          return combineTypes(in, div->binL().get(), div->binR().get(), "i64", deps);
        }
        return intTypeCached(in, node->callArgs()[0].get(), deps);
      }
      return {};
    }
    case nkCoerce: {
      const std::string& t = node->coerceTargetType();
      if (intOrBoolTypeName(t) && t != "bool") return t;
      return {};
    }
    case nkUnary:
      if (node->unOp() == uoNot) return {};
      return intTypeCached(in, node->unOperand().get(), deps);
    case nkBinary: {
      std::string_view dflt;
      if (!isIntArithOp(node->binOp()) || !binaryTypesApply(in, dflt, deps)) return {};
      return combineTypes(in, node->binL().get(), node->binR().get(), dflt, deps);
    }
    case nkTernary:
      return combineTypes(in, node->ternThen().get(), node->ternElse().get(), {}, deps);
    default:
      return {};
  }
}

// The node's type from its facts when they hold for this run and frame;
// else decided and kept. What it rested on is added to `outer`.
std::string_view intTypeCached(Interp& in, Node* node, TypeDeps& outer) {
  using namespace intfacts;
  if (!node) return {};
  const uint64_t w = factsOf(node, in.bindStamp);
  if (w & kTypeKnown) {
    std::string_view t = kTypeNames[(w & kTypeMask) >> kTypeShift];
    if (!(w & kTypeFrameSensitive)) return t;
    const bool fb = frameHasIntParams(in);
    if (fb == ((w & kTypeFrameBit) != 0)) {
      outer.frameSensitive = true;
      outer.frameBit = fb;
      return t;
    }
  }
  TypeDeps d;
  std::string_view t = intTypeOfExprWalk(in, node, d);
  const int idx = d.dynamic ? -1 : typeIndexOf(t);
  if (idx >= 0) {
    uint64_t bits = kTypeKnown | (uint64_t(idx) << kTypeShift);
    if (d.frameSensitive) bits |= kTypeFrameSensitive | (d.frameBit ? kTypeFrameBit : 0);
    addFacts(node, in.bindStamp, kTypeMask | kTypeFrameSensitive | kTypeFrameBit, bits);
  } else {
    outer.dynamic = true;
  }
  if (d.frameSensitive) {
    outer.frameSensitive = true;
    outer.frameBit = d.frameBit;
  }
  return t;
}

}  // namespace

std::string_view intTypeOfExpr(Interp& in, Node* node) {
  TypeDeps deps;
  return intTypeCached(in, node, deps);
}

int64_t evalIntTyped(Interp& in, Node* node, std::string_view t, uint8_t wrap) {
  if (!node) return 0;
  bool w = wrap == 1;
  if (t == "bool") return evalCond(in, node) ? 1 : 0;
  const NodeKind kind = node->kind();
  if (kind == nkBinary || kind == nkVar) {
    // Decided already: an int64 expression, or arithmetic no integer rule
    // applies to (computed as numbers and converted).
    const uint64_t f = intfacts::factsOf(node, in.bindStamp);
    if (f & intfacts::kIntExprKnown) {
      if (f & intfacts::kIntExpr) return narrowIntResult(evalInt(in, node), t, wrap, node);
      if (kind == nkBinary && computedAsNumber(in, node, f))
        return floatToIntTyped(t, w, nodeFile(node), node->line, evalNumArith(in, node));
    }
  }
  switch (kind) {
    case nkCoerce: {
      TypeMode m = node->coerceMode();
      uint8_t w2 = (m == TypeMode::coerce || m == TypeMode::warn) ? 1 : wrap;
      return evalIntTyped(in, node->coerceExpr().get(), node->coerceTargetType(), w2);
    }
    case nkNumber: {
      int64_t v;
      if (parseSignedI64(node->numText(), v)) return narrowIntResult(v, t, wrap, node);
      if (w && parseUnsignedAsI64(node->numText(), v)) return narrowIntResult(v, t, 1, node);
      return floatToIntTyped(t, w, nodeFile(node), node->line, node->numVal());
    }
    case nkUnary: {
      Node* op = node->unOperand().get();
      if (node->unOp() != uoNot && op && op->kind() == nkNumber) {
        int64_t g;
        if (parseUnsignedAsI64(op->numText(), g)) {
          uint64_t ug = uint64_t(g);
          bool neg = node->unOp() == uoNeg;
          if (!w && ((neg && ug > (uint64_t(1) << 63)) || (!neg && ug >= (uint64_t(1) << 63))))
            raiseIntOverflow(nodeFile(node), node->line);
          int64_t r = neg ? int64_t(uint64_t(0) - ug) : g;
          return narrowIntResult(r, t, wrap, node);
        }
      }
      break;
    }
    default:
      break;
  }
  if (isIntExpr(in, node) || !intTypeOfExpr(in, node).empty())
    return narrowIntResult(evalInt(in, node), t, wrap, node);
  // Arithmetic gives a number, whose text is never read here.
  if (node->kind() == nkBinary && node->binOp() <= boPow && !in.hasOperatorImpls)
    return floatToIntTyped(t, w, nodeFile(node), node->line, evalNumArith(in, node));
  AwkValue v;
  evalExpr(in, node, v);
  NodeKind k = node->kind();
  bool exprKind = k == nkBinary || k == nkUnary || k == nkPreIncr || k == nkPreDecr ||
                  k == nkPostIncr || k == nkPostDecr || k == nkAssign;
  if (!exprKind) return readValueToIntTyped(v, t, wrap, node);
  return floatToIntTyped(t, w, nodeFile(node), node->line, toNum(v));
}

int64_t evalReturnInt(Interp& in, const Node* fn, Node* e) {
  while (e && e->kind() == nkTernary)
    e = evalCond(in, e->ternCond().get()) ? e->ternThen().get() : e->ternElse().get();
  if (!e) return 0;
  // Decided at an earlier return of this expression: its function and every
  // fact below are fixed for this interpreter, so the common case costs what
  // evalInt costs.
  using namespace intfacts;
  if (factsOf(e, in.bindStamp) & kReturnIntEval) return evalInt(in, e);
  Node* core = e;
  while (core->kind() == nkUnary && core->unOp() != uoNot && core->unOperand())
    core = core->unOperand().get();
  // Division and powers go through numbers in evalInt already.
  if (core->kind() != nkBinary || core->binOp() > boMod || core->binOp() == boDiv)
    return evalInt(in, e);
  auto settled = [&in, e] {
    addFacts(e, in.bindStamp, 0, kReturnIntEval);
    return evalInt(in, e);
  };
  // An answer of the integer tests counts for later returns only when it
  // was stored: one resting on run-time state (a native let, a collection's
  // element type, the running frame's parameters) is asked again.
  auto intByFacts = [&in](Node* n) {
    if (isIntExpr(in, n)) return (factsOf(n, in.bindStamp) & kIntExprKnown) ? 1 : 2;
    if (intTypeOfExpr(in, n).empty()) return 0;
    const uint64_t w = factsOf(n, in.bindStamp);
    return (w & (kTypeKnown | kTypeFrameSensitive)) == kTypeKnown ? 1 : 2;
  };
  // Outside dorrik an int, i64 or bool result is the expression in integer
  // context (each part read as an integer), and so is one holding digits
  // past int64 anywhere, whose bit pattern only that reading keeps.
  const TypeExpr* rt = fn ? fn->fnRetType().get() : nullptr;
  const bool wideResult =
      rt && rt->params.empty() && (rt->name == "int" || rt->name == "i64" || rt->name == "bool");
  if (wideResult && in.dialect != dlDorrik) return settled();
  if (const int r = intByFacts(e)) return r == 1 ? settled() : evalInt(in, e);
  if (core != e)
    if (const int r = intByFacts(core)) return r == 1 ? settled() : evalInt(in, e);
  if (wideResult && holdsWideIntLiteral(e)) return settled();
  return truncSatI64(evalNum(in, e));
}

int64_t readValueToIntTyped(const AwkValue& v, std::string_view t, uint8_t wrap, const Node* at) {
  int64_t out;
  if (!valueToIntWidth(v, intTypeOf(t), wrap == 1, out))
    raiseIntOverflow(nodeFile(at), at ? at->line : 0);
  return out;
}

int64_t evalIntChain(Interp& in, Node* top) {
  // Short chains, the usual case, stay off the heap.
  Node* inlineSpine[32];
  std::vector<Node*> longSpine;
  size_t depth = 0;
  Node* n = top;
  while (n && n->kind() == nkBinary && isIntArithOp(n->binOp()) && !(in.substitutesSelfCall(n))) {
    if (depth == std::size(inlineSpine)) longSpine.assign(inlineSpine, inlineSpine + depth);
    if (depth >= std::size(inlineSpine))
      longSpine.push_back(n);
    else
      inlineSpine[depth] = n;
    ++depth;
    n = n->binL().get();
  }
  Node* const* spine = depth > std::size(inlineSpine) ? longSpine.data() : inlineSpine;
  int64_t v = evalInt(in, n);
  std::string_view dflt;
  TypeDeps deps;
  const bool typed = binaryTypesApply(in, dflt, deps);
  std::string_view t;
  bool q = typed && countsAsInt(in, n, t, deps);
  for (size_t k = depth; k-- > 0;) {
    Node* node = spine[k];
    int64_t r = evalInt(in, node->binR().get());
    v = intBinaryOp(in, node, v, r, true);
    if (!typed) continue;
    t = combineWithLeft(in, t, q, node->binR().get(), dflt, deps);
    q = !t.empty();
    if (node->binOp() != boMod && !t.empty())
      v = narrowIntResult(v, t, uint8_t(node->overflowMode), node);
  }
  return v;
}

int64_t intBinaryOp(Interp& in, Node* node, int64_t a, int64_t b, bool skipNarrow) {
  BinOp op = node->binOp();
  bool wrap = node->overflowMode == omWrap;
  int64_t r;
  bool over;
  switch (op) {
    case boAdd:
      over = __builtin_add_overflow(a, b, &r);
      break;
    case boSub:
      over = __builtin_sub_overflow(a, b, &r);
      break;
    case boMul:
      over = __builtin_mul_overflow(a, b, &r);
      break;
    default:
      if (b == 0) [[unlikely]]
        noteRemByZero(in);
      return intRemainder(a, b);
  }
  // A wrapped result is the one the overflow check computes.
  if (over && !wrap) [[unlikely]]
    raiseIntOverflow(nodeFile(node), node->line);
  if (!skipNarrow && !intfacts::typeNeedsNoNarrowing(intfacts::factsOf(node, in.bindStamp))) {
    std::string_view t = intTypeOfExpr(in, node);
    if (!t.empty()) r = narrowIntResult(r, t, uint8_t(node->overflowMode), node);
  }
  return r;
}

int64_t assignIntParamOp(Interp& in, Node* node, int64_t v, Cell* cell) {
  const Frame* f = topFrame(in);
  if (!f) throw ValueError("integer parameter assignment outside a function call");
  int64_t slot = node->asgnIntSlot().load();
  auto& row = in.intCellPool[size_t(f->poolRow)];
  if (slot < 0 || size_t(slot) >= row.size())
    throw ValueError("integer parameter slot out of range");
  int64_t c = row[size_t(slot)];
  bool wrap = node->overflowMode == omWrap;
  int64_t r = applyIntOp(node->asgnOp(), c, v, wrap, nodeFile(node), node->line);
  std::string_view t = assignedParamTypeName(f, node);
  if (!t.empty()) r = narrowIntResult(r, t, uint8_t(node->overflowMode), node);
  if (!cell) cell = scalarCellOfTarget(in, node->asgnTarget().get());
  in.intCellPool[size_t(f->poolRow)][size_t(slot)] = r;
  if (cell) storeNativeInt(*cell, r);
  return r;
}

bool storeTypedIntCell(Interp& in, Cell& cell, const AwkValue& v, const Node* at) {
  if (!cell.isNativeInt) return false;
  uint8_t wrap = uint8_t(at->overflowMode);
  // A reference argument may be a parameter of any call below the top one.
  for (size_t i = in.frames.size(); i-- > 0;) {
    const Frame& f = in.frames[i];
    if (!f.fn || !f.fn->fnHasIntParams()) continue;
    size_t row = size_t(f.poolRow);
    if (row >= in.cellPool.size() || row >= in.intCellPool.size()) continue;
    const BoolList& ip = f.fn->fnIntParams();
    const std::vector<CellRef>& cells = in.cellPool[row];
    for (size_t j = 0; j < ip.size() && j < cells.size(); ++j) {
      if (!ip[j] || cells[j].get() != &cell) continue;
      std::string_view t = paramTypeName(&f, int64_t(j));
      int64_t r = readValueToIntTyped(v, t.empty() ? std::string_view("i64") : t, wrap, at);
      std::vector<int64_t>& ints = in.intCellPool[row];
      if (j >= ints.size()) ints.resize(j + 1, 0);
      ints[j] = r;
      storeNativeInt(cell, r);
      return true;
    }
  }
  if (!isNarrowIntType(cell.nativeType.view())) return false;
  storeNativeInt(cell, readValueToIntTyped(v, cell.nativeType.view(), wrap, at));
  return true;
}

void markNarrowIntCell(Interp& in, const Node* var, Cell& cell) {
  if (!cell.isNativeInt || in.nativeIntTypes.empty() || var->kind() != nkVar ||
      var->varIsIntParam())
    return;
  const std::string* t = in.nativeIntTypes.find(var->varName());
  if (t && isNarrowIntType(*t) && cell.nativeType.view() != *t) cell.nativeType = Str(*t);
}

int64_t assignIntParamChecked(Interp& in, Node* node, int64_t v) {
  Node* target = node->asgnTarget().get();
  Cell* cell = scalarCellOfTarget(in, target);
  if (cell && cell->frozen) raiseFrozenBinding(target->varName());
  return assignIntParamOp(in, node, v, cell);
}

int64_t evalIntAssign(Interp& in, Node* node) {
  Node* target = node->asgnTarget().get();
  if (target && target->kind() == nkVar) {
    if (Cell* c = nativeIntCellOf(in, target)) {
      if (c->frozen) raiseFrozenBinding(target->varName());
      std::string_view t = nativeIntTypeOf(in, target->varName());
      int64_t f = evalIntTyped(in, node->asgnValue().get(), t, uint8_t(node->overflowMode));
      int64_t r = applyIntOp(node->asgnOp(), c->nativeInt, f, node->overflowMode == omWrap,
                             nodeFile(node), node->line);
      r = narrowIntResult(r, t, uint8_t(node->overflowMode), node);
      storeNativeInt(*c, r);
      // The cell names its narrow type, for the stores that reach it by
      // reference or without an assignment node.
      if (isNarrowIntType(t) && c->nativeType.view() != t) c->nativeType = Str(t);
      return r;
    }
  }
  if (node->asgnIsIntTarget() && !in.frames.empty()) {
    Cell* cell = scalarCellOfTarget(in, target);
    if (cell && cell->frozen)
      raiseFrozenBinding(target && target->kind() == nkVar ? std::string_view(target->varName())
                                                           : std::string_view());
    // The value converts to the parameter's type as it would for a let of
    // that type: a number truncated once, not each operand. A bool one takes
    // the integer part, as a bool let does, not the truth.
    std::string_view t = assignedParamTypeName(topFrame(in), node);
    int64_t v = evalIntTyped(in, node->asgnValue().get(),
                             t.empty() || t == "bool" ? std::string_view("i64") : t,
                             uint8_t(node->overflowMode));
    return assignIntParamOp(in, node, v, cell);
  }
  AwkValue v;
  evalExpr(in, node, v);
  return saturateToInt(toNum(v));
}

int64_t incrIntParam(Interp& in, Node* node) {
  Node* target = node->incrTarget().get();
  Cell* cell = scalarCellOfTarget(in, target);
  if (cell && cell->frozen) raiseFrozenBinding(target->varName());
  const Frame* f = topFrame(in);
  if (!f) throw ValueError("integer parameter step outside a function call");
  int64_t slot = node->incrIntSlot().load();
  auto& row = in.intCellPool[size_t(f->poolRow)];
  if (slot < 0 || size_t(slot) >= row.size())
    throw ValueError("integer parameter slot out of range");
  int64_t c = row[size_t(slot)];
  bool inc = node->kind() == nkPreIncr || node->kind() == nkPostIncr;
  bool wrap = node->overflowMode == omWrap;
  if (!wrap && ((inc && c == INT64_MAX) || (!inc && c == INT64_MIN)))
    raiseIntOverflow(nodeFile(node), node->line);
  int64_t n = inc ? wrapAdd(c, 1) : wrapSub(c, 1);
  std::string_view t = paramTypeName(f, slot);
  if (!t.empty()) n = narrowIntResult(n, t, uint8_t(node->overflowMode), node);
  in.intCellPool[size_t(f->poolRow)][size_t(slot)] = n;
  if (cell) storeNativeInt(*cell, n);
  bool pre = node->kind() == nkPreIncr || node->kind() == nkPreDecr;
  return pre ? n : c;
}

namespace {

// The cell holds a native integer and nothing else: an update changes only
// its number and word.
inline bool nativeIntAlone(const Cell& c) noexcept {
  return c.isNativeInt && !c.scalarBox && !c.isNativeStr && !c.isNativeFloat;
}

// NF, a native integer global or a plain variable holding a number alone,
// as the integer the general route converts it to (evalIntTyped of NF is its
// count; of a native global, the integer its cell holds; of a number within
// int64, the number truncated); false for any other variable, a cell that is
// not a scalar yet, and a number past int64. Outside let scopes and
// compile-time runs only.
bool readIntVar(Interp& in, Node* var, int64_t& v) {
  if (var->varIsBuiltinScalar()) {
    const std::string& name = var->varName();
    if (var->varIsIntParam() || name.size() != 2 || name[0] != 'N' || name[1] != 'F') return false;
    v = readNF(in.rf);
    return true;
  }
  const uint8_t f = varFactsFast(in, var);
  if (f & (vfNotPlain | vfNativeFloat)) return false;
  const Cell* c = resolveVarCellFast(in, var);
  if (!c || c->kind != ckScalar) return false;
  if (f & vfNativeIntGlobal) {
    v = c->nativeInt;
    return true;
  }
  if (c->isNativeInt || c->isNativeStr || c->scalarBox || !wordIsDouble(c->word)) return false;
  const double x = std::bit_cast<double>(c->word);
  if (!(x >= -kTwo63 && x < kTwo63)) return false;
  v = int64_t(x);
  return true;
}

// The in-place update applies: a run whose native integers are all inferred
// (i64, with no declared type to narrow to), no wrapping, a right side, and
// a cell holding its integer and nothing else. The caller has ruled out a
// frozen cell.
inline bool inPlaceUpdateApplies(const Interp& in, const Node* node, const Node* value,
                                 const Cell& c) {
  return value && in.inferredIntsOnly && node->overflowMode != omWrap && nativeIntAlone(c);
}

// An integral number literal within 2^53: the integer its text parses to.
inline bool smallIntLiteral(const Node* value, int64_t& v) {
  const double x = value->numVal();
  if (!(x > -kTwo53 && x < kTwo53)) return false;
  v = int64_t(x);
  return double(v) == x;
}

inline void storeAloneInt(Cell& c, int64_t r) {
  c.nativeInt = r;
  c.word = wordOfSmallInt(r);
}

// The update of a native integer cell by a small integer literal, NF or a
// native integer global where inPlaceUpdateApplies: computed and stored in
// place, the result in r. False, with nothing stored and nothing read that
// has an effect, wherever the general update must decide (other right
// sides and operators, the overflow error). No value is made or converted.
bool updateNativeIntInPlace(Interp& in, Node* node, Cell& c, int64_t& r) {
  Node* value = node->asgnValue().get();
  if (!inPlaceUpdateApplies(in, node, value, c)) return false;
  int64_t v;
  if (value->kind() == nkNumber) {
    if (!smallIntLiteral(value, v)) return false;
  } else if (value->kind() != nkVar || !in.letScopes.empty() || in.comptimeMode ||
             !readIntVar(in, value, v)) {
    return false;
  }
  if (!plainIntOp(node->asgnOp(), c.nativeInt, v, r)) return false;
  storeAloneInt(c, r);
  return true;
}

// The right side of a store to an inferred integer (the program declares
// none), when it is arithmetic with a plain variable as an operand: no
// integer typing can apply (isIntExpr, intTypeOfExpr), so it is computed as
// the boxed run computes it and converted as evalIntTyped converts it
// ("integer overflow" from 2^63 on). False for any other right side.
bool inferredIntArithSide(Interp& in, Node* value, uint8_t wrap, int64_t& v) {
  if (!value || value->kind() != nkBinary || value->binOp() > boPow) return false;
  const Node* l = value->binL().get();
  const Node* r = value->binR().get();
  if (!((l && l->kind() == nkVar && !l->varIsIntParam()) ||
        (r && r->kind() == nkVar && !r->varIsIntParam())))
    return false;
  const double x = evalNumArith(in, value);
  if (x >= -kTwo63 && x < kTwo63) [[likely]]
    v = int64_t(x);
  else
    v = floatToIntTyped("i64", wrap == 1, nodeFile(value), value->line, x);
  return true;
}

// x = e or x op= e, e arithmetic with a variable operand (inferredIntArithSide),
// in a run of inferred integers only without wrapping: e computed as numbers,
// the update in int64, and the overflow error and the other operators as the
// general update gives them. False, with nothing evaluated, for any other
// right side. The cell is a scalar and not frozen.
bool storeInferredArith(Interp& in, Node* node, Node* value, AssignOp op, Cell& c) {
  int64_t v;
  if (!inferredIntArithSide(in, value, 0, v)) return false;
  // Read after the right side, which may have stored into the cell.
  int64_t r;
  if (plainIntOp(op, c.nativeInt, v, r))
    storeNativeInt(c, r);
  else
    updateNativeIntCell(in, node, c, v);
  return true;
}

// assignNativeIntStmt past the in-place update: a reference literal or a
// concatenation goes back to the general assignment; the cell is made a
// scalar and its frozen binding refused; arithmetic with a variable operand
// is computed as numbers; the rest is the general native update.
[[gnu::noinline]] bool assignNativeIntStmtSlow(Interp& in, Node* node, Cell& c) {
  Node* target = node->asgnTarget().get();
  Node* value = node->asgnValue().get();
  const AssignOp op = node->asgnOp();
  if (op == aoAssign && (isRefLiteral(value) || (value && value->kind() == nkConcat))) return false;
  promoteToScalar(c);
  if (c.frozen) raiseFrozenBinding(target->varName());
  if (!(in.inferredIntsOnly && node->overflowMode != omWrap &&
        storeInferredArith(in, node, value, op, c)))
    assignNativeIntCell(in, node, c);
  return true;
}

// assignNativeIntStmt of a variable's value: out of line, so that the
// literal's update needs no frame.
[[gnu::noinline]] bool assignNativeIntStmtVar(Interp& in, Node* node, Node* value, Cell& c) {
  int64_t v, r;
  if (readIntVar(in, value, v) && plainIntOp(node->asgnOp(), c.nativeInt, v, r)) {
    storeAloneInt(c, r);
    return true;
  }
  return assignNativeIntStmtSlow(in, node, c);
}

// assignNativeIntCell past the in-place update: the right side converted
// to the target's type, then the general update.
int64_t assignNativeIntTyped(Interp& in, Node* node, Cell& cell) {
  const std::string_view t = nativeIntTypeOf(in, node->asgnTarget()->varName());
  const uint8_t wrap = uint8_t(node->overflowMode);
  return updateNativeIntCell(in, node, cell, evalIntTyped(in, node->asgnValue().get(), t, wrap));
}

// assignNativeIntStmt of any other right side (a field, an element, a call),
// the cell's tests passed: the general update, no in-place test again. A
// reference literal or a concatenation stored goes back to the general
// assignment.
[[gnu::noinline]] bool assignNativeIntStmtOther(Interp& in, Node* node, Node* value, AssignOp op,
                                                Cell& c) {
  if (op == aoAssign && (value->kind() == nkConcat || isRefLiteral(value))) return false;
  assignNativeIntTyped(in, node, c);
  return true;
}

// assignNativeIntStmt of a binary expression, the cell's tests passed (a
// binary node is neither a reference literal nor a concatenation).
[[gnu::noinline]] bool assignNativeIntStmtArith(Interp& in, Node* node, Node* value, AssignOp op,
                                                Cell& c) {
  if (!storeInferredArith(in, node, value, op, c)) assignNativeIntCell(in, node, c);
  return true;
}

}  // namespace

bool assignNativeIntStmt(Interp& in, Node* node, AssignOp op, Node* value, Cell& cell) {
  if (cell.kind != ckScalar || cell.frozen || !inPlaceUpdateApplies(in, node, value, cell))
      [[unlikely]]
    return assignNativeIntStmtSlow(in, node, cell);
  int64_t v, r;
  if (value->kind() != nkNumber) [[unlikely]] {
    if (value->kind() == nkVar) return assignNativeIntStmtVar(in, node, value, cell);
    if (value->kind() == nkBinary) return assignNativeIntStmtArith(in, node, value, op, cell);
    return assignNativeIntStmtOther(in, node, value, op, cell);
  }
  if (!smallIntLiteral(value, v)) [[unlikely]]
    return assignNativeIntStmtSlow(in, node, cell);
  // `+=`, the commonest, tested first.
  if (op == aoAdd ? __builtin_add_overflow(cell.nativeInt, v, &r)
                  : !plainIntOp(op, cell.nativeInt, v, r)) [[unlikely]]
    return assignNativeIntStmtSlow(in, node, cell);
  storeAloneInt(cell, r);
  return true;
}

int64_t assignNativeIntCell(Interp& in, Node* node, Cell& cell) {
  int64_t r;
  if (updateNativeIntInPlace(in, node, cell, r)) return r;
  return assignNativeIntTyped(in, node, cell);
}

int64_t updateNativeIntCell(Interp& in, Node* node, Cell& cell, int64_t v) {
  const std::string_view t = nativeIntTypeOf(in, node->asgnTarget()->varName());
  const uint8_t wrap = uint8_t(node->overflowMode);
  const AssignOp op = node->asgnOp();
  const int64_t c = cell.nativeInt;
  int64_t r;
  switch (op) {
    case aoAssign:
      r = v;
      break;
    case aoAdd:
      r = wrap == 1 ? int64_t(uint64_t(c) + uint64_t(v))
                    : checkedAdd(c, v, nodeFile(node), node->line);
      break;
    case aoSub:
      r = wrap == 1 ? int64_t(uint64_t(c) - uint64_t(v))
                    : checkedSub(c, v, nodeFile(node), node->line);
      break;
    case aoMul:
      r = wrap == 1 ? int64_t(uint64_t(c) * uint64_t(v))
                    : checkedMul(c, v, nodeFile(node), node->line);
      break;
    case aoMod:
      // The remainder of the integers themselves, as an integer parameter
      // takes it: a double would drop the digits past 2^53.
      r = intRemainder(c, v);
      break;
    default:
      // A quotient or power saturates (a division by zero gives the limit
      // of the dividend's sign, whatever the overflow mode); the declared
      // width is applied below.
      r = saturateToInt(applyAssign(op, double(c), double(v)));
      break;
  }
  // With no declared type in the program every native integer is i64.
  if (!in.nativeIntTypes.empty()) r = narrowIntResult(r, t, wrap, node);
  storeNativeInt(cell, r);
  return r;
}

int64_t stepNativeIntCellSlow(Interp& in, Node* node, Cell& c) {
  const bool inc = node->kind() == nkPreIncr || node->kind() == nkPostIncr;
  const bool pre = node->kind() == nkPreIncr || node->kind() == nkPreDecr;
  const int64_t m = c.nativeInt;
  int64_t n;
  if (node->overflowMode == omWrap)
    n = inc ? wrapAdd(m, 1) : wrapSub(m, 1);
  else if (inc ? m != INT64_MAX : m != INT64_MIN)
    n = inc ? m + 1 : m - 1;
  else
    raiseIntOverflow(nodeFile(node), node->line);
  n = narrowIntResult(n, nativeIntTypeOf(in, node->incrTarget()->varName()),
                      uint8_t(node->overflowMode), node);
  storeNativeInt(c, n);
  return pre ? n : m;
}

int64_t evalIntIncrDecr(Interp& in, Node* node) {
  Node* target = node->incrTarget().get();
  if (target && target->kind() == nkVar) {
    if (Cell* c = nativeIntCellOf(in, target)) {
      if (c->frozen) raiseFrozenBinding(target->varName());
      return stepNativeIntCell(in, node, *c);
    }
  }
  if (node->incrIsIntTarget() && !in.frames.empty()) return incrIntParam(in, node);
  AwkValue v;
  evalExpr(in, node, v);
  return saturateToInt(toNum(v));
}

int64_t valueToInt(const AwkValue& v) {
  // A regex value's text is its pattern, not its number (which is 0).
  if ((v.flags & flagStrValid) && !v.strVal.empty() && v.extKind != vekRegex) {
    int64_t n;
    if (parseSignedI64(v.strVal.view(), n)) return n;
  }
  return saturateToInt(toNum(v));
}

bool numOperandFast(Interp& in, Node* node, double& x) {
  if (!node) return false;
  if (node->kind() == nkNumber) {
    x = node->numVal();
    return true;
  }
  if (node->kind() != nkVar || node->varIsBuiltinScalar() || node->varIsFuncRef() ||
      in.comptimeMode)
    return false;
  if (!in.nativeIntGlobals.empty() && in.letScopes.empty() && !node->varIsIntParam()) {
    if (Cell* c = nativeIntCellOf(in, node)) {
      x = double(c->nativeInt);
      return true;
    }
  }
  if ((node->varIsIntParam() && !in.frames.empty()) ||
      (!in.nativeIntLets.empty() && isNativeIntLet(in, node)) || isNativeIntGlobalVar(in, node)) {
    x = double(evalInt(in, node));
    return true;
  }
  if (isNativeFloatVar(in, node)) return false;
  Cell* c = resolveVarCell(in, node);
  if (!c) return false;
  promoteToScalar(*c);
  if (c->kind != ckScalar || c->scalarBox || c->isNativeStr) return false;
  if (!(c->isNativeInt || wordIsDouble(c->word) || wordTag(c->word) == 1)) return false;
  x = cellGetNum(*c);
  return true;
}

bool canCompareAsInt(Interp& in, Node* node, bool& truth) {
  if (in.comptimeMode) return false;
  // Inferred integers type nothing (isIntExpr), so only declared ones,
  // integer struct fields and integer parameters can make an operand integer.
  bool inPlay =
      (!in.inferredIntsOnly && (!in.nativeIntLets.empty() || !in.nativeIntGlobals.empty())) ||
      in.intStructFields ||
      (!in.frames.empty() && in.frames.back().fn && in.frames.back().fn->fnHasIntParams());
  if (!inPlay) return false;
  Node* l = node->binL().get();
  Node* r = node->binR().get();
  auto intLiteral = [](Node* n) {
    if (!n || n->kind() != nkNumber) return false;
    const std::string& t = n->numText();
    if (t.empty() || t.find_first_of(".eE") != std::string::npos) return false;
    int64_t v;
    return parseSignedI64(t, v);
  };
  bool ln = l && l->kind() == nkNumber, rn = r && r->kind() == nkNumber;
  if (ln && rn) return false;
  // With inference off a remainder's value is the number it is (by zero,
  // NaN), as every tier computes it: where one is among the steps, the
  // operands' values are taken once, left first, and compare as AWK values
  // unless both are integers, which compare exactly (a remainder past 2^53
  // keeps its digits).
  if (!in.intInferOn && (stepsHoldRemainderCached(in, l) || stepsHoldRemainderCached(in, r))) {
    auto qualifies = [&](Node* n, bool lit) {
      return lit ? intLiteral(n) : isIntExprCountingRemainders(in, n);
    };
    if (!qualifies(l, ln) || !qualifies(r, rn)) return false;
    // Integer literals alone compare as the AWK numbers they are.
    if (isIntLiteralTree(l, true) && isIntLiteralTree(r, true)) return false;
    AwkValue a, b;
    evalExpr(in, l, a);
    evalExpr(in, r, b);
    auto exact = [](Node* n, bool lit, const AwkValue& v, int64_t& out) {
      if (lit) return parseSignedI64(n->numText(), out);
      if (v.extKind != vekScalar || !(v.flags & flagNumValid) || !std::isfinite(v.numVal))
        return false;
      out = valueToInt(v);
      return true;
    };
    int64_t x, y;
    truth = exact(l, ln, a, x) && exact(r, rn, b, y) ? cmpOrdered<int64_t>(node->binOp(), x, y)
                                                     : compareValues(node->binOp(), a, b);
    return true;
  }
  if (ln) {
    if (!intLiteral(l) || !isIntExpr(in, r)) return false;
  } else if (rn) {
    if (!intLiteral(r) || !isIntExpr(in, l)) return false;
  } else if (!isIntExpr(in, l) || !isIntExpr(in, r)) {
    return false;
  }
  // Integer literals alone, signed or in sums, differences and products,
  // compare as the AWK numbers they are, as two literals do; only a declared
  // integer in an operand makes the comparison exact. (A remainder of
  // literals compares by its steps, 0 where it divides by zero.)
  if (isIntLiteralTree(l) && isIntLiteralTree(r)) return false;
  int64_t a = evalInt(in, l);
  int64_t b = evalInt(in, r);
  truth = cmpOrdered<int64_t>(node->binOp(), a, b);
  return true;
}

bool arrayHasKey(const AwkArray& arr, std::string_view key) { return arr.contains(key); }

}  // namespace ombrix
