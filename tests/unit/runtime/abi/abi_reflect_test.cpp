// The string scans read their subject in place from a value handle, a
// global slot or a local slot, with the same answers; a number given as a
// handle leaves its parsed number cached in that entry.
#include <gtest/gtest.h>

#include "runtime/abi/core/abi_coll.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace {

using ombrix::abi;
using ombrix::AwkValue;
using ombrix::newAwkValue;

int pushText(const char* t) { return ombrix::abiPushValue(abi(), newAwkValue(t)); }

TEST(AbiScans, HandleGlobalAndLocalSubjectsAgree) {
  ombrix_rt_init();
  ombrix_call_push(2);
  const char* subject = "key=value; k2=v2";
  abi().ombrixGlobals.assign(1, newAwkValue(subject));
  abi().ombrixFrames[0].locals[1] = newAwkValue(subject);
  int h = pushText(subject);
  struct Row {
    const char* needle;
    double start;
  } rows[] = {{"k", 1}, {"k", 2}, {"=", -5}, {"v2", 100}, {"", 3}, {"zz", 1}};
  for (const Row& r : rows) {
    int n = pushText(r.needle);
    int st = ombrix::abiPushValue(abi(), ombrix::newAwkValueNum(r.start));
    double viaHandle = ombrix_bi_str_index_from(h, n, st);
    EXPECT_EQ(ombrix_g_str_index_from(0, n, r.start), viaHandle) << r.needle << " " << r.start;
    EXPECT_EQ(ombrix_l_str_index_from(1, n, r.start), viaHandle) << r.needle << " " << r.start;
    double at = ombrix_bi_str_prefix_at(h, n, st);
    EXPECT_EQ(ombrix_g_str_prefix_at(0, n, r.start), at);
    EXPECT_EQ(ombrix_l_str_prefix_at(1, n, r.start), at);
    double sw = ombrix_bi_str_starts_with(h, n), ew = ombrix_bi_str_ends_with(h, n);
    EXPECT_EQ(ombrix_g_str_starts_with(0, n), sw);
    EXPECT_EQ(ombrix_l_str_starts_with(1, n), sw);
    EXPECT_EQ(ombrix_g_str_ends_with(0, n), ew);
    EXPECT_EQ(ombrix_l_str_ends_with(1, n), ew);
  }
  EXPECT_EQ(ombrix_l_str_index_from(1, pushText("="), -5), 4);
  EXPECT_FALSE(abi().failed);
  ombrix_call_pop();
}

TEST(AbiScans, NumberHandlesKeepTheirParsedNumber) {
  ombrix_rt_init();
  ombrix_call_push(0);
  int subject = pushText("abcabc");
  int start = pushText("3");
  int needle = pushText("b");
  EXPECT_FALSE(abi().ombrixVals[size_t(start)].flags & ombrix::flagNumValid);
  EXPECT_EQ(ombrix_bi_str_index_from(subject, needle, start), 5);
  const AwkValue& v = abi().ombrixVals[size_t(start)];
  EXPECT_TRUE(v.flags & ombrix::flagNumValid);
  EXPECT_EQ(v.numVal, 3);
  // A needle is read as text and left as it was.
  int numNeedle = ombrix::abiPushValue(abi(), ombrix::newAwkValueNum(1));
  EXPECT_EQ(ombrix_bi_str_index_from(pushText("x1"), numNeedle, start), 0);
  EXPECT_FALSE(abi().ombrixVals[size_t(numNeedle)].flags & ombrix::flagStrValid);
  ombrix_call_pop();
}

}  // namespace
