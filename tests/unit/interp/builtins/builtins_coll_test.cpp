// The collection and path families: which names they claim (both spellings
// share one operation, no other forms), the Ok/Err builder's field lists, and
// the argument order of the path built-ins.
#include "interp/builtins/builtins_coll.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frontend/registry/builtin_registry.hpp"
#include "interp/builtins/builtins_path.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// Checks the two families at two levels: name lookups called directly, which answer an operation
// number or -1, and whole programs whose printed text is compared. The modules are set up before
// programs run or structs are built; runDorrik does this on each call, so the setup has to bear
// being repeated in one process. Evaluation order is made visible by a script function t that
// appends its argument to the global s and returns it.
void initModules() {
  initValueModule();
  initStructModule();
  initCollectionsModule();
  initBuiltinTables();
}

// A run-time error comes back as a line of text beginning with "error: ", so failing and
// succeeding programs can share one table.
std::string runDorrik(std::string_view src) {
  initModules();
  return testing::runReportingErrors(src);
}

TEST(CollFamily, BothSpellingsShareAnOperation) {
  initModules();
  const char* pairs[][2] = {{"keys", "Keys"},          {"values", "Values"},
                            {"sort", "Sort"},          {"is_empty", "IsEmpty"},
                            {"pop_back", "PopBack"},   {"push_front", "PushFront"},
                            {"is_subset", "IsSubset"}, {"slice", "Slice"}};
  for (auto& p : pairs) {
    // This check must accompany the comparison: two unclaimed names would both give -1 and compare
    // equal.
    EXPECT_GE(collBuiltinOp(p[0]), 0) << p[0];
    EXPECT_EQ(collBuiltinOp(p[0]), collBuiltinOp(p[1])) << p[1];
  }
}

TEST(CollFamily, NamesItDoesNotClaim) {
  // A capitalised form is not implied by the lower-case one: Map and Filter are refused here,
  // while map and filter are claimed below.
  for (const char* n :
       {"Map", "Filter", "IsSome", "Unwrap", "push", "pop", "get_path", "length", ""})
    EXPECT_EQ(collBuiltinOp(n), -1) << n;
  for (const char* n :
       {"map", "filter", "reduce", "find", "and_then", "map_err", "dk_try", "unwrap_or"})
    EXPECT_GE(collBuiltinOp(n), 0) << n;
}

TEST(PathFamily, Names) {
  EXPECT_EQ(pathBuiltinOp("get_path"), pathBuiltinOp("GetPath"));
  EXPECT_EQ(pathBuiltinOp("delete_path"), pathBuiltinOp("DeletePath"));
  EXPECT_GE(pathBuiltinOp("ValueCOWReset"), 0);
  EXPECT_GE(pathBuiltinOp("MakeCollection"), 0);
  EXPECT_EQ(pathBuiltinOp("getpath"), -1);
  EXPECT_EQ(pathBuiltinOp("TypeName"), -1);  // the struct names are tried first, apart
}

TEST(ResultStruct, DeclaredFieldsOrDefaults) {
  initModules();
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  AwkValue v = newAwkValueNum(5);
  // With no declared struct, the builder falls back to the field name value for Ok and error for
  // Err.
  EXPECT_EQ(toStr(makeResultStruct(*in, "Ok", v)).view(), "Ok{value: 5}");
  EXPECT_EQ(toStr(makeResultStruct(*in, "Err", v)).view(), "Err{error: 5}");
  // Once Err is declared in the interpreter, its first field name replaces the default, so the
  // same call now prints reason.
  in->structDefs.put("Err", StrList{"reason"});
  EXPECT_EQ(toStr(makeResultStruct(*in, "Err", v)).view(), "Err{reason: 5}");
}

// In the first call the keys add "ab" to s, then the root adds its text, then the value adds 1,
// while d itself stays unchanged. The second call stores into d directly and leaves s as "ab2".
// The final print runs get_path before it reads s, so s already includes the keys and root of that
// call.
TEST(PathFamily, KeysRunBeforeTheRootAndTheValueLast) {
  // t(d) hands the function a copy of d: the store goes to that copy.
  EXPECT_EQ(runDorrik("function t(x) { s = s x; return x }\n"
                      "BEGIN { d = {\"a\": {}}; set_path(t(d), t(\"a\"), t(\"b\"), t(1)); "
                      "print s, d; s = \"\"; set_path(d, t(\"a\"), t(\"b\"), t(2)); "
                      "print get_path(t(d), t(\"a\"), t(\"b\")), s }"),
            "ab{\"a\": {}}1 {\"a\": {}}\n2 ab2ab{\"a\": {\"b\": 2}}\n");
}

// In the first program io changes a to [99, 2] through its inout parameter; cp then changes its
// own copy to [99, 42], and a keeps its 2. In the second, the path ending in "h" is absent and
// gives 0, and deleting "g" removes just that entry, leaving an empty dictionary under "f".
TEST(PathFamily, ParameterModesAndLongKeyLists) {
  struct Case {
    const char* program;
    const char* want;
  } cases[] = {
      // inout and copy parameters store by value and write the root back.
      {"function io(inout p) { set_path(p, 0, 99) }\n"
       "function cp(copy p) { set_path(p, 1, 42); return p }\n"
       "BEGIN { a = [1, 2]; io(a); e = cp(a); print a, e }",
       "[99, 2] [99, 42]\n"},
      // Key lists longer than the ones held on the stack.
      {"BEGIN { d = {}; set_path(d, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", 1); "
       "print get_path(d, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\"), "
       "exists_path(d, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"h\"); "
       "delete_path(d, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\"); print d }",
       "1 0\n{\"a\": {\"b\": {\"c\": {\"d\": {\"e\": {\"f\": {}}}}}}}\n"},
      {"function t(x) { s = s x; return x }\n"
       "BEGIN { d = {}; set_path(d, t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8)); print s }",
       "12345678\n"},
      // Subscripts after a parenthesised value read like get_path.
      {"BEGIN { print ([[[[[[1]]]]]])[0][0][0][0][0][0], ([5, 6])[1] }", "1 6\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runDorrik(c.program), c.want) << c.program;
}

// reduce passes the accumulator first: 10 - 1 - 2 - 3 = 4. find wants a function for a list but
// searches bytes, where "c" from offset 3 is at 5. dk_try turns the error into an Err value.
// Missing arguments surface as index errors: slice with two arguments asks for index 2 when 0 and
// 1 exist.
TEST(CollFamily, CallsAndErrors) {
  struct Case {
    const char* program;
    const char* want;
  } cases[] = {
      {"BEGIN { print map([1, 2], lambda(x) { return x * 3 }) }", "[3, 6]\n"},
      {"BEGIN { print reduce([1, 2, 3], 10, lambda(a, x) { return a - x }) }", "4\n"},
      {"BEGIN { print filter([1, 2], 5) }", "error: ombrix: filter expects a callable function\n"},
      {"BEGIN { print and_then(Some(1), 2) }",
       "error: ombrix: and_then expects a callable function\n"},
      {"BEGIN { print find([1], \"x\") }", "error: ombrix: find expects a callable function\n"},
      {"BEGIN { print find(bytes(\"abcabc\"), \"c\", 3) }", "5\n"},
      {"BEGIN { print dk_try(lambda() { return unwrap(None()) }) }",
       "Err{error: ombrix: unwrap called on None}\n"},
      {"BEGIN { print keys() }", "error: index out of bounds, the container is empty\n"},
      {"BEGIN { print slice([1, 2, 3], 1) }", "error: index 2 not in 0 .. 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runDorrik(c.program), c.want) << c.program;
}

}  // namespace
}  // namespace ombrix
