// printf from a worker thread that runs a namespace: every printf form
// (the literal fast path, the general form, %c, raw text, the whole-text
// entry) goes through the worker's line rule, so the parent receives whole
// lines in program order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {
namespace {

int num(double x) { return ombrix_val_push(newAwkValueNum(x)); }
int str(const char* t) { return ombrix_val_push(newAwkValue(t)); }

void printfWorker(int slot) {
  ombrix_thread_init(0, 0);
  ombrix_printf_lit("<%d>", 1, num(7), 0);
  ombrix_printf_char_code(66);
  ombrix_printf_raw("\n");
  ombrix_pf_begin();
  ombrix_pf_push(str("x"));
  ombrix_pf_push(num(67));
  ombrix_printf_do("%s|%c\n");
  ombrix_printf_char_direct(str("zed"));
  ombrix_printf_char_num(9786);
  ombrix_printf_lit("%s\n", 1, str("!"), 0);
  // The whole-text entry of Nim programs, its format parsed once.
  AwkValue vs[2] = {newAwkValue("w"), newAwkValueNum(3)};
  for (int i = 0; i < 2; i++) ombrix_nb_printf_write("%s=%d|", 6, vs, 2);
  ombrix_nb_printf_write("\nrest", 5, nullptr, 0);
  ombrix_thread_flush_output();
  std::string failure = abiTakePendingFailure();
  threadFinish(slot, 0, !failure.empty(), failure);
}

TEST(AbiPrintf, WorkerPrintfReachesTheParentLineByLine) {
  ombrix_rt_init();
  int slot = threadAllocSlot();
  threadMarkIsFn(slot, false);
  std::string h = threadHandleForSlot(slot);
  threadStartWorker(slot, printfWorker);
  std::vector<std::string> got;
  for (int i = 0; i < 5; i++) got.push_back(threadRecvRouted(h));
  EXPECT_EQ(got, (std::vector<std::string>{"<7>B", "x|C", "z\xE2\x98\xBA!", "w=3|w=3|", "rest"}));
  threadJoinSlot(slot);
  EXPECT_EQ(threadFailureMessage(slot), "");
}

}  // namespace
}  // namespace ombrix
