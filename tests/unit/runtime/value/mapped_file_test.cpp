// Memory-mapped files: mapping regular files, the refusals (capability text,
// denied capability, directories, missing files), the frozen bytes view,
// close, and views that outlive the close.
#include "runtime/value/mapped_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "runtime/system/capability.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/fatal_of.hpp"

namespace ombrix {
namespace {

using testing::fatalOf;

class MappedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initBytesModule();
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ombrix-mmap-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // rmdir removes only empty directories, so the files recorded by writeFile must be unlinked
  // first.
  void TearDown() override {
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string writeFile(const std::string& name, const std::string& body) {
    std::string path = dir_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone maps it.
    std::ofstream(path, std::ios::binary) << body;
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

const AwkValue kFs = newAwkValue("fs");

TEST_F(MappedFileTest, MapsAFileAsAFrozenView) {
  // The counter covers the whole process, so the test compares against its starting value and not
  // against zero.
  int64_t liveBefore = mappedRegionsLive.load();
  std::string path = writeFile("data", "hello\nworld\n");
  {
    // m, b and s all live in this inner block; its end drops every holder, which the count after
    // it relies on.
    AwkValue m = mmapFile(newAwkValue(path), kFs);
    EXPECT_EQ(m.extKind, vekMappedFile);
    EXPECT_EQ(m.flags, flagIsStr | flagClassified);
    // The text of the mapped file value is a fixed label. The contents are reached through
    // bytesCtorValue.
    EXPECT_EQ(toStr(m).view(), "<MappedFile>");
    EXPECT_TRUE(toAwkBool(m));
    EXPECT_EQ(mappedRegionsLive.load(), liveBefore + 1);
    AwkValue b = bytesCtorValue(m);
    EXPECT_EQ(toStr(b).view(), "hello\nworld\n");
    // "hello" and its newline fill offsets 0 to 5, so offset 6 is the w.
    EXPECT_EQ(toNum(bytesGetIndex(b, 6)), 'w');
    // bytes of a mapped view is the view itself; slicing copies nothing.
    EXPECT_EQ(bytesCtorValue(b).extRef, b.extRef);
    // The end offset is exclusive: 6 to 11 takes five bytes and leaves out the final newline at
    // 11.
    AwkValue s = bytesGetSlice(b, 6, 11);
    EXPECT_EQ(toStr(s).view(), "world");
    // Equal addresses show that the slice points into the same memory as the view.
    EXPECT_EQ(requireBytesView(s).begin(), requireBytesView(b).begin() + 6);
    EXPECT_EQ(fatalOf([&] { bytesSetIndex(b, 0, 1); }),
              "ombrix: cannot modify a frozen bytes value (value is immutable)");
    EXPECT_EQ(fatalOf([&] { bytesSetSlice(s, 0, 1, newAwkValue("x")); }),
              "ombrix: cannot modify a frozen bytes value (value is immutable)");
  }
  EXPECT_EQ(mappedRegionsLive.load(), liveBefore);  // unmapped with the last holder
}

// mmap rejects a length of zero, so an empty file needs a path of its own. The result must still
// act as a frozen view of length 0, where even index 0 is out of range.
TEST_F(MappedFileTest, EmptyFileMapsNothing) {
  std::string path = writeFile("empty", "");
  AwkValue m = mmapFile(newAwkValue(path), kFs);
  AwkValue b = bytesCtorValue(m);
  EXPECT_EQ(toStr(b).view(), "");
  EXPECT_EQ(requireBytesView(b).len, 0);
  EXPECT_TRUE(requireBytesView(b).buf->isFrozen());
  EXPECT_EQ(fatalOf([&] { bytesGetIndex(b, 0); }), "ombrix: bytes index 0 out of range (length 0)");
}

TEST_F(MappedFileTest, Refusals) {
  std::string missing = dir_ + "/nope";
  // The system's error text is taken from strerror, since its wording varies by platform. The path
  // with a NUL is built with an explicit length of 3; otherwise the string would end after the a.
  struct Case {
    std::string path, cap, msg;
  } cases[] = {
      {dir_, "fs", "ombrix: mmap: cannot map \"" + dir_ + "\": not a regular file"},
      {missing, "fs", "ombrix: mmap: cannot map \"" + missing + "\": " + std::strerror(ENOENT)},
      // The capability text is checked before any file is touched.
      {missing, "net",
       "ombrix: mmap: capability must be \"fs\" (the filesystem capability), got \"net\""},
      {dir_, "", "ombrix: mmap: capability must be \"fs\" (the filesystem capability), got \"\""},
      {std::string("a\0b", 3), "fs",
       "ombrix: mmap: cannot map \"a\\0b\": path contains a NUL byte"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fatalOf([&] { mmapFile(newAwkValue(c.path), newAwkValue(c.cap)); }), c.msg)
        << c.path << " " << c.cap;
}

TEST_F(MappedFileTest, DeniedCapabilityEndsTheProcess) {
  std::string path = writeFile("denied", "x");
  // The statement runs in a child process, so neither the pushed scope nor the exit touches the
  // other tests. The expected text is a regular expression matched against stderr, hence the
  // escaped parentheses.
  EXPECT_EXIT(
      {
        capabilityScopePush(capNet);
        mmapFile(newAwkValue(path), kFs);
      },
      ::testing::ExitedWithCode(2), "ombrix: capability denied: fs \\(no granted capability\\)");
}

TEST_F(MappedFileTest, CloseAndViewsTakenBefore) {
  int64_t liveBefore = mappedRegionsLive.load();
  std::string path = writeFile("closing", "abc");
  AwkValue m = mmapFile(newAwkValue(path), kFs);
  AwkValue view = bytesCtorValue(m);
  // The first close returns 0 and a repeat returns -1. A closed file gives out no new views,
  // through either function.
  EXPECT_EQ(mappedFileClose(m), 0);
  EXPECT_EQ(mappedFileClose(m), -1);
  EXPECT_EQ(fatalOf([&] { bytesCtorValue(m); }), "ombrix: mmap: MappedFile is closed");
  EXPECT_EQ(fatalOf([&] { mappedFileBytes(m); }), "ombrix: mmap: MappedFile is closed");
  // The earlier view keeps the mapping alive.
  EXPECT_EQ(mappedRegionsLive.load(), liveBefore + 1);
  EXPECT_EQ(toStr(view).view(), "abc");
  // Dropping the view releases the mapping although m is still in scope: once closed, m no longer
  // holds it.
  view = AwkValue();
  EXPECT_EQ(mappedRegionsLive.load(), liveBefore);
  // A value of another kind gets the same -1, not a fatal error.
  EXPECT_EQ(mappedFileClose(newAwkValue("x")), -1);
}

// The closed state belongs to the shared box, so closing through one copy is seen by the other.
TEST_F(MappedFileTest, CopiesShareTheClose) {
  std::string path = writeFile("shared", "z");
  AwkValue m = mmapFile(newAwkValue(path), kFs);
  AwkValue copy = m;
  EXPECT_EQ(mappedFileClose(copy), 0);
  EXPECT_EQ(mappedFileClose(m), -1);
}

}  // namespace
}  // namespace ombrix
