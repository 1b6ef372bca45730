// Calls of user functions: route selection (struct constructor, user
// function, function value, extern), binding of each argument by its
// parameter mode into the pool row of the call depth, the body run, and the
// conversion of the body's flow into the call's value.
#include "interp/exec/user_calls.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "interp/builtins/builtins_gui.hpp"
#include "interp/eval/closures.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/int_param_ops.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/exec/num_calls.hpp"
#include "interp/exec/signals_interp.hpp"
#include "interp/exec/stackless.hpp"
#include "interp/exec/typed_calls.hpp"
#include "interp/support/extern_call.hpp"
#include "interp/support/interp_procs.hpp"
#include "interp/tasks/hatch.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr double kTwo53 = 9007199254740992.0;

// Unset variables passed by reference while a call is bound: AWK lets the
// callee make them arrays in the caller, but a scalar the callee stores into
// such a parameter is its own and must not leak back to the caller.
struct SharedUnset {
  Cell* cell;
};
thread_local std::vector<SharedUnset> tSharedUnset;

// fnVarKey into a reused buffer: binding runs on every call, and the key is
// read before any argument is evaluated.
const std::string& paramKey(const Node* fn, size_t c) {
  thread_local std::string key;
  key.assign(fn->fnName());
  key.push_back(kVarKeySep);
  if (c < fn->fnParams().size()) key.append(fn->fnParams()[c]);
  return key;
}

void shareUnset(Cell* cell) {
  cell->retain();
  tSharedUnset.push_back(SharedUnset{cell});
  tSharedUnsetCount = tSharedUnset.size();
}

bool isPlainVarArg(const Node* a) {
  return a && a->kind() == nkVar && !a->varIsBuiltinScalar() && !a->varIsFuncRef();
}

[[gnu::always_inline]] inline const TypeExpr* paramType(const Node* fn, size_t c) {
  const TypeList& types = fn->fnParamTypes();
  return c < types.size() ? types[c].get() : nullptr;
}

bool isIntParam(const Node* fn, size_t c) {
  const BoolList& ip = fn->fnIntParams();
  return fn->fnHasIntParams() && c < ip.size() && ip[c];
}

bool isFloatParam(Interp& in, const Node* fn, size_t c) {
  const TypeExpr* t = paramType(fn, c);
  // A u64 keeps digits a double cannot: it binds as a value.
  if (t && isU64TypeName(t->name)) return false;
  if (t && !(t->params.empty() && intOrBoolTypeName(t->name)) && isNumericType(t)) return true;
  return !in.nativeFloatBindings.empty() && in.nativeFloatBindings.contains(paramKey(fn, c));
}

bool isArrayParam(Interp& in, const Node* fn, size_t c) {
  return !in.arrayParams.empty() && in.arrayParams.contains(paramKey(fn, c));
}

// Asked only when the argument is an unset variable.
bool isScalarParam(Interp& in, const Node* fn, size_t c) {
  return !in.scalarParams.empty() && in.scalarParams.contains(paramKey(fn, c));
}

// The binding facts cached on a function node: per parameter two bits (how
// it binds when its mode is the default and it has no declared type), or
// bfGeneral when some parameter needs the full binder; the interpreter's
// stamp in the high half.
enum ParamBind : unsigned { pbPlain = 0, pbArray = 1, pbInt = 2, pbFloat = 3 };
constexpr uint64_t bfGeneral = 1;
// No struct is named like the function: a call by that name is no
// constructor. Not a binding fact, so the plain tests mask it out.
constexpr uint64_t bfNoStruct = 2;
constexpr uint32_t kBindFactsMask = ~uint32_t(bfNoStruct);
// Some parameter of plain kind is declared int or i64: those bind through
// bindDeclaredIntArg, the others as their kind says.
constexpr uint64_t bfDeclInt = uint64_t(1) << 31;
// Some plain parameter is not known to be used only as a scalar: an unset
// variable passed to it is the caller's cell, which the callee may make an
// array. The plain binder binds unset arguments as fresh locals, so such a
// function's calls take the kind binder, which asks per parameter.
constexpr uint64_t bfSharesUnset = uint64_t(1) << 30;
constexpr unsigned kBindShift = 2;
constexpr size_t kBindMaxParams = 14;

// The full-width integer names: a parameter declared so converts its
// argument as an integer parameter of no declared type does.
bool isFullWideIntType(const TypeExpr* t) { return t->params.empty() && isFullWideName(t->name); }

// "float" and "f64": a parameter declared so binds the argument's number
// as it is (no coercion row changes it), as a native float.
bool isUncoercedFloatType(const TypeExpr* t) {
  return t->params.empty() && (t->name == "float" || t->name == "f64");
}

inline unsigned paramBindOf(uint64_t facts, size_t c) noexcept {
  return unsigned(facts >> (kBindShift + 2 * c)) & 3u;
}

[[gnu::noinline]] uint64_t decideBindFacts(Interp& in, Node* fn) {
  const StrList& params = fn->fnParams();
  const auto& modes = fn->fnParamModes();
  uint64_t facts = params.size() > kBindMaxParams ? bfGeneral : 0;
  for (size_t c = 0; c < params.size() && !(facts & bfGeneral); ++c) {
    const TypeExpr* t = paramType(fn, c);
    const bool floatType = t && isUncoercedFloatType(t);
    if ((c < modes.size() && modes[c] != pmDefault) || (t && !isFullWideIntType(t) && !floatType)) {
      facts = bfGeneral;
      break;
    }
    unsigned kind = isArrayParam(in, fn, c)   ? pbArray
                    : isIntParam(fn, c)       ? pbInt
                    : isFloatParam(in, fn, c) ? pbFloat
                                              : pbPlain;
    if (t && !(kind == pbInt || kind == pbPlain || (floatType && kind == pbFloat))) {
      facts = bfGeneral;
      break;
    }
    if (t && kind == pbPlain) facts |= bfDeclInt;
    if (kind == pbPlain && !isScalarParam(in, fn, c)) facts |= bfSharesUnset;
    facts |= uint64_t(kind) << (kBindShift + 2 * c);
  }
  if (in.structDefs.empty() || !in.structDefs.contains(fn->fnName())) facts |= bfNoStruct;
  facts |= uint64_t(in.bindStamp) << 32;
  fn->fnBindFacts() = facts;
  return facts;
}

// Decided once per function and interpreter: the sets they come from are
// fixed when the interpreter is made.
inline uint64_t bindFactsOf(Interp& in, Node* fn) {
  uint64_t facts = fn->fnBindFacts().load();
  if (uint32_t(facts >> 32) == in.bindStamp) return facts;
  return decideBindFacts(in, fn);
}

// poolSetNum where the slot already holds a plain owned scalar cell, as it
// does from the second call at a depth on. The binder has made row r, and
// the table of rows only grows.
inline void storeNumArg(Interp& in, int64_t row, int64_t c, double x) {
  const size_t r = size_t(row), k = size_t(c);
  const std::vector<CellRef>& cells = in.cellPool[r];
  const std::vector<uint8_t>& owned = in.cellPoolOwned[r];
  if (k < cells.size() && k < owned.size() && owned[k] && !std::isnan(x)) {
    Cell* cell = cells[k].get();
    if (cell && isPlainScalarCell(*cell)) {
      cell->word = std::bit_cast<uint64_t>(x);
      cell->frozen = false;
      return;
    }
  }
  poolSetNum(in, row, c, x);
}

// An array parameter binds the caller's array (or unset) variable itself.
void bindArrayArg(Interp& in, Node* a, int64_t row, int64_t c) {
  if (!isPlainVarArg(a)) throw ValueError("array parameters require an array variable argument");
  CellRef cell = resolveVarCellRef(in, a);
  if (!cell || !(cell->kind == ckUnset || cell->kind == ckArray || cell->kind == ckIntArray))
    throw ValueError("array parameter received a scalar argument");
  if (cell->kind == ckUnset) shareUnset(cell.get());
  poolBindShared(in, row, c, cell.get());
}

// A plain variable argument that is unset or an array binds the caller's
// cell itself (an unset one may become an array in the callee); otherwise
// `rc` is left at its cell, or nil, for the caller to copy the value. An
// unset one passed to a parameter used only as a scalar is copied too (rc
// nil): the callee's stores stay in its own local. A nil fn says that every
// plain parameter of the callee is such a one.
bool bindVarArgShared(Interp& in, const Node* fn, Node* a, int64_t row, int64_t c, Cell*& rc) {
  rc = resolveVarCell(in, a);
  if (rc && rc->kind != ckUnset && rc->kind != ckArray && rc->kind != ckIntArray) return false;
  if ((!rc || rc->kind == ckUnset) && (!fn || isScalarParam(in, fn, size_t(c)))) {
    rc = nullptr;
    return false;
  }
  CellRef cell = resolveVarCellRef(in, a);
  if (!cell) return false;
  if (cell->kind == ckUnset) shareUnset(cell.get());
  poolBindShared(in, row, c, cell.get());
  return true;
}

// A float parameter's argument: arithmetic goes straight to its fold, as a
// plain parameter's does.
inline double floatArgNum(Interp& in, Node* a) {
  return isNumericArg(in, a) && a->kind() == nkBinary && a->binOp() <= boPow ? evalNumArith(in, a)
                                                                             : evalNum(in, a);
}

// bindArgInto for a parameter of default mode without declared type, whose
// kind the facts give; fn as bindVarArgShared takes it (nil only for a
// plain parameter).
void bindSimpleArg(Interp& in, const Node* fn, int64_t row, size_t n, Node* a, int64_t c,
                   unsigned kind) {
  switch (kind) {
    case pbArray:
      bindArrayArg(in, a, row, c);
      return;
    case pbInt: {
      int64_t v = evalIntTyped(in, a, std::string_view("i64"), 1);
      reserveIntPoolRow(in, row, int64_t(n));
      in.intCellPool[size_t(row)][size_t(c)] = v;
      poolSetInt(in, row, c, v);
      return;
    }
    case pbFloat:
      poolSetFloat(in, row, c, floatArgNum(in, a));
      return;
    default:
      break;
  }
  if (isPlainVarArg(a) && !(in.comptimeMode && in.structDefs.contains(a->varName()))) {
    Cell* rc = nullptr;
    if (bindVarArgShared(in, fn, a, row, c, rc)) return;
    poolSetScalar(in, row, c, rc ? cellGetValue(*rc) : uninitScalarValue());
    return;
  }
  if (isNumberValuedArg(in, a)) {
    storeNumArg(in, row, c, evalNum(in, a));
    return;
  }
  AwkValue v;
  evalExpr(in, a, v);
  poolSetScalar(in, row, c, v);
}

// The declared integer as its value: within 2^53 setIntValue gives the
// plain number, which the slot's own cell takes in place.
inline void storeDeclaredInt(Interp& in, int64_t row, int64_t c, int64_t n) {
  if (intFitsDouble(n)) {
    storeNumArg(in, row, c, double(n));
    return;
  }
  AwkValue v;
  setIntValue(v, n);
  poolSetScalar(in, row, c, v);
}

[[gnu::noinline]] void bindDeclaredIntArgRest(Interp& in, const Node* fn, const TypeExpr* t,
                                              int64_t row, Node* a, int64_t c) {
  if (isPlainVarArg(a) && !(in.comptimeMode && in.structDefs.contains(a->varName()))) {
    Cell* rc = nullptr;
    if (bindVarArgShared(in, fn, a, row, c, rc)) return;
    AwkValue v = rc ? cellGetValue(*rc) : uninitScalarValue();
    // Converted as the same value given any other way: a text past int64
    // is its unsigned bits.
    setIntValue(v, readValueToIntTyped(v, t->name, 1, a));
    poolSetScalar(in, row, c, v);
    return;
  }
  storeDeclaredInt(in, row, c, evalIntTyped(in, a, t->name, 1));
}

// An argument computed as the number x at or past 2^53, converted.
[[gnu::noinline]] void bindDeclaredIntWide(Interp& in, const TypeExpr* t, int64_t row, Node* a,
                                           int64_t c, double x) {
  storeDeclaredInt(in, row, c, floatToIntTyped(t->name, true, nodeFile(a), a->line, x));
}

// A parameter of default mode declared int or i64 (t) that is no integer,
// array or float parameter: a boxed integer value. Inline: the rest is out
// of line.
[[gnu::always_inline]] inline void bindDeclaredIntArg(Interp& in, const Node* fn, const TypeExpr* t,
                                                      int64_t row, Node* a, int64_t c) {
  // `f(n - 1)` in kelso: arithmetic computed as numbers, then converted.
  if (a->kind() == nkBinary && computedAsNumber(in, a, intfacts::factsOf(a, in.bindStamp))) {
    double x;
    if (!plainVarStep(in, a, x)) x = evalNumArith(in, a);
    // Within 2^53 the conversion is the truncation, which the slot's own
    // cell takes in place as the plain number it is.
    if (std::fabs(x) < kTwo53) {
      storeNumArg(in, row, c, double(int64_t(x)));
      return;
    }
    bindDeclaredIntWide(in, t, row, a, c, x);
    return;
  }
  bindDeclaredIntArgRest(in, fn, t, row, a, c);
}

// A left-out parameter declared with a numeric or bool type that binds as a
// value (a kelso integer, a u64) holds the type's zero, as an integer or
// float parameter does; one declared str, like an untyped one, is unset.
bool leftOutHoldsZero(const Node* fn, size_t c) {
  const TypeExpr* t = paramType(fn, c);
  return t && t->params.empty() && (intOrBoolTypeName(t->name) || isNumericType(t));
}

void bindSimpleDefault(Interp& in, const Node* fn, int64_t row, size_t n, int64_t c,
                       unsigned kind) {
  if (kind == pbPlain && fn && leftOutHoldsZero(fn, size_t(c))) {
    storeNumArg(in, row, c, 0.0);
  } else if (kind == pbInt) {
    reserveIntPoolRow(in, row, int64_t(n));
    in.intCellPool[size_t(row)][size_t(c)] = 0;
    poolSetInt(in, row, c, 0);
  } else if (kind == pbFloat) {
    poolSetFloat(in, row, c, 0.0);
  } else {
    poolResetUnset(in, row, c);
  }
}

void bindDefault(Interp& in, Node* fn, int64_t row, size_t c) {
  if (isArrayParam(in, fn, c)) {
    poolResetUnset(in, row, int64_t(c));
  } else if (isIntParam(fn, c)) {
    reserveIntPoolRow(in, row, int64_t(fn->fnParams().size()));
    in.intCellPool[size_t(row)][c] = 0;
    poolSetInt(in, row, int64_t(c), 0);
  } else if (isFloatParam(in, fn, c)) {
    poolSetTypedFloat(in, row, int64_t(c), 0.0, paramType(fn, c));
  } else if (leftOutHoldsZero(fn, c)) {
    storeNumArg(in, row, int64_t(c), 0.0);
  } else {
    poolResetUnset(in, row, int64_t(c));
  }
}

// The value of a by-value argument under the parameter's declared type.
void typedArgValue(Interp& in, Node* fn, size_t c, Node* arg, AwkValue& v, bool evaluated) {
  const TypeExpr* t = paramType(fn, c);
  if (t && t->params.empty() && intOrBoolTypeName(t->name)) {
    // A variable's value converts as any other argument does: narrowed to
    // the declared width by wrap-around, a bool taking its truth.
    if (!evaluated)
      setIntValue(v, evalIntTyped(in, arg, t->name, 1));
    else if (t->name == "bool")
      setIntValue(v, toAwkBool(v) ? 1 : 0);
    else
      setIntValue(v, readValueToIntTyped(v, t->name, 1, arg));
    return;
  }
  if (!evaluated) evalExpr(in, arg, v);
  if (t && isNumericType(t)) {
    AwkValue n = ombrixCoerceValue(t->name, v);
    v = std::move(n);
  }
}

struct NamedBinding {
  std::vector<int64_t> argOf;  // per parameter the argument index, or -1
  std::string error;
};

NamedBinding bindNamed(const StrList& names, size_t argc, const StrList& params) {
  NamedBinding b;
  b.argOf.assign(params.size(), -1);
  size_t nextPos = 0;
  for (size_t i = 0; i < argc; ++i) {
    const std::string& nm = i < names.size() ? names[i] : std::string();
    if (nm.empty()) {
      while (nextPos < params.size() && b.argOf[nextPos] >= 0) ++nextPos;
      if (nextPos < params.size()) b.argOf[nextPos++] = int64_t(i);
      continue;
    }
    size_t p = 0;
    while (p < params.size() && params[p] != nm) ++p;
    if (p == params.size()) {
      b.error = "call has no parameter named '" + nm + "'";
      return b;
    }
    if (b.argOf[p] >= 0) {
      b.error = "parameter '" + nm + "' is bound more than once";
      return b;
    }
    b.argOf[p] = int64_t(i);
  }
  return b;
}

bool isIntRetType(const Node* fn) {
  const TypeExpr* rt = fn->fnRetType().get();
  return rt && rt->params.empty() && intOrBoolTypeName(rt->name);
}

void writeTrace(const char* arrow, Node* fn) {
  writeTraceCallLine(arrow, shownName(fn->fnName()), fn->srcFile, fn->line);
}

// The body route: claims a pool row, binds, runs, and on every exit path
// gives the row back.
void runBound(Interp& in, Node* call, Node* fn, AwkValue& out, CallerWant want) {
  BoundCall bound(in, call, fn);
  Frame frame{fn, false, false, bound.row()};
  if (in.funcHookTakes(fn)) {
    // The hook's body returns what the caller's own route would return: a
    // return computed as a number or an integer when the caller wants one.
    frame.wantNum = want.num;
    frame.wantInt = want.integer;
    in.funcHook(in, fn, out, frame);
    return;
  }
  if (Node* rv = soleReturnExpr(fn)) {
    // What the body's one `return` would give, without the statement layer.
    FramePush top(in, frame);
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    evalExpr(in, rv, out);
    shareReturnedCollection(in, rv, out);
    return;
  }
  runFunctionBodyTreeWalk(in, fn, frame, out);
}

struct TraceExit {
  Node* fn;
  ~TraceExit() { traceFunctionExit(fn); }
};

// A declared u64 result is the unsigned integer of what the body returned;
// outside the range it is the overflow error, as a narrow result is, unless
// the body wraps.
void fitU64Result(Node* fn, AwkValue& out) {
  U64Fit f = fitU64(out);
  const Node* body = fn->fnBody().get();
  if (!f.inRange && !(body && body->overflowMode == omWrap))
    raiseIntOverflow(body ? nodeFile(body) : std::string_view("source"), body ? body->line : 0);
  out = u64Value(f.bits);
}

bool hasU64Result(const Node* fn) {
  const TypeExpr* rt = fn->fnRetType().get();
  return rt && rt->params.empty() && isU64TypeName(rt->name);
}

void callBodyRoute(Interp& in, Node* call, Node* fn, AwkValue& out, CallerWant want = {}) {
  if (stackNearEnd()) exitStackOverflow();
  if (!in.traceEnabled) {
    runBound(in, call, fn, out, want);
  } else {
    traceFunctionEnter(fn);
    TraceExit exit{fn};
    runBound(in, call, fn, out, want);
  }
  if (hasU64Result(fn)) fitU64Result(fn, out);
}

}  // namespace

uint32_t nextBindStamp() noexcept {
  static std::atomic<uint32_t> next{0};
  uint32_t s = next.fetch_add(1, std::memory_order_relaxed) + 1;
  return s ? s : next.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The vector's length, kept beside it: every call reads it twice, and a
// plain thread-local needs no initialisation guard as the vector does.
thread_local constinit size_t tSharedUnsetCount = 0;

void releaseSharedUnsetFrom(size_t mark) noexcept {
  for (size_t i = mark; i < tSharedUnset.size(); ++i) {
    Cell* c = tSharedUnset[i].cell;
    if (c->kind == ckScalar) destroyCell(*c);
    c->release();
  }
  tSharedUnset.resize(mark);
  tSharedUnsetCount = mark;
}

SharedUnsetScope::SharedUnsetScope() noexcept : mark(tSharedUnsetCount) {}

SharedUnsetScope::~SharedUnsetScope() {
  if (tSharedUnsetCount != mark) releaseSharedUnsetFrom(mark);
}

void traceFunctionEnter(Node* fn) { writeTrace("[TRACE] -> ", fn); }
void traceFunctionExit(Node* fn) { writeTrace("[TRACE] <- ", fn); }

void bindArgInto(Interp& in, Node* fn, int64_t row, Node* a, int64_t c) {
  const auto& modes = fn->fnParamModes();
  ParamMode mode = size_t(c) < modes.size() ? modes[size_t(c)] : pmDefault;
  const StrList& params = fn->fnParams();
  if (mode == pmInout || mode == pmAlias) {
    if (!isPlainVarArg(a))
      throw ValueError("inout/alias parameters require a mutable variable argument");
    CellRef cell = resolveVarCellRef(in, a);
    if (!cell) throw ValueError("inout/alias parameters require a mutable variable argument");
    markNarrowIntCell(in, a, *cell);
    if (mode == pmAlias && cell->kind == ckScalar) {
      AwkValue v = cellGetValue(*cell);
      if (v.extKind == vekCollection) cellSetValue(*cell, cowAliasValue(v));
    }
    poolBindShared(in, row, c, cell.get());
    return;
  }
  if (mode == pmBorrow && isPlainVarArg(a)) {
    CellRef cell = resolveVarCellRef(in, a);
    if (cell) {
      poolBindShared(in, row, c, cell.get());
      return;
    }
  }
  if (mode == pmCopy) {
    AwkValue v;
    evalExpr(in, a, v);
    poolSetScalar(in, row, c, awkIntentCopy(v, in.dialect == dlDorrik || in.dialect == dlDorrikin));
    return;
  }
  if (isArrayParam(in, fn, size_t(c))) {
    bindArrayArg(in, a, row, c);
    return;
  }
  if (isIntParam(fn, size_t(c))) {
    const TypeExpr* t = paramType(fn, size_t(c));
    int64_t v = evalIntTyped(in, a, t ? std::string_view(t->name) : std::string_view("i64"), 1);
    reserveIntPoolRow(in, row, int64_t(params.size()));
    in.intCellPool[size_t(row)][size_t(c)] = v;
    poolSetInt(in, row, c, v);
    return;
  }
  if (isFloatParam(in, fn, size_t(c))) {
    double x = evalNum(in, a);
    const TypeExpr* t = paramType(fn, size_t(c));
    if (t) x = ombrixCoerceNumeric(t->name, x);
    poolSetTypedFloat(in, row, c, x, t);
    return;
  }
  if (isPlainVarArg(a) && !(in.comptimeMode && in.structDefs.contains(a->varName()))) {
    Cell* rc = nullptr;
    if (bindVarArgShared(in, fn, a, row, c, rc)) return;
    AwkValue v = rc ? cellGetValue(*rc) : uninitScalarValue();
    if (paramType(fn, size_t(c))) typedArgValue(in, fn, size_t(c), a, v, true);
    poolSetScalar(in, row, c, v);
    return;
  }
  AwkValue v;
  if (paramType(fn, size_t(c))) {
    typedArgValue(in, fn, size_t(c), a, v, false);
  } else if (isNumberValuedArg(in, a)) {
    setNumValue(v, evalNum(in, a));
  } else {
    evalExpr(in, a, v);
  }
  poolSetScalar(in, row, c, v);
}

namespace {

// Every parameter plain and used only as a scalar: a numeric argument is
// stored into its owned scalar cell in place, an unset variable binds a
// fresh local. Argument calls bind deeper rows only, so row r keeps its
// size while they run.
void bindPlainArgs(Interp& in, const NodeList& args, size_t n, int64_t row) {
  const size_t r = size_t(row);
  for (size_t i = 0; i < n; ++i) {
    if (i >= args.size()) {
      poolResetUnset(in, row, int64_t(i));
      continue;
    }
    Node* a = args[i].get();
    if (!isNumberValuedArg(in, a)) {
      bindSimpleArg(in, nullptr, row, n, a, int64_t(i), pbPlain);
      continue;
    }
    double x;
    if (!plainVarStep(in, a, x))
      x = a->kind() == nkBinary && a->binOp() <= boPow ? evalNumArith(in, a) : evalNum(in, a);
    Cell* c = in.cellPool[r][i].get();
    if (c && in.cellPoolOwned[r][i] && isPlainScalarCell(*c) && !std::isnan(x)) {
      c->word = std::bit_cast<uint64_t>(x);
      c->frozen = false;
    } else {
      poolSetNum(in, row, int64_t(i), x);
    }
  }
}

// Positional arguments, every parameter of default mode with the kind its
// facts give (an integer, float or array parameter, or one declared int or
// i64); the row is sized and its integer lane reserved.
void bindKindArgs(Interp& in, Node* call, Node* fn, int64_t row, uint64_t facts) {
  const size_t n = fn->fnParams().size();
  const NodeList& args = call->callArgs();
  for (size_t i = 0; i < n; ++i) {
    const unsigned kind = paramBindOf(facts, i);
    if (i >= args.size()) {
      bindSimpleDefault(in, fn, row, n, int64_t(i), kind);
      continue;
    }
    Node* a = args[i].get();
    const size_t r = size_t(row);
    if (kind == pbInt) {
      // `n - 1` of the caller's own integer parameter in place; otherwise
      // an int64 expression needs no i64 narrowing: evalIntTyped's answer.
      int64_t v;
      if (!intParamStep(in, a, v))
        v = (intfacts::factsOf(a, in.bindStamp) & intfacts::kIntExpr) &&
                    (a->kind() == nkBinary || a->kind() == nkVar)
                ? evalInt(in, a)
                : evalIntTyped(in, a, std::string_view("i64"), 1);
      in.intCellPool[r][i] = v;
      // The row is sized for fn (the caller sized it; argument calls only
      // size deeper rows): its own cell of the slot's shape takes the words.
      Cell* c = in.cellPoolOwned[r][i] ? in.cellPool[r][i].get() : nullptr;
      if (c && isPoolIntShape(*c))
        storePoolInt(*c, v);
      else
        poolSetInt(in, row, int64_t(i), v);
    } else if (kind == pbFloat) {
      const double x = floatArgNum(in, a);
      Cell* c = in.cellPoolOwned[r][i] ? in.cellPool[r][i].get() : nullptr;
      if (c && isPoolFloatShape(*c))
        storePoolFloat(*c, x);
      else
        poolSetFloat(in, row, int64_t(i), x);
    } else if (const TypeExpr* t =
                   kind == pbPlain && (facts & bfDeclInt) ? paramType(fn, i) : nullptr) {
      bindDeclaredIntArg(in, fn, t, row, a, int64_t(i));
    } else {
      bindSimpleArg(in, fn, row, n, a, int64_t(i), kind);
    }
  }
}

// The binder's other routes: typed or moded parameters, named arguments.
[[gnu::noinline]] void bindCallArgsRest(Interp& in, Node* call, Node* fn, int64_t row,
                                        uint64_t facts) {
  const StrList& params = fn->fnParams();
  const size_t n = params.size();
  const NodeList& args = call->callArgs();
  const StrList& names = call->callArgNames();
  bool named = false;
  for (const std::string& nm : names)
    if (!nm.empty()) named = true;
  if (!named && !(facts & bfGeneral)) {
    for (size_t i = 0; i < n; ++i) {
      if (i < args.size()) {
        const unsigned kind = paramBindOf(facts, i);
        if (const TypeExpr* t = kind == pbPlain && (facts & bfDeclInt) ? paramType(fn, i) : nullptr)
          bindDeclaredIntArg(in, fn, t, row, args[i].get(), int64_t(i));
        else
          bindSimpleArg(in, fn, row, n, args[i].get(), int64_t(i), kind);
      } else
        bindSimpleDefault(in, fn, row, n, int64_t(i), paramBindOf(facts, i));
    }
    return;
  }
  if (named) {
    NamedBinding b = bindNamed(names, args.size(), params);
    if (!b.error.empty())
      throw ValueError("call to '" + shownName(fn->fnName()) + "': " + b.error + " (line " +
                       std::to_string(call->line) + ")");
    for (size_t i = 0; i < n; ++i) bindDefault(in, fn, row, i);
    for (size_t ai = 0; ai < args.size(); ++ai) {
      for (size_t p = 0; p < n; ++p) {
        if (b.argOf[p] == int64_t(ai)) {
          bindArgInto(in, fn, row, args[ai].get(), int64_t(p));
          break;
        }
      }
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    if (i < args.size())
      bindArgInto(in, fn, row, args[i].get(), int64_t(i));
    else
      bindDefault(in, fn, row, i);
  }
}

}  // namespace

void bindLeftOutParam(Interp& in, Node* fn, int64_t row, size_t c) { bindDefault(in, fn, row, c); }

// How unset arguments bind does not matter to a caller that passes values.
bool bindsPlainly(Interp& in, Node* fn) {
  return (uint32_t(bindFactsOf(in, fn)) & kBindFactsMask & ~uint32_t(bfSharesUnset)) == 0;
}

// A call's target is found by the call's own name (or, qualified, with no
// plain name, by its name in the namespace), so a name of another length
// marks a target set some other way: that call takes the general route.
bool callIsNoConstructor(Interp& in, const Node* call, Node* fn) {
  const size_t k = call->callName().size();
  if (!(bindFactsOf(in, fn) & bfNoStruct) || !(k == 0 || k == fn->fnName().size())) return false;
  // The call's target, once set, stays: the answer holds until a struct
  // is defined, which restamps the interpreter.
  intfacts::addFacts(const_cast<Node*>(call), in.bindStamp, 0, intfacts::kCallNoConstructor);
  return true;
}

void bindCallArgsInto(Interp& in, Node* call, Node* fn, int64_t row) {
  const size_t n = fn->fnParams().size();
  // Recursion finds its row at the size it needs.
  const size_t r = size_t(row);
  if (!(r < in.cellPool.size() && r < in.cellPoolOwned.size() && in.cellPool[r].size() == n &&
        in.cellPoolOwned[r].size() == n))
    sizePoolRow(in, row, int64_t(n));
  if (fn->fnHasIntParams() && !(r < in.intCellPool.size() && in.intCellPool[r].size() >= n))
    reserveIntPoolRow(in, row, int64_t(n));
  const uint64_t facts = bindFactsOf(in, fn);
  if (call->callArgNames().empty()) {
    if ((uint32_t(facts) & kBindFactsMask) == 0) {
      bindPlainArgs(in, call->callArgs(), n, row);
      return;
    }
    if (!(facts & bfGeneral)) {
      bindKindArgs(in, call, fn, row, facts);
      return;
    }
  }
  bindCallArgsRest(in, call, fn, row, facts);
}

namespace {

// One argument of a tail call, evaluated in the caller's frame by the mode
// of the parameter c it binds to (-1: none).
void stageTailArg(Interp& in, Node* fn, Node* a, int64_t c, StagedArg& out) {
  out.kind = takValue;
  if (c < 0) {
    evalExpr(in, a, out.val);
    return;
  }
  size_t pc = size_t(c);
  const auto& modes = fn->fnParamModes();
  ParamMode mode = pc < modes.size() ? modes[pc] : pmDefault;
  auto stageCell = [&](const char* needVar) {
    if (!isPlainVarArg(a)) throw ValueError(needVar);
    out.cell = resolveVarCellRef(in, a);
    if (!out.cell) throw ValueError(needVar);
    out.kind = takCell;
  };
  if (mode == pmInout || mode == pmAlias) {
    stageCell("inout/alias parameters require a mutable variable argument");
    markNarrowIntCell(in, a, *out.cell);
    if (mode == pmAlias && out.cell->kind == ckScalar) {
      AwkValue v = cellGetValue(*out.cell);
      if (v.extKind == vekCollection) cellSetValue(*out.cell, cowAliasValue(v));
    }
    return;
  }
  if (mode == pmCopy) {
    evalExpr(in, a, out.val);
    out.val = awkIntentCopy(out.val, in.dialect == dlDorrik || in.dialect == dlDorrikin);
    return;
  }
  if (isArrayParam(in, fn, pc)) {
    stageCell("array parameters require an array variable argument");
    CellKind k = out.cell->kind;
    if (!(k == ckUnset || k == ckArray || k == ckIntArray))
      throw ValueError("array parameter received a scalar argument");
    if (k == ckUnset) shareUnset(out.cell.get());
    return;
  }
  if (mode == pmBorrow && isPlainVarArg(a)) {
    if ((out.cell = resolveVarCellRef(in, a))) {
      out.kind = takCell;
      return;
    }
  }
  if (isIntParam(fn, pc)) {
    const TypeExpr* t = paramType(fn, pc);
    out.intVal = evalIntTyped(in, a, t ? std::string_view(t->name) : std::string_view("i64"), 1);
    out.kind = takInt;
    return;
  }
  if (isPlainVarArg(a) && !(in.comptimeMode && in.structDefs.contains(a->varName()))) {
    Cell* rc = resolveVarCell(in, a);
    // An unset variable for a parameter used only as a scalar: a fresh
    // local, as the binder gives it.
    if ((!rc || rc->kind == ckUnset) && isScalarParam(in, fn, pc)) {
      out.val = uninitScalarValue();
      if (paramType(fn, pc)) typedArgValue(in, fn, pc, a, out.val, true);
      return;
    }
    if (!rc || rc->kind == ckUnset || rc->kind == ckArray || rc->kind == ckIntArray) {
      if ((out.cell = resolveVarCellRef(in, a))) {
        if (out.cell->kind == ckUnset) shareUnset(out.cell.get());
        out.kind = takCell;
        return;
      }
    }
    out.val = rc ? cellGetValue(*rc) : uninitScalarValue();
    if (paramType(fn, pc)) typedArgValue(in, fn, pc, a, out.val, true);
    return;
  }
  if (paramType(fn, pc))
    typedArgValue(in, fn, pc, a, out.val, false);
  else
    evalExpr(in, a, out.val);
}

}  // namespace

std::vector<StagedArg> stageTailArgs(Interp& in, Node* call, Node* fn) {
  const NodeList& args = call->callArgs();
  std::vector<int64_t> paramOf(args.size());
  for (size_t i = 0; i < args.size(); ++i) paramOf[i] = int64_t(i);
  bool named = false;
  for (const std::string& nm : call->callArgNames())
    if (!nm.empty()) named = true;
  if (named) {
    // A binding error keeps the positions; the rebind reports it.
    NamedBinding b = bindNamed(call->callArgNames(), args.size(), fn->fnParams());
    if (b.error.empty()) {
      std::fill(paramOf.begin(), paramOf.end(), int64_t(-1));
      for (size_t p = 0; p < b.argOf.size(); ++p)
        if (b.argOf[p] >= 0) paramOf[size_t(b.argOf[p])] = int64_t(p);
    }
  }
  std::vector<StagedArg> staged(args.size());
  for (size_t i = 0; i < args.size(); ++i)
    stageTailArg(in, fn, args[i].get(), paramOf[i], staged[i]);
  return staged;
}

bool stageTailCall(Interp& in, Node* e, bool discardsValue) {
  if (e->kind() == nkCoerce) e = e->coerceExpr().get();
  if (!e || e->kind() != nkCall || e->callIsBuiltin()) return false;
  Node* fn = e->callTarget().load();
  if (!fn) {
    NodeRef* f = in.functions.find(e->callName());
    if (!f) return false;
    e->callTarget() = f->get();
    fn = f->get();
  }
  if (!in.structDefs.empty() && in.structDefs.contains(e->callName())) return false;
  // Traced, a call to another function is an ordinary call, with its own
  // lines, as compiled code writes them; a self call stays one call, the
  // loop compiled code makes of it.
  if (in.traceEnabled && fn != in.frames.back().fn) return false;
  std::vector<StagedArg> staged = stageTailArgs(in, e, fn);
  in.tcNode = e;
  in.tcTargetFn = fn;
  in.tcStagedArgs = std::move(staged);
  in.tcDiscardsValue = discardsValue;
  return true;
}

namespace {

// Every route but the numeric and the plain body routes. Out of line: the
// argument vectors of constructors, function values and externs would
// otherwise weigh on the frame of every call, and so on every level of a
// recursion.
[[gnu::noinline]] void callUserFunctionRest(Interp& in, Node* call, Node* fn, AwkValue& out,
                                            CallerWant want = {}) {
  if (callLeafValue(in, call, out)) return;
  const std::string& name = call->callName();
  // A namespace-qualified call (no plain name) finds its function by the name
  // within the namespace, and only one defined in that very namespace.
  const bool qualified = name.empty() && !call->nsFunc().empty();
  if (!fn) {
    NodeRef* f = in.functions.find(qualified ? call->nsFunc() : name);
    if (f && (!qualified || (*f)->fnNsRename() == call->nsPath())) {
      fn = f->get();
      call->callTarget() = f->get();
    }
  }
  if (fn && callReturnsInt(call)) {
    setIntValue(out, callIntFunction(in, call));
    return;
  }
  if (!in.structDefs.empty() && in.structDefs.contains(name) && !(fn && isIntRetType(fn))) {
    const StrList& fields = *in.structDefs.find(name);
    std::vector<AwkValue> vals(call->callArgs().size());
    for (size_t i = 0; i < vals.size(); ++i) {
      Node* a = call->callArgs()[i].get();
      // An int field takes a wide literal's digits, which its double rounds,
      // and the conversion the checks put around an argument keeps a wide
      // integer text whole, as a store into the field does.
      if (!(registeredFieldKind(name, int64_t(i)) == sfInt && setWideLiteralValue(vals[i], a)))
        evalCoerceElement(in, a, vals[i]);
    }
    std::vector<Str> fnames(fields.begin(), fields.end());
    out = constructStruct(name, fnames.data(), fnames.size(), vals.data(), vals.size());
    return;
  }
  if (fn) {
    if (stacklessMayRun(fn) && runStacklessLinearRecursion(in, call, fn, out)) return;
    callBodyRoute(in, call, fn, out, want);
    if (isIntRetType(fn) && !(out.flags & flagStrValid && out.flags & flagNumValid)) {
      int64_t n = valueToInt(out);
      setIntValue(out, n);
    }
    return;
  }
  Cell* c = lookupCellBorrowed(in, name);
  if (c) {
    promoteToScalar(*c);
    AwkValue v = cellGetValue(*c);
    if (ClosureBox* box = v.extKind == vekCallable ? asClosure(v.extRef) : nullptr) {
      const NodeList& argNodes = call->callArgs();
      std::vector<AwkValue> args(argNodes.size());
      for (size_t i = 0; i < args.size(); ++i) evalExpr(in, argNodes[i].get(), args[i]);
      callClosure(in, *box, args.data(), args.size(), call->callArgNames(), out);
      return;
    }
  }
  // A resident extern is a declared one too: what the runtime does not serve
  // itself goes through the foreign call.
  if (NodeRef* d = in.externDefs.find(name)) {
    if (in.comptimeMode)
      throw ValueError("extern function '" + name + "' at line " + std::to_string(call->line) +
                       " has no extern FFI at compile time");
    // Arguments are evaluated once, left to right; an outhandle argument is
    // only the place its new handle is stored.
    const auto& params = (*d)->extParamTypes();
    const NodeList& argNodes = call->callArgs();
    std::vector<AwkValue> args(argNodes.size());
    for (size_t i = 0; i < args.size(); ++i) {
      if (i < params.size() && params[i].kind == etOutHandle)
        args[i] = newAwkValue("");
      else
        evalExpr(in, argNodes[i].get(), args[i]);
    }
    if (const std::string* sym = in.residentExterns.find(name))
      if (callBuiltinGui(*sym, args.data(), int64_t(args.size()), out)) return;
    std::vector<AwkValue> outs;
    callExtern(d->get(), int64_t(args.size()), args.data(), outs, out);
    for (size_t i = 0; i < params.size() && i < outs.size(); ++i)
      if (params[i].kind == etOutHandle) assignLvalue(in, argNodes[i].get(), outs[i]);
    return;
  }
  // A method call whose receiver is a task handle goes to the task.
  if (!qualified && call->callFromMethodSugar() && callOnHandle(in, call, out)) return;
  // A flattened qualified call keeps its written name ("m.f") for this.
  std::string shown = call->nsFunc().empty() ? name : call->nsFunc();
  if (qualified) {
    shown.clear();
    for (const std::string& seg : call->nsPath()) shown += seg + ".";
    shown += call->nsFunc();
  }
  throw ValueError("call to undefined function '" + shown + "' at line " +
                   std::to_string(call->line));
}

}  // namespace

AwkValue callUserFunction(Interp& in, Node* call) {
  AwkValue out;
  if (double x; tryNumCall(in, call, x)) {
    setNumValue(out, x);
    return out;
  }
  Node* fn = call->callTarget().load();
  if (fn && isPlainBodyCall(in, call, fn)) {
    if (stacklessMayRun(fn) && runStacklessLinearRecursion(in, call, fn, out)) return out;
    callBodyRoute(in, call, fn, out);
    return out;
  }
  callUserFunctionRest(in, call, fn, out);
  return out;
}

AwkValue callUserFunctionWanting(Interp& in, Node* call, CallerWant want) {
  AwkValue out;
  Node* fn = call->callTarget().load();
  callUserFunctionRest(in, call, fn, out, want);
  return out;
}

}  // namespace ombrix
