// Element typing of collections and their native storage: the type words,
// coercion of stored values by mode, native slots, the rebuild of stale boxed
// forms and the switch from boxed to native storage.
#include <cmath>
#include <string_view>

#include "runtime/collections/collections.hpp"
#include "runtime/text/packed_names.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

struct TypeWordRow {
  InlineName<5> word;  // inline: a view is relocated data, written at every start
  NativeMapValueKind kind;
};

constexpr TypeWordRow kTypeWords[] = {
    {"i8", nmvkInt},    {"i16", nmvkInt},     {"i32", nmvkInt},    {"i64", nmvkInt},
    {"int", nmvkInt},   {"u8", nmvkInt},      {"u16", nmvkInt},    {"u32", nmvkInt},
    {"u64", nmvkInt},   {"uint", nmvkInt},    {"byte", nmvkInt},   {"f32", nmvkFloat},
    {"f64", nmvkFloat}, {"float", nmvkFloat}, {"str", nmvkString},
};

constexpr double kTwo53 = 9007199254740992.0;

bool isExactIntWord(std::string_view w) noexcept { return w == "int" || w == "i64"; }

double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

// The decimal integer the whole text spells, when it fits int64.
bool parseExactInt(std::string_view s, int64_t& out) noexcept {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint64_t mag = 0;
  bool digit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_' && digit) continue;
    if (c < '0' || c > '9') return false;
    uint64_t d = uint64_t(c - '0');
    if (mag > (UINT64_MAX - d) / 10) return false;
    mag = mag * 10 + d;
    digit = true;
  }
  if (!digit) return false;
  if (neg) {
    if (mag > uint64_t(INT64_MAX) + 1) return false;
    out = int64_t(0 - mag);
  } else {
    if (mag > uint64_t(INT64_MAX)) return false;
    out = int64_t(mag);
  }
  return true;
}

// Optional sign and decimal digits only.
bool isIntegerText(std::string_view s) noexcept {
  size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool hasText(const AwkValue& v) noexcept { return (v.flags & flagStrValid) && !v.strVal.empty(); }

bool holdsNested(const std::vector<CollectionVal>& elems) noexcept {
  for (const CollectionVal& cv : elems)
    if (cv.kind == cvkCollection) return true;
  return false;
}

AwkValue elementValue(const CollectionVal& cv) {
  if (cv.kind == cvkCollection) return newAwkValue(cv.collVal.get());
  return cv.scalarVal;
}

}  // namespace

NativeMapValueKind nativeMapValueKind(std::string_view typeWord) noexcept {
  for (const TypeWordRow& r : kTypeWords)
    if (r.word.view() == typeWord) return r.kind;
  return nmvkNone;
}

bool nativeMapKeyIsInt(std::string_view typeWord) noexcept {
  return nativeMapValueKind(typeWord) == nmvkInt;
}

int64_t awkValToInt64Exact(const AwkValue& v) {
  int64_t n;
  if (hasText(v) && parseExactInt(v.strVal.view(), n)) return n;
  return truncSatI64(numberOf(v));
}

void reportNoNumberLoss(const AwkValue& v, std::string_view typeName, bool warnOnly,
                        std::string_view context) {
  if (v.extKind != vekCollection && v.extKind != vekStruct) return;
  // Named by its kind, or by its struct: its printed form may be any size.
  std::string name = "value";
  if (const DorrikinCollection* c = heldCollection(v))
    name = collectionKindName(c->kind);
  else if (const DorrikinStruct* st = structOfValue(v))
    name = "struct " + std::string(st->name.view());
  ombrixReportTextLoss(typeName, name, 0, warnOnly, context);
}

bool coerceWideIntText(const AwkValue& v, std::string_view type, bool judged, bool warnOnly,
                       std::string_view context, AwkValue& out) {
  if (!isExactIntWord(type) || !hasText(v)) return false;
  double x = numberOf(v);
  if (!(std::fabs(x) >= kTwo53)) return false;
  // A large integer text keeps all its digits: the double would not. Any
  // other large text ("1e20", digits past the range) saturates, and the
  // mode judges that loss as it judges a number's.
  int64_t n;
  if (!parseExactInt(v.strVal.view(), n)) {
    n = truncSatI64(x);
    if (judged) {
      // Digits past the range are a loss even where their double is the
      // saturated one (2^63), and the message names them as written; a
      // wide number literal carries its digits too but saturates silently.
      const bool literal = (v.flags & flagNumValid) && !(v.flags & (flagIsStr | flagFromFieldSrc));
      if (!literal && isIntegerText(v.strVal.view()))
        ombrixReportTextLoss(type, v.strVal.view(), n, warnOnly, context);
      else
        ombrixCoerceChecked(type, x, warnOnly, context);
    }
  }
  AwkValue r;
  r.strVal = int64ToStr(n);
  r.numVal = double(n);
  r.flags = flagStrValid | flagNumValid | flagClassified;
  out = std::move(r);
  return true;
}

bool coerceWideTextNarrow(const AwkValue& v, std::string_view type, bool judged, bool warnOnly,
                          std::string_view context, AwkValue& out) {
  if (!hasText(v) || !(std::fabs(numberOf(v)) >= kTwo53)) return false;
  int64_t n, y;
  if (!parseExactInt(v.strVal.view(), n) || !ombrixNarrowInt(type, n, y)) return false;
  // Its double would name a neighbour of the value and that neighbour's low
  // bits: the message gives both integers whole.
  if (judged && y != n) ombrixReportTextLoss(type, int64ToStr(n).view(), y, warnOnly, context);
  out = newAwkValueNum(double(y));
  return true;
}

AwkValue coerceToDeclared(const AwkValue& v, std::string_view type, bool judged, bool warnOnly,
                          std::string_view context, bool keepWideInt) {
  if (judged) reportNoNumberLoss(v, type, warnOnly, context);
  if (isU64TypeName(type))
    return judged ? ombrixCoerceValueChecked(type, v, warnOnly, context)
                  : ombrixCoerceValue(type, v);
  if (AwkValue r; keepWideInt && coerceWideIntText(v, type, judged, warnOnly, context, r)) return r;
  if (AwkValue r; coerceWideTextNarrow(v, type, judged, warnOnly, context, r)) return r;
  double x = toNum(v);
  return newAwkValueNum(judged ? ombrixCoerceChecked(type, x, warnOnly, context)
                               : ombrixCoerceNumeric(type, x));
}

namespace {

// The coercion of v to elemType, a word of an integer or a float kind.
AwkValue coerceToNumberWord(const AwkValue& v, std::string_view elemType,
                            std::string_view elemMode) {
  const bool strict = elemMode == "strict" || elemMode == "fail";
  // The modes that report a loss, raised or written as a warning.
  const bool judged = strict || elemMode == "warn";
  // A collection or a struct has no number: the 0 stored in its place loses
  // the whole value, and the mode judges that loss as it judges a number's.
  if (judged) reportNoNumberLoss(v, elemType, !strict, "");
  // A u64 holds all of 0..2^64-1: judged by its digits, the top values
  // that round to the double 2^64 still fit.
  if (isU64TypeName(elemType)) {
    if (judged) return ombrixCoerceValueChecked(elemType, v, !strict, "");
    return ombrixCoerceValue(elemType, v);
  }
  if (AwkValue r; coerceWideIntText(v, elemType, judged, !strict, "", r)) return r;
  if (AwkValue r; coerceWideTextNarrow(v, elemType, judged, !strict, "", r)) return r;
  double x = numberOf(v);
  return newAwkValueNum(judged ? ombrixCoerceChecked(elemType, x, !strict, "")
                               : ombrixCoerceNumeric(elemType, x));
}

}  // namespace

AwkValue coerceValForCollection(const AwkValue& v, std::string_view elemType,
                                std::string_view elemMode) {
  if (elemType.empty()) return v;
  NativeMapValueKind k = nativeMapValueKind(elemType);
  if (k != nmvkInt && k != nmvkFloat) return v;
  return coerceToNumberWord(v, elemType, elemMode);
}

NativeMapValue nativeMapSlot(const AwkValue& v, std::string_view elemType,
                             std::string_view elemMode) {
  NativeMapValueKind k = nativeMapValueKind(elemType);
  // Only the full-width words keep a large integer text exactly; a narrow word
  // goes through the coercion so that its mode sees the loss.
  int64_t n;
  if (k == nmvkInt && isExactIntWord(elemType) && hasText(v) && std::fabs(numberOf(v)) >= kTwo53 &&
      parseExactInt(v.strVal.view(), n))
    return NativeMapValue::ofInt(n);
  // The int64 slot holds a u64's bits; a read gives them back unsigned.
  if (k == nmvkInt && isU64TypeName(elemType))
    return NativeMapValue::ofInt(int64_t(fitU64(coerceToNumberWord(v, elemType, elemMode)).bits));
  switch (k) {
    case nmvkInt:
      return NativeMapValue::ofInt(awkValToInt64Exact(coerceToNumberWord(v, elemType, elemMode)));
    case nmvkFloat:
      return NativeMapValue::ofFloat(numberOf(coerceToNumberWord(v, elemType, elemMode)));
    case nmvkString:
      // A number becomes the text an expression gives it: CONVFMT's.
      return NativeMapValue::ofString(convfmtStr(v));
    default:
      return NativeMapValue();
  }
}

AwkValue nativeMapSlotValue(const NativeMapValue& slot) {
  switch (slot.kind) {
    case nmvkInt:
      return newAwkValue(slot.intValue);
    case nmvkFloat:
      return newAwkValueNum(slot.floatValue);
    case nmvkString:
      return newAwkValue(slot.stringValue);
    default:
      return newAwkValue(Str());
  }
}

AwkValue nativeMapSlotValue(const NativeMapValue& slot, std::string_view elemType) {
  if (slot.kind == nmvkInt && isU64TypeName(elemType)) return u64Value(uint64_t(slot.intValue));
  return nativeMapSlotValue(slot);
}

int64_t listNativeLen(const DorrikinCollection& list) noexcept {
  const ListStore& s = list.list();
  switch (s.listNativeValueKind) {
    case nmvkInt:
      return int64_t(s.listIntData.size());
    case nmvkFloat:
      return int64_t(s.listFloatData.size());
    default:
      return int64_t(s.listNativeData.size());
  }
}

NativeMapValue listNativeSlot(const DorrikinCollection& list, int64_t i) {
  if (i < 0 || i >= listNativeLen(list)) collectionDefect("native list slot out of range");
  const ListStore& s = list.list();
  switch (s.listNativeValueKind) {
    case nmvkInt:
      return NativeMapValue::ofInt(s.listIntData[size_t(i)]);
    case nmvkFloat:
      return NativeMapValue::ofFloat(s.listFloatData[size_t(i)]);
    default:
      return s.listNativeData[size_t(i)];
  }
}

int64_t collectionCount(const DorrikinCollection& c) noexcept {
  switch (c.kind) {
    case ckList:
      return c.list().listNativeValueKind != nmvkNone ? listNativeLen(c)
                                                      : int64_t(c.list().listData.size());
    case ckSet:
      return int64_t(c.set().setNativeValueKind != nmvkNone ? c.set().setNativeData.size()
                                                            : c.set().setData.size());
    case ckQueue:
    case ckDeque:
      return int64_t(c.deque().dequeData.size());
    case ckDict: {
      const DictStore& d = c.dict();
      if (d.dictNativeValueKind == nmvkNone) return int64_t(d.dictData.size());
      return int64_t(d.dictNativeKeyInt ? d.dictIntNativeData.size() : d.dictStrNativeData.size());
    }
  }
  return 0;
}

void ensureSequenceDataSynced(DorrikinCollection* coll) {
  if (!coll) return;
  if (coll->kind == ckSet) {
    SetStore& s = coll->set();
    if (!s.setDataDirty) return;
    std::vector<CollectionVal> rebuilt;
    rebuilt.reserve(s.setNativeData.size());
    for (const NativeMapValue& slot : s.setNativeData)
      rebuilt.push_back(CollectionVal::ofScalar(nativeMapSlotValue(slot, coll->elemType)));
    s.setData.swap(rebuilt);
    s.setDataDirty = false;
  } else if (coll->kind == ckList) {
    ListStore& s = coll->list();
    if (!s.listDataDirty) return;
    std::vector<CollectionVal> rebuilt;
    int64_t n = listNativeLen(*coll);
    rebuilt.reserve(size_t(n));
    for (int64_t i = 0; i < n; ++i)
      rebuilt.push_back(
          CollectionVal::ofScalar(nativeMapSlotValue(listNativeSlot(*coll, i), coll->elemType)));
    s.listData.swap(rebuilt);
    s.listDataDirty = false;
  }
}

void ensureDictDataSynced(DorrikinCollection* coll) {
  if (!coll || coll->kind != ckDict || !coll->dict().dictDataDirty) return;
  DictStore& d = coll->dict();
  DictBoxedMap rebuilt;
  if (d.dictNativeKeyInt) {
    rebuilt.reserve(d.dictIntNativeData.size());
    for (const auto& e : d.dictIntNativeData)
      rebuilt.put(int64ToStr(e.key),
                  CollectionVal::ofScalar(nativeMapSlotValue(e.value, coll->elemType)));
  } else {
    rebuilt.reserve(d.dictStrNativeData.size());
    for (const auto& e : d.dictStrNativeData)
      rebuilt.put(e.key, CollectionVal::ofScalar(nativeMapSlotValue(e.value, coll->elemType)));
  }
  d.dictData = std::move(rebuilt);
  d.dictDataDirty = false;
}

void enableNativeSequence(DorrikinCollection& coll) {
  if (coll.kind != ckList && coll.kind != ckSet) return;
  NativeMapValueKind k = nativeMapValueKind(coll.elemType);
  if (k == nmvkNone) return;
  // Convert from a current boxed form and replace the native data whole, so
  // enabling twice never duplicates elements.
  ensureSequenceDataSynced(&coll);
  const std::vector<CollectionVal>& elems =
      coll.kind == ckList ? coll.list().listData : coll.set().setData;
  if (holdsNested(elems)) return;
  std::vector<NativeMapValue> slots;
  slots.reserve(elems.size());
  for (const CollectionVal& cv : elems) {
    NativeMapValue slot = nativeMapSlot(cv.scalarVal, coll.elemType, coll.elemMode);
    if (coll.kind == ckSet) {
      // Distinct elements can meet once converted; a Set keeps the first.
      bool dup = false;
      for (const NativeMapValue& s : slots) dup = dup || nativeSlotsEqual(s, slot);
      if (dup) continue;
    }
    slots.push_back(std::move(slot));
  }
  // Every element converted: only now is the collection changed.
  if (coll.kind == ckSet) {
    SetStore& s = coll.set();
    s.setNativeValueKind = k;
    s.setNativeData = std::move(slots);
    s.setData.clear();
    s.setDataDirty = true;
    return;
  }
  ListStore& s = coll.list();
  s.listIntData.clear();
  s.listFloatData.clear();
  s.listNativeData.clear();
  s.listNativeValueKind = k;
  if (k == nmvkInt) {
    s.listIntData.reserve(slots.size());
    for (const NativeMapValue& slot : slots) s.listIntData.push_back(slot.intValue);
  } else if (k == nmvkFloat) {
    s.listFloatData.reserve(slots.size());
    for (const NativeMapValue& slot : slots) s.listFloatData.push_back(slot.floatValue);
  } else {
    s.listNativeData = std::move(slots);
  }
  s.listData.clear();
  s.listDataDirty = true;
}

void enableNativeMap(DorrikinCollection& coll) {
  if (coll.kind != ckDict) return;
  NativeMapValueKind k = nativeMapValueKind(coll.elemType);
  if (k == nmvkNone) return;
  bool intKeys = nativeMapKeyIsInt(coll.keyType);
  if (!intKeys && coll.keyType.view() != "str") return;
  DictStore& d = coll.dict();
  if (d.dictNativeValueKind == k && d.dictNativeKeyInt == intKeys) return;
  ensureDictDataSynced(&coll);
  // Native tables hold scalars only: a nested collection keeps the Dict boxed
  // rather than being flattened into a number or its text.
  for (const auto& e : d.dictData)
    if (e.value.kind == cvkCollection) return;
  // Build the new table aside: a failed conversion leaves the Dict as it was.
  DictIntNativeMap intTable;
  DictStrNativeMap strTable;
  for (const auto& e : d.dictData) {
    NativeMapValue slot = nativeMapSlot(elementValue(e.value), coll.elemType, coll.elemMode);
    if (intKeys)
      intTable.put(truncSatI64(toNum(newAwkValue(e.key))), std::move(slot));
    else
      strTable.put(e.key, std::move(slot));
  }
  d.dictNativeKeyInt = intKeys;
  d.dictNativeValueKind = k;
  d.dictIntNativeData = std::move(intTable);
  d.dictStrNativeData = std::move(strTable);
  d.dictData.clear();
  d.dictDataDirty = true;
}

void tagCollectionTyping(DorrikinCollection* coll, std::string_view elemType,
                         std::string_view keyType, std::string_view elemMode) {
  if (!coll) return;
  coll->elemType = Str(elemType);
  coll->keyType = Str(keyType);
  coll->elemMode = Str(elemMode);
}

void tagCollectionTypingNative(DorrikinCollection* coll, std::string_view elemType,
                               std::string_view keyType, std::string_view elemMode) {
  if (!coll) return;
  tagCollectionTyping(coll, elemType, keyType, elemMode);
  if (coll->kind == ckList || coll->kind == ckSet)
    enableNativeSequence(*coll);
  else if (coll->kind == ckDict)
    enableNativeMap(*coll);
}

AwkValue awkTagCollection(const AwkValue& v, std::string_view elemType, std::string_view keyType,
                          std::string_view elemMode) {
  tagCollectionTyping(heldCollection(v), elemType, keyType, elemMode);
  return v;
}

AwkValue awkTagCollectionNative(const AwkValue& v, std::string_view elemType,
                                std::string_view keyType, std::string_view elemMode) {
  tagCollectionTypingNative(heldCollection(v), elemType, keyType, elemMode);
  return v;
}

}  // namespace ombrix
