// Function values of compiled code beside the interpreter's: both share the
// callable tag, and only the compiled closure's own boxes are called; the
// captures are copies that share their boxes.
#include <gtest/gtest.h>

#include "abi_child.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_closures.hpp"

namespace ombrix {
namespace {

using testing::runChild;

// A callable box made elsewhere (the interpreter's closures look like this
// to the runtime): same tag, its own destroy routine.
struct ForeignCallable : RtObject {
  ForeignCallable()
      : RtObject(RtTag::rtCallable, [](RtObject* o) { delete static_cast<ForeignCallable*>(o); }) {}
};

int echoFirstCapture(int*, int, int* caps, int) { return caps[0]; }

class AbiClosures : public ::testing::Test {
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

TEST_F(AbiClosures, AForeignCallableIsNotCalled) {
  Ref<ForeignCallable> box = makeRef<ForeignCallable>();
  int h = ombrix_val_push(newAwkValueCallable(box.get()));
  EXPECT_EQ(asCabiClosure(ombrix_val_get(h)), nullptr);
  struct Row {
    int (*call)(int);
    const char* err;
  } rows[] = {
      {[](int f) { return ombrix_invoke(f, nullptr, 0); },
       "ombrix: runtime error: call of a non-callable value\n"},
      {[](int f) { return ombrix_coll_map(ombrix_coll_list(nullptr, 0), f); },
       "ombrix: map expects a callable function\n"},
  };
  for (const Row& r : rows) {
    auto run = runChild([&] { r.call(h); });
    EXPECT_EQ(run.err, r.err);
    EXPECT_EQ(run.status, 2);
  }
}

TEST_F(AbiClosures, CapturesAreCopiesSharingTheirBoxes) {
  int list = ombrix_coll_list(nullptr, 0);
  int f = ombrix_make_closure(reinterpret_cast<void*>(&echoFirstCapture), &list, 1, nullptr, 0);
  CabiClosure* c = asCabiClosure(ombrix_val_get(f));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->caps.size(), 1u);
  EXPECT_EQ(c->caps[0].extRef, ombrix_val_get(list).extRef);
  // Each call gets a fresh handle holding the same collection.
  int r1 = ombrix_invoke(f, nullptr, 0), r2 = ombrix_invoke(f, nullptr, 0);
  EXPECT_NE(r1, r2);
  EXPECT_NE(r1, list);
  EXPECT_EQ(ombrix_val_get(r1).extRef, ombrix_val_get(list).extRef);
}

}  // namespace
}  // namespace ombrix
