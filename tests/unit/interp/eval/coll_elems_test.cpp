// Collection elements by subscript, as the interpreter runs them without the
// front end's checks: reads that add nothing, stores, compound updates and
// steps, nested subscripts, delete, and for-in keys, on lists and dicts.
#include "interp/eval/coll_elems.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/collections/collections.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

std::string runDorrik(std::string_view src) {
  initCollectionsModule();
  return testing::runReportingErrors(src);
}

TEST(CollElems, ReadsStoresAndUpdates) {
  struct Case {
    const char* program;
    const char* want;
  } cases[] = {
      {"BEGIN { l = [10, 20]; print l[1], \"[\" l[5] \"]\", l }", "20 [] [10, 20]\n"},
      {"BEGIN { d = {\"a\": 1}; print d[\"a\"], d[\"q\"] + 0, d }", "1 0 {\"a\": 1}\n"},
      {"BEGIN { l = [1, 2]; l[0] = 9; l[2] = 3; print l }", "[9, 2, 3]\n"},
      {"BEGIN { d = {}; d[\"k\"] += 5; d[\"k\"] *= 2; print d[\"k\"], d }", "10 {\"k\": 10}\n"},
      {"BEGIN { d = {}; d[\"n\"]++; x = d[\"n\"]++; y = --d[\"n\"]; print x, y, d }",
       "1 1 {\"n\": 1}\n"},
      {"BEGIN { l = [5]; l[0]--; print l[0] * 2 }", "8\n"},
      {"BEGIN { d = {\"a\": [1, 2]}; print d[\"a\", 1]; d[\"b\", \"c\"] = 3; print d }",
       "2\n{\"a\": [1, 2], \"b\": {\"c\": 3}}\n"},
      {"BEGIN { d = {\"a\": 1, \"b\": 2}; delete d[\"a\"]; print d; l = [1, 2, 3]; delete l[0]; "
       "print l }",
       "{\"b\": 2}\n[2, 3]\n"},
      {"BEGIN { d = {\"x\": 1, \"y\": 2}; for (k in d) print k, d[k]; l = [\"p\", \"q\"]; for (i "
       "in l) print i }",
       "x 1\ny 2\n0\n1\n"},
      {"BEGIN { d = {\"a\": [1]}; print (\"a\" in d), (\"b\" in d), ((\"a\", 0) in d), ((\"a\", 1) "
       "in d) }",
       "1 0 1 0\n"},
      {"BEGIN { l = [7]; s = @Set[\"x\"]; print (0 in l), (1 in l), (\"x\" in s), (\"y\" in s) }",
       "1 0 1 0\n"},
      {"BEGIN { a = [1]; b = a; b[0] = 2; print a, b }", "[1] [2]\n"},
      // A dictionary with native storage: absent keys read as uninitialised.
      {"BEGIN { let d: Dict[str, int] = {}; d[\"k\"] += 2; d[\"k\"]++; d[\"j\"]++; "
       "print d[\"k\"], d[\"j\"], d[\"q\"] + 0, d }",
       "3 1 0 {\"k\": 3, \"j\": 1}\n"},
      // Collections of integers step and add in int64, past 2^53 too, and
      // saturate at its bounds, the old value whole.
      {"BEGIN { let d: Dict[i64, i64] = {2: 9007199254740993}; x = d[2]++; d[2] += 1; "
       "print x, d[2]; let l: List[i64] = [9007199254740993]; l[0]--; y = --l[0]; print l[0], y }",
       "9007199254740993 9007199254740995\n9007199254740991 9007199254740991\n"},
      {"BEGIN { let d: Dict[str, int] = {\"a\": 9223372036854775806}; d[\"a\"]++; "
       "x = d[\"a\"]++; print x, d[\"a\"] }",
       "9223372036854775807 9223372036854775807\n"},
      {"BEGIN { let l: List[i64] = [-9223372036854775807]; l[0] -= 1; print l[0]; l[0] -= 1; "
       "print l[0] }",
       "-9223372036854775808\n-9223372036854775808\n"},
      // More subscripts than are held on the stack.
      {"BEGIN { x = {}; x[1, 2, 3, 4, 5] = 7; x[1, 2, 3, 4, 5] += 1; x[1, 2, 3, 4, 6]++; "
       "print x[1, 2, 3, 4, 5], ((1, 2, 3, 4, 5) in x), ((1, 2, 3, 4, 7) in x); "
       "delete x[1, 2, 3, 4, 5]; print x }",
       "8 1 0\n{\"1\": {\"2\": {\"3\": {\"4\": {\"6\": 1}}}}}\n"},
      {"BEGIN { d = {\"a\": 1}; delete d }",
       "error: delete: 'd' holds a collection; name the element to remove\n"},
      {"BEGIN { l = [1]; freeze l; l[0] = 2 }",
       "error: ombrix: cannot assign into a frozen collection (value is immutable)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runDorrik(c.program), c.want) << c.program;
}

TEST(CollElems, SubscriptsRunOnceLeftToRightBeforeTheValue) {
  EXPECT_EQ(runDorrik("function t(x) { s = s x; return x }\n"
                      "BEGIN { d = {}; d[t(\"a\"), t(\"b\")] = t(\"v\"); d[t(\"a\"), t(\"b\")] += "
                      "t(1); print s, d }"),
            "abvab1 {\"a\": {\"b\": 1}}\n");
}

}  // namespace
}  // namespace ombrix
