// The frame stack's push budget: every push spends one, the callback runs
// when they are spent (before the push) and may raise or grant more.
#include <gtest/gtest.h>

#include <stdexcept>

#include "interp/exec/interp.hpp"

namespace ombrix {
namespace {

struct Budget {
  FrameStack* frames;
  int calls = 0;
  bool raise = false;
};

void spent(void* ctx) {
  Budget& b = *static_cast<Budget*>(ctx);
  ++b.calls;
  if (b.raise) throw std::runtime_error("spent");
  b.frames->setPushBudget(2, spent, ctx);
}

TEST(FrameStackBudget, CountsPushesAndGrantsMore) {
  FrameStack fs;
  Budget b{&fs};
  fs.setPushBudget(3, spent, &b);
  for (int i = 0; i < 3; ++i) fs.push_back(Frame{});
  EXPECT_EQ(b.calls, 0);
  fs.push_back(Frame{});  // the fourth spends past the budget
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(fs.size(), 4u);
  fs.pushUncounted(Frame{});  // a frame put back is no call
  fs.push_back(Frame{});
  fs.push_back(Frame{});
  EXPECT_EQ(b.calls, 1);
  fs.push_back(Frame{});
  EXPECT_EQ(b.calls, 2);
}

TEST(FrameStackBudget, RaisingLeavesTheStackAsItWas) {
  FrameStack fs;
  Budget b{&fs, 0, true};
  fs.setPushBudget(1, spent, &b);
  fs.push_back(Frame{});
  EXPECT_THROW(fs.push_back(Frame{}), std::runtime_error);
  EXPECT_EQ(fs.size(), 1u);
  fs.clearPushBudget();
  for (int i = 0; i < 1000; ++i) fs.push_back(Frame{});
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(fs.size(), 1001u);
}

}  // namespace
}  // namespace ombrix
