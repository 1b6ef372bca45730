// Typed JSON for channel messages and its revival into structs and
// collections. Inside them a string is always a JSON string and a number
// keeps its text when that text is not the number's own (a strnum "3.0", an
// integer past 2^53), so values arrive as they were sent. A plain string
// that itself begins with the typed mark is sent as a typed JSON string, so
// that it arrives as the same string and can never be taken for a struct or
// collection.
#include "runtime/json/json_channel.hpp"

#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/json/json_read.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// A scalar that is a string, not a number or a strnum (an input field is
// classified as AWK would).
bool isStringScalar(const AwkValue& v) {
  if (v.flags & flagClassified) return v.flags & flagIsStr;
  AwkValue c = v;
  classifyValue(c);
  return c.flags & flagIsStr;
}

// Whether t is the text n is written as (the reader already dropped the
// text of short plain integers, which always are).
bool isOwnNumberText(std::string_view t, const AwkValue& n) {
  thread_local std::string own;
  own.clear();
  stringifyScalarInto(own, n);
  return own == t;
}

// A number read back from typed JSON: its text is dropped when it is what
// the number would be written as anyway, else kept, as an input field's is.
AwkValue revivedNumber(const AwkValue& v) {
  if (v.extKind != vekScalar ||
      (v.flags & (flagStrValid | flagNumValid | flagIsStr)) != (flagStrValid | flagNumValid))
    return v;
  AwkValue n = newAwkValueNum(v.numVal);
  if (isOwnNumberText(v.strVal.view(), n)) return n;
  AwkValue kept = v;
  kept.flags |= flagFromFieldSrc;
  return kept;
}

}  // namespace

void marshalTypedValInto(std::string& out, const CollectionVal& cv) {
  if (cv.kind == cvkCollection)
    marshalTypedCollInto(out, cv.collVal.get());
  else
    marshalTypedStrInto(out, cv.scalarVal);
}

void marshalTypedCollInto(std::string& out, DorrikinCollection* c) {
  writeCollectionJsonInto(out, c, marshalTypedValInto);
}

void marshalTypedStrInto(std::string& out, const AwkValue& v) {
  if (v.extKind == vekStruct && v.extRef) {
    DorrikinStruct* s = structOfValue(v);
    out.push_back('{');
    jsonEscapeInto(out, "__t");
    out.push_back(':');
    jsonEscapeInto(out, s->name.view());
    for (const Str& f : s->fieldNames) {
      out.push_back(',');
      jsonEscapeInto(out, f.view());
      out.push_back(':');
      marshalTypedStrInto(out, getStructField(s, f.view()));
    }
    out.push_back('}');
  } else if (v.extKind == vekCollection && v.extRef) {
    marshalTypedCollInto(out, heldCollection(v));
  } else if (v.extKind == vekScalar && isStringScalar(v)) {
    jsonEscapeInto(out, toStr(v).view());
  } else {
    stringifyScalarInto(out, v);
  }
}

AwkValue awkChannelEncode(const AwkValue& v) {
  bool boxed = (v.extKind == vekStruct || v.extKind == vekCollection) && v.extRef;
  if (!boxed) {
    Str s = toStr(v);
    if (s.empty() || s[0] != kChannelTypedMark) return newAwkValue(s);
    // The mark and the string as typed JSON: it decodes to this same text.
    std::string out;
    out.reserve(s.size() + 16);
    out.push_back(kChannelTypedMark);
    jsonEscapeInto(out, s.view());
    return newAwkValue(Str(out));
  }
  std::string out;
  out.reserve(jsonOutHint <= 64 ? 64 : size_t(jsonOutHint));
  out.push_back(kChannelTypedMark);
  marshalTypedStrInto(out, v);
  learnJsonOutHint(out.size());
  return newAwkValue(Str(out));
}

AwkValue cvToAwk(const CollectionVal& cv) {
  if (cv.kind == cvkCollection) return newAwkValue(cv.collVal.get());
  return cv.scalarVal;
}

AwkValue reviveTyped(const AwkValue& v) {
  DorrikinCollection* c = v.extKind == vekCollection ? heldCollection(v) : nullptr;
  if (!c) return revivedNumber(v);
  switch (c->kind) {
    case ckList:
    case ckSet:
    case ckQueue:
    case ckDeque: {
      std::vector<AwkValue> items;
      ElementSeq seq = elementSequence(v);
      items.reserve(seq.size());
      for (size_t i = 0; i < seq.size(); ++i) items.push_back(reviveTyped(cvToAwk(seq[i])));
      return newAwkValue(newListCollection(items.data(), items.size()).get());
    }
    case ckDict: {
      ensureDictDataSynced(c);
      const DictBoxedMap& m = c->dict().dictData;
      const CollectionVal* tag = m.find(std::string_view("__t"));
      std::vector<AwkValue> keys, vals;
      std::vector<Str> names;
      for (const auto& e : m) {
        if (tag && e.key == std::string_view("__t")) continue;
        keys.push_back(newAwkValue(e.key));
        names.push_back(e.key);
        vals.push_back(reviveTyped(cvToAwk(e.value)));
      }
      if (!tag)
        return newAwkValue(
            newDictCollection(keys.data(), keys.size(), vals.data(), vals.size()).get());
      if (!valueHooks.makeStructHandler) return v;
      Str typeName = tag->kind == cvkScalar ? toStr(tag->scalarVal) : Str();
      return valueHooks.makeStructHandler(typeName.view(), names.data(), vals.data(), vals.size());
    }
  }
  return v;
}

AwkValue awkChannelDecode(const AwkValue& message) {
  Str s = toStr(message);
  if (!s.empty() && s[0] == kChannelTypedMark) {
    // A damaged message is the receiver's error to handle, never a silent {}.
    try {
      return reviveTyped(awkJsonParseStrict(s.view().substr(1), true));
    } catch (const ValueError& e) {
      throw ValueError(std::string("malformed channel message: ") + e.what());
    }
  }
  return newAwkValue(s);
}

}  // namespace ombrix
