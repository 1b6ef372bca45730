// Assignment on every target: native int, float and string bindings, array
// elements (dense literal subscripts, substring keys), the lvalue slot that
// resolves a target once, and the in-place append of s = s x y, whose
// operands are evaluated exactly once whatever path stores the result.
#include "interp/exec/assign.hpp"

#include "frontend/tree/ast_queries.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/registry/shown_names.hpp"
#include "interp/eval/arith_ops.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/int_arr_cells.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/lvalue_ref.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/let_scopes.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/support/array_procs.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/text/strfuncs.hpp"
#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/struct_ops.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The byte index of a bytes element target: its first subscript's number.
double subs0Num(Interp& in, Node* index) {
  const NodeList& subs = index->idxIndices();
  return subs.empty() ? 0.0 : evalNum(in, subs[0].get());
}

bool isPlainVar(const Node* n) {
  return n && n->kind() == nkVar && !n->varIsBuiltinScalar() && !n->varIsFuncRef() &&
         !isSpecialVarName(n->varName());
}

bool pureNumber(const AwkValue& v) {
  return v.extKind == vekScalar && (v.flags & flagNumValid) && !(v.flags & flagStrValid);
}

// The chain's right operands, innermost first, as CONVFMT strings.
class ConcatParts {
 public:
  void collect(Interp& in, Node* value) {
    // Chains are nearly always short: inline storage, so `s = s x` does not
    // allocate per assignment; vectors only past it.
    Node* chain[kInline];
    size_t nChain = 0;
    std::vector<Node*> moreChain;
    for (Node* n = value; n && n->kind() == nkConcat; n = n->catL().get()) {
      if (nChain < kInline)
        chain[nChain++] = n;
      else
        moreChain.push_back(n);
    }
    AwkValue v;
    auto take = [&](Node* n) {
      evalExpr(in, n->catR().get(), v);
      Str part = toStrConvfmt(v, in.awkCONVFMT.view());
      if (count_ < kInline)
        parts_[count_] = std::move(part);
      else
        more_.push_back(std::move(part));
      ++count_;
    };
    for (size_t i = moreChain.size(); i-- > 0;) take(moreChain[i]);
    for (size_t i = nChain; i-- > 0;) take(chain[i]);
  }
  void appendTo(AwkValue& v) const {
    for (size_t i = 0; i < count_ && i < kInline; ++i)
      appendStrBytes(v, parts_[i].data(), int64_t(parts_[i].size()));
    for (const Str& p : more_) appendStrBytes(v, p.data(), int64_t(p.size()));
  }

 private:
  static constexpr size_t kInline = 4;
  Str parts_[kInline];
  size_t count_ = 0;
  std::vector<Str> more_;
};

// A value without a cached string (a number, or a box: a collection, a
// struct, bytes...) is re-owned as its CONVFMT string form before an
// in-place append, which would otherwise start from the number 0.
void stringFormInPlace(Interp& in, AwkValue& v) {
  if (!(v.flags & flagStrValid)) {
    Str s = toStrConvfmt(v, in.awkCONVFMT.view());
    v = newAwkValue(s);
  }
}

// The cell of a variable whose boxed scalar is its own (no one else holds
// the box, not from a field), its value in string form: the cell the literal
// appends and prepends may change in place. Nil otherwise. The caller has
// ruled out every binding but a plain boxed one (literalSelfUpdateApplies).
Cell* ownedStringCell(Interp& in, Node* target) {
  Cell* c = resolveVarCellFast(in, target);
  if (!c || c->frozen) return nullptr;
  promoteToScalar(*c);
  if (c->kind != ckScalar || !ownsScalarBox(*c)) return nullptr;
  AwkValue& bv = c->scalarBox->value;
  stringFormInPlace(in, bv);
  return c;
}

// What rules the literal appends and prepends out: an integer target, a
// compile-time run, let scopes, native integer lets, and a target that is no
// plain boxed variable (a special or built-in one, an integer parameter, a
// native integer or float) take the general path. One read of the node's
// facts answers the last, whatever native bindings the program has
// elsewhere: testing the program's native-integer set first cost every
// append a set-size computation once it had any member.
[[gnu::always_inline]] inline bool literalSelfUpdateApplies(Interp& in, Node* node, Node* target) {
  return !node->asgnIsIntTarget() && !in.comptimeMode && in.letScopes.empty() &&
         in.nativeIntLets.empty() && !(varFactsFast(in, target) & kVfNotPlainBoxed);
}

// The owned string changed in place: it is a string now, the cell's word
// names its box, and the assignment's result is it (or nothing).
[[gnu::always_inline]] inline bool ownedStringUpdated(Cell& c, bool wantResult, AwkValue& out) {
  AwkValue& bv = c.scalarBox->value;
  bv.flags = flagStrValid | flagIsStr | flagClassified;
  syncBoxWord(c);
  if (wantResult)
    out = bv;
  else
    setEmptyResult(out);
  return true;
}

// `s = s "lit" ...` on a plain global-scope string variable whose value is
// its own: the literals are appended to it directly, with no part strings,
// slot or operand evaluation. False, with nothing done, whenever any
// condition of the general path could apply (literals have no effects, so
// falling back evaluates nothing twice).
bool selfAppendLiterals(Interp& in, Node* node, Node* target, Node* value, bool wantResult,
                        AwkValue& out) {
  Node* lits[4];
  size_t nLits = 0;
  Node* n = value;
  for (; n->kind() == nkConcat; n = n->catL().get()) {
    Node* r = n->catR().get();
    if (nLits == 4 || !r || r->kind() != nkString) return false;
    lits[nLits++] = r;
  }
  // The same name as a plain target is the same plain variable. The shape
  // first: the rules below cost more than it, and most assignments fail it.
  if (n->kind() != nkVar || n->varName() != target->varName()) return false;
  if (!literalSelfUpdateApplies(in, node, target)) return false;
  Cell* c = ownedStringCell(in, target);
  if (!c) return false;
  AwkValue& bv = c->scalarBox->value;
  for (size_t i = nLits; i-- > 0;) {
    const std::string& t = lits[i]->strVal();
    appendStrBytes(bv, t.data(), int64_t(t.size()));
  }
  return ownedStringUpdated(*c, wantResult, out);
}

// `s = "lit" ... s`, the same for a prefix of literals: they go in front of
// the variable's own string (in place when it has room there).
bool selfPrependLiterals(Interp& in, Node* node, Node* target, Node* value, bool wantResult,
                         AwkValue& out) {
  Node* var = value->catR().get();
  if (!var || var->kind() != nkVar || var->varName() != target->varName()) return false;
  if (!literalSelfUpdateApplies(in, node, target)) return false;
  // The prefix: literal leaves of the left operand, in order.
  char prefix[64];
  size_t len = 0;
  Node* work[8];
  size_t depth = 0;
  work[depth++] = value->catL().get();
  while (depth > 0) {
    Node* n = work[--depth];
    if (!n) return false;
    if (n->kind() == nkConcat) {
      if (depth + 2 > 8) return false;
      work[depth++] = n->catR().get();
      work[depth++] = n->catL().get();
      continue;
    }
    if (n->kind() != nkString) return false;
    const std::string& t = n->strVal();
    if (t.size() > sizeof prefix - len) return false;
    std::memcpy(prefix + len, t.data(), t.size());
    len += t.size();
  }
  Cell* c = ownedStringCell(in, target);
  if (!c) return false;
  AwkValue& bv = c->scalarBox->value;
  if (!(bv.flags & flagStrValid)) return false;
  bv.strVal.prepend(prefix, len);
  if (bv.extRef) bv.dropBox();
  return ownedStringUpdated(*c, wantResult, out);
}

void selfAppendScalar(Interp& in, Cell& c, const ConcatParts& parts) {
  if (ownsScalarBox(c)) {
    AwkValue& bv = c.scalarBox->value;
    stringFormInPlace(in, bv);
    parts.appendTo(bv);
    bv.flags = flagStrValid | flagIsStr | flagClassified;
    syncBoxWord(c);
    return;
  }
  AwkValue v = cellGetValue(c);
  stringFormInPlace(in, v);
  if (c.isNativeStr) {
    parts.appendTo(v);
    storeNativeStr(c, v.strVal);
    return;
  }
  parts.appendTo(v);
  c.isNativeInt = false;
  c.isNativeFloat = false;
  cellSetValue(c, v);
}

// The dense index of a one-subscript slot whose key is a pure number.
bool slotDenseIndex(const LvalueSlot& slot, uint32_t& idx) {
  return !slot.keyIsStr && pureNumber(slot.keyVal) && denseNumIndex(slot.keyVal.numVal, idx);
}

// An integer-array element of a slot, read as the array reads it.
double intSlotNum(Interp& in, AwkIntArray& a, const LvalueSlot& slot) {
  uint32_t idx;
  if (slotDenseIndex(slot, idx)) return a.get(double(idx));
  return a.get(slotKeyString(in, slot).view());
}

// Stores a number at an integer-array element of a slot; a number no lane
// holds turns the array into an AWK array first.
void intSlotStore(Interp& in, Cell& c, const LvalueSlot& slot, double x) {
  uint32_t idx;
  if (slotDenseIndex(slot, idx)) {
    intArrStoreNum(c, int64_t(idx), {}, x);
    return;
  }
  Str key = slotKeyString(in, slot);
  intArrStoreNum(c, -1, key.view(), x);
}

// The slot's array as an AWK array: an integer array's text is about to be
// observed (an append), which only an AWK element keeps.
AwkArray& slotAwkArray(const LvalueSlot& slot) {
  demoteIntArray(*slot.arrCell);
  return *slot.arrCell->arr;
}

AwkValue& elementOf(Interp& in, AwkArray& arr, const LvalueSlot& slot) {
  uint32_t idx;
  if (!slot.keyIsStr && pureNumber(slot.keyVal) && denseNumIndex(slot.keyVal.numVal, idx))
    return denseElemSlot(arr, idx);
  Str key = slotKeyString(in, slot);
  return arrayElemSlot(arr, key.view());
}

// The one-subscript substring key: a[substr(s, m, n)] += v without a key string.
bool compoundSubstrKey(Interp& in, Node* target, AssignOp op, Node* value, double& result) {
  if ((op != aoAdd && op != aoSub) || target->kind() != nkIndex) return false;
  const NodeList& subs = target->idxIndices();
  if (subs.size() != 1) return false;
  Node* call = subs[0].get();
  if (call->kind() != nkCall || !call->callIsBuiltin() || call->callName() != "substr")
    return false;
  const NodeList& args = call->callArgs();
  if (args.size() != 2 && args.size() != 3) return false;
  Cell* c = indexTargetArrayCell(in, target);
  if (!c || (c->kind != ckArray && c->kind != ckIntArray)) return false;
  AwkValue sv;
  evalExpr(in, args[0].get(), sv);
  Str s = toStrConvfmt(sv, in.awkCONVFMT.view());
  double m = evalSubstrPos(in, args[1].get());
  double n = args.size() == 3 ? evalSubstrPos(in, args[2].get()) : 0;
  double v = evalNum(in, value);
  std::string_view key = awkSubstrView(s.view(), m, args.size() == 3, n);
  result = addAtKeyBytes(*c, key, op == aoAdd ? v : -v);
  return true;
}

}  // namespace

double addAtKeyBytes(Cell& c, std::string_view key, double delta) {
  const uint64_t h = byteKeyHash(key);
  if (c.kind != ckIntArray) return incrBytesHashed(*c.arr, key.data(), key.size(), h, delta);
  const double sum = incrNumBytesHashed(*c.intArr, key.data(), key.size(), h, delta);
  // A sum no lane holds: the element keeps it as an AWK element.
  if (!intLaneHolds(sum)) intArrStoreNum(c, -1, key, sum);
  return sum;
}

void raiseFrozenBinding(std::string_view name) {
  throw ValueError("ombrix: cannot reassign frozen scalar '" + shownName(name) +
                   "' (slot is immutable)");
}

void raiseNotCompound() { throw ValueError("applyAssign: not compound"); }

double applyAssign(AssignOp op, double a, double b) { return compoundArith(op, a, b); }

bool isRefLiteral(const Node* v) {
  while (v) {
    switch (v->kind()) {
      case nkQuote:
      case nkRange:
      case nkLambda:
      case nkCollectionLit:
        return true;
      case nkTernary:
        if (isRefLiteral(v->ternThen().get())) return true;
        v = v->ternElse().get();
        break;
      default:
        return false;
    }
  }
  return false;
}

bool isSelfConcatAssign(const Node* target, const Node* value) {
  if (!target || !value || value->kind() != nkConcat) return false;
  if (target->kind() != nkVar && target->kind() != nkIndex) return false;
  const Node* n = value;
  while (n->kind() == nkConcat) n = n->catL().get();
  return sameAppendOperand(target, n) && concatTailIsPure(value);
}

bool isSelfPrependAssign(const Node* target, const Node* value) {
  if (!target || !value || target->kind() != nkVar || value->kind() != nkConcat) return false;
  const Node* v = value->catR().get();
  if (!v || !sameAppendOperand(target, v)) return false;
  const Node* l = value->catL().get();
  while (l && l->kind() == nkConcat) {
    const Node* r = l->catR().get();
    if (!r || r->kind() != nkString) return false;
    l = l->catL().get();
  }
  return l && l->kind() == nkString;
}

void storeNativeStr(Cell& c, const Str& s) {
  c.nativeStr = s;
  c.isNativeStr = true;
  c.isNativeInt = false;
  c.isNativeFloat = false;
  c.nativeFloatSet = false;
  c.scalarBox.reset();
  c.word = wordOfSmallInt(0);
}

Cell* nativeIntCellOf(Interp& in, Node* var) {
  if (in.comptimeMode) return nullptr;
  // Outside let scopes the answer is a fact kept on the node: no lookup by
  // name on the hot paths.
  if (in.letScopes.empty()) {
    if (!(varFactsFast(in, var) & vfNativeIntGlobal)) return nullptr;
    Cell* c = resolveVarCellFast(in, var);
    if (c) promoteToScalar(*c);
    return c;
  }
  if (!in.nativeIntLets.empty() && in.nativeIntLets.contains(var->varName())) {
    Cell* c = letCellOfVarBorrowed(in, var);
    if (c && c->kind == ckScalar && c->isNativeInt) return c;
  }
  if (isNativeIntGlobal(in, var->varName())) {
    Cell* c = resolveVarCell(in, var);
    if (c) {
      promoteToScalar(*c);
      return c;
    }
  }
  return nullptr;
}

Cell* indexTargetArrayCell(Interp& in, Node* index) {
  Cell* c = resolveArrayCell(in, index);
  if (!c) return nullptr;
  if (c->kind == ckArray || c->kind == ckIntArray) return c;
  // A collection base (a cell holding a list or a dictionary) takes the
  // collection routes, never the array ones.
  if (cellIndexCollection(*c)) return nullptr;
  if (c->kind == ckScalar) {
    AwkValue v = cellGetValue(*c);
    if (isBytesValue(v)) return nullptr;
  }
  promoteToArray(*c);
  return c;
}

bool resolveLvalueSlot(Interp& in, Node* target, LvalueSlot& slot) {
  slot = LvalueSlot();
  if (!target) return false;
  if (target->kind() == nkVar) {
    if (!isPlainVar(target)) return false;
    Cell* c = resolveVarCell(in, target);
    if (!c) return false;
    promoteToScalar(*c);
    if (c->frozen || c->kind != ckScalar) return false;
    slot.cell = CellRef(c);
    return true;
  }
  if (target->kind() != nkIndex) return false;
  Cell* c = indexTargetArrayCell(in, target);
  if (!c || (c->kind != ckArray && c->kind != ckIntArray)) return false;
  const NodeList& subs = target->idxIndices();
  if (subs.size() == 1) {
    evalExpr(in, subs[0].get(), slot.keyVal);
  } else {
    slot.keyStr = joinedSubscripts(in, subs);
    slot.keyIsStr = true;
  }
  slot.cell = CellRef(c);
  slot.arrCell = slot.cell;
  slot.isElem = true;
  return true;
}

Str slotKeyString(Interp& in, const LvalueSlot& slot) {
  if (slot.keyIsStr) return slot.keyStr;
  return toStrConvfmt(slot.keyVal, in.awkCONVFMT.view());
}

void slotReadValue(Interp& in, const LvalueSlot& slot, AwkValue& out) {
  if (!slot.isElem) {
    out = cellGetValue(*slot.cell);
    return;
  }
  Cell& ac = *slot.arrCell;
  if (ac.kind == ckIntArray) {
    out = newAwkValueNum(intSlotNum(in, *ac.intArr, slot));
    return;
  }
  out = elementOf(in, *ac.arr, slot);
}

void fusedWriteNum(Interp& in, const LvalueSlot& slot, double x, const Node* at) {
  if (!slot.isElem) {
    Cell& c = *slot.cell;
    if (c.frozen) throw ValueError("ombrix: cannot reassign frozen scalar (slot is immutable)");
    if (c.isNativeFloat)
      setCellNativeFloat(c, x);
    else if (!(c.isNativeInt && storeTypedIntCell(in, c, newAwkValueNum(x), at)))
      cellSetValue(c, newAwkValueNum(x));
    return;
  }
  Cell& ac = *slot.arrCell;
  if (ac.kind == ckIntArray) {
    intSlotStore(in, ac, slot, x);
    return;
  }
  elementOf(in, *ac.arr, slot) = newAwkValueNum(x);
}

double readTargetNum(Interp& in, Node* target) {
  if (isPlainVar(target)) {
    Cell* c = resolveVarCell(in, target);
    if (c) {
      promoteToScalar(*c);
      return cellGetNum(*c);
    }
  }
  AwkValue v = readLvalueVal(in, target);
  return toNum(v);
}

AwkValue structFieldTarget(Interp& in, Node* fieldAccess) {
  AwkValue target;
  evalExpr(in, fieldAccess->faTarget().get(), target);
  if (!structOfValue(target))
    throw ValueError("ombrix: cannot assign field '" + fieldAccess->faField() +
                     "' of a value that is not a struct");
  return target;
}

// The struct module's operator keeps the frozen and final rules and the
// field's slot kind, and the target expression runs once; it has no `**=`.
// Its value is the module's: an int field's whole integer past 2^53.
AwkValue structFieldCompound(Interp& in, Node* target, AssignOp op, Node* value) {
  static constexpr std::string_view kStructOpText[] = {"=", "+=", "-=", "*=", "/=", "%="};
  AwkValue st = structFieldTarget(in, target);
  AwkValue r;
  if (!setWideLiteralValue(r, value)) r = newAwkValueNum(evalNum(in, value));
  return structFieldOp(st, target->faField(), kStructOpText[op], r);
}

double compoundAssign(Interp& in, Node* target, AssignOp op, Node* value) {
  if (target->kind() == nkFieldAccess && op != aoPow)
    return toNum(structFieldCompound(in, target, op, value));
  double result;
  if (target->kind() == nkIndex) {
    AwkValue base = readIndexBase(in, target);
    if (base.extKind == vekCollection) return compoundCollElem(in, target, base, op, value);
    if (compoundSubstrKey(in, target, op, value, result)) return result;
    const NodeList& subs = target->idxIndices();
    uint32_t idx;
    if (subs.size() == 1 && !gNoArrNumIdxFastpath && !(in.substitutesSelfCall(subs[0].get())) &&
        literalDenseIndex(subs[0].get(), idx)) {
      Cell* c = indexTargetArrayCell(in, target);
      if (c && c->kind == ckArray) {
        double r = evalNum(in, value);
        AwkValue& e = denseElemSlot(*c->arr, idx);
        double nv = applyAssign(op, toNum(e), r);
        e = newAwkValueNum(nv);
        return nv;
      }
    }
  }
  LvalueSlot slot;
  if (resolveLvalueSlot(in, target, slot)) {
    if (slot.isElem) {
      double r = evalNum(in, value);
      // The right side ran first: the array's kind is read after it.
      Cell& ac = *slot.arrCell;
      if (ac.kind == ckIntArray) {
        double nv = applyAssign(op, intSlotNum(in, *ac.intArr, slot), r);
        intSlotStore(in, ac, slot, nv);
        return nv;
      }
      AwkValue& e = elementOf(in, *ac.arr, slot);
      double nv = applyAssign(op, toNum(e), r);
      e = newAwkValueNum(nv);
      return nv;
    }
    // The right side runs before the target is read: z += z++ sees the
    // stored increment.
    double r = evalNum(in, value);
    promoteToScalar(*slot.cell);
    AwkValue old;
    slotReadValue(in, slot, old);
    double nv = applyAssign(op, toNum(old), r);
    fusedWriteNum(in, slot, nv, target);
    return slot.cell->isNativeFloat ? fitCellFloat(*slot.cell, nv) : nv;
  }
  // Fields, special variables and the other targets: their operands (a
  // field number, subscripts) run once, then the right side, then the read.
  if (target->kind() == nkVar) {
    double r = evalNum(in, value);
    double nv = applyAssign(op, readTargetNum(in, target), r);
    assignLvalue(in, target, newAwkValueNum(nv));
    return nv;
  }
  LvalueRef ref = resolveLvalue(in, target);
  double r = evalNum(in, value);
  double nv = applyAssign(op, toNum(readLvalueRef(in, ref)), r);
  assignLvalueRef(in, ref, newAwkValueNum(nv));
  return nv;
}

namespace {

// `a[k] = v` (neither compound nor self-appending): a collection, bytes or
// array element. Out of line, so that the variable paths keep their frame.
[[gnu::noinline]] void assignIndexTarget(Interp& in, Node* target, Node* value, AwkValue& out) {
  AwkValue base = readIndexBase(in, target);
  if (base.extKind == vekCollection) {
    assignCollElem(in, target, base, value, out);
    return;
  }
  Cell* c = resolveArrayCell(in, target);
  if (c->kind == ckScalar) {
    AwkValue cv = cellGetValue(*c);
    if (isBytesValue(cv)) {
      double at = subs0Num(in, target);
      AwkValue v;
      evalExpr(in, value, v);
      out = bytesSetIndex(cv, at, toNum(v));
      return;
    }
  }
  promoteToArray(*c);
  const NodeList& subs = target->idxIndices();
  if (subs.size() == 1 && !gNoArrWriteFastpath) {
    AwkValue k;
    evalExpr(in, subs[0].get(), k);
    Str s = toStrConvfmt(k, in.awkCONVFMT.view());
    AwkValue v;
    evalExpr(in, value, v);
    writeArrayElem(in, *c, k, s, v);
    out = std::move(v);
    return;
  }
  Str key = joinedSubscripts(in, subs);
  AwkValue v;
  evalExpr(in, value, v);
  writeArrayElemKey(in, *c, key, v);
  out = std::move(v);
}

}  // namespace

namespace {

// A typed u64 global holds the unsigned integer it is given; outside the
// range the overflow error, as a narrow global, unless the code wraps.
void fitU64Declared(const Node* node, AwkValue& v) {
  U64Fit f = fitU64(v);
  if (!f.inRange && node->overflowMode != omWrap) raiseIntOverflow(nodeFile(node), node->line);
  v = u64Value(f.bits);
}

// A global held as a double only because inference found it one (the
// program declares no type for it) stores by `=` what the boxed run would: typed
// integer arithmetic exact, narrowed and checked, then its number. A
// declared float takes integer arithmetic in doubles.
bool inferredFloatTakesExact(Interp& in, Node* target, Node* value) {
  if (!value || value->kind() != nkBinary || !intArithTypesMayApply(in)) return false;
  if (in.inferredNativeGlobals.empty() || !in.inferredNativeGlobals.contains(target->varName()))
    return false;
  if (!in.frames.empty() && in.frames.back().fn) {
    for (const std::string& p : in.frames.back().fn->fnParams())
      if (p == target->varName()) return false;
  }
  return isIntTypedArith(in, value);
}

// An int field takes a wide integer literal's digits, which its double
// would round; the assignment's value stays the literal's own.
bool storeWideLiteralField(Interp& in, Node* target, Node* value, AwkValue& out) {
  AwkValue exact;
  if (!setWideLiteralValue(exact, value)) return false;
  evalExpr(in, value, out);
  AwkValue st = structFieldTarget(in, target);
  DorrikinStruct* s = structOfValue(st);
  const int64_t p = fieldOrdinal(s, target->faField());
  const bool intSlot =
      p >= 0 && size_t(p) < s->fields.size() && s->fields[size_t(p)].kind() == sfInt;
  setStructField(s, target->faField(), intSlot ? exact : out);
  return true;
}

double exactArithNum(Interp& in, Node* value) {
  AwkValue v;
  evalExpr(in, value, v);
  return toNum(v);
}

}  // namespace

void evalAssign(Interp& in, Node* node, bool wantResult, AwkValue& out) {
  AssignOp op = node->asgnOp();
  Node* target = node->asgnTarget().get();
  Node* value = node->asgnValue().get();
  if (op == aoAssign && value && value->kind() == nkConcat && target && target->kind() == nkVar &&
      (selfAppendLiterals(in, node, target, value, wantResult, out) ||
       selfPrependLiterals(in, node, target, value, wantResult, out)))
    return;
  bool refLit = op == aoAssign && isRefLiteral(value);
  if (node->asgnIsIntTarget() && !in.frames.empty() && !refLit) {
    int64_t r = evalInt(in, node);
    if (wantResult)
      setIntValue(out, r);
    else
      setEmptyResult(out);
    return;
  }
  if (target && target->kind() == nkIndex && op == aoAssign && !isSelfConcatAssign(target, value)) {
    assignIndexTarget(in, target, value, out);
    return;
  }
  // Outside let scopes a variable's facts answer the binding tests below at
  // once: no set sizes, no lookups by name (one per test before).
  const bool byFacts =
      target && target->kind() == nkVar && !in.comptimeMode && in.letScopes.empty();
  const uint8_t facts = byFacts ? varFactsFast(in, target) : 0;
  // Facts without vfNotPlain imply a plain variable (they rule out more).
  const bool plainVar = (byFacts && !(facts & vfNotPlain)) || isPlainVar(target);
  if (plainVar && !refLit &&
      ((!in.nativeIntLets.empty() && isNativeIntLet(in, target)) ||
       (byFacts ? (facts & vfNativeIntGlobal) != 0
                : !in.nativeIntGlobals.empty() && isNativeIntGlobalVar(in, target)))) {
    CellRef cell = resolveVarCellRef(in, target);
    promoteToScalar(*cell);
    if (cell->frozen) raiseFrozenBinding(target->varName());
    const int64_t r = assignNativeIntCell(in, node, *cell);
    if (wantResult)
      setIntValue(out, r);
    else
      setEmptyResult(out);
    return;
  }
  // Native strings live only in let bindings.
  if (op == aoAssign && plainVar && !in.letScopes.empty()) {
    Cell* c = resolveVarCell(in, target);
    if (c) {
      promoteToScalar(*c);
      if (c->kind == ckScalar && c->isNativeStr) {
        if (c->frozen) raiseFrozenBinding(target->varName());
        Str s = evalStr(in, value);
        storeNativeStr(*c, s);
        if (wantResult)
          out = newAwkValue(s);
        else
          setEmptyResult(out);
        return;
      }
    }
  }
  if (plainVar && !refLit &&
      (byFacts ? (facts & vfNativeFloat) != 0 : isNativeFloatVar(in, target))) {
    CellRef cell = resolveVarCellRef(in, target);
    promoteToScalar(*cell);
    if (cell->frozen) raiseFrozenBinding(target->varName());
    markDeclaredF32(*cell, node);
    double r = op == aoAssign && inferredFloatTakesExact(in, target, value)
                   ? exactArithNum(in, value)
                   : evalNum(in, value);
    double nv = op == aoAssign ? r : applyAssign(op, cellGetNum(*cell), r);
    setCellNativeFloat(*cell, nv);
    // The value is the number stored, rounded for an f32 binding.
    if (wantResult)
      setNumValue(out, cell->nativeFloat);
    else
      setEmptyResult(out);
    return;
  }
  if (op != aoAssign && op != aoPow && target && target->kind() == nkFieldAccess) {
    out = structFieldCompound(in, target, op, value);
    return;
  }
  if (op != aoAssign) {
    setNumValue(out, compoundAssign(in, target, op, value));
    return;
  }
  // A u64 let reads its target first, as a number binding does.
  const bool u64Let = target && target->kind() == nkVar && isU64LetName(target->varName());
  if (!u64Let && isSelfConcatAssign(target, value)) {
    ConcatParts parts;
    parts.collect(in, value);
    LvalueSlot slot;
    if (resolveLvalueSlot(in, target, slot)) {
      if (!slot.isElem) {
        selfAppendScalar(in, *slot.cell, parts);
        if (wantResult)
          out = cellGetValue(*slot.cell);
        else
          setEmptyResult(out);
      } else {
        AwkValue& e = elementOf(in, slotAwkArray(slot), slot);
        stringFormInPlace(in, e);
        parts.appendTo(e);
        if (wantResult)
          out = e;
        else
          setEmptyResult(out);
      }
      return;
    }
    // No slot (a field, a special variable, a frozen binding): the parts
    // already evaluated are appended to the current value, so no operand runs
    // twice.
    LvalueRef ref = resolveLvalue(in, target);
    AwkValue cur = readLvalueRef(in, ref);
    stringFormInPlace(in, cur);
    parts.appendTo(cur);
    out = assignLvalueRef(in, ref, cur);
    return;
  }
  if (target && target->kind() == nkFieldAccess && storeWideLiteralField(in, target, value, out))
    return;
  AwkValue v;
  const TypeExpr* dt = node->asgnDeclType().get();
  if (!((u64Let || (dt && isU64TypeName(dt->name))) && setU64LiteralValue(v, value)))
    evalExpr(in, value, v);
  if (dt && isU64TypeName(dt->name)) {
    fitU64Declared(node, v);
    if (target && target->kind() == nkVar) noteU64Binding(target->varName());
  } else if (dt && isCollectionTypeExpr(dt) && v.extKind == vekCollection)
    // A top-level typed declaration types its collection as a let does.
    v = tagDeclaredCollection(in, *dt, node->asgnDeclTypeMode(), v);
  else if (dt && dt->params.empty() && dt->name == "str" && v.extKind == vekScalar)
    // A str global holds its number's text under CONVFMT, as a str let does.
    v = newAwkValue(valueToStrFmt(v, in.awkCONVFMT.view()));
  if (byFacts && !(facts & kVfNotPlainBoxed)) {
    // A plain boxed variable: assignVariable's store, its tests answered.
    Cell* c = resolveVarCellFast(in, target);
    promoteToScalar(*c);
    if (c->frozen) raiseFrozenBinding(target->varName());
    if (!(c->isNativeInt && storeTypedIntCell(in, *c, v, target))) cellAssignValue(*c, v);
    out = std::move(v);
    return;
  }
  out = assignLvalue(in, target, v);
}

}  // namespace ombrix
