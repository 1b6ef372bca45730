// The integer-array registry that emitted C indexes without a call: the
// calling thread's handle table, handed out once the view layout has passed
// its self-test, else an empty header so every inline access takes the call.
#include <atomic>
#include <cstdint>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace ombrix {

namespace {

// 0 not tested yet, 1 usable, -1 not usable; decided once per process. Two
// threads testing at once store the same verdict.
std::atomic<int64_t> ombrixIntRegState{0};

// What emitted C reads when the view is not usable: length 0, no payload.
struct RawRegistryHeader {
  int64_t len;
  void* payload;
};
const RawRegistryHeader ombrixIntRegEmpty = {0, nullptr};

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" void* ombrix_int_registry(void) {
  void* empty = const_cast<RawRegistryHeader*>(&ombrixIntRegEmpty);
  return abiGuard(empty, [&](AbiState& s) -> void* {
    int64_t st = ombrixIntRegState.load(std::memory_order_relaxed);
    if (st == 0) {
      // A throwing self-test leaves the state undecided, the failure pending.
      st = AwkIntArray::intViewSelfTest() ? 1 : -1;
      ombrixIntRegState.store(st, std::memory_order_relaxed);
    }
    return st == 1 ? static_cast<void*>(&s.ombrixIntArrays) : empty;
  });
}
