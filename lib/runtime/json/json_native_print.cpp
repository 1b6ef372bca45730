// The native JSON printer. The text cache holds the storage object of the
// last parser-made document written and its text; a document is served from
// it only while it and every collection inside it are unchanged.
#include "runtime/json/json_native_print.hpp"

#include <charconv>
#include <cmath>

#include "runtime/collections/collections.hpp"
#include "runtime/collections/value_equality.hpp"
#include "runtime/json/json_native_parse.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Writes a value as strict JSON by appending to one string while value, element and collection
// writers call each other down the nesting. A JsonDecline raised at any depth unwinds to
// awkJsonNativeStringify, which drops the partial text and returns the decline value. npPrintDepth
// counts the open collections, so a nested one may be answered from the thread's cache while an
// outermost one alone may refill it.
struct NpStrCache {
  Ref<RtObject> cow;  // the storage object of the cached collection
  std::string out;
};

NpStrCache& strCache() {
  thread_local NpStrCache c;
  return c;
}

// Collections written below the outermost one are served from the cache
// but do not replace it: copying every subtree's text would cost the
// document's size once per level.
thread_local int npPrintDepth = 0;

// Looks at this collection's own marks only; npTreePure checks the nested ones. A null cowBuffer
// has to fail here, since it would compare equal to the null cow of a cache not yet filled.
bool qualifies(const DorrikinCollection* c) noexcept {
  return c->jsonPure && c->cowBuffer && !c->cowAliased;
}

}  // namespace

void npAddIntDigits(std::string& out, int64_t n, bool negativeZero) {
  if (n == 0) {
    if (negativeZero) out.push_back('-');
    out.push_back('0');
    return;
  }
  // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, size_t(r.ptr - buf));
}

void npFmtNumInto(std::string& out, const AwkValue& v) {
  double x = (v.flags & flagNumValid) ? v.numVal : toNum(v);
  // JSON has no spelling for NaN or an infinity, and the cast to int64_t below needs a finite
  // number.
  if (!std::isfinite(x)) npDecline();
  // Up to 2^53 - 1 a double holds whole numbers exactly, so the cast loses nothing except the sign
  // of -0.0, which signbit passes on: -0.0 gives -0, 3.0 gives 3.
  if (std::fabs(x) <= 9007199254740991.0 && x == std::trunc(x)) {
    npAddIntDigits(out, int64_t(x), std::signbit(x));
    return;
  }
  appendShortestNum(out, x);
}

void jsonEscapeValueInto(std::string& out, const AwkValue& v) {
  Str s = toStr(v);
  jsonEscapeInto(out, s.view());
}

void npStringifyValInto(std::string& out, const CollectionVal& cv) {
  if (cv.kind == cvkCollection)
    npStringifyCollInto(out, cv.collVal.get());
  else
    npStringifyValueInto(out, cv.scalarVal);
}

void npStringifyValueInto(std::string& out, const AwkValue& v) {
  // Plain numbers skip the classification at the end; a scalar flagged as a string goes on to it
  // even when its number is valid.
  if (v.extKind == vekScalar && (v.flags & flagNumValid) && !(v.flags & flagIsStr)) {
    npFmtNumInto(out, v);
    return;
  }
  switch (v.extKind) {
    case vekStruct:
      if (DorrikinStruct* s = structOfValue(v)) {
        std::string_view name = s->name.view();
        if (name == "None" || name == "JsonNull") {
          out.append("null", 4);
        } else if (name == "JsonBool") {
          if (toAwkBool(getStructField(s, "val")))
            out.append("true", 4);
          else
            out.append("false", 5);
        } else {
          npDecline();
        }
        return;
      }
      break;
    case vekCollection:
      if (DorrikinCollection* c = heldCollection(v)) {
        npStringifyCollInto(out, c);
        return;
      }
      break;
    case vekEnum:
      if (DrEnumMeta* e = asEnumMeta(v.extRef)) {
        if (e->enumType == std::string_view("f64")) {
          npFmtNumInto(out, v);
        } else if (e->enumType == std::string_view("str")) {
          jsonEscapeValueInto(out, v);
        } else {
          npDecline();
        }
        return;
      }
      break;
    case vekBytes:
      // npDecline does not return, so this case cannot run on into default.
      npDecline();
    default:
      break;
  }
  // Reached by scalars that missed the shortcut above and by struct, collection or enum values
  // whose lookup gave null.
  if (isNumberValue(v))
    npFmtNumInto(out, v);
  else
    jsonEscapeValueInto(out, v);
}

void npStringifyCollBodyInto(std::string& out, DorrikinCollection* c) {
  if (c->kind != ckList && c->kind != ckDict) npDecline();  // no native form
  // Passing npStringifyValInto brings nested elements back to this printer, so they too can
  // decline or be served from the cache.
  writeCollectionJsonInto(out, c, npStringifyValInto);
}

void npStringifyCollInto(std::string& out, DorrikinCollection* c) {
  if (!qualifies(c)) {
    // The depth rises for a collection that does not qualify as well, otherwise a qualifying child
    // would count as outermost and replace the cached document.
    ++npPrintDepth;
    try {
      npStringifyCollBodyInto(out, c);
    } catch (...) {
      --npPrintDepth;
      throw;
    }
    --npPrintDepth;
    return;
  }
  NpStrCache& cache = strCache();
  // The pointer test comes first because npTreePure has to visit the nested collections. The
  // cache's Ref keeps the storage object alive, so a new object cannot turn up at the same address
  // and match by accident.
  if (cache.cow.get() == c->cowBuffer.get() && npTreePure(c)) {
    out.append(cache.out);
    return;
  }
  // out may already hold text written before this collection; from marks where its own part
  // starts, and that part alone is cached.
  size_t from = out.size();
  ++npPrintDepth;
  try {
    npStringifyCollBodyInto(out, c);
  } catch (...) {
    --npPrintDepth;
    throw;
  }
  --npPrintDepth;
  if (npPrintDepth == 0 && npTreePure(c)) {
    cache.cow = c->cowBuffer;
    cache.out.assign(out, from, out.size() - from);
  }
}

AwkValue awkJsonNativeStringify(const AwkValue& v) {
  size_t cap = jsonOutHint > 0 ? size_t(jsonOutHint) : 0;
  NpStrCache& cache = strCache();
  if (!cache.out.empty() && v.extKind == vekCollection) {
    DorrikinCollection* c = heldCollection(v);
    if (c && c->kind == ckList && !c->list().listData.empty()) {
      const CollectionVal& first = c->list().listData[0];
      if (first.kind == cvkCollection && first.collVal &&
          first.collVal->cowBuffer.get() == cache.cow.get()) {
        // Guesses that a list repeats the cached document: 1000 elements of 50 cached bytes give
        // 1000 * 51 + 2 = 51002, one byte per comma and two for the brackets. A wrong guess
        // affects only the reserved size, not the text.
        uint64_t e = uint64_t(c->list().listData.size()) * (cache.out.size() + 1) + 2;
        if (e <= uint64_t(kJsonOutHintMax) && e > cap) cap = size_t(e);
      }
    }
  }
  std::string out;
  out.reserve(cap);
  npPrintDepth = 0;
  try {
    npStringifyValueInto(out, v);
  } catch (const JsonDecline&) {
    npPrintDepth = 0;
    return npDeclineValue();
  }
  learnJsonOutHint(out.size());
  return newAwkValue(Str(out));
}

}  // namespace ombrix
