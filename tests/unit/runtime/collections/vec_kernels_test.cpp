// The lane kernels on raw 64-byte buffers: wrapping arithmetic, guarded
// division, shifts, comparisons, selection, reductions, loads and stores, and
// the status codes with the cleared tail.
#include "runtime/collections/vec_kernels.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// Runs the lane kernels on 64-byte buffers and checks both the result lanes and the bytes behind
// them. Buf copies lanes in and out at byte offsets, so one buffer can be written as one type and
// read as another. The kernels return 0 on success, 1 for a zero divisor and 2 for an unsupported
// request. Output buffers are often filled with a pattern first, so that untouched and cleared
// bytes can be told apart. Hand-computed cases come first, and crossCheck then compares bin and
// cmp with the scalar refLane over generated lanes.
struct Buf {
  unsigned char b[64];
  Buf() { std::memset(b, 0, 64); }
  static Buf filled(unsigned char c) {
    Buf x;
    std::memset(x.b, c, 64);
    return x;
  }
  template <class T>
  void set(int i, T v) {
    // Copying bytes avoids the alignment and aliasing rules that a cast pointer to T would break.
    std::memcpy(b + i * sizeof(T), &v, sizeof(T));
  }
  template <class T>
  T get(int i) const {
    T v;
    std::memcpy(&v, b + i * sizeof(T), sizeof(T));
    return v;
  }
  template <class T>
  static Buf splat(T v) {
    Buf x;
    for (size_t i = 0; i < 64 / sizeof(T); ++i) x.set<T>(int(i), v);
    return x;
  }
  // With k equal to 64 no byte is left to check and the answer is true, which is what a result
  // filling the whole buffer needs.
  bool zeroFrom(int k) const {
    for (int i = k; i < 64; ++i)
      if (b[i]) return false;
    return true;
  }
};

// The order is the element code the kernels take. The low two bits give the lane size as a power
// of two and the unsigned types start at 4: I32 is 2, so 1 << 2 = 4 bytes, and U32 is 6 with the
// same low bits.
enum { I8, I16, I32, I64, U8, U16, U32, U64 };

template <class T>
T bin1(int elem, int op, T a, T b) {
  // Every lane is filled but the count is 1, so only lane 0 of the result has a meaning.
  Buf x = Buf::splat<T>(a), y = Buf::splat<T>(b), out;
  EXPECT_EQ(ombrix_simdvec_bin(elem, 1, op, x.b, y.b, out.b), 0);
  return out.get<T>(0);
}

TEST(VecKernels, WrappingArithmetic) {
  // 127 + 1 is 128, which wraps to -128 in eight signed bits.
  EXPECT_EQ(bin1<int8_t>(I8, 0, 127, 1), -128);
  EXPECT_EQ(bin1<uint8_t>(U8, 0, 255, 1), 0);
  EXPECT_EQ(bin1<int16_t>(I16, 2, -32768, -1), -32768);
  EXPECT_EQ(bin1<int8_t>(I8, 1, -128, 1), 127);
  // Two to the 62nd times 4 is two to the 64th, whose low 64 bits are all zero.
  EXPECT_EQ(bin1<int64_t>(I64, 2, int64_t(1) << 62, 4), 0);
  EXPECT_EQ(bin1<uint32_t>(U32, 5, 0xF0F0u, 0xFF00u), 0xF000u);
  EXPECT_EQ(bin1<uint32_t>(U32, 6, 0xF0F0u, 0x0F00u), 0xFFF0u);
  EXPECT_EQ(bin1<uint32_t>(U32, 7, 0xF0F0u, 0xFFFFu), 0x0F0Fu);
}

TEST(VecKernels, DivisionTruncatesAndGuardsTheMinimum) {
  // The true quotient, 2147483648, does not fit the type, and a plain machine division may trap on
  // it. The kernel must return the wrapped minimum, with remainder 0.
  EXPECT_EQ(bin1<int32_t>(I32, 3, INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(bin1<int32_t>(I32, 4, INT32_MIN, -1), 0);
  // The quotient rounds toward zero and the remainder follows the dividend's sign: -3 * 2 + -1 =
  // -7.
  EXPECT_EQ(bin1<int32_t>(I32, 3, -7, 2), -3);
  EXPECT_EQ(bin1<int32_t>(I32, 4, -7, 2), -1);
  EXPECT_EQ(bin1<uint32_t>(U32, 3, 4294967295u, 2), 2147483647u);
  EXPECT_EQ(bin1<int64_t>(I64, 3, INT64_MIN, -1), INT64_MIN);
  EXPECT_EQ(bin1<int8_t>(I8, 4, -128, -1), 0);
  // The lane must be read unsigned: 200 - 28 * 7 = 4, whereas the same bits read as -56 would
  // leave 0.
  EXPECT_EQ(bin1<uint8_t>(U8, 4, 200, 7), 4);
}

TEST(VecKernels, ZeroDivisorWithinTheCountLeavesOutUnchanged) {
  // Codes 8 and 100 name no lane type, yet the answer is 1 and not 2, so the zero-divisor check
  // takes precedence. It holds for byte lanes too, since the upper bytes of a 32-bit 3 are zero.
  for (int elem : {int(I32), 8, 100}) {
    for (int op : {3, 4}) {
      Buf a = Buf::splat<int32_t>(9), b = Buf::splat<int32_t>(3), out = Buf::filled(0xAB);
      b.set<int32_t>(1, 0);
      EXPECT_EQ(ombrix_simdvec_bin(elem, 2, op, a.b, b.b, out.b), 1) << elem << " " << op;
      EXPECT_EQ(out.get<uint32_t>(0), 0xABABABABu);
      // Even the last byte keeps its fill: this status, unlike the others from bin, does not clear
      // the tail.
      EXPECT_EQ(out.b[63], 0xAB);
    }
  }
  // Beyond the lane count a zero divisor is harmless.
  Buf a = Buf::splat<int32_t>(9), b = Buf::splat<int32_t>(3), out;
  b.set<int32_t>(2, 0);
  b.set<int32_t>(3, 0);
  EXPECT_EQ(ombrix_simdvec_bin(I32, 2, 3, a.b, b.b, out.b), 0);
  EXPECT_EQ(out.get<int32_t>(0), 3);
  EXPECT_EQ(out.get<int32_t>(1), 3);
  EXPECT_TRUE(out.zeroFrom(8));
}

TEST(VecKernels, ShiftsReduceTheCountModuloTheWidth) {
  // The same bits, 0xFE, shift to -1 as a signed lane and to 127 as an unsigned one.
  EXPECT_EQ(bin1<int8_t>(I8, 9, -2, 1), -1);
  EXPECT_EQ(bin1<uint8_t>(U8, 9, 254, 1), 127);
  EXPECT_EQ(bin1<int8_t>(I8, 8, 1, 8), 1);
  EXPECT_EQ(bin1<int8_t>(I8, 8, 1, 9), 2);
  // The count is reduced by its low bits: -1 becomes 7 for eight-bit lanes, and 1 << 7 reads back
  // as -128. In the same way 8 becomes 0 and 9 becomes 1.
  EXPECT_EQ(bin1<int8_t>(I8, 8, 1, -1), -128);
  EXPECT_EQ(bin1<int64_t>(I64, 8, 5, 64), 5);
  // 65 reduces to 1, and the sign is kept, so -8 becomes -4.
  EXPECT_EQ(bin1<int64_t>(I64, 9, -8, 65), -4);
  EXPECT_EQ(bin1<uint16_t>(U16, 9, 0x8000, 15), 1);
}

TEST(VecKernels, ComparisonsBySignedness) {
  Buf a, b, out;
  a.set<int8_t>(0, -56);  // 200 read unsigned
  b.set<int8_t>(0, 100);
  ASSERT_EQ(ombrix_simdvec_cmp(I8, 1, 2, a.b, b.b, out.b), 0);
  // True is a lane with all bits set, which reads as -1; false is zero.
  EXPECT_EQ(out.get<int8_t>(0), -1);
  ASSERT_EQ(ombrix_simdvec_cmp(U8, 1, 2, a.b, b.b, out.b), 0);
  EXPECT_EQ(out.get<int8_t>(0), 0);
  struct Row {
    int op;
    int64_t x, y;
    bool want;
  } rows[] = {
      {0, 5, 5, true}, {1, 5, 5, false},         {2, -1, 0, true},
      {3, 4, 4, true}, {4, INT64_MIN, 0, false}, {5, INT64_MAX, INT64_MIN, true},
  };
  for (const Row& r : rows) {
    Buf x = Buf::splat<int64_t>(r.x), y = Buf::splat<int64_t>(r.y), o;
    ASSERT_EQ(ombrix_simdvec_cmp(I64, 2, r.op, x.b, y.b, o.b), 0);
    // Lane 1 is read here rather than lane 0, so the second of the two lanes is covered as well.
    EXPECT_EQ(o.get<int64_t>(1), r.want ? -1 : 0) << r.op;
  }
  // The signed codes run from 0 to 3, so 1 << elem is the lane size in bytes. The mask must fill
  // that lane exactly and nothing after it.
  for (int elem : {I8, I16, I32, I64}) {
    Buf x = Buf::splat<int64_t>(3), o;
    ASSERT_EQ(ombrix_simdvec_cmp(elem, 1, 0, x.b, x.b, o.b), 0);
    EXPECT_EQ(o.b[0], 0xFF);
    EXPECT_EQ(o.b[(1 << elem) - 1], 0xFF);
    EXPECT_TRUE(o.zeroFrom(1 << elem));
  }
}

TEST(VecKernels, UnaryNegateAndComplement) {
  Buf v, out;
  v.set<uint8_t>(0, 1);
  v.set<uint8_t>(1, 0);
  ASSERT_EQ(ombrix_simdvec_un(U8, 2, 0, v.b, out.b), 0);
  EXPECT_EQ(out.get<uint8_t>(0), 255);
  EXPECT_EQ(out.get<uint8_t>(1), 0);
  // The minimum has no positive counterpart, so negating it wraps back to itself.
  Buf m = Buf::splat<int16_t>(INT16_MIN);
  ASSERT_EQ(ombrix_simdvec_un(I16, 1, 0, m.b, out.b), 0);
  EXPECT_EQ(out.get<int16_t>(0), INT16_MIN);
  Buf z;
  ASSERT_EQ(ombrix_simdvec_un(I16, 1, 1, z.b, out.b), 0);
  EXPECT_EQ(out.get<int16_t>(0), -1);
  EXPECT_TRUE(out.zeroFrom(2));
}

TEST(VecKernels, SelectionTakesWholeLanes) {
  Buf a = Buf::splat<int32_t>(11), b = Buf::splat<int32_t>(22), mask, out;
  // Any nonzero mask lane picks the first operand, whether it is 1 or -1; zero picks the second.
  mask.set<int32_t>(0, 1);
  mask.set<int32_t>(2, -1);
  ASSERT_EQ(ombrix_simdvec_sel(I32, 4, mask.b, a.b, b.b, out.b), 0);
  EXPECT_EQ(out.get<int32_t>(0), 11);
  EXPECT_EQ(out.get<int32_t>(1), 22);
  EXPECT_EQ(out.get<int32_t>(2), 11);
  EXPECT_EQ(out.get<int32_t>(3), 22);
  Buf m64, a64 = Buf::splat<int64_t>(1), b64 = Buf::splat<int64_t>(2), o64;
  // Only bit 40 is set. A test of just the low 32 bits would see zero and pick the wrong operand.
  m64.set<int64_t>(0, int64_t(1) << 40);
  ASSERT_EQ(ombrix_simdvec_sel(I64, 2, m64.b, a64.b, b64.b, o64.b), 0);
  EXPECT_EQ(o64.get<int64_t>(0), 1);
  EXPECT_EQ(o64.get<int64_t>(1), 2);
}

int64_t red(int elem, int lanes, int op, const Buf& v) {
  // The preset makes a kernel that returns 0 without writing its result show up as 12345.
  int64_t r = 12345;
  EXPECT_EQ(ombrix_simdvec_red(elem, lanes, op, v.b, &r), 0);
  return r;
}

TEST(VecKernels, Reductions) {
  // The sum wraps in the lane type: 8 * 100 = 800 = 3 * 256 + 32. With two lanes, 200 reads as -56
  // when signed and stays 200 when unsigned.
  EXPECT_EQ(red(I8, 8, 0, Buf::splat<int8_t>(100)), 32);
  EXPECT_EQ(red(I8, 2, 0, Buf::splat<int8_t>(100)), -56);
  EXPECT_EQ(red(U8, 2, 0, Buf::splat<uint8_t>(100)), 200);
  EXPECT_EQ(red(U64, 2, 0, Buf::splat<uint64_t>(uint64_t(1) << 63)), 0);
  Buf mixed;
  mixed.set<int8_t>(0, 3);
  mixed.set<int8_t>(1, -5);
  // The byte of -5 is 251 when unsigned, so the minimum becomes 3 and the maximum 251 for U8.
  EXPECT_EQ(red(I8, 2, 1, mixed), -5);
  EXPECT_EQ(red(U8, 2, 1, mixed), 3);
  EXPECT_EQ(red(U8, 2, 2, mixed), 251);
  EXPECT_EQ(red(I32, 16, 3, Buf()), 0);
  Buf evens;
  for (int i = 0; i < 4; ++i) evens.set<int32_t>(i, 2 * (i + 1));
  // The lanes are 2, 4, 6 and 8, whose bitwise AND is 0. The answer 1 shows that op 4 asks whether
  // each lane is nonzero.
  EXPECT_EQ(red(I32, 4, 4, evens), 1);
  EXPECT_EQ(red(I32, 8, 4, evens), 0);                                // lanes 4..7 are zero
  EXPECT_EQ(red(U64, 1, 2, Buf::splat<uint64_t>(~uint64_t(0))), -1);  // raw bits
  // The input buffer is never changed.
  Buf in = Buf::splat<int16_t>(7);
  Buf copy = in;
  red(I16, 32, 4, in);
  EXPECT_EQ(std::memcmp(in.b, copy.b, 64), 0);
}

TEST(VecKernels, ZeroLanesGiveIdentitiesAndAClearedBuffer) {
  Buf junk = Buf::filled(0x5A);
  // These are the starting values by op: 0 for the sum, the largest value for the minimum, the
  // smallest for the maximum, then 0 and 1. The junk in the buffer must not affect them.
  const int64_t want[] = {0, 127, -128, 0, 1};
  for (int op = 0; op <= 4; ++op) EXPECT_EQ(red(I8, 0, op, junk), want[op]) << op;
  Buf out = Buf::filled(0x77);
  EXPECT_EQ(ombrix_simdvec_bin(I8, 0, 0, junk.b, junk.b, out.b), 0);
  EXPECT_TRUE(out.zeroFrom(0));
  out = Buf::filled(0x77);
  EXPECT_EQ(ombrix_simdvec_cmp(I8, 0, 0, junk.b, junk.b, out.b), 0);
  EXPECT_TRUE(out.zeroFrom(0));
  out = Buf::filled(0x77);
  EXPECT_EQ(ombrix_simdvec_un(I8, 0, 0, junk.b, out.b), 0);
  EXPECT_TRUE(out.zeroFrom(0));
  out = Buf::filled(0x77);
  EXPECT_EQ(ombrix_simdvec_sel(I8, 0, junk.b, junk.b, junk.b, out.b), 0);
  EXPECT_TRUE(out.zeroFrom(0));
}

TEST(VecKernels, TailIsClearedForEveryBlockSize) {
  // Each byte is 3 + 1 = 4 with no carry between bytes, hence 0x04040404 in every lane. As a
  // selection mask, the 3s are nonzero everywhere.
  Buf a = Buf::filled(3), b = Buf::filled(1);
  for (int lanes : {2, 4, 8, 16}) {  // 8, 16, 32, 64 bytes of i32
    Buf out = Buf::filled(0xEE);
    ASSERT_EQ(ombrix_simdvec_bin(I32, lanes, 0, a.b, b.b, out.b), 0);
    for (int i = 0; i < lanes; ++i) EXPECT_EQ(out.get<int32_t>(i), 0x04040404);
    EXPECT_TRUE(out.zeroFrom(lanes * 4));
    out = Buf::filled(0xEE);
    ASSERT_EQ(ombrix_simdvec_sel(I32, lanes, a.b, a.b, b.b, out.b), 0);
    EXPECT_TRUE(out.zeroFrom(lanes * 4));
  }
}

TEST(VecKernels, UnsupportedCombinations) {
  Buf a = Buf::splat<int8_t>(1), out;
  struct Row {
    const char* what;
    int32_t status;
  } rows[] = {
      {"bin elem 8", ombrix_simdvec_bin(8, 2, 0, a.b, a.b, out.b)},
      {"bin op 10", ombrix_simdvec_bin(I8, 2, 10, a.b, a.b, out.b)},
      {"bin op -1", ombrix_simdvec_bin(I8, 2, -1, a.b, a.b, out.b)},
      {"bin elem -1", ombrix_simdvec_bin(-1, 2, 0, a.b, a.b, out.b)},
      {"cmp elem 8", ombrix_simdvec_cmp(8, 2, 0, a.b, a.b, out.b)},
      {"cmp op 6", ombrix_simdvec_cmp(I8, 2, 6, a.b, a.b, out.b)},
      {"un elem 8", ombrix_simdvec_un(8, 2, 0, a.b, out.b)},
      {"un op 2", ombrix_simdvec_un(I8, 2, 2, a.b, out.b)},
      {"un op -1", ombrix_simdvec_un(I8, 2, -1, a.b, out.b)},
      {"sel elem 8", ombrix_simdvec_sel(8, 2, a.b, a.b, a.b, out.b)},
  };
  // The calls ran while the table was being built, so this loop only compares their stored status
  // codes.
  for (const Row& r : rows) EXPECT_EQ(r.status, 2) << r.what;
  int64_t res = 99;
  EXPECT_EQ(ombrix_simdvec_red(8, 2, 0, a.b, &res), 2);
  EXPECT_EQ(ombrix_simdvec_red(I8, 2, 5, a.b, &res), 2);
  EXPECT_EQ(ombrix_simdvec_red(I8, 2, -1, a.b, &res), 2);
  // A refused reduction leaves the caller's result variable alone.
  EXPECT_EQ(res, 99);
  // Status 2 keeps the lanes below the width and clears the rest.
  Buf o = Buf::filled(0x33);
  EXPECT_EQ(ombrix_simdvec_bin(I32, 2, 10, a.b, a.b, o.b), 2);
  EXPECT_EQ(o.get<uint32_t>(1), 0x33333333u);
  EXPECT_TRUE(o.zeroFrom(8));
  o = Buf::filled(0x33);
  // An unknown element code counts as one-byte lanes for the width, so two lanes keep two bytes
  // and the rest is cleared.
  EXPECT_EQ(ombrix_simdvec_cmp(8, 2, 0, a.b, a.b, o.b), 2);
  EXPECT_EQ(o.b[1], 0x33);
  EXPECT_TRUE(o.zeroFrom(2));
}

TEST(VecKernels, LoadAndStoreMoveBytes) {
  unsigned char src[70];
  for (int i = 0; i < 70; ++i) src[i] = static_cast<unsigned char>(i + 1);
  Buf out = Buf::filled(0x44);
  // No lanes, a negative count and 9 * 8 = 72 bytes are all refused. Here the output stays
  // untouched, unlike bin and cmp, which clear the tail on status 2.
  EXPECT_EQ(ombrix_simdvec_load(I16, 0, src, out.b), 2);
  EXPECT_EQ(ombrix_simdvec_load(I64, 9, src, out.b), 2);
  EXPECT_EQ(ombrix_simdvec_load(I8, -1, src, out.b), 2);
  EXPECT_EQ(out.b[0], 0x44);
  // Three lanes are accepted: loads do not need a power of two. They fill 3 * 2 = 6 bytes and
  // clear the rest.
  EXPECT_EQ(ombrix_simdvec_load(I16, 3, src, out.b), 0);
  EXPECT_EQ(std::memcmp(out.b, src, 6), 0);
  EXPECT_TRUE(out.zeroFrom(6));
  EXPECT_EQ(ombrix_simdvec_load(8, 3, src, out.b), 0);  // code 8 as 1-byte lanes
  EXPECT_EQ(out.b[2], 3);
  EXPECT_TRUE(out.zeroFrom(3));
  unsigned char dst[10];
  std::memset(dst, 0xCC, sizeof dst);
  Buf v = Buf::filled(0x11);
  EXPECT_EQ(ombrix_simdvec_store(U16, 3, v.b, dst), 0);
  // The store must write exactly six bytes, since the memory after them belongs to the caller.
  EXPECT_EQ(dst[5], 0x11);
  EXPECT_EQ(dst[6], 0xCC);
  EXPECT_EQ(ombrix_simdvec_store(U16, 0, v.b, dst), 2);
  // A load then a store reproduces the source.
  unsigned char back[64];
  ASSERT_EQ(ombrix_simdvec_load(I64, 8, src, out.b), 0);
  ASSERT_EQ(ombrix_simdvec_store(I64, 8, out.b, back), 0);
  EXPECT_EQ(std::memcmp(back, src, 64), 0);
  EXPECT_EQ(std::string(ombrix_simdvec_lowering()), "vector-ext");
}

// A per-lane reference of bin and cmp for one lane type.
template <class T>
bool refLane(int op, T a, T b, T& out) {
  using U = std::make_unsigned_t<T>;
  // Lanes narrower than int would be promoted to (signed) int, where a
  // product such as 0xFFFF * 0xFFFF overflows: multiply in unsigned.
  using W = std::conditional_t<(sizeof(T) < sizeof(unsigned)), unsigned, U>;
  // Going through the unsigned type first keeps a negative count from being sign-extended; the
  // mask then leaves a count between 0 and the lane width less one.
  const unsigned sh = unsigned(U(b)) & unsigned(sizeof(T) * 8 - 1);
  switch (op) {
    case 0:
      // Adding in the unsigned type wraps by definition, while overflow in signed int or int64_t
      // would be undefined.
      out = T(U(a) + U(b));
      return true;
    case 1:
      out = T(U(a) - U(b));
      return true;
    case 2:
      out = T(W(U(a)) * W(U(b)));
      return true;
    case 3:
    case 4: {
      // False stands for the kernels' zero-divisor status and leaves out unset, so the caller must
      // check it before using out.
      if (b == 0) return false;
      if constexpr (std::is_signed_v<T>) {
        if (b == T(-1)) {  // the wrapped quotient; no trap on the minimum
          out = op == 3 ? T(U(0) - U(a)) : T(0);
          return true;
        }
      }
      out = op == 3 ? T(a / b) : T(a % b);
      return true;
    }
    case 5:
      out = T(a & b);
      return true;
    case 6:
      out = T(a | b);
      return true;
    case 7:
      out = T(a ^ b);
      return true;
    case 8:
      out = T(U(U(a) << sh));
      return true;
    default:
      // For signed lanes the shift brings in copies of the sign bit, and for unsigned lanes zeros.
      out = T(a >> sh);
      return true;
  }
}

template <class T>
void crossCheck(int elem) {
  constexpr int n = 64 / int(sizeof(T));
  // The seed depends only on the element code, so a failing round comes back the same on every
  // run.
  uint64_t seed = 0x9E3779B97F4A7C15ull * uint64_t(elem + 1);
  for (int round = 0; round < 40; ++round) {
    Buf a, b;
    for (int i = 0; i < 64; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The bytes are taken from the top of the state, because the low bits of such a generator
      // repeat after short periods.
      a.b[i] = static_cast<unsigned char>(seed >> 56);
      b.b[i] = static_cast<unsigned char>(seed >> 48);
    }
    // Every fifth round puts the minimum over -1 in lane 0, for signed types the one quotient that
    // overflows; random bytes would rarely produce it in wide lanes.
    if (round % 5 == 0) a.set<T>(0, std::numeric_limits<T>::min());
    if (round % 5 == 0) b.set<T>(0, T(-1));
    // One zero lane would make ops 3 and 4 return status 1 for the whole call. This has to run
    // after all other writes to b.
    for (int i = 0; i < n; ++i)  // no zero divisors
      if (b.get<T>(i) == 0) b.set<T>(i, T(3));
    // Doubling the count covers every power of two up to a full buffer.
    for (int lanes = 1; lanes <= n; lanes *= 2) {
      for (int op = 0; op <= 9; ++op) {
        Buf out = Buf::filled(0x5C);
        ASSERT_EQ(ombrix_simdvec_bin(elem, lanes, op, a.b, b.b, out.b), 0);
        for (int i = 0; i < lanes; ++i) {
          T want;
          ASSERT_TRUE(refLane<T>(op, a.get<T>(i), b.get<T>(i), want));
          ASSERT_EQ(out.get<T>(i), want) << elem << " op " << op << " lane " << i;
        }
        ASSERT_TRUE(out.zeroFrom(lanes * int(sizeof(T))));
      }
      for (int op = 0; op <= 5; ++op) {
        Buf out;
        ASSERT_EQ(ombrix_simdvec_cmp(elem, lanes, op, a.b, b.b, out.b), 0);
        for (int i = 0; i < lanes; ++i) {
          T x = a.get<T>(i), y = b.get<T>(i);
          bool t = op == 0   ? x == y
                   : op == 1 ? x != y
                   : op == 2 ? x < y
                   : op == 3 ? x <= y
                   : op == 4 ? x > y
                             : x >= y;
          ASSERT_EQ(out.get<T>(i), t ? T(-1) : T(0)) << elem << " cmp " << op;
        }
      }
    }
  }
}

TEST(VecKernels, EveryTypeAndBlockAgreesWithALaneByLaneReference) {
  // Type and code are passed separately and must name the same lane type, or the reference would
  // read the bytes differently from the kernel.
  crossCheck<int8_t>(I8);
  crossCheck<int16_t>(I16);
  crossCheck<int32_t>(I32);
  crossCheck<int64_t>(I64);
  crossCheck<uint8_t>(U8);
  crossCheck<uint16_t>(U16);
  crossCheck<uint32_t>(U32);
  crossCheck<uint64_t>(U64);
}

}  // namespace
