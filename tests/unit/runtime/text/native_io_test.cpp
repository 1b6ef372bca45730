// The descriptor I/O built-ins: open modes, reads at the end and on closed
// descriptors, seeks by word or number, writes of nothing, the terminal test
// on a pipe and on a closed descriptor, and their last-error texts.
#include "runtime/text/native_io.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "runtime/system/tempfiles.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Drives the descriptor built-ins the way a program would, with paths, modes, descriptors and
// offsets all passed as AwkValue and results turned back into plain numbers or strings by the
// short helpers. The last-error text is shared by the calls, so a test reads it straight after the
// call it asks about. Files live in a fresh temporary directory that the fixture makes for each
// test and removes afterwards.
AwkValue S(const std::string& s) { return newAwkValue(std::string_view(s)); }
AwkValue N(int64_t n) { return newAwkValue(n); }
double num(const AwkValue& v) { return toNum(v); }
std::string str(const AwkValue& v) { return std::string(toStr(v).view()); }
std::string lastError() { return str(dkNativeIoLastError()); }

struct NativeIoTest : ::testing::Test {
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/ombrix-nio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override { ombrix_tempfile_remove(root.c_str()); }
};

TEST_F(NativeIoTest, WriteSeekReadClose) {
  std::string f = root + "/f";
  // The mode is accepted in upper case, and the plus lets the same descriptor be read back below.
  int fd = int(num(dkNativeIoOpen(S(f), S("W+B"))));
  ASSERT_GE(fd, 3) << lastError();
  EXPECT_EQ(num(dkNativeIoWrite(N(fd), S("hello world"))), 11);
  EXPECT_EQ(num(dkNativeIoWrite(N(fd), S(""))), 0);
  // Five bytes back from the end of 11 is offset 6, the start of "world".
  EXPECT_EQ(num(dkNativeIoSeek(N(fd), N(-5), S("SEEK_END"))), 6);
  // A count of 0 reads the rest of the file rather than nothing.
  EXPECT_EQ(str(dkNativeIoRead(N(fd), N(0))), "world");
  EXPECT_EQ(str(dkNativeIoRead(N(fd), N(10))), "");
  // The end of the file and a failed read both return an empty string; only the error text tells
  // them apart.
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(num(dkNativeIoSeek(N(fd), N(0), N(7))), 0);  // unknown whence: the start
  EXPECT_EQ(str(dkNativeIoRead(N(fd), N(5))), "hello");
  EXPECT_EQ(num(dkNativeIoClose(N(fd))), 0);
  EXPECT_EQ(str(dkNativeIoRead(N(fd), N(5))), "");
  EXPECT_EQ(lastError(), std::strerror(EBADF));
  EXPECT_EQ(num(dkNativeIoClose(N(fd))), -1);
}

TEST_F(NativeIoTest, OpenModesAndBadArguments) {
  std::string f = root + "/g";
  std::ofstream(f) << "x";
  int ro = int(num(dkNativeIoOpen(S(f), S("x"))));  // unknown mode: read only
  ASSERT_GE(ro, 0);
  EXPECT_EQ(num(dkNativeIoWrite(N(ro), S("y"))), -1);
  dkNativeIoClose(N(ro));
  EXPECT_EQ(num(dkNativeIoOpen(S(""), S("r"))), -1);
  EXPECT_EQ(lastError(), "empty path");
  EXPECT_EQ(num(dkNativeIoWrite(N(-1), S("z"))), -1);
  EXPECT_EQ(lastError(), "invalid file descriptor");
  EXPECT_EQ(parseWhence(S("cur")), SEEK_CUR);
  EXPECT_EQ(parseWhence(N(2)), SEEK_END);
  EXPECT_EQ(parseWhence(S("set")), SEEK_SET);
}

TEST_F(NativeIoTest, IsattyOfAPipeAndAClosedDescriptor) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  EXPECT_EQ(num(dkNativeIoIsatty(N(p[0]))), 0);
  EXPECT_EQ(lastError(), "");
  ::close(p[0]);
  ::close(p[1]);
  // A descriptor that is no terminal gives 0, a closed one gives -1 with an error text.
  EXPECT_EQ(num(dkNativeIoIsatty(N(p[0]))), -1);
  EXPECT_EQ(lastError(), std::strerror(EBADF));
}

}  // namespace
}  // namespace ombrix
