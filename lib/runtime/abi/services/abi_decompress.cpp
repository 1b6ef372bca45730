// The decompression entries of compiled programs: xz, zstd and bzip2 data in
// a bytes or string value becomes Ok(bytes), or Err with the reason; bad
// data is a result, never a failure.
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/data/compress.hpp"

using namespace ombrix;

namespace {

int decompress(int data, AwkValue (*codec)(const AwkValue&)) {
  return abiGuard(0, [&](AbiState& s) { return abiPushValue(s, codec(abiValueAt(s, data))); });
}

}  // namespace

extern "C" {

int ombrix_xz_decompress_vh(int data) { return decompress(data, rtXzDecompress); }

int ombrix_zstd_decompress_vh(int data) { return decompress(data, rtZstdDecompress); }

int ombrix_bzip2_decompress_vh(int data) { return decompress(data, rtBzip2Decompress); }

}  // extern "C"
