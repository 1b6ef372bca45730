// Collection literals and field access: each literal kind, evaluation order,
// dict key order and numeric keys, and the compile-time reflection on struct
// and enum types (with the run-time fallback to a plain field read).
#include "interp/eval/coll_literals.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// Loads the collections module before each program, so a test can run on its own or in any order.
// The result is the captured output, which is why expected texts end in the newline that print
// adds. An error in the program is not caught here and reaches the caller as an exception.
std::string runDorrik(std::string_view src) {
  initCollectionsModule();
  return testing::runCaptured(src);
}

// The text is copied into a std::string, so the result does not depend on how long the Str made by
// toStr lives.
std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }

// The helper t(x) appends its argument to the global s and returns it, so s records evaluation
// order: "k1v1k2v2" shows each key evaluated just before its own value. A set keeps the first of
// equal elements, so 9 down to 1 followed by another 1 prints nine elements. Dict keys print in
// insertion order, and the number key 3 prints as "3".
TEST(CollectionLiterals, EachKindAndOrder) {
  struct Case {
    const char* program;
    const char* want;
  } cases[] = {
      {"BEGIN { print [1, 2, 3] }", "[1, 2, 3]\n"},
      {"BEGIN { print @Set[1, 1, 2] }", "[1, 2]\n"},
      {"BEGIN { print @Queue[1, 2], @Deque[3] }", "[1, 2] [3]\n"},
      {"BEGIN { print {\"b\": 1, \"a\": 2, 3: 4} }", "{\"b\": 1, \"a\": 2, \"3\": 4}\n"},
      {"BEGIN { print keys({2: 0, 1: 0}) }", "[\"2\", \"1\"]\n"},
      {"BEGIN { print [], {} }", "[] {}\n"},
      {"function t(x) { s = s x; return x } BEGIN { d = {t(\"k1\"): t(\"v1\"), t(\"k2\"): "
       "t(\"v2\")}; print s }",
       "k1v1k2v2\n"},
      {"function t(x) { s = s x; return x } BEGIN { l = [t(1), t(2), t(3)]; print s }", "123\n"},
      // Literals longer than the ones held on the stack.
      {"BEGIN { print [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], @Set[9, 8, 7, 6, 5, 4, 3, 2, 1, 1] }",
       "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10] [9, 8, 7, 6, 5, 4, 3, 2, 1]\n"},
      {"BEGIN { print {\"i\": 1, \"h\": 2, \"g\": 3, \"f\": 4, \"e\": 5, \"d\": 6, \"c\": 7, "
       "\"b\": 8, \"a\": 9} }",
       "{\"i\": 1, \"h\": 2, \"g\": 3, \"f\": 4, \"e\": 5, \"d\": 6, \"c\": 7, \"b\": 8, \"a\": "
       "9}\n"},
      {"function t(x) { s = s x; return x } BEGIN { l = [t(1), t(2), t(3), t(4), t(5), t(6), "
       "t(7), t(8), t(9)]; print s }",
       "123456789\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runDorrik(c.program), c.want) << c.program;
}

// The second element fails after the first has been evaluated. The error has to leave the whole
// run and not be swallowed while the list is built.
TEST(CollectionLiterals, ElementErrorsPropagate) {
  EXPECT_THROW(runDorrik("BEGIN { l = [1, unwrap(None())] }"), std::exception);
}

// The definitions are put straight into the interpreter's tables, so typeReflect is tested without
// running a declaration. A false result means the question does not apply: "fields" answers for
// structs, "variants" for enums, and an unknown type such as Q gets no answer even for "name".
TEST(TypeReflect, StructAndEnumQuestions) {
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  initCollectionsModule();
  in->structDefs.put("P", StrList{"x", "y"});
  in->enumDefs.put("Color", StrList{"Red", "Green"});
  AwkValue out;
  ASSERT_TRUE(typeReflect(*in, "Color", "variants", out));
  EXPECT_EQ(text(out), "[\"Red\", \"Green\"]");
  ASSERT_TRUE(typeReflect(*in, "P", "fields", out));
  EXPECT_EQ(text(out), "[\"x\", \"y\"]");
  ASSERT_TRUE(typeReflect(*in, "Color", "name", out));
  EXPECT_EQ(text(out), "Color");
  EXPECT_FALSE(typeReflect(*in, "Color", "fields", out));
  EXPECT_FALSE(typeReflect(*in, "P", "variants", out));
  EXPECT_FALSE(typeReflect(*in, "P", "size", out));
  EXPECT_FALSE(typeReflect(*in, "Q", "name", out));
}

// P is registered before both evaluations and the same node is used twice, so comptimeMode alone
// decides between reading a field of the variable P and listing the struct's fields.
TEST(FieldAccess, ReflectionOnlyAtCompileTime) {
  initCollectionsModule();
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  in->structDefs.put("P", StrList{"x", "y"});
  NodeRef access = newFieldAccess(newVar("P", 1, 1), "fields", 1, 1);
  AwkValue out;
  evalFieldAccess(*in, access.get(), out);
  EXPECT_EQ(text(out), "");  // P is an unset variable at run time
  in->comptimeMode = true;
  evalFieldAccess(*in, access.get(), out);
  EXPECT_EQ(text(out), "[\"x\", \"y\"]");
}

// The brackets make empty results visible: p.q names a field the struct lacks and (5).x reads a
// field of a number, and both print nothing instead of raising.
TEST(FieldAccess, MissingFieldsReadAsUninitialised) {
  EXPECT_EQ(
      runDorrik(
          "struct P { x: any }\nBEGIN { p = P(1); print p.x, \"[\" p.q \"]\", \"[\" (5).x \"]\" }"),
      "1 [] []\n");
}

// Names given as "b", "a" stay in that order; a sorted result would fail here.
TEST(StringList, NamesInOrder) {
  initCollectionsModule();
  EXPECT_EQ(text(stringListValue({"b", "a"})), "[\"b\", \"a\"]");
  EXPECT_EQ(text(stringListValue({})), "[]");
}

}  // namespace
}  // namespace ombrix
