// Field numbers as compiled code converts them: a read's number outside the
// 64-bit range names no field (the smallest int64 in the message), a
// store's saturates, NaN being field 0, as the interpreter takes each.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace ombrix {
namespace {

class AbiFields : public ::testing::Test {
 protected:
  void SetUp() override { ombrix_rt_init(); }
  void TearDown() override { EXPECT_EQ(abiTakePendingFailure(), ""); }
};

constexpr const char* kOut = "ombrix: trying to access out of range field ";

TEST_F(AbiFields, ReadAndStoreNumbersConvertAsTheInterpreterDoes) {
  struct Row {
    double x;
    int read;
    std::string readFail;
    int store;
    std::string storeFail;
  };
  const double nan = std::nan("");
  const Row rows[] = {
      {3.9, 3, "", 3, ""},
      {-0.5, 0, "", 0, ""},
      {10000000, 10000000, "", 10000000, ""},
      {10000001, 0, "10000001", 0, "10000001"},
      {-3, 0, "-3", 0, "-3"},
      {1e19, 0, "-9223372036854775808", 0, "9223372036854775807"},
      {1e30, 0, "-9223372036854775808", 0, "9223372036854775807"},
      {-1e30, 0, "-9223372036854775808", 0, "-9223372036854775808"},
      {nan, 0, "-9223372036854775808", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    EXPECT_EQ(ombrix_field_index(r.x), r.read);
    EXPECT_EQ(abiTakePendingFailure(), r.readFail.empty() ? "" : kOut + r.readFail);
    EXPECT_EQ(ombrix_field_store_index(r.x), r.store);
    EXPECT_EQ(abiTakePendingFailure(), r.storeFail.empty() ? "" : kOut + r.storeFail);
  }
}

}  // namespace
}  // namespace ombrix
