// rand/srand. The state and seed are process-wide as AWK programs expect
// (one sequence per process), so a lock keeps hatch threads from tearing
// them: every call sees and leaves a whole state.
#include "runtime/text/mathfuncs.hpp"

#include <cmath>
#include <ctime>
#include <mutex>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

struct RandState {
  std::mutex lock;
  uint64_t awkRandState = 1;
  double awkRandSeed = 1.0;
};

// Constant-initialised: usable before any start-up code runs.
constinit RandState gRand;

RandState& randState() { return gRand; }

double wallClockSeconds() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

uint64_t randStateForSeed(double seed) noexcept {
  int64_t n;
  if (std::isnan(seed))
    n = 0;
  else if (seed >= 9223372036854775808.0)
    n = INT64_MAX;
  else if (seed <= -9223372036854775808.0)
    n = INT64_MIN;
  else
    n = int64_t(seed);
  uint64_t state = uint64_t(n);
  return state == 0 ? 0xDEADBEEFULL : state;
}

double awkRandDouble() noexcept {
  RandState& rs = randState();
  uint64_t x;
  {
    std::lock_guard<std::mutex> g(rs.lock);
    x = rs.awkRandState;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rs.awkRandState = x;
  }
  uint64_t r = (x * 0x2545F4914F6CDD1DULL) >> 11;
  return double(r) * 0x1p-53;
}

AwkValue awkRand() { return newAwkValueNum(awkRandDouble()); }

AwkValue reseed(double seed) {
  RandState& rs = randState();
  double previous;
  {
    std::lock_guard<std::mutex> g(rs.lock);
    previous = rs.awkRandSeed;
    rs.awkRandSeed = seed;
    rs.awkRandState = randStateForSeed(seed);
  }
  return newAwkValueNum(previous);
}

RandSnapshot saveRandState() {
  RandState& rs = randState();
  std::lock_guard<std::mutex> g(rs.lock);
  return RandSnapshot{rs.awkRandState, rs.awkRandSeed};
}

void restoreRandState(const RandSnapshot& s) {
  RandState& rs = randState();
  std::lock_guard<std::mutex> g(rs.lock);
  rs.awkRandState = s.state;
  rs.awkRandSeed = s.seed;
}

AwkValue awkSrand() { return reseed(wallClockSeconds()); }

AwkValue awkSrand(const AwkValue& x) { return reseed(toNum(x)); }

}  // namespace ombrix
