// Lane kernels written with fixed-width vector types ("vector-ext"): one
// straight sequence of whole-block operations per element type, block size
// (16, 32 or 64 bytes) and operation. Division runs lane by lane behind a
// guarded divisor, since no block form exists for it.
#include "runtime/collections/vec_kernels.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

using std::size_t;

template <class L, int N>
struct Block {
  typedef L V __attribute__((vector_size(N)));
};

// Byte width of a shape; 64-bit so that no lane count can overflow it.
inline int64_t byteWidth(int32_t elem, int32_t lanes) {
  // The low two bits of the element code are the log2 of the lane size, because codes 4 to 7
  // repeat the sizes of 0 to 3 for unsigned lanes. Code 6 with 4 lanes gives 4 * (1 << 2) = 16
  // bytes.
  return int64_t(lanes) * (int64_t(1) << (uint32_t(elem) & 3));
}

// Rounds the width up to a block that has a kernel, so 24 bytes run as 32. The kernels read and
// write the whole block, which is why short shapes still need full 64-byte buffers.
inline int blockFor(int64_t width) { return width <= 16 ? 16 : width <= 32 ? 32 : 64; }

inline void clearTail(void* out, int64_t width) {
  // Padding lanes of a block hold leftovers, so they are zeroed up to byte 64. A width of 64 has
  // no tail, and a negative or larger one would give a bad offset or a huge size_t count.
  if (width >= 0 && width < 64)
    std::memset(static_cast<unsigned char*>(out) + width, 0, size_t(64 - width));
}

template <class T, int N>
void binBlock(int32_t op, const void* a, const void* b, void* out) {
  using U = std::make_unsigned_t<T>;
  using VU = typename Block<U, N>::V;
  using VT = typename Block<T, N>::V;
  // Shifting a lane by its width or more is undefined, so counts are reduced first: 9 in an 8-bit
  // lane shifts by 1.
  constexpr U shiftMask = U(sizeof(T) * 8 - 1);
  VU x, y, r;
  std::memcpy(&x, a, N);
  std::memcpy(&y, b, N);
  // The codes follow the order of binOpNames in vec_ops.hpp, so the two must change together.
  switch (op) {
    case 0:
      r = x + y;
      break;  // unsigned lanes: wrapping by definition
    case 1:
      r = x - y;
      break;
    case 2:
      r = x * y;
      break;
    case 3:
    case 4: {
      constexpr int n = N / int(sizeof(T));
      T av[n], bv[n], rv[n];
      std::memcpy(av, a, N);
      std::memcpy(bv, b, N);
      for (int i = 0; i < n; ++i) {
        T d = bv[i];
        // hasZeroDivisor does not look at padding lanes, which may well be zero. Dividing by 1
        // there keeps the loop from trapping, and clearTail wipes the result afterwards.
        if (d == 0) d = 1;
        if constexpr (std::is_signed_v<T>) {
          // The minimum divided by -1 does not fit the type. With 1 as divisor, -128 / -1 in
          // int8_t gives the wrapped quotient -128 and the remainder 0.
          if (d == T(-1) && av[i] == std::numeric_limits<T>::min()) d = 1;
        }
        rv[i] = op == 3 ? T(av[i] / d) : T(av[i] % d);
      }
      std::memcpy(out, rv, N);
      return;
    }
    case 5:
      r = x & y;
      break;
    case 6:
      r = x | y;
      break;
    case 7:
      r = x ^ y;
      break;
    case 8:
      r = x << (y & shiftMask);
      break;
    default: {  // 9: arithmetic for signed lanes, logical for unsigned
      VT s = (VT)x;
      // The signedness of VT picks the kind of shift: the byte 0xF8 shifted by 1 becomes 0xFC in
      // int8_t (-8 to -4) and 0x7C in uint8_t (248 to 124).
      r = (VU)(s >> (VT)(y & shiftMask));
      break;
    }
  }
  std::memcpy(out, &r, N);
}

template <class T, int N>
void cmpBlock(int32_t op, const void* a, const void* b, void* out) {
  using VT = typename Block<T, N>::V;
  VT x, y;
  std::memcpy(&x, a, N);
  std::memcpy(&y, b, N);
  switch (op) {
    case 0: {
      // The type is deduced because a comparison yields signed lanes of the same width even for
      // unsigned T. True lanes are -1 and false ones 0, and the mask fills the same N bytes as the
      // operands.
      auto m = x == y;
      std::memcpy(out, &m, N);
      break;
    }
    case 1: {
      auto m = x != y;
      std::memcpy(out, &m, N);
      break;
    }
    case 2: {
      auto m = x < y;
      std::memcpy(out, &m, N);
      break;
    }
    case 3: {
      auto m = x <= y;
      std::memcpy(out, &m, N);
      break;
    }
    case 4: {
      auto m = x > y;
      std::memcpy(out, &m, N);
      break;
    }
    default: {
      auto m = x >= y;
      std::memcpy(out, &m, N);
      break;
    }
  }
}

template <class T, int N>
void unBlock(int32_t op, const void* v, void* out) {
  using VU = typename Block<std::make_unsigned_t<T>, N>::V;
  VU x, r;
  std::memcpy(&x, v, N);
  // Working on unsigned lanes makes negating the minimum wrap, so -128 in int8_t stays -128.
  if (op == 0)
    r = 0 - x;
  else
    r = ~x;
  std::memcpy(out, &r, N);
}

template <class T, int N>
void selBlock(const void* mask, const void* a, const void* b, void* out) {
  using VU = typename Block<std::make_unsigned_t<T>, N>::V;
  VU m, x, y;
  std::memcpy(&m, mask, N);
  std::memcpy(&x, a, N);
  std::memcpy(&y, b, N);
  VU take = (VU)(m != 0);  // whole lanes: any set bit selects a
  // Each lane of take is all ones or all zeros, so a lane comes whole from x or whole from y: the
  // mask byte 0x01 becomes 0xFF and lets nothing of y through.
  VU r = (x & take) | (y & ~take);
  std::memcpy(out, &r, N);
}

// Calls F::template run<T, N>(args...) for the element code and block.
template <class F, class... A>
void dispatch(int32_t elem, int block, A... args) {
// Turns the run-time block size into a template argument. The closing return keeps one case from
// falling into the next.
#define OMBRIX_VEC_BLOCKS(T)         \
  if (block == 16)                   \
    F::template run<T, 16>(args...); \
  else if (block == 32)              \
    F::template run<T, 32>(args...); \
  else                               \
    F::template run<T, 64>(args...); \
  return;
  switch (elem) {
    case 0:
      OMBRIX_VEC_BLOCKS(int8_t)
    case 1:
      OMBRIX_VEC_BLOCKS(int16_t)
    case 2:
      OMBRIX_VEC_BLOCKS(int32_t)
    case 3:
      OMBRIX_VEC_BLOCKS(int64_t)
    case 4:
      OMBRIX_VEC_BLOCKS(uint8_t)
    case 5:
      OMBRIX_VEC_BLOCKS(uint16_t)
    case 6:
      OMBRIX_VEC_BLOCKS(uint32_t)
    default:
      OMBRIX_VEC_BLOCKS(uint64_t)
  }
#undef OMBRIX_VEC_BLOCKS
}

// A function template cannot be passed as a template argument, but a struct with a static run
// template can, hence these wrappers.
struct BinOp {
  template <class T, int N>
  static void run(int32_t op, const void* a, const void* b, void* out) {
    binBlock<T, N>(op, a, b, out);
  }
};
struct CmpOp {
  template <class T, int N>
  static void run(int32_t op, const void* a, const void* b, void* out) {
    cmpBlock<T, N>(op, a, b, out);
  }
};
struct UnOp {
  template <class T, int N>
  static void run(int32_t op, const void* v, void* out) {
    unBlock<T, N>(op, v, out);
  }
};
struct SelOp {
  template <class T, int N>
  static void run(const void* m, const void* a, const void* b, void* out) {
    selBlock<T, N>(m, a, b, out);
  }
};

// True when a divisor lane within the count has all bytes zero.
bool hasZeroDivisor(int32_t elem, int32_t lanes, const void* b) {
  const unsigned char* p = static_cast<const unsigned char*>(b);
  // The mask keeps the size within 1 to 8 even though the element code has not been validated at
  // this point.
  const int size = 1 << (uint32_t(elem) & 3);
  const int64_t n = std::min<int64_t>(lanes, 64 / size);  // never past the buffer
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char* lane = p + i * size;
    int k = 0;
    while (k < size && lane[k] == 0) ++k;
    if (k == size) return true;
  }
  return false;
}

// Folds a 64-byte buffer into one value. Unused lanes are first filled with a value that cannot
// change the outcome, so one halving loop serves every lane count.
template <class T>
struct Reduce {
  static int64_t run(int32_t op, int32_t lanes, const void* v) {
    using U = std::make_unsigned_t<T>;
    constexpr int n = 64 / int(sizeof(T));
    T buf[n];
    std::memcpy(buf, v, 64);
    if (op >= 3)
      for (int i = 0; i < n; ++i) buf[i] = buf[i] != 0 ? T(~U(0)) : T(0);
    T identity;
    switch (op) {
      case 1:
        identity = std::numeric_limits<T>::max();
        break;
      case 2:
        identity = std::numeric_limits<T>::min();
        break;
      case 4:
        identity = T(~U(0));
        break;
      default:
        identity = T(0);
        break;
    }
    // With three int32_t lanes 5, 7, 9 and op 1, lanes 3 to 15 become the maximum and the result
    // is 5. A negative count is taken as zero, which leaves just the identity.
    for (int i = lanes < 0 ? 0 : lanes; i < n; ++i) buf[i] = identity;
    // Each round merges the upper half into the lower: 16 lanes take rounds of 8, 4, 2 and 1, and
    // the total ends up in buf[0].
    for (int half = n / 2; half >= 1; half /= 2) {
      for (int i = 0; i < half; ++i) {
        T x = buf[i], y = buf[i + half];
        switch (op) {
          case 0:
            buf[i] = T(U(x) + U(y));
            break;
          case 1:
            buf[i] = y < x ? y : x;
            break;
          case 2:
            buf[i] = y > x ? y : x;
            break;
          case 3:
            buf[i] = T(x | y);
            break;
          default:
            // Lanes are all ones or zero by now. Raw values 1 and 2 would AND to 0 although both
            // count as true.
            buf[i] = T(x & y);
            break;
        }
      }
    }
    if (op >= 3) return buf[0] != 0 ? 1 : 0;
    // Signed lanes are sign-extended and unsigned ones zero-extended, so the byte 0xFF returns -1
    // or 255.
    if constexpr (std::is_signed_v<T>)
      return int64_t(buf[0]);
    else
      return int64_t(uint64_t(buf[0]));
  }
};

}  // namespace

extern "C" {

int32_t ombrix_simdvec_bin(int32_t elem, int32_t lanes, int32_t op, const void* a, const void* b,
                           void* out) {
  const int64_t width = byteWidth(elem, lanes);
  // Runs before the dispatch, so a zero divisor leaves out as it was.
  if ((op == 3 || op == 4) && lanes >= 1 && hasZeroDivisor(elem, lanes, b))
    return ombrix::vecStatusDivZero;
  // The unsigned casts make negative codes fail the same test as too large ones.
  if (uint32_t(elem) > 7 || uint32_t(op) > 9) {
    clearTail(out, width);
    return ombrix::vecStatusUnsupported;
  }
  dispatch<BinOp>(elem, blockFor(width), op, a, b, out);
  clearTail(out, width);
  return ombrix::vecStatusDone;
}

int32_t ombrix_simdvec_cmp(int32_t elem, int32_t lanes, int32_t op, const void* a, const void* b,
                           void* out) {
  const int64_t width = byteWidth(elem, lanes);
  if (uint32_t(elem) > 7 || uint32_t(op) > 5) {
    clearTail(out, width);
    return ombrix::vecStatusUnsupported;
  }
  dispatch<CmpOp>(elem, blockFor(width), op, a, b, out);
  clearTail(out, width);
  return ombrix::vecStatusDone;
}

int32_t ombrix_simdvec_un(int32_t elem, int32_t lanes, int32_t op, const void* v, void* out) {
  const int64_t width = byteWidth(elem, lanes);
  if (uint32_t(elem) > 7 || uint32_t(op) > 1) {
    clearTail(out, width);
    return ombrix::vecStatusUnsupported;
  }
  dispatch<UnOp>(elem, blockFor(width), op, v, out);
  clearTail(out, width);
  return ombrix::vecStatusDone;
}

int32_t ombrix_simdvec_sel(int32_t elem, int32_t lanes, const void* mask, const void* a,
                           const void* b, void* out) {
  const int64_t width = byteWidth(elem, lanes);
  if (uint32_t(elem) > 7) {
    clearTail(out, width);
    return ombrix::vecStatusUnsupported;
  }
  dispatch<SelOp>(elem, blockFor(width), mask, a, b, out);
  clearTail(out, width);
  return ombrix::vecStatusDone;
}

int32_t ombrix_simdvec_red(int32_t elem, int32_t lanes, int32_t op, const void* v,
                           int64_t* result) {
  if (uint32_t(elem) > 7 || uint32_t(op) > 4) return ombrix::vecStatusUnsupported;
  int64_t r;
  switch (elem) {
    case 0:
      r = Reduce<int8_t>::run(op, lanes, v);
      break;
    case 1:
      r = Reduce<int16_t>::run(op, lanes, v);
      break;
    case 2:
      r = Reduce<int32_t>::run(op, lanes, v);
      break;
    case 3:
      r = Reduce<int64_t>::run(op, lanes, v);
      break;
    case 4:
      r = Reduce<uint8_t>::run(op, lanes, v);
      break;
    case 5:
      r = Reduce<uint16_t>::run(op, lanes, v);
      break;
    case 6:
      r = Reduce<uint32_t>::run(op, lanes, v);
      break;
    default:
      r = Reduce<uint64_t>::run(op, lanes, v);
      break;
  }
  *result = r;
  return ombrix::vecStatusDone;
}

int32_t ombrix_simdvec_load(int32_t elem, int32_t lanes, const void* src, void* out) {
  const int64_t width = byteWidth(elem, lanes);
  // Here src need not be a 64-byte buffer, so exactly width bytes are read, and a shape that does
  // not fit is refused before the copy.
  if (width < 1 || width > 64) return ombrix::vecStatusUnsupported;
  std::memcpy(out, src, size_t(width));
  clearTail(out, width);
  return ombrix::vecStatusDone;
}

int32_t ombrix_simdvec_store(int32_t elem, int32_t lanes, const void* v, void* dst) {
  const int64_t width = byteWidth(elem, lanes);
  if (width < 1 || width > 64) return ombrix::vecStatusUnsupported;
  // No tail is cleared, since the bytes after the lanes may belong to other data in dst.
  std::memcpy(dst, v, size_t(width));
  return ombrix::vecStatusDone;
}

const char* ombrix_simdvec_lowering(void) { return "vector-ext"; }

}  // extern "C"
