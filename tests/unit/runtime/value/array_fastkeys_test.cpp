// Key fast paths of the arrays: the byte-key hash, the short-key count map
// (limits, the all-NUL key, growth, flush order) and the byte-key table as the
// general array uses it (activation, flush on a string-key write, dense keys).
#include "runtime/value/array_fastkeys.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/value/array_model_util.hpp"

namespace ombrix {
namespace {

std::vector<std::string> walk(const AwkArray& a) {
  std::vector<std::string> keys;
  int64_t cursor = 0;
  Str k;
  while (a.nextKeyLive(cursor, k)) keys.emplace_back(k.view());
  return keys;
}

std::string_view sv(const char* s) { return s; }

bool incr(KeyCountMap& m, std::string_view k, double d, double* out = nullptr) {
  double r = -1;
  bool ok = kmIncr(m, k.data(), k.size(), d, r);
  if (out && ok) *out = r;
  return ok;
}

TEST(ByteKeyHash, MatchesTheDefinedMixing) {
  struct Case {
    std::string key;
    uint64_t hash;
  } cases[] = {
      {"", 0xca009717f87d8879ull},
      {"abc", 0x5043f8ac40695c39ull},
      {"abcdefgh", 0x7ca3ab3bba468845ull},
      {"hello, world", 0xdfd3e743ed63bab0ull},
  };
  for (const Case& c : cases) EXPECT_EQ(byteKeyHash(c.key), c.hash) << c.key;
  // The length is part of the seed: a trailing NUL changes the hash.
  EXPECT_NE(byteKeyHash(std::string_view("a", 1)), byteKeyHash(std::string_view("a\0", 2)));
}

// The short-key hash from the key's word is the byte-key hash, for every
// length below 8, NUL and high bytes included.
TEST(ByteKeyHash, ShortKeyHashFromTheWordAgrees) {
  std::mt19937 gen(3);
  for (int r = 0; r < 20000; ++r) {
    std::string k;
    for (size_t n = gen() % 8; n > 0; --n) k += char(gen() % 4 == 0 ? 0 : gen());
    ASSERT_EQ(shortKeyHash(loadBytesLE(k.data(), k.size()), k.size()), byteKeyHash(k)) << k.size();
  }
}

TEST(KeyCountMap, CountsInFirstInsertionOrder) {
  KeyCountMap m;
  double r;
  ASSERT_TRUE(incr(m, "abc", 1, &r));
  EXPECT_EQ(r, 1);
  ASSERT_TRUE(incr(m, "xyz", 1));
  ASSERT_TRUE(incr(m, "abc", 1, &r));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(m.width, 3);
  EXPECT_EQ(m.keyCount(), 2);
  int64_t c = 0;
  EXPECT_TRUE(kmLookupStr(m, "abc", c));
  EXPECT_EQ(c, 2);
  EXPECT_FALSE(kmLookupStr(m, "abd", c));
  EXPECT_FALSE(kmLookupStr(m, "ab", c));
  std::vector<std::pair<std::string, int64_t>> seen;
  kmForEach(m, [&](std::string_view k, int64_t n) { seen.emplace_back(std::string(k), n); });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{{"abc", 2}, {"xyz", 1}}));
  kmReset(m);
  EXPECT_FALSE(m.active());
  EXPECT_EQ(m.keyCount(), 0);
}

TEST(KeyCountMap, RefusesWhatItCannotCountExactly) {
  struct Case {
    const char* key;
    double delta;
    bool handled;
  } cases[] = {
      {"123", 1, false},    // digits only: dense or general path
      {"abcd", 1, false},   // width differs from the active map's
      {"abc", 0.5, false},  // not integral
      {"abc", 3e9, false},  // beyond 2^31
      {"abc", 2147483648.0, true}, {"abc", -5, true}, {"a1b", 1, true}, {"", 1, false},
      {"abcdefghi", 1, false},  // over 8 bytes
  };
  for (const Case& c : cases) {
    KeyCountMap m;
    ASSERT_TRUE(incr(m, "zzz", 1));
    EXPECT_EQ(incr(m, c.key, c.delta), c.handled) << c.key << " " << c.delta;
  }
  KeyCountMap m;
  double nan = std::nan("");
  EXPECT_FALSE(incr(m, "abc", nan));
  EXPECT_FALSE(m.active());
}

TEST(KeyCountMap, RefusesCountsBeyondExactFloats) {
  KeyCountMap m;
  const double step = 2147483648.0;
  double r = 0;
  int64_t steps = 0;
  while (incr(m, "k", step, &r)) ++steps;
  EXPECT_EQ(steps, ((int64_t(1) << 53) - 1) / int64_t(step));
  int64_t c;
  ASSERT_TRUE(kmLookupStr(m, "k", c));
  EXPECT_EQ(double(c), r);  // the refused call stored nothing
  EXPECT_TRUE(incr(m, "k", -1));
}

TEST(KeyCountMap, AllNulKeyLivesBesideTheSlots) {
  KeyCountMap m;
  std::string nul(2, '\0');
  ASSERT_TRUE(incr(m, "ab", 1));
  ASSERT_TRUE(incr(m, nul, 1));
  ASSERT_TRUE(incr(m, nul, 2));
  EXPECT_TRUE(m.zeroUsed);
  EXPECT_EQ(m.zeroCount, 3);
  EXPECT_EQ(m.used, 1);
  EXPECT_EQ(m.keyCount(), 2);
  int64_t c;
  ASSERT_TRUE(kmLookupStr(m, nul, c));
  EXPECT_EQ(c, 3);
}

TEST(KeyCountMap, GrowsAndKeepsEveryCount) {
  KeyCountMap m;
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("k" + std::to_string(1000 + i));
  for (int round = 0; round < 3; ++round)
    for (const std::string& k : keys) ASSERT_TRUE(incr(m, k, 1));
  EXPECT_EQ(m.used, 500);
  EXPECT_GE(int64_t(m.slots.size()), 2 * m.used);  // at most half full
  EXPECT_EQ(m.shift, 64 - std::countr_zero(m.slots.size()));
  size_t n = 0;
  kmForEach(m, [&](std::string_view k, int64_t c) {
    EXPECT_EQ(k, keys[n]);
    EXPECT_EQ(c, 3);
    ++n;
  });
  EXPECT_EQ(n, keys.size());
}

TEST(ArrayKeyCounts, AwkArrayCountsFlushIntoTheWalk) {
  Ref<AwkArray> a = newAwkArray();
  for (const char* k : {"abc", "xyz", "abc"}) ASSERT_TRUE(incr(a->km(), k, 1));
  EXPECT_EQ(a->len(), 2);
  EXPECT_TRUE(a->contains("abc"));
  EXPECT_FALSE(a->contains("abd"));
  EXPECT_EQ(a->hashCount(), 0u);
  // Byte-slice reads answer the counts without flushing the map.
  EXPECT_EQ(toNum(a->getBytes("abc", 3, byteKeyHash(sv("abc")))), 2);
  EXPECT_EQ(toNum(a->getBytes("xyz", 3, byteKeyHash(sv("xyz")))), 1);
  EXPECT_TRUE(a->containsBytes("xyz", 3, byteKeyHash(sv("xyz"))));
  EXPECT_TRUE(a->km().active());
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"abc", "xyz"}));
  EXPECT_FALSE(a->km().active());
  EXPECT_EQ(a->len(), 2);
  EXPECT_EQ(toNum((*a)["abc"]), 2);
  EXPECT_EQ(toNum((*a)["xyz"]), 1);
  EXPECT_EQ(a->len(), 2);
}

TEST(ArrayKeyCounts, NulKeyFlushesAtItsFirstPosition) {
  Ref<AwkArray> a = newAwkArray();
  std::string nul(2, '\0');
  ASSERT_TRUE(incr(a->km(), "ab", 1));
  ASSERT_TRUE(incr(a->km(), nul, 1));
  ASSERT_TRUE(incr(a->km(), "cd", 1));
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"ab", nul, "cd"}));
  EXPECT_TRUE(a->hashHolds(nul));
}

TEST(ArrayKeyCounts, StringWritesFlushFirst) {
  // Each write that needs the general form moves the counts over first, so
  // the counted keys keep their place ahead of the new key.
  struct Case {
    const char* name;
    void (*op)(AwkArray&);
  } cases[] = {
      {"set", [](AwkArray& a) { a.set("new", newAwkValue("v")); }},
      {"incrBy", [](AwkArray& a) { a.incrBy("new", 1); }},
      {"read", [](AwkArray& a) { (void)a["new"]; }},
      {"set number key", [](AwkArray& a) { a.set(-1.0, newAwkValue("v")); }},
  };
  for (const Case& c : cases) {
    Ref<AwkArray> a = newAwkArray();
    ASSERT_TRUE(incr(a->km(), "abc", 2));
    c.op(*a);
    EXPECT_FALSE(a->km().active()) << c.name;
    std::vector<std::string> w = walk(*a);
    ASSERT_EQ(w.size(), 2u) << c.name;
    EXPECT_EQ(w[0], "abc") << c.name;
    EXPECT_EQ(toNum((*a)["abc"]), 2) << c.name;
  }
  Ref<AwkArray> a = newAwkArray();
  ASSERT_TRUE(incr(a->km(), "abc", 2));
  a->del("abc");
  EXPECT_EQ(a->len(), 0);
  EXPECT_FALSE(a->contains("abc"));
  ASSERT_TRUE(incr(a->km(), "xyz", 1));
  a->clear();
  EXPECT_FALSE(a->km().active());
  EXPECT_EQ(a->len(), 0);
}

TEST(ByteKeyTable, FillsAnEmptyArrayThenFlushesInOrder) {
  Ref<AwkArray> a = newAwkArray();
  for (const char* k : {"the", "cat", "the"}) {
    std::string_view s = sv(k);
    a->incrBytes(s.data(), s.size(), byteKeyHash(s), 1);
  }
  EXPECT_TRUE(a->bk().active);
  EXPECT_EQ(a->len(), 2);
  EXPECT_EQ(a->hashCount(), 0u);
  EXPECT_TRUE(a->containsBytes("the", 3, byteKeyHash(sv("the"))));
  EXPECT_FALSE(a->containsBytes("dog", 3, byteKeyHash(sv("dog"))));
  EXPECT_TRUE(a->contains("cat"));
  a->set("dog", newAwkValue("d"));
  EXPECT_FALSE(a->bk().active);
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"the", "cat", "dog"}));
  EXPECT_EQ(toNum((*a)["the"]), 2);
  EXPECT_EQ(toNum((*a)["cat"]), 1);
}

TEST(ByteKeyTable, DenseKeysNeverEnterTheTable) {
  Ref<AwkArray> a = newAwkArray();
  AwkValue v = a->getBytes("7", 1, byteKeyHash(sv("7")));
  EXPECT_FALSE(a->bk().active);
  EXPECT_EQ(toStr(v), Str(""));
  EXPECT_EQ(a->packedLen(), 8);
  EXPECT_TRUE(a->contains(7.0));

  // An active table is flushed before a dense key is served.
  Ref<AwkArray> b = newAwkArray();
  b->setBytes("x", 1, byteKeyHash(sv("x")), newAwkValue("1"));
  EXPECT_TRUE(b->bk().active);
  b->setBytes("5", 1, byteKeyHash(sv("5")), newAwkValue("2"));
  EXPECT_FALSE(b->bk().active);
  EXPECT_EQ(walk(*b), (std::vector<std::string>{"5", "x"}));
}

TEST(ByteKeyTable, ReadsCreateAndStoresReplace) {
  Ref<AwkArray> a = newAwkArray();
  uint64_t h = byteKeyHash(sv("key"));
  AwkValue v = a->getBytes("key", 3, h);
  EXPECT_EQ(toStr(v), Str(""));
  EXPECT_EQ(toNum(v), 0);
  EXPECT_EQ(a->len(), 1);
  a->setBytes("key", 3, h, newAwkValue("val"));
  EXPECT_EQ(toStr(a->getBytes("key", 3, h)), Str("val"));
  EXPECT_EQ(a->len(), 1);
  a->delBytes("key", 3, h);
  EXPECT_EQ(a->len(), 0);
  EXPECT_FALSE(a->containsBytes("key", 3, h));
}

TEST(ByteKeyTable, GeneralPathWhenTheHashPartHasKeys) {
  Ref<AwkArray> a = newAwkArray();
  a->set("old", newAwkValue("o"));
  EXPECT_EQ(a->incrBytes("new", 3, byteKeyHash(sv("new")), 4), 4);
  EXPECT_FALSE(a->bk().active);
  EXPECT_TRUE(a->hashHolds("new"));
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"old", "new"}));
}

TEST(ByteKeyTable, ManyKeysSurviveGrowth) {
  Ref<AwkArray> a = newAwkArray();
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("w" + std::to_string(i));
  for (int round = 0; round < 2; ++round)
    for (const std::string& k : keys) a->incrBytes(k.data(), k.size(), byteKeyHash(k), 1);
  EXPECT_EQ(a->len(), 300);
  EXPECT_EQ(walk(*a), keys);  // the walk flushed the table
  for (const std::string& k : keys) EXPECT_EQ(toNum((*a)[k]), 2) << k;
}

// Keys that share their first 8 bytes, differ only in length or in NUL
// bytes, or carry SUBSEP: each is its own element, found again after the
// table has grown several times, and flushed in insertion order.
TEST(ByteKeyTable, KeysSharingTheirHeadStayDistinct) {
  const std::string sub = "\034";
  std::vector<std::string> keys = {"a",
                                   std::string("a\0", 2),
                                   std::string("a\0\0", 3),
                                   std::string("\0", 1),
                                   std::string("\0\0\0\0\0\0\0\0\0", 9),
                                   "abcdefgh",
                                   "abcdefghi",
                                   "abcdefghj",
                                   "abcdefgh" + sub + "1",
                                   "x" + sub + "y",
                                   "x" + sub + "y" + sub + "z",
                                   std::string("x\0y", 3),
                                   "a long key whose head is shared",
                                   "a long key whose head is shared!"};
  for (int i = 0; i < 2000; ++i) keys.push_back("abcdefgh" + std::to_string(i));
  Ref<AwkArray> a = newAwkArray();
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& k = keys[i];
    a->incrBytes(k.data(), k.size(), byteKeyHash(k), double(i + 1));
  }
  ASSERT_TRUE(a->bk().active);
  EXPECT_EQ(a->len(), int64_t(keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& k = keys[i];
    ASSERT_TRUE(a->containsBytes(k.data(), k.size(), byteKeyHash(k))) << i;
    ASSERT_EQ(toNum(a->getBytes(k.data(), k.size(), byteKeyHash(k))), double(i + 1)) << i;
  }
  for (const std::string& k : {std::string("b"), std::string("a\0\0\0", 4), std::string("abcdefg"),
                               std::string("abcdefghk"), "x" + sub})
    EXPECT_FALSE(a->containsBytes(k.data(), k.size(), byteKeyHash(k))) << k;
  EXPECT_TRUE(a->bk().active);
  EXPECT_EQ(walk(*a), keys);
}

// The short probe finds what the general one finds, and the in-place sum
// is offered only for an element that holds a plain number.
TEST(ByteKeyTable, ShortProbeAndPlainNumbersAgreeWithTheTable) {
  std::vector<std::string> keys = {
      "a", std::string("a\0", 2), std::string("\0", 1), "abcdefg", "abcdef", "x\034y"};
  for (int i = 0; i < 500; ++i) keys.push_back("k" + std::to_string(i));
  Ref<AwkArray> a = newAwkArray();
  for (size_t i = 0; i < keys.size(); ++i)
    a->incrBytes(keys[i].data(), keys[i].size(), byteKeyHash(keys[i]), double(i));
  a->setBytes("k7", 2, byteKeyHash(sv("k7")), newAwkValue("12"));
  for (const std::string& k : {std::string("b"), std::string("a\0\0", 3), std::string("abcde"),
                               std::string("k500"), std::string("k7"), std::string("k8")}) {
    const uint64_t w = loadBytesLE(k.data(), k.size());
    const uint64_t h = byteKeyHash(k);
    ASSERT_EQ(bkFindShort(a->bk(), w, k.size(), h), bkFind(a->bk(), k.data(), k.size(), h)) << k;
    double* e = a->bkPlainNumShort(w, k.size(), h);
    if (k == "k8") {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(*e, 14.0);  // "k8" is the 15th key
    } else {
      EXPECT_EQ(e, nullptr) << k;  // absent, or "k7" holding text
    }
  }
}

// Entries are a cache line or less and never straddle two.
TEST(ByteKeyTable, EntriesFitACacheLine) {
  using E = ByteKeyTable<AwkValue>::Entry;
  EXPECT_LE(sizeof(E), 64u);
  EXPECT_EQ(64 % alignof(E), 0u);
  EXPECT_EQ(sizeof(E) % alignof(E), 0u);
  Ref<AwkArray> a = newAwkArray();
  for (int i = 0; i < 100; ++i) {
    std::string k = "k" + std::to_string(i);
    a->incrBytes(k.data(), k.size(), byteKeyHash(k), 1);
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a->bk().ents.data()) % alignof(E), 0u);
}

// A sum adds to a number in place; an element holding text (or nothing) is
// read as a number first and then holds the sum as a number.
TEST(ByteKeyTable, SumsReadTextThenHoldNumbers) {
  Ref<AwkArray> a = newAwkArray();
  uint64_t h = byteKeyHash(sv("k"));
  a->setBytes("k", 1, h, newAwkValue("3x"));
  EXPECT_EQ(a->incrBytes("k", 1, h, 2), 5);
  EXPECT_EQ(a->incrBytes("k", 1, h, 0.5), 5.5);
  AwkValue v = a->getBytes("k", 1, h);
  EXPECT_EQ(toStr(v), Str("5.5"));
  EXPECT_EQ(a->incrBytes("n", 1, byteKeyHash(sv("n")), -1), -1);
  a->setBytes("k", 1, h, newAwkValue("text"));
  EXPECT_EQ(toStr(a->getBytes("k", 1, h)), Str("text"));
  EXPECT_EQ(a->incrBytes("k", 1, h, 1), 1);
}

// Deleting while walking an array the table filled: the walk flushes the
// table, deleted keys are not seen again, and the rest keep their order.
TEST(ByteKeyTable, DeletesDuringTheWalk) {
  Ref<AwkArray> a = newAwkArray();
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("key" + std::to_string(i) + "\034x");
  for (const std::string& k : keys) a->incrBytes(k.data(), k.size(), byteKeyHash(k), 1);
  std::vector<std::string> seen;
  int64_t cursor = 0;
  Str k;
  size_t n = 0;
  while (a->nextKeyLive(cursor, k)) {
    seen.emplace_back(k.view());
    // Each visited key deletes the one after it.
    if (n + 1 < keys.size()) a->del(keys[n + 1]);
    n += 2;
  }
  std::vector<std::string> want;
  for (size_t i = 0; i < keys.size(); i += 2) want.push_back(keys[i]);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(a->len(), int64_t(want.size()));
  EXPECT_FALSE(a->bk().active);
}

TEST(ByteKeyTable, CountMapAndTableNeverServeTogether) {
  Ref<AwkArray> a = newAwkArray();
  ASSERT_TRUE(incr(a->km(), "abc", 1));
  // The count map is active, so the table declines and the general path
  // flushes the map first.
  a->incrBytes("def", 3, byteKeyHash(sv("def")), 1);
  EXPECT_FALSE(a->bk().active);
  EXPECT_FALSE(a->km().active());
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"abc", "def"}));
}

// Mixed access styles against a plain model: whatever path serves a key, the
// elements, the count and the walk order are those of the general form.
TEST(ArrayKeyPaths, MixedAccessMatchesAModel) {
  const std::string keys[] = {"ab", "cd", "ef", std::string("a\0", 2),  "xyz",
                              "5",  "12", "07", "hello world, long key"};
  std::mt19937 rng(12345);
  for (int run = 0; run < 40; ++run) {
    Ref<AwkArray> a = newAwkArray();
    arraytest::KeyOrderModel<double> m;
    std::map<std::string, double>& model = m.values;
    std::vector<std::string>& order = m.order;
    auto touch = [&m](const std::string& k) { return m.touch(k); };
    auto erase = [&m](const std::string& k) { m.erase(k); };
    for (int step = 0; step < 200; ++step) {
      const std::string& k = keys[rng() % std::size(keys)];
      uint64_t h = byteKeyHash(k);
      switch (rng() % 9) {
        case 0: {
          double r;
          bool may = a->km().width == int64_t(k.size()) ||
                     (!a->km().active() && a->hashCount() == 0 && !a->bk().active);
          if (!(may && kmIncr(a->km(), k.data(), k.size(), 1, r))) r = a->incrBy(k, 1);
          double* m = touch(k);
          *m += 1;
          ASSERT_EQ(r, *m) << k;
          break;
        }
        case 1: {
          double r = a->incrBytes(k.data(), k.size(), h, 2);
          double* m = touch(k);
          *m += 2;
          ASSERT_EQ(r, *m) << k;
          break;
        }
        case 2:
          ASSERT_EQ(toNum(a->getBytes(k.data(), k.size(), h)), *touch(k)) << k;
          break;
        case 3:
          a->setBytes(k.data(), k.size(), h, newAwkValueNum(double(step)));
          *touch(k) = step;
          break;
        case 4:
          a->set(k, newAwkValueNum(-double(step)));
          *touch(k) = -step;
          break;
        case 5:
          a->del(k);
          erase(k);
          break;
        case 6:
          a->delBytes(k.data(), k.size(), h);
          erase(k);
          break;
        case 7:
          ASSERT_EQ(toNum((*a)[k]), *touch(k)) << k;
          break;
        default:
          ASSERT_EQ(a->containsBytes(k.data(), k.size(), h), model.count(k) == 1) << k;
          ASSERT_EQ(a->contains(k), model.count(k) == 1) << k;
          break;
      }
      ASSERT_EQ(a->len(), int64_t(model.size())) << "step " << step;
      ASSERT_FALSE(a->km().active() && a->bk().active);
    }
    std::vector<std::string> expect;
    for (uint32_t i = 0; i < 200; ++i)
      if (model.count(std::to_string(i))) expect.push_back(std::to_string(i));
    expect.insert(expect.end(), order.begin(), order.end());
    ASSERT_EQ(walk(*a), expect) << "run " << run;
    for (const auto& [k, v] : model) ASSERT_EQ(toNum((*a)[k]), v) << k;
  }
}

}  // namespace
}  // namespace ombrix
