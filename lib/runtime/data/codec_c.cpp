// Drives libzstd, liblzma and libbz2 into one output buffer that starts at
// 64 KiB and doubles up to 1 GiB. zstd and xz continue where they stopped
// when the buffer grows; bzip2's one-shot call starts over with the bigger one.
#include "runtime/data/codec_c.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kFirstOut = 65536;
constexpr size_t kMaxOut = size_t(1) << 30;

// The output buffer: owns its memory until handed out.
struct OutBuf {
  unsigned char* p = nullptr;
  size_t cap = 0;

  ~OutBuf() { std::free(p); }
  bool init() {
    p = static_cast<unsigned char*>(std::malloc(kFirstOut));
    cap = p ? kFirstOut : 0;
    return p != nullptr;
  }
  // Doubles the capacity (at most 1 GiB); false when already at the limit or
  // out of memory.
  bool grow() {
    if (cap >= kMaxOut) return false;
    size_t want = cap * 2 > kMaxOut ? kMaxOut : cap * 2;
    void* q = std::realloc(p, want);
    if (q == nullptr) return false;
    p = static_cast<unsigned char*>(q);
    cap = want;
    return true;
  }
  void handOut(unsigned char** out, size_t* outLen, size_t len) {
    *out = p;
    *outLen = len;
    p = nullptr;
  }
};

void clearOut(unsigned char** out, size_t* outLen) {
  if (out) *out = nullptr;
  if (outLen) *outLen = 0;
}

}  // namespace

extern "C" int ombrix_zstd_decompress(const unsigned char* src, size_t srcLen, unsigned char** out,
                                      size_t* outLen) {
  clearOut(out, outLen);
  if (!out || !outLen || (src == nullptr && srcLen != 0)) return -1;
  OutBuf buf;
  if (!buf.init()) return -1;
  ZSTD_DStream* ds = ZSTD_createDStream();
  if (ds == nullptr) return -1;
  struct Free {
    ZSTD_DStream* d;
    ~Free() { ZSTD_freeDStream(d); }
  } freeDs{ds};
  if (ZSTD_isError(ZSTD_initDStream(ds))) return -1;
  ZSTD_inBuffer in{src, srcLen, 0};
  size_t pos = 0;
  for (;;) {
    ZSTD_outBuffer o{buf.p, buf.cap, pos};
    size_t r = ZSTD_decompressStream(ds, &o, &in);
    if (ZSTD_isError(r)) return -1;
    pos = o.pos;
    if (r == 0 && in.pos == in.size) {
      buf.handOut(out, outLen, pos);
      return 0;
    }
    if (pos == buf.cap) {
      if (!buf.grow()) return -1;
    } else if (in.pos == in.size) {
      return -1;  // the data ends inside a frame
    }
  }
}

extern "C" int ombrix_xz_decompress(const unsigned char* src, size_t srcLen, unsigned char** out,
                                    size_t* outLen) {
  clearOut(out, outLen);
  if (!out || !outLen || (src == nullptr && srcLen != 0)) return -1;
  OutBuf buf;
  if (!buf.init()) return -1;
  lzma_stream strm = LZMA_STREAM_INIT;
  // The memory limit admits a 1 GiB dictionary and the decoder's own state;
  // an unsupported integrity check is decoded without it (no TELL flag).
  constexpr uint64_t kMemLimit = (uint64_t(1) << 30) + (uint64_t(64) << 20);
  if (lzma_stream_decoder(&strm, kMemLimit, LZMA_CONCATENATED) != LZMA_OK) return -1;
  struct End {
    lzma_stream* s;
    ~End() { lzma_end(s); }
  } endStrm{&strm};
  strm.next_in = src;
  strm.avail_in = srcLen;
  size_t pos = 0;
  for (;;) {
    strm.next_out = buf.p + pos;
    strm.avail_out = buf.cap - pos;
    lzma_ret r = lzma_code(&strm, LZMA_FINISH);
    pos = buf.cap - strm.avail_out;
    if (r == LZMA_STREAM_END) {
      buf.handOut(out, outLen, pos);
      return 0;
    }
    if (r != LZMA_OK) return -1;
    if (pos == buf.cap) {
      if (!buf.grow()) return -1;
    } else if (strm.avail_in == 0) {
      return -1;
    }
  }
}

extern "C" int ombrix_bzip2_decompress(const unsigned char* src, size_t srcLen, unsigned char** out,
                                       size_t* outLen) {
  clearOut(out, outLen);
  if (!out || !outLen || (src == nullptr && srcLen != 0)) return -1;
  if (srcLen >= (size_t(1) << 32)) return -1;
  OutBuf buf;
  if (!buf.init()) return -1;
  // The library takes a length it may not change through a null source.
  static char empty = 0;
  char* in = srcLen ? const_cast<char*>(reinterpret_cast<const char*>(src)) : &empty;
  for (;;) {
    unsigned int len = unsigned(buf.cap > 0xFFFFFFFFu ? 0xFFFFFFFFu : buf.cap);
    int r = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(buf.p), &len, in, unsigned(srcLen),
                                       0, 0);
    if (r == BZ_OK) {
      buf.handOut(out, outLen, len);
      return 0;
    }
    if (r != BZ_OUTBUFF_FULL || !buf.grow()) return -1;
  }
}

extern "C" void ombrix_codec_free(void* p) { std::free(p); }
