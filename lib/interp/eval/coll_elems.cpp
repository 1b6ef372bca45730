// Collection elements by index node: the subscripts are evaluated once, left
// to right, into values on the stack; one subscript goes to the one-key path
// routines, several to the nested walk. Reads never extend a collection.
#include "interp/eval/coll_elems.hpp"

#include <string>
#include <vector>

#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/node.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/stack_values.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/support/interp_procs.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Subscript lists are short: they stay on the stack.
using SubscriptValues = StackValues<4>;

AwkValue readElem(const AwkValue& base, const SubscriptValues& keys) {
  return readCollElemAt(base, keys.data(), keys.size());
}

AwkValue storeKeys(const AwkValue& base, const SubscriptValues& keys, const AwkValue& v) {
  return storeCollElemAt(base, keys.data(), keys.size(), v);
}

}  // namespace

AwkValue readCollElemAt(const AwkValue& base, const AwkValue* keys, size_t n) {
  return awkReadElem(base, keys, n);
}

AwkValue storeCollElemAt(const AwkValue& base, const AwkValue* keys, size_t n, const AwkValue& v) {
  if (n == 0) throw ValueError("ombrix: cannot assign an element without a subscript");
  if (n == 1) return awkSetPath1(base, keys[0], v);
  return awkSetPath(base, keys, n, v);
}

RtObject* cellIndexCollection(const Cell& c) noexcept {
  if (c.kind == ckCollection) return c.coll.get();
  if (c.kind == ckScalar && c.scalarBox && !c.isNativeInt && !c.isNativeFloat) {
    const AwkValue& v = c.scalarBox->value;
    if (v.extKind == vekCollection && v.extRef && v.extRef->tag == RtTag::rtCollection)
      return v.extRef;
  }
  return nullptr;
}

AwkValue cowBindValue(const AwkValue& v) { return cowShareValue(v); }

bool collHasElem(Interp& in, const NodeList& indices, RtObject* coll) {
  AwkValue base = newAwkValue(static_cast<DorrikinCollection*>(coll));
  SubscriptValues keys(in, indices);
  if (keys.size() == 0) return false;
  CollectionKind kind = static_cast<DorrikinCollection*>(coll)->kind;
  if (kind != ckDict && kind != ckList)
    return keys.size() == 1 && awkContains(base, keys.data()[0]).numVal != 0;
  AwkValue r = keys.size() == 1 ? awkExistsPath1(base, keys.data()[0])
                                : awkExistsPath(base, keys.data(), keys.size());
  return r.numVal != 0;
}

void deleteCollElem(Interp& in, Node* deleteStmt, RtObject* coll) {
  const NodeList& subs = deleteStmt->delIndices();
  if (subs.empty())
    throw ValueError("delete: '" + shownName(deleteStmt->delArr()) +
                     "' holds a collection; name the element to remove");
  AwkValue base = newAwkValue(static_cast<DorrikinCollection*>(coll));
  SubscriptValues keys(in, subs);
  if (keys.size() == 1)
    awkDeletePath1(base, keys.data()[0]);
  else
    awkDeletePath(base, keys.data(), keys.size());
}

std::vector<Str> collectionLoopKeys(RtObject* coll) {
  std::vector<Str> keys;
  if (!coll || coll->tag != RtTag::rtCollection) return keys;
  AwkValue v = newAwkValue(static_cast<DorrikinCollection*>(coll));
  DorrikinCollection* c = heldCollection(v);
  if (c->kind == ckDict || c->kind == ckSet) {
    AwkValue list = awkKeys(v);
    ElementSeq seq = elementSequence(list);
    keys.reserve(seq.size());
    for (size_t i = 0; i < seq.size(); ++i) keys.push_back(toStr(toAwkValue(seq[i])));
    return keys;
  }
  int64_t n = int64_t(toNum(awkLengthCollection(v)));
  keys.reserve(size_t(n > 0 ? n : 0));
  for (int64_t i = 0; i < n; ++i) keys.push_back(Str(std::to_string(i)));
  return keys;
}

AwkValue tagDeclaredCollection(Interp& in, const TypeExpr& type, TypeMode mode, const AwkValue& v) {
  static constexpr std::string_view kModeNames[] = {"coerce", "warn", "fail", "strict"};
  const bool isDict = type.name == "Dict";
  std::string_view elemType, keyType;
  if (!type.params.empty()) {
    const TypeExpr* e = (isDict && type.params.size() > 1 ? type.params[1] : type.params[0]).get();
    if (e) elemType = e->name;
    if (isDict && type.params[0]) keyType = type.params[0]->name;
  }
  std::string_view modeName = size_t(mode) < 4 ? kModeNames[size_t(mode)] : std::string_view();
  if (in.dialect != dlDorrik && in.dialect != dlDorrikin)
    return awkTagCollection(v, elemType, keyType, modeName);
  // Bound first, so tagging never retypes a collection another variable
  // holds; then left unbound for the cell that takes it, which binds it
  // without a second share.
  AwkValue bound = awkTagCollectionNative(cowBindValue(v), elemType, keyType, modeName);
  if (DorrikinCollection* c = heldCollection(bound))
    if (c->cowBuffer) c->cowBound = false;
  return bound;
}

void readCollElem(Interp& in, Node* index, const AwkValue& base, AwkValue& out) {
  SubscriptValues keys(in, index->idxIndices());
  out = readElem(base, keys);
}

double readCollElemNum(Interp& in, Node* index, const AwkValue& base) {
  AwkValue v;
  readCollElem(in, index, base, v);
  return toNum(v);
}

void storeCollElem(Interp& in, Node* index, const AwkValue& base, const AwkValue& v,
                   AwkValue& out) {
  SubscriptValues keys(in, index->idxIndices());
  out = storeKeys(base, keys, v);
}

void assignCollElem(Interp& in, Node* index, const AwkValue& base, Node* value, AwkValue& out) {
  SubscriptValues keys(in, index->idxIndices());
  AwkValue v;
  evalExpr(in, value, v);
  out = storeKeys(base, keys, v);
}

namespace {

// Whether base is a collection of integers (its element type i64, i8 ...):
// its elements step and add as int64, trapping on overflow.
bool holdsIntElems(const AwkValue& base) {
  // (A u64 holds digits past int64: its elements stay values.)
  const DorrikinCollection* c = heldCollection(base);
  if (!c) return false;
  const Str t = collElemTypeOf(c);
  return isIntTypeName(t.view()) && t.view() != "u64" && t.view() != "uint";
}

// An update reads the element it writes: the one under the key the Dict's
// key type makes of the subscript (300 is 44 for u8 keys under coerce), as
// the store converts it. Converted once, so a warning comes once too.
void toWrittenKey(const AwkValue& base, SubscriptValues& keys) {
  if (keys.size() == 1) keys.data()[0] = awkStoredKey(base, keys.data()[0]);
}

// a op b in int64, saturating at its bounds as the element store of a
// number past them does.
int64_t saturatingIntOp(AssignOp op, int64_t a, int64_t b) {
  int64_t r;
  bool over = op == aoAdd   ? __builtin_add_overflow(a, b, &r)
              : op == aoSub ? __builtin_sub_overflow(a, b, &r)
                            : __builtin_mul_overflow(a, b, &r);
  if (!over) return r;
  const bool negative = op == aoMul ? (a < 0) != (b < 0) : op == aoAdd ? b < 0 : b > 0;
  return negative ? INT64_MIN : INT64_MAX;
}

}  // namespace

double compoundCollElem(Interp& in, Node* index, const AwkValue& base, AssignOp op, Node* value) {
  SubscriptValues keys(in, index->idxIndices());
  if ((op == aoAdd || op == aoSub || op == aoMul) && holdsIntElems(base) && isIntExpr(in, value)) {
    const int64_t r = evalInt(in, value);
    toWrittenKey(base, keys);
    const int64_t nv = saturatingIntOp(op, valueToInt(readElem(base, keys)), r);
    storeKeys(base, keys, newAwkValue(nv));
    return double(nv);
  }
  double r = evalNum(in, value);
  toWrittenKey(base, keys);
  double nv = applyAssign(op, toNum(readElem(base, keys)), r);
  storeKeys(base, keys, newAwkValueNum(nv));
  return nv;
}

bool stepCollIntElem(Interp& in, Node* index, const AwkValue& base, int64_t step, int64_t& oldVal,
                     int64_t& newVal) {
  if (!holdsIntElems(base)) return false;
  SubscriptValues keys(in, index->idxIndices());
  toWrittenKey(base, keys);
  oldVal = valueToInt(readElem(base, keys));
  newVal = saturatingIntOp(aoAdd, oldVal, step);
  storeKeys(base, keys, newAwkValue(newVal));
  return true;
}

void stepCollElem(Interp& in, Node* index, const AwkValue& base, double step, double& oldNum,
                  double& newNum) {
  if (int64_t o, n; stepCollIntElem(in, index, base, step > 0 ? 1 : -1, o, n)) {
    oldNum = double(o);
    newNum = double(n);
    return;
  }
  SubscriptValues keys(in, index->idxIndices());
  toWrittenKey(base, keys);
  oldNum = toNum(readElem(base, keys));
  newNum = oldNum + step;
  storeKeys(base, keys, newAwkValueNum(newNum));
}

}  // namespace ombrix
