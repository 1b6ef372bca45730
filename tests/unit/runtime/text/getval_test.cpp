// getval reads over real pipes and files: byte counts, delimiters, timeouts,
// the end of input, files that appear later and commands' exit statuses.
#include "runtime/text/getval.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace ombrix {
namespace {

// Owns both ends of a pipe. A negative number marks an end as closed, and the destructor passes
// over it.
struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    r = fds[0];
    w = fds[1];
  }
  ~Pipe() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
  }
  void write(std::string_view s) { ASSERT_EQ(::write(w, s.data(), s.size()), ssize_t(s.size())); }
  // A reader sees the end of input only once the write end is closed. Setting w to -1 keeps the
  // destructor from closing that number again.
  void closeWriter() {
    ::close(w);
    w = -1;
  }
};

// Puts the test's descriptor in place of the one gvMain gave, so that awkGetval reads from the
// pipe.
Ref<GvSource> over(int fd) {
  Ref<GvSource> s = gvMain();
  s->fd = fd;
  return s;
}

// Status and text in one string, so "1:" is an empty field and "0:" is the end of input.
std::string str(const GvResult& r) {
  return std::to_string(r.status) + ":" + std::string(r.text.view());
}

TEST(Getval, ByteCount) {
  Pipe p;
  p.write("abcdef");
  p.closeWriter();
  Ref<GvSource> s = over(p.r);
  EXPECT_EQ(str(awkGetval(s.get(), 3, "\n", 0)), "1:abc");
  EXPECT_EQ(str(awkGetval(s.get(), 3, "\n", 0)), "1:def");
  EXPECT_EQ(str(awkGetval(s.get(), 3, "\n", 0)), "0:");
}

TEST(Getval, Delimiters) {
  Pipe p;
  p.write("ab\ncd");
  p.closeWriter();
  Ref<GvSource> s = over(p.r);
  EXPECT_EQ(str(awkGetval(s.get(), 0, "\n", 0)), "1:ab");
  // An empty delimiter reads on to the end of input.
  EXPECT_EQ(str(awkGetval(s.get(), 0, "", 0)), "1:cd");
  EXPECT_EQ(str(awkGetval(s.get(), 0, "\n", 0)), "0:");
  Pipe q;
  q.write(";x;,y");
  q.closeWriter();
  Ref<GvSource> t = over(q.r);
  // The first character of ";," alone delimits: ";x;,y" gives "", "x" and ",y".
  EXPECT_EQ(str(awkGetval(t.get(), 0, ";,", 0)), "1:");
  EXPECT_EQ(str(awkGetval(t.get(), 0, ";,", 0)), "1:x");
  EXPECT_EQ(str(awkGetval(t.get(), 0, ";,", 0)), "1:,y");
}

TEST(Getval, TimeoutOnAnIdlePipe) {
  Pipe p;
  Ref<GvSource> s = over(p.r);
  auto t0 = std::chrono::steady_clock::now();
  // The writer is still open, so an empty pipe is a timeout (-2) and not the end (0).
  EXPECT_EQ(awkGetval(s.get(), 4, "\n", 0.2).status, -2);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
  p.write("hi");
  EXPECT_EQ(str(awkGetval(s.get(), 4, "\n", 0.2)), "1:hi");
}

TEST(Getval, FilesAndCommands) {
  char dir[] = "/tmp/gvtestXXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/later";
  GvTable files;
  // The failed open must not stop the next call with the same table from opening the file.
  EXPECT_EQ(awkGetvalFile(files, path, 10, "\n", 0).status, -1);
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("data", f);
  std::fclose(f);
  EXPECT_EQ(str(awkGetvalFile(files, path, 10, "\n", 0)), "1:data");
  closeGvTable(files);
  ::unlink(path.c_str());
  ::rmdir(dir);

  GvTable cmds;
  EXPECT_EQ(str(awkGetvalCommand(cmds, "printf xy; exit 2", 0, "\n", 0)), "1:xy");
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(gvClose(cmds[0].source.get()), 2);
  EXPECT_EQ(gvClose(cmds[0].source.get()), -1);
  Ref<GvSource> m;
  awkGetvalMain(m, 0, "\n", 0.001);
  ASSERT_TRUE(m);
  EXPECT_EQ(gvClose(m.get()), 0);
  EXPECT_EQ(awkGetval(nullptr, 1, "\n", 0).status, -1);
}

}  // namespace
}  // namespace ombrix
