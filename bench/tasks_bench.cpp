// Message throughput of each carrier: a thread worker's rendezvous round
// trip, a coop task's channel round trip, and a shared-memory ring send and
// receive in one process. Figures are recorded in notes/tasks-throughput.md.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/tasks/channels.hpp"
#include "runtime/tasks/coop.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_number.hpp"

namespace {

using namespace ombrix;

// Times one message sent and received per iteration over three carriers. The thread and coop runs
// start a partner that echoes its input until the channel is closed, while the ring run does both
// ends itself. Sends and receives alternate strictly, so at most one message is under way, and
// each run closes or removes its channel after the loop.
void echoWorker(int slot) {
  for (;;) {
    auto [closed, text] = threadWorkerRecvInput(slot);
    if (closed) break;
    threadWorkerEmit(slot, text);
  }
  threadFinish(slot, 0, false, "");
}

void BM_ThreadRoundTrip(benchmark::State& state) {
  int slot = threadAllocSlot();
  threadMarkIsFn(slot, false);
  std::string h = threadHandleForSlot(slot);
  threadStartWorker(slot, echoWorker);
  std::string msg = "message";
  for (auto _ : state) {
    threadSendRouted(h, msg);
    benchmark::DoNotOptimize(threadRecvRouted(h));
  }
  // The close lets echoWorker leave its loop and reach threadFinish, so it comes before the
  // shutdown.
  threadCloseRouted(h);
  threadShutdown();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreadRoundTrip)->UseRealTime();

void BM_CoopRoundTrip(benchmark::State& state) {
  coopRun([&] {
    AwkValue h = coopSpawn(
        "echo",
        [](const AwkValue& in, const AwkValue& out) {
          // Captured by value: the returned function outlives the reference parameters it is built
          // from.
          return std::function<void()>([in, out] {
            for (;;) {
              auto [closed, v] = coopRecvOrClosed(in);
              if (closed) return;
              coopSend(out, v);
            }
          });
        },
        0, false);
    AwkValue msg = newAwkValue("message");
    for (auto _ : state) {
      coopSendRouted(h, msg);
      benchmark::DoNotOptimize(coopRecv(h));
    }
    coopCloseRouted(h);
  });
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoopRoundTrip);

void BM_ShmRingSendRecv(benchmark::State& state) {
  std::string h = dkShmChannelNew();
  // Drops the handle's first four characters, as the calls below take the rest.
  std::string path = h.substr(4);
  for (auto _ : state) {
    shmSend(path, "message");
    benchmark::DoNotOptimize(shmRecv(path, -1));
  }
  removeCreatedChannel(path);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShmRingSendRecv);

}  // namespace

BENCHMARK_MAIN();
