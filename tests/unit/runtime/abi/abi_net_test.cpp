// The service entries' common shape, seen on the network family: optional
// handles and their defaults, the number result, and a handle outside the
// table answered with the neutral result and nothing appended.
#include <gtest/gtest.h>

#include <string>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"

namespace {

using namespace ombrix;

class AbiNet : public ::testing::Test {
 protected:
  void SetUp() override {
    abiTakePendingFailure();
    ombrix_rt_init();
  }
  void TearDown() override { abiTakePendingFailure(); }
};

TEST_F(AbiNet, OptionalHandlesTakeTheirDefaultWhenNegative) {
  AbiState& s = ombrix::abi();
  int present = ombrix_v_str("250");
  struct Case {
    int handle;
    double def;
    double want;
  };
  const Case cases[] = {
      {OMBRIX_ARG_ABSENT, -1, -1}, {-1, 65536, 65536}, {-5, 0, 0}, {present, 5000, 250}};
  for (const Case& c : cases) {
    AwkValue v = abiOptArg(s, c.handle, c.def);
    EXPECT_EQ(toNum(v), c.want) << c.handle;
    if (c.handle < 0) {
      EXPECT_TRUE(v.flags & flagNumValid) << c.handle;
    }
  }
  EXPECT_THROW(abiOptArg(s, int(s.ombrixVals.size()), 0), std::exception);
}

TEST_F(AbiNet, NumberResultsConvertText) {
  EXPECT_EQ(abiNumResult(newAwkValue("12abc")), 12);
  EXPECT_EQ(abiNumResult(newAwkValueNum(-3)), -3);
  EXPECT_EQ(abiNumResult(newAwkValue("")), 0);
}

TEST_F(AbiNet, HandleOutsideTheTableAppendsNothing) {
  AbiState& s = ombrix::abi();
  int len = int(s.ombrixVals.size());
  EXPECT_EQ(ombrix_net_port(len), 0.0);
  EXPECT_EQ(int(s.ombrixVals.size()), len);
  EXPECT_EQ(abiTakePendingFailure(),
            "ombrix: value handle " + std::to_string(len) + " out of range");
  EXPECT_EQ(ombrix_net_host(-1), 0);
  EXPECT_EQ(int(s.ombrixVals.size()), len);
  EXPECT_FALSE(abiTakePendingFailure().empty());
  // While a failure is pending, later entries do nothing.
  ombrix_net_port(len);
  EXPECT_EQ(ombrix_net_last_error(), 0);
  EXPECT_EQ(int(s.ombrixVals.size()), len);
}

TEST_F(AbiNet, NewHandleIsTheLastEntry) {
  AbiState& s = ombrix::abi();
  int h = ombrix_tls_backend();
  EXPECT_EQ(size_t(h) + 1, s.ombrixVals.size());
  EXPECT_STREQ(ombrix_vh_str(h), "openssl");
}

}  // namespace
