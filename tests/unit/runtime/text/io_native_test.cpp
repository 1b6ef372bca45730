// The descriptor built-ins over real files and pipes: results, the last
// error text (per thread), whence words and open modes.
#include "runtime/text/io_native.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

AwkValue N(double x) { return newAwkValueNum(x); }
AwkValue S(std::string_view s) { return newAwkValue(Str(s)); }
std::string lastError() { return std::string(toStr(dkNativeIoLastError()).view()); }

struct TempDir {
  std::string path;
  TempDir() {
    char d[] = "/tmp/ionativeXXXXXX";
    path = ::mkdtemp(d);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(IoNative, BadDescriptorsAndEmptyWrites) {
  EXPECT_EQ(dkNativeIoWrite(N(-1), S("x")).numVal, -1);
  EXPECT_EQ(lastError(), "invalid file descriptor");
  // An empty write returns 0 and leaves the last error alone, so the text checked next is still
  // that of the failed call above.
  EXPECT_EQ(dkNativeIoWrite(N(1), S("")).numVal, 0);
  EXPECT_EQ(lastError(), "invalid file descriptor");  // unchanged
  EXPECT_EQ(toStr(dkNativeIoRead(N(-3), N(1))).view(), "");
}

TEST(IoNative, OpenWriteSeekReadClose) {
  TempDir t;
  std::string p = t.path + "/f";
  // The mode is given in capitals and must allow creating, writing and reading. Descriptors 0 to 2
  // belong to the standard streams, hence at least 3.
  int fd = int(dkNativeIoOpen(S(p), S("W+B")).numVal);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(dkNativeIoWrite(N(fd), S("hello world")).numVal, 11);
  // Five back from the end of 11 bytes is offset 6, where "world" starts. The read count of 0 then
  // means up to the end.
  EXPECT_EQ(dkNativeIoSeek(N(fd), N(-5), S("SEEK_END")).numVal, 6);
  EXPECT_EQ(toStr(dkNativeIoRead(N(fd), N(0))).view(), "world");
  EXPECT_EQ(toStr(dkNativeIoRead(N(fd), N(0))).view(), "");
  // An empty read at the end of the file leaves no error text, which tells it from a failed read.
  EXPECT_EQ(lastError(), "");
  // 7 is no known whence and counts as the start.
  EXPECT_EQ(dkNativeIoSeek(N(fd), N(0), N(7)).numVal, 0);
  EXPECT_EQ(toStr(dkNativeIoRead(N(fd), N(5))).view(), "hello");
  EXPECT_EQ(dkNativeIoFlush(N(fd)).numVal, 0);
  EXPECT_EQ(dkNativeIoClose(N(fd)).numVal, 0);
  EXPECT_EQ(dkNativeIoClose(N(fd)).numVal, -1);
  EXPECT_NE(lastError(), "");
  EXPECT_EQ(toStr(dkNativeIoRead(N(fd), N(1))).view(), "");
  int ro = int(dkNativeIoOpen(S(p), S("x")).numVal);
  EXPECT_EQ(dkNativeIoWrite(N(ro), S("no")).numVal, -1);
  dkNativeIoClose(N(ro));
  EXPECT_EQ(dkNativeIoOpen(S(""), S("r")).numVal, -1);
  EXPECT_EQ(lastError(), "empty path");
  EXPECT_EQ(dkNativeIoOpen(S(t.path + "/missing"), S("r")).numVal, -1);
  EXPECT_EQ(lastError(), "No such file or directory");
}

TEST(IoNative, WhenceWords) {
  // The words match in either case and with or without "seek_"; other words and numbers out of
  // range mean 0.
  struct Case {
    AwkValue v;
    int want;
  } cases[] = {{S("seek_set"), 0}, {S("CUR"), 1}, {S("Seek_End"), 2}, {N(1), 1},
               {N(2), 2},          {N(7), 0},     {S("other"), 0}};
  for (const Case& c : cases) EXPECT_EQ(parseWhence(c.v), c.want);
}

TEST(IoNative, IsattyAndStandardDescriptors) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(dkNativeIoIsatty(N(fds[0])).numVal, 0);
  EXPECT_EQ(lastError(), "");
  ::close(fds[0]);
  ::close(fds[1]);
  // Closed descriptors give -1, where an open one that is no terminal gives 0.
  EXPECT_EQ(dkNativeIoIsatty(N(fds[0])).numVal, -1);
  EXPECT_EQ(dkNativeIoClose(N(1)).numVal, 0);
  EXPECT_EQ(dkNativeIoFlush(N(1)).numVal, 0);
}

TEST(IoNative, LastErrorIsPerThread) {
  dkNativeIoWrite(N(-1), S("x"));
  // The other thread fails with "empty path", and the join makes sure that this has happened
  // before the check.
  std::thread other([] { dkNativeIoOpen(S(""), S("r")); });
  other.join();
  EXPECT_EQ(lastError(), "invalid file descriptor");
}

}  // namespace
}  // namespace ombrix
