// rand/srand: the fixed default sequence, the remembered seed, the seed to
// state rule, and that concurrent callers never tear the shared state.
#include "runtime/text/mathfuncs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "runtime/value/awk_value.hpp"

namespace ombrix {
namespace {

class RandTest : public ::testing::Test {
 protected:
  void SetUp() override { reseed(1.0); }  // the state a fresh process has
};

TEST_F(RandTest, DefaultSequence) {
  AwkValue v = awkRand();
  EXPECT_EQ(v.flags, flagNumValid | flagClassified);
  EXPECT_EQ(v.numVal, 0.28083505005035947);
  EXPECT_EQ(awkRand().numVal, 0.6711372530266764);
  EXPECT_EQ(awkRand().numVal, 0.7258461452833668);
}

TEST_F(RandTest, SrandReturnsThePreviousSeed) {
  EXPECT_EQ(awkSrand(newAwkValueNum(5)).numVal, 1.0);
  EXPECT_EQ(awkSrand(newAwkValueNum(7)).numVal, 5.0);
  EXPECT_EQ(awkSrand(newAwkValueNum(2.75)).numVal, 7.0);
  EXPECT_EQ(awkSrand().numVal, 2.75);
  double clock = awkSrand(newAwkValue("3")).numVal;  // a string seed works too
  EXPECT_GT(clock, 1.7e9);
  EXPECT_EQ(awkSrand().numVal, 3.0);
}

TEST_F(RandTest, SeedZeroAndFractions) {
  reseed(0);
  EXPECT_EQ(awkRand().numVal, 0.2737590264791895);
  reseed(0.5);
  EXPECT_EQ(awkRand().numVal, 0.2737590264791895);
  reseed(1);
  EXPECT_EQ(awkRand().numVal, 0.28083505005035947);
}

TEST(RandState, SeedConversion) {
  EXPECT_EQ(randStateForSeed(0), 0xDEADBEEFULL);
  EXPECT_EQ(randStateForSeed(NAN), 0xDEADBEEFULL);
  EXPECT_EQ(randStateForSeed(1e300), uint64_t(INT64_MAX));
  EXPECT_EQ(randStateForSeed(-1e300), uint64_t(INT64_MIN));
  EXPECT_EQ(randStateForSeed(-1), UINT64_MAX);
  EXPECT_EQ(randStateForSeed(-2.9), uint64_t(-2));
}

TEST_F(RandTest, ValuesStayInUnitInterval) {
  reseed(12345);
  for (int i = 0; i < 100000; ++i) {
    double x = awkRandDouble();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
}

TEST_F(RandTest, ThreadsShareOneUntornSequence) {
  // The same number of draws from four threads hits exactly the values a
  // single thread would get: no draw is lost or repeated.
  constexpr int kPerThread = 5000, kThreads = 4;
  std::multiset<double> single;
  reseed(99);
  for (int i = 0; i < kPerThread * kThreads; ++i) single.insert(awkRandDouble());
  reseed(99);
  std::vector<std::vector<double>> got(kThreads);
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) got[size_t(t)].push_back(awkRandDouble());
    });
  for (auto& t : ts) t.join();
  std::multiset<double> multi;
  for (auto& g : got) multi.insert(g.begin(), g.end());
  EXPECT_EQ(single, multi);
}

}  // namespace
}  // namespace ombrix
