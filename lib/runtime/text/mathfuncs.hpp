// The AWK random-number built-ins `rand` and `srand`: one xorshift64*
// generator with a remembered seed, shared by every thread of the process.
#pragma once

#include <cstdint>

namespace ombrix {

struct AwkValue;

// The next number in [0, 1) as a number value.
AwkValue awkRand();
// The same as a plain double, for callers that need no value.
double awkRandDouble() noexcept;
// Seeds from the wall clock (whole seconds reach the state, the remembered
// seed keeps the fraction); returns the previous seed.
AwkValue awkSrand();
// Seeds from toNum(x); returns the previous seed.
AwkValue awkSrand(const AwkValue& x);
// The common seeding step; returns the previous seed as a number value.
AwkValue reseed(double seed);

// The generator state derived from a seed: saturating truncation to int64,
// its bit pattern, 0 replaced by 0xDEADBEEF.
uint64_t randStateForSeed(double seed) noexcept;

// The whole generator (state and remembered seed), for a caller that runs
// a program and must leave the sequence as it found it.
struct RandSnapshot {
  uint64_t state;
  double seed;
};
RandSnapshot saveRandState();
void restoreRandState(const RandSnapshot& s);

}  // namespace ombrix
