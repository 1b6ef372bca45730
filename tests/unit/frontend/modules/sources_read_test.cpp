// The record of source files read: reading order, one entry per path and
// content, and a changed content recorded again.
#include "frontend/modules/sources_read.hpp"

#include <gtest/gtest.h>

#include "runtime/crypto/sha256.hpp"

namespace ombrix {
namespace {

TEST(SourcesRead, RecordsEachPathAndContentOnceInOrder) {
  clearSourceFilesRead();
  recordSourceFileRead("/a.drk", "one");
  recordSourceFileRead("/b.drk", "two");
  recordSourceFileRead("/a.drk", "one");
  recordSourceFileRead("/a.drk", "changed");
  std::vector<SourceFileRead> got = sourceFilesRead();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].path, "/a.drk");
  EXPECT_EQ(got[1].path, "/b.drk");
  EXPECT_EQ(got[2].path, "/a.drk");
  std::array<uint8_t, 32> want{};
  ombrix_crypto_sha256("two", 3, want.data());
  EXPECT_EQ(got[1].digest, want);
  EXPECT_NE(got[0].digest, got[2].digest);
  clearSourceFilesRead();
  EXPECT_TRUE(sourceFilesRead().empty());
}

}  // namespace
}  // namespace ombrix
