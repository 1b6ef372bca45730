// Cost of the compile-time fold: a macro that recurses through many
// expansions (each round a repeat of one quoted invocation), and separate
// invocations spread over programs of growing size, at the top level and
// inside function bodies.
#include <benchmark/benchmark.h>

#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "interp/comptime/fold_pass.hpp"

namespace ombrix {
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);
}  // namespace ombrix

namespace {

using namespace ombrix;

void foldOnce(benchmark::State& state, const std::string& src) {
  initAnalyzer();
  for (auto _ : state) {
    state.PauseTiming();
    NodeRef program = parseSourceRaising(src, dlDorrik, "", false, "", false);
    state.ResumeTiming();
    comptimeFold(program.get(), dlDorrik);
    benchmark::DoNotOptimize(program.get());
  }
}

// One invocation expanding into range(0) rounds of itself.
void BM_FoldRecursingMacro(benchmark::State& state) {
  std::string src =
      "macro m(n) { if (n <= 1) return quote(1); return quote(m!(`n - 1`)) }\n"
      "BEGIN { y = m!(" +
      std::to_string(state.range(0)) + ") }\n";
  foldOnce(state, src);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FoldRecursingMacro)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 100 invocations at separate places beside range(0) ordinary functions.
void BM_FoldSpreadInvocations(benchmark::State& state) {
  std::string src = "macro twice(e) { return quote(`e` * 2) }\n";
  for (int64_t i = 0; i < state.range(0); ++i)
    src += "function f" + std::to_string(i) + "(a, b) { if (a > b) return a - b; return b + a * " +
           std::to_string(i) + " }\n";
  src += "BEGIN {\n";
  for (int i = 0; i < 100; ++i) src += "  y" + std::to_string(i) + " = twice!(quote(x + 1))\n";
  src += "}\n";
  foldOnce(state, src);
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FoldSpreadInvocations)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Two invocations inside each of range(0) functions: every expansion
// changes a declaration in place.
void BM_FoldInvocationsInBodies(benchmark::State& state) {
  std::string src = "macro twice(e) { return quote((`e`) * 2) }\n";
  for (int64_t i = 0; i < state.range(0); ++i)
    src += "function f" + std::to_string(i) + "(a) { return twice!(quote(a)) + twice!(" +
           std::to_string(i) + ") }\n";
  src += "BEGIN { print f1(1) }\n";
  foldOnce(state, src);
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_FoldInvocationsInBodies)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
