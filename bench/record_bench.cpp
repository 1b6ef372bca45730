// Throughput of the record loop's input side: reading a ~100 MB generated
// file record by record, then default-FS splitting and field reads on top.
// The file is made once per run in a private temporary directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"

namespace {

constexpr size_t kTargetBytes = 100u << 20;

// Lines of six blank-separated fields, like a log or a table export.
class InputFile {
 public:
  InputFile() {
    char tmpl[] = "/tmp/ombrix-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    dir_ = tmpl;
    path_ = dir_ + "/records.txt";
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::string chunk;
    uint64_t x = 88172645463325252ull;
    while (bytes_ < kTargetBytes) {
      chunk.clear();
      for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        chunk += "user" + std::to_string(x % 10000) + " GET /path/" + std::to_string(x % 977) +
                 "\t" + std::to_string(x % 600) + "  " + std::to_string((x >> 20) % 100000) +
                 " ok\n";
        ++lines_;
      }
      if (::write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) std::abort();
      bytes_ += chunk.size();
    }
    ::close(fd);
  }
  ~InputFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  size_t bytes() const { return bytes_; }

 private:
  std::string dir_, path_;
  size_t bytes_ = 0;
  size_t lines_ = 0;
};

const InputFile& input() {
  static InputFile f;
  return f;
}

void BM_ReadRecords(benchmark::State& state) {
  const InputFile& f = input();
  for (auto _ : state) {
    ombrix::Ref<ombrix::GetlineSource> src = ombrix::openGetlineFile(f.path());
    ombrix::Str rec;
    int64_t n = 0;
    while (ombrix::readRecordInto(src.get(), "\n", rec)) ++n;
    ombrix::closeGetlineSource(src.get());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes()));
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

// The main loop's shape: read into a reused string, swap it in, ask for NF.
void BM_ReadAndSplitDefaultFs(benchmark::State& state) {
  const InputFile& f = input();
  for (auto _ : state) {
    ombrix::Ref<ombrix::GetlineSource> src = ombrix::openGetlineFile(f.path());
    ombrix::RecordFields rf;
    ombrix::Str buf;
    int64_t fields = 0;
    while (ombrix::readRecordInto(src.get(), "\n", buf)) {
      ombrix::splitRecordSwap(rf, buf, " ", false, false);
      fields += ombrix::getNF(rf);
    }
    ombrix::closeGetlineSource(src.get());
    benchmark::DoNotOptimize(fields);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes()));
}
BENCHMARK(BM_ReadAndSplitDefaultFs)->Unit(benchmark::kMillisecond);

// As above, plus one field made into a value per record (`{ print $3 }`).
void BM_ReadSplitAndReadField(benchmark::State& state) {
  const InputFile& f = input();
  for (auto _ : state) {
    ombrix::Ref<ombrix::GetlineSource> src = ombrix::openGetlineFile(f.path());
    ombrix::RecordFields rf;
    ombrix::Str buf;
    size_t total = 0;
    while (ombrix::readRecordInto(src.get(), "\n", buf)) {
      ombrix::splitRecordSwap(rf, buf, " ", false, false);
      if (ombrix::AwkValue* v = ombrix::getField(rf, 3)) total += v->strVal.size();
    }
    ombrix::closeGetlineSource(src.get());
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes()));
}
BENCHMARK(BM_ReadSplitAndReadField)->Unit(benchmark::kMillisecond);

// A one-byte RS other than newline on an ordinary file (buffered form).
void BM_ReadSingleByteRs(benchmark::State& state) {
  const InputFile& f = input();
  for (auto _ : state) {
    ombrix::Ref<ombrix::GetlineSource> src = ombrix::openGetlineFile(f.path());
    ombrix::Str rec;
    int64_t n = 0;
    while (ombrix::readRecordInto(src.get(), "\t", rec)) ++n;
    ombrix::closeGetlineSource(src.get());
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes()));
}
BENCHMARK(BM_ReadSingleByteRs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
