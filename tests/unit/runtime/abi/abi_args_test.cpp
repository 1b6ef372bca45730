// What C drivers cannot see of the command line and of getline targets:
// registered globals and locals as slots, the formats an operand sets, the
// C variables of declared integers an operand stores into, array handles
// bound to ARGV and ENVIRON, the ARGV snapshot's key order, the strict-RS
// switch a worker takes over, and a worker's own operands and counters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "abi_child.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/io.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

using testing::runChild;

// Drives the C ABI entries in process and checks them through their getters or straight in the
// state abi() returns. Each test starts with three empty global slots, numbered 0 to 2, and no
// failure pending. Operands and setters write into that state, names registered for slots decide
// where an assignment lands, and a rejected call leaves a message for abiTakePendingFailure().
// Taking the message clears it, so a test that provokes one must take it itself or the teardown
// fails.
class AbiArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix_rt_init();
    // A failure left behind by an earlier test must not be charged to this one.
    abiTakePendingFailure();
    // Exactly three slots: the test of bad registrations counts on slot 3 being the first one out
    // of range.
    abi().ombrixGlobals.assign(3, abiEmptyValue());
  }
  void TearDown() override { EXPECT_EQ(abiTakePendingFailure(), ""); }
  // Returns a copy, made while the converted value is still alive, so the result stays good when
  // the slot is assigned again.
  std::string global(int slot) {
    return std::string(toStr(abi().ombrixGlobals[size_t(slot)]).view());
  }
};

// The rows run in order on the same slots: the last two expect what the second row left in slot 1,
// which shows that they changed nothing.
TEST_F(AbiArgs, AssignmentsReachRegisteredGlobalsOnly) {
  ombrix_g_reg_name(1, "x");
  ombrix_g_reg_name(2, "y");
  ombrix_g_reg_name(0, "y");  // a later registration wins
  struct Case {
    const char* operand;  // through the input walk's path; else cli form
    const char* name;
    const char* value;
    int slot;
    const char* want;
  } cases[] = {
      {"x=a\\tb", nullptr, nullptr, 1, "a\tb"},
      {nullptr, "x", "a\\tb", 1, "a\\tb"},  // the command line keeps escapes as they are
      {"y=7", nullptr, nullptr, 0, "7"},
      {"x", nullptr, nullptr, 1, "a\\tb"},  // no "=": nothing
      {"nosuch=1", nullptr, nullptr, 1, "a\\tb"},
  };
  for (const Case& c : cases) {
    // The same four characters, a, backslash, t, b, become three with a real tab as an operand,
    // but stay four through ombrix_cli_assign.
    if (c.operand)
      ombrixAssignVarValue(abi(), c.operand);
    else
      ombrix_cli_assign(c.name, c.value);
    EXPECT_EQ(global(c.slot), c.want) << (c.operand ? c.operand : c.name);
  }
  // Operand values are input text: a numeric one compares as a number.
  EXPECT_TRUE(abi().ombrixGlobals[0].flags & flagFromFieldSrc);
  // Slot 2 was the first to be named y and lost the name to slot 0, so y=7 must not have reached
  // it.
  EXPECT_EQ(global(2), "");
}

// Only CONVFMT has a slot here; OFMT must take effect without being registered.
TEST_F(AbiArgs, FormatOperandsSetTheFormats) {
  ombrix_g_reg_name(0, "CONVFMT");
  ombrixAssignVarValue(abi(), "CONVFMT=%.2f");
  ombrixAssignVarValue(abi(), "OFMT=%.3g");
  EXPECT_EQ(std::string(ombrix_get_convfmt()), "%.2f");
  EXPECT_EQ(std::string(ombrix_get_ofmt()), "%.3g");
  EXPECT_EQ(global(0), "%.2f");
  // Numbers compared as strings convert through it.
  EXPECT_EQ(std::string(cmpConvfmt.view()), "%.2f");
  EXPECT_EQ(std::string(cmpStr(newAwkValueNum(0.5)).view()), "0.50");
  // The setter has to move the format used for comparisons as well: 0.5 gives 0.50 under %.2f and
  // 0.5 under %.6g.
  ombrix_set_convfmt("%.6g");
  EXPECT_EQ(std::string(cmpStr(newAwkValueNum(0.5)).view()), "0.5");
}

TEST_F(AbiArgs, TextSpecialsKeepNulBytesWithTheirLength) {
  using Set = void (*)(ombrix_nstr_t);
  using Get = ombrix_nstr_t (*)(void);
  // Each row ties a setter and getter to the state member behind them, so a pair wired to the
  // wrong member shows up even if the two agree with each other.
  struct Case {
    Set set;
    Get get;
    Str AbiState::*var;
  } cases[] = {
      {ombrix_set_fs_n, ombrix_get_fs_n, &AbiState::gOmbrixFS},
      {ombrix_set_ofs_n, ombrix_get_ofs_n, &AbiState::gOmbrixOFS},
      {ombrix_set_ors_n, ombrix_get_ors_n, &AbiState::gOmbrixORS},
      {ombrix_set_rs_n, ombrix_get_rs_n, &AbiState::gOmbrixRS},
      {ombrix_set_subsep_n, ombrix_get_subsep_n, &AbiState::gOmbrixSUBSEP},
      {ombrix_set_convfmt_n, ombrix_get_convfmt_n, &AbiState::gOmbrixCONVFMT},
      {ombrix_set_ofmt_n, ombrix_get_ofmt_n, &AbiState::gOmbrixOFMT},
  };
  // The explicit length matters: built from the literal alone, the string would end at the NUL and
  // hold just "a".
  const std::string text("a\0b", 3);
  for (const Case& c : cases) {
    c.set(ombrix_nstr_t{text.data(), long(text.size())});
    EXPECT_EQ(std::string((abi().*c.var).view()), text);
    ombrix_nstr_t got = c.get();
    EXPECT_EQ(std::string(got.p, size_t(got.n)), text);
    c.set(ombrix_nstr_t{nullptr, 0});  // the empty text
    EXPECT_EQ((abi().*c.var).size(), 0u);
  }
  // The loop leaves all seven texts empty; these calls give them usable values again.
  ombrix_set_fs(" ");
  ombrix_set_ofs(" ");
  ombrix_set_ors("\n");
  ombrix_set_rs("\n");
  ombrix_set_subsep("\x1c");
  ombrix_set_convfmt("%.6g");
  ombrix_set_ofmt("%.6g");
}

// The name ends at the first "=", so u1=x=y assigns u1. A mere prefix such as u does not match,
// and neither 1v nor the empty text counts as a name.
TEST_F(AbiArgs, OperandAssignsReadsTheOperandsRawArgumentsOrNot) {
  char a0[] = "prog", a1[] = "t=1", a2[] = "file", a3[] = "u1=x=y", a4[] = "1v=2", a5[] = "=w";
  char* argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
  ombrix_init_args(6, argv);
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"t", 1}, {"u1", 1}, {"u", 0}, {"file", 0}, {"1v", 0}, {"prog", 0}, {"", 0}};
  // The raw setting must make no difference to the answers.
  for (int raw : {0, 1}) {
    ombrix_set_raw_args(raw);
    for (const Case& c : cases) EXPECT_EQ(ombrix_operand_assigns(c.name), c.want) << c.name;
  }
  ombrix_set_raw_args(0);
  ombrix_init_args(0, nullptr);
  EXPECT_EQ(ombrix_operand_assigns("t"), 0);
}

// The keys start as 0, 1 and 2; adding x and deleting 1 leaves 0, 2 and x, so the count is 3
// again.
TEST_F(AbiArgs, ArgvIterationTakesASnapshotInArrayOrder) {
  char a0[] = "prog", a1[] = "a", a2[] = "b";
  char* argv[] = {a0, a1, a2, nullptr};
  ombrix_init_args(3, argv);
  ombrix_argv_set_str("x", "1");
  ombrix_argv_del("1");
  ombrix_call_push(0);
  EXPECT_EQ(ombrix_argv_iter_start(), 3);
  ASSERT_EQ(abi().ombrixIterBuf.size(), 1u);
  // Refers into ombrixIterBuf, so it must not be used after the clear below.
  const AbiIterSnapshot& snap = abi().ombrixIterBuf.back();
  ASSERT_EQ(snap.keys.size(), 3u);
  EXPECT_EQ(snap.keys[0].view(), "0");
  EXPECT_EQ(snap.keys[1].view(), "2");
  EXPECT_EQ(snap.keys[2].view(), "x");
  EXPECT_EQ(snap.frameDepth, 1u);
  abi().ombrixIterBuf.clear();
  ombrix_call_pop();
}

TEST_F(AbiArgs, GetlineFillsGlobalsAndLocalsWithoutCounting) {
  char path[] = "/tmp/abi-getline-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "one\n12\n", 7), 7);
  close(fd);
  // The second argument picks the kind of target, 1 for a global and 2 for a local, and the third
  // is its slot.
  EXPECT_EQ(ombrix_getline_file(path, 1, 2), 1.0);
  EXPECT_EQ(global(2), "one");
  ombrix_call_push(2);
  // The same path reads on from where the last call stopped, so this gets the second line and the
  // next call finds the end of the file and returns 0.
  EXPECT_EQ(ombrix_getline_file(path, 2, 1), 1.0);
  AwkValue& local = abi().ombrixFrames[0].locals[1];
  EXPECT_EQ(toStr(local).view(), "12");
  EXPECT_TRUE(local.flags & flagFromFieldSrc);
  EXPECT_EQ(ombrix_getline_file(path, 2, 1), 0.0);
  EXPECT_EQ(ombrix_nr(), 0.0);
  ombrix_call_pop();
  unlink(path);
}

TEST_F(AbiArgs, OperandsReachTheCVariablesOfDeclaredIntegers) {
  long long wide = 5, narrow = 5;
  ombrix_g_reg_name(1, "w");
  ombrix_g_reg_name(2, "n");
  // Registers the variable's address, so the variable has to outlive the assignments that follow.
  // Width code 0 takes the full 64 bits, while code 1 limits values to -128 through 127.
  ombrix_g_reg_int(1, &wide, 0);
  ombrix_g_reg_int(2, &narrow, 1);  // i8
  struct Case {
    const char* operand;
    long long* cell;
    long long want;
  } cases[] = {
      {"w=9223372036854775807", &wide, INT64_MAX},
      {"w=18446744073709551615", &wide, -1},  // unsigned digits keep their bits
      {"w=1e30", &wide, INT64_MAX},           // else the number, saturated
      {"w=-1e30", &wide, INT64_MIN},
      {"w=abc", &wide, 0},
      {"n=-128", &narrow, -128},
      {"n=127", &narrow, 127},
      {"n= 12 ", &narrow, 12},
  };
  for (const Case& c : cases) {
    ombrixAssignVarValue(abi(), c.operand);
    EXPECT_EQ(*c.cell, c.want) << c.operand;
  }
  // The narrow one's slot holds the fitted number too.
  EXPECT_EQ(global(2), "12");
  // Past the width the run ends naming no source line.
  auto r = runChild([&] {
    ombrix_print_str("kept");
    ombrixAssignVarValue(abi(), "n=128");
  });
  EXPECT_EQ(r.out, "kept\n");
  EXPECT_EQ(r.err, "dorrik: source:0: integer overflow\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(narrow, 12);
}

TEST_F(AbiArgs, BadRegistrationsFailAndStoreNothing) {
  long long cell = 5;
  // Each row has just one bad argument, either the slot or the width code, so the message expected
  // is unambiguous.
  struct Case {
    int slot, type;
    const char* want;
  } cases[] = {
      {3, 0, "ombrix: global slot 3 out of range"},
      {-1, 0, "ombrix: global slot -1 out of range"},
      {0, 7, "ombrix: integer width code 7 out of range"},
      {0, -1, "ombrix: integer width code -1 out of range"},
  };
  ombrix_g_reg_name(0, "v");
  for (const Case& c : cases) {
    ombrix_g_reg_int(c.slot, &cell, c.type);
    EXPECT_EQ(abiTakePendingFailure(), c.want);
  }
  // Slot 0 was named in both rows with a bad width. The assignment still reaches the slot as text,
  // but must not touch the C variable.
  ombrixAssignVarValue(abi(), "v=9");
  EXPECT_EQ(cell, 5);
  EXPECT_EQ(global(0), "9");
}

TEST_F(AbiArgs, SpecialArrayHandlesShareTheSpecialArrays) {
  char a0[] = "prog", a1[] = "a";
  char* argv[] = {a0, a1, nullptr};
  ombrix_init_args(2, argv);
  ombrix_a_init(3);
  // A second argument of 1 binds ARGV, and 0 binds ENVIRON.
  ombrix_a_bind_special(0, 1);
  ombrix_a_bind_special(1, 0);
  EXPECT_EQ(std::string(ombrix_a_get_str(0, "1")), "a");
  // Written after the binding, so a handle holding a copy of the array would miss it.
  ombrix_argv_set_str("2", "b");
  EXPECT_EQ(std::string(ombrix_a_get_str(0, "2")), "b");
  ombrix_environ_set("OMBRIX_ABI_BIND", ombrix_val_push(newAwkValue("on")));
  EXPECT_EQ(std::string(ombrix_a_get_str(1, "OMBRIX_ABI_BIND")), "on");
  EXPECT_EQ(abiTakePendingFailure(), "");
  // Three handles exist, 0 to 2, so these are the nearest values outside the range on either side.
  for (int h : {3, -1}) {
    ombrix_a_bind_special(h, 1);
    EXPECT_EQ(abiTakePendingFailure(),
              "ombrix: array handle " + std::to_string(h) + " out of range");
  }
  ombrix_init_args(0, nullptr);
}

TEST_F(AbiArgs, WorkersTakeTheMainThreadsStrictRs) {
  for (int on : {1, 0}) {
    ombrix_set_strict_single_char_rs(on);
    EXPECT_EQ(strictSingleCharRs(), on != 0);
    // Starts as the opposite of the expected value, so a worker that never stored its answer would
    // fail the check.
    bool seen = !on;
    std::thread([&] {
      ombrix_thread_init(0, 0);
      seen = strictSingleCharRs();
    }).join();
    EXPECT_EQ(seen, on != 0);
  }
}

// A worker is a new program without operands, whatever the main thread was
// given, and counts the records it is sent from 0.
TEST_F(AbiArgs, WorkersStartWithoutOperandsAndCountTheirRecords) {
  char prog[] = "prog", a[] = "a", b[] = "b";
  char* argv[] = {prog, a, b, nullptr};
  ombrix_init_args(3, argv);
  std::string seen;
  std::thread([&] {
    ombrix_thread_init(0, 0);
    // Gathered as text on the worker and compared after the join, when the main thread can read it
    // without a race.
    seen = std::to_string(int(ombrix_argc())) + " " + std::to_string(int(ombrix_argv_length())) +
           " " + ombrix_argv_get("0") + " [" + ombrix_argv_get("1") + "]";
    for (const char* text : {"x y", "z"}) {
      ombrix_thread_set_record(ombrix_v_str(text));
      seen += " " + std::to_string(int(ombrix_nr())) + "/" + std::to_string(int(ombrix_fnr())) +
              ":" + ombrix_record_str();
    }
    abiTakePendingFailure();
  }).join();
  // Argument count and ARGV length are both 1, ARGV[0] is "ombrix" and ARGV[1] is empty; then each
  // record shows NR/FNR and its text.
  EXPECT_EQ(seen, "1 1 ombrix [] 1/1:x y 2/2:z");
  // The worker's own operands must not have replaced the main thread's three.
  EXPECT_EQ(ombrix_argc(), 3);
  ombrix_init_args(0, nullptr);
}

}  // namespace
}  // namespace ombrix
