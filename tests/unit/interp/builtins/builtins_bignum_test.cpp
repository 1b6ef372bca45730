// The big-number family: arguments truncated toward zero, results that read
// as numbers and as decimal texts, "0" for handles never issued, the index
// error for a missing argument, and the error for comparing a dead handle.
#include "interp/builtins/builtins_bignum.hpp"

#include <gtest/gtest.h>

#include <string>

#include "interp/builtins/builtin_dispatch.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

TEST(BigNumFamily, ClaimsItsEighteenNames) {
  const char* names[] = {"bn_new",      "bn_from_str",  "bn_free",     "bn_set_int", "bn_copy",
                         "bn_add",      "bn_sub",       "bn_mul",      "bn_div",     "bn_add_word",
                         "bn_sub_word", "bn_mul_word",  "bn_div_word", "bn_lshift",  "bn_exp_word",
                         "bn_cmp",      "bn_get_int64", "bn_to_str"};
  for (const char* n : names) EXPECT_GE(bigNumBuiltinOp(n), 0) << n;
  EXPECT_LT(bigNumBuiltinOp("bn_pow"), 0);
  EXPECT_LT(bigNumBuiltinOp("BN_new"), 0);
}

TEST(BigNumFamily, TruncationAndResults) {
  std::string out = testing::runCaptured(R"(BEGIN {
  a = bn_new(3.9); b = bn_new(-3.9); c = bn_new()
  print bn_to_str(a), bn_to_str(b), bn_to_str(c)
  h = bn_from_str("12345678901234567890")
  print bn_to_str(h), bn_get_int64(h), bn_to_str(0), bn_to_str(h + 100)
  r = bn_add(h, h, a)
  print r, r "", r + 0, bn_to_str(h)
})");
  EXPECT_EQ(out,
            "3 -3 0\n12345678901234567890 -6101065172474983726 0 0\n4 4 4 12345678901234567893\n");
}

TEST(BigNumFamily, AMissingArgumentIsTheIndexError) {
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  NodeList args;
  args.push_back(testing::num(1));
  args.push_back(testing::num(2));
  NodeRef call = newCall("bn_add", std::move(args), true, 3, 1);
  try {
    callBuiltin(*in, call.get());
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "index 2 not in 0 .. 1");
  }
}

TEST(BigNumFamily, ComparingADeadHandleIsAnError) {
  EXPECT_EQ(testing::runCaptured("BEGIN { a = bn_new(1); b = bn_new(2); print bn_cmp(a, b) }"),
            "-1\n");
  try {
    testing::runCaptured("BEGIN { a = bn_new(1); bn_free(a); print bn_cmp(a, a) }");
    FAIL() << "no error";
  } catch (const ValueError& e) {
    // The handle's number depends on the tests run before in this process.
    EXPECT_EQ(std::string(e.what()).rfind("ombrix: bn_cmp: invalid big-number handle ", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace ombrix
