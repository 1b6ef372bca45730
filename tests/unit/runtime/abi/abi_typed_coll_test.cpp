// Dict iterators left behind by a loop that did not end them (a return
// from inside the loop, a failure) go with the frame they were started in.
#include <gtest/gtest.h>

#include "runtime/abi/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace {

using ombrix::abi;

TEST(AbiDictIters, FramePopDropsTheFramesIterators) {
  ombrix_rt_init();
  ombrix_call_push(0);
  long long ks[2] = {1, 2};
  long long vs[2] = {10, 20};
  int d = ombrix_coll_dict_int_int(ks, vs, 2, "int", "warn");
  int outer = ombrix_dict_iter_start(d);
  ombrix_call_push(0);
  // Two loops of a called function, left by return: neither was ended.
  ombrix_dict_iter_start(d);
  ombrix_dict_iter_start(d);
  EXPECT_EQ(abi().ombrixDictIters.size(), 3u);
  ombrix::abiDropDictIters(abi(), size_t(abi().ombrixFrameDepth));
  ombrix_call_pop();
  ASSERT_EQ(abi().ombrixDictIters.size(), 1u);
  // The caller's loop goes on and ends as usual.
  EXPECT_EQ(ombrix_dict_iter_len(outer), 2);
  EXPECT_EQ(ombrix_dict_iter_int_val(outer, 1), 20);
  ombrix_dict_iter_end(outer);
  EXPECT_TRUE(abi().ombrixDictIters.empty());
  ombrix_call_pop();
  EXPECT_FALSE(abi().failed);
}

TEST(AbiDictIters, DroppingAtTheOutermostDepthKeepsIteratorsOutsideFrames) {
  ombrix_rt_init();
  long long ks[1] = {1};
  int d = ombrix_coll_dict_int_int(ks, ks, 1, "int", "warn");
  ombrix_dict_iter_start(d);
  ombrix_call_push(0);
  ombrix_dict_iter_start(d);
  ombrix::abiDropDictIters(abi(), 1);
  EXPECT_EQ(abi().ombrixDictIters.size(), 1u);
  ombrix_call_pop();
  ombrix_dict_iter_end(0);
  EXPECT_TRUE(abi().ombrixDictIters.empty());
}

}  // namespace
