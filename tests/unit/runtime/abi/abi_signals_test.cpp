// Signals in compiled code: names to numbers, pending signals taken lowest
// first, the enter/leave bracket that is not re-entered and puts back the
// error texts and the active signal, and the binding of name and sender.
#include <gtest/gtest.h>

#include <csignal>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/text/io_native.hpp"

namespace ombrix {
namespace {

// These tests drive the calls a compiled program uses to catch signals: a signal is installed,
// raised, seen as pending, then taken one at a time inside the enter/leave bracket and bound to a
// global slot and an array. Handlers, error texts and the active signal are process state that
// outlives a test, while value tables and frames are set up again by the fixture. TearDown expects
// no pending failure, so a test that provokes one must take it itself.
class AbiSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix_rt_init();
    ombrix_call_push(4);
  }
  void TearDown() override {
    EXPECT_EQ(abiTakePendingFailure(), "");
    ombrix_call_pop();
  }
};

TEST_F(AbiSignals, NamesGiveNumbers) {
  struct Row {
    const char* name;
    int want;
  };
  const Row rows[] = {{"int", SIGINT},   {" SIGINT ", SIGINT}, {"2", 2},
                      {"usr1", SIGUSR1}, {"SIGTERM", SIGTERM}, {"", -1},
                      {"NOPE", -1},      {nullptr, -1}};
  for (const Row& r : rows) EXPECT_EQ(ombrix_sig_num(r.name), r.want) << (r.name ? r.name : "null");
  ombrix_sig_install("NOPE");  // -1 installs nothing
}

TEST_F(AbiSignals, PendingSignalsComeLowestFirst) {
  ombrix_sig_install("USR1");
  ombrix_sig_install("usr2");
  EXPECT_EQ(ombrix_sig_has_pending(), 0);
  // The raise order is the reverse of the expected order, so arrival order cannot explain the
  // result. std::raise returns only after the handler has run, so no wait is needed.
  std::raise(SIGUSR2);
  std::raise(SIGUSR1);
  EXPECT_EQ(ombrix_sig_has_pending(), 1);
  EXPECT_EQ(ombrix_sig_has_pending(), 1);  // asking clears nothing
  ASSERT_EQ(ombrix_sig_enter(), 1);
  EXPECT_EQ(ombrix_sig_next(), SIGUSR1);
  EXPECT_EQ(gActiveSignal, SIGUSR1);
  EXPECT_EQ(ombrix_sig_next(), SIGUSR2);
  EXPECT_EQ(ombrix_sig_next(), -1);
  // The -1 from an empty set leaves the active signal at the last one taken; only leave puts it
  // back to 0.
  EXPECT_EQ(gActiveSignal, SIGUSR2);
  ombrix_sig_leave();
  EXPECT_EQ(gActiveSignal, 0);
  EXPECT_EQ(ombrix_sig_has_pending(), 0);
}

TEST_F(AbiSignals, TheBracketIsNotReenteredAndRestoresTheErrorTexts) {
  ombrix_sig_install("USR1");  // the bracket opens on the thread that holds the rules
  setFsLastErrorRaw("before fs");
  setIoLastErrorRaw("before io");
  EXPECT_EQ(ombrix_sig_enter(), 1);
  // A refused enter returns 0 and needs no leave of its own: the single leave below closes the
  // bracket.
  EXPECT_EQ(ombrix_sig_enter(), 0);
  setFsLastErrorRaw("set by the handler");
  setIoLastErrorRaw("set by the handler");
  ombrix_sig_leave();
  EXPECT_EQ(getFsLastErrorRaw(), "before fs");
  EXPECT_EQ(getIoLastErrorRaw(), "before io");
  setFsLastErrorRaw("after");
  ombrix_sig_leave();  // no dispatch running: nothing
  // A leave that restored its saved text twice would bring back "before fs" here.
  EXPECT_EQ(getFsLastErrorRaw(), "after");
  EXPECT_EQ(ombrix_sig_enter(), 1);
  ombrix_sig_leave();
  setFsLastErrorRaw("");
  setIoLastErrorRaw("");
}

TEST_F(AbiSignals, BindGivesTheNameAndTheSenderRecord) {
  AbiState& s = abi();
  s.ombrixGlobals.assign(2, abiEmptyValue());
  int arr = abiArrayAdd(s);
  // A slot or array of -1 means that part is not wanted, so both targets stay empty.
  ombrix_sig_bind(SIGUSR1, -1, -1);
  EXPECT_EQ(s.ombrixGlobals[1].strVal.view(), "");
  EXPECT_EQ(s.ombrixArrays[size_t(arr)]->len(), 0);
  ombrix_sig_bind(SIGUSR1, 1, arr);
  EXPECT_EQ(s.ombrixGlobals[1].strVal.view(), "SIGUSR1");
  EXPECT_TRUE(s.ombrixGlobals[1].flags & flagFromFieldSrc);
  for (const char* k : {"pid", "uid", "code", "status"})
    EXPECT_TRUE(s.ombrixArrays[size_t(arr)]->contains(k)) << k;
  ombrix_sig_bind(SIGUSR1, 9, -1);
  // Only slots 0 and 1 exist. The failure is taken at once so that the next bad call can report
  // its own.
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: global slot 9 out of range");
  ombrix_sig_bind(SIGUSR1, -1, 99);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: array handle 99 out of range");
}

}  // namespace
}  // namespace ombrix
