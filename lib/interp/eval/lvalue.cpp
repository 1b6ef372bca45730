// Lvalues: the current value of an assignment target and the store into it,
// with the side effects of NF, $0, the other fields and the AWK special
// variables (which are plain fields of the Interp, not cells).
#include "interp/eval/lvalue.hpp"

#include <string>

#include "frontend/registry/shown_names.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/int_arr_cells.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/native_int.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Reads and stores each start from one switch on the target's node kind: readLvalueVal and
// assignLvalue evaluate the operands, then hand over to a helper. Element access looks for a
// collection first, then a bytes value, and turns the cell into an array only when it holds
// neither. Stores to NF and to fields above $0 share the record state of the Interp (rf,
// fieldOverride and the rebuild flags) and finish in rebuildRecord, which only marks $0 as out of
// date. The array element functions also serve the targets of lvalue_ref.cpp, which are resolved
// once.
double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

Str stringOf(Interp& in, const AwkValue& v) { return toStrConvfmt(v, in.awkCONVFMT.view()); }

// A cell without a collection gives a default value, so callers test extKind and need no null
// check.
AwkValue collectionBaseOf(const Cell& c) {
  RtObject* coll = cellIndexCollection(c);
  return coll ? newAwkValueBox(coll, vekCollection, flagClassified) : AwkValue();
}

bool cellHoldsBytes(const Cell& c) {
  return c.kind == ckScalar && c.scalarBox && isBytesValue(c.scalarBox->value);
}

int64_t fieldNumber(Interp& in, Node* target) {
  return truncSatI64(evalNum(in, target->fldExpr().get()));
}

// The callers promoted the cell: a collection base never gets here, the
// collection routes served it first.
AwkArray& arrayOf(Cell& c) { return *c.arr; }

// The cell is resolved before any subscript is evaluated, and the three kinds of holder are tried
// in the same order as in assignElement, so a read and a store of one target agree on what it
// names.
AwkValue readElement(Interp& in, Node* t) {
  Cell* c = resolveArrayCell(in, t);
  AwkValue base = collectionBaseOf(*c);
  if (base.extKind == vekCollection) {
    AwkValue out;
    readCollElem(in, t, base, out);
    return out;
  }
  const NodeList& idx = t->idxIndices();
  // This test has to precede promoteToArray, which is meant for cells that hold neither a
  // collection nor bytes. An empty index list reads byte 0.
  if (cellHoldsBytes(*c)) {
    AwkValue bytes = c->scalarBox->value;
    return bytesGetIndex(bytes, idx.empty() ? 0.0 : evalNum(in, idx[0].get()));
  }
  promoteToArray(*c);
  // Several subscripts are joined into one text key, so the numeric index route below is open to a
  // single subscript only.
  if (idx.size() != 1)
    return readArrayCellElem(in, *c, subscriptKey(in, int64_t(idx.size()), idx.data()));
  uint32_t d;
  // A literal index in the dense range needs no evaluation and goes straight to its slot. The kind
  // test keeps integer arrays out, as their elements are in intArr and not in arr.
  if (c->kind == ckArray && literalDenseIndex(idx[0].get(), d)) return denseElemSlot(*c->arr, d);
  AwkValue sub;
  evalExpr(in, idx[0].get(), sub);
  return readArrayElem(in, *c, sub);
}

AwkValue assignElement(Interp& in, Node* t, const AwkValue& v) {
  Cell* c = resolveArrayCell(in, t);
  AwkValue base = collectionBaseOf(*c);
  if (base.extKind == vekCollection) {
    AwkValue out;
    storeCollElem(in, t, base, v, out);
    // The result is what storeCollElem left in out, which need not be v as it was given.
    return out;
  }
  const NodeList& idx = t->idxIndices();
  if (cellHoldsBytes(*c)) {
    // Picked up before the index is evaluated, so an index expression that assigns to the same
    // variable does not change which bytes value is written.
    AwkValue bytes = c->scalarBox->value;
    double at = idx.empty() ? 0.0 : evalNum(in, idx[0].get());
    return bytesSetIndex(bytes, at, numberOf(v));
  }
  promoteToArray(*c);
  // With gNoArrWriteFastpath set, a single subscript also takes the text key route below.
  if (idx.size() == 1 && !gNoArrWriteFastpath) {
    AwkValue sub;
    evalExpr(in, idx[0].get(), sub);
    writeArrayElem(in, *c, sub, v);
    return v;
  }
  Str key = subscriptKey(in, int64_t(idx.size()), idx.data());
  writeArrayElemKey(in, *c, key, v);
  return v;
}

void assignVariable(Interp& in, Node* t, const AwkValue& v) {
  Cell* c = resolveVarCell(in, t);
  promoteToScalar(*c);
  const std::string& name = t->varName();
  // Tested before any of the stores below, so a refused assignment leaves the frozen value as it
  // was.
  if (c->frozen)
    throw ValueError("ombrix: cannot reassign frozen scalar '" + shownName(name) +
                     "' (slot is immutable)");
  // The integer mark and type name go on the cell itself at each assignment; a variable with no
  // entry in nativeIntTypes counts as i64.
  if (isNativeIntLet(in, t) || isNativeIntGlobalVar(in, t)) {
    c->isNativeInt = true;
    const std::string* type = in.nativeIntTypes.find(name);
    c->nativeType = Str(type ? std::string_view(*type) : std::string_view("i64"));
  }
  // The test is on the cell, not the name, so a cell marked earlier comes here too. When
  // storeTypedIntCell declines the value, the stores below take it.
  if (c->isNativeInt && storeTypedIntCell(in, *c, v, t)) return;
  // Only scalar values take the float route: a pure number is stored as a bare double, other
  // scalars keep their full value. Structs and collections go on to cellAssignValue.
  if (v.extKind == vekScalar && isNativeFloatVar(in, t)) {
    if (isPureNumber(v))
      setCellNativeFloat(*c, v.numVal);
    else
      cellSetValue(*c, v);
    return;
  }
  cellAssignValue(*c, v);
}

}  // namespace

bool isSpecialVarName(std::string_view name) noexcept {
  static constexpr std::string_view names[] = {"NR",     "NF",      "FS",      "RS",      "FNR",
                                               "OFS",    "ORS",     "ARGC",    "OFMT",    "RSTART",
                                               "SUBSEP", "RLENGTH", "CONVFMT", "FILENAME"};
  // Turns most ordinary names away before the table is searched: "i" is too short and "count"
  // starts in lower case. The limits 2 and 8 are the lengths of "NR" and "FILENAME", so a longer
  // name added to the table needs a new limit.
  if (name.size() < 2 || name.size() > 8 || name[0] < 'A' || name[0] > 'Z') return false;
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// ---- reading ---------------------------------------------------------------------

AwkValue readLvalueVal(Interp& in, Node* t) {
  switch (t->kind()) {
    case nkVar: {
      const std::string& name = t->varName();
      if (isSpecialVarName(name)) {
        // NF belongs to the record state, so it is asked of rf and not of readBuiltinScalar.
        if (name == "NF") return newAwkValueNum(double(readNF(in.rf)));
        return readBuiltinScalar(in, name);
      }
      Cell* c = resolveVarCell(in, t);
      promoteToScalar(*c);
      return cellGetValue(*c);
    }
    case nkField:
      return interpGetField(in, fieldNumber(in, t));
    case nkIndex:
      return readElement(in, t);
    case nkFieldAccess: {
      AwkValue target;
      evalExpr(in, t->faTarget().get(), target);
      return getStructFieldV(target, t->faField());
    }
    default:
      throw ValueError("invalid lvalue at line " + std::to_string(t->line));
  }
}

// ---- assigning --------------------------------------------------------------------

AwkValue assignLvalue(Interp& in, Node* t, const AwkValue& v) {
  switch (t->kind()) {
    case nkVar: {
      const std::string& name = t->varName();
      if (isSpecialVarName(name)) {
        // The assignment's own value is v unchanged: NF = "3x" sets three fields but yields "3x",
        // while a later read of NF gives 3.
        if (name == "NF")
          assignNF(in, truncSatI64(numberOf(v)));
        else
          writeBuiltinScalar(in, name, v);
        return v;
      }
      assignVariable(in, t, v);
      return v;
    }
    case nkField:
      assignField(in, fieldNumber(in, t), v);
      return v;
    case nkIndex:
      return assignElement(in, t, v);
    case nkFieldAccess: {
      AwkValue target;
      evalExpr(in, t->faTarget().get(), target);
      // st refers to the struct that target holds, so target has to stay alive until the store is
      // done.
      DorrikinStruct* st = structOfValue(target);
      if (!st)
        throw ValueError("ombrix: cannot assign field '" + t->faField() +
                         "' of a value that is not a struct");
      setStructField(st, t->faField(), v);
      return v;
    }
    // A slice can be assigned but not read through readLvalueVal, whose switch has no case for it.
    // Operands run in the order target, start, end.
    case nkSlice: {
      AwkValue target;
      evalExpr(in, t->sliceTarget().get(), target);
      double lo = evalNum(in, t->sliceStart().get());
      double hi = evalNum(in, t->sliceEnd().get());
      return bytesSetSlice(target, lo, hi, v);
    }
    default:
      throw ValueError("invalid assignment target at line " + std::to_string(t->line));
  }
}

// NF is in neither table and would end in the throw at the bottom; it has to go through assignNF,
// which also changes the record.
void writeBuiltinScalar(Interp& in, std::string_view name, const AwkValue& v) {
  struct NumVar {
    std::string_view name;
    double Interp::*field;
  };
  struct StrVar {
    std::string_view name;
    Str Interp::*field;
  };
  static constexpr NumVar nums[] = {{"ARGC", &Interp::awkARGC},
                                    {"NR", &Interp::awkNR},
                                    {"FNR", &Interp::awkFNR},
                                    {"RSTART", &Interp::awkRSTART},
                                    {"RLENGTH", &Interp::awkRLENGTH}};
  // In TextSpecial order: the index is the held value's.
  static constexpr StrVar strs[] = {
      {"FS", &Interp::awkFS},           {"OFS", &Interp::awkOFS},
      {"ORS", &Interp::awkORS},         {"RS", &Interp::awkRS},
      {"SUBSEP", &Interp::awkSUBSEP},   {"OFMT", &Interp::awkOFMT},
      {"CONVFMT", &Interp::awkCONVFMT}, {"FILENAME", &Interp::awkFILENAME}};
  for (const NumVar& n : nums) {
    if (n.name == name) {
      const double num = numberOf(v);
      in.*n.field = num;
      // The record counters read back the text they were given until a
      // record moves them; the others are always numbers when read.
      if (n.field == &Interp::awkNR) {
        in.awkNRHasText = !isPureNumber(v);
        // The counter value is kept beside the text to show which count the text stands for: NR =
        // "007" keeps that text together with 7, and it no longer applies once NR is 8.
        if (in.awkNRHasText) in.awkNRText = v, in.awkNRTextAt = num;
      } else if (n.field == &Interp::awkFNR) {
        in.awkFNRHasText = !isPureNumber(v);
        if (in.awkFNRHasText) in.awkFNRText = v, in.awkFNRTextAt = num;
      }
      return;
    }
  }
  for (size_t i = 0; i < std::size(strs); ++i) {
    if (strs[i].name == name) {
      // The text is made through the CONVFMT in force before the store (for
      // CONVFMT too); a number, or an input text that may be one, is kept as
      // given for reads.
      in.*strs[i].field = stringOf(in, v);
      // One bit per row of strs: FS is bit 0 (1), RS bit 3 (8), FILENAME bit 7 (128). The eight
      // rows fill the byte, so a ninth would need a wider mask.
      const uint8_t bit = uint8_t(1u << i);
      if (v.extKind == vekScalar && (v.flags & (flagNumValid | flagFromFieldSrc))) {
        in.textHeld[i] = v;
        in.textHeldMask |= bit;
      } else {
        in.textHeldMask &= uint8_t(~bit);
        if (in.textHeld[i].flags) in.textHeld[i] = AwkValue();
      }
      // Comparisons are given the format separately, so they must be told of each change.
      if (name == "CONVFMT") setCmpConvfmt(in.awkCONVFMT);
      return;
    }
  }
  throw ValueError("not a builtin scalar: " + std::string(name));
}

// ---- fields and the record -----------------------------------------------------------

void assignField(Interp& in, int64_t n, const AwkValue& v) {
  if (n == 0) {
    Str text = toStrConvfmt(v, in.awkCONVFMT.view());
    RecordType type = recordTypeOf(v);
    // recordNum is left alone for other types, so it has meaning only while recordType is
    // rtNumber.
    if (type == rtNumber) in.recordNum = v.numVal;
    in.recordRebuilt = false;
    // A rebuild still pending from an earlier field store must be dropped, or the next read of $0
    // would replace the new text with a join of the old fields.
    in.recordRebuildPending = false;
    splitRecord(in.rf, std::move(text), in.awkFS.view(), in.awkRS.empty(),
                in.dialect == dlPosix2024);
    // The overrides are values assigned to fields of the previous record and would hide the fields
    // of the new one.
    if (!in.fieldOverride.empty()) in.fieldOverride.clear();
    in.recordType = type;
    return;
  }
  // Checked before the record is touched, so a refused number changes nothing.
  if (n < 0 || n > kMaxFieldNumber)
    throw AwkFieldError("trying to access out of range field " + std::to_string(n));
  RecordFields& rf = in.rf;
  // Splitting may have been put off; nf has to be the real count before n is compared with it.
  // With three fields, $5 = "x" then raises NF to 5.
  ensureSplit(rf);
  if (n > rf.nf) {
    setNF(rf, n);
    // $0 is rebuilt here, from the overrides; the record module's own
    // rebuild must not replace the text the fields are read from.
    rf.recordDirty = false;
  }
  // The override keeps v itself, not its text, so the field does not lose its number when read
  // back.
  in.fieldOverride.put(n, v);
  rebuildRecord(in);
}

void assignNF(Interp& in, int64_t n) {
  // NF = -1 names a field below the first: refused as $(-1) is.
  if (n < 0) throw AwkFieldError("trying to access out of range field " + std::to_string(n));
  setNF(in.rf, n);
  in.rf.recordDirty = false;
  // After NF = 2, values assigned to $3 and above are forgotten, so raising NF again does not
  // bring them back.
  in.fieldOverride.eraseAbove(n);
  rebuildRecord(in);
}

void rebuildRecord(Interp& in) {
  // The fields must be taken from the old text while it is still the record.
  ensureSplit(in.rf);
  // OFS and CONVFMT are saved now because the join comes later: in $1 = $1; OFS = "-"; print, the
  // record is still joined with the earlier OFS.
  in.rebuildOfs = in.awkOFS;
  in.rebuildConvfmt = in.awkCONVFMT;
  in.recordRebuildPending = true;
  in.recordRebuilt = true;
  in.recordType = rtText;
}

// ---- array elements ---------------------------------------------------------------------

AwkValue readArrayElem(Interp& in, Cell& c, const AwkValue& sub) {
  uint32_t i;
  // Only a number can index directly; the string "1" goes by its text. i is set for use only when
  // dense is true.
  bool dense = isPureNumber(sub) && denseNumIndex(sub.numVal, i);
  if (c.kind == ckIntArray) {
    if (dense) return newAwkValueNum(c.intArr->get(sub.numVal));
    return newAwkValueNum(c.intArr->get(toStrConvfmt(sub, in.awkCONVFMT.view()).view()));
  }
  AwkArray& a = arrayOf(c);
  if (dense) return a[sub.numVal];
  return a[toStrConvfmt(sub, in.awkCONVFMT.view())];
}

AwkValue readArrayElem(Interp&, Cell& c, const AwkValue& sub, const Str& key) {
  uint32_t i;
  // key must be the CONVFMT text of sub, since it stands in for sub whenever the index is not
  // dense.
  bool dense = isPureNumber(sub) && denseNumIndex(sub.numVal, i);
  if (c.kind == ckIntArray)
    return newAwkValueNum(dense ? c.intArr->get(sub.numVal) : c.intArr->get(key.view()));
  AwkArray& a = arrayOf(c);
  if (dense) return a[sub.numVal];
  return a[key];
}

void writeArrayElem(Interp& in, Cell& c, const AwkValue& sub, const AwkValue& v) {
  uint32_t i;
  bool dense = isPureNumber(sub) && denseNumIndex(sub.numVal, i);
  double x;
  if (c.kind == ckIntArray) {
    if (intLaneValue(v, x)) {
      if (dense)
        c.intArr->setIntKey(int64_t(i), x);
      else
        c.intArr->set(toStrConvfmt(sub, in.awkCONVFMT.view()).view(), x);
      return;
    }
    // An integer array cannot hold this value, so the cell becomes a general array first and the
    // store carries on below. arrayOf may be called only after this step.
    demoteIntArray(c);
  }
  AwkArray& a = arrayOf(c);
  if (dense) {
    a.set(sub.numVal, v);
    return;
  }
  a.set(toStrConvfmt(sub, in.awkCONVFMT.view()), v);
}

void writeArrayElem(Interp&, Cell& c, const AwkValue& sub, const Str& key, const AwkValue& v) {
  uint32_t i;
  bool dense = isPureNumber(sub) && denseNumIndex(sub.numVal, i);
  double x;
  if (c.kind == ckIntArray) {
    if (intLaneValue(v, x)) {
      if (dense)
        c.intArr->setIntKey(int64_t(i), x);
      else
        c.intArr->set(key.view(), x);
      return;
    }
    demoteIntArray(c);
  }
  AwkArray& a = arrayOf(c);
  if (dense) {
    a.set(sub.numVal, v);
    return;
  }
  a.set(key, v);
}

void writeArrayElemKey(Interp&, Cell& c, const Str& key, const AwkValue& v) {
  double x;
  // The subscript is text already, so there is no dense test here.
  if (c.kind == ckIntArray) {
    if (intLaneValue(v, x)) {
      c.intArr->set(key.view(), x);
      return;
    }
    demoteIntArray(c);
  }
  arrayOf(c).set(key, v);
}

bool collIndexSet(Interp&, const AwkValue&, const AwkValue&, const AwkValue& v, AwkValue& stored) {
  stored = v;
  return false;
}

}  // namespace ombrix
