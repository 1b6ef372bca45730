// Struct values: field kinds from declared types, declared-order building,
// native slots, reads with hints, the frozen and final rules, deep freezing,
// text form and equality (self-holding structs included), and the hooks.
#include "runtime/value/structs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {
namespace {

// Structs are built by name and value through makeStruct, then read back by field, by raw slot or
// as text. What was registered for the type name steers this: declared names set the order,
// declared types set the slot kinds by position, and final marks limit later writes but not
// construction. The registrations belong to the process, not to a test or thread, so tests declare
// their types under separate names. Several tests also look at the box itself, at its frozen and
// stringValid marks, because the text form is cached and writes must drop it.
class StructsTest : public ::testing::Test {
 protected:
  // This runs before every test of the fixture, so both initialisers must bear being called again
  // in one process. The StructFieldKinds tests are plain tests and do not go through it.
  void SetUp() override {
    initBytesModule();
    initStructModule();
  }
};

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

std::vector<Str> strs(std::initializer_list<const char*> l) {
  std::vector<Str> out;
  for (const char* s : l) out.emplace_back(s);
  return out;
}

// Names and values are counted separately, so a test can pass fewer or more values than names.
AwkValue makeStruct(const char* type, const std::vector<Str>& names,
                    const std::vector<AwkValue>& values) {
  return newStructValue(type, names.data(), names.size(), values.data(), values.size());
}

// The pointer is not checked, so the value must hold a struct. The reference is borrowed: it is
// good only while some value still holds the box, which for a temporary means until the end of the
// full expression.
DorrikinStruct& structOf(const AwkValue& v) { return *structOfValue(v); }

// Returns the message of a ValueError, or an empty string when nothing was thrown; other exception
// types pass through.
template <class F>
std::string valueErrorOf(F&& f) {
  try {
    f();
  } catch (const ValueError& e) {
    return e.what();
  }
  return "";
}

TEST(StructFieldKinds, FromDeclaredTypeNames) {
  struct Case {
    const char* type;
    StructFieldKind kind;
  } cases[] = {
      {"i8", sfInt},      {"i64", sfInt},      {"int", sfInt},       {"u64", sfInt},
      {"uint", sfInt},    {"byte", sfInt},     {"f32", sfFloat},     {"f64", sfFloat},
      {"float", sfFloat}, {"str", sfString},   {"Int", sfDynamic},   {"STR", sfDynamic},
      {"", sfDynamic},    {"List", sfDynamic}, {"bytes", sfDynamic},
  };
  // Type names match by exact case, so "Int" and "STR" fall back to sfDynamic, as do names with no
  // native slot. Signed and unsigned integers share sfInt, so the kind alone does not tell them
  // apart.
  for (const Case& c : cases) EXPECT_EQ(fieldKindForType(c.type), c.kind) << c.type;
}

TEST(StructFieldKinds, Names) {
  EXPECT_EQ(structFieldKindName(sfDynamic), "sfDynamic");
  EXPECT_EQ(structFieldKindName(sfInt), "sfInt");
  EXPECT_EQ(structFieldKindName(sfFloat), "sfFloat");
  EXPECT_EQ(structFieldKindName(sfString), "sfString");
  // A number that is not a kind gives an empty name instead of an error.
  EXPECT_EQ(structFieldKindName(4), "");
  EXPECT_EQ(structFieldKindName(255), "");
}

TEST(StructFieldKinds, RegisteredByPosition) {
  registerStructFieldTypes("RegKinds", strs({"int", "str"}));
  EXPECT_EQ(registeredFieldKind("RegKinds", 0), sfInt);
  EXPECT_EQ(registeredFieldKind("RegKinds", 1), sfString);
  // Positions outside the declared list, negative ones included, and undeclared types read as
  // sfDynamic, so callers need no range check.
  EXPECT_EQ(registeredFieldKind("RegKinds", 2), sfDynamic);
  EXPECT_EQ(registeredFieldKind("RegKinds", -1), sfDynamic);
  EXPECT_EQ(registeredFieldKind("NotRegistered", 0), sfDynamic);
}

TEST_F(StructsTest, BuildsInDeclaredOrder) {
  registerStructFields("P", strs({"x", "y"}));
  AwkValue p = makeStruct("P", strs({"y", "x"}), {newAwkValue(2), newAwkValue(1)});
  EXPECT_EQ(textOf(p), "P{x: 1, y: 2}");
  EXPECT_EQ(textOf(getStructFieldV(p, "x")), "1");
  // The ordinal is the position in the built struct: y was given first but is declared second,
  // hence 1. A missing field and a null struct both give -1.
  EXPECT_EQ(fieldOrdinal(&structOf(p), "y"), 1);
  EXPECT_EQ(fieldOrdinal(&structOf(p), "z"), -1);
  EXPECT_EQ(fieldOrdinal(nullptr, "x"), -1);
}

TEST_F(StructsTest, UndeclaredNamesFollowInGivenOrder) {
  registerStructFields("Ord", strs({"a", "b", "c"}));
  AwkValue s = makeStruct("Ord", strs({"z", "c", "w", "a"}),
                          {newAwkValue(1), newAwkValue(2), newAwkValue(3), newAwkValue(4)});
  // Declared names come first: a takes 4, b was not given and gets no slot, c takes 2. The names
  // left over, z and w, then follow in the order they were passed.
  EXPECT_EQ(textOf(s), "Ord{a: 4, c: 2, z: 1, w: 3}");
  // A repeated given name: each declared name takes the first unused one.
  registerStructFields("Rep", strs({"a", "a", "b"}));
  AwkValue r =
      makeStruct("Rep", strs({"b", "a", "a"}), {newAwkValue(1), newAwkValue(2), newAwkValue(3)});
  // The first declared a takes the first given a, with value 2, and the second takes the next one,
  // with 3. Without marking given names as used, both would get 2.
  EXPECT_EQ(textOf(r), "Rep{a: 2, a: 3, b: 1}");
}

TEST_F(StructsTest, SingleNameAndUnregisteredTypeKeepTheirOrder) {
  registerStructFields("One", strs({"x", "y"}));
  // The declared field x is not added when it is not given, so the struct has one slot.
  AwkValue one = makeStruct("One", strs({"y"}), {newAwkValue(5)});
  EXPECT_EQ(textOf(one), "One{y: 5}");
  AwkValue free = makeStruct("Free", strs({"b", "a"}), {newAwkValue(1), newAwkValue(2)});
  EXPECT_EQ(textOf(free), "Free{b: 1, a: 2}");
}

TEST_F(StructsTest, MissingValuesAreAbsentAndExtraValuesIgnored) {
  AwkValue s = makeStruct("Part", strs({"a", "b"}), {newAwkValue(1)});
  EXPECT_EQ(textOf(s), "Part{a: 1}");
  // A field without a value is left out of the text but still has its name and slot, and reads as
  // the empty scalar.
  const AwkValue b = getStructFieldV(s, "b");
  EXPECT_EQ(b.flags, 0);
  EXPECT_EQ(b.extKind, vekScalar);
  AwkValue none = makeStruct("Empty", strs({"a", "b"}), {});
  EXPECT_EQ(textOf(none), "Empty{}");
  AwkValue extra = makeStruct("Extra", strs({"a"}), {newAwkValue(1), newAwkValue(2)});
  EXPECT_EQ(textOf(extra), "Extra{a: 1}");
}

TEST_F(StructsTest, IntSlotsTruncateAndSaturate) {
  registerStructFieldTypes("IntBox", strs({"int"}));
  struct Case {
    double in;
    int64_t stored;
  } cases[] = {
      {3.9, 3},
      {-3.9, -3},
      {std::nan(""), 0},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()},
      {9223372036854775808.0, std::numeric_limits<int64_t>::max()},
  };
  // Fractions are cut toward zero, so -3.9 becomes -3, and NaN becomes 0. 9223372036854775808.0 is
  // 2^63, one past the int64 maximum, and must be clamped before conversion because casting it
  // directly is undefined in C++.
  for (const Case& c : cases) {
    AwkValue s = makeStruct("IntBox", strs({"n"}), {newAwkValueNum(c.in)});
    EXPECT_EQ(structOf(s).fields[0].kind(), sfInt);
    EXPECT_EQ(structOf(s).fields[0].intValue(), c.stored) << c.in;
  }
  // Text converts by its leading number: the space in front is skipped and the letters behind are
  // ignored.
  AwkValue t = makeStruct("IntBox", strs({"n"}), {newAwkValue(" 42abc")});
  EXPECT_EQ(structOf(t).fields[0].intValue(), 42);
  // An integer text is stored whole, past what a double holds.
  struct TextCase {
    // The declared type matters here as well as the kind: 18446744073709551615 is clamped to
    // 9223372036854775807 in an i64 slot but kept whole in a u64 slot. In an unsigned slot "-1"
    // keeps its bits and reads as the largest value, while "1e30" is clamped to that same value.
    const char* type;
    const char* in;
    const char* read;
  } texts[] = {
      {"i64", "9223372036854775806", "9223372036854775806"},
      {"i64", "-9223372036854775807", "-9223372036854775807"},
      {"i64", "18446744073709551615", "9223372036854775807"},
      {"u64", "18446744073709551615", "18446744073709551615"},
      {"u64", "9223372036854775809", "9223372036854775809"},
      {"uint", "-1", "18446744073709551615"},
      {"u64", "1e30", "18446744073709551615"},
      {"u64", "13835058055282163712.5", "13835058055282163712"},
  };
  for (const TextCase& c : texts) {
    registerStructFieldTypes("TextBox", strs({c.type}));
    AwkValue v = makeStruct("TextBox", strs({"n"}), {newAwkValue(c.in)});
    EXPECT_EQ(textOf(getStructFieldV(v, "n")), c.read) << c.type << " " << c.in;
    // The same text is written again through setStructField, to hold construction and later writes
    // to one conversion.
    setStructField(&structOf(v), "n", newAwkValue(c.in));
    EXPECT_EQ(textOf(getStructFieldV(v, "n")), c.read) << c.type << " " << c.in;
  }
}

TEST_F(StructsTest, SlotsReadBackWithTheirFlags) {
  // "any" is not a known type name, so the fourth slot is dynamic and keeps the value as given,
  // flags included. The other three convert: 7.5 is cut to 7, "2.5" becomes a number and 2.5
  // becomes text.
  registerStructFieldTypes("Kinds", strs({"i64", "f64", "str", "any"}));
  AwkValue s = makeStruct(
      "Kinds", strs({"i", "f", "s", "d"}),
      {newAwkValueNum(7.5), newAwkValue("2.5"), newAwkValueNum(2.5), newAwkValueFromField("x")});
  AwkValue i = getStructFieldV(s, "i");
  // An int slot reads back with both its text and its number valid, while the float slot below
  // supplies only the number.
  EXPECT_EQ(i.flags, flagStrValid | flagNumValid | flagClassified);
  EXPECT_EQ(i.strVal.view(), "7");
  EXPECT_EQ(i.numVal, 7);
  AwkValue f = getStructFieldV(s, "f");
  EXPECT_EQ(f.flags, flagNumValid | flagClassified);
  EXPECT_EQ(f.numVal, 2.5);
  AwkValue str = getStructFieldV(s, "s");
  EXPECT_EQ(str.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(str.strVal.view(), "2.5");
  AwkValue d = getStructFieldV(s, "d");
  EXPECT_EQ(d.flags, newAwkValueFromField("x").flags);
  EXPECT_EQ(textOf(s), "Kinds{i: 7, f: 2.5, s: 2.5, d: x}");
}

TEST_F(StructsTest, SubsetTakesKindsOfItsPositions) {
  registerStructFields("Sub", strs({"a", "b"}));
  registerStructFieldTypes("Sub", strs({"int", "str"}));
  AwkValue s = makeStruct("Sub", strs({"b"}), {newAwkValueNum(1.5)});
  // Kinds go by position in the built struct, not by name. The lone field b sits at position 0 and
  // takes the "int" declared for a, so 1.5 is stored as 1.
  EXPECT_EQ(structOf(s).fields[0].kind(), sfInt);
  EXPECT_EQ(textOf(s), "Sub{b: 1}");
}

TEST_F(StructsTest, NativeSlotsKeepTheirKinds) {
  std::vector<Str> names = strs({"a", "b", "c"});
  std::vector<StructField> slots = {StructField::ofFloat(1.25), StructField::ofString(Str("hi"))};
  // The slots arrive already typed and no types are declared for this name, so the kinds come from
  // the slots themselves. There are three names for two slots, which leaves c absent and out of
  // the text.
  AwkValue s = newStructValueNative("Nat", names.data(), names.size(), slots.data(), slots.size());
  EXPECT_EQ(structOf(s).fields[0].kind(), sfFloat);
  EXPECT_EQ(structOf(s).fields[1].kind(), sfString);
  EXPECT_EQ(textOf(s), "Nat{a: 1.25, b: hi}");
}

TEST_F(StructsTest, HintedReads) {
  registerStructFieldTypes("Hint", strs({"int", "any", "f64", "str"}));
  AwkValue s = makeStruct("Hint", strs({"n", "d", "f", "s"}),
                          {newAwkValue(3), newAwkValue(5), newAwkValueNum(0.5), newAwkValue("t")});
  // A typed read with a matching hint takes the slot directly and does not convert, which is why
  // the dynamic slot below gives 0 although it holds 5. When the hint is wrong or out of range,
  // the field is found by name and converted.
  EXPECT_EQ(getStructFieldIntV(s, "n", 0), 3);
  EXPECT_EQ(getStructFieldIntV(s, "d", 1), 0);  // hint names it, slot is dynamic
  EXPECT_EQ(getStructFieldIntV(s, "d", 0), 5);  // wrong hint: read and converted
  EXPECT_EQ(getStructFieldIntV(s, "d", 99), 5);
  EXPECT_EQ(getStructFieldFloatV(s, "f", 2), 0.5);
  // Position 2 holds f, not n, so the name decides and the integer 3 is read as 3.0.
  EXPECT_EQ(getStructFieldFloatV(s, "n", 2), 3.0);
  EXPECT_EQ(getStructFieldStringV(s, "s", 3).view(), "t");
  EXPECT_EQ(getStructFieldStringV(s, "n", 3).view(), "3");
  // A missing field, or a value that is no struct, gives the zero of the requested type instead of
  // raising.
  EXPECT_EQ(getStructFieldIntV(s, "missing", 0), 0);
  EXPECT_EQ(getStructFieldIntV(newAwkValue(4), "n", 0), 0);
  EXPECT_EQ(getStructFieldStringV(newAwkValue(4), "n", 0).view(), "");
  EXPECT_EQ(textOf(getStructFieldOrdinalV(s, "d", 1)), "5");
  EXPECT_EQ(textOf(getStructFieldOrdinalV(s, "d", 0)), "5");
  EXPECT_EQ(getStructFieldV(newAwkValue(1), "d").flags, 0);
}

TEST_F(StructsTest, WritesKeepSlotKindAndClearTheCache) {
  registerStructFieldTypes("W", strs({"int"}));
  AwkValue s = makeStruct("W", strs({"n", "m"}), {newAwkValue(1)});
  // Asking for the text here fills the cache, so the later check would still see "W{n: 1}" if the
  // writes did not clear it.
  EXPECT_EQ(textOf(s), "W{n: 1}");
  setStructField(&structOf(s), "n", newAwkValue("7.9"));
  // Only one type was declared, so m is dynamic. It had no value until now and shows up in the
  // text once written.
  setStructField(&structOf(s), "m", newAwkValue("x"));
  setStructField(&structOf(s), "nope", newAwkValue("x"));  // ignored
  EXPECT_EQ(textOf(s), "W{n: 7, m: x}");
  setStructField(nullptr, "n", newAwkValue(1));
}

TEST_F(StructsTest, FrozenAndFinalWritesRaise) {
  registerStructFinalField("Fin", "id");
  AwkValue s = makeStruct("Fin", strs({"id", "v"}), {newAwkValue(1), newAwkValue(2)});
  EXPECT_EQ(textOf(s), "Fin{id: 1, v: 2}");  // construction stores final fields
  EXPECT_EQ(valueErrorOf([&] { setStructField(&structOf(s), "id", newAwkValue(9)); }),
            "ombrix: cannot reassign 'final' field 'id' of struct 'Fin'");
  // A final mark covers its own field only; v stays writable until the whole struct is frozen.
  setStructField(&structOf(s), "v", newAwkValue(3));
  freezeValueDeep(s);
  EXPECT_EQ(valueErrorOf([&] { setStructField(&structOf(s), "v", newAwkValue(9)); }),
            "ombrix: cannot modify a frozen struct 'Fin' (value is immutable)");
  // The frozen check comes before the field is looked up.
  EXPECT_EQ(valueErrorOf([&] { setStructField(&structOf(s), "absent", newAwkValue(9)); }),
            "ombrix: cannot modify a frozen struct 'Fin' (value is immutable)");
  EXPECT_EQ(textOf(s), "Fin{id: 1, v: 3}");
}

TEST_F(StructsTest, DeepFreezeReachesNestedBoxes) {
  AwkValue bytes = newBytesValue(std::string_view("ab"));
  DorrikinCollection* coll = new DorrikinCollection(
      ckList, [](RtObject* o) { delete static_cast<DorrikinCollection*>(o); });
  AwkValue list = newAwkValue(coll);
  AwkValue inner = makeStruct("In", strs({"b", "l"}), {bytes, list});
  AwkValue outer = makeStruct("Out", strs({"in"}), {inner});
  // Only the outer struct is passed in. The freeze has to follow its field to the inner struct and
  // from there reach both the byte buffer and the list.
  freezeStructDeep(&structOf(outer));
  EXPECT_TRUE(structOf(outer).frozen);
  EXPECT_TRUE(structOf(inner).frozen);
  EXPECT_TRUE(requireBytesView(bytes).buf->isFrozen());
  EXPECT_TRUE(coll->frozen);
  // A null struct is accepted and nothing happens.
  freezeStructDeep(nullptr);
  // The collection module's deep freeze reaches structs through its slot.
  ASSERT_NE(collectionHooks.freezeScalarHook, nullptr);
  AwkValue loose = makeStruct("Loose", strs({"a"}), {newAwkValue(1)});
  collectionHooks.freezeScalarHook(loose);
  EXPECT_TRUE(structOf(loose).frozen);
}

TEST_F(StructsTest, LongStructChainsFreezeAndReleaseWithoutRecursion) {
  AwkValue head = makeStruct("Node", strs({"v"}), {newAwkValue(0)});
  for (int i = 0; i < 200000; ++i) {
    // The copy in vals ends with the loop body and head is overwritten, so each older struct is
    // left held only by the "next" field of the newer one. Dropping the last head therefore
    // releases 200001 structs, where one call level per link could exhaust the stack.
    std::vector<AwkValue> vals{head};
    head = makeStruct("Node", strs({"next"}), vals);
  }
  freezeValueDeep(head);
  EXPECT_TRUE(structOf(head).frozen);
  head = newAwkValue(0);  // frees the whole chain
  EXPECT_EQ(textOf(head), "0");
}

// A thread-local holder made before the thread's first struct release is
// destroyed after everything that release set up for the thread.
struct LateHolder {
  AwkValue held;
};

TEST_F(StructsTest, StructChainsHeldByThreadLocalsReleaseAtThreadEnd) {
  std::thread t([] {
    // Thread-local objects are destroyed in reverse order of construction, so the holder has to be
    // constructed here, before the release further down.
    thread_local LateHolder holder;
    AwkValue inner = makeStruct("In", strs({"v"}), {newAwkValue(1)});
    holder.held = makeStruct("Out", strs({"in"}), {inner});
    // With the local reference gone, the struct In is held only by Out's field, so letting go of
    // Out at thread end must release a nested struct as well.
    inner = newAwkValue(0);
    // A first release on this thread, before the holder lets go.
    AwkValue other = makeStruct("Other", strs({"in"}), {makeStruct("In", strs({"v"}), {})});
    other = newAwkValue(0);
  });
  // There is nothing to compare: the test passes if the thread ends and joins without a crash.
  t.join();
}

TEST_F(StructsTest, CollectionFieldsBindCopyOnWrite) {
  auto destroy = [](RtObject* o) { delete static_cast<DorrikinCollection*>(o); };
  DorrikinCollection* c = new DorrikinCollection(ckList, destroy);
  // An enum box serves as the buffer, because the test never looks inside it.
  c->cowBuffer = Ref<RtObject>(newEnumMeta(Str("buf"), Str("")).get());
  AwkValue list = newAwkValue(c);
  // Putting the collection into a slot marks the collection itself as bound, and the slot still
  // refers to the same box.
  StructField first = valueToSlot(sfDynamic, list);
  EXPECT_TRUE(c->cowBound);
  EXPECT_EQ(first.boxedValue().extRef, c);
  // Already bound and no collections module to share it: stored as it is.
  StructField second = valueToSlot(sfDynamic, list);
  EXPECT_EQ(second.boxedValue().extRef, c);
  DorrikinCollection* aliased = new DorrikinCollection(ckList, destroy);
  aliased->cowBuffer = c->cowBuffer;
  // This collection is already marked as an alias of the buffer, and storing it must leave
  // cowBound unset.
  aliased->cowAliased = true;
  StructField third = valueToSlot(sfDynamic, newAwkValue(aliased));
  EXPECT_FALSE(aliased->cowBound);
}

TEST_F(StructsTest, TextFormAndItsCache) {
  AwkValue inner = makeStruct("Q", strs({"s"}), {newAwkValue("hi there")});
  AwkValue p =
      makeStruct("P2", strs({"x", "y", "q"}), {newAwkValue(1), newAwkValueNum(2.5), inner});
  EXPECT_EQ(textOf(p), "P2{x: 1, y: 2.5, q: Q{s: hi there}}");
  // Producing the text stores it in the struct. The write to x below clears the mark, so the
  // following read builds the text again and shows 5.
  EXPECT_TRUE(structOf(p).stringValid);
  EXPECT_EQ(formatStruct(nullptr).view(), "{}");
  setStructField(&structOf(p), "x", newAwkValue(5));
  EXPECT_FALSE(structOf(p).stringValid);
  EXPECT_EQ(textOf(p), "P2{x: 5, y: 2.5, q: Q{s: hi there}}");
}

TEST_F(StructsTest, Equality) {
  auto mk = [](const char* type, std::initializer_list<const char*> names,
               std::vector<AwkValue> vals) { return makeStruct(type, strs(names), vals); };
  AwkValue a = mk("E", {"x", "y"}, {newAwkValue(1), newAwkValue("s")});
  EXPECT_TRUE(structEqual(&structOf(a), &structOf(a)));
  // The 1 is made by newAwkValue on one side and newAwkValueNum on the other; fields compare by
  // value, not by how they were made.
  EXPECT_TRUE(structEqual(&structOf(a),
                          &structOf(mk("E", {"x", "y"}, {newAwkValueNum(1), newAwkValue("s")}))));
  EXPECT_FALSE(structEqual(&structOf(a),
                           &structOf(mk("E", {"x", "y"}, {newAwkValue(2), newAwkValue("s")}))));
  EXPECT_FALSE(structEqual(&structOf(a),
                           &structOf(mk("F", {"x", "y"}, {newAwkValue(1), newAwkValue("s")}))));
  // Field order counts: the same names with the same values in another order are not equal.
  EXPECT_FALSE(structEqual(&structOf(a),
                           &structOf(mk("E", {"y", "x"}, {newAwkValue("s"), newAwkValue(1)}))));
  EXPECT_FALSE(structEqual(&structOf(a), &structOf(mk("E", {"x"}, {newAwkValue(1)}))));
  EXPECT_FALSE(structEqual(&structOf(a), nullptr));
  // A field unset on both sides reads the same on both sides.
  AwkValue u1 = mk("U", {"x", "y"}, {newAwkValue(1)});
  AwkValue u2 = mk("U", {"x", "y"}, {newAwkValue(1)});
  EXPECT_TRUE(structEqual(&structOf(u1), &structOf(u2)));
  // Nested structs compare deeply through the equality hook.
  AwkValue n1 = mk("N", {"in"}, {mk("E", {"x"}, {newAwkValue(1)})});
  AwkValue n2 = mk("N", {"in"}, {mk("E", {"x"}, {newAwkValue(1)})});
  EXPECT_TRUE(structEqual(&structOf(n1), &structOf(n2)));
  // The handler takes raw boxes: two nulls are equal, and a null never equals a struct.
  EXPECT_TRUE(valueHooks.structEqualHandler(nullptr, nullptr));
  EXPECT_FALSE(valueHooks.structEqualHandler(structOf(n1).fields[0].boxedValue().extRef, nullptr));
}

TEST_F(StructsTest, SelfHoldingStructsPrintAndCompare) {
  AwkValue a = makeStruct("Cyc", strs({"v", "self"}), {newAwkValue(1)});
  AwkValue b = makeStruct("Cyc", strs({"v", "self"}), {newAwkValue(1)});
  AwkValue c = makeStruct("Cyc", strs({"v", "self"}), {newAwkValue(2)});
  // Each struct now holds a reference to itself, so printing and comparing must notice when they
  // come back to a struct already being visited.
  setStructField(&structOf(a), "self", a);
  setStructField(&structOf(b), "self", b);
  setStructField(&structOf(c), "self", c);
  EXPECT_EQ(textOf(a), "Cyc{v: 1, self: Cyc{...}}");
  // The self fields lead back to the same pair, so the comparison has to stop there and let v
  // decide: 1 and 1 are equal, 1 and 2 are not.
  EXPECT_TRUE(structEqual(&structOf(a), &structOf(b)));
  EXPECT_FALSE(structEqual(&structOf(a), &structOf(c)));
  // Two structs that hold each other: the inner text, cut at the outer
  // struct, is not kept as the inner struct's own text.
  AwkValue x = makeStruct("X", strs({"o"}), {});
  AwkValue y = makeStruct("Y", strs({"o"}), {x});
  setStructField(&structOf(x), "o", y);
  EXPECT_EQ(textOf(x), "X{o: Y{o: X{...}}}");
  EXPECT_FALSE(structOf(y).stringValid);
  // x kept its own complete text, X{o: Y{o: X{...}}}, from the earlier print, and it is inserted
  // here whole. That is why Y appears a second time inside instead of being cut to Y{...}.
  EXPECT_EQ(textOf(y), "Y{o: X{o: Y{o: X{...}}}}");
  // Break the cycles so the boxes are released.
  for (AwkValue* v : {&a, &b, &c}) setStructField(&structOf(*v), "self", newAwkValue(0));
  // Clearing one side is enough: y still holds x, but x no longer holds y.
  setStructField(&structOf(x), "o", newAwkValue(0));
}

TEST_F(StructsTest, HooksServeTheValueModule) {
  AwkValue s = makeStruct("H", strs({"f"}), {newAwkValue("v")});
  EXPECT_EQ(structTypeName(s).view(), "H");
  EXPECT_EQ(textOf(structGetField(s, "f")), "v");
  // The handlers receive a box pointer and must accept null, answering with an empty name, the
  // empty value and "{}".
  EXPECT_EQ(valueHooks.structTypeNameHandler(nullptr).view(), "");
  EXPECT_EQ(valueHooks.structGetFieldHandler(nullptr, "f").flags, 0);
  EXPECT_EQ(valueHooks.formatStructHandler(nullptr).view(), "{}");
  // An option value is itself a struct: Some has one field called value, and None has no field to
  // print.
  EXPECT_EQ(textOf(awkSome(newAwkValue(3))), "Some{value: 3}");
  EXPECT_EQ(textOf(awkNone()), "None{}");
}

TEST_F(StructsTest, ForeignBoxIsAConversionError) {
  Ref<DrEnumMeta> m = newEnumMeta(Str("E"), Str("A"));
  // The value is tagged as a struct but its box is an enum box. Reading it must raise a fatal
  // error, not treat the box as a struct.
  AwkValue bogus = newAwkValueBox(m.get(), vekStruct, flagClassified);
  EXPECT_THROW(getStructFieldV(bogus, "x"), AwkFatalError);
  EXPECT_THROW(structTypeName(bogus), AwkFatalError);
  // A struct tag with no box at all is not an error; the field simply reads as empty.
  AwkValue noBox = newAwkValueBox(nullptr, vekStruct, flagClassified);
  EXPECT_EQ(getStructFieldV(noBox, "x").flags, 0);
}

// One set of registrations for the process: a worker thread builds in the
// declared order, knows the field kinds and refuses writes to finals; the
// same declarations registered again on the worker change nothing.
TEST_F(StructsTest, RegistriesAreSharedByThreads) {
  registerStructFields("Th", strs({"x", "y"}));
  // The empty type name leaves y dynamic, while x becomes an integer slot that cuts 1.9 to 1.
  registerStructFieldTypes("Th", strs({"int", ""}));
  registerStructFinalField("Th", "y");
  // The worker fills these strings by reference and they are compared only after join, so the two
  // threads never use them at the same time.
  std::string seen, refused;
  std::thread t([&] {
    registerStructFields("Th", strs({"x", "y"}));
    registerStructFinalField("Th", "y");
    AwkValue p = makeStruct("Th", strs({"y", "x"}), {newAwkValue(2), newAwkValueNum(1.9)});
    seen = textOf(p);
    // The exception must be caught inside the worker, because one that leaves a thread function
    // ends the whole process.
    try {
      setStructField(structOfValue(p), "y", newAwkValue(3));
    } catch (const ValueError& e) {
      refused = e.what();
    }
  });
  t.join();
  EXPECT_EQ(seen, "Th{x: 1, y: 2}");
  EXPECT_EQ(refused, "ombrix: cannot reassign 'final' field 'y' of struct 'Th'");
  // The pointer is asserted first because the next line dereferences it. The size stays 2, so the
  // worker's repeated declaration did not append its names again.
  ASSERT_NE(registeredStructFields("Th"), nullptr);
  EXPECT_EQ(registeredStructFields("Th")->size(), 2u);
  EXPECT_EQ(registeredStructFields("NeverDeclared"), nullptr);
}

}  // namespace
}  // namespace ombrix
