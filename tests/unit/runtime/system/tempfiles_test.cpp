// Temporary paths: exclusive creation, the registry without duplicates,
// recursive removal that unregisters a tree, cleanup keeping failures.
#include "runtime/system/tempfiles.hpp"

#include "runtime/value/value_number.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace ombrix {
namespace {

// Tests the temporary-path functions in a directory made anew for each test; most of them return 1
// for success and 0 for failure. The registry of paths to clean up is shared by the whole process,
// so it is emptied before and after each test, and the counts returned by
// ombrix_tempfile_cleanup_all cover only the test's own paths. A path's state in the registry is
// read through ombrix_tempfile_unregister, which returns 1 only if the path was there.
struct TempfilesTest : ::testing::Test {
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/ombrix-tf-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    ombrix_tempfile_cleanup_all();
  }
  void TearDown() override {
    // Gives the owner full access again, without which the entries could not be removed.
    chmod(root.c_str(), 0700);
    ombrix_tempfile_remove(root.c_str());
    ombrix_tempfile_cleanup_all();
  }
  std::string at(const char* name) const { return root + "/" + name; }
};

TEST_F(TempfilesTest, MkstempCreatesExclusivelyWithMode600) {
  std::string f = at("f");
  // Fixes the mask so that the result does not depend on the caller's; 022 takes nothing away from
  // 0600.
  umask(022);
  EXPECT_EQ(ombrix_tempfile_mkstemp(f.c_str()), 1);
  EXPECT_EQ(ombrix_tempfile_get_mode(f.c_str()), 0600);
  std::ofstream(f) << "keep";
  // The file exists, so creation fails, and the text read back shows that it was not truncated.
  EXPECT_EQ(ombrix_tempfile_mkstemp(f.c_str()), 0);
  std::ifstream in(f);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "keep");
}

TEST_F(TempfilesTest, NullAndEmptyPathsFail) {
  EXPECT_EQ(ombrix_tempfile_mkstemp(nullptr), 0);
  EXPECT_EQ(ombrix_tempfile_mkstemp(""), 0);
  EXPECT_EQ(ombrix_tempfile_mkdtemp(""), 0);
  // Failure is -1 here, because 0 is a possible mode.
  EXPECT_EQ(ombrix_tempfile_get_mode(""), -1);
  EXPECT_EQ(ombrix_tempfile_exists(nullptr), 0);
  EXPECT_EQ(ombrix_tempfile_register(""), 0);
  EXPECT_EQ(ombrix_tempfile_remove(nullptr), 0);
}

TEST_F(TempfilesTest, MkdtempMode700AndExists) {
  std::string d = at("d");
  EXPECT_EQ(ombrix_tempfile_mkdtemp(d.c_str()), 1);
  EXPECT_EQ(ombrix_tempfile_get_mode(d.c_str()), 0700);
  EXPECT_EQ(ombrix_tempfile_exists(d.c_str()), 1);
  // The path is used exactly as given, not as a template, so an existing directory makes the call
  // fail.
  EXPECT_EQ(ombrix_tempfile_mkdtemp(d.c_str()), 0);
  EXPECT_EQ(ombrix_tempfile_exists(at("none").c_str()), 0);
}

TEST_F(TempfilesTest, RegisterTwiceKeepsOneNode) {
  std::string f = at("f");
  ombrix_tempfile_mkstemp(f.c_str());
  EXPECT_EQ(ombrix_tempfile_register(f.c_str()), 1);
  // Registering again succeeds but adds nothing: one unregister is enough to remove the path, and
  // the second finds none.
  EXPECT_EQ(ombrix_tempfile_register(f.c_str()), 1);
  EXPECT_EQ(ombrix_tempfile_unregister(f.c_str()), 1);
  EXPECT_EQ(ombrix_tempfile_unregister(f.c_str()), 0);
}

TEST_F(TempfilesTest, RemovingADirectoryUnregistersWhatLiesBelow) {
  std::string d = at("d"), f = at("d/f"), sib = at("dx");
  ombrix_tempfile_mkdtemp(d.c_str());
  ombrix_tempfile_mkstemp(f.c_str());
  ombrix_tempfile_mkstemp(sib.c_str());
  ombrix_tempfile_register(d.c_str());
  ombrix_tempfile_register(f.c_str());
  ombrix_tempfile_register(sib.c_str());
  EXPECT_EQ(ombrix_tempfile_remove(d.c_str()), 1);
  EXPECT_EQ(ombrix_tempfile_exists(d.c_str()), 0);
  // The file was registered separately, but went from the registry together with its directory.
  EXPECT_EQ(ombrix_tempfile_unregister(f.c_str()), 0);
  EXPECT_EQ(ombrix_tempfile_unregister(sib.c_str()), 1);  // "dx" is not below "d"
}

TEST_F(TempfilesTest, SymlinkToDirectoryRemovesOnlyTheLink) {
  std::string d = at("real"), l = at("link");
  ombrix_tempfile_mkdtemp(d.c_str());
  ombrix_tempfile_mkstemp(at("real/x").c_str());
  ASSERT_EQ(symlink(d.c_str(), l.c_str()), 0);
  ombrix_tempfile_register(l.c_str());
  // The link is the only registered path, so the count is 1; the directory it points to must keep
  // its file.
  EXPECT_EQ(ombrix_tempfile_cleanup_all(), 1);
  EXPECT_EQ(ombrix_tempfile_exists(at("real/x").c_str()), 1);
}

TEST_F(TempfilesTest, CleanupKeepsWhatCannotBeRemoved) {
  if (geteuid() == 0) GTEST_SKIP() << "root removes anything";
  std::string locked = at("locked"), inner = at("locked/f"), free = at("free");
  ombrix_tempfile_mkdtemp(locked.c_str());
  ombrix_tempfile_mkstemp(inner.c_str());
  ombrix_tempfile_mkstemp(free.c_str());
  // Without write permission on the directory its entry cannot be deleted, so removing the tree
  // fails.
  chmod(locked.c_str(), 0500);
  ombrix_tempfile_register(locked.c_str());
  ombrix_tempfile_register(free.c_str());
  // Only the free file counts; the failed path does not stop the others from being removed.
  EXPECT_EQ(ombrix_tempfile_cleanup_all(), 1);
  EXPECT_EQ(ombrix_tempfile_unregister(locked.c_str()), 1);  // still registered
  // Write access is needed again for TearDown to delete the tree.
  chmod(locked.c_str(), 0700);
}

TEST_F(TempfilesTest, ValueLayerUsesTheStringForm) {
  std::string f = at("v");
  EXPECT_EQ(toNum(rtTempfileMkstemp(newAwkValue(f))), 1);
  EXPECT_EQ(toNum(rtTempfileGetMode(newAwkValue(f))), 0600);
  EXPECT_EQ(toNum(rtTempfileRegister(newAwkValue(f))), 1);
  EXPECT_EQ(toNum(rtTempfileCleanupAll()), 1);
  EXPECT_EQ(toNum(rtTempfileExists(newAwkValue(f))), 0);
  // The view's length of 3 keeps the NUL inside the name. Cut off there, the call would create a
  // file "a" in the current directory.
  EXPECT_EQ(toNum(rtTempfileMkstemp(newAwkValue(std::string_view("a\0b", 3)))), 0);
}

}  // namespace
}  // namespace ombrix
