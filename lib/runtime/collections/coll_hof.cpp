// Higher-order functions over a List's elements and the Option/Result
// operations. Each walk visits a snapshot of the elements taken before the
// first call, so a callback that changes the List cannot disturb it.
#include "runtime/collections/coll_hof.hpp"

#include <string>
#include <vector>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

// Runs the program's callbacks over List elements and over structs tagged Some, None, Ok or Err.
// The walks take their elements from listSnapshot and hand each one to the callback as a plain
// value. The Option/Result operations first get the tag from optResTag, or from optResRequire
// where an untagged value must raise, and then choose between unwrapping, rebuilding and returning
// the value as it came.
AwkValue flag(bool b) { return newAwkValueNum(b ? 1 : 0); }

// The List's elements as they are now; ValueError "ombrix: <op> expects a
// List" for anything else.
std::vector<CollectionVal> listSnapshot(const AwkValue& v, const char* op) {
  DorrikinCollection* c = heldCollection(v);
  if (!c || c->kind != ckList) throw ValueError(std::string("ombrix: ") + op + " expects a List");
  // A native list may hold elements that its boxed form lacks, so the boxed form is brought up to
  // date before it is copied.
  ensureSequenceDataSynced(c);
  return c->list().listData;
}

}  // namespace

AwkValue awkMap(const AwkValue& v, CollCallback fn) {
  // The tag is tested before the List check, so map also works on an Option or Result. None and
  // Err come back unchanged and the callback is not run.
  Str tag = optResTag(v);
  if (tag == std::string_view("Ok")) return awkOk(fn(structGetField(v, "value")));
  if (tag == std::string_view("Some")) return awkSome(fn(structGetField(v, "value")));
  if (!tag.empty()) return v;
  std::vector<CollectionVal> elems = listSnapshot(v, "map");
  std::vector<CollectionVal> out;
  out.reserve(elems.size());
  for (const CollectionVal& e : elems) out.push_back(toPlacedCollectionVal(fn(toAwkValue(e))));
  return listValueOf(std::move(out));
}

AwkValue awkFilter(const AwkValue& list, CollCallback fn) {
  std::vector<CollectionVal> elems = listSnapshot(list, "filter");
  std::vector<CollectionVal> out;
  // elems is this call's own copy, so moving an element out takes nothing from the List. The move
  // comes after the test because the callback still needs the element.
  for (CollectionVal& e : elems)
    if (toAwkBool(fn(toAwkValue(e)))) out.push_back(std::move(e));
  return listValueOf(std::move(out));
}

AwkValue awkReduce(const AwkValue& list, const AwkValue& init, CollCallback fn) {
  std::vector<CollectionVal> elems = listSnapshot(list, "reduce");
  AwkValue acc = init;
  // With init 10, elements 1, 2, 3 and an adding callback, acc goes 11, 13, 16. An empty List
  // returns init itself.
  for (const CollectionVal& e : elems) acc = fn(acc, toAwkValue(e));
  return acc;
}

AwkValue awkFind(const AwkValue& list, CollCallback fn) {
  std::vector<CollectionVal> elems = listSnapshot(list, "find");
  for (const CollectionVal& e : elems) {
    AwkValue x = toAwkValue(e);
    // The walk stops at the first match. Wrapping it in Some keeps a found empty value distinct
    // from no match.
    if (toAwkBool(fn(x))) return awkSome(x);
  }
  return awkNone();
}

Str optResTag(const AwkValue& v) {
  // The struct's type name alone decides; its fields are not looked at.
  if (v.extKind != vekStruct) return Str();
  Str name = structTypeName(v);
  std::string_view n = name.view();
  if (n == "Some" || n == "None" || n == "Ok" || n == "Err") return name;
  return Str();
}

Str optResRequire(const AwkValue& v, std::string_view op) {
  Str tag = optResTag(v);
  if (tag.empty()) {
    std::string m = "ombrix: ";
    m.append(op);
    m.append(" expects an Option (Some/None) or Result (Ok/Err) value");
    throw ValueError(m);
  }
  return tag;
}

AwkValue awkOptResIsSome(const AwkValue& v) {
  return flag(optResTag(v) == std::string_view("Some"));
}
AwkValue awkOptResIsNone(const AwkValue& v) {
  return flag(optResTag(v) == std::string_view("None"));
}
AwkValue awkOptResIsOk(const AwkValue& v) { return flag(optResTag(v) == std::string_view("Ok")); }
AwkValue awkOptResIsErr(const AwkValue& v) { return flag(optResTag(v) == std::string_view("Err")); }

AwkValue awkOptResUnwrap(const AwkValue& v) {
  Str tag = optResRequire(v, "unwrap");
  std::string_view t = tag.view();
  if (t == "Some" || t == "Ok") return structGetField(v, "value");
  // Control must not come back from this call, since the lines below read the error field that
  // belongs to Err.
  if (t == "None") ombrixRaiseFatal("ombrix: unwrap called on None");
  AwkValue e = structGetField(v, "error");
  // An error that already has valid text is shown as it stands; any other value is converted
  // first.
  Str text = (e.flags & flagStrValid) ? e.strVal : toStr(e);
  ombrixRaiseFatal("ombrix: unwrap called on Err: " + std::string(text.view()));
}

AwkValue awkOptResUnwrapOr(const AwkValue& v, const AwkValue& dflt) {
  std::string_view t;
  Str tag = optResRequire(v, "unwrap_or");
  t = tag.view();
  if (t == "Some" || t == "Ok") return structGetField(v, "value");
  return dflt;
}

AwkValue awkOptResOkOr(const AwkValue& v, const AwkValue& err) {
  Str tag = optResRequire(v, "ok_or");
  std::string_view t = tag.view();
  // Some(5) becomes Ok(5) and None becomes Err(err); an Ok or Err passes through unchanged.
  if (t == "Some") return awkOk(structGetField(v, "value"));
  if (t == "None") return awkErr(err);
  return v;
}

AwkValue awkOptResAndThen(const AwkValue& v, CollCallback fn) {
  Str tag = optResRequire(v, "and_then");
  std::string_view t = tag.view();
  // The callback's result is returned without a new wrapper, unlike in awkMap. For a callback that
  // returns Some(4), this gives Some(4) where awkMap would give Some(Some(4)).
  if (t == "Some" || t == "Ok") return fn(structGetField(v, "value"));
  return v;
}

AwkValue awkOptResMapErr(const AwkValue& v, CollCallback fn) {
  Str tag = optResRequire(v, "map_err");
  if (tag.view() == "Err") return awkErr(fn(structGetField(v, "error")));
  return v;
}

}  // namespace ombrix
