// Hatches of Nim programs: a child process, and on a thread the spawn that
// hands the program's own entry (a C-callable trampoline of the Nim module)
// to the thread carrier, with the worker side's slot, input and output.
// Values go by address.
#include <atomic>
#include <string>
#include <vector>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/json/json_channel.hpp"
#include "runtime/tasks/hatch_spawn.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_text.hpp"

using namespace ombrix;

namespace {

using NimHatchEntry = int (*)(const char*, long, const void*, long, int);

// Every thread hatch of a program stores the same trampoline.
std::atomic<NimHatchEntry> gNimHatchEntry{nullptr};

thread_local std::string tInputText;

// On the worker thread: a fresh runtime state, then the program's entry.
int64_t nimHatchBridge(const std::string& name, const std::vector<AwkValue>& args, bool isFn) {
  NimHatchEntry entry = gNimHatchEntry.load(std::memory_order_acquire);
  if (!entry) return 2;
  ombrix_thread_init(0, 0);
  int status = entry(name.data(), long(name.size()), args.empty() ? nullptr : args.data(),
                     long(args.size()), isFn ? 1 : 0);
  return abiHatchWorkerStatus(status);
}

}  // namespace

extern "C" {

// The child is given the string forms of the arguments, as the C tier's
// process hatch gives them.
void ombrix_nhatch_spawn(const char* name, long nameLen, const void* args, long argc, int isFn,
                         void* dst) {
  abiGuardVoid([&](AbiState&) {
    const auto* a = static_cast<const AwkValue*>(args);
    std::vector<std::string> texts;
    texts.reserve(size_t(argc > 0 ? argc : 0));
    for (long i = 0; i < argc; ++i) texts.emplace_back(toStr(a[i]).view());
    *static_cast<AwkValue*>(dst) =
        dkHatchSpawn(std::string(name, size_t(nameLen > 0 ? nameLen : 0)), texts, isFn != 0);
  });
  abiReportPending();
}

void ombrix_nthread_spawn(const char* name, long nameLen, const void* args, long argc, int isFn,
                          void* entry, void* dst) {
  abiGuardVoid([&](AbiState&) {
    gNimHatchEntry.store(reinterpret_cast<NimHatchEntry>(entry), std::memory_order_release);
    const auto* a = static_cast<const AwkValue*>(args);
    std::vector<AwkValue> vals(a, a + (argc > 0 ? argc : 0));
    *static_cast<AwkValue*>(dst) = dkHatchSpawnThread(
        std::string(name, size_t(nameLen > 0 ? nameLen : 0)), vals, isFn != 0, nimHatchBridge);
  });
  abiReportPending();
}

// A thread hatch of a name the program does not define: its worker fails
// naming it.
void ombrix_nthread_spawn_missing(const char* name, long nameLen, int isFn, void* dst) {
  abiGuardVoid([&](AbiState&) {
    *static_cast<AwkValue*>(dst) =
        dkHatchSpawnThreadMissing(std::string(name, size_t(nameLen > 0 ? nameLen : 0)), isFn != 0);
  });
  abiReportPending();
}

// The calling worker's slot plus one; 0 on every other thread.
int ombrix_nthread_slot1(void) { return tWorkerSlot1; }

// Delivers a function worker's result on the slot's output queue, waiting
// until it is taken.
void ombrix_nthread_emit(int slot, const char* p, long n) {
  abiGuardVoid([&](AbiState&) {
    threadWorkerDeliverResult(slot, std::string(p ? p : "", size_t(n > 0 ? n : 0)));
  });
  abiReportPending();
}

// The slot's next input: 1 and its text, or 0 once the input is closed.
int ombrix_nthread_recv_input(int slot, ombrix_nstr_t* text) {
  int got = 0;
  abiGuardVoid([&](AbiState&) {
    auto [closed, t] = threadWorkerRecvInput(slot);
    tInputText = std::move(t);
    got = closed ? 0 : 1;
  });
  abiReportPending();
  *text = ombrix_nstr_t{tInputText.data(), long(tInputText.size())};
  return got;
}

void ombrix_nchannel_encode(const void* v, void* dst) {
  abiGuardVoid([&](AbiState&) {
    *static_cast<AwkValue*>(dst) = awkChannelEncode(*static_cast<const AwkValue*>(v));
  });
  abiReportPending();
}

}  // extern "C"
