// envGet: getenv answered from a summary of the environment's names: two
// bits of a 512-bit set for the first four bytes of each. The summary
// records the array it was made from, its length and its last entry: setenv
// and putenv add at the end or make a new array, unsetenv moves the later
// entries down, so an array that still matches holds no name the summary
// lacks. A seqlock lets threads read it while another remakes it.
#include "runtime/system/env_table.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace ombrix {

namespace {

constexpr unsigned kSetBits = 512;

struct Summary {
  std::atomic<unsigned> seq{0};  // odd while being made; 0 before the first
  std::atomic<char**> env{nullptr};
  std::atomic<size_t> count{0};
  std::atomic<char*> last{nullptr};
  std::atomic<uint64_t> words[kSetBits / 64] = {};
  std::atomic<size_t> builds{0};
};

constinit Summary gSummary;

// The key of a name or an entry: its first four bytes, up to a '=' or the
// end. An entry that getenv would match for a name starts with the name's
// bytes and then '=', so both have the same key.
inline bool endsName(unsigned char c) { return c <= '=' && (c == 0 || c == '='); }

inline uint64_t nameKey(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  uint32_t k = 0;
  if (!endsName(b[0])) {
    k = b[0];
    if (!endsName(b[1])) {
      k |= uint32_t(b[1]) << 8;
      if (!endsName(b[2])) {
        k |= uint32_t(b[2]) << 16;
        if (!endsName(b[3])) k |= uint32_t(b[3]) << 24;
      }
    }
  }
  return k * 0x9E3779B97F4A7C15ull;
}

inline unsigned firstBit(uint64_t h) { return unsigned(h >> 55); }
inline unsigned secondBit(uint64_t h) { return unsigned(h >> 46) & (kSetBits - 1); }

inline void addKey(uint64_t* words, uint64_t h) {
  words[firstBit(h) / 64] |= uint64_t(1) << (firstBit(h) % 64);
  words[secondBit(h) / 64] |= uint64_t(1) << (secondBit(h) % 64);
}

// getenv's own search: the first entry "name=..." wins.
[[gnu::noinline]] char* scanFor(char** env, const char* name, size_t len) {
  // The first byte before the library's compare, as getenv itself does.
  for (; *env; ++env)
    if ((*env)[0] == name[0] && std::strncmp(*env, name, len) == 0 && (*env)[len] == '=')
      return *env + len + 1;
  return nullptr;
}

// Takes the summary for writing, from the state `seen`; false when another
// thread has it or has changed it.
bool lockSummary(unsigned seen) {
  if (!gSummary.seq.compare_exchange_strong(seen, seen + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
    return false;
  std::atomic_thread_fence(std::memory_order_release);
  return true;
}

void publishSummary(unsigned seen, const uint64_t* words, char** env, size_t n) {
  for (unsigned i = 0; i < kSetBits / 64; i++)
    gSummary.words[i].store(words[i], std::memory_order_relaxed);
  gSummary.env.store(env, std::memory_order_relaxed);
  gSummary.count.store(n, std::memory_order_relaxed);
  gSummary.last.store(n ? env[n - 1] : nullptr, std::memory_order_relaxed);
  gSummary.builds.fetch_add(1, std::memory_order_relaxed);
  gSummary.seq.store(seen + 2, std::memory_order_release);
}

// Makes the summary of `env` unless another thread is making one; false then.
[[gnu::noinline]] bool summarize(unsigned seen, char** env) {
  if (!lockSummary(seen)) return false;
  uint64_t words[kSetBits / 64] = {};
  size_t n = 0;
  for (; env[n]; ++n) addKey(words, nameKey(env[n]));
  publishSummary(seen, words, env, n);
  return true;
}

}  // namespace

char* envGet(const char* name) {
  char** env = environ;
  if (env == nullptr || name[0] == '\0') return nullptr;
  uint64_t h = nameKey(name);
  for (int tries = 0; tries < 2; tries++) {
    unsigned seq = gSummary.seq.load(std::memory_order_acquire);
    if (seq & 1) break;
    if (seq != 0) {
      char** from = gSummary.env.load(std::memory_order_relaxed);
      size_t n = gSummary.count.load(std::memory_order_relaxed);
      char* last = gSummary.last.load(std::memory_order_relaxed);
      uint64_t a = gSummary.words[firstBit(h) / 64].load(std::memory_order_relaxed);
      uint64_t b = gSummary.words[secondBit(h) / 64].load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (gSummary.seq.load(std::memory_order_relaxed) != seq) continue;
      if (from == env && env[n] == nullptr && (n == 0 || env[n - 1] == last)) {
        if (!((a >> (firstBit(h) % 64)) & 1) || !((b >> (secondBit(h) % 64)) & 1)) return nullptr;
        break;
      }
    }
    if (!summarize(seq, env)) break;
  }
  return scanFor(env, name, std::strlen(name));
}

void envArrayReplaced(char** before, char** after) {
  unsigned seq = gSummary.seq.load(std::memory_order_acquire);
  if (seq == 0 || (seq & 1) || after == nullptr) return;
  size_t n = gSummary.count.load(std::memory_order_relaxed);
  if (gSummary.env.load(std::memory_order_relaxed) != before || before[n] != nullptr ||
      (n && before[n - 1] != gSummary.last.load(std::memory_order_relaxed)) || !lockSummary(seq))
    return;
  uint64_t words[kSetBits / 64];
  for (unsigned i = 0; i < kSetBits / 64; i++)
    words[i] = gSummary.words[i].load(std::memory_order_relaxed);
  size_t m = 0;
  for (; after[m]; ++m)
    if (m >= n || after[m] != before[m]) addKey(words, nameKey(after[m]));
  publishSummary(seq, words, after, m);
}

size_t envSummaryBuilds() { return gSummary.builds.load(std::memory_order_relaxed); }

}  // namespace ombrix

// The program is linked with --wrap=getenv (see the top-level CMakeLists):
// every getenv call in its own code and the archives linked into it lands
// here.
extern "C" char* __wrap_getenv(const char* name) { return ombrix::envGet(name); }
