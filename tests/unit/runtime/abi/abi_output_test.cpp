// Output of compiled code: OFMT and CONVFMT conversions, print staging with
// nested prints and an OFS changed between arguments, texts built in a
// region, and the line rule of a worker thread, whose prints reach the
// parent one complete line at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "abi_child.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/region.hpp"
#include "runtime/tasks/thread_carrier.hpp"

namespace ombrix {
namespace {

using testing::runChild;

class AbiOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix_rt_init();
    ombrix_call_push(4);
  }
  void TearDown() override {
    EXPECT_EQ(abiTakePendingFailure(), "");
    ombrix_call_pop();
  }
  static int num(double x) { return ombrix_val_push(newAwkValueNum(x)); }
  static int str(const char* t) { return ombrix_val_push(newAwkValue(t)); }
};

TEST_F(AbiOutput, PrintedNumbersFollowOfmtAndTextFollowsConvfmt) {
  auto r = runChild([] {
    abi().gOmbrixOFMT = Str("%.2f");
    ombrix_print_num(0.1);
    ombrix_print_num(1e20);  // integral: never through OFMT
    ombrix_print_num(-3.0);
    ombrix_print_str(ombrix_num_to_str(0.1));  // CONVFMT still %.6g
    abi().gOmbrixCONVFMT = Str("%.3e");
    ombrix_print_str(ombrix_num_to_str(1234.5));
    ombrix_print_str(ombrix_num_to_str(7.0));
  });
  EXPECT_EQ(r.out, "0.10\n100000000000000000000\n-3\n0.1\n1.234e+03\n7\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(AbiOutput, StagedPrintJoinsUnderTheOfsAndOfmtAfterTheLastArgument) {
  auto r = runChild([] {
    abi().gOmbrixOFS = Str("-");
    ombrix_print_begin();
    ombrix_print_arg(num(1));
    ombrix_print_arg(str("x"));
    ombrix_print_arg(num(2.5));
    ombrix_print_end();
    // An argument that prints: the inner line comes first, whole.
    ombrix_print_begin();
    ombrix_print_arg(str("outer"));
    ombrix_print_begin();
    ombrix_print_arg(str("inner"));
    ombrix_print_arg(str("line"));
    ombrix_print_end();
    ombrix_print_arg(str("end"));
    ombrix_print_end();
    // OFS and OFMT set while the arguments are evaluated join and convert
    // all of them, as the other awks do: the items first, then the line.
    ombrix_print_begin();
    ombrix_print_arg(num(1.0 / 3));
    abi().gOmbrixOFMT = Str("%.2f");
    abi().gOmbrixOFS = Str(", ");
    ombrix_print_arg(num(1.0 / 3));
    abi().gOmbrixOFS = Str("+");
    ombrix_print_arg(str("a"));
    ombrix_print_arg(str("b"));
    abi().gOmbrixORS = Str(";\n");
    ombrix_print_end();
    ombrix_print_begin();
    ombrix_print_end();
  });
  EXPECT_EQ(r.out, "1-x-2.5\ninner-line\nouter-end\n0.33+0.33+a+b;\n;\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(AbiOutput, StagingWithoutAnOpenPrintIsAPendingFailure) {
  for (auto call : {+[] { ombrix_print_arg(0); }, +[] { ombrix_print_end(); }}) {
    call();
    EXPECT_EQ(abiTakePendingFailure(), "ombrix: no print is being staged");
  }
  ombrix_print_begin();
  ombrix_print_arg(12345);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: value handle 12345 out of range");
  abi().gOmbrixPrintStage.clear();
}

TEST_F(AbiOutput, RegionTextsComeFromTheRegion) {
  AbiState& s = abi();
  size_t before = s.ombrixArena.liveBytes();
  int64_t mark = regionEnter(-1);
  const char* parts[] = {"ab", nullptr, "cd"};
  EXPECT_STREQ(ombrix_concat("x", nullptr), "x");
  EXPECT_STREQ(ombrix_strcat_n(parts, 3), "abcd");
  EXPECT_STREQ(ombrix_strcat_n(nullptr, -1), "");  // a region text, empty
  EXPECT_EQ(abiTakePendingFailure(), "");
  EXPECT_EQ(s.ombrixArena.liveBytes(), before);
  regionLeave(mark);
}

// The worker: ORS "\n", then ";" so lines accumulate until a newline.
void lineWorker(int slot) {
  ombrix_thread_init(0, 0);
  ombrix_print_str("a");
  abi().gOmbrixORS = Str(";");
  ombrix_print_str("x");
  ombrix_print_str("p\nq");
  ombrix_print_str("r");
  ombrix_thread_flush_output();
  ombrix_thread_flush_output();  // an empty buffer sends nothing
  ombrix_print_str("m\nn\no");   // two lines at once, the rest kept
  ombrix_thread_flush_output();
  int h = ombrix_val_push(newAwkValueNum(42));
  ombrix_thread_emit(h);
  ombrix_thread_emit(999);  // outside the table: ignored
  threadFinish(slot, 0, false, "");
}

TEST_F(AbiOutput, WorkerPrintsReachTheParentLineByLine) {
  int slot = threadAllocSlot();
  threadMarkIsFn(slot, false);
  std::string h = threadHandleForSlot(slot);
  threadStartWorker(slot, lineWorker);
  // Each hand-off waits for the parent; a worker that sent fewer items
  // finishes, and the receive answers at once.
  std::vector<std::string> got;
  for (int i = 0; i < 7; i++) got.push_back(threadRecvRouted(h));
  EXPECT_EQ(got, (std::vector<std::string>{"a", "x;p", "q;r;", "m", "n", "o;", "42"}));
  threadJoinSlot(slot);
}

void fnWorker(int slot) {
  ombrix_thread_init(0, 0);
  ombrix_print_str("from a hatched function");
  flushStdout();
  threadFinish(slot, 0, false, "");
}

TEST_F(AbiOutput, HatchedFunctionPrintsToStandardOutput) {
  auto r = runChild([] {
    int slot = threadAllocSlot();
    threadMarkIsFn(slot, true);
    threadStartWorker(slot, fnWorker);
    threadJoinSlot(slot);
  });
  EXPECT_EQ(r.out, "from a hatched function\n");
}

}  // namespace
}  // namespace ombrix
