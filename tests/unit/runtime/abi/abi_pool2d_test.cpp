// The pooled store of two-part subscripts from inside: what its cells hold,
// the order and the form in which the flush writes them into each kind of
// array, and when the store is made switched off or switched on again.
#include "runtime/abi/core/abi_pool2d.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace {

using namespace ombrix;

// Fresh tables with n general arrays.
AbiState& fresh(int n) {
  abiTakePendingFailure();
  ombrix_rt_init();
  ombrix_thread_init(0, n);
  return ombrix::abi();
}

std::string sub(const char* i, char t) { return std::string(i) + '\x1c' + t; }

// The keys of a general array in walk order, with each element's text.
std::vector<std::pair<std::string, std::string>> walk(AwkArray& a) {
  std::vector<std::pair<std::string, std::string>> out;
  int64_t cur = 0;
  Str k;
  while (a.nextKeyLive(cur, k))
    out.emplace_back(std::string(k.view()), std::string(toStr(a[k]).view()));
  return out;
}

TEST(AbiPool2D, FlushWritesColumnsInOrderThenRowsInFirstUseOrder) {
  AbiState& s = fresh(1);
  ombrix_a_set_num_it(0, 2, 'b', 1);
  ombrix_a_set_num_it(0, 0, 'a', 2);
  ombrix_a_set_num_it(0, 0, 'b', 3);
  Pool2D* p = s.ombrixPool2D[0];
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rowCount, 2);
  EXPECT_EQ(p->tagOfRow[0], 'b');
  EXPECT_EQ(p->cellCount, 3);
  EXPECT_EQ(s.ombrixArrays[0]->len(), 0);  // nothing in the array yet
  flushPool2D(s, 0);
  using KV = std::pair<std::string, std::string>;
  EXPECT_EQ(walk(*s.ombrixArrays[0]),
            (std::vector<KV>{{sub("0", 'b'), "3"}, {sub("0", 'a'), "2"}, {sub("2", 'b'), "1"}}));
  EXPECT_TRUE(p->disabled);
  EXPECT_EQ(p->rowCount, 0);
  EXPECT_EQ(p->cellCount, 0);
  EXPECT_EQ(p->rowOfTag['b'], -1);
  EXPECT_FALSE(s.failed);
}

TEST(AbiPool2D, EachCellKindBecomesAnElementOfEachArrayKind) {
  AbiState& s = fresh(3);
  ombrix_a_set_num_array(1);     // float
  ombrix_a_set_int_array(2, 0);  // integer
  int text = abiPushValue(s, newAwkValue(Str("4x")));
  for (int h = 0; h < 3; ++h) {
    ombrix_a_set_num_it(h, 1, 'n', 2.5);  // pcNum
    ombrix_a_get_num_it(h, 1, 'u');       // pcUninit, except in the integer array
    ombrix_a_set_it(h, 1, 'v', text);     // pcValue in the general array
    flushPool2D(s, h);
  }
  AwkArray& g = *s.ombrixArrays[0];
  EXPECT_EQ(toStr(g[sub("1", 'n')]).view(), "2.5");
  AwkValue u = g[sub("1", 'u')];
  EXPECT_EQ(u.flags, flagStrValid | flagNumValid | flagIsStr);
  EXPECT_EQ(toStr(u).view(), "");
  AwkValue v = g[sub("1", 'v')];
  EXPECT_EQ(toStr(v).view(), "4x");
  EXPECT_EQ(toNum(v), 4);

  AwkNumArray& f = *s.ombrixNumArrays[1];
  EXPECT_TRUE(f.assignedHolds(sub("1", 'n')));
  EXPECT_TRUE(f.hashHolds(sub("1", 'u')));
  EXPECT_FALSE(f.assignedHolds(sub("1", 'u')));  // present, not assigned
  EXPECT_EQ(f.arrGetBoxedStr(sub("1", 'v')).numVal, 4);

  AwkIntArray& i = *s.ombrixIntArrays.at(2);
  EXPECT_EQ(i.get(sub("1", 'n')), 2);  // converted when stored
  EXPECT_FALSE(i.hashHolds(sub("1", 'u')));
  EXPECT_EQ(i.get(sub("1", 'v')), 4);
  EXPECT_FALSE(s.failed);
}

TEST(AbiPool2D, ValueStoresKeepTextOnlyInGeneralArrays) {
  AbiState& s = fresh(2);
  ombrix_a_set_num_array(1);
  int text = abiPushValue(s, newAwkValue(Str("4x")));
  int number = abiPushValue(s, newAwkValueNum(6));
  ombrix_a_set_it(0, 3, 'a', text);
  ombrix_a_set_it(0, 3, 'b', number);
  ombrix_a_set_it(1, 3, 'a', text);
  Pool2D& g = *s.ombrixPool2D[0];
  EXPECT_EQ(g.kinds[0][3], pcValue);
  EXPECT_EQ(g.kinds[1][3], pcNum);  // a plain number is a numeric store
  EXPECT_TRUE(g.vals[1].empty());   // no value list for a numeric row
  EXPECT_EQ(s.ombrixPool2D[1]->kinds[0][3], pcNum);
  EXPECT_EQ(ombrix_a_incr_it(0, 3, 'a', 1), 5);
  EXPECT_STREQ(ombrix_a_get_str_it(0, 3, 'b'), "6");
  ombrix_a_set_it(0, 3, 'c', 99);  // no such value handle
  EXPECT_TRUE(s.failed);
}

TEST(AbiPool2D, StoreIsMadeOffWhenTheArrayHoldsElements) {
  AbiState& s = fresh(1);
  s.ombrixArrays[0]->set(std::string_view(sub("1", 'a')), newAwkValueNum(1));
  // A probe without a store works on the array itself and makes none.
  EXPECT_EQ(ombrix_a_in_it(0, 1, 'a'), 1);
  EXPECT_EQ(s.ombrixPool2D[0], nullptr);
  ombrix_a_set_num_it(0, 3, 'x', 5);
  ASSERT_NE(s.ombrixPool2D[0], nullptr);
  EXPECT_TRUE(s.ombrixPool2D[0]->disabled);
  EXPECT_TRUE(s.ombrixArrays[0]->hashHolds(sub("3", 'x')));
  ombrix_a_del_it(0, 1, 'a');
  EXPECT_FALSE(s.ombrixArrays[0]->hashHolds(sub("1", 'a')));
  // Emptied with the array, the store works again.
  s.ombrixArrays[0]->clear();
  resetPool2D(s, 0);
  EXPECT_FALSE(s.ombrixPool2D[0]->disabled);
  ombrix_a_set_num_it(0, 3, 'x', 5);
  EXPECT_EQ(s.ombrixPool2D[0]->cellCount, 1);
  EXPECT_EQ(s.ombrixArrays[0]->len(), 0);
}

TEST(AbiPool2D, AnotherSubsepTakesTheTextAfterAFlushUnderTheOldByte) {
  AbiState& s = fresh(1);
  ombrix_a_set_num_it(0, 3, 'x', 5);
  s.gOmbrixSUBSEP = Str(":");
  EXPECT_EQ(ombrix_a_get_num_it(0, 3, 'x'), 0);  // "3:x" is another subscript
  EXPECT_TRUE(s.ombrixArrays[0]->hashHolds(sub("3", 'x')));
  EXPECT_TRUE(s.ombrixArrays[0]->hashHolds("3:x"));
  EXPECT_TRUE(s.ombrixPool2D[0]->disabled);
  s.gOmbrixSUBSEP = Str("\x1c");
}

TEST(AbiPool2D, RowsStayWithinTheDensityLimit) {
  struct Case {
    long long first;
    bool pooled;
  };
  // 4095 fits the minimum; far indexes take the text and switch the store off.
  for (Case c : {Case{4095, true}, Case{5000000, false}}) {
    fresh(1);
    ombrix_a_set_num_it(0, c.first, 'x', 1);
    Pool2D* p = ombrix::abi().ombrixPool2D[0];
    EXPECT_EQ(!p->disabled, c.pooled) << c.first;
    EXPECT_LE(p->kinds[0].size(), size_t(8192)) << c.first;
    EXPECT_EQ(ombrix_a_get_num_it(0, c.first, 'x'), 1) << c.first;
  }
  // Rows grow with the cells they hold.
  AbiState& t = fresh(1);
  for (long long i = 0; i < 20000; i += 2) ombrix_a_set_num_it(0, i, 'x', double(i));
  EXPECT_FALSE(t.ombrixPool2D[0]->disabled);
  EXPECT_EQ(t.ombrixPool2D[0]->cellCount, 10000);
  EXPECT_EQ(ombrix_a_get_num_it(0, 19998, 'x'), 19998);
}

TEST(AbiPool2D, FlushWithoutAStoreDoesNothing) {
  AbiState& s = fresh(1);
  for (int h : {-1, 0, 5}) flushPool2D(s, h);
  EXPECT_EQ(s.ombrixPool2D[0], nullptr);
  EXPECT_FALSE(s.failed);
  // A store whose cells were all deleted is only switched off.
  ombrix_a_set_num_it(0, 1, 'a', 1);
  ombrix_a_del_it(0, 1, 'a');
  flushPool2D(s, 0);
  EXPECT_TRUE(s.ombrixPool2D[0]->disabled);
  EXPECT_EQ(s.ombrixArrays[0]->len(), 0);
}

// Native-string subscripts take the array itself, as the text forms do: the
// pooled keys are written into it first.
TEST(AbiPool2D, NativeStringSubscriptsSeeThePooledKeys) {
  fresh(1);
  ombrix_a_set_num_it(0, 0, 'x', 2.5);
  const std::string k = sub("0", 'x');
  const ombrix_nstr_t n{k.data(), long(k.size())};
  EXPECT_EQ(ombrix_a_in_n(0, n), 1);
  EXPECT_EQ(ombrix_a_get_num_n(0, n), 2.5);
  ombrix_a_set_num_it(0, 1, 'x', 4);
  EXPECT_EQ(ombrix_a_incr_n(0, n, 1), 3.5);
  EXPECT_EQ(ombrix_a_get_num_it(0, 1, 'x'), 4);
  EXPECT_EQ(ombrix_a_in(0, sub("1", 'x').c_str()), 1);
}

}  // namespace
