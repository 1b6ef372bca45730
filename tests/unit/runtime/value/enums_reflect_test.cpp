// Reflection built-ins: type names of every kind of value, enum values and
// their info structs, collection info, fields read and written by name, and
// structs made from a names list and a values list (through a small stand-in
// List installed in the collection hooks).
#include "runtime/value/enums_reflect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/collections/collection_box.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// A List holding values in order: enough of the collections module for the
// operations reflection calls.
struct TestList : DorrikinCollection {
  // The base gets a kind and a plain deleter function. The deleter is handed an RtObject pointer
  // and casts it back to TestList, so the values in items are destroyed along with the box.
  TestList() : DorrikinCollection(ckList, [](RtObject* o) { delete static_cast<TestList*>(o); }) {}
  std::vector<AwkValue> items;
};

// This overload has the pointer-and-count shape the collection hook needs. The values are copied
// into the list, so the caller's array may go away afterwards.
AwkValue testList(const AwkValue* values, size_t n) {
  auto* l = new TestList();
  l->items.assign(values, values + n);
  return newAwkValue(l);
}
AwkValue testList(std::vector<AwkValue> values) { return testList(values.data(), values.size()); }

// Keys are zero-based: with two items, key 1 gives the second and key 2 gives an empty string. The
// cast comes before the kind check, but nothing is read through l until the kind and null tests
// have passed.
AwkValue testGetPath(const AwkValue& root, const AwkValue& key) {
  auto* l = static_cast<TestList*>(root.extRef);
  size_t i = size_t(toNum(key));
  if (root.extKind != vekCollection || !l || i >= l->items.size()) return newAwkValue(Str());
  return l->items[i];
}

// Unlike testGetPath this checks nothing, so the value must hold a TestList.
int64_t testLength(const AwkValue& v) {
  return int64_t(static_cast<TestList*>(v.extRef)->items.size());
}

class ReflectTest : public ::testing::Test {
 protected:
  // The hooks are globals shared by the whole test program. They are saved after the two init
  // calls, so whatever those calls install is part of what TearDown puts back.
  void SetUp() override {
    initBytesModule();
    initStructModule();
    savedHooks_ = collectionHooks;
    savedLength_ = valueHooks.collLengthHandler;
    // testList is overloaded; the type of the hook picks the pointer-and-count version.
    collectionHooks.newListCollection = &testList;
    collectionHooks.getPath = &testGetPath;
    valueHooks.collLengthHandler = &testLength;
  }
  // Restoring the whole struct also undoes changes made inside a test body, such as the null
  // newListCollection in FieldsListEveryDeclaredName.
  void TearDown() override {
    collectionHooks = savedHooks_;
    valueHooks.collLengthHandler = savedLength_;
  }
  CollectionHooks savedHooks_;
  int64_t (*savedLength_)(const AwkValue&) = nullptr;
};

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

// A value that is not a collection also gives an empty vector, so an empty result does not prove
// there was a list; callers that care check extKind as well.
std::vector<std::string> listTexts(const AwkValue& v) {
  std::vector<std::string> out;
  if (v.extKind != vekCollection) return out;
  for (const AwkValue& e : static_cast<TestList*>(v.extRef)->items) out.push_back(textOf(e));
  return out;
}

// Both names are always declared, while vals may be shorter: point({}) is a Pt with two fields and
// no values supplied.
AwkValue point(std::vector<AwkValue> vals) {
  std::vector<Str> names{Str("x"), Str("y")};
  return newStructValue("Pt", names.data(), 2, vals.data(), vals.size());
}

TEST_F(ReflectTest, TypeNames) {
  AwkValue color = awkMakeEnum(newAwkValue("Color"), newAwkValue("Red"), newAwkValue(0));
  AwkValue list = testList({});
  // Boxed kinds come first and plain scalars after. Text from a field is f64 when it reads as a
  // number ("42") and str when it does not ("4x"). The last two rows have a kind but a null box,
  // so the expected name matches the flags instead.
  struct Case {
    AwkValue v;
    const char* name;
  } cases[] = {
      {color, "Color"},
      {point({newAwkValue(1)}), "Pt"},
      {list, "List"},
      {newAwkValue(new TestList()), "List"},
      {newBytesValue(std::string_view("ab")), "bytes"},
      {newAwkValueMapped(nullptr), "MappedFile"},
      {newAwkValueNum(3.5), "f64"},
      {newAwkValue(7), "f64"},
      {newAwkValue("abc"), "str"},
      {newAwkValue("42"), "str"},  // a string constant stays a string
      {newAwkValueFromField("42"), "f64"},
      {newAwkValueFromField("4x"), "str"},
      {AwkValue(), "str"},
      {newAwkValueUninit(), "str"},
      {newAwkValueBox(nullptr, vekStruct, flagClassified), "f64"},
      {newAwkValueBox(nullptr, vekRegex, flagStrValid), "str"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(awkTypeName(c.v)), c.name) << c.name;
}

TEST_F(ReflectTest, StructTypeOfStructsAndEnums) {
  EXPECT_EQ(textOf(awkStructType(point({}))), "Pt");
  EXPECT_EQ(textOf(awkStructType(awkMakeEnum(newAwkValue("E"), newAwkValue("A"), newAwkValue(1)))),
            "E");
  // A value that is neither struct nor enum answers with an empty string, not an error. The flag
  // is tested through a mask, so other flags may be set too.
  AwkValue none = awkStructType(newAwkValue(5));
  EXPECT_EQ(textOf(none), "");
  EXPECT_EQ(none.flags & flagIsStr, flagIsStr);
}

TEST_F(ReflectTest, MakeEnumConvertsTheOrdinal) {
  // The ordinal is cut toward zero (2.9 to 2, -2.9 to -2), NaN becomes 0, and a value too large
  // for 64 bits stops at the largest int64_t.
  struct Case {
    double ordinal;
    const char* text;
  } cases[] = {{2.9, "2"}, {-2.9, "-2"}, {std::nan(""), "0"}, {1e300, "9223372036854775807"}};
  for (const Case& c : cases) {
    AwkValue e = awkMakeEnum(newAwkValue("Color"), newAwkValue("Blue"), newAwkValueNum(c.ordinal));
    EXPECT_EQ(e.extKind, vekEnum);
    // Text and number are both valid, but flagIsStr is absent: an enum value is not a string.
    EXPECT_EQ(e.flags, flagStrValid | flagNumValid | flagClassified);
    EXPECT_EQ(e.strVal.view(), c.text);
    // For the largest ordinal both sides round to the same double, 2^63, so exact comparison
    // holds.
    EXPECT_EQ(e.numVal, std::stod(c.text));
  }
  // Arguments are converted as needed: the number 12 becomes the type name "12", and the string
  // "3" becomes ordinal 3.
  AwkValue e = awkMakeEnum(newAwkValueNum(12), newAwkValue("V"), newAwkValue("3"));
  EXPECT_EQ(asEnumMeta(e.extRef)->enumType.view(), "12");
  EXPECT_EQ(e.numVal, 3);
}

TEST_F(ReflectTest, EnumInfo) {
  AwkValue e = awkMakeEnum(newAwkValue("Color"), newAwkValue("Green"), newAwkValue(1));
  EXPECT_EQ(textOf(awkEnumInfo(e)), "EnumInfo{type: Color, variant: Green, ordinal: 1}");
  // A value that is no enum still yields a complete EnumInfo, with empty texts and ordinal 0, so a
  // reader can fetch the fields without testing first.
  EXPECT_EQ(textOf(awkEnumInfo(newAwkValueNum(4))), "EnumInfo{type: , variant: , ordinal: 0}");
  AwkValue ord = getStructFieldV(awkEnumInfo(e), "ordinal");
  // The ordinal is held as a number only, with no string form marked valid.
  EXPECT_EQ(ord.flags, flagNumValid | flagClassified);
}

TEST_F(ReflectTest, CollectionInfo) {
  AwkValue list = testList({newAwkValue(1)});
  auto* c = static_cast<TestList*>(list.extRef);
  // Only these two fields are set on the box; key_type and elem_mode keep their defaults and print
  // as empty.
  c->elemType = Str("int");
  c->frozen = true;
  EXPECT_EQ(textOf(awkCollectionInfo(list)),
            "CollectionInfo{kind: List, elem_type: int, key_type: , elem_mode: , frozen: 1}");
  EXPECT_EQ(textOf(awkCollectionInfo(newAwkValue("x"))),
            "CollectionInfo{kind: , elem_type: , key_type: , elem_mode: , frozen: 0}");
}

TEST_F(ReflectTest, FieldsListEveryDeclaredName) {
  // One value for two declared fields: the names come from the declaration, not from the values
  // supplied.
  EXPECT_EQ(listTexts(awkStructFields(point({newAwkValue(1)}))),
            (std::vector<std::string>{"x", "y"}));
  AwkValue none = awkStructFields(newAwkValue(3));
  EXPECT_EQ(none.extKind, vekCollection);
  EXPECT_TRUE(listTexts(none).empty());
  // Without a collections module there is no List to answer.
  collectionHooks.newListCollection = nullptr;
  EXPECT_EQ(awkStructFields(point({})).extKind, vekScalar);
}

TEST_F(ReflectTest, GetAndSetByName) {
  AwkValue p = point({newAwkValue(1), newAwkValue(2)});
  EXPECT_EQ(textOf(awkStructGetField(p, newAwkValue("y"))), "2");
  // A missing field has no flags at all, whereas asking a non-struct for a field, just below,
  // gives a value flagged as a string.
  EXPECT_EQ(awkStructGetField(p, newAwkValue("z")).flags, 0);
  AwkValue notStruct = awkStructGetField(newAwkValue(1), newAwkValue("y"));
  EXPECT_EQ(notStruct.flags, flagStrValid | flagIsStr | flagClassified);
  // Setting returns the assigned value, and the change shows through p itself.
  EXPECT_EQ(textOf(awkStructSetField(p, newAwkValue("x"), newAwkValue(9))), "9");
  EXPECT_EQ(textOf(p), "Pt{x: 9, y: 2}");
  EXPECT_EQ(textOf(awkStructSetField(p, newAwkValue("q"), newAwkValue(5))), "5");
  AwkValue third = newAwkValue("kept");
  // With no struct to write to, the third argument comes back with its flags and text unchanged.
  AwkValue r = awkStructSetField(newAwkValue(1), newAwkValue("x"), third);
  EXPECT_EQ(r.flags, third.flags);
  EXPECT_EQ(textOf(r), "kept");
  freezeValueDeep(p);
  EXPECT_THROW(awkStructSetField(p, newAwkValue("x"), newAwkValue(1)), ValueError);
}

TEST_F(ReflectTest, MakeStructFromLists) {
  registerStructFields("Made", {Str("x"), Str("y")});
  // Values pair with names by position, then print in registered order: y takes 2 and x takes 1,
  // giving x: 1, y: 2. The third value has no name and is dropped.
  AwkValue m = awkMakeStruct(newAwkValue("Made"), testList({newAwkValue("y"), newAwkValue("x")}),
                             testList({newAwkValue(2), newAwkValue(1), newAwkValue(3)}));
  EXPECT_EQ(textOf(m), "Made{x: 1, y: 2}");
  // Here there are more names than values: b has no partner and becomes an empty string.
  AwkValue few = awkMakeStruct(newAwkValue("Few"), testList({newAwkValue("a"), newAwkValue("b")}),
                               testList({newAwkValue(1)}));
  EXPECT_EQ(textOf(few), "Few{a: 1, b: }");
  EXPECT_EQ(getStructFieldV(few, "b").flags, flagStrValid | flagIsStr | flagClassified);
  AwkValue empty = awkMakeStruct(newAwkValue("None"), testList({}), testList({}));
  EXPECT_EQ(textOf(empty), "None{}");
}

// Each value is tagged with a kind that its box does not have. The mismatch must raise an error
// before the box is read as the wrong type.
TEST_F(ReflectTest, ForeignBoxesAreConversionErrors) {
  Ref<DrEnumMeta> meta = newEnumMeta(Str("E"), Str("A"));
  AwkValue asColl = newAwkValueBox(meta.get(), vekCollection, flagClassified);
  EXPECT_THROW(awkTypeName(asColl), AwkFatalError);
  AwkValue list = testList({});
  AwkValue asEnum = newAwkValueBox(list.extRef, vekEnum, flagClassified);
  EXPECT_THROW(awkEnumInfo(asEnum), AwkFatalError);
}

}  // namespace
}  // namespace ombrix
