// The DORRIK_/OMBRIX_ lookup: existence decides, an empty DORRIK_ variable
// hides its OMBRIX_ partner and the default; the list of settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "frontend/registry/env_lookup.hpp"

namespace ombrix {
namespace {

// One case: the two variables (nullptr = unset), the default, the result.
struct EnvCase {
  const char* primary;
  const char* fallback;
  const char* dflt;
  const char* expected;
};

void setOrUnset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

TEST(EnvLookup, PrimaryThenFallbackThenDefault) {
  const EnvCase cases[] = {
      {nullptr, nullptr, "", ""},
      {nullptr, nullptr, "1", "1"},  // DORRIK_FAST_LINK unset: its default
      {nullptr, "1", "", "1"},       // only OMBRIX_ set
      {"", "1", "", ""},             // empty DORRIK_ hides OMBRIX_
      {"", nullptr, "1", ""},        // empty DORRIK_ hides the default
      {"yes", "0", "", "yes"},       // DORRIK_ wins
      {nullptr, "", "-O0", ""},      // empty OMBRIX_ hides the default
      {" 1 ", nullptr, "", " 1 "},   // nothing is trimmed
  };
  for (const EnvCase& c : cases) {
    setOrUnset("DORRIK_X_TEST", c.primary);
    setOrUnset("OMBRIX_X_TEST", c.fallback);
    EXPECT_EQ(envWithFallback("DORRIK_X_TEST", "OMBRIX_X_TEST", c.dflt), c.expected)
        << "primary=" << (c.primary ? c.primary : "(unset)")
        << " fallback=" << (c.fallback ? c.fallback : "(unset)");
  }
  unsetenv("DORRIK_X_TEST");
  unsetenv("OMBRIX_X_TEST");
}

TEST(EnvLookup, ReadsTheEnvironmentAfresh) {
  unsetenv("DORRIK_X_TEST");
  setenv("OMBRIX_X_TEST", "a", 1);
  EXPECT_EQ(envWithFallback("DORRIK_X_TEST", "OMBRIX_X_TEST", "d"), "a");
  setenv("DORRIK_X_TEST", "b", 1);
  EXPECT_EQ(envWithFallback("DORRIK_X_TEST", "OMBRIX_X_TEST", "d"), "b");
  unsetenv("DORRIK_X_TEST");
  unsetenv("OMBRIX_X_TEST");
  EXPECT_EQ(envWithFallback("DORRIK_X_TEST", "OMBRIX_X_TEST", "d"), "d");
}

TEST(EnvLookup, SettingsListPairsEachSuffixWithItsDefault) {
  std::set<std::string> seen;
  int nonEmptyDefaults = 0;
  for (const FallbackSetting& s : kFallbackSettings) {
    std::string p = s.primary, f = s.fallback;
    ASSERT_EQ(p.rfind("DORRIK_", 0), 0u) << p;
    ASSERT_EQ(f.rfind("OMBRIX_", 0), 0u) << f;
    EXPECT_EQ(p.substr(7), f.substr(7));
    EXPECT_TRUE(seen.insert(p).second) << p;
    if (*s.dflt) {
      ++nonEmptyDefaults;
      EXPECT_TRUE((p == "DORRIK_FAST_LINK" || p == "DORRIK_JIT_C") ? std::string(s.dflt) == "1"
                                                                   : p == "DORRIK_JIT_OPT");
    }
  }
  EXPECT_EQ(seen.size(), 37u);
  EXPECT_EQ(nonEmptyDefaults, 3);
}

}  // namespace
}  // namespace ombrix
