// Array entries of the C ABI where the state behind them matters: subscripts
// under a changed CONVFMT, variable and field keys, lane saturation, storage
// the integer path strands, failures pending on entry, and the for-in stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"

using namespace ombrix;

namespace {

class AbiArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix_rt_init();
    ombrix_call_push(8);
  }
  void TearDown() override {
    EXPECT_EQ(abiTakePendingFailure(), "");
    ombrix_call_pop();
  }
  static AbiState& st() { return ombrix::abi(); }
  static std::string str(const char* p) { return p ? p : "(null)"; }
};

TEST_F(AbiArrays, NumberKeysReachOneElementAndFollowConvfmt) {
  ombrix_a_init(1);
  st().gOmbrixCONVFMT = Str("%.2f");
  ombrix_a_incr_f(0, 3.0, 1);
  ombrix_a_incr_i(0, 3, 1);
  ombrix_a_incr(0, "3", 1);
  ombrix_a_incr_f(0, 3.5, 1);
  ombrix_a_incr_i(0, 9007199254740993LL, 1);
  std::string line = std::to_string(int(ombrix_a_get_num(0, "3")));
  for (const char* k : {"3.50", "3.5", "9007199254740993", "9007199254740992", "3", "3.0"})
    line += " " + std::to_string(ombrix_a_in(0, k));
  EXPECT_EQ(line, "3 1 0 1 0 1 0");
  // Integral numbers never go through CONVFMT, whatever it says.
  ombrix_a_incr_f(0, -1.0, 1);
  ombrix_a_incr_f(0, 1e20, 1);
  EXPECT_EQ(ombrix_a_in(0, "-1"), 1);
  EXPECT_EQ(ombrix_a_in(0, "100000000000000000000"), 1);
  EXPECT_EQ(str(ombrix_a_get_str_f(0, 0.25)), "");
  EXPECT_EQ(ombrix_a_in(0, "0.25"), 1);
}

TEST_F(AbiArrays, VariableKeys) {
  ombrix_a_init(1);
  st().ombrixGlobals.assign(4, abiEmptyValue());
  st().ombrixGlobals[0] = newAwkValueFromField("007");
  st().ombrixGlobals[1] = newAwkValueNum(7);
  st().ombrixGlobals[2] = newAwkValueNum(7.5);
  st().ombrixGlobals[3] = newAwkValueNum(-2);
  for (int slot = 0; slot < 4; slot++) ombrix_a_incr_k(0, 2, slot, 1);
  EXPECT_EQ(ombrix_a_in(0, "007"), 1);
  EXPECT_EQ(ombrix_a_in(0, "7"), 1);
  EXPECT_EQ(ombrix_a_in(0, "7.5"), 1);
  EXPECT_EQ(ombrix_a_in(0, "-2"), 1);
  EXPECT_EQ(ombrix_bi_length_arr(0), 4);
  // The number 7 took the integer path: it sits in the dense part.
  EXPECT_GE(st().ombrixArrays[0]->packedLen(), 8);
  st().gOmbrixCONVFMT = Str("%.2f");
  EXPECT_EQ(ombrix_a_in_k(0, 2, 2), 0);  // now the key 7.50
  abiLocal(st(), 0) = newAwkValue(Str("007"));
  EXPECT_EQ(ombrix_a_get_num_k(0, 1, 0), 1);
  ombrix_a_get_num_k(0, 2, 9);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: global slot 9 out of range");
}

TEST_F(AbiArrays, FieldKeys) {
  ombrix_a_init(1);
  splitRecord(st().gOmbrixRF, Str("x 007 y"), " ", false, false);
  ombrix_a_incr_fk(0, 2, 1);
  ombrix_a_incr_fk(0, 0, 1);
  ombrix_a_incr_fk(0, 9, 1);
  EXPECT_EQ(ombrix_a_in(0, "007"), 1);
  EXPECT_EQ(ombrix_a_in(0, "x 007 y"), 1);
  EXPECT_EQ(ombrix_a_in(0, ""), 1);
  // An assigned field is read through its value, under CONVFMT.
  setField(st().gOmbrixRF, 1, newAwkValueNum(2.5));
  EXPECT_EQ(ombrix_a_in_fk(0, 1), 0);
  ombrix_a_set_num_fk(0, 1, 4);
  EXPECT_EQ(ombrix_a_get_num(0, "2.5"), 4);
  // Field 0 stores through a value handle of its own; the assignment to
  // $1 rebuilt it.
  size_t vals = st().ombrixVals.size();
  ombrix_a_set_num_fk(0, 0, 6);
  EXPECT_EQ(st().ombrixVals.size(), vals + 1);
  EXPECT_EQ(ombrix_a_get_num(0, "2.5 007 y"), 6);
  ombrix_a_del_fk(0, 2);
  EXPECT_EQ(ombrix_a_in(0, "007"), 0);
  ombrix_a_in_fk(0, -1);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: trying to access out of range field -1");
}

// `a[$i] += $j` in one call answers what the two calls it replaces answer,
// on every storage, for fields in place, past the last one and assigned.
TEST_F(AbiArrays, FieldKeyedSumsMatchTheSeparateCalls) {
  struct Case {
    const char* record;
    int kf, nf, neg;
    bool assignKey;  // $kf assigned the number 2.5 first
  };
  const Case cases[] = {
      {"k1 5 x", 1, 2, 0, false},       {"k1 5 x", 1, 2, 1, false},
      {"01 3abc", 1, 2, 0, false},      {"7 1e2", 1, 2, 0, false},
      {"k1 5", 3, 2, 0, false},         {"k1 5", 1, 4, 0, false},
      {"k1 5 x", 2, 2, 0, false},       {"k1 5 x", 1, 2, 0, true},
      {"k1 0x10", 1, 2, 0, false},      {"  k2\t-2.5 ", 1, 2, 0, false},
      {"longer-key 4", 1, 2, 0, false}, {"k1\xff 7.5", 1, 2, 1, false},
      {"k1 5 x", 2, 3, 0, false},
  };
  // Each case also with the record split first (as a hinted scan leaves
  // it), where the in-place sum serves the second round.
  for (int storage = 0; storage < 6; storage++) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(storage) + " " + c.record);
      ombrix_a_init(2);
      if (storage % 3 == 1) {
        ombrix_a_set_num_array(0);
        ombrix_a_set_num_array(1);
      } else if (storage % 3 == 2) {
        ombrix_a_set_int_array(0, 0);
        ombrix_a_set_int_array(1, 0);
      }
      for (int round = 0; round < 3; round++) {
        splitRecord(st().gOmbrixRF, Str(c.record), " ", false, false);
        if (storage >= 3) ombrix_nf();
        if (c.assignKey) setField(st().gOmbrixRF, c.kf, newAwkValueNum(2.5));
        double x = ombrix_field_num(c.nf);
        double want = ombrix_a_incr_fk(1, c.kf, c.neg ? -x : x);
        EXPECT_EQ(ombrix_a_incr_fk_fnum(0, c.kf, c.nf, c.neg), want);
      }
      EXPECT_EQ(ombrix_bi_length_arr(0), ombrix_bi_length_arr(1));
      std::string key = str(ombrix_field_str(c.kf));
      EXPECT_EQ(ombrix_a_get_num(0, key.c_str()), ombrix_a_get_num(1, key.c_str()));
    }
  }
  // Field numbers outside the record's range fail as the field reads do.
  splitRecord(st().gOmbrixRF, Str("a 1"), " ", false, false);
  ombrix_a_incr_fk_fnum(0, -1, 2, 0);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: trying to access out of range field -1");
  ombrix_a_incr_fk_fnum(0, 1, 10000001, 0);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: trying to access out of range field 10000001");
  ombrix_a_incr_fk_fnum(5, 1, 2, 0);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: array handle 5 out of range");
}

TEST_F(AbiArrays, IntegerLanesSaturateButAnswerTheSum) {
  ombrix_a_init(2);
  ombrix_a_set_int_array(0, 0);
  ombrix_a_set_int_array(1, 1);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  ombrix_a_incr_f(0, 2, 9223372036854775807.0);
  EXPECT_EQ(st().ombrixIntArrays.at(0)->denseAt(2), kMax);
  EXPECT_EQ(ombrix_a_incr_f(0, 2, 1), 9223372036854775808.0);
  EXPECT_EQ(st().ombrixIntArrays.at(0)->denseAt(2), kMax);
  ombrix_a_incr_f(0, 3, -1e300);
  EXPECT_EQ(st().ombrixIntArrays.at(0)->denseAt(3), std::numeric_limits<int64_t>::min());
  ombrix_a_incr_i(1, 0, 1e300);
  ombrix_a_incr_i(1, 1, -1e300);
  EXPECT_EQ(ombrix_a_get_num_i(1, 0), 255);
  EXPECT_EQ(ombrix_a_get_num_i(1, 1), 0);
  // The view compiled code reads follows the dense part.
  EXPECT_EQ(st().ombrixIntArrays.at(0)->viewLen(), 4);
}

TEST_F(AbiArrays, RefusedGrowthStrandsTheElement) {
  ombrix_a_init(3);
  ombrix_a_set_num_array(1);
  ombrix_a_set_int_array(2, 0);
  int vh = ombrix_v_arr_f(0, 1);  // the uninitialised element
  for (int h = 0; h < 3; h++) {
    ombrix_a_set_f(h, 10000000.0, vh);
    ombrix_a_incr_i(h, 10000001, 2);
    EXPECT_EQ(ombrix_a_in_f(h, 10000000.0), 1) << h;
    EXPECT_EQ(ombrix_a_get_num_f(h, 10000001.0), 2) << h;
    EXPECT_EQ(ombrix_a_in(h, "10000001"), 1) << h;
  }
  EXPECT_TRUE(st().ombrixArrays[0]->denseStranded());
  EXPECT_TRUE(st().ombrixArrays[0]->hashHolds("10000000"));
  EXPECT_TRUE(st().ombrixNumArrays[1]->denseStranded());
  EXPECT_TRUE(st().ombrixIntArrays.at(2)->denseStranded());
}

TEST_F(AbiArrays, GrowthBringsStrandedElementsBack) {
  ombrix_a_init(3);
  ombrix_a_set_num_array(1);
  ombrix_a_set_int_array(2, 0);
  for (int h = 0; h < 3; h++) {
    ombrix_a_incr_i(h, 5000, 7);  // beyond the limit of an empty array
    for (int k = 0; k < 320; k++) ombrix_a_incr_i(h, k, 1);
    // Enough elements now for the growth: the stranded 7 moves to its slot.
    EXPECT_EQ(ombrix_a_incr_i(h, 5000, 1), 8) << h;
    EXPECT_EQ(ombrix_a_get_num(h, "5000"), 8) << h;
  }
  EXPECT_EQ(ombrix_bi_length_arr(0), 321);
  EXPECT_EQ(ombrix_bi_length_arr(1), 321);
  EXPECT_EQ(ombrix_bi_length_arr(2), 5001);  // every dense slot is an element
}

TEST_F(AbiArrays, PendingFailureStopsEveryForm) {
  ombrix_a_init(1);
  ombrix_a_get_num(4, "k");
  ombrix_a_incr_f(0, 1, 1);
  ombrix_a_incr_i(0, 1, 1);
  ombrix_a_incr(0, "k", 1);
  ombrix_a_set_f(0, 2, 0);
  EXPECT_EQ(ombrix_a_iter_start(0), 0);
  EXPECT_EQ(ombrix_a_get_str_f(0, 1), nullptr);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: array handle 4 out of range");
  EXPECT_EQ(ombrix_bi_length_arr(0), 0);
}

TEST_F(AbiArrays, SnapshotsNestAndLeaveWithTheirFrame) {
  ombrix_a_init(2);
  ombrix_a_incr(0, "outer", 1);
  ombrix_a_incr(1, "inner", 1);
  ASSERT_EQ(ombrix_a_iter_start(0), 1);
  ombrix_call_push(2);
  ASSERT_EQ(ombrix_a_iter_start(1), 1);
  EXPECT_EQ(str(ombrix_a_iter_key(0)), "inner");
  ASSERT_EQ(st().ombrixIterBuf.size(), 2u);
  // A call that returns from inside its loop leaves the caller's loop.
  abiDropIterSnapshots(st(), size_t(st().ombrixFrameDepth));
  ombrix_call_pop();
  EXPECT_EQ(str(ombrix_a_iter_key(0)), "outer");
  // The key reaches the variable as a string, as the interpreter stores it.
  ombrix_l_set_iterkey(1, 0);
  EXPECT_EQ(abiLocal(st(), 1).flags, newAwkValue(std::string_view("outer")).flags);
  EXPECT_EQ(abiLocal(st(), 1).strVal.view(), "outer");
  abiDropIterSnapshots(st(), 0);
  EXPECT_TRUE(st().ombrixIterBuf.empty());
}

}  // namespace
