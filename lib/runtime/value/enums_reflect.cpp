// The reflection built-ins over values. Collections are reached only through
// their box header and the collection hooks, so this builds without the
// collections module.
#include "runtime/value/enums_reflect.hpp"

#include <string_view>
#include <vector>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

Str textArg(const AwkValue& v) { return (v.flags & flagStrValid) ? v.strVal : toStr(v); }

// A regex value goes through `toNum` even if its number flag is set; other values reuse a number
// that is already valid.
double numberArg(const AwkValue& v) {
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNum(v);
}

// Answers nullptr for a value of another kind or without a box, so callers can use it as a test.
// It raises only when the value claims to be an enum and its box is something else.
DrEnumMeta* enumOf(const AwkValue& v) {
  if (v.extKind != vekEnum || !v.extRef) return nullptr;
  DrEnumMeta* m = asEnumMeta(v.extRef);
  if (!m)
    ombrixRaiseFatal("ombrix: object conversion error: the box of an enum value is not an enum");
  return m;
}

// The kind on the value does not prove the type of the box, so the tag is checked before the
// static cast.
DorrikinCollection* collectionOf(const AwkValue& v) {
  if (v.extKind != vekCollection || !v.extRef) return nullptr;
  if (v.extRef->tag != RtTag::rtCollection)
    ombrixRaiseFatal(
        "ombrix: object conversion error: the box of a collection value is not a collection");
  return static_cast<DorrikinCollection*>(v.extRef);
}

// Element count of a collection through the collections module, else the
// byte length of the string form.
double lengthOf(const AwkValue& v) {
  if (v.extKind == vekCollection && v.extRef && valueHooks.collLengthHandler)
    return double(valueHooks.collLengthHandler(v));
  return double(toStr(v).size());
}

// Indexes count from 0. Without the collections hook each element reads as an empty string.
AwkValue elementAt(const AwkValue& root, size_t i) {
  if (!collectionHooks.getPath) return newAwkValue(Str());
  return collectionHooks.getPath(root, newAwkValueNum(double(i)));
}

AwkValue infoStruct(std::string_view type, const Str* names, const AwkValue* values, size_t n) {
  return newStructValue(type, names, n, values, n);
}

}  // namespace

// The boxed kinds are tested before the flags because their flags describe only the scalar side.
// An enum value made by `awkMakeEnum` is classified and not marked as a string, so the flags alone
// would name it "f64".
AwkValue awkTypeName(const AwkValue& v) {
  if (DrEnumMeta* m = enumOf(v)) return newAwkValue(m->enumType);
  if (DorrikinStruct* s = structOfValue(v)) return newAwkValue(s->name);
  if (DorrikinCollection* c = collectionOf(v)) return newAwkValue(collectionKindName(c->kind));
  if (v.extKind == vekMappedFile) return newAwkValue("MappedFile");
  // A bytes value without a box falls through and is named by its scalar form, "str" or "f64".
  if (v.extKind == vekBytes && v.extRef) return newAwkValue("bytes");
  uint8_t flags = v.flags;
  if (!(flags & flagClassified)) {
    // The strnum decision on the value's own text, as a copy would make it.
    bool isStr = v.extKind == vekRegex || !isNumericString(v.strVal.view());
    // Only the local flags change; the value itself stays unclassified. Text such as "12" gives
    // "f64" and "abc" gives "str".
    flags = isStr ? uint8_t(flags | flagIsStr) : uint8_t(flags & ~flagIsStr);
  }
  return newAwkValue((flags & flagIsStr) ? "str" : "f64");
}

AwkValue awkStructType(const AwkValue& v) {
  if (DrEnumMeta* m = enumOf(v)) return newAwkValue(m->enumType);
  if (DorrikinStruct* s = structOfValue(v)) return newAwkValue(s->name);
  return newAwkValue(Str());
}

// A value that is not a struct gives an empty list, not an error. Without the list hook the answer
// is a default value.
AwkValue awkStructFields(const AwkValue& v) {
  std::vector<AwkValue> names;
  if (DorrikinStruct* s = structOfValue(v)) {
    names.reserve(s->fieldNames.size());
    for (const Str& n : s->fieldNames) names.push_back(newAwkValue(n));
  }
  if (!collectionHooks.newListCollection) return AwkValue();
  return collectionHooks.newListCollection(names.data(), names.size());
}

AwkValue awkStructGetField(const AwkValue& v, const AwkValue& key) {
  DorrikinStruct* s = structOfValue(v);
  if (!s) return newAwkValue(Str());
  return getStructField(s, textArg(key).view());
}

// Answers the assigned value whether or not a store took place; for a value that is not a struct
// nothing is stored.
AwkValue awkStructSetField(const AwkValue& v, const AwkValue& key, const AwkValue& x) {
  AwkValue result = x;  // before the store: x may be the field itself
  if (DorrikinStruct* s = structOfValue(v)) setStructField(s, textArg(key).view(), x);
  return result;
}

// The length of `names` alone sets the field count: values are read at the same indexes, and
// surplus ones are ignored. If `names` is not a collection, its byte length is the count.
AwkValue awkMakeStruct(const AwkValue& type, const AwkValue& names, const AwkValue& values) {
  int64_t n = truncSatI64(lengthOf(names));
  std::vector<Str> fieldNames;
  std::vector<AwkValue> fieldValues;
  // The guard keeps a count that is not positive from turning into a huge size in the cast; the
  // loop then adds nothing and the struct has no fields.
  if (n > 0) {
    fieldNames.reserve(size_t(n));
    fieldValues.reserve(size_t(n));
  }
  for (int64_t i = 0; i < n; ++i) {
    fieldNames.push_back(toStr(elementAt(names, size_t(i))));
    fieldValues.push_back(elementAt(values, size_t(i)));
  }
  return newStructValue(textArg(type).view(), fieldNames.data(), fieldNames.size(),
                        fieldValues.data(), fieldValues.size());
}

// The ordinal is reduced to an integer first, so 2.7 is stored as 2 in both the text and the
// number.
AwkValue awkMakeEnum(const AwkValue& type, const AwkValue& variant, const AwkValue& ordinal) {
  int64_t o = truncSatI64(numberArg(ordinal));
  Ref<DrEnumMeta> meta = newEnumMeta(textArg(type), textArg(variant));
  // These flags declare the text and the number valid from the start, so both must be filled in
  // before the value is returned.
  AwkValue v = newAwkValueBox(meta.get(), vekEnum, flagStrValid | flagNumValid | flagClassified);
  v.strVal = int64ToStr(o);
  v.numVal = double(o);
  return v;
}

// The result has the same three fields for any argument, with empty texts and ordinal 0 when it is
// no enum, so scripts can read them without a check. `values` must keep the order of `kNames`, as
// the two are paired by index.
AwkValue awkEnumInfo(const AwkValue& v) {
  static const Str kNames[] = {Str("type"), Str("variant"), Str("ordinal")};
  AwkValue values[3];
  if (DrEnumMeta* m = enumOf(v)) {
    values[0] = newAwkValue(m->enumType);
    values[1] = newAwkValue(m->enumVariant);
    values[2] = newAwkValueNum(numberArg(v));
  } else {
    values[0] = newAwkValue(Str());
    values[1] = newAwkValue(Str());
    values[2] = newAwkValueNum(0);
  }
  return infoStruct("EnumInfo", kNames, values, 3);
}

// Follows the pattern of `awkEnumInfo`: five fields in the order of `kNames`, whatever the
// argument is.
AwkValue awkCollectionInfo(const AwkValue& v) {
  static const Str kNames[] = {Str("kind"), Str("elem_type"), Str("key_type"), Str("elem_mode"),
                               Str("frozen")};
  AwkValue values[5];
  if (DorrikinCollection* c = collectionOf(v)) {
    values[0] = newAwkValue(collectionKindName(c->kind));
    values[1] = newAwkValue(c->elemType);
    values[2] = newAwkValue(c->keyType);
    values[3] = newAwkValue(c->elemMode);
    values[4] = newAwkValueNum(c->frozen ? 1 : 0);
  } else {
    // The first four fields are texts and default to empty; `frozen` is a number and defaults to
    // 0.
    for (int i = 0; i < 4; ++i) values[i] = newAwkValue(Str());
    values[4] = newAwkValueNum(0);
  }
  return infoStruct("CollectionInfo", kNames, values, 5);
}

}  // namespace ombrix
