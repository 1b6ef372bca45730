// The coupler client against the test server process: attaching, request
// rules, reply fields and failures, and a reply that never comes.
#include "runtime/ffi/coupler_client.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/system/platform.hpp"

extern char** environ;

namespace ombrix {
namespace {

using Texts = std::vector<std::string>;

std::string callError(const std::string& fn, const Texts& args, int64_t timeoutMs = 5000) {
  try {
    couplerCall(fn, args, timeoutMs);
  } catch (const AwkCouplerError& e) {
    return e.what();
  }
  return "no error";
}

class CouplerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::unsetenv("DORRIK_COUPLER_BASE");
    ::unsetenv("OMBRIX_COUPLER_BASE");
    EXPECT_EQ(callError("f", {}),
              "OMBRIX_COUPLER_BASE is not set (required for a --ffi-mode=coupler binary to reach "
              "its coupler_server)");
    base_ = "ombrix_cpl_test_" + std::to_string(::getpid());
    ::setenv("OMBRIX_COUPLER_BASE", base_.c_str(), 1);
    EXPECT_EQ(callError("f", {}), "coupler: cannot attach to shared memory for '" + base_ +
                                      "' (is coupler_server running?)");
    std::string exe = executablePath();
    std::string server = exe.substr(0, exe.rfind('/')) + "/../bin/test-coupler-server";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    char* argv[] = {server.data(), base_.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid_, server.c_str(), &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    char buf[8] = {};
    ASSERT_EQ(::read(fds[0], buf, 6), 6);
    ::close(fds[0]);
  }
  static void TearDownTestSuite() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  static inline std::string base_;
  static inline pid_t pid_ = 0;
};

TEST_F(CouplerTest, Names) {
  EXPECT_EQ(cplShmName("b"), "/b_shm");
  EXPECT_EQ(cplLockName("b", 0), "/b_lock0");
  EXPECT_EQ(cplReqName("b", 2), "/b_req2");
  EXPECT_EQ(cplRespName("b", 3), "/b_resp3");
}

TEST_F(CouplerTest, RepliesAndFailures) {
  EXPECT_EQ(couplerCall("add", {"1", "2.5"}), Texts{"3.500000"});
  EXPECT_EQ(couplerCall("outs", {}), (Texts{"7", "obj#1", "obj#2"}));
  EXPECT_EQ(callError("nosuch", {"1"}), "coupler: nosuch: no such symbol");
  EXPECT_EQ(callError("nothing", {}), "coupler: nothing: malformed response");
  Texts huge = couplerCall("huge", {});
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].size(), 4094u);
}

TEST_F(CouplerTest, RequestRules) {
  EXPECT_EQ(callError("add", {"1",
                              "a\x1f"
                              "b"}),
            "coupler: add: argument contains the 0x1F field separator");
  // "text", the separator and 4091 bytes make 4096: allowed; one more is not.
  EXPECT_EQ(couplerCall("text", {std::string(4091, 'x')})[0].size(), 4091u);
  EXPECT_EQ(callError("text", {std::string(4092, 'x')}),
            "coupler: text: request is 4097 bytes, over the 4096-byte slot limit");
}

TEST_F(CouplerTest, UnansweredCallsGiveTheirSlotBack) {
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(callError("silent", {}, 100), "coupler: silent: no response within 100 ms");
  EXPECT_EQ(couplerCall("add", {"2", "2"}), Texts{"4.000000"});
}

}  // namespace
}  // namespace ombrix
