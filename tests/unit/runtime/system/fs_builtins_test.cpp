// The file-system built-ins: results and last-error texts on success and
// failure, the permission-mode readings, listings, renames (also across file
// systems), recursive removal and directory creation.
#include "runtime/system/fs_builtins.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/tempfiles.hpp"
#include "runtime/value/value_number.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {
namespace {

// Runs the file-system built-ins on real files in a scratch directory that the fixture makes for
// each test and removes afterwards. The short helpers turn C++ text and numbers into AwkValues and
// results back again. A failure shows in two places, the returned value and the last-error text,
// so the tests read lastError right after the call it belongs to; a later successful call empties
// it. Cases that end the process run in a child.
AwkValue S(const std::string& s) { return newAwkValue(std::string_view(s)); }
AwkValue N(int64_t n) { return newAwkValue(n); }
double num(const AwkValue& v) { return toNum(v); }
std::string str(const AwkValue& v) { return std::string(toStr(v).view()); }
std::string lastError() { return str(dkNativeFsLastError()); }

struct FsTest : ::testing::Test {
  std::string root;
  void SetUp() override {
    initCollectionsModule();
    // mkdtemp writes the final name over the X's, so it needs a writable array.
    char tmpl[] = "/tmp/ombrix-fs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override { ombrix_tempfile_remove(root.c_str()); }
  std::string at(const std::string& name) const { return root + "/" + name; }
  // The temporary stream is destroyed at the end of the statement, so the text is on file when
  // this returns. An existing file is replaced.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(at(name)) << text;
  }
  // Uses lstat, so a link is not followed. The mask drops the file type and keeps the permission,
  // set-id and sticky bits; -1 means the path could not be read.
  int mode(const std::string& name) const {
    struct stat st;
    return ::lstat(at(name).c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }
};

TEST(FsModeTest, ReadsWhatTheProgramMeant) {
  // A number may be octal digits written in decimal or the mode's plain value. 640 is read by its
  // digits as 0640, while 416 is already the value of 0640 and stays so. 100755 loses its file
  // type and gives 0755. 4098 cannot be octal digits, so its value is masked: 4098 & 4095 = 2.
  struct Case {
    AwkValue in;
    int want;
  } cases[] = {
      {newAwkValue("0640"), 0640}, {N(640), 0640}, {N(416), 0640},
      {N(100755), 0755},           {N(420), 420},  {newAwkValue("0755"), 0755},
      {N(4098), 4098 & 07777},     {N(777), 0777}, {newAwkValue("09"), 9},
  };
  for (const Case& c : cases) EXPECT_EQ(parseFsMode(c.in), c.want) << str(c.in);
}

TEST_F(FsTest, StatFollowsLinksAndMissingGivesEmptyText) {
  write("f", "abc");
  ASSERT_EQ(::symlink(at("f").c_str(), at("l").c_str()), 0);
  // The path is a link to a three-byte file: size 3 and is_symlink 0 show that the target was
  // described, not the link.
  AwkValue st = dkNativeFsStat(S(at("l")));
  ASSERT_TRUE(isCollection(st));
  std::string text = str(st);
  EXPECT_NE(text.find("\"size\": 3"), std::string::npos) << text;
  EXPECT_NE(text.find("\"type\": \"file\""), std::string::npos);
  EXPECT_NE(text.find("\"is_file\": 1"), std::string::npos);
  EXPECT_NE(text.find("\"is_symlink\": 0"), std::string::npos);
  EXPECT_EQ(lastError(), "");
  // A missing path gives empty text here, not the -1 that many of the other built-ins return.
  AwkValue missing = dkNativeFsStat(S(at("none")));
  EXPECT_FALSE(isCollection(missing));
  EXPECT_EQ(str(missing), "");
  EXPECT_EQ(lastError(), std::strerror(ENOENT));
}

// A link whose target is absent still counts as existing, but not as a directory.
TEST_F(FsTest, ExistsCountsDanglingLinks) {
  ASSERT_EQ(::symlink(at("gone").c_str(), at("dangling").c_str()), 0);
  EXPECT_EQ(num(dkNativeFsExists(S(at("dangling")))), 1);
  EXPECT_EQ(num(dkNativeFsIsDir(S(at("dangling")))), 0);
  EXPECT_EQ(num(dkNativeFsExists(S(""))), 0);
  EXPECT_EQ(num(dkNativeFsExists(S(at("none")))), 0);
}

TEST_F(FsTest, ReadDirListsNamesOrFails) {
  ASSERT_EQ(::mkdir(at("e").c_str(), 0755), 0);
  // An empty directory gives empty text and a failure gives -1, so a caller can tell them apart.
  EXPECT_EQ(str(dkNativeFsReadDir(S(at("e")))), "");
  write("e/one", "");
  EXPECT_EQ(str(dkNativeFsReadDir(S(at("e")))), "one");
  write("e/two", "");
  std::string both = str(dkNativeFsReadDir(S(at("e"))));
  // The system lists entries in no fixed order, so both are accepted; there is no newline after
  // the last name.
  EXPECT_TRUE(both == "one\ntwo" || both == "two\none") << both;
  EXPECT_EQ(num(dkNativeFsReadDir(S(at("none")))), -1);
  EXPECT_EQ(lastError(), std::strerror(ENOENT));
  EXPECT_EQ(num(dkNativeFsReadDir(S(""))), -1);
  EXPECT_EQ(lastError(), "empty path");
}

TEST_F(FsTest, ChmodTouchUmaskAndSymlinkErrors) {
  write("f", "x");
  EXPECT_EQ(num(dkNativeFsChmod(S(at("f")), newAwkValue("0640"))), 0);
  EXPECT_EQ(mode("f"), 0640);
  EXPECT_EQ(num(dkNativeFsChmod(S(at("f")), N(100755))), 0);
  EXPECT_EQ(mode("f"), 0755);
  EXPECT_EQ(num(dkNativeFsChmod(S(at("none")), N(644))), -1);
  EXPECT_EQ(lastError(), std::strerror(ENOENT));
  EXPECT_EQ(num(dkNativeFsTouch(S(at("absent")))), -1);
  // Touching an absent file fails and must not create it.
  EXPECT_EQ(num(dkNativeFsExists(S(at("absent")))), 0);
  mode_t before = ::umask(022);
  // 18 is 022 in decimal, so the mask stays as just set. Each call returns the mask before it, and
  // the next line's 022 proves that 18 was taken as a value.
  EXPECT_EQ(num(dkNativeFsUmask(N(18))), 022);
  EXPECT_EQ(num(dkNativeFsUmask(N(int64_t(before)))), 022);
  EXPECT_EQ(num(dkNativeFsSymlink(S(""), S(at("l")))), -1);
  EXPECT_EQ(lastError(), "target and path cannot be empty");
  EXPECT_EQ(num(dkNativeFsFlock(N(-1), N(2))), -1);
  EXPECT_EQ(lastError(), "invalid file descriptor");
  EXPECT_EQ(num(dkNativeFsFileSize(S(at("f")))), 1);
  // The successful size query has cleared the text left by the failed flock.
  EXPECT_EQ(lastError(), "");
}

TEST_F(FsTest, UtimeSetsModificationFromSecondArgument) {
  write("f", "x");
  // The modification time comes before the access time; the two values differ so that a swap would
  // be caught.
  EXPECT_EQ(num(dkNativeFsUtime(S(at("f")), N(1000000), N(2000000))), 0);
  struct stat st;
  ASSERT_EQ(::stat(at("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000);
  EXPECT_EQ(st.st_atime, 2000000);
}

TEST_F(FsTest, ReadlinkGivesTheTarget) {
  // The target does not exist: the link's text comes back as stored, without being resolved.
  ASSERT_EQ(::symlink("some/where", at("l").c_str()), 0);
  EXPECT_EQ(str(dkNativeFsReadlink(S(at("l")))), "some/where");
  write("f", "");
  EXPECT_EQ(num(dkNativeFsReadlink(S(at("f")))), -1);
  EXPECT_EQ(lastError(), std::strerror(EINVAL));
}

TEST_F(FsTest, MkdirPCreatesParentsAndNamesABlockingFile) {
  EXPECT_EQ(num(dkNativeFsMkdirP(S(at("a/b/c")))), 0);
  EXPECT_EQ(num(dkNativeFsIsDir(S(at("a/b/c")))), 1);
  // A directory that is already there counts as success.
  EXPECT_EQ(num(dkNativeFsMkdirP(S(at("a/b/c")))), 0);
  write("a/file", "");
  EXPECT_EQ(num(dkNativeFsMkdirP(S(at("a/file/x")))), -1);
  // The message names the component that blocks the way, a/file, and not the path asked for.
  EXPECT_EQ(lastError(), "Failed to create '" + at("a/file") + "'");
}

TEST_F(FsTest, RemoveDirRecursiveOrEmptyOnly) {
  ASSERT_EQ(num(dkNativeFsMkdirP(S(at("t/u")))), 0);
  write("t/u/f", "x");
  // The link points back at the scratch directory, so a removal that followed it would delete the
  // test's own root.
  ASSERT_EQ(::symlink(root.c_str(), at("t/link").c_str()), 0);
  EXPECT_EQ(num(dkNativeFsRemoveDir(S(at("t")), N(0))), -1);
  EXPECT_EQ(lastError(), std::strerror(ENOTEMPTY));
  EXPECT_EQ(num(dkNativeFsRemoveDir(S(at("t")), N(1))), 0);
  EXPECT_EQ(num(dkNativeFsExists(S(at("t")))), 0);
  EXPECT_EQ(num(dkNativeFsIsDir(S(root))), 1);  // the link was not followed
  // Removing an absent directory succeeds in recursive mode, but fails in the empty-only mode
  // below.
  EXPECT_EQ(num(dkNativeFsRemoveDir(S(at("t")), N(1))), 0);
  EXPECT_EQ(num(dkNativeFsRemoveDir(S(at("t")), N(0))), -1);
}

TEST_F(FsTest, RenameAndCopy) {
  write("a", "data");
  EXPECT_EQ(num(dkNativeFsCopyFile(S(at("a")), S(at("b")))), 0);
  EXPECT_EQ(num(dkNativeFsFileSize(S(at("b")))), 4);
  EXPECT_EQ(num(dkNativeFsRename(S(at("b")), S(at("c")))), 0);
  EXPECT_EQ(num(dkNativeFsExists(S(at("b")))), 0);
  EXPECT_EQ(num(dkNativeFsRename(S(""), S(at("c")))), -1);
  EXPECT_EQ(lastError(), "empty path");
  EXPECT_EQ(num(dkNativeFsCopyFile(S(at("none")), S(at("d")))), -1);
  // A failed copy adds the path concerned on a second line: the missing source here, the
  // destination when both name one file.
  EXPECT_EQ(lastError(), std::string(std::strerror(ENOENT)) + "\nAdditional info: " + at("none"));
}

// Copying a file onto itself (also through a link) would truncate it first.
TEST_F(FsTest, CopyOntoItselfKeepsTheData) {
  write("a", "precious");
  ASSERT_EQ(::symlink(at("a").c_str(), at("l").c_str()), 0);
  EXPECT_EQ(num(dkNativeFsCopyFile(S(at("a")), S(at("a")))), -1);
  EXPECT_EQ(num(dkNativeFsCopyFile(S(at("a")), S(at("l")))), -1);
  EXPECT_EQ(lastError(), std::string(std::strerror(EINVAL)) + "\nAdditional info: " + at("l"));
  EXPECT_EQ(num(dkNativeFsFileSize(S(at("a")))), 8);
}

// A move to another file system goes through a copy, which must keep the
// file's permissions (a plain copy would give the new file default ones).
TEST_F(FsTest, RenameAcrossFileSystemsKeepsTheMode) {
  char tmpl[] = "/dev/shm/ombrix-fs-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) GTEST_SKIP() << "no /dev/shm";
  std::string other = tmpl;
  struct stat a, b;
  // Differing st_dev values mean different file systems. On a single one a plain rename would do,
  // and the copy would not be exercised.
  if (::stat(root.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    ombrix_tempfile_remove(other.c_str());
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  write("x", "moved");
  // 0751 has execute bits, which a newly created file does not get by default, so a lost mode
  // cannot pass unnoticed.
  ASSERT_EQ(::chmod(at("x").c_str(), 0751), 0);
  std::string dst = other + "/x";
  EXPECT_EQ(num(dkNativeFsRename(S(at("x")), S(dst))), 0) << lastError();
  struct stat st;
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(num(dkNativeFsExists(S(at("x")))), 0);
  // This directory lies outside root, so TearDown would not remove it.
  ombrix_tempfile_remove(other.c_str());
}

TEST_F(FsTest, PathsWithNulBytesAreRefused) {
  write("f", "");
  // Read as a C string this path ends at the NUL and names the existing file f, which would then
  // be deleted.
  std::string evil = at("f") + std::string(1, '\0') + "tail";
  EXPECT_EQ(num(dkNativeFsRemoveFile(S(evil))), -1);
  EXPECT_EQ(lastError(), std::strerror(EINVAL));
  EXPECT_EQ(num(dkNativeFsExists(S(at("f")))), 1);
}

TEST_F(FsTest, DeniedWithoutTheFsGrant) {
  // The scope is pushed in the child process, so the tests that run after this one keep their
  // grants.
  EXPECT_EXIT(
      {
        capabilityScopePush(capNet);
        dkNativeFsExists(S(root));
      },
      ::testing::ExitedWithCode(2), "ombrix: capability denied: fs \\(no granted capability\\)");
}

}  // namespace
}  // namespace ombrix
