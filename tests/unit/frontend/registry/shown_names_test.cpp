// The names messages show: every internal renaming undone, any other name
// left as written.
#include "frontend/registry/shown_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frontend/modules/ns_mangle.hpp"

namespace ombrix {
namespace {

TEST(ShownNames, UndoesEachRenaming) {
  const std::string stats = mangleNsName({"stats"}, "mean", "hash");
  struct Case {
    std::string internal;
    const char* want;
  } cases[] = {
      {"mean", "mean"},
      {stats, "stats.mean"},                   // a namespaced function
      {stats + "__i64", "stats.mean"},         // its specialised clone
      {"f__i64_str_f64", "f"},                 // a clone of a plain function
      {"_f__of_0123456789abcdef", "_f"},       // one file's private function
      {"_f__of_0123456789abcdef__i64", "_f"},  // its clone
      {"_f__of_0123", "_f__of_0123"},          // no whole file hash
      {"__ombrix_let_total_3", "total"},       // a let-renamed local
      {"__ombrix_static_count_12", "count"},   // a hoisted static
      {"__ombrix_let_x", "__ombrix_let_x"},    // no counter: not a renaming
      {"__ombrix_case_1", "__ombrix_case_1"},  // a lowering's own temporary
      {"f__int", "f__int"},                    // not a signature suffix
      {"my__var", "my__var"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shownName(c.internal), c.want) << c.internal;
}

}  // namespace
}  // namespace ombrix
