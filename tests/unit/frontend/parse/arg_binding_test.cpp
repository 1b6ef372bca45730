// Named-argument binding, type-annotation text and instantiation, the
// integer-like type test, type-mode names and coercion helper names.
#include <gtest/gtest.h>

#include "frontend/parse/arg_binding.hpp"

namespace ombrix {
namespace {

using Slots = std::vector<std::int64_t>;

// Slot i holds the index of the argument bound to parameter i, or -1 when nothing is bound. Names
// {"y", "x"} for parameters x, y give {1, 0}: x takes argument 1 and y takes argument 0. An empty
// name marks a positional argument, and names beyond argc are ignored, so {"y"} with argc 0 binds
// nothing.
TEST(BindNamedArgs, Cases) {
  struct Row {
    StrList names;
    std::size_t argc;
    StrList params;
    Slots slots;
    const char* error;
  };
  const Row rows[] = {
      {{}, 3, {"x", "y"}, {0, 1}, ""},
      {{}, 1, {"x", "y"}, {0, -1}, ""},
      {{"", "y"}, 2, {"x", "y"}, {0, 1}, ""},
      {{"y", "x"}, 2, {"x", "y"}, {1, 0}, ""},
      {{"", "x"}, 2, {"x", "y"}, {}, "parameter 'x' is bound more than once"},
      {{"z"}, 1, {"x", "y"}, {}, "call has no parameter named 'z'"},
      {{"X"}, 1, {"x"}, {}, "call has no parameter named 'X'"},
      {{"", "k"}, 2, {}, {}, "call has no parameter named 'k'"},
      {{""}, 2, {}, {}, ""},
      {{"y"}, 0, {"x", "y"}, {-1, -1}, ""},
      // A short name list leaves the rest positional; the counter does not
      // skip a named slot (the parser never lets a positional follow a name).
      {{"", "y"}, 3, {"x", "y", "z"}, {0, 2, -1}, ""},
      {{"z", ""}, 2, {"x", "y", "z"}, {1, -1, 0}, ""},
  };
  for (const Row& r : rows) {
    ArgBinding b = bindNamedArgs(r.names, r.argc, r.params);
    EXPECT_EQ(b.error, r.error);
    // Rows that expect an error leave their slots empty as filler, so slots are compared only when
    // binding succeeded.
    if (b.error.empty()) {
      EXPECT_EQ(b.slots, r.slots);
    }
    // Runs for failed bindings too: destroying must leave both the slots and the error text empty.
    destroyArgBinding(b);
    EXPECT_TRUE(b.slots.empty());
    EXPECT_TRUE(b.error.empty());
  }
}

TypeExprRef t(const char* name, TypeList params = {}) {
  return newTypeExpr(name, std::move(params), 2, 3);
}

TEST(TypeExprRoutines, Text) {
  EXPECT_EQ(typeExprText(nullptr), "dyn");
  EXPECT_EQ(typeExprText(t("int")), "int");
  EXPECT_EQ(typeExprText(t("A", {t("B"), t("C", {t("D")})})), "A[B, C[D]]");
}

// Pointer identity matters here. A bare name found in the table yields the table's own node, while
// a name not in the table and a type with arguments both yield a new node, so the template is
// never handed back. List[T] becomes a new List whose first parameter is the very node bound to T.
TEST(TypeExprRoutines, Substitution) {
  TypeExprRef bound = t("int");
  TypeBindings table{{"T", bound}};
  EXPECT_FALSE(substituteTypeParams(nullptr, table));
  EXPECT_EQ(substituteTypeParams(t("T").get(), table).get(), bound.get());
  TypeExprRef list = t("List", {t("T")});
  TypeExprRef inst = substituteTypeParams(list.get(), table);
  EXPECT_NE(inst.get(), list.get());
  EXPECT_EQ(inst->params[0].get(), bound.get());
  EXPECT_EQ(inst->line, 2);
  EXPECT_EQ(inst->col, 3);
  TypeExprRef other = t("U");
  TypeExprRef copy = substituteTypeParams(other.get(), table);
  EXPECT_NE(copy.get(), other.get());
  EXPECT_EQ(copy->name, "U");
  // A name with arguments is never looked up.
  TypeExprRef withArgs = substituteTypeParams(t("T", {t("x")}).get(), table);
  EXPECT_EQ(typeExprText(withArgs), "T[x]");
}

TEST(TypeExprRoutines, IntOrBool) {
  // byte is u8 under another name.
  for (const char* n : {"i8", "u8", "byte", "i16", "u16", "i32", "u32", "i64", "int", "bool"})
    EXPECT_TRUE(isIntOrBoolType(t(n).get())) << n;
  // The unsigned types accepted stop at 32 bits, so u64 and its alias uint are refused, and
  // matching is case-sensitive.
  for (const char* n : {"u64", "uint", "f64", "Int"})
    EXPECT_FALSE(isIntOrBoolType(t(n).get())) << n;
  EXPECT_FALSE(isIntOrBoolType(t("int", {t("x")}).get()));
  EXPECT_FALSE(isIntOrBoolType(nullptr));
}

TEST(TypeExprRoutines, ModeAndCoercionNames) {
  EXPECT_EQ(typeModeName(TypeMode::coerce), "coerce");
  EXPECT_EQ(typeModeName(TypeMode::warn), "warn");
  EXPECT_EQ(typeModeName(TypeMode::fail), "fail");
  EXPECT_EQ(typeModeName(TypeMode::strict), "strict");
  // A value outside the enumerators gives an empty name instead of failing.
  EXPECT_EQ(typeModeName(static_cast<TypeMode>(9)), "");
  const std::pair<const char*, const char*> rows[] = {
      {"int", "ombrixCoerceI64"},
      {"i64", "ombrixCoerceI64"},
      {"i32", "ombrixCoerceI32"},
      {"i16", "ombrixCoerceI16"},
      {"i8", "ombrixCoerceI8"},
      {"uint", "ombrixCoerceU64"},
      {"u64", "ombrixCoerceU64"},
      {"u32", "ombrixCoerceU32"},
      {"u16", "ombrixCoerceU16"},
      {"byte", "ombrixCoerceU8"},
      {"u8", "ombrixCoerceU8"},
      {"f32", "ombrixCoerceF32"},
      {"f64", ""},
      {"", ""},
      {"Int", ""},
  };
  // An empty helper name means the type has no coercion helper, which covers f64 as well as
  // unknown names. Aliases share one helper: int with i64, uint with u64, byte with u8.
  for (const auto& [type, helper] : rows) EXPECT_EQ(coerceHelperName(type), helper) << type;
}

}  // namespace
}  // namespace ombrix
