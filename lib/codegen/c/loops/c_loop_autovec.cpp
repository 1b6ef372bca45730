// The 4-lane exact 64-bit integer vector loop: a counted loop whose body
// only stores into integer arrays at the index and accumulates into
// integer scalars runs four iterations per step on unsigned lanes, under a
// guard evaluated once, and finishes in a scalar remainder loop; when the
// guard fails the plain loop runs. In trap mode the guard and a check per
// group keep every lane value exact, so the vector part never passes over
// an overflow the scalar loop would report; where the scalar loop computes
// in doubles (untyped elements), they keep its values exact in doubles too,
// so both give the same integers.
#include <algorithm>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/loops/c_loop_simd.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Arrays the runtime keeps densely: a reservation past this many elements
// would not give the loop its storage.
constexpr const char* kDenseLimit = "200000000LL";

// Both names mean the same signed 64-bit type here; a scalar recorded with another type name stays
// out of the vector loop.
bool isI64TypeName(std::string_view t) { return t == "i64" || t == "int"; }

// The declaration may be the init node itself or sit inside an expression statement. The answer
// decides whether the remainder loop's init text must carry a C type.
bool declaresLet(const Node* init) {
  if (!init) return false;
  if (init->kind() == nkLet) return true;
  return init->kind() == nkExprStmt && init->esExpr() && init->esExpr()->kind() == nkLet;
}

// Every assignment and operator of the statements computes in the loop's
// overflow mode, so the guard and the reductions follow the scalar code.
bool sameOverflowMode(const Node* e, OverflowMode m) {
  if (!e) return true;
  // Just these node kinds have their mode compared; other nodes pass, but their children are still
  // visited. After the first mismatch the && stops further descent.
  if ((e->kind() == nkBinary || e->kind() == nkUnary || e->kind() == nkAssign) &&
      e->overflowMode != m)
    return false;
  bool same = true;
  forEachChild(e, [&](const Node* c) { same = same && sameOverflowMode(c, m); });
  return same;
}

// The loop's number is part of each generated name, so nested vector loops do not shadow one
// another: loop 3 counts in _av_i_3 and loop 4 in _av_i_4.
struct AutovecNames {
  std::string n;
  std::string lo() const { return "_av_lo_" + n; }
  std::string hi() const { return "_av_hi_" + n; }
  std::string end() const { return "_av_end_" + n; }
  std::string idx() const { return "_av_i_" + n; }
  std::string inv(std::string_view v) const { return "_av_inv_" + n + "_" + sanitizeCName(v); }
  std::string acc(std::string_view s) const { return "_av_acc_" + n + "_" + sanitizeCName(s); }
  std::string arr(std::string_view a) const { return "_av_arr_" + n + "_" + sanitizeCName(a); }
};

// The separator is added once the text is non-empty, so the parts themselves must not be empty. An
// empty list gives empty text, which would not make a valid C condition.
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string s;
  for (const std::string& p : parts) {
    if (!s.empty()) s += sep;
    s += p;
  }
  return s;
}

// The success flag is dropped, and a name that does not qualify would give empty text. Call it
// just for names autovecEligible has already accepted.
std::string scalarName(const std::string& v, LowerCtx& cx) {
  std::string c;
  nativeI64ScalarName(v, cx, c);
  return c;
}

}  // namespace

// On success out receives the C name; on failure it is left untouched. A local that does not
// qualify ends the search, because falling through to a global of the same name would pick a
// different variable.
bool nativeI64ScalarName(std::string_view name, LowerCtx& cx, std::string& out) {
  const AnalysisResult& an = *cx.analysis;
  if (const int* slot = cx.localSlots.find(name)) {
    bool candidate = isIntLet(name, an, cx.localSlots) ||
                     (!cx.fnName.empty() && isIntParam(cx.fnName, size_t(*slot), an));
    if (!candidate || !isI64TypeName(nativeIntTypeOf(name, cx.fnName, cx))) return false;
    out = nativeLocalCName(name, cx.localSlots);
    return true;
  }
  // One whose slot follows its stores takes no vector loop.
  if (!an.nativeIntGlobals.contains(name) || !cx.varSlots->find(name) ||
      cemitState().unsetIntGlobals.contains(name) || cemitState().refSlotIntGlobals.contains(name))
    return false;
  // A native integer global with no recorded type counts as i64; just a recorded type of another
  // kind rejects it.
  const std::string* t = an.nativeIntTypes.find(name);
  if (t && !isI64TypeName(*t)) return false;
  out = nativeGlobalCName(name, *cx.varSlots);
  return true;
}

// Builds the init text of the scalar remainder loop, which starts at the vector loop's index
// instead of the original start. With a range of 0 to 10 exclusive the vector part stops at index
// 8, and the remainder runs 8 and 9. isInt tells the caller whether the loop variable is an
// integer or a double.
bool autovecRemainderInit(const Node* init, const std::string& name, const std::string& idx,
                          LowerCtx& cx, std::string& out, bool& isInt) {
  bool declares = declaresLet(init);
  std::string c;
  if (nativeI64ScalarName(name, cx, c)) {
    isInt = true;
    out = (declares ? "long long " : "") + c + " = " + idx;
    return true;
  }
  isInt = false;
  const AnalysisResult& an = *cx.analysis;
  // A 32-bit float holds every integer only up to 2^24, so a larger index assigned to such a
  // variable could change.
  if (isF32Store(name, cx)) return false;
  if (cx.localSlots.contains(name)) {
    if (!isNativeNumLocal(name, cx.fnName, an, cx.localSlots)) return false;
    out = (declares ? "double " : "") + nativeLocalCName(name, cx.localSlots) + " = (double)" + idx;
    return true;
  }
  // Locals are done with by now, so what remains is a plain assignment to a native global; a
  // declaration cannot be expressed that way.
  if (declares || !isNativeNumGlobal(name, an, *cx.varSlots)) return false;
  out = nativeGlobalCName(name, *cx.varSlots) + " = (double)" + idx;
  return true;
}

// Settles what can be known while emitting: types, overflow modes and raw array access. Facts that
// depend on run-time values, such as array lengths and the range, are left to the guard in
// emitAutovecFor. Nothing is emitted here and remInit is set just on success, so a refusal leaves
// the caller free to use the plain loop.
bool autovecEligible(const VecLoopShape& shape, const Node* forNode, const std::string& n,
                     LowerCtx& cx, std::string& remInit) {
  if (!shape.matched) return false;
  const CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  if (st.hasSignalRules) return false;
  for (const Node* b : {shape.start, shape.bound})
    if (cIntLiteral(b).empty() && !isNativeIntExpr(b, cx.fnName, an, cx.localSlots)) return false;
  for (const VecLoopStmt& s : shape.stmts)
    if (!sameOverflowMode(s.stmt, forNode->overflowMode)) return false;
  bool isInt = false;
  std::string init;
  // This index name is spelled out by hand and must match AutovecNames::idx(), or the remainder
  // loop would start from an undeclared variable.
  if (!autovecRemainderInit(forNode->fcInit().get(), shape.ivName, "_av_i_" + n, cx, init, isInt))
    return false;
  // A double loop variable needs a start already known to be non-negative; an integer one has no
  // such condition here.
  if (!isInt && !isNonNegIntExpr(shape.start)) return false;
  std::string c;
  for (const std::vector<std::string>* names : {&shape.reductions, &shape.scalarReads})
    for (const std::string& v : *names)
      if (!nativeI64ScalarName(v, cx, c)) return false;
  for (const std::string& a : shape.allArrays) {
    // The emitted loop works on the base pointer and length variables of each array, so the array
    // must be among those the body accesses raw. Byte arrays are refused because a lane load reads
    // 64-bit elements.
    if (!st.bodyRawReads.contains(a) && !st.bodyRawWrites.contains(a)) return false;
    if (!isNativeIntArray(a, cx.fnName, an, cx.localSlots) ||
        isU8ArrayVar(a, cx.fnName, an, cx.localSlots))
      return false;
  }
  for (const std::string& a : shape.readArrays)
    if (!isRawReadIntArray(a, cx.fnName, an, cx.localSlots)) return false;
  for (const std::string& a : shape.storedArrays)
    if (!st.bodyRawWrites.contains(a) || !isRawWriteIntArray(a, cx.fnName, an, cx.localSlots))
      return false;
  remInit = init;
  return true;
}

// Turns the scalar expression into one over four lanes by recursion. Invariants and array elements
// appear as names declared earlier by emitAutovecFor, so nothing is loaded here. Lanes are
// unsigned, where +, - and * wrap without undefined behaviour and give the same low 64 bits as
// signed arithmetic.
std::string autovecLaneExpr(const Node* e, const std::string& indexVar, const std::string& n) {
  AutovecNames nm{n};
  if (int64_t v = 0; intLiteralValue(e, v)) {
    // C has no negative literals: 9223372036854775808 would be read first, and it does not fit a
    // long long. The minimum is therefore written as a subtraction.
    if (v == INT64_MIN) return "_awk_v4u64_splat(-9223372036854775807LL - 1LL)";
    return "_awk_v4u64_splat(" + std::to_string(v) + "LL)";
  }
  switch (e->kind()) {
    case nkVar:
      // The lanes stand for consecutive iterations, so with the step's index at 8 they hold 8, 9,
      // 10 and 11.
      if (e->varName() == indexVar) return "_awk_v4u64_iota(" + nm.idx() + ")";
      return nm.inv(e->varName());
    case nkIndex:
      // The subscript is not looked at, since the array's lanes were loaded at the loop index at
      // the top of the step.
      return nm.arr(e->idxArr());
    case nkBinary: {
      // The last arm is multiplication for whatever is neither + nor -, so vecLoopShape must let
      // no other operator through. The unary and call cases below lean on it in the same way.
      const char* op = e->binOp() == boAdd ? " + " : e->binOp() == boSub ? " - " : " * ";
      return "(" + autovecLaneExpr(e->binL().get(), indexVar, n) + op +
             autovecLaneExpr(e->binR().get(), indexVar, n) + ")";
    }
    case nkUnary:
      if (e->unOp() == uoPos) return autovecLaneExpr(e->unOperand().get(), indexVar, n);
      return "(-" + autovecLaneExpr(e->unOperand().get(), indexVar, n) + ")";
    case nkCall: {
      const NodeList& a = e->callArgs();
      const std::string& f = e->callName();
      // The lanes are 64-bit integers already, so the conversion disappears.
      if (f == "i64") return autovecLaneExpr(a[0].get(), indexVar, n);
      if (f == "compl") return "(~" + autovecLaneExpr(a[0].get(), indexVar, n) + ")";
      const char* op = f == "and" ? " & " : f == "or" ? " | " : " ^ ";
      return "(" + autovecLaneExpr(a[0].get(), indexVar, n) + op +
             autovecLaneExpr(a[1].get(), indexVar, n) + ")";
    }
    default:
      return "";  // the shape admits no other node
  }
}

// Returns false before emitting anything if the loop does not qualify. Otherwise it writes one C
// block: the bounds, an optional reservation, the guard, the vector loop with its remainder, and
// the plain loop as the else branch.
bool emitAutovecFor(const Node* forNode, const std::string& initText, const std::string& condText,
                    const std::string& postText, bool whollyNative, LowerCtx& cx) {
  if (forNode->noVectorize) return false;
  VecLoopShape shape = vecLoopShape(forNode, [&](const Node* v) {
    return isIntOperandVar(v, cx.fnName, *cx.analysis, cx.localSlots);
  });
  CEmitState& st = cemitState();
  // The next number is used provisionally; the counter moves on after eligibility is settled, so a
  // refused loop uses up no number.
  AutovecNames nm{std::to_string(st.autovecCounter + 1)};
  std::string remInit;
  if (!autovecEligible(shape, forNode, nm.n, cx, remInit)) return false;
  ++st.autovecCounter;
  st.usesAutovec = true;
  bool trap = forNode->overflowMode == omTrap;
  // Inputs checked below 2^18: every one in trap mode, and those of a
  // wrapping loop where a statement computes in doubles.
  bool checked = trap || shape.boundedInputs;
  std::string loText = cIntLiteral(shape.start);
  if (loText.empty()) loText = emitIntCtx(shape.start, cx);
  std::string hiText = cIntLiteral(shape.bound);
  if (hiText.empty()) hiText = emitIntCtx(shape.bound, cx);
  const std::string lo = nm.lo(), hi = nm.hi(), end = nm.end(), idx = nm.idx();
  auto C = [&](const std::string& v) { return scalarName(v, cx); };

  cx.line("{ /* @autovec: 4-lane exact-int64 SIMD loop */");
  LowerCtx in1 = cx.deeper();
  // The bounds are computed once into locals, and the guard, the reservation and the vector loop
  // read these copies. The (void) casts keep the C compiler quiet where one goes unused.
  in1.line("long long " + lo + " = (" + loText + "); (void)" + lo + ";");
  in1.line("long long " + hi + " = (" + hiText + "); (void)" + hi + ";");
  // END is exclusive, so an inclusive bound of 9 gives 10. At the largest long long, adding 1
  // would overflow; END then stays equal to the bound and the guard below sends the loop to its
  // plain form.
  if (shape.inclusive)
    in1.line("long long " + end + " = (" + hi + " < 9223372036854775807LL) ? (" + hi +
             " + 1LL) : " + hi + "; (void)" + end + ";");
  else
    in1.line("long long " + end + " = " + hi + "; (void)" + end + ";");
  // Stored arrays grow to the range when the loop stores every missing
  // element (no gap below LO) and the range stays dense; an array only
  // read must already hold the range, since reading a missing element
  // creates it.
  if (!shape.storedArrays.empty()) {
    // A length of at least LO means the loop's stores leave no hole. With LO 5 and length 5 the
    // loop fills from 5 on; with length 3, elements 3 and 4 would be created without having been
    // stored.
    std::vector<std::string> fits;
    for (const std::string& a : shape.storedArrays)
      fits.push_back("(long long)" + numLenVar(a) + " >= " + lo);
    std::vector<std::string> shortOnes;
    for (const std::string& a : shape.storedArrays)
      shortOnes.push_back("(long long)" + numLenVar(a) + " < " + end);
    in1.line("if (" + lo + " >= 0LL && " + end + " > " + lo + " && " + end + " <= " + kDenseLimit +
             " && " + joined(fits, " && ") + " && (" + joined(shortOnes, " || ") + ")) {");
    for (const std::string& a : shape.storedArrays)
      in1.line("  ombrix_arr_int_reserve(" + arrSlotExpr(a, cx) + ", (long)(" + end + "));");
    // Growing an array can move its storage, so base and length are read again. This is a second
    // pass, after the last reservation, so that two names for one array both end up with the final
    // pointer.
    for (const std::string& a : shape.storedArrays) {
      std::string s = arrSlotExpr(a, cx);
      in1.line("  " + numBaseVar(a) + " = ombrix_arr_int_data(" + s + "); " + numLenVar(a) +
               " = ombrix_arr_int_len(" + s + ");");
    }
    in1.line("}");
  }
  // These conditions are tested together once, before the first iteration; if one fails, the else
  // branch runs the plain loop from the start.
  std::vector<std::string> guard{end + " > " + lo};
  if (shape.inclusive) guard.push_back(hi + " < 9223372036854775807LL");
  // The vector loop's test END - 4 must not wrap.
  if (shape.allArrays.empty()) guard.push_back(end + " >= -9223372036854775804LL");
  if (!shape.allArrays.empty()) {
    // With LO at least 0 and END above it, END - 4 can't wrap, so the separate test for loops
    // without arrays is not needed here. The length test covers the whole range, which lets the
    // loop access elements without checking them one by one.
    guard.push_back(lo + " >= 0LL");
    for (const std::string& a : shape.allArrays) {
      guard.push_back(numBaseVar(a) + " != NULL");
      guard.push_back("(long long)" + numLenVar(a) + " >= " + end);
    }
  }
  for (const std::string& s : shape.storedArrays)
    for (const std::string& a : shape.allArrays)
      if (a != s)
        guard.push_back("(const void*)" + numBaseVar(s) + " != (const void*)" + numBaseVar(a));
  if (checked) {
    // The index moves from LO to END, so checking the two ends bounds the values in between.
    if (shape.usesIv) {
      guard.push_back("_awk_i64_safe18(" + lo + ")");
      guard.push_back("_awk_i64_safe18(" + end + ")");
    }
    for (const std::string& v : shape.scalarReads) guard.push_back("_awk_i64_safe18(" + C(v) + ")");
  }
  if (trap)
    for (const std::string& s : shape.reductions) guard.push_back("_awk_i64_safe60(" + C(s) + ")");
  in1.line("if (" + joined(guard, " && ") + ") {");
  LowerCtx in2 = in1.deeper();
  LowerCtx in3 = in2.deeper();
  // The index is declared outside the conditional section. If OMBRIX_AUTOVEC_EXT is not defined,
  // it stays at LO and the remainder loop runs the whole range.
  in2.line("long long " + idx + " = " + lo + ";");
  cx.lines->push_back("#ifdef OMBRIX_AUTOVEC_EXT");
  for (const std::string& v : shape.scalarReads)
    in2.line("_awk_v4u64 " + nm.inv(v) + " = _awk_v4u64_splat(" + C(v) + ");");
  // Accumulators start at zero because the scalar's own value is added once, after the loop;
  // starting the lanes from it would count it four times.
  for (const std::string& s : shape.reductions)
    in2.line("_awk_v4u64 " + nm.acc(s) + " = _awk_v4u64_splat(0LL);");
  // A step runs while four iterations remain. For a range of 0 to 10 it runs at 0 and 4, and then
  // 8 fails the test against 6.
  in2.line("for (; " + idx + " <= " + end + " - 4LL; " + idx + " += 4LL) {");
  for (const std::string& a : shape.readArrays)
    in3.line("_awk_v4u64 " + nm.arr(a) + " = _awk_v4u64_load(&" + numBaseVar(a) + "[" + idx +
             "]);");
  {
    // The checks come before the group's first store or accumulation. A break therefore leaves the
    // group untouched, and the remainder loop takes it up again from the same index in scalar
    // code, which reports an overflow at the right iteration.
    std::vector<std::string> checks;
    if (checked)
      for (const std::string& a : shape.readArrays)
        checks.push_back("_awk_v4u64_safe18(" + nm.arr(a) + ")");
    if (trap)
      for (const std::string& s : shape.reductions)
        checks.push_back("_awk_v4u64_safe60(" + nm.acc(s) + ")");
    if (!checks.empty()) in3.line("if (!(" + joined(checks, " && ") + ")) break;");
  }
  for (const VecLoopStmt& s : shape.stmts) {
    std::string l = autovecLaneExpr(s.value, shape.ivName, nm.n);
    if (s.isReduction) {
      in3.line(nm.acc(s.target) + " = " + nm.acc(s.target) + (s.op == 2 ? " - " : " + ") + l + ";");
      continue;
    }
    std::string r = l;
    // A compound store combines with the target's lanes, so the target must also be among
    // readArrays, where those lanes are declared and loaded.
    if (s.op != aoAssign)
      r = "(" + nm.arr(s.target) +
          (s.op == aoAdd   ? " + "
           : s.op == aoSub ? " - "
                           : " * ") +
          l + ")";
    in3.line("_awk_v4u64_store(&" + numBaseVar(s.target) + "[" + idx + "], " + r + ");");
  }
  in2.line("}");
  // A subtracting accumulator's lanes hold the negated sums: it is reduced
  // by addition too.
  for (const VecLoopStmt& s : shape.stmts)
    if (s.isReduction)
      in2.line(C(s.target) + " = " +
               cemitNativeOpCode(boAdd, C(s.target), "_awk_v4u64_hsum(" + nm.acc(s.target) + ")",
                                 forNode->overflowMode, s.stmt) +
               ";");
  cx.lines->push_back("#endif");
  const Node* body = forNode->fcBody().get();
  {
    // Inside the guard the arrays are known to cover the range, so the remainder is emitted with
    // them marked as hoisted and reserved for this index. The settings end with this scope, before
    // the else branch is emitted, because the plain loop runs precisely when those facts are not
    // established.
    NameSet set = st.hoistedArrays;
    for (const std::string& a : shape.allArrays) set.insert(a);
    StateRestore h(st.hoistedArrays, set);
    StateRestore hv(st.hoistIndexVar, shape.ivName);
    StateRestore r(st.reservedLoopArrays, set);
    StateRestore rv(st.reservedLoopVar, shape.ivName);
    // The remainder differs from the plain loop in its init text; condition, step and body are the
    // same, so it ends where the original loop would.
    emitLoopText(body, false, condText, remInit, postText, whollyNative, in2);
  }
  in1.line("} else {");
  emitLoopText(body, false, condText, initText, postText, whollyNative, in2);
  in1.line("}");
  cx.line("}");
  return true;
}

}  // namespace ombrix
