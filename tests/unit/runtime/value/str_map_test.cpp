// StrMap: first-insertion order through deletes, re-inserts and rehashes,
// sharing of owned keys, and in-walk removal.
#include "runtime/value/str_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

// Positions include entries that were erased, so positionCount can exceed size and each position
// must pass isLive before its key is read.
std::vector<std::string> keys(const StrMap& m) {
  std::vector<std::string> out;
  for (size_t p = 0; p < m.positionCount(); ++p)
    if (m.isLive(p)) out.emplace_back(m.entryAt(p).key.view());
  return out;
}

TEST(StrMap, OrderSurvivesDeleteReinsertAndCompaction) {
  StrMap m;
  for (const char* k : {"c", "a", "b"}) m.assign(k, nullptr, newAwkValue(k));
  EXPECT_TRUE(m.erase("a"));
  EXPECT_FALSE(m.erase("a"));
  // An erased key gets no claim to its old place: a goes in again at the end, so c, a, b becomes
  // c, b, a.
  m.assign("a", nullptr, newAwkValue("again"));
  m.assign("c", nullptr, newAwkValue("updated"));  // an update keeps its place
  EXPECT_EQ(keys(m), (std::vector<std::string>{"c", "b", "a"}));
  m.compact();
  EXPECT_EQ(keys(m), (std::vector<std::string>{"c", "b", "a"}));
  // Looking up a key after compact checks that the index still leads to the right entry once the
  // dead one is gone.
  EXPECT_EQ(std::string(m.find("c")->strVal.view()), "updated");
  EXPECT_EQ(m.size(), 3u);
}

TEST(StrMap, FindOrInsertAndOwnedKeys) {
  StrMap m(8);
  // The key is long enough for a heap buffer that copies can share; inline text would sit at a
  // different address in each Str.
  Str owned(std::string(32, 'o'));
  bool inserted = false;
  AwkValue& v = m.findOrInsert(owned.view(), &owned, newAwkValueUninit(), inserted);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(v.flags, 23);
  EXPECT_EQ(m.entryAt(0).key.data(), owned.data()) << "an owned key is shared, not copied";
  // The same text without an owned key must find the existing entry, and the call must overwrite
  // inserted, which is still true from before.
  m.findOrInsert(owned.view(), nullptr, newAwkValueUninit(), inserted);
  EXPECT_FALSE(inserted);
}

TEST(StrMap, ChurnKeepsTheIndexConsistent) {
  StrMap m(8);
  // A sliding window of keys: each insert beyond 100 drops the oldest.
  for (int i = 0; i < 50000; ++i) {
    m.assign("w" + std::to_string(i), nullptr, newAwkValueNum(i));
    // The first erase, at i = 100, removes w0. The last, at i = 49999, removes w49899, leaving
    // w49900 to w49999.
    if (i >= 100) {
      ASSERT_TRUE(m.erase("w" + std::to_string(i - 100)));
    }
  }
  EXPECT_EQ(m.size(), 100u);
  // Without compaction, 50000 inserts would leave far more positions than this.
  EXPECT_LT(m.positionCount(), 1000u) << "dead entries are squeezed out";
  std::vector<std::string> k = keys(m);
  ASSERT_EQ(k.size(), 100u);
  EXPECT_EQ(k.front(), "w49900");
  EXPECT_EQ(k.back(), "w49999");
  EXPECT_EQ(m.find("w49899"), nullptr);
  EXPECT_EQ(m.find("w49950")->numVal, 49950);
}

TEST(StrMap, EraseAtDuringAWalk) {
  StrMap m;
  for (int i = 0; i < 10; ++i) m.assign(std::to_string(i), nullptr, newAwkValueNum(i));
  // eraseAt must not shift later entries. If it did, erasing 5 would slide 6 into its place and
  // the walk would step over it.
  for (size_t p = 0; p < m.positionCount(); ++p)
    if (m.isLive(p) && m.entryAt(p).val.numVal >= 5) m.eraseAt(p);
  EXPECT_EQ(keys(m), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(m.find("7"), nullptr);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find("1"), nullptr);
}

TEST(StrMap, HashSeparatesNearKeys) {
  // The explicit length keeps the NUL as a one-byte key; the bare literal would give an empty
  // view.
  EXPECT_NE(hashStrBytes(""), hashStrBytes(std::string_view("\0", 1)));
  EXPECT_NE(hashStrBytes("ab"), hashStrBytes("ba"));
  EXPECT_NE(hashStrBytes(std::string(17, 'a')), hashStrBytes(std::string(18, 'a')));
  EXPECT_EQ(hashStrBytes("same key"), hashStrBytes(std::string("same key")));
}

// Owned keys take their own hashing and comparing route: it must agree with
// the byte route at every length, inline or heap, so either finds the other.
TEST(StrMap, OwnedKeyRouteAgreesWithTheByteRoute) {
  // Every prefix from length 0 to 31 serves as a key, which makes 32 distinct keys.
  const std::string src = "kq3.Zx9-aLm0PwR7tYuV2sN4bCd8eFg";
  StrMap m;
  for (size_t n = 0; n <= src.size(); ++n) {
    std::string_view text(src.data(), n);
    Str owned(text);
    EXPECT_EQ(hashStrKey(owned), hashStrBytes(text)) << n;
    // Starting with 40 characters forces a heap buffer, which the shorter assign then keeps.
    Str heapShort(std::string(40, 'h'));
    if (n <= Str::kInlineCap) {
      heapShort.assign(text);  // a heap buffer holding a short key
      ASSERT_TRUE(heapShort.isHeap());
      EXPECT_EQ(hashStrKey(heapShort), hashStrBytes(text)) << n;
    }
    bool inserted = false;
    // Even lengths go in by bytes and odd ones by owned key. The second loop swaps the routes, so
    // each key is looked up by the one that did not insert it.
    AwkValue& v = (n % 2) ? m.findOrInsertUninit(owned, inserted)
                          : m.findOrInsert(text, nullptr, newAwkValueUninit(), inserted);
    EXPECT_TRUE(inserted) << n;
    v = newAwkValueNum(double(n));
  }
  for (size_t n = 0; n <= src.size(); ++n) {
    std::string_view text(src.data(), n);
    // Starting from true proves that the call itself writes false.
    bool inserted = true;
    AwkValue& v = (n % 2) ? m.findOrInsert(text, nullptr, newAwkValueUninit(), inserted)
                          : m.findOrInsertUninit(Str(text), inserted);
    EXPECT_FALSE(inserted) << n;
    EXPECT_EQ(v.numVal, double(n));
  }
  EXPECT_EQ(m.size(), src.size() + 1);
  bool inserted = false;
  AwkValue& fresh = m.findOrInsertUninit(Str("absent"), inserted);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(fresh.flags, newAwkValueUninit().flags);
}

}  // namespace
}  // namespace ombrix
