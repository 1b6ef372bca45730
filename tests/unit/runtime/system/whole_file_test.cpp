// Whole-file reads: regular files of every size against their stated size,
// a file with no stated size, a pipe with no size, a
// directory and a missing file.
#include "runtime/system/whole_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace ombrix {
namespace {

struct WholeFileTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/ombrix-wf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
};

TEST_F(WholeFileTest, RegularFilesOfEverySize) {
  for (size_t n :
       {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(65537), size_t(300000)}) {
    std::string bytes;
    for (size_t i = 0; i < n; i++) bytes.push_back(char(i * 7 + (i >> 9)));
    if (n > 2) bytes[1] = '\0';
    std::string got = "stale";
    int err = 0;
    ASSERT_TRUE(readWholeFile(write("f" + std::to_string(n), bytes), got, err)) << n;
    EXPECT_EQ(got, bytes) << n;
  }
}

TEST_F(WholeFileTest, APipeIsReadToItsEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string bytes(20000, 'x');
  bytes += "end";
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size(); at += 1000)
      (void)!::write(fds[1], bytes.data() + at, std::min<size_t>(1000, bytes.size() - at));
    ::close(fds[1]);
  });
  std::string got;
  int err = 0;
  bool ok = readWholeFile("/proc/self/fd/" + std::to_string(fds[0]), got, err);
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(ok);
  EXPECT_EQ(got, bytes);
}

// A file that states no size (as /proc's do) is read to its end.
TEST_F(WholeFileTest, AFileWithoutAStatedSizeIsReadToItsEnd) {
  std::string got;
  int err = 0;
  ASSERT_TRUE(readWholeFile("/proc/self/status", got, err));
  EXPECT_NE(got.find("\nPid:"), std::string::npos);
  EXPECT_EQ(got.back(), '\n');
}

TEST_F(WholeFileTest, DirectoryAndMissingFileFailWithTheirErrors) {
  std::string got;
  int err = 0;
  EXPECT_FALSE(readWholeFile(dir, got, err));
  EXPECT_EQ(err, EISDIR);
  err = 0;
  EXPECT_FALSE(readWholeFile(dir + "/none", got, err));
  EXPECT_EQ(err, ENOENT);
}

}  // namespace
}  // namespace ombrix
