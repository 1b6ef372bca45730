// Reads from the interpreter's own state rather than from a cell's scalar:
// fields of the current record (assigned fields first, lazy split), the AWK
// special variables and NF, and the elements named by an index node.
#include "interp/eval/var_reads.hpp"

#include <string>

#include "interp/eval/coll_elems.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The collection a cell names as an index base, or nil.
RtObject* collectionOfCell(const Cell& c) { return cellIndexCollection(c); }

// Bit k of textHeldMask decides: when it is set, the value stored in textHeld[k] is returned with
// its own flags, and the text argument is ignored.
AwkValue textSpecialValue(const Interp& in, Interp::TextSpecial k, const Str& text) {
  if (in.textHeldMask & (1u << k)) return in.textHeld[k];
  return newAwkValue(text);
}

// A scalar cell may have no box, so the pointer is tested before its value is looked at.
bool scalarHoldsBytes(const Cell& c) {
  return c.kind == ckScalar && c.scalarBox && isBytesValue(c.scalarBox->value);
}

// An AWK array element by number: dense when the number allows, else by its
// CONVFMT text. Created when absent.
AwkValue& elemByNum(Interp& in, AwkArray& a, double x) {
  uint32_t i;
  if (denseNumIndex(x, i)) return a[x];
  // The key depends on the CONVFMT in force now: under "%.2g" the number 3.14159 names the element
  // "3.1".
  Str key = toStrConvfmt(newAwkValueNum(x), in.awkCONVFMT.view());
  return a[key];
}

double elemNum(AwkValue& e) { return toNum(e); }

// A scalar with valid text is appended as spelled. Anything else, such as a field assigned a plain
// number, is formatted with the given convfmt.
void appendFieldText(Str& out, const AwkValue& v, std::string_view convfmt) {
  if ((v.flags & flagStrValid) && v.extKind == vekScalar)
    out.append(v.strVal.view());
  else
    out.append(toStrConvfmt(v, convfmt).view());
}

}  // namespace

// ---- fields and special variables ---------------------------------------------

const Str& currentRecordText(Interp& in) {
  // Two flags drive this: recordRebuilt says rf.record no longer is $0, and recordRebuildPending
  // says recordText is stale. Joining only on demand lets several field assignments share one
  // rebuild.
  if (!in.recordRebuilt) return in.rf.record;
  if (in.recordRebuildPending) {
    RecordFields& rf = in.rf;
    // The split must come first, since the loop reads nf, splitCount and bounds.
    ensureSplit(rf);
    Str& text = in.recordText;
    text.assign("", 0);
    // The join takes the separator and number format kept for the rebuild, not the current awkOFS
    // and awkCONVFMT.
    std::string_view ofs = in.rebuildOfs.view();
    std::string_view conv = in.rebuildConvfmt.view();
    // A field past the split with no override adds only its separator. With two fields "a" and
    // "b", nf at 5, $5 set to "x" and "-" as separator, the text becomes "a-b---x".
    for (int64_t i = 1; i <= rf.nf; ++i) {
      if (i > 1) text.append(ofs);
      if (const AwkValue* ov = in.fieldOverride.find(i)) {
        appendFieldText(text, *ov, conv);
      } else if (i <= rf.splitCount) {
        // Fields count from 1 and bounds from 0; end is exclusive, and both offsets point into the
        // original rf.record.
        const FieldBounds& b = rf.bounds[size_t(i - 1)];
        text.append(rf.record.data() + b.start, size_t(b.end - b.start));
      }
    }
    // Cleared only once the text is complete, so an exception during the join leaves the rebuild
    // pending and the next call starts again from empty text.
    in.recordRebuildPending = false;
  }
  return in.recordText;
}

AwkValue interpGetField(Interp& in, int64_t n) {
  // $0 is settled before the field checks, and goes through currentRecordText so that pending
  // field assignments show in it.
  if (n == 0) return recordValueOf(in.recordType, currentRecordText(in), in.recordNum);
  if (n < 0) throw AwkFieldError("trying to access out of range field " + std::to_string(n));
  // Overrides are looked up before the split: an assigned field hides the record's own text and
  // costs no splitting.
  if (const AwkValue* ov = in.fieldOverride.find(n)) return *ov;
  if (n > kMaxFieldNumber)
    throw AwkFieldError("trying to access out of range field " + std::to_string(n));
  RecordFields& rf = in.rf;
  ensureSplit(rf);
  // Both limits count because nf may exceed the number of fields actually split. A field past
  // either one reads as the empty string, not as an error.
  if (n > rf.nf || n > rf.splitCount) return newAwkValue(Str());
  AwkValue* f = getField(rf, n);
  return f ? *f : newAwkValue(Str());
}

int64_t readNF(RecordFields& rf) { return getNF(rf); }

// Switching on the length first leaves only a few names to compare. NF is not among them and would
// throw here; it is read through readNF.
AwkValue readBuiltinScalar(Interp& in, std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "FS") return textSpecialValue(in, Interp::tsFS, in.awkFS);
      if (name == "RS") return textSpecialValue(in, Interp::tsRS, in.awkRS);
      if (name == "NR") {
        // The stored text stands only while the counter still equals the number it was recorded
        // at. If that was 10 and NR has moved on to 11, the plain number 11 is returned.
        if (in.awkNRHasText && in.awkNR == in.awkNRTextAt) return in.awkNRText;
        return newAwkValueNum(in.awkNR);
      }
      break;
    case 3:
      if (name == "OFS") return textSpecialValue(in, Interp::tsOFS, in.awkOFS);
      if (name == "ORS") return textSpecialValue(in, Interp::tsORS, in.awkORS);
      if (name == "FNR") {
        if (in.awkFNRHasText && in.awkFNR == in.awkFNRTextAt) return in.awkFNRText;
        return newAwkValueNum(in.awkFNR);
      }
      break;
    case 4:
      if (name == "OFMT") return textSpecialValue(in, Interp::tsOFMT, in.awkOFMT);
      if (name == "ARGC") return newAwkValueNum(in.awkARGC);
      break;
    case 6:
      if (name == "SUBSEP") return textSpecialValue(in, Interp::tsSUBSEP, in.awkSUBSEP);
      if (name == "RSTART") return newAwkValueNum(in.awkRSTART);
      break;
    case 7:
      if (name == "CONVFMT") return textSpecialValue(in, Interp::tsCONVFMT, in.awkCONVFMT);
      if (name == "RLENGTH") return newAwkValueNum(in.awkRLENGTH);
      break;
    case 8:
      if (name == "FILENAME") return textSpecialValue(in, Interp::tsFILENAME, in.awkFILENAME);
      break;
    default:
      break;
  }
  throw ValueError("not a builtin scalar: " + std::string(name));
}

// ---- index bases and subscripts ----------------------------------------------------

Cell* resolveArrayCell(Interp& in, Node* index) {
  // The slot on the node is a small cache: positive is a parameter's position counted from 1, zero
  // means not yet decided, and -1 means no parameter matched.
  int64_t s = index->idxSlot();
  if (s > 0 && !in.frames.empty()) return lookupParamCell(in, s);
  if (s == 0) {
    int64_t k = 0;
    if (!in.frames.empty() && in.frames.back().fn) {
      const StrList& params = in.frames.back().fn->fnParams();
      for (size_t i = 0; i < params.size(); ++i)
        if (params[i] == index->idxArr()) {
          k = int64_t(i) + 1;
          break;
        }
    }
    // Storing the result, -1 included, means the name search runs once per node. For parameters
    // (x, arr), an index on arr stores 2.
    index->idxSlot() = k > 0 ? k : -1;
    if (k > 0) return lookupParamCell(in, k);
  }
  // An open let scope may bind the same name, so the cached global cell is used only when there is
  // none.
  if (in.letScopes.empty()) return cachedGlobalCell(in, index, index->idxArr());
  return globalOrLetCell(in, index->idxArr());
}

// No subscript is evaluated here, so intOfIndex can look at the base first and still evaluate the
// subscript just once.
AwkValue readIndexBase(Interp& in, Node* index) {
  Cell* c = resolveArrayCell(in, index);
  if (RtObject* coll = collectionOfCell(*c))
    return newAwkValueBox(coll, vekCollection, flagClassified);
  return newAwkValue(Str());
}

namespace {
// These two overloads let one template join both raw node pointers and owning references.
Node* nodeOf(Node* n) noexcept { return n; }
Node* nodeOf(const Ref<Node>& n) noexcept { return n.get(); }

template <class P>
Str joinSubscripts(Interp& in, int64_t count, const P* indices) {
  if (count <= 0) return Str();
  AwkValue v;
  // Subscripts run left to right, and CONVFMT and SUBSEP are read afresh after each, so a
  // subscript that assigns one of them affects the rest of the key.
  evalExpr(in, nodeOf(indices[0]), v);
  Str key = toStrConvfmt(v, in.awkCONVFMT.view());
  for (int64_t i = 1; i < count; ++i) {
    key.append(in.awkSUBSEP.view());
    evalExpr(in, nodeOf(indices[i]), v);
    key.append(toStrConvfmt(v, in.awkCONVFMT.view()).view());
  }
  return key;
}
}  // namespace

Str subscriptKey(Interp& in, int64_t count, Node* const* indices) {
  return joinSubscripts(in, count, indices);
}

Str subscriptKey(Interp& in, int64_t count, const Ref<Node>* indices) {
  return joinSubscripts(in, count, indices);
}

// ---- element reads ----------------------------------------------------------------

double evalIndexNum(Interp& in, Node* index) {
  const NodeList& idx = index->idxIndices();
  Cell* c = resolveArrayCell(in, index);
  if (!gNoArrNumIdxFastpath && idx.size() == 1 && c->kind == ckArray && idx[0] &&
      idx[0]->kind() == nkNumber && !(in.substitutesSelfCall(idx[0].get())))
    return elemNum(elemByNum(in, *c->arr, idx[0]->numVal()));
  // Collections and bytes must be handled before promoteToArray, which is meant for cells that are
  // to be read as AWK arrays.
  if (RtObject* coll = collectionOfCell(*c))
    return readCollElemNum(in, index, newAwkValueBox(coll, vekCollection, flagClassified));
  if (scalarHoldsBytes(*c)) {
    // The copy keeps the bytes value in hand while the subscript runs, since that expression may
    // assign to the same variable.
    AwkValue bytes = c->scalarBox->value;
    return toNum(bytesGetIndex(bytes, idx.empty() ? 0.0 : evalNum(in, idx[0].get())));
  }
  promoteToArray(*c);
  if (c->kind == ckIntArray) {
    AwkIntArray& ia = *c->intArr;
    if (idx.size() != 1) return ia.get(subscriptKey(in, int64_t(idx.size()), idx.data()).view());
    AwkValue v;
    evalExpr(in, idx[0].get(), v);
    uint32_t i;
    // A pure number is tried as a dense index before any key text is built; strings and other
    // numbers are looked up by text.
    if (isPureNumber(v) && denseNumIndex(v.numVal, i)) return ia.get(v.numVal);
    return ia.get(toStrConvfmt(v, in.awkCONVFMT.view()).view());
  }
  AwkArray& a = *c->arr;
  if (idx.size() != 1) {
    Str key = subscriptKey(in, int64_t(idx.size()), idx.data());
    return elemNum(a[key]);
  }
  uint32_t d;
  // A literal dense subscript needs no evaluation. As with the other AWK array reads here, reading
  // an absent element creates it.
  if (literalDenseIndex(idx[0].get(), d)) return elemNum(denseElemSlot(a, d));
  AwkValue v;
  evalExpr(in, idx[0].get(), v);
  if (isPureNumber(v)) return elemNum(elemByNum(in, a, v.numVal));
  Str key = toStrConvfmt(v, in.awkCONVFMT.view());
  return elemNum(a[key]);
}

AwkValue& arrayElemSlot(AwkArray& a, std::string_view key) { return a[key]; }

AwkValue& denseElemSlot(AwkArray& a, uint32_t idx) { return a[double(idx)]; }

// Returns a copy of the element. An AWK array gains the key if it was absent, and a cell that is
// neither kind of array throws.
AwkValue readArrayCellElem(Interp&, Cell& c, const Str& key) {
  if (c.kind == ckIntArray) return newAwkValueNum(c.intArr->get(key.view()));
  if (c.kind != ckArray) throw ValueError("can't read an element of a non-array");
  return (*c.arr)[key];
}

// Accepts a null node. The caller may use idx only after a true result, because the early exit
// leaves it unset.
bool literalDenseIndex(const Node* n, uint32_t& idx) {
  if (gNoDenseIdxFastpath || !n || n->kind() != nkNumber) return false;
  return denseNumIndex(n->numVal(), idx);
}

bool isBytesValue(const AwkValue& v) noexcept { return v.extKind == vekBytes && v.extRef; }

}  // namespace ombrix
