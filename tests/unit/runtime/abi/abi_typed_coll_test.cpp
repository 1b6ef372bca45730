// Dict iterators left behind by a loop that did not end them (a return
// from inside the loop, a failure) go with the frame they were started in;
// numeric stores into Dicts of narrow value types, and subscript reads of
// absent keys.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/abi/core/abi_coll.hpp"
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

TEST(AbiTypedDictStores, NarrowValueTypesConvertEachNumericStore) {
  ombrix_rt_init();
  int f = ombrix_coll_dict_int_float(nullptr, nullptr, 0, "f32", "coerce");
  ombrix_bi_dict_i_set_num(f, 1, 0.1);
  EXPECT_EQ(ombrix_dict_int_float_get(f, 1), double(0.1f));
  int w = ombrix_coll_dict_int_float(nullptr, nullptr, 0, "f64", "coerce");
  ombrix_bi_dict_i_set_num(w, 1, 0.1);
  EXPECT_EQ(ombrix_dict_int_float_get(w, 1), 0.1);
  int u = ombrix_coll_dict_str_int(nullptr, nullptr, 0, "u8", "coerce");
  ombrix_bi_dict_s_set_num(u, "a", 257);
  EXPECT_EQ(ombrix_dict_str_int_get(u, "a"), 1);
  EXPECT_FALSE(abi().failed);
}

TEST(AbiTypedDictReads, AnAbsentKeyIsTheUninitialisedValue) {
  ombrix_rt_init();
  long long ks[1] = {1};
  double vs[1] = {2.5};
  int d = ombrix_coll_dict_int_float(ks, vs, 1, "f64", "fail");
  int absent[1] = {ombrix_v_num(9)};
  int got = ombrix_result_get_path(d, absent, 1);
  // Equal to 0 and to "" at once, as no number or text would be.
  EXPECT_EQ(ombrix_v_cmp(got, ombrix_v_num(0), 4), 1);
  EXPECT_EQ(ombrix_v_cmp(got, ombrix_v_str(""), 4), 1);
  int present[1] = {ombrix_v_num(1)};
  EXPECT_EQ(ombrix_vh_num(ombrix_result_get_path(d, present, 1)), 2.5);
  EXPECT_FALSE(abi().failed);
}

}  // namespace
