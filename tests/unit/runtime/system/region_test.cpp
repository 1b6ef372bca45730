// The region allocator: alignment, chunk sizing and reuse, marks and their
// rewinds, the transient reset's floor, and the statistics line.
#include "runtime/system/region.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace ombrix {
namespace {

// Each test runs on a fresh thread: the region state is per thread.
template <class F>
void onFreshThread(F&& f) {
  // The thread takes its own copy of f, and the join makes sure all its checks are done before the
  // test returns.
  std::thread t(f);
  t.join();
}

TEST(RegionTest, SizesRoundUpToEight) {
  onFreshThread([] {
    regionEnter(-1);
    int64_t before = regionLiveBytes();
    void* a = regionAlloc(0);
    // Even an empty request takes 8 bytes; the 13 below become 16, which makes 24 in all.
    EXPECT_EQ(regionLiveBytes() - before, 8);
    void* b = regionAlloc(13);
    EXPECT_EQ(regionLiveBytes() - before, 24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
  });
}

TEST(RegionTest, FirstChunkFitsALargeRequestThenDoubles) {
  onFreshThread([] {
    regionAlloc(100000);
    EXPECT_EQ(regionChunkCount(), 1);
    // The chunk is made exactly as large as the request, so it is full, and the next 8 bytes need
    // a second one of twice the size.
    EXPECT_EQ(regionChunkSize(0), 100000);
    regionAlloc(8);
    EXPECT_EQ(regionChunkCount(), 2);
    EXPECT_EQ(regionChunkSize(1), 200000);
  });
}

TEST(RegionTest, LeavingRewindsAndChunksAreReused) {
  onFreshThread([] {
    regionAlloc(16);
    int64_t before = regionLiveBytes();
    int64_t m = regionEnter(-1);
    // One MiB in all, written in full, so every block handed out must be usable memory.
    for (int i = 0; i < 1024; ++i) std::memset(regionAlloc(1024), 0xAB, 1024);
    int64_t chunks = regionChunkCount();
    regionLeave(m);
    EXPECT_EQ(regionLiveBytes(), before);
    m = regionEnter(-1);
    for (int i = 0; i < 1024; ++i) regionAlloc(1024);
    regionLeave(m);
    // The second round asks for the same amount; an unchanged count shows that leaving kept the
    // chunks for reuse.
    EXPECT_EQ(regionChunkCount(), chunks);
    EXPECT_EQ(regionLiveBytes(), before);
  });
}

TEST(RegionTest, LeavingAnOuterMarkPopsTheInnerOnes) {
  onFreshThread([] {
    int64_t m0 = regionEnter(-1);
    regionEnter(-1);
    regionEnter(3);
    EXPECT_EQ(regionDepth(), 3);
    EXPECT_TRUE(regionMarkOwnedBy(2, 3));
    EXPECT_FALSE(regionMarkOwnedBy(2, 4));
    // There is no mark at index 7, so the answer is false.
    EXPECT_FALSE(regionMarkOwnedBy(7, 0));
    regionLeave(m0);
    EXPECT_EQ(regionDepth(), 0);
    // Every popped mark counts as a leave, the two inner ones included.
    EXPECT_EQ(regionLeaves(), 3);
    regionLeave(5);  // outside the stack: nothing
    EXPECT_EQ(regionLeaves(), 3);
  });
}

TEST(RegionTest, TransientResetStopsAtTheInnermostMark) {
  onFreshThread([] {
    regionAlloc(64);
    regionEnter(-1);
    int64_t atMark = regionLiveBytes();
    regionAlloc(64);
    // Asks for a rewind to the very start, but the 64 bytes from before the mark must stay.
    regionResetTransient(0, 0);
    EXPECT_EQ(regionLiveBytes(), atMark);
    regionResetTransient(0, atMark + 1000);  // never forward
    EXPECT_EQ(regionLiveBytes(), atMark);
  });
}

TEST(RegionTest, CStringsAreTerminatedCopies) {
  onFreshThread([] {
    // The length is passed separately, and the copy adds the ending zero.
    char* a = regionCStr("abc", 3);
    EXPECT_STREQ(a, "abc");
    char* b = regionCStr2("ab", 2, "cd", 2);
    EXPECT_STREQ(b, "abcd");
  });
}

TEST(RegionTest, StatsLineCountsEntersAndLeaves) {
  onFreshThread([] {
    regionLeave(regionEnter(-1));
    regionLeave(regionEnter(-1));
    std::string line = regionStatsLine();
    EXPECT_EQ(line.rfind("ombrix-region: enters=2 leaves=2 depth=0 live-bytes=0", 0), 0u) << line;
    // Marks alone need no memory: a chunk is made only when something is allocated.
    EXPECT_NE(line.find(" chunks=0"), std::string::npos) << line;
  });
}

}  // namespace
}  // namespace ombrix
