// The big-number handle table: handle numbering and growth, reuse of freed
// handles, a double free that must not make two handles share a number,
// signed words, division (by zero too), exponentiation, read-back and
// comparison of handles that are not live.
#include "runtime/crypto/bignum.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/crypto/libcrypto_digest.hpp"

namespace ombrix {
namespace {

// Drives the big-number functions through integer handles and checks most results as decimal text.
// text() copies the string that ombrix_bn_to_cstr_alloc hands over, then gives the buffer back
// with ombrix_libressl_free; a null result becomes "<null>", so a failed conversion shows as a
// mismatch and not a crash. The tests use one handle table per process and leave handles live in
// it, so they compare handles with one another and do not rely on fixed numbers.
std::string text(int64_t h) {
  char* s = ombrix_bn_to_cstr_alloc(h);
  if (!s) return "<null>";
  std::string out(s);
  ombrix_libressl_free(s);
  return out;
}

// Runs first in its own process under CTest, where handles start at 1.
TEST(BigNum, HandlesCountFromOneAndTheTableGrows) {
  int64_t first = ombrix_bn_new(7);
  std::vector<int64_t> hs{first};
  // With the first handle, these 256 more give 257 in all, so hs[256] holds the value 256. The
  // numbers run on without a gap only while no freed handle is waiting to be reused.
  for (int i = 1; i < 257; ++i) hs.push_back(ombrix_bn_new(i));
  EXPECT_EQ(hs[256], first + 256);
  // The absolute number can be checked only if this test made the first handle of the process: 1 +
  // 256 = 257.
  if (first == 1) {
    EXPECT_EQ(hs[256], 257);
  }
  EXPECT_EQ(text(hs[256]), "256");
  EXPECT_EQ(text(first), "7");
}

TEST(BigNum, AFreedHandleIsReusedWithTheNewValue) {
  int64_t h = ombrix_bn_new(5);
  EXPECT_EQ(ombrix_bn_free(h), 0);
  EXPECT_EQ(ombrix_bn_set_int(h, 1), -1);  // not live until reused
  EXPECT_EQ(ombrix_bn_new(42), h);
  EXPECT_EQ(text(h), "42");
}

TEST(BigNum, ADoubleFreeNeverSharesANumber) {
  int64_t h = ombrix_bn_new(1);
  ombrix_bn_free(h);
  // If this second free queued the number again, both allocations below would get it, and a would
  // then read "20".
  ombrix_bn_free(h);
  int64_t a = ombrix_bn_new(10);
  int64_t b = ombrix_bn_new(20);
  EXPECT_NE(a, b);
  EXPECT_EQ(text(a), "10");
  EXPECT_EQ(text(b), "20");
  // Freeing a number that is not live counts as success and gives 0, while ombrix_bn_set_int on
  // such a handle gives -1.
  EXPECT_EQ(ombrix_bn_free(0), 0);
  EXPECT_EQ(ombrix_bn_free(1 << 30), 0);
}

TEST(BigNum, FromStr) {
  // Parsing takes an optional minus and the digits after it, and stops at the first other
  // character. With no digits the value is 0, so a lone "-" gives no negative zero. The last case
  // has 30 digits, too many for 64 bits.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"-123abc", "-123"},
               {"abc", "0"},
               {"", "0"},
               {"-", "0"},
               {"123456789012345678901234567890", "123456789012345678901234567890"}};
  for (const Case& c : cases) EXPECT_EQ(text(ombrix_bn_from_str(c.in)), c.want) << c.in;
  EXPECT_EQ(text(ombrix_bn_from_str(nullptr)), "0");
}

TEST(BigNum, PowersAndReadBack) {
  int64_t h = ombrix_bn_new(0);
  // The result replaces what the handle held, so h can be used again for each power. 2^64 is the
  // first power that no longer fits an unsigned 64-bit word.
  EXPECT_EQ(ombrix_bn_exp_word(h, 2, 64), h);
  EXPECT_EQ(text(h), "18446744073709551616");
  EXPECT_EQ(ombrix_bn_exp_word(h, 2, 100), h);
  EXPECT_EQ(text(h), "1267650600228229401496703205376");
  EXPECT_EQ(ombrix_bn_exp_word(h, -3, 3), h);
  EXPECT_EQ(text(h), "-27");
  EXPECT_EQ(ombrix_bn_exp_word(h, 5, 0), h);
  EXPECT_EQ(text(h), "1");
  EXPECT_EQ(ombrix_bn_exp_word(h, 2, -1), -1);
  // 2^63 is one more than int64_t can hold; taking 1 away brings it to INT64_MAX, the largest
  // value that reads back exactly.
  ombrix_bn_exp_word(h, 2, 63);
  ombrix_bn_sub_word(h, 1);
  EXPECT_EQ(ombrix_bn_get_int64(h), INT64_MAX);
  // INT64_MIN has no positive counterpart in int64_t, so its magnitude, 2^63, cannot be had by
  // negating the signed word.
  ombrix_bn_set_int(h, INT64_MIN);
  EXPECT_EQ(text(h), "-9223372036854775808");
  ombrix_bn_add_word(h, 1);
  EXPECT_EQ(ombrix_bn_get_int64(h), INT64_MIN + 1);
}

TEST(BigNum, SignedWords) {
  int64_t h = ombrix_bn_new(5);
  // The three steps give 5 * -3 = -15, -15 + -5 = -20 and -20 - -30 = 10, the last one crossing
  // zero.
  ombrix_bn_mul_word(h, -3);
  EXPECT_EQ(text(h), "-15");
  ombrix_bn_add_word(h, -5);
  EXPECT_EQ(text(h), "-20");
  ombrix_bn_sub_word(h, -30);
  EXPECT_EQ(text(h), "10");
  int64_t z = ombrix_bn_new(0);
  // Zero times a negative word must not keep a minus sign: it prints as "0" and equals a fresh
  // zero.
  ombrix_bn_mul_word(z, -3);
  EXPECT_EQ(text(z), "0");
  EXPECT_EQ(ombrix_bn_cmp(z, ombrix_bn_new(0)), 0);
}

TEST(BigNum, Division) {
  int64_t a = ombrix_bn_new(-7), b = ombrix_bn_new(2), q = ombrix_bn_new(0), r = ombrix_bn_new(0);
  // The quotient is cut toward zero and the remainder takes the sign of the dividend: -7 = -3 * 2
  // + -1.
  EXPECT_EQ(ombrix_bn_div(q, r, a, b), q);
  EXPECT_EQ(text(q), "-3");
  EXPECT_EQ(text(r), "-1");
  int64_t zero = ombrix_bn_new(0);
  // 11 and 12 are markers: a refused division must leave both outputs as they were.
  ombrix_bn_set_int(q, 11);
  ombrix_bn_set_int(r, 12);
  EXPECT_EQ(ombrix_bn_div(q, r, a, zero), -1);
  EXPECT_EQ(text(q), "11");
  EXPECT_EQ(text(r), "12");
  // Unwanted results, and a quotient stored over an operand.
  EXPECT_EQ(ombrix_bn_div(0, r, a, b), 0);
  EXPECT_EQ(text(r), "-1");
  EXPECT_EQ(ombrix_bn_div(a, 0, a, b), a);
  EXPECT_EQ(text(a), "-3");
  int64_t h = ombrix_bn_new(100);
  // The remainder is returned and the quotient stays in the handle: 100 = 14 * 7 + 2. A zero or
  // negative divisor gives -1 and leaves the 14 in place.
  EXPECT_EQ(ombrix_bn_div_word(h, 7), 2);
  EXPECT_EQ(text(h), "14");
  EXPECT_EQ(ombrix_bn_div_word(h, 0), -1);
  EXPECT_EQ(ombrix_bn_div_word(h, -2), -1);
  EXPECT_EQ(text(h), "14");
}

TEST(BigNum, ArithmeticAndShifts) {
  int64_t a = ombrix_bn_new(6), b = ombrix_bn_new(7), r = ombrix_bn_new(0);
  EXPECT_EQ(ombrix_bn_mul(r, a, b), r);
  EXPECT_EQ(text(r), "42");
  // One handle serves as result and both operands, so the operands must be read before the result
  // is stored. The subtraction below then sees 7 - 12 = -5.
  EXPECT_EQ(ombrix_bn_add(a, a, a), a);
  EXPECT_EQ(text(a), "12");
  EXPECT_EQ(ombrix_bn_sub(r, b, a), r);
  EXPECT_EQ(text(r), "-5");
  // Each shift is compared with 7 * 2^n built by other functions; n = 70 moves the value past a
  // 64-bit word.
  for (int64_t n : {0, 1, 70}) {
    EXPECT_EQ(ombrix_bn_lshift(r, b, n), r);
    int64_t want = ombrix_bn_new(0);
    ombrix_bn_exp_word(want, 2, n);
    ombrix_bn_mul_word(want, 7);
    EXPECT_EQ(ombrix_bn_cmp(r, want), 0) << n;
  }
  EXPECT_EQ(ombrix_bn_lshift(r, b, -1), -1);
  EXPECT_EQ(ombrix_bn_copy(r, b), r);
  EXPECT_EQ(text(r), "7");
}

TEST(BigNum, HandlesThatAreNotLive) {
  int64_t a = ombrix_bn_new(1), b = ombrix_bn_new(2);
  int64_t never = b + 1000;
  EXPECT_EQ(ombrix_bn_add(never, a, b), -1);
  EXPECT_EQ(ombrix_bn_add(a, never, b), -1);
  EXPECT_EQ(ombrix_bn_cmp(a, b), -1);
  EXPECT_EQ(ombrix_bn_cmp(b, a), 1);
  // Since -1 already means "less than" here, a handle that is not live needs its own answer, -2.
  EXPECT_EQ(ombrix_bn_cmp(a, never), -2);
  EXPECT_EQ(ombrix_bn_cmp(0, a), -2);
  EXPECT_EQ(ombrix_bn_get_int64(never), 0);
  EXPECT_EQ(ombrix_bn_to_cstr_alloc(never), nullptr);
  EXPECT_EQ(ombrix_bn_div(a, b, a, never), -1);
}

TEST(BigNum, ThreadsShareTheTableSafely) {
  std::vector<std::thread> ts;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Freed numbers pass from thread to thread through the table. If two threads held the same
        // number at once, one would read a product other than its own 3 * (t * 1000 + i).
        int64_t h = ombrix_bn_new(t * 1000 + i);
        ombrix_bn_mul_word(h, 3);
        if (ombrix_bn_get_int64(h) != 3 * (t * 1000 + i)) ++wrong;
        ombrix_bn_free(h);
      }
    });
  for (auto& th : ts) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ombrix
