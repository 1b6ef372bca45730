// Hatch, threads, tasks and channels for compiled code: thin entries over
// the hatch, carrier and task-routing procedures, and the bridge that runs
// the program's own hatch entry on a carrier worker. Handles never cross
// threads: a threaded hatch hands the worker copies of its argument values.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/collections.hpp"
#include "runtime/json/json_channel.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/tasks/hatch_spawn.hpp"
#include "runtime/tasks/recv_deadlock.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/task_route.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_text.hpp"

namespace ombrix {

namespace {

using HatchEntryFn = int (*)(const char*, int*, int, int);

// Every threaded hatch stores the same generated function; workers read it.
std::atomic<HatchEntryFn> cemitHatchEntry{nullptr};

// The values of n handles, each checked in order before anything runs.
std::vector<AwkValue> handleValues(AbiState& s, const int* hs, int n) {
  if (n < 0) abiRangeFailure("handle count", n);
  if (n > 0 && !hs) abiRangeFailure("handle array of count", n);
  std::vector<AwkValue> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(abiValueAt(s, hs[i]));
  return out;
}

double numberOf(const AwkValue& v) { return (v.flags & flagNumValid) ? v.numVal : toNum(v); }

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

// Runs on the worker thread: the arguments become the worker's first
// handles (ombrix_thread_init keeps them), then the generated entry runs.
int64_t cemitHatchEntryBridge(const std::string& name, const std::vector<AwkValue>& args,
                              bool isFn) {
  HatchEntryFn entry = cemitHatchEntry.load(std::memory_order_acquire);
  if (!entry) return 2;
  AbiState& s = abi();
  std::vector<int> hs;
  hs.reserve(args.size());
  for (const AwkValue& v : args) hs.push_back(abiPushValue(s, v));
  s.ombrixHatchArgs = hs.size();
  int status = entry(name.c_str(), hs.empty() ? nullptr : hs.data(), int(hs.size()), isFn ? 1 : 0);
  s.ombrixHatchArgs = 0;
  return abiHatchWorkerStatus(status);
}

}  // namespace

int64_t abiHatchWorkerStatus(int status) {
  if (!abi().failed) return status;
  std::string msg = abiTakePendingFailure();
  ombrix_thread_flush_output();
  if (msg.rfind("ombrix: ", 0) == 0) msg.erase(0, 8);
  throw TaskError(msg);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_hatch(const char* target, int* args, int argc, int isFn) {
  return abiGuard(0, [&](AbiState& s) {
    std::vector<AwkValue> vals = handleValues(s, args, argc);
    std::vector<std::string> texts;
    texts.reserve(vals.size());
    for (const AwkValue& v : vals) texts.push_back(textOf(v));
    return abiPushValue(s, dkHatchSpawn(std::string(cText(target)), texts, isFn != 0));
  });
}

int ombrix_hatch_thread(const char* target, int* args, int argc, int isFn, void* entry) {
  return abiGuard(0, [&](AbiState& s) {
    cemitHatchEntry.store(reinterpret_cast<HatchEntryFn>(entry), std::memory_order_release);
    std::vector<AwkValue> vals = handleValues(s, args, argc);
    return abiPushValue(
        s, dkHatchSpawnThread(std::string(cText(target)), vals, isFn != 0, cemitHatchEntryBridge));
  });
}

int ombrix_hatch_thread_missing(const char* target, int isFn) {
  return abiGuard(0, [&](AbiState& s) {
    return abiPushValue(s, dkHatchSpawnThreadMissing(std::string(cText(target)), isFn != 0));
  });
}

// A hatched function whose array parameter was given a value: the worker
// fails as the interpreter's binding of that call does, before the body.
int ombrix_hatch_scalar_array_arg(void) {
  return abiGuard(
      1, [](AbiState&) -> int { throw ValueError("array parameter received a scalar argument"); });
}

// A next or nextfile that left a worker's start-up code or its hatched
// function: nothing catches it there, so the worker fails as an
// interpreted one does.
int ombrix_hatch_left_by_next(void) {
  return abiGuard(
      1, [](AbiState&) -> int { throw TaskError("a next or nextfile left the hatched code"); });
}

int ombrix_hatch_thread_shutdown(void) {
  return abiGuard(0, [](AbiState&) {
    // What the program printed goes out before the report of blocked
    // hatchlings, as the interpreter's run ends: a receive deadlock the run
    // met is reported first, one that joining the workers meets after
    // them, both before what the workers print once their receives end.
    flushStdout();
    auto report = [] {
      if (!takeChannelRecvDeadlockReport()) return false;
      writeRecvDeadlockReport();
      return true;
    };
    bool met = report();
    int rc = dkHatchThreadShutdown();
    return report() || met ? 2 : rc;
  });
}

int ombrix_thread_recv_record(void) {
  // Off a worker, and with a failure pending, there is no next record: a
  // 0 would be taken for one and the worker's loop would never end.
  return abiGuard(-1, [](AbiState& s) {
    int slot = threadCurrentSlot();
    if (slot < 0) return -1;
    auto [closed, text] = threadWorkerRecvInput(slot);
    if (closed) return -1;
    return abiPushValue(s, newAwkValue(std::string_view(text)));
  });
}

void ombrix_thread_set_record(int h) {
  abiGuardVoid([&](AbiState& s) {
    if (h < 0 || size_t(h) >= s.ombrixVals.size()) return;
    Str text = toStr(s.ombrixVals[size_t(h)]);
    // A worker counts the records it is sent, as its own small program.
    abiCountRecord(s);
    abiInstallRecord(s, std::move(text));
    s.gOmbrixRecordDirty = false;
  });
}

int ombrix_task_send(int task, int v) {
  return abiGuard(0, [&](AbiState& s) {
    return abiPushValue(s, dkTaskSend(abiValueAt(s, task), abiValueAt(s, v)));
  });
}

int ombrix_task_recv(int task) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, dkTaskRecv(abiValueAt(s, task))); });
}

double ombrix_task_close(int task) {
  return abiGuard(0.0, [&](AbiState& s) {
    dkTaskClose(abiValueAt(s, task));
    return 0.0;
  });
}

// Close as a value, as the interpreter gives it: 1 for a thread handle,
// else the empty string.
int ombrix_task_close_vh(int task) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, task);
    if (Str t = toStr(h); isThreadHandle(t.view())) {
      threadCloseChecked(t.view());
      return abiPushValue(s, newAwkValue(int64_t(1)));
    }
    dkTaskClose(h);
    return abiPushValue(s, newAwkValue(""));
  });
}

int ombrix_channel_new(const char* kind) {
  return abiGuard(0, [&](AbiState& s) {
    std::string_view k = cText(kind);
    return abiPushValue(s, dkChannelNew(newAwkValue(k.empty() ? std::string_view("fifo") : k)));
  });
}

double ombrix_is_alive(int task) {
  return abiGuard(
      0.0, [&](AbiState& s) { return numberOf(dkNativeCoprocIsAlive(abiValueAt(s, task))); });
}

double ombrix_exit_code(int task) {
  return abiGuard(
      0.0, [&](AbiState& s) { return numberOf(dkNativeCoprocExitCode(abiValueAt(s, task))); });
}

int ombrix_task_cancel(int task) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, task);
    dkTaskKill(h, false);
    return abiPushValue(s, newAwkValue(""));
  });
}

int ombrix_task_kill(int task) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, task);
    dkTaskKill(h, true);
    return abiPushValue(s, newAwkValue(""));
  });
}

int ombrix_recv_timeout(int task, int ms) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, task);
    int64_t limit = int64_t(numberOf(abiValueAt(s, ms)));
    return abiPushValue(s, dkTaskRecvTimeout(h, limit));
  });
}

int ombrix_try_recv(int task) {
  return abiGuard(0,
                  [&](AbiState& s) { return abiPushValue(s, dkTaskTryRecv(abiValueAt(s, task))); });
}

double ombrix_can_recv(int task) {
  return abiGuard(0.0, [&](AbiState& s) { return dkTaskCanRecv(abiValueAt(s, task)) ? 1.0 : 0.0; });
}

double ombrix_can_send(int task) {
  return abiGuard(0.0, [&](AbiState& s) { return dkTaskCanSend(abiValueAt(s, task)) ? 1.0 : 0.0; });
}

double ombrix_try_send(int task, int v) {
  return abiGuard(0.0, [&](AbiState& s) {
    return numberOf(dkTaskTrySend(abiValueAt(s, task), abiValueAt(s, v)));
  });
}

double ombrix_channel_capacity(int ch) {
  return abiGuard(0.0, [&](AbiState& s) { return double(dkChannelCapacity(abiValueAt(s, ch))); });
}

double ombrix_task_select(int* handles, int n) {
  return abiGuard(0.0, [&](AbiState& s) {
    std::vector<AwkValue> vals = handleValues(s, handles, n);
    // One collection argument is the list of channels, as interpreted.
    if (n == 1) {
      ElementSeq seq = elementSequence(vals[0]);
      if (seq.collection()) {
        std::vector<AwkValue> each;
        each.reserve(seq.size());
        for (size_t i = 0; i < seq.size(); ++i) each.push_back(cvToAwk(seq[i]));
        vals = std::move(each);
      }
    }
    return double(dkSelect(vals));
  });
}

int ombrix_hatch_actor_spawn(const char* a, const char* b, const char* c, const char* d) {
  return abiGuard(0, [&](AbiState& s) {
    return abiPushValue(s, dkHatchActorSpawn(std::string(cText(a)), std::string(cText(b)),
                                             std::string(cText(c)), std::string(cText(d))));
  });
}

}  // extern "C"
