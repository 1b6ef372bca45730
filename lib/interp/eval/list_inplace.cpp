// The in-place List calls. The name is chosen by length and text; each call
// checks its conditions (purity of its other arguments, the List's sharing
// and freezing, the parameter mode) before evaluating anything.
#include "interp/eval/list_inplace.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtins_path.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/coll_elems.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The enumerator order doubles as the index into kArity in inPlaceOpOf, so a new operation needs
// its arity at the same position there.
enum InPlaceOp : uint8_t { ipNone, ipLength, ipGet, ipSet, ipEnqueue };

// Switching on the length first means a name is compared with at most a few texts of its own size.
// The argument count includes the List itself, so `enqueue` matches with 2 arguments and with 3
// gives ipNone.
InPlaceOp inPlaceOpOf(const std::string& name, size_t argc) {
  InPlaceOp op = ipNone;
  switch (name.size()) {
    case 6:
      if (name == "length" || name == "Length") op = ipLength;
      break;
    case 7:
      if (name == "GetPath")
        op = ipGet;
      else if (name == "SetPath")
        op = ipSet;
      else if (name == "enqueue" || name == "Enqueue")
        op = ipEnqueue;
      break;
    case 8:
      if (name == "get_path")
        op = ipGet;
      else if (name == "set_path")
        op = ipSet;
      break;
    default:
      break;
  }
  static constexpr size_t kArity[] = {0, 1, 2, 3, 2};
  return op != ipNone && argc == kArity[op] ? op : ipNone;
}

// The List a plain variable argument holds (borrowed from its cell), or nil.
DorrikinCollection* varListColl(Interp& in, Node* a) {
  if (!a || a->kind() != nkVar || a->varIsBuiltinScalar() || a->varIsFuncRef() || in.comptimeMode)
    return nullptr;
  Cell* c = resolveVarCell(in, a);
  if (!c) return nullptr;
  RtObject* o = cellIndexCollection(*c);
  if (!o || o->tag != RtTag::rtCollection) return nullptr;
  auto* coll = static_cast<DorrikinCollection*>(o);
  return coll->kind == ckList ? coll : nullptr;
}

AwkValue emptyResult() { return newAwkValue(std::string_view()); }

AwkValue listElement(const DorrikinCollection& list, int64_t i) {
  // A List keeps its elements either in native slots or in listData, and listNativeValueKind tells
  // which; length and bounds must come from the same store that is read.
  const ListStore& s = list.list();
  if (s.listNativeValueKind != nmvkNone) {
    // The -1 that pathIndex gives for a key naming no position ends here too, so such a key reads
    // as the empty value.
    if (i < 0 || i >= listNativeLen(list)) return emptyResult();
    return nativeMapSlotValue(listNativeSlot(list, i), list.elemType);
  }
  if (i < 0 || size_t(i) >= s.listData.size()) return emptyResult();
  const CollectionVal& cv = s.listData[size_t(i)];
  if (cv.kind == cvkCollection) return newAwkValue(cv.collVal.get());
  return cv.scalarVal;
}

int64_t listLength(const DorrikinCollection& list) {
  const ListStore& s = list.list();
  return s.listNativeValueKind != nmvkNone ? listNativeLen(list) : int64_t(s.listData.size());
}

// A write in place would show through every other holder of a shared or aliased List, and a frozen
// one must not change at all.
bool writable(const DorrikinCollection& list) {
  return !list.cowShared && !list.cowAliased && !list.frozen;
}

// Stores at i, at most the length (an append there); the value as coerced.
AwkValue listSetAt(DorrikinCollection& list, int64_t i, const AwkValue& v) {
  // The coerced value is returned as well as stored, so the call's result agrees with what was put
  // in the List rather than with the raw argument.
  AwkValue stored = list.elemType.empty()
                        ? v
                        : coerceValForCollection(v, list.elemType.view(), list.elemMode.view());
  listStoreAt(list, i, stored);
  return stored;
}

bool paramModeAllowsSet(Interp& in, Node* var) {
  // Slots count parameters from 1 while paramIsByValue counts from 0, so slot 1 asks about
  // parameter 0; a slot below 1 passes without a test.
  int64_t k = var->varSlot();
  return k < 1 || !paramIsByValue(runningFunctionDef(in), k - 1);
}

}  // namespace

// Turns a key into a List position, or -1 when it names none. Number and text must agree: text
// "007" with number 7 gives 7, while "1e3" fails at the letter although its number is 1000.
int64_t pathIndex(const AwkValue& key) {
  if (key.extKind != vekScalar && key.extKind != vekEnum) return -1;
  double x;
  if (key.flags & flagNumValid) {
    x = key.numVal;
  } else {
    AwkValue copy = key;
    x = toNum(copy);
  }
  // The negated comparison also rejects NaN, and the bound of 2^63 keeps the final cast to int64_t
  // defined. A fraction such as 1.5 fails the trunc test.
  if (!(x >= 0) || x >= 9223372036854775808.0 || std::trunc(x) != x) return -1;
  if (key.flags & flagStrValid) {
    std::string_view t = key.strVal.view();
    // Leading zeros add no digits: "0000000000000000001" is position 1.
    while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
    // Nineteen digits reach at most 9999999999999999999, which fits uint64_t, so the loop below
    // cannot overflow.
    if (t.size() > 19) return -1;
    uint64_t n = 0;
    for (char ch : t) {
      if (ch < '0' || ch > '9') return -1;
      n = n * 10 + uint64_t(ch - '0');
    }
    if (n > uint64_t(INT64_MAX) || (!t.empty() && double(n) != x)) return -1;
  }
  return int64_t(x);
}

// A false return leaves `result` untouched and has evaluated at most a pure key, so the caller can
// still run the call the general way.
bool callCollInPlace(Interp& in, Node* call, AwkValue& result) {
  const NodeList& args = call->callArgs();
  InPlaceOp op = inPlaceOpOf(call->callName(), args.size());
  if (op == ipNone) return false;
  Node* var = args[0].get();
  switch (op) {
    case ipLength: {
      DorrikinCollection* list = varListColl(in, var);
      if (!list || var->varSlot() > 0) return false;
      setNumValue(result, double(listLength(*list)));
      return true;
    }
    case ipGet: {
      // The List is looked up before the key is evaluated, so the key must be free of side effects
      // that could rebind or change the variable.
      if (!isPureExpr(args[1].get())) return false;
      DorrikinCollection* list = varListColl(in, var);
      // Reading changes nothing, so a frozen or cowShared List is accepted here, unlike in the
      // storing cases.
      if (!list || list->cowAliased) return false;
      // varListColl only borrows the pointer from the cell; this reference keeps the List alive
      // through the evaluation and the write to `result`.
      Ref<DorrikinCollection> hold(list);
      AwkValue key;
      evalExpr(in, args[1].get(), key);
      result = listElement(*hold, pathIndex(key));
      return true;
    }
    case ipSet: {
      if (!isPureExpr(args[1].get()) || !isPureExpr(args[2].get())) return false;
      DorrikinCollection* list = varListColl(in, var);
      if (!list || !writable(*list) || !paramModeAllowsSet(in, var)) return false;
      Ref<DorrikinCollection> hold(list);
      AwkValue key, v;
      evalExpr(in, args[1].get(), key);
      int64_t i = pathIndex(key);
      // A key past the end or naming no position: the general store refuses
      // it with its message (the key is pure, so evaluating it again is safe).
      if (i < 0 || i > listLength(*hold)) return false;
      // The value is evaluated only once the position is accepted: with 3 elements, key 3 appends
      // and key 4 has already returned false.
      evalExpr(in, args[2].get(), v);
      result = listSetAt(*hold, i, v);
      return true;
    }
    case ipEnqueue: {
      if (!isPureExpr(args[1].get())) return false;
      DorrikinCollection* list = varListColl(in, var);
      if (!list || !writable(*list)) return false;
      Ref<DorrikinCollection> hold(list);
      AwkValue v;
      evalExpr(in, args[1].get(), v);
      result = listSetAt(*hold, listLength(*hold), v);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ombrix
