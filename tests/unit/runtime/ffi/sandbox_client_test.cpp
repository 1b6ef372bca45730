// The sandbox client against the test host process: round trips, failed and
// malformed replies, unknown handles, oversized requests, and hosts that
// never answer, die, or never create their region.
#include "runtime/ffi/sandbox_client.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/system/platform.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

std::string testHost() {
  std::string exe = executablePath();
  return exe.substr(0, exe.rfind('/')) + "/../bin/test-sandbox-host";
}

std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }

std::string callError(const AwkValue& h, const char* fn, std::vector<AwkValue> args,
                      int64_t timeoutMs = kSbCallTimeoutMs) {
  try {
    dkSandboxCall(h, newAwkValue(fn), args, timeoutMs);
  } catch (const SandboxError& e) {
    return e.what();
  }
  return "no error";
}

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DORRIK_SANDBOX_HOST");
    ::setenv("OMBRIX_SANDBOX_HOST", testHost().c_str(), 1);
  }
};

TEST_F(SandboxTest, HostNotFound) {
  ::unsetenv("OMBRIX_SANDBOX_HOST");
  try {
    dkSandboxSpawn("echo", "");
    FAIL();
  } catch (const SandboxError& e) {
    EXPECT_STREQ(e.what(),
                 "sandbox_host not found (set OMBRIX_SANDBOX_HOST or place it beside the binary)");
  }
}

TEST_F(SandboxTest, EchoRoundTripAndReplies) {
  AwkValue h = dkSandboxSpawn("echo", "");
  AwkValue h2 = dkSandboxSpawn("echo", "a;;b");
  EXPECT_NE(text(h), text(h2));
  EXPECT_EQ(text(h).substr(0, 10), "ombrix_sb_");
  EXPECT_EQ(text(dkSandboxCall(h, newAwkValue("f"), {newAwkValue("x\"y")})), "x\"y");
  EXPECT_EQ(toNum(dkSandboxCall(h2, newAwkValue("f"), {newAwkValueNum(42)})), 42);
  EXPECT_EQ(callError(h, "fail", {}), "sandbox: boom");
  EXPECT_EQ(callError(h, "garbled", {}), "sandbox: malformed reply");
  // The lock was given back after each failure.
  EXPECT_EQ(text(dkSandboxCall(h, newAwkValue("f"), {newAwkValue("again")})), "again");
  EXPECT_EQ(callError(newAwkValue("ombrix_sb_1_x_9"), "f", {}),
            "sandbox: unknown handle 'ombrix_sb_1_x_9'");
}

TEST_F(SandboxTest, OversizedRequestIsRefusedNotCut) {
  AwkValue h = dkSandboxSpawn("echo", "");
  std::string big(70000, 'a');
  EXPECT_EQ(callError(h, "f", {newAwkValue(big)}),
            "sandbox: request is 70006 bytes, over the 65536-byte limit");
  EXPECT_EQ(text(dkSandboxCall(h, newAwkValue("f"), {newAwkValue("ok")})), "ok");
}

TEST_F(SandboxTest, SilentOrDeadHostFailsTheCall) {
  AwkValue mute = dkSandboxSpawn("mute", "");
  EXPECT_EQ(callError(mute, "f", {}, 200), "sandbox: host did not answer within 200 ms");
  // The lock is still the client's to take again.
  EXPECT_EQ(callError(mute, "f", {}, 200), "sandbox: host did not answer within 200 ms");
  AwkValue dying = dkSandboxSpawn("exit", "");
  EXPECT_EQ(callError(dying, "f", {}, 60000), "sandbox: host ended without answering");
}

// A region that never appears, and one that other users could write, are
// both no host of ours.
TEST_F(SandboxTest, HostWithoutOwnRegionFailsTheSpawn) {
  for (const char* mode : {"noshm", "public"}) {
    try {
      dkSandboxSpawn(mode, "");
      ADD_FAILURE() << mode;
    } catch (const SandboxError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 44), "sandbox_host did not start (no shm for 'ombr")
          << mode;
    }
  }
}

}  // namespace
}  // namespace ombrix
