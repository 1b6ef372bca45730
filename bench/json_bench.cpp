// JSON round trips of a generated ~50 MB document (a list of records with
// strings, integers, fractions, booleans, nulls and nested arrays): the
// native parser and printer, and the general reader and writer, each
// reported with its throughput.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/json/json_native_parse.hpp"
#include "runtime/json/json_native_print.hpp"
#include "runtime/json/json_read.hpp"
#include "runtime/json/json_write.hpp"
#include "runtime/value/structs.hpp"

namespace {

using namespace ombrix;

// Builds one synthetic JSON text at first use and times parsing it, printing it, and both
// together. All four benchmarks get the text from document(), which also initialises the struct
// and collection modules, so it has to be called before any value is made. Throughput is the size
// of the text per iteration, counted once even in a round trip, which both reads and writes it.
constexpr size_t kTargetBytes = 50u << 20;

const std::string& document() {
  // A function-local static, so the lambda runs once and the later benchmarks reuse its text.
  static const std::string doc = [] {
    initStructModule();
    initCollectionsModule();
    std::string d = "[";
    // The fixed seed makes the document the same in every run; xorshift needs a nonzero state,
    // since zero would only yield zero.
    uint64_t x = 88172645463325252ull;
    // The size is tested before a record is added, so the text passes the target by less than one
    // record and the closing bracket.
    for (size_t i = 0; d.size() < kTargetBytes; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      if (i) d += ',';
      d += "{\"id\":" + std::to_string(i) + ",\"name\":\"user" + std::to_string(x % 100000) +
           " \\\"q\\\" caf\\u00e9\",\"score\":" + std::to_string(double(x % 1000000) / 997.0) +
           ",\"ok\":" + (x & 1 ? "true" : "false") + ",\"tags\":[\"a\",\"bb\"," +
           std::to_string(x % 77) + "],\"parent\":null}";
    }
    d += ']';
    return d;
  }();
  return doc;
}

void BM_NativeRoundTrip(benchmark::State& st) {
  const std::string& doc = document();
  AwkValue text = newAwkValue(Str(doc));
  AwkValue zero = newAwkValueNum(0);
  for (auto _ : st) {
    // A fresh text each time, so that the parse cache never answers.
    text = newAwkValue(Str(doc));
    AwkValue v = awkJsonNativeParse(text, zero, zero, zero, zero);
    if (isJsonNativeDecline(v)) st.SkipWithError("declined");
    // Written from the values, not from the printer's cache.
    heldCollection(v)->jsonPure = false;
    AwkValue out = awkJsonNativeStringify(v);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(doc.size()));
}

void BM_GeneralRoundTrip(benchmark::State& st) {
  const std::string& doc = document();
  for (auto _ : st) {
    AwkValue v = awkJsonParseText(doc);
    AwkValue out = awkJsonStringify(v);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(doc.size()));
}

void BM_NativeParse(benchmark::State& st) {
  const std::string& doc = document();
  AwkValue zero = newAwkValueNum(0);
  for (auto _ : st) {
    AwkValue v;
    if (!npParseText(doc, 512, 0, v)) st.SkipWithError("declined");
    // Freeing the parsed tree is kept off the clock; without this reset the destructor of v would
    // run inside the timed part.
    st.PauseTiming();
    v = AwkValue();
    st.ResumeTiming();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(doc.size()));
}

void BM_NativePrint(benchmark::State& st) {
  const std::string& doc = document();
  AwkValue v;
  // Parsed once before the loop, so only printing is timed.
  npParseText(doc, 512, 0, v);
  heldCollection(v)->jsonPure = false;
  for (auto _ : st) {
    AwkValue out = awkJsonNativeStringify(v);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(doc.size()));
}

BENCHMARK(BM_NativeParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NativePrint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NativeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GeneralRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
