// Promotion through the hooks: a loop past the threshold runs as a chunk on
// the interpreter's cells, and its stores keep the tree walker's checks.
#include "interp/vm/vm_hooks.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../interp_test_util.hpp"
#include "interp/eval/cells.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

TEST(VmHooks, FrozenScalarStoreInsidePromotedLoopRaises) {
  InterpRef in = testing::interpOf("BEGIN { while (i < 100) { i++; if (i == 70) k = 1 } }");
  Cell* k = globalCell(*in, "k");
  cellSetValue(*k, newAwkValueNum(5));
  k->kind = ckScalar;
  k->frozen = true;
  installVmHooks(*in, false);
  try {
    runProgram(*in);
    ADD_FAILURE() << "the frozen k was assigned";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ombrix: cannot reassign frozen scalar 'k' (slot is immutable)");
  }
  EXPECT_EQ(cellGetNum(*globalCell(*in, "i")), 70);
  EXPECT_EQ(cellGetNum(*k), 5);
}

TEST(VmHooks, PromotedLoopLeavesTheSameCells) {
  InterpRef in =
      testing::interpOf("BEGIN { for (i = 0; i < 500; i++) { s += i * 0.5; t = t \"\" (i % 2) } }");
  installVmHooks(*in, false);
  runProgram(*in);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "s")), 62375);
  AwkValue t = cellGetValue(*globalCell(*in, "t"));
  EXPECT_EQ(toStr(t).view().size(), 500u);
}

}  // namespace
}  // namespace ombrix
