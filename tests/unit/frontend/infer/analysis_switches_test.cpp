// The analysis settings as a cache key: every setting that changes an
// analysis changes the key, and the defaults give the empty key.
#include "frontend/infer/analysis_switches.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace ombrix {
namespace {

class AnalysisSwitches : public ::testing::Test {
 protected:
  void SetUp() override { clearAll(); }
  void TearDown() override { clearAll(); }
  static void clearAll() {
    for (std::string_view name : kAnalysisSwitches) unsetenv(std::string(name).c_str());
  }
};

TEST_F(AnalysisSwitches, DefaultsGiveTheEmptyKey) {
  EXPECT_EQ(analysisSwitchesKey(), "");
  setenv("DORRIK_INT_INFER", "1", 1);
  EXPECT_EQ(analysisSwitchesKey(), "");
  setenv("OMBRIX_CALLSPEC_OFF", "", 1);
  EXPECT_EQ(analysisSwitchesKey(), "");
}

TEST_F(AnalysisSwitches, EverySwitchMakesItsOwnKey) {
  std::set<std::string> keys{analysisSwitchesKey()};
  for (std::string_view name : kAnalysisSwitches) {
    const std::string n(name);
    // "0" is the value that switches integer inference off, and a value
    // that switches any of the others.
    setenv(n.c_str(), "0", 1);
    EXPECT_EQ(analysisSwitchesKey(), n + "=0") << n;
    keys.insert(analysisSwitchesKey());
    unsetenv(n.c_str());
  }
  EXPECT_EQ(keys.size(), std::size(kAnalysisSwitches) + 1);
}

TEST_F(AnalysisSwitches, SeveralSwitchesInTheFixedOrder) {
  setenv("OMBRIX_SLOTCLEAN_DEBUG", "yes", 1);
  setenv("DORRIK_INT_INFER", "0", 1);
  setenv("OMBRIX_POOLARR_OFF", "1", 1);
  using namespace std::string_literals;
  EXPECT_EQ(analysisSwitchesKey(),
            "DORRIK_INT_INFER=0\0OMBRIX_POOLARR_OFF=1\0OMBRIX_SLOTCLEAN_DEBUG=yes"s);
}

}  // namespace
}  // namespace ombrix
