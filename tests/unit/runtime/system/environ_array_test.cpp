// ENVIRON from the process environment: values as field-like strnums, the
// text after the first "=" kept whole.
#include "runtime/system/environ_array.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

TEST(EnvironArrayTest, EntriesBecomeElements) {
  setenv("OMBRIX_T_HOME", "/home/u", 1);
  setenv("OMBRIX_T_N", "42", 1);
  setenv("OMBRIX_T_A", "b=c", 1);
  Ref<AwkArray> arr(new AwkArray());
  populateEnviron(*arr);
  EXPECT_EQ(toStr((*arr)["OMBRIX_T_HOME"]).view(), "/home/u");
  EXPECT_EQ(toStr((*arr)["OMBRIX_T_A"]).view(), "b=c");
  AwkValue n = (*arr)["OMBRIX_T_N"];
  EXPECT_TRUE(fromFieldSrc(n));
  EXPECT_EQ(toNum(n), 42);
}

}  // namespace
}  // namespace ombrix
