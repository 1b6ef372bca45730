// Baselines and the ratchet: multiset cover by fingerprint, totalCount, the
// file's text, and parent directories made on writing.
#include "tools/cqa/cqa_baseline.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace ombrix {
namespace {

// Checks the ratchet, which compares current findings with a stored baseline. The findings made
// here differ only in their fingerprint, and the fixture gives each test a fresh directory under
// /tmp. Its ratchet() writes a JSON text there and runs checkRatchet on it, while other tests go
// through writeBaseline. The verdict and the list of new violations are checked separately, since
// a run can fail with an empty list.
CqaFinding finding(const std::string& print) {
  CqaFinding f;
  f.ruleId = "CQA-CTRL-001";
  f.slug = "unreachable-code";
  f.msg = "m";
  f.srcFile = "a.awk";
  f.fingerprint = print;
  return f;
}

class CqaBaseline : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cqa_base_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  RatchetResult ratchet(const std::string& json, const std::vector<CqaFinding>& current) {
    const std::string p = dir_ + "/b.json";
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // read back.
    std::ofstream(p) << json;
    return checkRatchet(p, current);
  }
  std::string dir_;
};

TEST_F(CqaBaseline, RoundTripPasses) {
  const std::vector<CqaFinding> fs = {finding("aa"), finding("bb")};
  // Neither reports nor debt exists yet; writeBaseline has to make both.
  const std::string p = dir_ + "/reports/debt/base.json";
  writeBaseline(p, fs);
  RatchetResult r = checkRatchet(p, fs);
  EXPECT_TRUE(r.passed);
  EXPECT_TRUE(r.newViolations.empty());
}

TEST_F(CqaBaseline, Cover) {
  const std::vector<CqaFinding> three = {finding("x"), finding("x"), finding("x")};
  RatchetResult r = ratchet(R"({"fingerprints": ["x", "x"]})", three);
  EXPECT_FALSE(r.passed);
  // Each stored fingerprint covers one finding: two "x" cover two of the three, and one is left as
  // new.
  EXPECT_EQ(r.newViolations.size(), 1u);
  // "findings" is read only without "fingerprints".
  r = ratchet(R"({"fingerprints": [], "findings": [{"fingerprint": "x"}]})", {finding("x")});
  EXPECT_EQ(r.newViolations.size(), 1u);
  // The 7 is not an object; it is passed over without spoiling the list.
  r = ratchet(R"({"findings": [{"fingerprint": "x"}, 7]})", {finding("x")});
  EXPECT_TRUE(r.passed);
  // Covered, yet more findings than the baseline counted.
  r = ratchet(R"({"totalCount": 2, "fingerprints": ["x", "x", "x"]})", three);
  EXPECT_TRUE(r.newViolations.empty());
  EXPECT_FALSE(r.passed);
  // Written as 2.0 the total sets no limit, so three covered findings pass where the integer 2
  // failed them.
  r = ratchet(R"({"totalCount": 2.0, "fingerprints": ["x", "x", "x"]})", three);
  EXPECT_TRUE(r.passed);
  // The stored "x" no longer occurs. Fixed findings do not fail the ratchet.
  r = ratchet(R"({"fingerprints": ["x", "y"]})", {finding("y")});
  EXPECT_TRUE(r.passed);
}

TEST_F(CqaBaseline, BadFiles) {
  EXPECT_THROW(ratchet("{", {}), CqaError);
  // Valid JSON, but the top level has to be an object.
  EXPECT_THROW(ratchet("[1]", {}), CqaError);
  EXPECT_THROW(checkRatchet(dir_ + "/missing.json", {}), CqaError);
}

TEST_F(CqaBaseline, EmptyText) {
  EXPECT_EQ(renderBaseline({}),
            "{\n  \"version\": \"1.0.0\",\n  \"totalCount\": 0,\n  \"fingerprints\": [],\n  "
            "\"findings\": []\n}\n");
}

TEST_F(CqaBaseline, ReplacesInOneRenameKeepingTheMode) {
  const std::string p = dir_ + "/b.json";
  std::ofstream(p) << "old";
  // A mode unlike the usual default, so a replacement that did not carry over the old file's mode
  // would show.
  ASSERT_EQ(chmod(p.c_str(), 0640), 0);
  writeBaseline(p, {finding("z")});
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::stringstream text;
  text << std::ifstream(p).rdbuf();
  EXPECT_EQ(text.str(), renderBaseline({finding("z")}));
  // A file where the directory should be fails with the system's reason.
  std::ofstream(dir_ + "/plain") << "x";
  EXPECT_THROW(writeBaseline(dir_ + "/plain/b.json", {}), CqaError);
}

}  // namespace
}  // namespace ombrix
