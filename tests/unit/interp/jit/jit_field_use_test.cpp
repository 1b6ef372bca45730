// Which record fields a rule action reads as numbers (the slots a record
// unit is given), and every use that keeps the action off the field route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../interp_test_util.hpp"
#include "interp/jit/jit_eligible.hpp"

namespace ombrix {
namespace {

struct FieldUseCase {
  const char* src;
  std::vector<int64_t> nums;
  bool usesNF;
  bool ok;
};

TEST(JitFieldUse, FieldsReadAsNumbersInOrderOfFirstUse) {
  initAnalyzer();
  const FieldUseCase cases[] = {
      {"{ s += 2 * $3 }", {3}, false, true},
      {"{ a += $2; b += $3; c += $2 * $5 }", {2, 3, 5}, false, true},
      {"{ x = NF }", {}, true, true},
      {"{ n += NF; s += $2 }", {2}, true, true},
      {"{ s += sqrt($4) + int($1) - atan2($2, $3) }", {4, 1, 2, 3}, false, true},
      {"{ s += -$2 + +$3 }", {2, 3}, false, true},
      {"{ s += x ? $2 : $3 }", {2, 3}, false, true},
      {"{ s += $2 ^ 2 % $3 / $1 }", {2, 3, 1}, false, true},
      // A plain assignment keeps the field's text: no float64 slot.
      {"{ x = $3 }", {}, false, false},
      {"{ $3 = 1 }", {}, false, false},
      {"{ $2++ }", {}, false, false},
      {"{ $1 += 2 }", {}, false, false},
      // Comparisons and truth tests see strnums.
      {"{ if ($1 > 0) s++ }", {}, false, false},
      {"{ s += $2 ? 1 : 0 }", {}, false, false},
      {"{ s += !$1 }", {}, false, false},
      {"{ s += length($1) }", {}, false, false},
      {"{ s += ($1 $2) }", {}, false, false},
      // Only constant fields above 0 have a slot.
      {"{ s += $0 }", {}, false, false},
      {"{ s += $i }", {}, false, false},
      {"{ s += $1.5 }", {}, false, false},
      {"{ s += $20000000 }", {}, false, false},
      // No field at all: nothing for the field route.
      {"{ s++ }", {}, false, false},
  };
  for (const FieldUseCase& c : cases) {
    NodeRef prog = parseSourceRaising(c.src, dlCommon2024, "", false, "", false);
    const Node* action = nullptr;
    for (const NodeRef& it : prog->items())
      if (it && it->kind() == nkRule) action = it->ruleAction().get();
    ASSERT_NE(action, nullptr) << c.src;
    FieldUse u = collectFieldUse(action);
    EXPECT_EQ(u.ok, c.ok) << c.src;
    if (!c.ok) continue;
    EXPECT_EQ(u.nums, c.nums) << c.src;
    EXPECT_EQ(u.usesNF, c.usesNF) << c.src;
  }
}

}  // namespace
}  // namespace ombrix
