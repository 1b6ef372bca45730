// Assurance profiles: profile words, the pragma rule, import paths and the
// capability scan that refuses shell, process and native capabilities.
#include <gtest/gtest.h>

#include <string>

#include "frontend/parse/assurance.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "frontend/parse/parser.hpp"

namespace ombrix {
namespace {

// Words match without regard to case or surrounding blanks, and an underscore may be used in the
// two-part name. "none" is refused even though apNone exists as a value, so a profile cannot be
// switched off by naming it.
TEST(Assurance, ProfileNames) {
  AssuranceProfile p = apNone;
  EXPECT_TRUE(parseProfileName("Safety_Critical", p));
  EXPECT_EQ(p, apSafetyCritical);
  EXPECT_TRUE(parseProfileName("  assertable\t", p));
  EXPECT_EQ(p, apAssertable);
  EXPECT_FALSE(parseProfileName("none", p));
  EXPECT_FALSE(parseProfileName("", p));
}

TEST(Assurance, SettingWordAndText) {
  // The word packs the profile in its low bits and strictness in bit 0x100, so 0x101 is profile 1
  // plus strict.
  AssuranceSetting s = toAssuranceSetting(0x101);
  EXPECT_EQ(s.profile, apCertifiable);
  EXPECT_TRUE(s.strict);
  EXPECT_EQ(settingText(s), "certifiable (strict)");
  EXPECT_EQ(assuranceWord(s), 0x101);
  // Strictness alone is not a profile: 0x100 has the strict bit but profile 0, and counts as
  // inactive.
  EXPECT_FALSE(isProfileActive(toAssuranceSetting(0x100)));
}

// The call updates the setting in place and returns an error text, empty on success.
TEST(Assurance, PragmaRule) {
  AssuranceSetting s;
  EXPECT_EQ(applyAssurancePragma(s, "certifiable", "strict"), "");
  EXPECT_EQ(settingText(s), "certifiable (strict)");
  AssuranceSetting t;
  EXPECT_EQ(applyAssurancePragma(t, "profile", "assertable"), "");
  EXPECT_EQ(applyAssurancePragma(t, "safety_critical", "strict"), "");
  EXPECT_EQ(settingText(t), "assertable (strict)");
  EXPECT_EQ(applyAssurancePragma(t, "profile", "x"),
            "pragma profile must be one of certifiable|safety-critical|assertable, got 'x'");
  EXPECT_EQ(applyAssurancePragma(t, "certifiable", "Strict"),
            "pragma certifiable must be 'strict', got 'Strict'");
  EXPECT_EQ(applyAssurancePragma(t, "types", "strict"), "");
}

// An empty canonical path means the import is refused: absolute paths, "..", empty segments and
// backslashes all end there. Accepted forms lose outer blanks and a leading "./", and dotted names
// become slashes with the .drk suffix.
TEST(Assurance, ImportPaths) {
  struct Row {
    const char* path;
    const char* canonical;
  } rows[] = {
      {"./std/math/math.drk", "std/math/math.drk"},
      {"std.math.math", "std/math/math.drk"},
      {"/etc/x.drk", ""},
      {"std/../x.drk", ""},
      {"std//x.drk", ""},
      {"a\\b.drk", ""},
      {" std/cert/a.drk ", "std/cert/a.drk"},
  };
  for (const Row& r : rows) EXPECT_EQ(normalizeImportPath(r.path), r.canonical) << r.path;
  EXPECT_TRUE(isCertifiableImport("./std/math/math.drk", true));
  EXPECT_TRUE(isCertifiableImport("std.math.math", true));
  // The second argument is strictness. The same module passes in plain mode and fails in strict
  // mode, whereas std/sh on the last line fails even in plain mode.
  EXPECT_TRUE(isCertifiableImport("std/crypto/jwt.drk", false));
  EXPECT_FALSE(isCertifiableImport("std/crypto/jwt.drk", true));
  EXPECT_FALSE(isCertifiableImport("std/sh/run.drk", false));
}

TEST(Assurance, ImportMessages) {
  const AssuranceSetting strict = toAssuranceSetting(0x101);
  const AssuranceSetting plain = toAssuranceSetting(0x001);
  EXPECT_EQ(importCapabilityError("std/crypto/jwt.drk", strict),
            "ERR_CERTIFIABLE_CAPABILITY: importing 'std/crypto/jwt.drk' is not permitted under "
            "the Dorrik Certifiable / Safety-Critical Assurance Profile (certifiable (strict)): "
            "strict mode admits only std/cert/* and pure data modules");
  // Plain mode picks its reason from the path, so only that part of the message is matched: a
  // shell module is named as a process capability, a path outside std as unaudited.
  EXPECT_NE(importCapabilityError("std/sh/run.drk", plain)
                .find("process spawn and raw shell execution are unvetted capabilities"),
            std::string::npos);
  EXPECT_NE(importCapabilityError("lib/mine.drk", plain)
                .find("only audited std/* and std/cert/* modules may be imported"),
            std::string::npos);
}

std::string parseUnder(const std::string& src, Dialect d = dlDorrik) {
  // The source is parsed and not run, so the shell commands in these tests are never started.
  ParseResult r = parseSource(src, d, ".", false, "", false);
  return r.ok ? "ok" : r.message;
}

TEST(Assurance, CapabilityScanRefusesAtTheToken) {
  const std::string certifiable = "pragma profile = certifiable\n";
  EXPECT_EQ(parseUnder(certifiable + "BEGIN { \"ls\" | getline }"),
            "parse error: ERR_CERTIFIABLE_CAPABILITY: raw shell execution via a pipe to/from a "
            "command is not permitted under the Dorrik Certifiable / Safety-Critical Assurance "
            "Profile (certifiable): run commands through audited std/cert/* modules instead at "
            "line 2, column 14");
  const char* refused[] = {
      "BEGIN { system(\"ls\") }",
      "BEGIN { coproc_open(\"ls\") }",
      "BEGIN { h = dk_native_coproc_spawn(\"ls\") }",
      "BEGIN { h = dk_sandbox_spawn(\"ls\") }",
      "BEGIN { h = dk_hatch_actor_spawn(f) }",
      "BEGIN { dk_native_coproc_exec_argv_opts(a, b) }",
  };
  for (const char* src : refused) {
    const std::string got = parseUnder(certifiable + src);
    // Position 0 means the text must begin with the capability error, so some other parse error
    // cannot satisfy the check.
    EXPECT_EQ(got.find("parse error: ERR_CERTIFIABLE_CAPABILITY: "), 0u) << src << "\n  " << got;
  }
  EXPECT_EQ(parseUnder(certifiable + "BEGIN { print 1 > \"out\" }"), "ok");
  EXPECT_EQ(parseUnder("BEGIN { \"ls\" | getline }"), "ok");
  // Where the dialect has no such built-in the word is an ordinary name
  // (the profile comes from the command line there).
  AssuranceSetting profile;
  profile.profile = 1;
  // This default outlives the parse and would reach every later test in the process, so the last
  // line of the test must put the empty setting back.
  setDefaultAssurance(profile);
  for (Dialect d : {dlCommon2024, dlPosix2018}) {
    EXPECT_EQ(parseUnder("BEGIN { dk_hatch_actor_spawn = 1 }", d), "ok");
    EXPECT_EQ(
        parseUnder("function dk_sandbox_spawn(x) { return x } BEGIN { dk_sandbox_spawn(1) }", d),
        "ok");
    // system is a built-in in these dialects too, so it is still refused while the dk_ names pass
    // as a variable and a function.
    EXPECT_EQ(parseUnder("BEGIN { system(\"ls\") }", d).find("parse error: ERR_CERTIFIABLE"), 0u);
  }
  setDefaultAssurance(AssuranceSetting{});
}

TEST(Assurance, PrescanSkipsNumericValues) {
  // A number is no profile word: the pre-scan leaves it to the pragma grammar.
  const std::string got = parseUnder("pragma profile = 3\nBEGIN { system(\"x\") }");
  EXPECT_EQ(got.find("parse error: pragma profile must be one of"), 0u) << got;
}

}  // namespace
}  // namespace ombrix
