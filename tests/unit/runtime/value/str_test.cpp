// Storage behaviour of Str: inline/heap boundary, sharing on copy, in-place
// growth of a sole owner, and appends whose source is the string itself.
#include "runtime/value/str.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace ombrix {
namespace {

TEST(Str, InlineUpToFifteenBytesThenHeap) {
  struct Case {
    std::string text;
    bool heap;
  } cases[] = {{"", false},
               {"a", false},
               {std::string(15, 'x'), false},
               {std::string(16, 'y'), true},
               {std::string(1000, 'z'), true}};
  for (const Case& c : cases) {
    Str s(c.text);
    EXPECT_EQ(s.isHeap(), c.heap) << c.text.size();
    EXPECT_EQ(s.size(), c.text.size());
    EXPECT_EQ(s.view(), c.text);
  }
  EXPECT_TRUE(Str().empty());
}

TEST(Str, CopySharesTheBufferAndNeverWritesThroughIt) {
  Str a(std::string(40, 'a'));
  Str b = a;
  EXPECT_EQ(a.data(), b.data());  // no allocation on copy
  EXPECT_FALSE(a.isUnique());
  b.append("tail");
  EXPECT_EQ(a.view(), std::string(40, 'a'));
  EXPECT_EQ(b.view(), std::string(40, 'a') + "tail");
  EXPECT_TRUE(a.isUnique());
}

TEST(Str, SoleOwnerAppendGrowsGeometrically) {
  // A linear append loop reallocates only O(log n) times.
  Str s;
  std::set<const char*> buffers;
  for (int i = 0; i < 200000; ++i) {
    s.push_back(char('a' + i % 26));
    buffers.insert(s.data());
  }
  EXPECT_EQ(s.size(), 200000u);
  EXPECT_LT(buffers.size(), 64u);
  EXPECT_EQ(s[25], 'z');
}

TEST(Str, AppendOfItselfInlineAndHeap) {
  Str s("abc");
  s.append(s);
  EXPECT_EQ(s.view(), "abcabc");
  Str h(std::string(20, 'q'));
  h.append(h.data(), h.size());
  EXPECT_EQ(h.view(), std::string(40, 'q'));
  Str g(std::string(10, 'w'));
  g.append(g.data(), g.size());  // crosses from inline to heap
  EXPECT_EQ(g.view(), std::string(20, 'w'));
}

TEST(Str, ShortAppendsAtEveryLengthInPlaceOrNot) {
  // Every piece length up to 17 onto inline, unique heap and shared heap
  // text, from outside and from the string's own bytes.
  for (size_t base : {0u, 3u, 15u, 16u, 40u}) {
    for (size_t n = 0; n <= 17; ++n) {
      std::string want(base, 'a');
      Str s(want);
      s.reserve(base + 32);
      std::string piece;
      for (size_t i = 0; i < n; ++i) piece.push_back(char('0' + i % 10));
      s.appendShort(piece.data(), piece.size());
      want += piece;
      EXPECT_EQ(s.view(), want) << base << " " << n;
      EXPECT_EQ(s.data()[s.size()], '\0');
      Str shared = s;
      s.appendShort(piece.data(), piece.size());
      EXPECT_EQ(shared.view(), want);  // the other holder keeps its text
      want += piece;
      EXPECT_EQ(s.view(), want);
      size_t k = std::min(n, s.size());
      std::string own(s.data(), k);
      s.appendShort(s.data(), k);
      s.append(s.data(), k);
      want += own + own;
      EXPECT_EQ(s.view(), want) << base << " " << n;
    }
  }
}

TEST(Str, AssignFreshReusesOnlyAUniqueBufferLargeEnough) {
  Str s(std::string(40, 'a'));
  const char* own = s.data();
  const std::string src(30, 'b');
  s.assignFresh(src.data(), src.size());
  EXPECT_EQ(s.data(), own);  // reused in place
  EXPECT_EQ(s.view(), src);
  EXPECT_EQ(s.data()[30], '\0');
  Str holder = s;
  s.assignFresh("short", 5);
  EXPECT_EQ(holder.view(), src);  // a shared buffer is never written
  EXPECT_EQ(s.view(), "short");
  const std::string big(100, 'c');
  s.assignFresh(big.data(), big.size());
  EXPECT_EQ(s.view(), big);
}

TEST(Str, AssignFreshInPlaceRefusesWhatWouldAllocate) {
  Str s(std::string(40, 'a'));
  const char* own = s.data();
  const std::string src(40, 'b');
  ASSERT_TRUE(s.assignFreshInPlace(src.data(), src.size()));
  EXPECT_EQ(s.data(), own);
  EXPECT_EQ(s.view(), src);
  EXPECT_EQ(s.data()[40], '\0');
  const std::string big(41 + 64, 'c');
  Str before = s;  // shared now: refused, and unchanged
  EXPECT_FALSE(s.assignFreshInPlace("xy", 2));
  EXPECT_EQ(s.view(), src);
  before = Str();
  EXPECT_FALSE(s.assignFreshInPlace(big.data(), big.size()));  // past the capacity
  EXPECT_EQ(s.view(), src);
  Str in("tiny");
  ASSERT_TRUE(in.assignFreshInPlace("fifteen bytes!!", 15));
  EXPECT_EQ(in, Str("fifteen bytes!!"));  // inline, as a fresh string would be
  EXPECT_FALSE(in.assignFreshInPlace(big.data(), 16));
  EXPECT_EQ(in.view(), "fifteen bytes!!");
}

TEST(Str, SameWordsMeansEqualText) {
  Str a("short"), b("short"), c(std::string(30, 'x'));
  EXPECT_TRUE(a.sameWords(b));
  Str d = c;
  EXPECT_TRUE(c.sameWords(d));  // one shared buffer
  Str e(std::string(30, 'x'));
  EXPECT_FALSE(c.sameWords(e));  // equal text in another buffer: not decided
  EXPECT_TRUE(c == e);
  EXPECT_FALSE(a.sameWords(Str("shorT")));
}

TEST(Str, SameTextByWordsOrBytes) {
  Str c(std::string(30, 'x')), e(std::string(30, 'x'));
  Str d = c;
  EXPECT_TRUE(c.sameText(d));
  EXPECT_TRUE(c.sameText(e));  // another buffer: decided by the bytes
  EXPECT_TRUE(Str("short").sameText(Str("short")));
  EXPECT_FALSE(Str("short").sameText(Str("shorT")));
  EXPECT_FALSE(c.sameText(Str(std::string(29, 'x'))));
  EXPECT_TRUE(Str().sameText(Str("")));
}

TEST(Str, PrependGrowsInFrontOfAUniqueBuffer) {
  Str s;
  std::string want;
  for (int i = 0; i < 200; ++i) {
    std::string piece = std::to_string(i) + ",";
    s.prepend(piece.data(), piece.size());
    want.insert(0, piece);
    ASSERT_EQ(s.view(), want);
    ASSERT_EQ(s.data()[s.size()], '\0');
  }
  // With room in front, the next prepend moves nothing.
  Str t(std::string(40, 't'));
  t.prepend("ab", 2);
  const char* end = t.data() + t.size();
  t.prepend("cd", 2);
  EXPECT_EQ(t.data() + t.size(), end);
  EXPECT_EQ(t.view(), "cdab" + std::string(40, 't'));
}

TEST(Str, PrependThenEveryOtherOperation) {
  Str base(std::string(30, 'x'));
  base.prepend("front", 5);
  const std::string text = "front" + std::string(30, 'x');
  {
    Str s = base;  // shared: neither holder sees the other's prepend
    s.prepend("!", 1);
    EXPECT_EQ(s.view(), "!" + text);
    EXPECT_EQ(base.view(), text);
  }
  Str a = Str(base.view());
  a.prepend("12", 2);
  a.append("tail", 4);
  a.appendShort("+", 1);
  EXPECT_EQ(a.view(), "12" + text + "tail+");
  a.prepend(a.data() + 2, 5);  // its own bytes
  EXPECT_EQ(a.view(), "front12" + text + "tail+");
  std::string long1(200, 'L');
  a.append(long1);  // grows behind, keeping the space in front
  EXPECT_EQ(a.view(), "front12" + text + "tail+" + long1);
  a.prepend("z", 1);
  EXPECT_EQ(a.view(), "zfront12" + text + "tail+" + long1);
  Str b = a;
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == Str(a.view()));
  a.assign("again and long enough for the heap");
  EXPECT_EQ(a.view(), "again and long enough for the heap");
  a.prepend(">", 1);
  a.assignFresh("fresh text over the old buffer", 30);
  EXPECT_EQ(a.view(), "fresh text over the old buffer");
  a.prepend("<", 1);
  a.reserve(a.size() + 100);
  const char* at = a.data();
  a.append(std::string(100, 'r'));
  EXPECT_EQ(a.data(), at);  // reserve counted only the space behind the text
  EXPECT_EQ(a.view(), "<fresh text over the old buffer" + std::string(100, 'r'));
  Str small("ab");
  small.prepend("c", 1);
  EXPECT_EQ(small.view(), "cab");
  small.prepend(std::string(13, 'q').data(), 13);
  EXPECT_EQ(small.view(), std::string(13, 'q') + "cab");
}

TEST(Str, SwapExchangesStorageWithoutCopies) {
  Str a("short"), b(std::string(30, 'h'));
  const char* heapBytes = b.data();
  swap(a, b);
  EXPECT_EQ(a.view(), std::string(30, 'h'));
  EXPECT_EQ(a.data(), heapBytes);
  EXPECT_EQ(b.view(), "short");
}

TEST(Str, AssignReusesAUniqueBufferAndAcceptsOverlap) {
  Str s(std::string(100, 'x'));
  const char* before = s.data();
  s.assign("short", 5);
  EXPECT_EQ(s.data(), before);
  EXPECT_EQ(s.view(), "short");
  Str t(std::string("0123456789abcdefghij"));
  t.assign(t.data() + 5, 10);
  EXPECT_EQ(t.view(), "56789abcde");
  Str u("0123456789");
  u.assign(u.data() + 2, 3);
  EXPECT_EQ(u.view(), "234");
  // A shared buffer is left alone.
  Str v(std::string(30, 'v'));
  Str w = v;
  w.assign("new", 3);
  EXPECT_EQ(v.view(), std::string(30, 'v'));
  EXPECT_EQ(w.view(), "new");
}

// Short assignment and comparison load overlapping words: every length up to
// the inline limit, from every alignment, must keep exactly the bytes given.
TEST(Str, ShortAssignAndCompareAtEveryLengthAndOffset) {
  const std::string src = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t n = 0; n <= Str::kInlineCap; ++n) {
    for (size_t off = 0; off + n <= src.size(); ++off) {
      std::string_view want(src.data() + off, n);
      Str s("previous text");
      s.assign(want.data(), want.size());
      ASSERT_FALSE(s.isHeap());
      ASSERT_EQ(s.view(), want) << n << " at " << off;
      ASSERT_TRUE(s == Str(want));  // unused inline bytes stay zero
      ASSERT_TRUE(s == want);
      for (size_t j = 0; j < n; ++j) {
        std::string other(want);
        other[j] ^= 1;
        ASSERT_FALSE(s == std::string_view(other)) << n << " byte " << j;
      }
      if (n > 0) {
        ASSERT_FALSE(s == want.substr(0, n - 1));
      }
      if (off + n < src.size()) {
        ASSERT_FALSE(s == std::string_view(src.data() + off, n + 1));
      }
    }
  }
  Str self("0123456789abcde");
  self.assign(self.data() + 3, 12);  // the source is the string's own bytes
  EXPECT_EQ(self.view(), "3456789abcde");
  Str nul;
  nul.assign("\0\0x", 3);
  EXPECT_TRUE(nul == std::string_view("\0\0x", 3));
  EXPECT_FALSE(nul == std::string_view("\0\0y", 3));
}

TEST(Str, EqualityIgnoresRepresentation) {
  Str heapShort(std::string(50, 'x'));
  heapShort.assign("abc", 3);  // heap storage holding 3 bytes
  EXPECT_TRUE(heapShort.isHeap());
  EXPECT_EQ(heapShort, Str("abc"));
  EXPECT_FALSE(Str("abc") == Str("abd"));
  EXPECT_FALSE(Str("ab") == Str("abc"));
  EXPECT_LT(compareStr(Str("abc"), Str("abd")), 0);
  EXPECT_GT(compareStr(Str("b"), Str("abc")), 0);
  EXPECT_EQ(compareStr(Str(std::string(20, 'a')), Str(std::string(20, 'a'))), 0);
}

TEST(Str, EmbeddedNulBytesAndOneByteStrings) {
  Str s(std::string_view("a\0b", 3));
  EXPECT_EQ(s.size(), 3u);
  EXPECT_FALSE(s == Str("a"));
  constexpr Str nul = Str::ofByte(0);
  EXPECT_EQ(nul.size(), 1u);
  EXPECT_EQ(nul[0], '\0');
}

TEST(Str, MoveLeavesTheSourceEmpty) {
  Str a(std::string(30, 'm'));
  Str b = std::move(a);
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(b.size(), 30u);
  a = std::move(b);
  EXPECT_EQ(a.size(), 30u);
}

}  // namespace
}  // namespace ombrix
