// Assignment targets resolved once (see lvalue_ref.hpp). Whatever the
// operands change between the resolution and the store (the right side of
// an op=, a function the target's value calls) cannot move the place.
#include "interp/eval/lvalue_ref.hpp"

#include <string>

#include "frontend/tree/node.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// A target is resolved once by resolveLvalue, and the LvalueRef it returns then serves both
// readLvalueRef and assignLvalueRef. This way a[i++] += 1 moves i by one, not two. The kind chosen
// at resolution says which members are filled, and the other two functions switch on it. Variables
// and other targets without a case stay lrkNode and go back to readLvalueVal and assignLvalue
// through the node.
AwkValue collectionBaseOf(const Cell& c) {
  RtObject* coll = cellIndexCollection(c);
  return coll ? newAwkValueBox(coll, vekCollection, flagClassified) : AwkValue();
}

bool cellHoldsBytes(const Cell& c) {
  return c.kind == ckScalar && c.scalarBox && isBytesValue(c.scalarBox->value);
}

double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

void resolveElement(Interp& in, Node* t, LvalueRef& r) {
  Cell* c = resolveArrayCell(in, t);
  const NodeList& idx = t->idxIndices();
  r.base = collectionBaseOf(*c);
  // Holders are tried in the order readElement uses: collection, bytes, then array.
  if (r.base.extKind == vekCollection) {
    r.kind = lrkColl;
    r.keys.resize(idx.size());
    // A collection gets each subscript as a key of its own, where an array joins several into one
    // text.
    for (size_t i = 0; i < idx.size(); ++i) evalExpr(in, idx[i].get(), r.keys[i]);
    return;
  }
  if (cellHoldsBytes(*c)) {
    r.kind = lrkBytes;
    r.base = c->scalarBox->value;
    r.at = idx.empty() ? 0.0 : evalNum(in, idx[0].get());
    return;
  }
  promoteToArray(*c);
  // The cell is held and not the array inside it, because a store may replace an integer array
  // with a general one in the same cell.
  r.cell = CellRef(c);
  if (idx.size() == 1) {
    r.kind = lrkArraySub;
    evalExpr(in, idx[0].get(), r.sub);
  } else {
    r.kind = lrkArrayKey;
    r.key = subscriptKey(in, int64_t(idx.size()), idx.data());
  }
}

}  // namespace

LvalueRef resolveLvalue(Interp& in, Node* t) {
  LvalueRef r;
  r.node = t;
  switch (t->kind()) {
    case nkField:
      r.kind = lrkField;
      r.field = truncSatI64(evalNum(in, t->fldExpr().get()));
      break;
    case nkIndex:
      resolveElement(in, t, r);
      break;
    case nkFieldAccess:
      r.kind = lrkStruct;
      evalExpr(in, t->faTarget().get(), r.base);
      break;
    default:
      break;
  }
  return r;
}

AwkValue readLvalueRef(Interp& in, const LvalueRef& r) {
  switch (r.kind) {
    case lrkField:
      return interpGetField(in, r.field);
    case lrkArraySub:
      // Code run since the resolution, such as the right side of an op=, may have changed what the
      // cell holds, so it is made an array again before use.
      promoteToArray(*r.cell);
      return readArrayElem(in, *r.cell, r.sub);
    case lrkArrayKey:
      promoteToArray(*r.cell);
      return readArrayCellElem(in, *r.cell, r.key);
    case lrkBytes:
      return bytesGetIndex(r.base, r.at);
    case lrkColl:
      return readCollElemAt(r.base, r.keys.data(), r.keys.size());
    case lrkStruct:
      return getStructFieldV(r.base, r.node->faField());
    default:
      return readLvalueVal(in, r.node);
  }
}

AwkValue assignLvalueRef(Interp& in, const LvalueRef& r, const AwkValue& v) {
  switch (r.kind) {
    case lrkField:
      assignField(in, r.field, v);
      return v;
    case lrkArraySub:
      promoteToArray(*r.cell);
      writeArrayElem(in, *r.cell, r.sub, v);
      return v;
    case lrkArrayKey:
      promoteToArray(*r.cell);
      writeArrayElemKey(in, *r.cell, r.key, v);
      return v;
    case lrkBytes:
      // The value given back is the one bytesSetIndex returns, not v.
      return bytesSetIndex(r.base, r.at, numberOf(v));
    case lrkColl:
      return storeCollElemAt(r.base, r.keys.data(), r.keys.size(), v);
    case lrkStruct: {
      // resolveLvalue accepts any value as the base, so the struct test is made here, at the
      // store.
      DorrikinStruct* st = structOfValue(r.base);
      if (!st)
        throw ValueError("ombrix: cannot assign field '" + r.node->faField() +
                         "' of a value that is not a struct");
      setStructField(st, r.node->faField(), v);
      return v;
    }
    default:
      // For lrkNode nothing was evaluated ahead, so the node is handled here from the start.
      return assignLvalue(in, r.node, v);
  }
}

}  // namespace ombrix
