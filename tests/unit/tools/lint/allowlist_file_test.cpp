// Allowlist files: one line into one entry, the default file search upward,
// and writeFileAtomic's mode, links and failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/lint/allowlist_file.hpp"
#include "tools/lint/file_write.hpp"

namespace ombrix {
namespace {

// Covers allowlist entries from text to match, then the file system side. Lines go through
// parseAllowLine and the resulting entries are passed to isAllowlisted; the fixture tests do the
// same work on real files in a temporary directory of their own. This helper flattens an entry to
// "[file|line|rule]", so that one string comparison checks all three parts, and gives "none" for a
// line without an entry.
std::string shown(const std::optional<AllowlistEntry>& e) {
  if (!e) return "none";
  return "[" + e->file + "|" + std::to_string(e->line) + "|" + e->rule + "]";
}

TEST(AllowlistFile, ParseAllowLine) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"# only a comment", "none"},
      {"   \t ", "none"},
      {"Trailing-Whitespace   # why", "[|0|trailing-whitespace]"},
      {"12:trailing-whitespace", "[|12|trailing-whitespace]"},
      {"-3:r", "[|-3|r]"},
      {"lib.drk:trailing-whitespace", "[lib.drk|0|trailing-whitespace]"},
      {"./src\\lib.drk : 7 : R", "[src/lib.drk|7|r]"},
      {"lib.drk:abc:trailing-whitespace", "[lib.drk|0|trailing-whitespace]"},
      {"C:\\work\\a.awk:7:syntax-error", "[C:/work/a.awk|7|syntax-error]"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(parseAllowLine(c.line)), c.want) << c.line;
}

TEST(AllowlistFile, MatchingByLastComponentAndSuffix) {
  std::vector<AllowlistEntry> e{*parseAllowLine("a.awk:*")};
  for (const char* f : {"a.awk", "tools/a.awk", "x/y/a.awk"})
    EXPECT_TRUE(isAllowlisted(e, "any", f, 3)) << f;
  std::vector<AllowlistEntry> u{*parseAllowLine("util.awk:r")};
  // The suffix is compared as plain text and need not start at a slash, so "util.awk" also covers
  // "myutil.awk".
  EXPECT_TRUE(isAllowlisted(u, "r", "myutil.awk", 1));
  std::vector<AllowlistEntry> l{*parseAllowLine("a.awk:12:r")};
  EXPECT_FALSE(isAllowlisted(l, "r", "a.awk", 13));
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/lint_allow_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  void write(const std::string& rel, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call reads it.
    std::ofstream(dir + "/" + rel) << text;
  }
  std::string read(const std::string& rel) {
    std::ifstream in(dir + "/" + rel);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir;
};

TEST_F(TempDir, FindAllowlistNearestDirectoryFirst) {
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir + "/sub/etc").c_str(), 0755), 0);
  write(".dorrlint-allow", "all\n");
  // "sub" holds no allowlist yet, so the search climbs to its parent. Each later write adds a
  // candidate that wins over the previous one.
  EXPECT_EQ(findAllowlist(dir + "/sub"), dir + "/.dorrlint-allow");
  write("sub/.dorrlint-allow", "r\n");
  EXPECT_EQ(findAllowlist(dir + "/sub"), dir + "/sub/.dorrlint-allow");
  // Within one directory, etc/dorrlint-allow.txt is preferred to .dorrlint-allow.
  write("sub/etc/dorrlint-allow.txt", "r\n");
  EXPECT_EQ(findAllowlist(dir + "/sub"), dir + "/sub/etc/dorrlint-allow.txt");
  write("list", "# header\nr1\n\nf.awk:2:r2\n");
  auto entries = loadAllowlist(dir + "/list");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].file, "f.awk");
  // A missing file gives an empty list, not an error.
  EXPECT_TRUE(loadAllowlist(dir + "/missing").empty());
}

TEST_F(TempDir, WriteFileAtomicKeepsModeAndLinks) {
  write("t.awk", "old");
  ASSERT_EQ(::chmod((dir + "/t.awk").c_str(), 0640), 0);
  // The target is relative, so it resolves against the link's own directory and not the working
  // directory.
  ASSERT_EQ(::symlink("t.awk", (dir + "/link").c_str()), 0);
  writeFileAtomic(dir + "/link", "new text");
  EXPECT_EQ(read("t.awk"), "new text");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell whether a regular file
  // had taken its place.
  ASSERT_EQ(::lstat((dir + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((dir + "/t.awk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  writeFileAtomic(dir + "/fresh", "x");
  EXPECT_EQ(read("fresh"), "x");
  EXPECT_THROW(writeFileAtomic(dir + "/no/such/dir/f", "x"), FileWriteError);
}

}  // namespace
}  // namespace ombrix
