// Ring and FIFO channels: framing limits, wrap-around, short files refused,
// FIFO lines buffered across receives, time-outs keeping half lines, and
// removal of created files only.
#include "runtime/tasks/channels.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

std::string ring() { return dkShmChannelNew().substr(4); }

TEST(ShmRing, LimitsAndEmptyMessages) {
  std::string p = ring();
  EXPECT_TRUE(shmSend(p, std::string(65532, 'x')));
  EXPECT_FALSE(shmTrySend(p, "more"));
  EXPECT_EQ(shmRecv(p, 0)->size(), 65532u);
  EXPECT_FALSE(shmTrySend(p, std::string(65533, 'x')));
  EXPECT_TRUE(shmSend(p, ""));
  EXPECT_EQ(*shmRecv(p, 0), "");
  EXPECT_FALSE(shmRecv(p, 10).has_value());
  EXPECT_TRUE(removeCreatedChannel(p));
}

TEST(ShmRing, MessagesWrapAroundTheEnd) {
  std::string p = ring();
  std::string big(40000, 'a'), wrap(40000, 'b');
  ASSERT_TRUE(shmSend(p, big));
  ASSERT_EQ(*shmRecv(p, 0), big);
  ASSERT_TRUE(shmSend(p, wrap));
  EXPECT_EQ(*shmRecv(p, 0), wrap);
  removeCreatedChannel(p);
}

TEST(ShmRing, AShortFileIsRefusedUnmapped) {
  char path[] = "/tmp/ombrix_short_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abc", 3), 3);
  close(fd);
  EXPECT_FALSE(shmRecv(path, 0).has_value());
  EXPECT_FALSE(shmCanRecv(path));
  EXPECT_FALSE(shmTrySend(path, "m"));
  EXPECT_FALSE(removeCreatedChannel(path));  // not ours: left in place
  struct stat st;
  EXPECT_EQ(stat(path, &st), 0);
  unlink(path);
}

TEST(Fifo, LinesAfterTheFirstWaitForTheNextReceive) {
  std::string p = dkFifoChannelNew();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(fifoCanSend(p));
  for (const char* m : {"one", "two", "three"}) ASSERT_TRUE(fifoSend(p, m));
  EXPECT_TRUE(fifoCanRecv(p));
  EXPECT_EQ(*fifoRecv(p, 0), "one");
  EXPECT_EQ(*fifoRecv(p, 0), "two");
  EXPECT_EQ(*fifoRecv(p, 0), "three");
  EXPECT_FALSE(fifoRecv(p, 20).has_value());
  fifoForget(p);
  EXPECT_TRUE(removeCreatedChannel(p));
}

TEST(Fifo, ATimedOutReceiveKeepsAHalfWrittenLine) {
  std::string p = dkFifoChannelNew();
  int fd = open(p.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "hal", 3), 3);
  EXPECT_FALSE(fifoRecv(p, 20).has_value());
  ASSERT_EQ(write(fd, "f\n", 2), 2);
  EXPECT_EQ(*fifoRecv(p, 100), "half");
  close(fd);
  fifoForget(p);
  removeCreatedChannel(p);
}

TEST(PipeSafe, NameModeAndDirectory) {
  char dir[] = "/tmp/ombrix_ps_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  mode_t old = umask(0);
  std::string p = std::string(
      toStr(dkNativePipeSafe(newAwkValue(std::string(dir) + "///"), newAwkValue("644"))).view());
  umask(old);
  std::string prefix = std::string(dir) + "/ombrix_fifo_" + std::to_string(getpid()) + "_";
  ASSERT_EQ(p.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(p.size(), prefix.size() + 12);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  removeCreatedChannel(p);
  rmdir(dir);
}

}  // namespace
}  // namespace ombrix
