// The interpreter's reflection family: each name reaches its runtime
// operation with its arguments evaluated once; struct and enum operands are
// given as globals (p a struct Pt{x: 1, y: 2}, e an enum value).
#include "interp/builtins/builtins_struct.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/value/enums_reflect.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

// Evaluates one parsed call through callBuiltinStruct and checks the returned value, mostly by its
// text. The operands p and e are placed in globals before the call, because the family evaluates
// its own arguments. Struct values are shared by reference, so a write made by a call is visible
// through a handle the test kept. The returned flag says whether the name belongs to the family;
// bad arguments are reported by exceptions instead.
AwkValue viaStruct(const EvalFixture& f, size_t k = 0) {
  AwkValue v;
  EXPECT_TRUE(callBuiltinStruct(*f.in, f.expr(k), v));
  return v;
}

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

// Builds a new struct on each call, so writes in one case cannot reach another. The vectors end
// with this function, so the struct cannot depend on their storage.
AwkValue samplePoint() {
  std::vector<Str> names{Str("x"), Str("y")};
  std::vector<AwkValue> vals{newAwkValue(1), newAwkValue(2)};
  return newStructValue("Pt", names.data(), names.size(), vals.data(), vals.size());
}

// p comes from the caller, which can keep its own handle to the same struct; e is the same enum
// for each test.
void setGlobals(const EvalFixture& f, const AwkValue& p) {
  cellSetValue(*globalCell(*f.in, "p"), p);
  cellSetValue(*globalCell(*f.in, "e"),
               awkMakeEnum(newAwkValue("Color"), newAwkValue("Red"), newAwkValue(2)));
}

TEST(BuiltinsStruct, NamesReachTheirOperations) {
  initStructModule();
  // Wrong operands give defaults here, not errors: a missing field reads as 0, and EnumInfo of a
  // number has blank names. An enum's text is its ordinal, so 2.9 is cut to 2.
  struct Case {
    const char* expr;
    const char* text;
  } cases[] = {
      {"TypeName(e)", "Color"},
      {"TypeName(p)", "Pt"},
      {"TypeName(3.5)", "f64"},
      {"TypeName(\"s\")", "str"},
      {"StructType(p)", "Pt"},
      {"StructType(e)", "Color"},
      {"StructType(1)", ""},
      {"GetField(p, \"y\")", "2"},
      {"GetField(p, \"nope\")", "0"},
      {"SetField(p, \"x\", 7)", "7"},
      {"MakeEnum(\"Dir\", \"Up\", 2.9)", "2"},
      {"EnumInfo(e)", "EnumInfo{type: Color, variant: Red, ordinal: 2}"},
      {"EnumInfo(4)", "EnumInfo{type: , variant: , ordinal: 0}"},
      {"CollectionInfo(1)",
       "CollectionInfo{kind: , elem_type: , key_type: , elem_mode: , frozen: 0}"},
  };
  for (const Case& c : cases) {
    EvalFixture f(c.expr, dlDorrik);
    setGlobals(f, samplePoint());
    EXPECT_EQ(textOf(viaStruct(f)), c.text) << c.expr;
  }
}

TEST(BuiltinsStruct, SetFieldWritesTheSharedStruct) {
  initStructModule();
  EvalFixture f("SetField(p, \"x\", 9)", dlDorrik);
  AwkValue p = samplePoint();
  setGlobals(f, p);
  // The result is dropped on purpose: the write is checked through p, which shares the struct with
  // the global.
  viaStruct(f);
  EXPECT_EQ(textOf(p), "Pt{x: 9, y: 2}");
  // Freezing has to follow the first write; the same statement then fails.
  freezeValueDeep(p);
  AwkValue v;
  try {
    callBuiltinStruct(*f.in, f.expr(), v);
    ADD_FAILURE() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "ombrix: cannot modify a frozen struct 'Pt' (value is immutable)");
  }
}

TEST(BuiltinsStruct, MakeEnumValue) {
  EvalFixture f("MakeEnum(\"Color\", \"Blue\", 1)", dlDorrik);
  AwkValue e = viaStruct(f);
  EXPECT_EQ(e.extKind, vekEnum);
  EXPECT_EQ(e.numVal, 1);
  EXPECT_EQ(textOf(awkTypeName(e)), "Color");
}

TEST(BuiltinsStruct, DeclinesOtherNames) {
  EvalFixture f("length(\"abc\")", dlDorrik);
  AwkValue v;
  EXPECT_FALSE(callBuiltinStruct(*f.in, f.expr(), v));
}

TEST(BuiltinsStruct, ArgumentsAreEvaluatedOnceInOrder) {
  initStructModule();
  EvalFixture f("n = 0\nSetField(p, \"x\", n++)\nn\nMakeEnum(\"T\", n++, n++)", dlDorrik);
  setGlobals(f, samplePoint());
  // Statement 0 sets n before the calls use it. SetField takes 0 and leaves 1; MakeEnum then takes
  // 1 as variant and 2 as ordinal, which evaluation from right to left would swap.
  f.run(0);
  EXPECT_EQ(textOf(viaStruct(f, 1)), "0");
  EXPECT_EQ(f.num(2), 1);
  AwkValue e = viaStruct(f, 3);
  EXPECT_EQ(textOf(awkEnumInfo(e)), "EnumInfo{type: T, variant: 1, ordinal: 2}");
}

TEST(BuiltinsStruct, MissingArgumentIsAnIndexError) {
  EvalFixture f("GetField(p)", dlDorrik);
  setGlobals(f, samplePoint());
  AwkValue v;
  // A missing argument throws, unlike a missing field, which yields 0.
  EXPECT_THROW(callBuiltinStruct(*f.in, f.expr(), v), ValueError);
}

}  // namespace
}  // namespace ombrix
