// The cqa command line, dialect and severity words, and .cqa.toml.
#include "tools/cqa/cqa_config.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace ombrix {
namespace {

// Checks how command-line words and the TOML file fill a CqaConfig, and the exact text of the
// errors. argsError and the fixture's load turn a thrown CqaError into its message, with "" for
// success, so tables of inputs can be compared with expected strings. The fixture keeps one file,
// c.toml, in a directory of its own and rewrites it for each load.
std::string argsError(const std::vector<std::string>& args) {
  CqaConfig c;
  try {
    parseCqaArgs(args, c);
  } catch (const CqaError& e) {
    return e.what();
  }
  return "";
}

TEST(CqaArgs, OptionsFillTheConfig) {
  CqaConfig c;
  CqaArgs a = parseCqaArgs({"--strict", "--format=JSON", "--baseline", "b.json", "-d", "posix",
                            "x.awk", "--config=", "--", "-", "--ratchet"},
                           c);
  EXPECT_TRUE(c.strictMode);
  EXPECT_FALSE(c.ratchetMode);  // after "--" it is a path
  // The format word is taken in any case and stored in lower case.
  EXPECT_EQ(c.outputFormat, "json");
  EXPECT_EQ(c.baselineFile, "b.json");
  EXPECT_EQ(a.dialect, dlPosix2018);
  EXPECT_EQ(a.configPath, "");
  // Once "--" has been seen, "-" and "--ratchet" are plain paths; before it, a lone "-" is an
  // unknown option.
  EXPECT_EQ(a.paths, (std::vector<std::string>{"x.awk", "-", "--ratchet"}));
  // Help ends the parsing, so the unknown option after it raises no error.
  EXPECT_TRUE(parseCqaArgs({"a.awk", "-h", "--bogus"}, c).help);
}

TEST(CqaArgs, Errors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-"}, "unknown option '-'"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--baseline"}, "--baseline requires a file path"},
      {{"--generate-baseline"}, "--generate-baseline requires a file path"},
      {{"--format"}, "--format requires text, json, or sarif"},
      {{"--config"}, "--config requires a file path"},
      {{"-d"}, "--dialect requires a dialect name"},
      {{"--dialect=awk"}, "unknown dialect 'awk'"},
  };
  for (const auto& [args, want] : cases) EXPECT_EQ(argsError(args), want) << args[0];
}

TEST(CqaArgs, DialectWords) {
  // Surrounding blanks and letter case do not matter.
  EXPECT_EQ(parseCqaDialect(" Kelso "), dlCommon2024);
  EXPECT_EQ(parseCqaDialect("posix2024"), dlPosix2024);
  EXPECT_EQ(parseCqaDialect("POSIX"), dlPosix2018);
  EXPECT_EQ(parseCqaDialect("dorrikin"), dlDorrikin);
  EXPECT_THROW(parseCqaDialect("gawk"), CqaError);
}

TEST(CqaArgs, SeverityWords) {
  EXPECT_EQ(parseSeverityStr(" Note "), CqaSeverity::advisory);
  EXPECT_EQ(parseSeverityStr("WARN"), CqaSeverity::warning);
  EXPECT_EQ(parseSeverityStr("error"), CqaSeverity::fatal);
  try {
    parseSeverityStr("Loud");
    // Reached only if nothing was thrown; without it a word that was wrongly accepted would pass
    // unnoticed.
    FAIL();
  } catch (const CqaError& e) {
    // The message quotes the word as it was given, not the lower-case form used for matching.
    EXPECT_STREQ(e.what(), "invalid severity 'Loud'");
  }
}

TEST(CqaArgs, UsageColumns) {
  // The newline ties the match to the start of a line, and the run of spaces fixes the column
  // where the descriptions begin.
  EXPECT_NE(cqaUsageText().find("\n  --ratchet                    Enforce"), std::string::npos);
}

class CqaToml : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cqa_toml_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(path().c_str());
    rmdir(dir_.c_str());
  }
  std::string path() const { return dir_ + "/c.toml"; }
  // The load's error message, or "" when it succeeds.
  std::string load(const std::string& text, CqaConfig& c) {
    // Opening truncates the file, so a second load in one test does not see the earlier text.
    std::ofstream(path()) << text;
    try {
      loadCqaToml(path(), c);
    } catch (const CqaError& e) {
      return e.what();
    }
    return "";
  }
  std::string dir_;
};

TEST_F(CqaToml, RulesAndThresholds) {
  CqaConfig c;
  // The 9 stands before any section and is ignored; the 6 under [thresholds] counts. A CR, a
  // trailing comment and missing quotes are tolerated, 1_000 reads as 1000, and an unknown
  // threshold passes if it is a number. Section names are case-sensitive, so [Rules] disables
  // nothing.
  EXPECT_EQ(load("max_nesting_depth = 9\n[rules]\nCQA-COMP-001 = \"Fatal\"\r\nunreachable-code = "
                 "allow # kept\n[thresholds]\nmax_nesting_depth = 6 # deeper\nunknown_limit = 9\n"
                 "max_function_statements = 1_000\n[Rules]\nCQA-CTRL-001 = off\n",
                 c),
            "");
  EXPECT_EQ(c.ruleSeverities.at("CQA-COMP-001"), CqaSeverity::fatal);
  EXPECT_TRUE(c.disabledRules.count("unreachable-code"));
  EXPECT_FALSE(c.disabledRules.count("CQA-CTRL-001"));
  EXPECT_EQ(c.maxNestingWarn, 6);
  EXPECT_EQ(c.maxFunctionStmtsWarn, 1000);
}

TEST_F(CqaToml, Ratchet) {
  CqaConfig c;
  // Starts as true so that the load must actively turn it off: "yes" is not read as true.
  c.ratchetMode = true;
  EXPECT_EQ(load("[cqa]\nratchet = yes\n", c), "");
  EXPECT_FALSE(c.ratchetMode);
  EXPECT_EQ(load("[cqa]\nratchet = \"true\"\nfail_on = advisory\n", c), "");
  EXPECT_TRUE(c.ratchetMode);
  EXPECT_EQ(c.failOn, CqaSeverity::advisory);
}

TEST_F(CqaToml, Failures) {
  const std::string p = path();
  // An unknown threshold still needs an integer value. An underscore may stand between digits but
  // not lead, so _1 is refused although 1_000 is accepted.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[rules]\nCQA-COMP-001 = loud\n", "invalid severity 'loud'"},
      {"[thresholds]\nunknown_limit = x\n",
       "invalid integer threshold in " + p + ": unknown_limit=x"},
      // Kept in an int: a value beyond it would wrap (4294967297 read as 1).
      {"[thresholds]\nmax_parameter_count = 4294967297\n",
       "invalid integer threshold in " + p + ": max_parameter_count=4294967297"},
      {"[thresholds]\nmax_parameter_count = -2147483649\n",
       "invalid integer threshold in " + p + ": max_parameter_count=-2147483649"},
      {"[thresholds]\nmax_parameter_count = _1\n",
       "invalid integer threshold in " + p + ": max_parameter_count=_1"},
  };
  for (const auto& [text, want] : cases) {
    CqaConfig c;
    EXPECT_EQ(load(text, c), want) << text;
  }
  CqaConfig c;
  // The largest int is still accepted, which fixes the limit exactly.
  EXPECT_EQ(load("[thresholds]\nmax_parameter_count = 2147483647\n", c), "");
  EXPECT_EQ(c.maxParameterCount, 2147483647);
}

TEST_F(CqaToml, ConfigPathMustBeAFile) {
  CqaConfig c;
  try {
    // The path exists but is a directory, and is reported just like a missing file.
    loadCqaConfig(dir_, c);
    FAIL();
  } catch (const CqaError& e) {
    EXPECT_EQ(std::string(e.what()), "config file not found: " + dir_);
  }
  std::ofstream(path()) << "[rules]\nx = loud\n";
  try {
    loadCqaConfig(path(), c);
    FAIL();
  } catch (const CqaError& e) {
    // loadCqaConfig puts "invalid config: " before the message that loadCqaToml gives on its own.
    EXPECT_STREQ(e.what(), "invalid config: invalid severity 'loud'");
  }
  // The file still holds the bad severity, yet the error names the format: the format is checked
  // before the file's content is.
  c.outputFormat = "xml";
  try {
    loadCqaConfig(path(), c);
    FAIL();
  } catch (const CqaError& e) {
    EXPECT_STREQ(e.what(), "unsupported --format 'xml' (expected text, json, or sarif)");
  }
}

}  // namespace
}  // namespace ombrix
