// Ring and FIFO channels: framing limits, wrap-around, short files refused,
// FIFO lines buffered across receives, time-outs keeping half lines, lines
// shared by reading processes, closing seen by other processes, and removal
// of created files only.
#include "runtime/tasks/channels.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Drives the shared-memory ring and the FIFO channels through real system objects, within one
// process, between threads and between forked processes. Each test makes a channel, hands its path
// to the send, look and receive calls, and then removes it. A receive gives an optional that is
// empty both on a time-out and on a closed channel, so the ready calls are what tell the two
// apart. The forked readers report through a pipe, which the parent reads to its end after closing
// its own writing side. The helper here drops the handle's first four characters, since the ring
// calls take the bare path.
std::string ring() { return dkShmChannelNew().substr(4); }

TEST(ShmRing, LimitsAndEmptyMessages) {
  std::string p = ring();
  // 65532 bytes is the longest message taken, and it fills the ring: even the four bytes of "more"
  // are refused until it is received. The 65533-byte send below meets an empty ring, so its
  // refusal comes from the length and not from a lack of room.
  EXPECT_TRUE(shmSend(p, std::string(65532, 'x')));
  EXPECT_FALSE(shmTrySend(p, "more"));
  EXPECT_EQ(shmRecv(p, 0)->size(), 65532u);
  EXPECT_FALSE(shmTrySend(p, std::string(65533, 'x')));
  EXPECT_TRUE(shmSend(p, ""));
  // An empty message is a value, an optional holding "", and must stay distinct from the empty
  // optional that the next receive gives on time-out.
  EXPECT_EQ(*shmRecv(p, 0), "");
  EXPECT_FALSE(shmRecv(p, 10).has_value());
  EXPECT_TRUE(removeCreatedChannel(p));
}

TEST(ShmRing, MessagesWrapAroundTheEnd) {
  std::string p = ring();
  // Two messages of 40000 bytes make 80000, more than the ring holds, so the first must be
  // received before the second is sent. Different letters make bytes left over from the first
  // message show up in the second.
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
  // Three bytes cannot hold a ring, so every call has to turn the file down by its size; touching
  // a mapping beyond a file's last page raises SIGBUS.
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
  // All three lines are in the FIFO before the first receive, so a single read may pick up the
  // lot. The later receives, with a wait of 0, must still hand out one line each, in order.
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
  // A non-blocking open for writing fails with ENXIO when nobody has the FIFO open for reading, so
  // this relies on the new channel already having a reading side. Writing to the descriptor
  // directly, without fifoSend, is what allows a line without its newline.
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

// A forked reader: drops the descriptors inherited from this process, as a
// hatched child (a new program) has none, reports on fd that it is
// reading, then writes what one receive gave ("-" for the closed result).
pid_t forkReader(const std::string& path, int fd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  fifoForget(path);
  fifoCanRecv(path);  // opens its own reading side
  // Sent only after the reading side is open, so a parent that has read this byte can send or
  // remove the channel knowing that the reader is attached.
  if (write(fd, "r", 1) != 1) _exit(3);
  std::optional<std::string> got = fifoRecv(path, 5000);
  std::string out = (got ? *got : std::string("-")) + "\n";
  // _exit skips the exit handlers and stdio buffers copied from the test process, which would
  // otherwise run or be flushed a second time. Status 3 marks a failed report.
  _exit(write(fd, out.data(), out.size()) == ssize_t(out.size()) ? 0 : 3);
}

// Ends only when every writing end of the pipe is closed, so a caller must close its own copy
// first or the read blocks for good.
std::string readAll(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  return out;
}

TEST(Fifo, ReadersInTwoProcessesEachTakeOneLine) {
  std::string p = dkFifoChannelNew();
  int res[2];
  ASSERT_EQ(pipe(res), 0);
  pid_t a = forkReader(p, res[1]), b = forkReader(p, res[1]);
  char c;
  // One byte comes from each child. Nothing has been sent yet, so no result can be mixed in with
  // these two bytes.
  ASSERT_EQ(read(res[0], &c, 1), 1);
  ASSERT_EQ(read(res[0], &c, 1), 1);
  ASSERT_TRUE(fifoSend(p, "m1"));
  ASSERT_TRUE(fifoSend(p, "m2"));
  close(res[1]);
  int st;
  waitpid(a, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  waitpid(b, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  std::string got = readAll(res[0]);
  close(res[0]);
  // Which child takes which line, and which reports first, is not fixed. Sorting the characters
  // makes "m2\nm1\n" and "m1\nm2\n" compare equal, while a lost or doubled line still differs.
  std::sort(got.begin(), got.end());
  std::string want = "m1\nm2\n";
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  fifoForget(p);
  removeCreatedChannel(p);
}

TEST(Fifo, AReaderInAnotherProcessSeesTheChannelClosed) {
  std::string p = dkFifoChannelNew();
  int res[2];
  ASSERT_EQ(pipe(res), 0);
  pid_t a = forkReader(p, res[1]);
  char c;
  ASSERT_EQ(read(res[0], &c, 1), 1);
  fifoForget(p);
  EXPECT_TRUE(removeCreatedChannel(p));
  close(res[1]);
  int st;
  waitpid(a, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(readAll(res[0]), "-\n");
  close(res[0]);
  EXPECT_TRUE(fifoRecvReady(p));  // its receive answers at once
  EXPECT_FALSE(fifoRecv(p, -1).has_value());
}

TEST(Fifo, LinesSentBeforeACloseAreStillReceived) {
  std::string p = dkFifoChannelNew();
  ASSERT_TRUE(fifoSend(p, "a"));
  ASSERT_TRUE(fifoSend(p, "b"));
  EXPECT_TRUE(removeCreatedChannel(p));
  fifoRelease(p);
  // Both lines were unread when the channel was removed and released; they must be drained before
  // a receive reports the closing.
  EXPECT_EQ(*fifoRecv(p, -1), "a");
  EXPECT_EQ(*fifoRecv(p, -1), "b");
  EXPECT_FALSE(fifoRecv(p, -1).has_value());
  EXPECT_TRUE(fifoRecvReady(p));
}

TEST(Fifo, LookingDoesNotTakeAndLongLinesArriveWhole) {
  std::string p = dkFifoChannelNew();
  EXPECT_FALSE(fifoRecvReady(p));
  ASSERT_TRUE(fifoSend(p, "a"));
  EXPECT_TRUE(fifoCanRecv(p));
  EXPECT_TRUE(fifoRecvReady(p));
  EXPECT_EQ(*fifoRecv(p, 0), "a");
  EXPECT_FALSE(fifoCanRecv(p));
  // Longer than the FIFO holds: taken as it is written, one line still.
  std::string big(300000, 'x');
  // In a run of equal letters a shifted or swapped block would go unseen; one odd byte fixes the
  // position.
  big[123456] = 'y';
  // The sender needs its own thread: the FIFO cannot hold 300000 bytes, so a send on this thread
  // would wait for a receive that never comes.
  std::thread writer([&] {
    fifoSend(p, big);
    fifoSend(p, "next");
  });
  std::optional<std::string> got = fifoRecv(p, 5000);
  writer.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, big);
  EXPECT_EQ(*fifoRecv(p, 1000), "next");
  fifoForget(p);
  removeCreatedChannel(p);
}

TEST(Fifo, ATrySendOfALongLineDoesNotWaitForAnotherSender) {
  std::string p = dkFifoChannelNew();
  ASSERT_FALSE(fifoCanRecv(p));  // opens the reading side
  // Another sender's long line in flight: its turn lock is held.
  int fd = open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // This kind of lock belongs to the open file description, so it also conflicts with a lock taken
  // through another descriptor of the same process, where a plain F_SETLK would not. Closing fd
  // below releases it, and the second try succeeds.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  std::string line(8000, 'z');
  EXPECT_FALSE(fifoTrySend(p, line));
  close(fd);
  EXPECT_TRUE(fifoTrySend(p, line));
  EXPECT_EQ(*fifoRecv(p, 1000), line);
  fifoForget(p);
  removeCreatedChannel(p);
}

TEST(Fifo, LongLinesOfSeveralSendersNeverInterleave) {
  std::string p = dkFifoChannelNew();
  constexpr int kSenders = 3, kLines = 40;
  std::vector<std::thread> senders;
  for (int t = 0; t < kSenders; ++t)
    senders.emplace_back([&p, t] {
      std::string line(20000, char('a' + t));
      for (int i = 0; i < kLines; ++i) fifoSend(p, line);
    });
  int bad = 0, count[kSenders] = {};
  for (int i = 0; i < kSenders * kLines; ++i) {
    std::optional<std::string> got = fifoRecv(p, 10000);
    // A line is whole if it has its full length and consists of its first letter alone. The size
    // test comes before the index, so an empty line is never indexed. A bad line is counted and
    // the loop goes on, because the senders need the FIFO drained before they can be joined.
    if (!got || got->size() != 20000 || got->find_first_not_of((*got)[0]) != std::string::npos) {
      ++bad;
      continue;
    }
    ++count[(*got)[0] - 'a'];
  }
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(bad, 0);
  for (int c : count) EXPECT_EQ(c, kLines);
  fifoForget(p);
  removeCreatedChannel(p);
}

TEST(ShmRing, ARemovedRingIsClosed) {
  std::string p = ring();
  EXPECT_FALSE(shmRecvReady(p));
  ASSERT_TRUE(shmSend(p, "m"));
  EXPECT_TRUE(shmRecvReady(p));
  EXPECT_EQ(*shmRecv(p, 0), "m");
  EXPECT_TRUE(removeCreatedChannel(p));
  EXPECT_TRUE(shmRecvReady(p));
  EXPECT_FALSE(shmRecv(p, -1).has_value());
}

TEST(Fifo, ChannelsLiveInAPrivateDirectoryOfTheProcess) {
  std::string a = dkFifoChannelNew();
  std::string b = dkFifoChannelNew();
  ASSERT_FALSE(a.empty());
  std::string dir = fifoChannelDir();
  // mkdtemp's six random characters follow the process id.
  std::string prefix = "ombrix_chan_" + std::to_string(getpid()) + "_";
  std::string base = dir.substr(dir.rfind('/') + 1);
  ASSERT_EQ(base.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(base.size(), prefix.size() + 6);
  struct stat st;
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // lstat does not follow links, so a symbolic link in place of the directory would fail the check
  // above.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  for (const std::string& p : {a, b}) {
    EXPECT_EQ(p.substr(0, p.rfind('/')), dir);
    ASSERT_EQ(lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  EXPECT_NE(a, b);
  EXPECT_TRUE(fifoSend(a, "hello"));
  EXPECT_EQ(fifoRecv(a, 1000).value_or(""), "hello");
  EXPECT_TRUE(removeCreatedChannel(a));
  EXPECT_TRUE(removeCreatedChannel(b));
  EXPECT_NE(lstat(a.c_str(), &st), 0);
}

TEST(PipeSafe, NameModeAndDirectory) {
  char dir[] = "/tmp/ombrix_ps_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The umask is cleared so that the mode seen is the one the call asked for, and restored
  // afterwards because it belongs to the whole process.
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
  // The text "644" is read as octal; taken as decimal it would be 01204, and these bits would give
  // 0204.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  removeCreatedChannel(p);
  rmdir(dir);
}

}  // namespace
}  // namespace ombrix
